// The main window's field helpers and Browse (see Mainfields.h).
#include "contacts/Mainfields.h"

#include "comms/Phone.h"
#include "core/Filterrec.h"
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "core/windows/Popup.h"
#include "core/ScreenFonts.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "setup/Edcityst.h"
#include "platform/dbe/Cursor.h"
#include "platform/ui/Application.h"
#include "platform/ui/LookupDialog.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/IncrementalSearch.h"
#include "schedule/Pickdate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using mainutil::editing;
using mainutil::fieldText;
using mainutil::tr8;

namespace mainfields {

namespace {

// Takes three arguments, filled with the City, State and Zip display labels when the dialog
// starts.
constexpr const char* kCityCaption = "Quick pick for %1/%2/%3";
constexpr const char* kCityEditButton = "&Add/Del/Edit";
// Maximum grid height, in pixels, for the city lookup dialog.
constexpr int kCityGridHeight = 209;
constexpr const char* kBrowseCaption = "Browse in database : %1";
// Maximum grid height, in pixels, for the Browse dialog.
constexpr int kBrowseGridHeight = 450;

// False for a null pointer as well as for a closed cursor.
bool cursorOpen(const std::unique_ptr<dbe::Cursor>& c) { return c && c->isOpen(); }

// Falls back to the requested name when the cursor lacks the field, and to the field's own name
// when its display label is empty.
QString displayLabel(const dbe::Cursor& c, const char* field) {
  const dbe::Field* f = c.findField(field);
  if (!f) return tr8(field);
  return QString::fromStdString(f->displayLabel.empty() ? f->name() : f->displayLabel);
}

// Sets one contact field (the cursor in edit mode already).
void setContactField(TfrmMain& m, const char* field, const QString& value) {
  // Precondition: the caller has already put tblContact in edit mode, as takeCityRow does first.
  m.tblContact->fieldByName(field).setAsString(value.toStdString());
}

// Opens the city table for one lookup and closes it on every way out.
struct CitiesOpen {
  // The cursor stays open for the guard's lifetime and is closed in the destructor whenever it is
  // open, including when an exception leaves the lookup.
  dbe::Cursor& c;
  explicit CitiesOpen(dbe::Cursor& cities) : c(cities) {
    if (!c.isOpen()) c.open();
  }
  ~CitiesOpen() {
    if (c.isOpen()) c.close();
  }
};

// Leaves the contact untouched if it can't enter edit mode. withZip is false when the zip was
// itself the search key. The country is derived from the row's state and country.
void takeCityRow(TfrmMain& m, const dbe::Cursor& cities, bool withZip) {
  if (!editing(*m.tblContact) && !m.dsContact->edit()) return;
  setContactField(m, "City", fieldText(cities, "City"));
  setContactField(m, "State", fieldText(cities, "State"));
  if (withZip) setContactField(m, "Zip", fieldText(cities, "Zip"));
  setContactField(m, "Country", LookupCountry(fieldText(cities, "State"), fieldText(cities, "Country")));
}

// Chooses what a helped control does on focus, double-click and keys.
enum class Kind { Pick, Phone, Address, Number, Date, Memo, Search };

// The event filter of the helped controls.
class FieldKeys : public QObject {
 public:
  // Parented to the main window, which therefore owns the filter.
  explicit FieldKeys(TfrmMain& main) : QObject(&main), m_(main) {}

