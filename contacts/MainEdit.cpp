// The main window's rules for editing the current contact: capitalisation of
// typed names and addresses, adding (copy offer, entry defaults), saving,
// cancelling, deleting with events and letter files, marking, the address
// format buttons and the letter counter; the event grid's Delete and Toggle
// Done Flag; the contact filter's row test.
#include "contacts/Main.h"
#include "core/Filterrec.h"
#include "core/MainUtil.h"
#include "contacts/DeleteContact.h"
#include "contacts/Qcontdel.h"
#include "core/Address.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "setup/Logutil.h"
#include "core/windows/Selctry.h"
#include "core/windows/Xfercont.h"
#include "schedule/PickerControls.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/IncrementalSearch.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace mainutil;

namespace {

const char* const kFiltersOffForAdd = "Filters will be deactivated when adding new contacts.";
const char* const kCopyFields = "Copy fields from displayed contact?  All fields will be copied.";
const char* const kCancelChanges = "Cancel changes?";
const char* const kUpdateAddress = "Update address?";
const char* const kDeleteLetterFile = "Really delete the letter file %1?";
const char* const kDeleteEvent = "Really delete the %1 on %2?";
const char* const kNoteDone = "Cannot change the DONE status of a note.";
const char* const kLetterOutside =
    "These letter files lie outside the database's letter folder and were not deleted:\n%1";
const char* const kLetterNotRemoved = "The letter file %1 could not be deleted.";
const char* const kEventContactBusy =
    "The event was not deleted: another program is moving or copying its contact to another database. Delete it "
    "again when that is done.";
const char* const kEventGone = "The event was not deleted: another program deleted it already.";
const char* const kEventChanged =
    "The event was not deleted: another program changed it since it was shown. Look at it again and delete it if "
    "you still want it gone.";

bool ask(const char* text, ui::Buttons buttons, QWidget* parent, const QString& arg = QString()) {
  QString t = QString::fromUtf8(text);
  if (!arg.isNull()) t = t.arg(arg);
  return ui::messageBox(t, QString(), ui::Icon::Question, buttons, ui::Sound::None, parent) == ui::IdYes;
}

bool settingOn(const dbe::Cursor* settings, const char* name) {
  if (!settings || !settings->isOpen() || settings->isEmpty()) return false;
  const dbe::Field* f = settings->findField(name);
  return f && f->asBoolean();
}

// Capitalisation of typed text: the name rule, or for a state the upper case
// of a short code.
QString capitalised(const QString& text, bool stateRule) {
  if (stateRule && text.size() <= 3) return text.toUpper();
  return utility::ProperCaseName(text);
}

void setNow(dbe::Cursor& row, const char* dateField, const char* timeField) {
  const QDateTime now = common::Now();
  row.fieldByName(dateField).setAsDate(dbe::Date{utility::dayOfDate(now.date())});
  row.fieldByName(timeField).setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
}

}  // namespace

// ---- wiring ------------------------------------------------------------------------------------

