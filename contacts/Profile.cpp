/*
 * Shows the main window's current contact in a read-only dialog whose edits, memos, navigator and
 * event grid are bound to the main window's own data sources (dsContact, dsEvent2), so moving here
 * moves the main window's cursors too. The two tables are filled by ProfileBioEntries and
 * ProfileUserEntries, once on first show and again whenever the contact source reports a change
 * with no field, meaning a new record. PgUp and PgDn, with or without Ctrl, step the contact
 * cursor from the lists and edits, while the memos keep those keys. Splitter positions and window
 * placement are read from the settings file on first show and saved by the destructor.
 */
#include "contacts/Profile.h"

#include "core/Filterrec.h"
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Contact Profile";
constexpr const char* kSection = "ProfileFrm";
constexpr const char* kNoFilter = "No filter selected";
constexpr int kHelpContext = 5556;
constexpr int kTopDefault = 250, kBottomDefault = 400;

using mainutil::tr8;

// Gives an empty string both for a field the cursor lacks and for a null value, and trims the text
// otherwise, so callers can treat empty as nothing to show.
QString value(const dbe::Cursor& c, const QString& field) {
  const dbe::Field* f = c.findField(field.toStdString());
  if (!f || f->isNull()) return QString();
  return QString::fromStdString(f->asString()).trimmed();
}

// A field's value as the grid shows it: dates in the short format, numbers
// as they are, money as currency.
QString displayValue(const dbe::Cursor& c, const QString& field) {
  // The format is chosen by the field name's prefix: "Date3" goes through fieldDate and the short
  // date format, "Money2" becomes locale currency, and "Num4" keeps up to 15 significant digits,
  // so 2.5 stays "2.5". An invalid date also gives an empty string.
  const dbe::Field* f = c.findField(field.toStdString());
  if (!f || f->isNull()) return QString();
  if (field.startsWith(QLatin1String("Date"))) {
    const QDate d = mainutil::fieldDate(c, field.toLatin1().constData());
    return d.isValid() ? d.toString(utility::ShortDateFormat()) : QString();
  }
  if (field.startsWith(QLatin1String("Money"))) return QLocale().toCurrencyString(f->asFloat());
  if (field.startsWith(QLatin1String("Num"))) return QString::number(f->asFloat(), 'g', 15);
  return QString::fromStdString(f->asString()).trimmed();
}

// Row 0 always holds the titles and entries fill rows 1 onward, at most `room` of them; the grids
// are built with room + 1 rows, so row + 1 never passes the last row. clearContents keeps the row
// count, which blanks rows left over from a contact with more entries. value(col) turns a short
// entry into an empty cell, and row 1 is selected even when it is empty.
void fillGrid(QTableWidget* grid, const QStringList& titles, const QList<QStringList>& entries, int room) {
  grid->setUpdatesEnabled(false);
  grid->clearContents();
  for (int col = 0; col < 2; ++col) grid->setItem(0, col, new QTableWidgetItem(titles[col]));
  for (int row = 0; row < entries.size() && row < room; ++row)
    for (int col = 0; col < 2; ++col) grid->setItem(row + 1, col, new QTableWidgetItem(entries[row].value(col)));
  grid->selectRow(1);
  grid->setUpdatesEnabled(true);
}

}  // namespace

// ---- rules ---------------------------------------------------------------------

QList<QStringList> ProfileBioEntries(const dbe::Cursor& contact, const dbe::Cursor* database) {
  QList<QStringList> out;
  // Each character of Category is one category. It is skipped when CategoryNumber gives 0, when
  // there is no database row, or when that row's "Cat<n>" name is empty.
  for (const QChar ch : value(contact, QStringLiteral("Category"))) {
    const int n = mainutil::CategoryNumber(ch);
    if (n == 0 || !database) continue;
    const QString name = value(*database, QStringLiteral("Cat%1").arg(n));
    if (!name.isEmpty()) out.append({QStringLiteral("Category ") + ch, name});
  }
  QStringList fields;
  // The table shows the lowercase name ("phone1") and the lookup capitalises its first letter
  // ("Phone1").
  for (int i = 1; i <= 8; ++i) fields << QStringLiteral("phone%1").arg(i);
  fields << QStringLiteral("fax1") << QStringLiteral("fax2") << QStringLiteral("email1") << QStringLiteral("email2")
         << QStringLiteral("email3");
  for (const QString& f : fields) {
    QString stored = f;
    stored[0] = stored[0].toUpper();
    const QString v = value(contact, stored);
    if (!v.isEmpty()) out.append({f, v});
  }
  // resize keeps the first kProfileBioRows entries, so when there are too many, the phones, faxes
  // and e-mails that follow the categories are the ones dropped.
  if (out.size() > kProfileBioRows) out.resize(kProfileBioRows);
  return out;
}