  // A memo's mouse events arrive on its viewport and a date box's keys on its inner line edit, so
  // those children are registered under the same kind.
  void help(QWidget* w, Kind kind) {
    kinds_.insert(w, kind);
    w->installEventFilter(this);
    if (kind == Kind::Memo) {
      auto* memo = static_cast<QPlainTextEdit*>(w);
      kinds_.insert(memo->viewport(), kind);
      memo->viewport()->installEventFilter(this);
    }
    if (kind == Kind::Date) {
      if (auto* line = w->findChild<QLineEdit*>()) {
        kinds_.insert(line, kind);
        line->installEventFilter(this);
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto it = kinds_.find(watched);
    // Objects that were never helped pass through untouched.
    if (it == kinds_.end()) return false;
    const Kind kind = it.value();
    auto* w = static_cast<QWidget*>(watched);
    // The control itself (a memo's viewport and a date's line edit stand for it).
    QWidget* control = w;
    if (kind == Kind::Memo && !qobject_cast<QPlainTextEdit*>(w)) control = w->parentWidget();
    if (kind == Kind::Date && !qobject_cast<ui::data::DbDateEdit*>(w)) control = w->parentWidget();
    switch (event->type()) {
      case QEvent::FocusIn:
        // Only the control itself arms the pick on focus; the memo viewport and the date's inner
        // edit do not.
        if (control == w) arm(control, kind);
        return false;
      case QEvent::MouseButtonDblClick:
        return doubleClick(control, kind, static_cast<QMouseEvent*>(event));
      case QEvent::KeyPress:
        return key(control, kind, static_cast<QKeyEvent*>(event));
      default:
        return false;
    }
  }

 private:
  // Entering a field arms the quick pick for it (PopupSetup, the memos).
  void arm(QWidget* control, Kind kind) {
    // Pick, Phone and Number bind the popup to the edit's field and maximum length. Memos other
    // than DBMemo1 bind a note list. Address, Date and Search arm nothing.
    TfrmPopup* pick = frmPopup();
    if (!pick) return;
    if (kind == Kind::Pick || kind == Kind::Phone || kind == Kind::Number) {
      auto* edit = static_cast<ui::data::DbEdit*>(control);
      pick->popupInit(globals::CurrentDB, edit->dataField(), edit->maxLength(), edit, m_.dsContact);
    } else if (kind == Kind::Memo && control != m_.DBMemo1) {
      // The two address memos share the main address's list.
      const QString list = control == m_.dbmMemo ? m_.dbmMemo->dataField() : m_.DBMemo1->dataField();
      pick->popupNoteInit(list, static_cast<QPlainTextEdit*>(control), m_.dsContact);
    }
  }

  bool armed() const {
    TfrmPopup* pick = frmPopup();
    // Armed means the popup has either an edit target or a memo target.
    return pick && (pick->PopupTargetControl || pick->popupTargetMemo);
  }

  // Always arms as Pick, whatever the control's kind, so a phone field gets the same list.
  // Afterwards focus returns to the edit with its cursor at the end.
  void pickForEdit(QWidget* control, bool clickFirst) {
    arm(control, Kind::Pick);
    if (!armed()) return;
    ShowQuickPick(m_, clickFirst);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setFocus();
      edit->end(false);
    }
  }

  void pickDate(QWidget* control) {
    auto* date = static_cast<ui::data::DbDateEdit*>(control);
    if (!cursorOpen(m_.tblContact)) return;
    const QDate was = date->isBlank() ? QDate() : date->date();
    const QDate chosen = PickDateForEdit(date, was, FormShowHint(&m_));
    // A cancelled pick (invalid date) or the same date returns before edit mode, so a cancelled
    // pick leaves the record out of edit mode.
    if (!chosen.isValid() || chosen == was) return;
    if (!editing(*m_.tblContact) && !m_.dsContact->edit()) return;
    m_.tblContact->fieldByName(date->dataField().toStdString())
        .setAsDate(dbe::Date{utility::dayOfDate(chosen)});
  }

  // A true return consumes the double-click, so the control never sees it.
  bool doubleClick(QWidget* control, Kind kind, QMouseEvent* event) {
    switch (kind) {
      case Kind::Pick:
        pickForEdit(control, true);
        return true;
      case Kind::Phone:
        // An empty phone opens the pick list. Otherwise the call uses the control's Tag property
        // as its number.
        if (static_cast<QLineEdit*>(control)->text().trimmed().isEmpty())
          pickForEdit(control, true);
        else
          QuickDialAction(m_, control->property("Tag").toInt());
        return true;
      case Kind::Address:
        CityLookup(m_, control);
        return true;
      case Kind::Date:
        pickDate(control);
        return true;
      case Kind::Memo: {
        // DBMemo1 keeps the double-click for itself.
        if (control == m_.DBMemo1) return false;
        arm(control, kind);
        TfrmPopup* pick = frmPopup();
        if (!armed()) return false;
        // The click point is passed to the popup. If the popup isn't accepted, the caret moves to
        // where the user clicked.
        const QPoint at = event->position().toPoint();
        pick->clickX = at.x();
        pick->clickY = at.y();
        ShowQuickPick(m_, true);
        auto* memo = static_cast<QPlainTextEdit*>(control);
        if (pick->result() != QDialog::Accepted) memo->setTextCursor(memo->cursorForPosition(at));
        return true;
      }
      default:
        return false;
    }
  }

  bool key(QWidget* control, Kind kind, QKeyEvent* event) {
    const int k = event->key();
    // Only Shift, Ctrl and Alt count, so keypad and other modifier bits don't block a match.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (kind == Kind::Search) {
      // End and Home in the search box: the last and first contact.
      if (mods || (k != Qt::Key_End && k != Qt::Key_Home) || !m_.Nav1->isEnabled() || !cursorOpen(m_.tblContact))
        return false;
      if (k == Qt::Key_End)
        m_.tblContact->last();
      else
        m_.tblContact->first();
      return true;
    }
    // Escape outside an edit jumps to the search box. Inside an edit, a memo cancels the edit, and
    // other fields let Escape through.
    if (!mods && k == Qt::Key_Escape) {
      const bool edited = cursorOpen(m_.tblContact) && editing(*m_.tblContact);
      if (!edited) {
        m_.incSearch->setFocus();
        return true;
      }
      if (kind == Kind::Memo) {
        if (m_.btCancel->isEnabled()) m_.btCancelClick();
        return true;
      }
      return false;
    }
    // Alt+Z on the zip box fills city, state and country from an exact zip match.
    if (kind == Kind::Address && control == m_.edZip && mods == Qt::AltModifier && k == Qt::Key_Z) {
      ZipLookup(m_);
      return true;
    }
    // Anything but Alt+Down or Alt+Enter goes on to the control.
    if (mods != Qt::AltModifier || (k != Qt::Key_Down && !enter)) return false;
    // Alt+Down, Alt+Enter: the field's helper; the key goes no further.
    switch (kind) {
      case Kind::Address:
        CityLookup(m_, control);
        break;
      case Kind::Date:
        pickDate(control);
        break;
      case Kind::Memo:
        if (control == m_.DBMemo1) break;
        arm(control, kind);
        if (armed()) ShowQuickPick(m_, false);
        break;
      default:
        arm(control, kind);
        // Reached by Pick, Phone and Number, which show the popup only when it holds an edit
        // target.
        if (frmPopup() && frmPopup()->PopupTargetControl) ShowQuickPick(m_, false);
        break;
    }
    // Consumed even when nothing opened, as for DBMemo1.
    return true;
  }