void TfrmMain::setUpContactEditing() {
  dbe::Cursor& c = *tblContact;

  // Typed text passes through the capitalisation the settings ask for.
  const struct {
    const char* field;
    const char* setting;
    bool stateRule;
  } setters[] = {{"FirstName", "AutoNameCap", false}, {"LastName", "AutoNameCap", false},
                 {"Company", "AutoCompanyCap", false}, {"Title", "AutoTitleCap", false},
                 {"Addr1", "AutoAddressCap", false},  {"Addr2", "AutoAddressCap", false},
                 {"City", "AutoCityCap", false},      {"State", "AutoStateCap", true},
                 {"Country", "AutoCountryCap", false}};
  for (const auto& s : setters) {
    dbe::Field* f = c.findField(s.field);
    if (!f) continue;
    const char* setting = s.setting;
    const bool stateRule = s.stateRule;
    f->onSetText = [this, setting, stateRule](dbe::Field& field, std::string_view text) {
      QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
      if (settingOn(tblSettings.get(), setting)) t = capitalised(t, stateRule);
      field.setAsString(t.toStdString());
    };
  }

  c.beforeInsert = [this](dbe::Cursor& row) {
    copyFlag_ = false;
    const bool offer = tblDatabase && tblDatabase->isOpen() &&
                       logutil::FindDatabaseRow(*tblDatabase, globals::CurrentDB) &&
                       settingOn(tblDatabase.get(), "PromptForCopy");
    if (offer && !row.isEmpty() && ask(kCopyFields, ui::Buttons::YesNo, this)) {
      ControlsOff off(row);
      copycont::CopyContactFields(row, dbmMemo->toPlainText());
      copyFlag_ = true;
    } else {
      clearAllCategories();
    }
    // Add moves to the first name; typing into a field of an empty database
    // starts the new contact there and stays in that field.
    auto* typedIn = dynamic_cast<ui::data::DataBinding*>(QApplication::focusWidget());
    if (!typedIn || typedIn->dataSource() != dsContact) edFirst->setFocus();
    return true;
  };
  c.onNewRecord = [this](dbe::Cursor& row) {
    setNow(row, "DateAdded", "TimeAdded");
    row.fieldByName("DB").setAsString(globals::CurrentDB.toStdString());
    edCategory->clear();
  };
  c.afterInsert = [this](dbe::Cursor& row) {
    ControlsOff off(row);
    if (copyFlag_) {
      copyFlag_ = false;
      copycont::PasteContactFields(row, true, common::Now());
      row.fieldByName("DB").setAsString(globals::CurrentDB.toStdString());
      row.fieldByName("Recno").setAsString(
          common::MakeContactRecno(fieldText(row, "Company"), fieldText(row, "LastName")).toStdString());
      return;
    }
    if (!settingOn(tblDatabase.get(), "UseAddDefaults")) return;
    // Straight into the fields: the defaults are stored as they were set up.
    const std::pair<const char*, const char*> defaults[] = {
        {"Company", "DefCompany"}, {"Addr1", "DefAddress1"}, {"Addr2", "DefAddress2"}, {"City", "DefCity"},
        {"State", "DefState"},     {"Zip", "DefZip"},        {"Country", "DefCountry"}, {"Title", "DefTitle"}};
    for (const auto& [field, def] : defaults)
      if (dbe::Field* f = row.findField(field)) f->setAsString(fieldText(*tblDatabase, def).toStdString());
  };
  // A new contact's post (Save, Enter, moving off the row) holds its
  // database for writing until the row is written: a deletion of the
  // database that has begun refuses it, with the row left as typed, and one
  // asked for meanwhile waits. An edited contact needs no hold: its row is
  // locked, and the deletion locks every row it deletes before it begins.
  c.beforePost = [this, stamp = std::move(c.beforePost)](dbe::Cursor& row) {
    if (row.state() == dbe::State::Insert) {
      QString gone;
      postHold_ = common::HoldDatabaseForWriting(row.database(), fieldText(row, "DB"), &gone);
      if (!postHold_) throw dbe::TableBusy(gone.toStdString(), "CONTACT.DB");
    }
    if (stamp) stamp(row);
  };
  c.afterPost = [this, then = std::move(c.afterPost)](dbe::Cursor& row) {
    postHold_.reset();
    if (then) then(row);
  };
  c.afterCancel = [this, then = std::move(c.afterCancel)](dbe::Cursor& row) {
    postHold_.reset();
    if (then) then(row);
  };
  c.beforeCancel = [this](dbe::Cursor& row) {
    // A change typed but not yet written to its field counts too.
    if (!row.modified() && !dsContact->hasPendingChanges()) return true;
    return ask(kCancelChanges, ui::Buttons::YesNo, this);
  };

  // The contact filter: every row while no filter is active.
  c.setRecordFilter([this](const dbe::RowView& row) {
    if (!filterReady || !currentFilter || !currentFilter->active || !filterRowTest) return true;
    return filterRowTest(row);
  });

  if (tblEvent && !tblEvent->onNewRecord) {
    tblEvent->onNewRecord = [this](dbe::Cursor& row) {
      if (tblContact && tblContact->isOpen())
        row.fieldByName("Recno").setAsString(fieldText(*tblContact, "Recno").toStdString());
      setNow(row, "DateAdded", "TimeAdded");
    };
  }
}