QList<QStringList> ProfileUserEntries(const dbe::Cursor& contact, const dbe::Cursor* database) {
  QList<QStringList> out;
  if (!database) return out;
  // There are 10 + 10 + 5 + 5 = 30 candidate fields, the same as kProfileUserRows, so the size
  // check below lets every labelled and filled field through.
  const std::pair<const char*, int> series[] = {{"User", 10}, {"Date", 10}, {"Num", 5}, {"Money", 5}};
  for (const auto& [name, count] : series)
    for (int i = 1; i <= count; ++i) {
      const QString field = QLatin1String(name) + QString::number(i);
      const QString label = value(*database, field);
      const QString v = displayValue(contact, field);
      // A row needs both a label in the database row and a value on the contact: for example,
      // User3 labelled in DATABASE.DB but empty on this contact gives no row.
      if (!label.isEmpty() && !v.isEmpty() && out.size() < kProfileUserRows) out.append({label, v});
    }
  return out;
}

// A stored value of 0 (which a missing key or an empty splitter produces) or 80 both give the
// fallback, for example 250, while 120 stands.
int ProfileSplitterPosition(int stored, int fallback) { return stored > 99 ? stored : fallback; }

// ---- window --------------------------------------------------------------------

TfrmProfile::TfrmProfile(TfrmMain& main) : QDialog(&main), main_(main) {
  setObjectName(QStringLiteral("frmProfile"));
  setWindowTitle(tr8(kCaption));
  auto* outer = new QVBoxLayout(this);
  OvcSplitter1 = new QSplitter(Qt::Vertical, this);
  outer->addWidget(OvcSplitter1, 1);

  // Upper pane.
  auto* upper = new QWidget(OvcSplitter1);
  auto* up = new QGridLayout(upper);
  // Every edit is bound to the main window's contact source, so it follows the main window's
  // current contact.
  auto edit = [this, upper](const char* field) {
    auto* e = new ui::data::DbEdit(upper);
    e->setDataSource(main_.dsContact);
    e->setDataField(QLatin1String(field));
    e->setReadOnly(true);
    return e;
  };
  edFirst = edit("FirstName");
  edLast = edit("LastName");
  edCompany = edit("Company");
  edCity = edit("City");
  edState = edit("State");
  edZip = edit("Zip");
  auto* names = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{edFirst, edLast, edCompany}) names->addWidget(w);
  auto* place = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{edCity, edState, edZip}) place->addWidget(w);
  up->addLayout(names, 0, 0, 1, 2);
  up->addLayout(place, 1, 0, 1, 2);
  auto grid = [upper](int rows, int w0, int w1, const char* hint) {
    auto* g = new QTableWidget(rows, 2, upper);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setColumnWidth(0, w0);
    g->setColumnWidth(1, w1);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (hint) g->setToolTip(tr8(hint));
    return g;
  };
  // Each table gets one row more than its entry limit for the title row that fillGrid writes.
  grid1 = grid(kProfileBioRows + 1, 93, 162, "Biographical information");
  grid2 = grid(kProfileUserRows + 1, 91, 266, nullptr);
  DBMemo2 = new ui::data::DbMemo(upper);
  DBMemo2->setDataSource(main_.dsContact);
  DBMemo2->setDataField(QStringLiteral("Memo"));
  DBMemo2->setReadOnly(true);
  DBMemo2->setToolTip(tr8("Description"));
  up->addWidget(grid1, 2, 0, 2, 1);
  up->addWidget(DBMemo2, 2, 1);
  up->addWidget(grid2, 3, 1);

  // Lower pane.
  OvcSplitter2 = new QSplitter(Qt::Horizontal, OvcSplitter1);
  dbGrid = new ui::data::DbGrid(OvcSplitter2);
  // The events shown are those behind the main window's dsEvent2 source.
  dbGrid->setDataSource(main_.dsEvent2);
  dbGrid->setColumns({{QStringLiteral("Bmp"), QStringLiteral("?"), 4, true, true},
                      {QStringLiteral("EventDate"), QStringLiteral("Date"), 10, true, true},
                      {QStringLiteral("EventTime"), QStringLiteral("Time"), 10, true, true},
                      {QStringLiteral("Completed"), QString(), 6, true, true}});
  dbGrid->setReadOnly(true);
  dbGrid->setWordWrap(true);
  dbGrid->setToolTip(tr8("List of events/notes"));
  DBMemo1 = new ui::data::DbMemo(OvcSplitter2);
  DBMemo1->setDataSource(main_.dsEvent2);
  DBMemo1->setDataField(QStringLiteral("Memo"));
  DBMemo1->setReadOnly(true);
  DBMemo1->setToolTip(tr8("Note attached to event"));
  // The window previews the page keys of its lists and edits (not of the memos).
  for (QWidget* w : std::initializer_list<QWidget*>{grid1, grid2, dbGrid, edFirst, edLast, edCompany, edCity,
                                                    edState, edZip})
    w->installEventFilter(this);

  // Bottom panel.
  auto* bottom = new QHBoxLayout;
  Nav1 = new ui::data::DbNavigator(this);
  Nav1->setVisibleButtons({ui::data::DbNavigator::First, ui::data::DbNavigator::Prior, ui::data::DbNavigator::Next,
                           ui::data::DbNavigator::Last});
  Nav1->setDataSource(main_.dsContact);
  Nav1->setFocusPolicy(Qt::NoFocus);
  bottom->addWidget(Nav1);
  pnlFilter = new QLabel(this);
  pnlFilter->setToolTip(tr8("Current filter (click to activate)"));
  pnlFilter->setAutoFillBackground(true);
  pnlFilter->setMinimumWidth(160);
  pnlFilter->installEventFilter(this);
  bottom->addWidget(pnlFilter, 1);
  btClose = new QPushButton(tr8("Close"), this);
  btHelp = new QPushButton(tr8("Help"), this);
  bottom->addWidget(btClose);
  bottom->addWidget(btHelp);
  bottom->addSpacing(15);
  outer->addLayout(bottom);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QStringLiteral("frmProfile");
  WinPlace1->Identifier = QStringLiteral("frmProfile");

  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  // Only a notification without a field refreshes the tables; changes to single fields are ignored
  // here.
  connect(main_.dsContact, &ui::data::DataSource::dataChanged, this, [this](dbe::Field* f) {
    if (!f) contactChanged();
  });
  // The stored positions hold while the window grows: the other panes take the room.
  for (QSplitter* sp : {OvcSplitter1, OvcSplitter2}) {
    sp->setStretchFactor(0, 0);
    sp->setStretchFactor(1, 1);
  }
  // This is the size before placement; RestorePlacement in showEvent may replace it.
  resize(640, 560);
}