  TfrmMain& m_;
  // Maps each watched object, including viewports and inner edits, to its kind.
  QHash<QObject*, Kind> kinds_;
};

}  // namespace

// Example: a nine-digit zip with a dash that IsUsZipCode accepts becomes its first five digits.
// Five characters or fewer come back only trimmed.
QString LookupZip(const QString& zip) {
  const QString z = zip.trimmed();
  return z.size() > 5 && utility::IsUsZipCode(z) ? z.left(5) : z;
}

QString LookupCountry(const QString& state, const QString& country) {
  // Only fills a blank country. A country already typed stays, whatever the state.
  if (utility::IsCanadianProvince(state.trimmed()) && country.trimmed().isEmpty()) return QStringLiteral("Canada");
  return country;
}

bool CityLookup(TfrmMain& m, QWidget* from) {
  if (!cursorOpen(m.tblContact) || !m.tblCities) return false;
  dbe::Cursor& cities = *m.tblCities;
  try {
    CitiesOpen open(cities);
    QString search;
    // A lookup from the zip box searches by zip. Any other box searches by city.
    if (from == m.edZip) {
      cities.setIndexName("ZIP");
      search = LookupZip(m.edZip->text());
    } else {
      // Uses the first index name the table accepts. If all three throw, the current index stays.
      for (const char* index : {"City", "cityzip", "iCity"}) {
        try {
          cities.setIndexName(index);
          break;
        } catch (const std::exception&) {
          // The next one.
        }
      }
      search = m.edCity->text().trimmed();
    }
    // findNearest positions the grid on the closest key, so a partial or empty search still opens
    // the list.
    cities.findNearest({dbe::Value(search.toStdString())});
    ui::LookupDialog dlg(cities, &m);
    dlg.setObjectName(QStringLiteral("CSZPopup"));
    dlg.setColumns({{"Zip", 0}, {"City", 0}, {"State", 0}, {"Country", 0}});
    dlg.setMaxGridHeight(kCityGridHeight);
    QPushButton* edit = dlg.addUserButton(tr8(kCityEditButton));
    QObject::connect(edit, &QPushButton::clicked, &dlg, [&m, &dlg] { edcityst::ShowCityEditor(m, &dlg); });
    dlg.onInitDialog = [&m](ui::LookupDialog& d) {
      const dbe::Cursor& c = d.cursor();
      d.setWindowTitle(tr8(kCityCaption).arg(displayLabel(c, "City"), displayLabel(c, "State"), displayLabel(c, "Zip")));
      d.grid->setFont(m.screenFonts.grid.font);
    };
    // An empty city table counts as no choice.
    if (dlg.run() != QDialog::Accepted || cities.isEmpty()) return false;
    takeCityRow(m, cities, true);
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

bool ZipLookup(TfrmMain& m) {
  if (!cursorOpen(m.tblContact) || !m.tblCities) return false;
  const QString zip = m.edZip->text().trimmed();
  if (zip.isEmpty()) return false;
  try {
    CitiesOpen open(*m.tblCities);
    m.tblCities->setIndexName("ZIP");
    // An exact match only; no match returns false and leaves the contact unchanged.
    if (!m.tblCities->findKey({dbe::Value(zip.toStdString())})) return false;
    takeCityRow(m, *m.tblCities, false);
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

void ShowQuickPick(TfrmMain& m, bool clickFirst) {
  TfrmPopup* pick = frmPopup();
  if (!pick) return;
  // The list is read before each show, so it reflects the latest arm.
  pick->popupRead();
  SetFormShowHint(pick, FormShowHint(&m));
  pick->clickFirst = clickFirst;
  pick->exec();
}

void BrowseAction(TfrmMain& m) {
  // Returns with no dialog when the table is closed or the contact is empty.
  if (!cursorOpen(m.tblContact) || m.isNullContact()) return;
  const bool filtered = m.currentFilter && m.currentFilter->active;
  ui::LookupDialog dlg(*m.tblContact, &m);
  dlg.setObjectName(QStringLiteral("srchDialog"));
  // The grid is editable with auto edit, but only the Marked column stays writable.
  dlg.dataSource->setAutoEdit(true);
  dlg.grid->setReadOnly(false);
  dlg.setColumns({{"Marked", 5}, {"FirstName", 12}, {"LastName", 12}, {"Company", 20}, {"Addr1", 15}, {"City", 10},
                  {"State", 8}, {"Zip", 8}, {"Country", 10}, {"Phone1", 10}, {"Fax1", 10}, {"Email1", 20}});
  // Only Marked can be changed there.
  for (const char* field : {"FirstName", "LastName", "Company", "Addr1", "City", "State", "Zip", "Country", "Phone1",
                            "Fax1", "Email1"})
    dlg.grid->setColumnReadOnly(QLatin1String(field), true);
  dlg.setMaxGridHeight(kBrowseGridHeight);
  dlg.setIndexChoice(true);
  dlg.changeIndex = [&m](const QString& index) {
    m.tblContact->setIndexName(index.toStdString());
    m.ChangeContactIndexAndBookmarks();   // the range on the logical database again
  };
  // The status bar is hidden while a filter is active.
  dlg.setStatusBar(!filtered);
  QPushButton* filter = dlg.addUserButton(QStringLiteral("&Filter"));
  QObject::connect(filter, &QPushButton::clicked, &dlg, [&m, &dlg] {
    // Toggles the filter, then refreshes the grid so it shows the new range.
    m.SpeedButton11Click();
    dlg.grid->refresh();
  });
  QPushButton* dial = dlg.addUserButton(QStringLiteral("&Dial"));
  QObject::connect(dial, &QPushButton::clicked, &dlg, [&m] { PlaceCallAction(m); });
  dlg.onInitDialog = [&m](ui::LookupDialog& d) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    d.setWindowTitle(tr8(kBrowseCaption).arg(globals::CurrentDB));
    d.grid->setFont(m.screenFonts.grid.font);
    QApplication::restoreOverrideCursor();
  };
  dlg.run();
  // An edit left open by the grid is posted here, and a failure is shown, not thrown.
  if (editing(*m.tblContact)) {
    try {
      m.tblContact->post();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // Totals are redone after the dialog, since marks may have changed.
  m.summaryTotals();
}

void WireFieldHelpers(TfrmMain& m) {
  auto* keys = new FieldKeys(m);
  for (ui::data::DbEdit* e : {m.edCompany, m.edHonor, m.edFirst, m.edLast, m.edDear, m.edTitle, m.edSalut, m.edAddr1,
                              m.edAddr2, m.edAssis, m.edFax})
    keys->help(e, Kind::Pick);
  // Counts follow the main window's arrays: 8 phone rows, 2 fax, 3 e-mail, 10 user and date
  // fields, and 5 number and money fields.
  for (int i = 0; i < 8; ++i) {
    keys->help(m.phExt[i], Kind::Pick);
    keys->help(m.phDesc[i], Kind::Pick);
    keys->help(m.phNum[i], Kind::Phone);
  }
  keys->help(m.edPh1, Kind::Phone);
  for (int i = 0; i < 2; ++i) {
    keys->help(m.faxNum[i], Kind::Pick);
    keys->help(m.faxExt[i], Kind::Pick);
  }
  for (int i = 0; i < 3; ++i) {
    keys->help(m.emailEdit[i], Kind::Pick);
    keys->help(m.emailExtEdit[i], Kind::Pick);
  }
  for (int i = 0; i < 10; ++i) {
    keys->help(m.dbeUser[i], Kind::Pick);
    keys->help(m.dbeDate[i], Kind::Date);
    // The box's calendar button opens the program's calendar, as Alt+Down does.
    m.dbeDate[i]->setPicker([&m](QWidget* box, const QDate& start) {
      const QDate chosen = PickDateForEdit(box, start, FormShowHint(&m));
      // Keeping the start date yields an invalid date instead of the same one.
      return chosen == start ? QDate() : chosen;
    });
  }
  for (int i = 0; i < 5; ++i) {
    keys->help(m.dbeNum[i], Kind::Number);
    keys->help(m.dbeMoney[i], Kind::Number);
  }
  for (ui::data::DbEdit* e : {m.edCity, m.edState, m.edZip, m.edCountry}) keys->help(e, Kind::Address);
  for (ui::data::DbMemo* memo : {m.dbmMemo, m.DBMemo1, m.DBMemo2}) keys->help(memo, Kind::Memo);
  keys->help(m.incSearch, Kind::Search);

  QToolButton* browse = m.speedButton(9);
  // Drops the button's existing handlers on the main window, so only the lambda below runs Browse.
  QObject::disconnect(browse, &QToolButton::clicked, &m, nullptr);
  QObject::connect(browse, &QToolButton::clicked, &m, [&m] {
    // When the contact grid has focus, focus moves to the notebook before the dialog opens.
    if (m.wwDBGrid1->hasFocus()) m.Notebook1->setFocus();
    BrowseAction(m);
  });
}

}  // namespace mainfields