void TfrmMain::wireEditCommands() {
  auto rewire = [this](auto* sender, auto signal, auto handler) {
    disconnect(sender, signal, this, nullptr);
    connect(sender, signal, this, handler);
  };
  rewire(btAdd, &QPushButton::clicked, [this] { btAddClick(); });
  rewire(btSave, &QPushButton::clicked, [this] { btSaveClick(); });
  rewire(btCancel, &QPushButton::clicked, [this] { btCancelClick(); });
  rewire(btDelete, &QPushButton::clicked, [this] { btDeleteClick(); });
  rewire(btMark, &QPushButton::clicked, [this] { btMarkClick(); });
  rewire(btUpdate1, &QPushButton::clicked, [this] { btUpdate1Click(1); });
  rewire(btUpdate2, &QPushButton::clicked, [this] { btUpdate1Click(2); });
  rewire(Addnewcontact1, &QAction::triggered, [this] { btAddClick(); });
  rewire(Deletecontact1, &QAction::triggered, [this] { btDeleteClick(); });
  connect(spinLetterNo, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    d == SpinButton::Up ? spinLetterNoUpClick() : spinLetterNoDownClick();
  });
  for (QAction* a : PopupMenu1->actions()) {
    if (a->text() == QLatin1String("Delete"))
      rewire(a, &QAction::triggered, [this] { Delete1Click(); });
    else if (a->text() == QLatin1String("Toggle Done Flag"))
      rewire(a, &QAction::triggered, [this] { ToggleDone1Click(); });
  }
}

QString TfrmMain::currentLetterPath() {
  if (!tblDatabase || !tblDatabase->isOpen()) return QString();
  logutil::FindDatabaseRow(*tblDatabase, globals::CurrentDB);
  return fieldText(*tblDatabase, "LetterPath");
}

QString TfrmMain::letterPathOf(const QString& db) {
  if (db.isEmpty() || db.compare(globals::CurrentDB, Qt::CaseInsensitive) == 0) return currentLetterPath();
  // Another database's row, read without moving the main window's own.
  try {
    auto rows = dbe::Session::instance().database(globals::kAlias).table(tables::kDatabase);
    rows->setReadOnly(true);
    rows->open();
    if (!logutil::FindDatabaseRow(*rows, db)) return QString();
    return fieldText(*rows, "LetterPath");
  } catch (const std::exception&) {
    return QString();
  }
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key != Qt::Key_Return && key != Qt::Key_Enter) || (event->modifiers() & Qt::AltModifier)) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  QWidget* focus = QApplication::focusWidget();
  const bool skip = !focus || focus == incSearch || focus == wwDBGrid1 || wwDBGrid1->isAncestorOf(focus) ||
                    qobject_cast<QPlainTextEdit*>(focus);
  if (settingOn(tblSettings.get(), "UseEnter")) {
    if (!skip) focusNextChild();
  } else if (tblContact && editing(*tblContact) && btSave->isEnabled()) {
    btSaveClick();
  }
  event->accept();
}

// ---- add, save, cancel ---------------------------------------------------------------------