// dsEvent2 belongs to the main window, which stays after this dialog, so the grid is detached from
// it first.
TfrmProfile::~TfrmProfile() {
  dbGrid->setDataSource(nullptr);
  // A destructor must not throw: a settings write error is shown, and a placement error is
  // swallowed.
  try {
    writeSplitters();
  } catch (const sys::IniFileError& e) {
    ui::showException(e);   // the settings file cannot be written
  }
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

void TfrmProfile::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent runs on every show; shown_ limits the setup to the first one.
  if (shown_) return;
  shown_ = true;
  showFilter();
  // Splitters are set once at the default size and again after RestorePlacement has changed the
  // window's size, so the stored sizes fit the final geometry.
  readSplitters();
  WinPlace1->centreWhenNotInSettingsFile();
  WinPlace1->RestorePlacement();
  readSplitters();
  contactChanged();
}

void TfrmProfile::readSplitters() {
  // Activating the layout first gives the splitters their real sizes before the pane sizes are
  // worked out from them.
  if (layout()) layout()->activate();
  const sys::WinIniFile ini(utility::SettingsFilePath());
  const int top = ProfileSplitterPosition(ini.readInteger(tr8(kSection), QStringLiteral("TopPct"), kTopDefault),
                                          kTopDefault);
  const int bottom = ProfileSplitterPosition(
      ini.readInteger(tr8(kSection), QStringLiteral("BotPct"), kBottomDefault), kBottomDefault);
  // The second pane keeps at least 50 px: with top 250 and a splitter only 200 high, the sizes
  // become {250, 50}.
  const int height = std::max(OvcSplitter1->height(), top + 50);
  OvcSplitter1->setSizes({top, height - top});
  const int width = std::max(OvcSplitter2->width(), bottom + 50);
  OvcSplitter2->setSizes({bottom, width - bottom});
}