void TfrmMain::btAddClick() {
  if (!tblContact || !tblContact->isOpen()) return;
  if (!checkCurrentDatabase()) return;
  if (currentFilter && currentFilter->active) {
    ui::messageBox(tr8(kFiltersOffForAdd), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, this);
    turnOffFilter();
  }
  try {
    tblContact->insert();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmMain::btSaveClick() {
  if (!tblContact || !editing(*tblContact)) return;
  // A new contact is never written into a database another program deleted.
  if (tblContact->state() == dbe::State::Insert && !checkCurrentDatabase()) return;
  // The main address follows the edits only while the data-entry switch says so
  // (otherwise a hand-edited block is kept as typed).
  if (settingOn(tblSettings.get(), "Flag1") &&
      !(utility::IsBlankText(edCity->text()) && utility::IsBlankText(edLast->text())))
    MakeOneAddress(DBMemo1, false);
  try {
    // The post holds the contact's database (see setUpContactEditing).
    tblContact->post();
    tblContact->flush();
  } catch (const std::exception& e) {
    // The row stays in edit or insert mode with what the user typed.
    ui::showException(e);
  }
}

void TfrmMain::btCancelClick() {
  if (!tblContact || !editing(*tblContact)) return;
  tblContact->cancel();
}

// ---- delete ------------------------------------------------------------------------------------

void TfrmMain::btDeleteClick() {
  if (!tblContact || !tblContact->isOpen() || common::TableRecordCount(*tblContact) == 0) return;
  bool withLetterFiles = false;
  if (!AskDeleteContact(CurrentContactName(), withLetterFiles, this)) return;
  if (editing(*tblContact)) tblContact->cancel();
  if (editing(*tblContact)) return;   // the user kept the changes
  contactdelete::DeleteContact(*tblContact, withLetterFiles, this);
  refreshEventCursors();
  getEventTypes();
}

void TfrmMain::refreshEventCursors() {
  for (dbe::Cursor* c : {tblEvent.get(), tblEvent2.get()}) {
    if (!c || !c->isOpen()) continue;
    try {
      c->refresh();
    } catch (const dbe::Error&) {
    }
  }
}

// ---- mark, formats, letter counter ----------------------------------------------------------

void TfrmMain::btMarkClick() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  try {
    ControlsOff off(*tblContact);
    if (!editing(*tblContact)) tblContact->edit();
    dbe::Field& marked = tblContact->fieldByName("Marked");
    const bool now = !marked.asBoolean();
    marked.setAsBoolean(now);
    if (now && tblDatabase && tblDatabase->isOpen() && logutil::FindDatabaseRow(*tblDatabase, globals::CurrentDB)) {
      if (!editing(*tblDatabase)) tblDatabase->edit();
      tblDatabase->fieldByName("LastMarked").setAsString(fieldText(*tblContact, "Recno").toStdString());
      tblDatabase->post();
    }
    tblContact->post();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmMain::btUpdate1Click(int which) {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty()) return;
  ui::data::DbMemo* memo = which == 1 ? DBMemo1 : DBMemo2;
  if (!utility::IsBlankMemo(memo->toPlainText()) && !ask(kUpdateAddress, ui::Buttons::YesNo, this)) return;
  if (!dsContact->edit()) return;
  MakeAddresses(which);
  try {
    tblContact->post();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmMain::spinLetterNoUpClick() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty() || !dsContact->edit()) return;
  dbe::Field& f = tblContact->fieldByName("LastLetterNo");
  const int64_t v = f.asInteger();
  f.setAsInteger(v >= 999 ? 0 : v + 1);
}

void TfrmMain::spinLetterNoDownClick() {
  if (!tblContact || !tblContact->isOpen() || tblContact->isEmpty() || !dsContact->edit()) return;
  dbe::Field& f = tblContact->fieldByName("LastLetterNo");
  const int64_t v = f.asInteger();
  f.setAsInteger(v <= 0 ? 999 : v - 1);
}

// ---- address block -------------------------------------------------------------------------

void TfrmMain::MakeOneAddress(ui::data::DbMemo* memo, bool askFormat) {
  if (!memo || !tblContact || !tblContact->isOpen() || !tblSettings || !tblSettings->isOpen()) return;
  // A caller that disabled the controls once before walking contacts gets
  // them back, so the edits show the row being rendered.
  if (tblContact->controlsDisabled()) tblContact->enableControls();
  auto cut = [](const QLineEdit* e) { return e->text().left(80); };
  common::AddressValues v;
  v.company = cut(edCompany);
  v.salutation = cut(edSalut);
  v.fullName = common::ContactFullName(edFirst->text(), edLast->text()).left(80);
  v.honor = cut(edHonor);
  v.title = cut(edTitle);
  v.address1 = cut(edAddr1);
  v.address2 = cut(edAddr2);
  v.city = cut(edCity);
  v.state = cut(edState);
  v.zip = cut(edZip);
  v.country = cut(edCountry);
  v.dear = cut(edDear);
  const common::AddressSettings settings = common::AddressSettings::read(*tblSettings);
  common::AskAddressFormat askUser;
  if (askFormat) {
    askUser = [this](const QString& city, const QString& state, const QString& zip, const QString& country) {
      return callUpCountryFormat(city, state, zip, country);
    };
  }
  const int format = common::ChooseAddressFormat(settings, v, askUser);
  if (tblContact->controlsDisabled()) tblContact->enableControls();
  bool known = false;
  const QString text = common::RenderAddress(settings, v, format, &known);
  if (!known) return;   // no format: the memo stays as it was
  dbmSource->setDataField(common::AddressFormatField(format));
  dbe::Field* target = tblContact->findField(memo->dataField().toStdString());
  if (!target || !editing(*tblContact)) return;
  target->clear();
  target->setAsString(text.toStdString());
}

void TfrmMain::MakeAddresses(int which) {
  if (which == 1)
    MakeOneAddress(DBMemo1, true);
  else if (which == 2)
    MakeOneAddress(DBMemo2, true);
}

int TfrmMain::callUpCountryFormat(const QString& city, const QString& state, const QString& zip,
                                   const QString& country) {
  TfrmSelectCountryFormat dlg(tblSettings.get(), this);
  dlg.dataCity = city;
  dlg.dataState = state;
  dlg.dataZip = zip;
  dlg.dataCountry = country;
  return dlg.exec() == QDialog::Accepted ? dlg.getvalue() : 0;
}

// ---- the event grid's commands ----------------------------------------------------------------

void TfrmMain::Delete1Click() {
  if (!tblEvent2 || !tblEvent2->isOpen() || tblEvent2->isEmpty()) return;
  const QString type = fieldText(*tblEvent2, "Type");
  const QString summary = fieldText(*tblEvent2, "Summary");
  const QString recno = fieldText(*tblEvent2, "Recno");
  // The questions are asked of the row as shown; nothing goes until both
  // are answered.
  QString asked;   // the letter file the user agreed to delete
  if (type == QLatin1String("LETTER")) {
    QString path;
    switch (common::FindLetterFile(summary, currentLetterPath(), path)) {
      case common::LetterFile::Inside:
        if (ask(kDeleteLetterFile, ui::Buttons::YesNoCancel, this, path)) asked = path;
        break;
      case common::LetterFile::Outside: utility::ShowErrorBox(tr8(kLetterOutside).arg(summary), this); break;
      case common::LetterFile::Missing: break;
    }
  }
  const QDate date = fieldDate(*tblEvent2, "EventDate");
  const QString question = tr8(kDeleteEvent).arg(type, date.toString(utility::ShortDateFormat()));
  const bool deleteEvent =
      ui::messageBox(question, QString(), ui::Icon::Question, ui::Buttons::YesNoCancel, ui::Sound::None, this) ==
      ui::IdYes;
  if (!deleteEvent && asked.isEmpty()) return;
  auto showAgain = [this] {
    try {
      tblEvent2->refresh();
    } catch (const dbe::Error&) {
    }
    if (tblEvent && tblEvent->isOpen()) tblEvent->refresh();
    getEventTypes();
    summaryTotals();
  };
  // A letter's contact is held (against a move or copy in another program)
  // from before its row is read again until its file is gone, and the file
  // is looked for where the contact's database keeps it now.
  xfercont::HeldContacts held(tblEvent2->database());
  if (type == QLatin1String("LETTER") && !held.hold(recno)) {
    utility::ShowErrorBox(tr8(kEventContactBusy), this);
    return;
  }
  try {
    tblEvent2->edit();   // locks the row and reads it again
  } catch (const dbe::RecordDeleted&) {
    utility::ShowErrorBox(tr8(kEventGone), this);
    showAgain();
    return;
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  QString path, folder;
  const bool hasFile = !asked.isEmpty() && held.fileOf(recno, fieldText(*tblEvent2, "Summary"), path, folder);
  if (fieldText(*tblEvent2, "Summary") != summary || fieldText(*tblEvent2, "Type") != type ||
      (!asked.isEmpty() && (!hasFile || path != asked))) {
    // Another program changed the row (or moved its letter file) since it
    // was shown: what was asked about is not what is there now.
    tblEvent2->cancel();
    utility::ShowErrorBox(tr8(kEventChanged), this);
    showAgain();
    return;
  }
  if (deleteEvent) {
    try {
      tblEvent2->deleteRecord();
    } catch (const std::exception& e) {
      if (editing(*tblEvent2)) tblEvent2->cancel();
      ui::showException(e);   // the row stays, and so does its file
      showAgain();
      return;
    }
  } else {
    tblEvent2->cancel();
  }
  // The file goes after its row: it is never gone while a row that was
  // meant to go names it.
  bool wasOpen = false;
  if (hasFile && !common::RemoveLetterFile(path, folder, nullptr, &wasOpen))
    utility::ShowErrorBox(tr8(kLetterNotRemoved).arg(path), this);
  else if (wasOpen)
    utility::ShowWarningBox(common::DeletedWhileOpenText({path}), this);
  showAgain();
}

void TfrmMain::ToggleDone1Click() {
  if (!tblEvent2 || !tblEvent2->isOpen() || tblEvent2->isEmpty()) return;
  if (fieldText(*tblEvent2, "Type") == QLatin1String("NOTE")) {
    utility::ShowErrorBox(tr8(kNoteDone), this);
    return;
  }
  try {
    tblEvent2->edit();
    dbe::Field& done = tblEvent2->fieldByName("Completed");
    done.setAsBoolean(!done.asBoolean());
    tblEvent2->post();
  } catch (const std::exception& e) {
    if (editing(*tblEvent2)) tblEvent2->cancel();
    ui::showException(e);
  }
  getEventTypes();
}