void TfrmProfile::writeSplitters() {
  // Sizes of a window that was never shown would overwrite the stored positions, so nothing is
  // written.
  if (!shown_) return;
  sys::WinIniFile ini(utility::SettingsFilePath());
  // value(0) gives 0 when there are no panes, and 0 reads back as the default through
  // ProfileSplitterPosition.
  ini.writeInteger(tr8(kSection), QStringLiteral("TopPct"), OvcSplitter1->sizes().value(0));
  ini.writeInteger(tr8(kSection), QStringLiteral("BotPct"), OvcSplitter2->sizes().value(0));
}

void TfrmProfile::contactChanged() {
  const dbe::Cursor* contact = main_.tblContact.get();
  setUpdatesEnabled(false);
  // With no open cursor or no rows, both tables are left with only their titles.
  const bool any = contact && contact->isOpen() && !contact->isEmpty();
  fillGrid(grid1, {tr8("Biograph Field"), tr8("Value")},
           any ? ProfileBioEntries(*contact, main_.tblDatabase.get()) : QList<QStringList>{}, kProfileBioRows);
  fillGrid(grid2, {tr8("User Field"), tr8("Value")},
           any ? ProfileUserEntries(*contact, main_.tblDatabase.get()) : QList<QStringList>{}, kProfileUserRows);
  setUpdatesEnabled(true);
}

void TfrmProfile::showFilter() {
  const filterstruct* f = main_.currentFilter;
  const bool active = f && f->active;
  // An active filter shows its name on yellow; otherwise the label shows kNoFilter on the button
  // colour.
  pnlFilter->setText(active ? f->filterName : tr8(kNoFilter));
  QPalette p = pnlFilter->palette();
  p.setColor(QPalette::Window, active ? QColor(Qt::yellow) : QApplication::palette().color(QPalette::Button));
  pnlFilter->setPalette(p);
}

void TfrmProfile::pnlFilterClick() {
  // The click goes to the main window's SpeedButton11Click, and the label is redrawn afterwards
  // because the filter state may have changed.
  main_.SpeedButton11Click();
  showFilter();
}

bool TfrmProfile::eventFilter(QObject* o, QEvent* e) {
  // A click on the filter label is acted on at mouse release and is consumed.
  if (o == pnlFilter && e->type() == QEvent::MouseButtonRelease) {
    pnlFilterClick();
    return true;
  }
  // A key press in a watched list or edit goes to pageKey first; when pageKey takes it, the widget
  // never sees it, so a list cannot page its own rows.
  if (e->type() == QEvent::KeyPress && o != pnlFilter && pageKey(static_cast<QKeyEvent*>(e))) return true;
  return QDialog::eventFilter(o, e);
}

void TfrmProfile::keyPressEvent(QKeyEvent* e) {
  QWidget* focus = QApplication::focusWidget();
  // Keys that reach the dialog itself are paged too, except while a memo has focus, so the memos
  // can still scroll with PgUp and PgDn.
  if (focus != DBMemo1 && focus != DBMemo2 && pageKey(e)) return;
  QDialog::keyPressEvent(e);
}

bool TfrmProfile::pageKey(QKeyEvent* e) {
  dbe::Cursor* c = main_.tblContact.get();
  // The keypad flag is removed so that keypad PgUp and PgDn count as the plain keys; Shift or Alt
  // combinations are left to the widget.
  const auto mods = e->modifiers() & ~Qt::KeypadModifier;
  if (!c || !c->isOpen() || (e->key() != Qt::Key_PageUp && e->key() != Qt::Key_PageDown)) return false;
  if (mods != Qt::NoModifier && mods != Qt::ControlModifier) return false;
  const bool down = e->key() == Qt::Key_PageDown;
  try {
    if (mods == Qt::ControlModifier) {
      if (down)
        c->last();
      else
        c->first();
    } else if (down) {
      c->next();
    } else {
      c->prior();
    }
  } catch (const std::exception& ex) {
    ui::showException(ex);
  }
  // The key counts as taken even when the move threw, so a failed step does not fall through to
  // the widget.
  return true;
}

// ---- entry routine ----

void ShowProfile(TfrmMain& main) {
  // The window opens only over an open contact table, because every pane reads from it.
  if (!main.tblContact || !main.tblContact->isOpen()) return;
  TfrmProfile w(main);
  ApplyScreenFonts(&w, main.screenFonts, FormShowHint(&main));
  w.exec();
}
