// Editing the current contact on the main window: capitalisation as the
// settings say, adding with the copy offer or the entry defaults, saving,
// cancelling, deleting with events and letter files, marking, the letter
// counter, the address format buttons, the event grid's commands and going to
// a contact the filter hides.
#include "contacts/Main.h"
#include "MainFixture.h"

#include "Child.h"
#include "Tables.h"
#include "TestEnv.h"
#include "core/Filterrec.h"
#include "contacts/Qcontdel.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Opendb.h"
#include "core/windows/Xfercont.h"
#include "schedule/PickerControls.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace {

// Key of the contact the window stands on after start(); most tests edit this row and read it back
// through rowValue.
const QString kAlbright = QStringLiteral("ALBRIGHT2206205032060");

QString dataFolder() { return testenv::programDir() + QStringLiteral("/data"); }

// Registers the main table password with the session before handing out the database in the data
// folder, so cursors the test opens here read the same tables the window under test uses.
dbe::Database& database() {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().databaseAt(dataFolder().toStdString());
}

// Writes fields of one row (found by key; the first row when key is empty)
// through a cursor of the test's own.
void setRow(const char* table, const QString& key, std::initializer_list<std::pair<const char*, QString>> values) {
  // A cursor of the test's own, apart from the window's, so a write here looks to the window like
  // a change made elsewhere until it rereads.
  auto c = database().table(table);
  c->open();
  // With an empty key the cursor stays on the first row, which is how the single-row SETTINGS.DB
  // is written.
  if (!key.isEmpty()) {
    ASSERT_TRUE(c->findKey({dbe::Value(key.toStdString())})) << table << " " << key.toStdString();
  }
  c->edit();
  for (const auto& [field, value] : values) {
    dbe::Field& f = c->fieldByName(field);
    // Logical fields take "T" as true and any other text as false; every other type is set from
    // the string as it stands.
    if (f.type() == dbe::FieldType::Logical)
      f.setAsBoolean(value == QLatin1String("T"));
    else
      f.setAsString(value.toStdString());
  }
  // Posting writes the row; the cursor is released when the function returns.
  c->post();
}

QString rowValue(const char* table, const QString& key, const char* field) {
  auto c = database().table(table);
  c->open();
  // A key that is not found gives "<no row>" instead of a field value, so tests can assert that a
  // delete removed the row.
  if (!key.isEmpty() && !c->findKey({dbe::Value(key.toStdString())})) return QStringLiteral("<no row>");
  const dbe::Field& f = c->fieldByName(field);
  // Logical fields come back as "T" or "F", the same form setRow takes, so values round-trip
  // between the two helpers.
  if (f.type() == dbe::FieldType::Logical) return f.asBoolean() ? QStringLiteral("T") : QStringLiteral("F");
  return QString::fromStdString(f.asString());
}

// Counts one contact's events by ranging the iRecno index from the key to the same key;
// recordCount then covers only that contact.
int eventsOf(const QString& recno) {
  auto c = database().table("EVENT.DB");
  c->setIndexName("iRecno");
  c->open();
  c->setRange({dbe::Value(recno.toStdString())}, {dbe::Value(recno.toStdString())});
  return static_cast<int>(c->recordCount());
}

QStringList boxTexts() {
  // Texts of the message boxes the window has shown, oldest first, as recorded by ui::testing
  // until clearShownBoxes empties the record.
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// Finds an item of the event grid's context menu by its exact caption and returns nullptr when no
// item has that text.
QAction* popupItem(TfrmMain& w, const char* caption) {
  for (QAction* a : w.PopupMenu1->actions())
    if (a->text() == QLatin1String(caption)) return a;
  return nullptr;
}

// Types into a data edit as the user does and leaves it.
void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  // Selecting everything first makes the typed text replace the field's content instead of adding
  // to it.
  edit->selectAll();
  // Real key clicks, so the window's own key handling runs as it does for a user: it enters edit
  // state and applies any capitalisation.
  QTest::keyClicks(edit, text);
}

// Makes LEADS current, then deletes its contacts behind the window's back.
void enterEmptiedLeads(TfrmMain& w) {
  // The window switches to LEADS first; only then are that database's rows removed, so the window
  // is left on a database that has become empty.
  w.enterOtherDatabase(QStringLiteral("LEADS"));
  auto c = database().table("CONTACT.DB");
  c->open();
  // next() is called only when a row is kept; the loop relies on deleteRecord leaving the cursor
  // on the following row.
  for (c->first(); !c->eof();) {
    if (QString::fromStdString(c->fieldByName("DB").asString()) == QLatin1String("LEADS"))
      c->deleteRecord();
    else
      c->next();
  }
  // The test's cursor is released before refresh, so the window's cursor rereads a table with no
  // LEADS rows.
  c.reset();
  w.tblContact->refresh();
}

// Fixes the clock at 5 March 2024 10:30:15, so date and time stamps and computed ages are known in
// advance; TearDown hands the clock back with nullptr.
class MainEditing : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    common::SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 30, 15)); });
  }
  void TearDown() override { common::SetClock(nullptr); }
};

// Each case turns one capitalisation switch on or off, types lower-case text into the matching
// field and checks what is stored after Save. State shows the length rule: "oh" and "nsw" (three
// letters or fewer) become all capitals, while "iowa" becomes "Iowa" and "new york" becomes "New
// York"; with the switch off the text is stored as typed.
TEST_F(MainEditing, TypedTextIsCapitalisedAsTheSwitchesSay) {
  const struct {
    const char* setting;
    bool on;
    const char* field;
    const char* typed;
    const char* stored;
  } cases[] = {
      {"AutoStateCap", true, "State", "oh", "OH"},
      {"AutoStateCap", true, "State", "nsw", "NSW"},    // three letters: an abbreviation
      {"AutoStateCap", true, "State", "iowa", "Iowa"},  // four: a name
      {"AutoStateCap", true, "State", "new york", "New York"},
      {"AutoStateCap", false, "State", "oh", "oh"},
      {"AutoTitleCap", false, "Title", "vice president", "vice president"},
      {"AutoTitleCap", true, "Title", "vice president", "Vice President"},
      {"AutoNameCap", true, "FirstName", "mary ann", "Mary Ann"},
      {"AutoCityCap", false, "City", "new york", "new york"},
      {"AutoAddressCap", true, "Addr1", "12 elm street", "12 Elm Street"},
  };
  for (const auto& c : cases) {
    // The switch goes into SETTINGS.DB before start(), so each case runs in a new window that has
    // read that case's setting.
    setRow("SETTINGS.DB", QString(), {{c.setting, c.on ? QStringLiteral("T") : QStringLiteral("F")}});
    auto w = start();
    QLineEdit* edit = nullptr;
    // Only an edit whose parent is pnlBio is taken, and the last such match wins.
    for (auto* e : w->findChildren<ui::data::DbEdit*>())
      if (e->dataField() == QLatin1String(c.field) && e->parent() == w->pnlBio) edit = e;
    ASSERT_NE(edit, nullptr) << c.field;
    typeInto(edit, QString::fromUtf8(c.typed));
    w->btSave->click();
    // Checked twice: in the window's cursor after Save and in the stored row read through a
    // separate cursor.
    EXPECT_EQ(text(*w->tblContact, c.field), QString::fromUtf8(c.stored)) << c.setting << " " << c.typed;
    EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, c.field), QString::fromUtf8(c.stored));
    quit(w);
  }
}

TEST_F(MainEditing, AddingOffersACopyOrFillsTheEntryDefaults) {
  // The copy: company and the rest kept, the personal fields blank, a key
  // made from the company alone.
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"PromptForCopy", QStringLiteral("T")}});
  // A known company, so the copy's key can be recomputed from it below.
  setRow("CONTACT.DB", kAlbright, {{"Company", QStringLiteral("Acme Fitness")}});
  auto w = start();
  const QString company = text(*w->tblContact, "Company");
  const QString city = text(*w->tblContact, "City");
  // The answer is queued before the click, because the copy question is asked inside the click.
  ui::testing::setNextAnswer(ui::IdYes);
  w->btAdd->click();
  ASSERT_EQ(w->tblContact->state(), dbe::State::Insert);
  EXPECT_EQ(boxTexts().value(0), QStringLiteral("Copy fields from displayed contact?  All fields will be copied."));
  // While a new row is being inserted Add is disabled and Save is enabled.
  EXPECT_FALSE(w->btAdd->isEnabled());
  EXPECT_TRUE(w->btSave->isEnabled());
  for (const char* personal : {"FirstName", "LastName", "Dear", "MailAddr"}) EXPECT_EQ(text(*w->tblContact, personal), QString()) << personal;
  EXPECT_EQ(text(*w->tblContact, "City"), city);
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));
  const QString recno = text(*w->tblContact, "Recno");
  // The personal fields are blank on the copy, so the key is built from the company and an empty
  // last name.
  EXPECT_EQ(recno, common::MakeContactRecno(company, QString()));
  w->btSave->click();
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  EXPECT_EQ(rowValue("CONTACT.DB", recno, "City"), city);
  // DateAdded comes from the fixed clock and is shown in month/day/year form: 3/5/2024.
  EXPECT_EQ(rowValue("CONTACT.DB", recno, "DateAdded"), QStringLiteral("3/5/2024"));
  // The database row records the key of the contact added last.
  EXPECT_EQ(rowValue("DATABASE.DB", QStringLiteral("FITNESS"), "LastAdded"), recno);

  // No to the copy: the entry defaults, categories cleared.
  ui::testing::clearShownBoxes();
  // The window is closed before the entry defaults are written, so the next start() reads them.
  quit(w);
  setRow("DATABASE.DB", QStringLiteral("FITNESS"),
         {{"UseAddDefaults", QStringLiteral("T")}, {"DefCompany", QStringLiteral("Gym Inc")},
          {"DefCity", QStringLiteral("Dayton")}, {"DefState", QStringLiteral("oh")}, {"DefTitle", QStringLiteral("coach")}});
  w = start();
  // Albright has category A checked, so the test can see that Add clears the categories.
  ASSERT_TRUE(w->gotoRecno(kAlbright, true));
  w->Notebook1->setCurrentIndex(TfrmMain::pgCategory);
  ASSERT_TRUE(w->CheckBox[0]->isChecked());
  // No to the copy question falls back to the entry defaults, which UseAddDefaults switches on.
  ui::testing::setNextAnswer(ui::IdNo);
  w->btAdd->click();
  EXPECT_EQ(text(*w->tblContact, "Company"), QStringLiteral("Gym Inc"));
  EXPECT_EQ(text(*w->tblContact, "City"), QStringLiteral("Dayton"));
  EXPECT_EQ(text(*w->tblContact, "State"), QStringLiteral("oh"));   // stored as set up, no capitalisation
  EXPECT_EQ(text(*w->tblContact, "Title"), QStringLiteral("coach"));
  EXPECT_EQ(text(*w->tblContact, "Category"), QString());
  for (QCheckBox* b : w->CheckBox) EXPECT_FALSE(b->isChecked());
  typeInto(w->edLast, QStringLiteral("Zed"));
  w->btSave->click();
  EXPECT_EQ(text(*w->tblContact, "LastName"), QStringLiteral("Zed"));
  // The key is built at Save from the default company and the last name typed after Add.
  EXPECT_EQ(text(*w->tblContact, "Recno"), common::MakeContactRecno(QStringLiteral("Gym Inc"), QStringLiteral("Zed")));
  quit(w);
}

TEST_F(MainEditing, AddingToAnEmptyDatabaseAsksNothing) {
  setRow("DATABASE.DB", QStringLiteral("LEADS"), {{"PromptForCopy", QStringLiteral("T")}});
  auto w = start();
  enterEmptiedLeads(*w);
  // The emptied LEADS database is current, so Add has no displayed contact that could be copied.
  ASSERT_TRUE(w->tblContact->isEmpty());
  w->btAdd->click();   // a box here would fail the test
  EXPECT_EQ(w->tblContact->state(), dbe::State::Insert);
  // The new row is placed in the current database.
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("LEADS"));
  w->btCancel->click();
  w->exitDialogAllowed = false;
  quit(w);
}

TEST_F(MainEditing, TypingShowsWhatAnotherProgramSavedBeforeTheKeyIsApplied) {
  auto w = start();
  ASSERT_TRUE(w->gotoRecno(kAlbright, true));
  // The text shown before another program's save, kept so the test can check the window has not
  // yet reread the row.
  const QString shown = w->edDear->text();
  ASSERT_NE(shown, QStringLiteral("Patty"));
  // Written through a separate cursor while the window only browses, as if another program had
  // saved it.
  setRow("CONTACT.DB", kAlbright, {{"Dear", QStringLiteral("Patty")}});   // saved elsewhere meanwhile
  EXPECT_EQ(w->edDear->text(), shown);
  w->edDear->setFocus();
  // The caret goes to the end of the shown text; the '!' typed next is expected to follow "Patty"
  // and not the old text.
  w->edDear->end(false);
  QTest::keyClicks(w->edDear, QStringLiteral("!"));
  // The first key puts the cursor into Edit, and the edit then shows the reread row with the typed
  // key applied.
  EXPECT_EQ(w->tblContact->state(), dbe::State::Edit);
  EXPECT_EQ(w->edDear->text(), QStringLiteral("Patty!"));
  // Enter saves what the window showed, and the caret stays where it was.
  QTest::keyClick(w->edDear, Qt::Key_Return);
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Dear"), QStringLiteral("Patty!"));
  // The caret stays at 6, the length of "Patty!", so the next key is added at the end.
  EXPECT_EQ(w->edDear->cursorPosition(), 6);
  QTest::keyClicks(w->edDear, QStringLiteral("?"));
  EXPECT_EQ(w->edDear->text(), QStringLiteral("Patty!?"));
  w->btSave->click();
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Dear"), QStringLiteral("Patty!?"));
  quit(w);
}

TEST_F(MainEditing, TypingIntoAnEmptyDatabaseFillsTheFieldTypedIn) {
  auto w = start();
  enterEmptiedLeads(*w);
  ASSERT_TRUE(w->tblContact->isEmpty());
  // The table is empty, so typing into an edit is expected to start an insert.
  w->edCompany->setFocus();
  QTest::keyClicks(w->edCompany, QStringLiteral("Acme Corp"));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Insert);
  // The new row starts without the edit losing focus or its typed text, and fields not typed in
  // stay blank.
  EXPECT_TRUE(w->edCompany->hasFocus());
  EXPECT_EQ(w->edCompany->text(), QStringLiteral("Acme Corp"));
  EXPECT_EQ(w->edFirst->text(), QString());
  w->btSave->click();
  EXPECT_EQ(text(*w->tblContact, "Company"), QStringLiteral("Acme Corp"));
  EXPECT_EQ(text(*w->tblContact, "FirstName"), QString());
  quit(w);
}

TEST_F(MainEditing, CancelAsksOnlyWhenSomethingChanged) {
  auto w = start();
  const QString last = w->edLast->text();
  // Edit state with nothing changed.
  w->dsContact->edit();
  // No answer is queued: with nothing changed no question should be asked.
  w->btCancel->click();   // nothing changed: no question
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);

  typeInto(w->edLast, QStringLiteral("Other"));
  // No keeps the edit open along with the typed text.
  ui::testing::setNextAnswer(ui::IdNo);
  w->btCancel->click();
  EXPECT_EQ(boxTexts().value(0), QStringLiteral("Cancel changes?"));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Edit);
  ui::testing::setNextAnswer(ui::IdYes);
  w->btCancel->click();
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  EXPECT_EQ(w->edLast->text(), last);
  // Cancelling with Yes puts back the shown text and leaves the stored row untouched.
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "LastName"), last);
  quit(w);
}

// Opening another database over unsaved changes asks "Cancel changes?" once:
// No stays on the contact, still editing, with the typed text; Yes drops the
// text and switches.
TEST_F(MainEditing, OpeningAnotherDatabaseOverUnsavedChangesAsksOnce) {
  auto w = start();
  const QString recno = text(*w->tblContact, "Recno");
  const QString title = text(*w->tblContact, "Title");
  // Two rounds on the same window: No first, which must leave everything as it was, then Yes,
  // which switches.
  for (const int answer : {int(ui::IdNo), int(ui::IdYes)}) {
    SCOPED_TRACE(answer == ui::IdNo ? "No" : "Yes");
    typeInto(w->edTitle, QStringLiteral("Typed title"));
    // The typed title must have put the contact into edit state before OpenDB is triggered.
    ASSERT_TRUE(w->dsContact->isEditing());
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(answer);
    // Registers a handler for the database choice dialog when it opens: it selects LEADS and
    // confirms.
    whenModal<TfrmSelectDatabase>([](TfrmSelectDatabase& choice) {
      ASSERT_TRUE(choice.tblDB->findKey({dbe::Value(std::string("LEADS"))}));
      choice.btOK->click();
    });
    w->OpenDB->trigger();
    // Exactly one box per round: the question is asked once, not again after the choice.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Cancel changes?")});
    // Drops any queued answer that was not used, so it cannot answer a box in the next round.
    ui::testing::clearAnswers();
    if (answer == ui::IdNo) {
      // With No the window stays on FITNESS and the same contact, still editing, with the typed
      // title kept.
      EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
      EXPECT_TRUE(w->dsContact->isEditing());
      EXPECT_EQ(text(*w->tblContact, "Recno"), recno);
      EXPECT_EQ(w->edTitle->text(), QStringLiteral("Typed title"));
    } else {
      EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
      EXPECT_FALSE(w->dsContact->isEditing());
    }
  }
  // Neither round stored the typed title.
  EXPECT_EQ(rowValue("CONTACT.DB", recno, "Title"), title);
  quit(w);
}

TEST_F(MainEditing, SaveRebuildsTheMainAddressOnlyWhileTheSwitchIsTicked) {
  // Unticked: a hand-edited block is saved as typed.
  setRow("SETTINGS.DB", QString(), {{"Flag1", QStringLiteral("F")}});
  auto w = start();
  typeInto(w->edAddr1, QStringLiteral("1 New Road"));
  // DBMemo1 holds the address block; the assertion below reads what was typed there back as
  // MailAddr.
  w->DBMemo1->setFocus();
  w->DBMemo1->selectAll();
  QTest::keyClicks(w->DBMemo1, QStringLiteral("Typed by hand"));
  w->btSave->click();
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "MailAddr"), QStringLiteral("Typed by hand"));
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Addr1"), QStringLiteral("1 New Road"));
  quit(w);
}

TEST_F(MainEditing, SaveStampsTheRowAndRebuildsTheMainAddress) {
  auto w = start();
  typeInto(w->edAddr1, QStringLiteral("1 New Road"));
  w->btSave->click();
  // The change date comes from the fixed clock.
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "DateChanged"), QStringLiteral("3/5/2024"));
  {
    // The stamp keeps its seconds; the run's time format shows minutes.
    auto c = database().table("CONTACT.DB");
    c->open();
    ASSERT_TRUE(c->findKey({dbe::Value(kAlbright.toStdString())}));
    // The stored time keeps its seconds: 10:30:15 is 37,815,000 ms after midnight.
    EXPECT_EQ(c->fieldByName("TimeChanged").asTime().ms, QTime(10, 30, 15).msecsSinceStartOfDay());
  }
  // Read as a string, the same time is formatted to minutes.
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "TimeChanged"), QStringLiteral("10:30 AM"));
  // The database row records the key of the contact changed last.
  EXPECT_EQ(rowValue("DATABASE.DB", QStringLiteral("FITNESS"), "LastChanged"), kAlbright);
  // The saved address block contains the newly typed first address line.
  EXPECT_TRUE(rowValue("CONTACT.DB", kAlbright, "MailAddr").contains(QStringLiteral("1 New Road")));

  // Enter in an edit saves while the contact is edited...
  typeInto(w->edAddr1, QStringLiteral("2 New Road"));
  // With UseEnter not set, Enter saves and returns to Browse.
  QTest::keyClick(w->edAddr1, Qt::Key_Return);
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Addr1"), QStringLiteral("2 New Road"));
  quit(w);

  // ... or moves to the next field when the settings say so.
  setRow("SETTINGS.DB", QString(), {{"UseEnter", QStringLiteral("T")}});
  w = start();
  typeInto(w->edAddr1, QStringLiteral("3 New Road"));
  QTest::keyClick(w->edAddr1, Qt::Key_Return);
  EXPECT_EQ(w->tblContact->state(), dbe::State::Edit);
  EXPECT_FALSE(w->edAddr1->hasFocus());
  w->btSave->click();
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Addr1"), QStringLiteral("3 New Road"));
  quit(w);
}

// The ages beside the user dates: whole years up to the clock's date, 0 for a
// blank date, worked out anew for every row read.
TEST_F(MainEditing, AgesFollowTheDatesAndTheClock) {
  auto w = start();
  dbe::Cursor& c = *w->tblContact;
  // Moving to the first row, then the last, then back to the bookmark makes the cursor read rows
  // again, so the computed Age fields are worked out anew.
  auto reread = [&] {
    const dbe::Bookmark at = c.bookmark();
    c.first();
    c.last();
    c.gotoBookmark(at);
  };
  auto ages = [&] {
    std::vector<int64_t> out;
    for (const char* age : {"Age1", "Age2", "Age3"}) out.push_back(c.fieldByName(age).asInteger());
    return out;
  };
  c.edit();
  // The clock reads 2024-03-05, so Date1 (1990-03-06) is one day short of its anniversary and
  // gives 33, Date2 (1990-03-05) gives 34, and the blank Date3 gives 0.
  c.fieldByName("Date1").setAsDate(dbe::Date{utility::dayOfDate(QDate(1990, 3, 6))});
  c.fieldByName("Date2").setAsDate(dbe::Date{utility::dayOfDate(QDate(1990, 3, 5))});
  c.fieldByName("Date3").clear();
  c.post();
  reread();
  EXPECT_EQ(ages(), (std::vector<int64_t>{33, 34, 0}));
  // Moving the clock one day on gives Date1 its anniversary, so its age turns 34 on the next
  // reread.
  common::SetClock([] { return QDateTime(QDate(2024, 3, 6), QTime(0, 0)); });
  reread();
  EXPECT_EQ(ages(), (std::vector<int64_t>{34, 34, 0}));
  quit(w);
}

TEST_F(MainEditing, DeleteRemovesEveryEventAndOnlyTheLetterFilesInTheLetterFolder) {
  QTemporaryDir letters;
  QTemporaryDir elsewhere;
  ASSERT_TRUE(letters.isValid() && elsewhere.isValid());
  // The letter folder becomes a temporary directory; a second directory stands for any place
  // outside it.
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"LetterPath", letters.path()}});
  // One empty file inside the letter folder and one outside it.
  const QString inside = letters.filePath(QStringLiteral("AlbrightMegan.001"));
  const QString outside = elsewhere.filePath(QStringLiteral("keep.doc"));
  for (const QString& f : {inside, outside}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  {
    // A second letter whose Summary names a file outside the letter folder.
    auto c = database().table("EVENT.DB");
    c->open();
    c->insert();
    c->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 1, 3))});
    c->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600 * 1000});
    c->fieldByName("Recno").setAsString(kAlbright.toStdString());
    c->fieldByName("Type").setAsString("LETTER");
    c->fieldByName("Summary").setAsString(outside.toStdString());
    c->post();
  }
  // The contact has 6 events before this one, 7 after.
  ASSERT_EQ(eventsOf(kAlbright), 7);

  // "Retain": the contact and its events go, the files stay. Cancel first.
  auto w = start();
  // The event cursor is moved to its last row so the delete cannot rely on where it stands.
  w->tblEvent->last();   // wherever the event cursor stands
  // Cancel in the delete dialog leaves the contact shown and its rows in place.
  whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Delete contact Megan Albright"));
    d.btCancel->click();
  });
  w->btDeleteClick();
  EXPECT_EQ(text(*w->tblContact, "Recno"), kAlbright);

  // With the letter files, a letter outside the folder keeps everything:
  // its event would name a file nobody deletes. Nothing goes, and the box
  // says why.
  whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) { d.btDelete->click(); });
  ui::testing::setNextAnswer(ui::IdOk);
  w->btDeleteClick();
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].contains(outside)) << boxTexts()[0].toStdString();
  EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("The contact and its events were kept")));
  // Every event, the contact and the file inside the folder are all still there.
  EXPECT_EQ(eventsOf(kAlbright), 7);
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Recno"), kAlbright);
  EXPECT_TRUE(QFile::exists(inside));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);

  // Without that letter the contact goes with its events and the file in
  // the letter folder; the file outside stays.
  {
    auto c = database().table("EVENT.DB");
    c->open();
    // The outside letter's event is removed directly, so only letters inside the folder remain.
    ASSERT_TRUE(c->locate("Summary", {outside.toStdString()}));
    c->deleteRecord();
  }
  whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) { d.btDelete->click(); });
  w->btDeleteClick();
  // Still one box: the list was not cleared, so this is the earlier refusal, and this delete
  // showed nothing new.
  EXPECT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(eventsOf(kAlbright), 0);
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Recno"), QStringLiteral("<no row>"));
  EXPECT_FALSE(QFile::exists(inside));
  EXPECT_TRUE(QFile::exists(outside));
  // After the delete the window stands on another contact of the same database.
  EXPECT_NE(text(*w->tblContact, "Recno"), kAlbright);
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));

  // "Retain" keeps the letter files.
  const QString next = text(*w->tblContact, "Recno");
  whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) { d.btRetain->click(); });
  // The menu item opens the same delete dialog; Retain removes the contact and its events but
  // keeps letter files.
  w->Deletecontact1->trigger();
  EXPECT_EQ(rowValue("CONTACT.DB", next, "Recno"), QStringLiteral("<no row>"));
  EXPECT_EQ(eventsOf(next), 0);
  quit(w);
}

TEST_F(MainEditing, MarkTogglesAndOnlyMarkingStampsTheDatabase) {
  setRow("CONTACT.DB", kAlbright, {{"Marked", QStringLiteral("F")}});
  // LastMarked is emptied first, so the test can see that marking sets it.
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"LastMarked", QString()}});
  auto w = start();
  EXPECT_EQ(w->btMark->text(), QStringLiteral("&Mark"));
  w->btMark->click();
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Marked"), QStringLiteral("T"));
  EXPECT_EQ(rowValue("DATABASE.DB", QStringLiteral("FITNESS"), "LastMarked"), kAlbright);
  EXPECT_EQ(w->btMark->text(), QStringLiteral("Unmark"));   // Alt+U is the Setup menu's
  // A known value is put in LastMarked and the window's database cursor is refreshed to see it;
  // unmarking must leave it as X.
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"LastMarked", QStringLiteral("X")}});
  w->tblDatabase->refresh();
  w->btMark->click();
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Marked"), QStringLiteral("F"));
  EXPECT_EQ(rowValue("DATABASE.DB", QStringLiteral("FITNESS"), "LastMarked"), QStringLiteral("X"));
  EXPECT_EQ(w->btMark->text(), QStringLiteral("&Mark"));
  quit(w);
}

TEST_F(MainEditing, LetterCounterWrapsAtBothEnds) {
  const struct {
    const char* start;
    bool up;
    int result;
  } cases[] = {{"999", true, 0}, {"0", false, 999}, {"5", true, 6}, {"5", false, 4}};
  auto w = start();
  for (const auto& c : cases) {
    // Edit first, so the field can be set on the window's own cursor.
    w->dsContact->edit();
    w->tblContact->fieldByName("LastLetterNo").setAsString(c.start);
    (c.up ? w->spinLetterNo->upButton() : w->spinLetterNo->downButton())->click();
    EXPECT_EQ(w->tblContact->fieldByName("LastLetterNo").asInteger(), c.result) << c.start << (c.up ? " up" : " down");
    EXPECT_EQ(w->tblContact->state(), dbe::State::Edit);   // nothing is posted
    // The counter changed the row, so Cancel asks, and Yes drops the change before the next case
    // starts.
    ui::testing::setNextAnswer(ui::IdYes);                 // "Cancel changes?"
    w->btCancel->click();
  }
  quit(w);
}

TEST_F(MainEditing, FormatButtonAsksBeforeReplacingAnAddress) {
  auto w = start();
  const QString before = rowValue("CONTACT.DB", kAlbright, "MailAddr");
  // The main address is not blank, which is the case that asks before being replaced.
  ASSERT_FALSE(before.trimmed().isEmpty());
  // No to "Update address?" leaves the stored block unchanged.
  ui::testing::setNextAnswer(ui::IdNo);
  w->btUpdate1->click();
  EXPECT_EQ(boxTexts().value(0), QStringLiteral("Update address?"));
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "MailAddr"), before);

  // An empty secondary address is formatted without a question.
  w->btUpdate2->click();
  const QString second = rowValue("CONTACT.DB", kAlbright, "SecondAddr");
  EXPECT_TRUE(second.contains(QStringLiteral("Columbus"))) << second.toStdString();
  // The formatted address was posted and the cursor is back in Browse.
  EXPECT_EQ(w->tblContact->state(), dbe::State::Browse);
  quit(w);
}

TEST_F(MainEditing, EventGridTogglesDoneAndDeletesWithItsQuestions) {
  QTemporaryDir letters;
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"LetterPath", letters.path()}});
  const QString letter = letters.filePath(QStringLiteral("AlbrightMegan.001"));
  {
    QFile f(letter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto w = start();
  // Walks tblEvent2 from its first row and stops on the first event of the given type; returns
  // false when there is none.
  auto standOn = [&](const char* type) {
    for (w->tblEvent2->first(); !w->tblEvent2->eof(); w->tblEvent2->next())
      if (text(*w->tblEvent2, "Type") == QLatin1String(type)) return true;
    return false;
  };

  ASSERT_TRUE(standOn("NOTE"));
  // A note has no done status, so toggling shows a box, and OK closes it.
  ui::testing::setNextAnswer(ui::IdOk);
  popupItem(*w, "Toggle Done Flag")->trigger();
  EXPECT_EQ(boxTexts().value(0), QStringLiteral("Cannot change the DONE status of a note."));

  ASSERT_TRUE(standOn("MEETING"));
  const bool done = w->tblEvent2->fieldByName("Completed").asBoolean();
  popupItem(*w, "Toggle Done Flag")->trigger();
  // For a meeting the flag flips from whatever it was.
  EXPECT_EQ(w->tblEvent2->fieldByName("Completed").asBoolean(), !done);

  // A letter: the file question first, then the row's; No to the file keeps it.
  ui::testing::clearShownBoxes();
  ASSERT_TRUE(standOn("LETTER"));
  // Answers are used in order: No to deleting the file, then Yes to deleting the row.
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdYes);
  popupItem(*w, "Delete")->trigger();
  ASSERT_EQ(boxTexts().size(), 2);
  // The file question names the file in canonical form, inside the letter folder.
  EXPECT_EQ(boxTexts()[0], QStringLiteral("Really delete the letter file %1?").arg(QDir(letters.path()).canonicalPath() + QStringLiteral("/AlbrightMegan.001")));
  EXPECT_EQ(boxTexts()[1], QStringLiteral("Really delete the LETTER on 1/2/2024?"));
  EXPECT_TRUE(QFile::exists(letter));
  // The file stays, and one of the 6 events is gone.
  EXPECT_EQ(eventsOf(kAlbright), 5);

  // Cancel to the row's question keeps the row.
  ASSERT_TRUE(standOn("CALL"));
  // Cancel to the row question keeps the row, so the count stays at 5.
  ui::testing::setNextAnswer(ui::IdCancel);
  popupItem(*w, "Delete")->trigger();
  EXPECT_EQ(eventsOf(kAlbright), 5);

  // The Delete key on the grid asks about the contact, not the event.
  bool asked = false;
  whenModal<TfrmDeleteContact>([&](TfrmDeleteContact& d) {
    asked = true;
    d.btCancel->click();
  });
  // The Delete key on the grid opens the contact delete dialog, which Cancel closes without
  // deleting anything.
  QTest::keyClick(w->wwDBGrid1, Qt::Key_Delete);
  EXPECT_TRUE(asked);
  EXPECT_EQ(eventsOf(kAlbright), 5);
  quit(w);
}

// The event grid's Delete of a letter against another program: while that
// program moves or copies the contact (it holds the contact), and after it
// changed the row since the grid showed it (whether the file was to go too
// or to stay), nothing goes and the box says why; the letter file is removed only after its row, as the row names it
// now.
TEST_F(MainEditing, EventGridDeleteOfALetterKeepsOffAContactAnotherProgramHoldsOrChanged) {
  QTemporaryDir letters;
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"LetterPath", letters.path()}});
  const QString letter = letters.filePath(QStringLiteral("AlbrightMegan.001"));
  {
    QFile f(letter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const std::string folder = dataFolder().toStdString();
  const std::string key = kAlbright.toStdString();
  auto w = start();
  auto standOnLetter = [&] {
    for (w->tblEvent2->first(); !w->tblEvent2->eof(); w->tblEvent2->next())
      if (text(*w->tblEvent2, "Type") == QLatin1String("LETTER")) return true;
    return false;
  };
  // Queues Yes to the file, Yes to the event and, when a refusal is expected, OK to the box that
  // explains it.
  auto deleteBoth = [&](bool refused = true) {
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);                // the letter file
    ui::testing::setNextAnswer(ui::IdYes);                // the event
    if (refused) ui::testing::setNextAnswer(ui::IdOk);    // why nothing went
    popupItem(*w, "Delete")->trigger();
  };

  {
    // Another program moves or copies the contact: it holds her.
    testenv::Holder mover([folder, key] {
      dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
      auto hold = xfercont::HoldContact(dbe::Session::instance().databaseAt(folder), QString::fromStdString(key), true);
      if (!hold) throw std::runtime_error("the contact could not be held");
      hold.release();   // held until the process is killed
    });
    ASSERT_TRUE(mover.ready());
    ASSERT_TRUE(standOnLetter());
    deleteBoth();
    // Three boxes: the two questions, then the refusal.
    ASSERT_EQ(boxTexts().size(), 3);
    EXPECT_EQ(boxTexts()[2],
              QStringLiteral("The event was not deleted: another program is moving or copying its contact to another "
                             "database. Delete it again when that is done."));
    EXPECT_TRUE(QFile::exists(letter));
    // The file and all 6 events are still there.
    EXPECT_EQ(eventsOf(kAlbright), 6);
    mover.stop();
  }

  // Another program points the letter at another file after the grid
  // showed it.
  const auto setLetterSummary = [folder, key](const char* summary) {
    return testenv::runInChild([folder, key, summary] {
      dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
      auto c = dbe::Session::instance().databaseAt(folder).table("EVENT.DB");
      c->setIndexName("iRecno");
      c->open();
      c->setRange({dbe::Value(key)}, {dbe::Value(key)});
      if (!c->locate("Type", {std::string("LETTER")})) return 1;
      c->edit();
      c->fieldByName("Summary").setAsString(summary);
      c->post();
      return 0;
    });
  };
  // The grid is placed on the letter first, so the change below comes after the grid showed it.
  ASSERT_TRUE(standOnLetter());
  ASSERT_EQ(setLetterSummary("AlbrightMegan.002"), 0);
  deleteBoth();
  ASSERT_EQ(boxTexts().size(), 3);
  EXPECT_EQ(boxTexts()[2], QStringLiteral("The event was not deleted: another program changed it since it was shown. "
                                          "Look at it again and delete it if you still want it gone."));
  EXPECT_TRUE(QFile::exists(letter));
  EXPECT_EQ(eventsOf(kAlbright), 6);

  // The user keeps the file and deletes only the row, which another program
  // changed after the grid showed it: the row stays too.
  QFile::rename(letter, letters.filePath(QStringLiteral("AlbrightMegan.002")));
  ASSERT_TRUE(standOnLetter());
  ASSERT_EQ(setLetterSummary("AlbrightMegan.003"), 0);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdNo);    // the letter file stays
  ui::testing::setNextAnswer(ui::IdYes);   // the event
  ui::testing::setNextAnswer(ui::IdOk);    // why nothing went
  popupItem(*w, "Delete")->trigger();
  ASSERT_EQ(boxTexts().size(), 3);
  EXPECT_EQ(boxTexts()[2], QStringLiteral("The event was not deleted: another program changed it since it was shown. "
                                          "Look at it again and delete it if you still want it gone."));
  EXPECT_EQ(eventsOf(kAlbright), 6);
  EXPECT_TRUE(QFile::exists(letters.filePath(QStringLiteral("AlbrightMegan.002"))));
  // The row is pointed back at the renamed file, which the grid then rereads.
  ASSERT_EQ(setLetterSummary("AlbrightMegan.002"), 0);

  // Shown as it is now, both go: the row, then its file.
  ASSERT_TRUE(standOnLetter());
  deleteBoth(false);
  // Only the two questions: no refusal this time.
  EXPECT_EQ(boxTexts().size(), 2);
  EXPECT_FALSE(QFile::exists(letters.filePath(QStringLiteral("AlbrightMegan.002"))));
  EXPECT_EQ(eventsOf(kAlbright), 5);
  quit(w);
}

TEST_F(MainEditing, EventGridViewItemsShowExactlyTheMatchingEvents) {
  // Every kind done and not done, beside the contact's delivered events.
  {
    auto ev = database().table("EVENT.DB");
    ev->open();
    // Each added event gets its own hour, from 6:00 to 17:00: twelve events, one done and one not
    // done per kind.
    int hour = 6;
    for (const char* type : {"NOTE", "CALL", "LETTER", "MEETING", "TO-DO", "ATTEMPT"}) {
      for (bool done : {false, true}) {
        ev->append();
        ev->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 2, 1))});
        ev->fieldByName("EventTime").setAsTime(dbe::Time{QTime(hour++, 0).msecsSinceStartOfDay()});
        ev->fieldByName("Recno").setAsString(kAlbright.toStdString());
        ev->fieldByName("Type").setAsString(type);
        ev->fieldByName("Completed").setAsBoolean(done);
        ev->post();
      }
    }
  }
  // "TYPE+" (done) or "TYPE-" for each of the contact's events, sorted.
  auto describe = [](dbe::Cursor& c) {
    return QString::fromStdString(c.fieldByName("Type").asString()) +
           (c.fieldByName("Completed").asBoolean() ? QLatin1Char('+') : QLatin1Char('-'));
  };
  // The expected set is read from EVENT.DB through a cursor of the test's own, not through the
  // window.
  QStringList all;
  {
    auto ev = database().table("EVENT.DB");
    ev->open();
    for (ev->first(); !ev->eof(); ev->next())
      if (QString::fromStdString(ev->fieldByName("Recno").asString()) == kAlbright) all << describe(*ev);
  }
  all.sort();
  auto matching = [&](const std::function<bool(const QString&)>& keep) {
    QStringList out;
    for (const QString& e : all)
      if (keep(e)) out << e;
    return out;
  };

  auto w = start();
  ASSERT_EQ(text(*w->tblContact, "Recno"), kAlbright);
  auto shown = [&] {
    QStringList out;
    for (w->tblEvent2->first(); !w->tblEvent2->eof(); w->tblEvent2->next()) out << describe(*w->tblEvent2);
    out.sort();
    // The grid's model must have as many rows as the event cursor walks.
    EXPECT_EQ(w->wwDBGrid1->model()->rowCount(), out.size());
    return out;
  };
  EXPECT_EQ(shown(), all);
  popupItem(*w, "Done Events")->trigger();
  EXPECT_EQ(shown(), matching([](const QString& e) { return e.endsWith('+'); }));
  popupItem(*w, "Not Done Events")->trigger();
  EXPECT_EQ(shown(), matching([](const QString& e) { return e.endsWith('-'); }));
  popupItem(*w, "All Events")->trigger();
  EXPECT_EQ(shown(), all);
  const std::pair<const char*, const char*> kinds[] = {{"Show Notes", "NOTE"},       {"Show Calls", "CALL"},
                                                       {"Show Letters", "LETTER"},   {"Show Meetings", "MEETING"},
                                                       {"Show To-dos", "TO-DO"}};
  for (const auto& [item, type] : kinds) {
    SCOPED_TRACE(item);
    popupItem(*w, item)->trigger();
    const QString kind = QLatin1String(type);
    // chopped(1) drops the trailing '+' or '-', leaving only the type to compare.
    const QStringList want = matching([&](const QString& e) { return e.chopped(1) == kind; });
    EXPECT_EQ(want.size(), all.count(kind + '+') + all.count(kind + '-'));
    // Each kind has at least the done and the not-done event added above.
    EXPECT_GE(want.size(), 2);
    EXPECT_EQ(shown(), want);
    // Triggering the same item a second time shows all events again.
    popupItem(*w, item)->trigger();
    EXPECT_EQ(shown(), all);
  }
  quit(w);
}

TEST_F(MainEditing, GoingToAContactTheFilterHidesAsksFirst) {
  auto w = start();
  // The first and last contacts must differ, so hiding one leaves the other visible.
  w->tblContact->first();
  const QString hidden = text(*w->tblContact, "Recno");
  w->tblContact->last();
  const QString shown = text(*w->tblContact, "Recno");
  ASSERT_NE(hidden, shown);
  // A filter named Members is set up by hand; its row test hides only the first contact.
  w->filterReady = true;
  w->currentFilter->active = true;
  w->currentFilter->filterName = QStringLiteral("Members");
  w->filterRowTest = [hidden](const dbe::RowView& row) {
    return QString::fromStdString(row.fieldByName("Recno").asString()) != hidden;
  };
  w->tblContact->setFiltered(true);
  w->toggleFilterGlyph();
  EXPECT_EQ(w->pnlFilter->text(), QStringLiteral("Members"));

  // No: false, no further message, the filter stays.
  ui::testing::setNextAnswer(ui::IdNo);
  // No leaves the filter on, and gotoRecno returns false after that single box.
  EXPECT_FALSE(w->gotoRecno(hidden, true));
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral(
                            "Contact was not found in the current filter.  Click YES to deactivate filter and go to "
                            "contact.")});
  EXPECT_TRUE(w->currentFilter->active);

  // Yes: the filter goes off and the contact is shown.
  ui::testing::setNextAnswer(ui::IdYes);
  // Yes turns the filter off, goes to the contact and resets the filter panel text.
  EXPECT_TRUE(w->gotoRecno(hidden, true));
  EXPECT_FALSE(w->currentFilter->active);
  EXPECT_EQ(text(*w->tblContact, "Recno"), hidden);
  EXPECT_EQ(w->pnlFilter->text(), QStringLiteral("No filter selected"));

  // Adding turns an active filter off with its message.
  w->currentFilter->active = true;
  ui::testing::setNextAnswer(ui::IdOk);
  w->btAdd->click();
  // The filter message is the last box shown.
  EXPECT_EQ(boxTexts().last(), QStringLiteral("Filters will be deactivated when adding new contacts."));
  EXPECT_FALSE(w->currentFilter->active);
  w->btCancel->click();
  quit(w);
}

}  // namespace

namespace {

TEST_F(MainEditing, CategoriesByTypedCodesAndBoxes) {
  // Cat2 is blank, so typing b finds no category named B.
  setRow("DATABASE.DB", QStringLiteral("FITNESS"), {{"Cat2", QString()}});   // B has no name here
  auto w = start();
  ASSERT_TRUE(w->gotoRecno(kAlbright, true));
  w->Notebook1->setCurrentIndex(TfrmMain::pgCategory);
  // Albright starts with categories A and C.
  ASSERT_EQ(w->edCategory->text(), QStringLiteral("AC"));
  w->edCategory->setFocus();
  w->edCategory->end(false);
  const struct {
    const char* typed;
    const char* field;
  } steps[] = {
      {"b", "AC"},    // no such category: swallowed
      {"d", "ACD"},   // lower case taken as upper case
      {"a", "CD"},    // a code already there: both go
  };
  for (const auto& s : steps) {
    QTest::keyClicks(w->edCategory, QString::fromLatin1(s.typed));
    EXPECT_EQ(text(*w->tblContact, "Category"), QString::fromLatin1(s.field)) << s.typed;
    EXPECT_EQ(w->edCategory->text(), QString::fromLatin1(s.field)) << s.typed;
  }
  // The boxes follow the typed codes: A (index 0) is unchecked, D (index 3) is checked and shown
  // in bold.
  EXPECT_FALSE(w->CheckBox[0]->isChecked());
  EXPECT_TRUE(w->CheckBox[3]->isChecked());
  EXPECT_TRUE(w->CheckBox[3]->font().bold());
  // Checking E (index 4) adds its code to the field, so "CD" becomes "CDE".
  w->CheckBox[4]->click();
  EXPECT_EQ(text(*w->tblContact, "Category"), QStringLiteral("CDE"));
  EXPECT_EQ(w->edCategory->text(), QStringLiteral("CDE"));
  w->btSave->click();
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Category"), QStringLiteral("CDE"));

  // A new contact starts with no category checked and no caption bold; a box
  // checked on it turns bold at once.
  w->btAdd->click();
  ASSERT_EQ(w->tblContact->state(), dbe::State::Insert);
  // All 32 boxes start unchecked and not bold on a new contact.
  for (int n = 0; n < 32; ++n) {
    EXPECT_FALSE(w->CheckBox[n]->isChecked()) << n;
    EXPECT_FALSE(w->CheckBox[n]->font().bold()) << n;
  }
  w->CheckBox[0]->click();
  EXPECT_TRUE(w->CheckBox[0]->font().bold());
  w->CheckBox[0]->click();
  EXPECT_FALSE(w->CheckBox[0]->font().bold());
  // Cancel asks because a box was clicked, and Yes drops the new row.
  ui::testing::setNextAnswer(ui::IdYes);   // "Cancel changes?"
  w->btCancel->click();
  quit(w);
}

TEST_F(MainEditing, SummaryPageAndStatusPicturesCountTheContactsEvents) {
  {
    auto c = database().table("EVENT.DB");
    c->open();
    const struct {
      const char* type;
      int day;
    } extra[] = {{"CALL", 20}, {"ATTEMPT", 21}};
    // Two pending events, a CALL on 20 March and an ATTEMPT on 21 March, are added to the
    // contact's events.
    for (const auto& e : extra) {
      c->insert();
      c->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 3, e.day))});
      c->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600 * 1000});
      c->fieldByName("Recno").setAsString(kAlbright.toStdString());
      c->fieldByName("Type").setAsString(e.type);
      c->fieldByName("Completed").setAsBoolean(false);
      c->post();
    }
  }
  auto w = start();
  ASSERT_TRUE(w->gotoRecno(kAlbright, true));
  // The tooltips use the singular for one, the plural for several and "No" for none.
  EXPECT_EQ(w->imNote->toolTip(), QStringLiteral("1 note"));
  EXPECT_EQ(w->imCall->toolTip(), QStringLiteral("2 pending calls"));
  EXPECT_EQ(w->imMeet->toolTip(), QStringLiteral("1 pending meeting"));
  EXPECT_EQ(w->imLett->toolTip(), QStringLiteral("No pending letters"));
  EXPECT_EQ(w->imTodo->toolTip(), QStringLiteral("No pending to-dos"));

  w->Notebook1->setCurrentIndex(TfrmMain::pgSummary);
  const struct {
    QLabel* label;
    const char* value;
  } shown[] = {{w->lblCallTot, "3"}, {w->lblCallDone, "1"}, {w->lblCallNot, "2"}, {w->lblMtgTot, "2"},
               {w->lblMtgNot, "1"},  {w->lblLtrTot, "1"},   {w->lblLtrSch, ""},   {w->lblTodoTot, "0"},
               {w->lblNoteTot, "1"}};
  // The object name is printed with any mismatch, so a failure shows which label was wrong.
  for (const auto& s : shown) EXPECT_EQ(s.label->text(), QString::fromLatin1(s.value)) << s.label->objectName().toStdString();
  // Only the date part of the scheduled call is checked; the rest of the text follows it after a
  // space.
  EXPECT_TRUE(w->lblCallSch->text().startsWith(QStringLiteral("3/4/2024 "))) << w->lblCallSch->text().toStdString();
  quit(w);
}

}  // namespace

namespace {

TEST_F(MainEditing, GoingToAContactOfAnotherDatabaseSwitchesFirst) {
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  const QString lead = QStringLiteral("CEDAWHIT2307283556481");
  // Without switching the contact cannot be shown: the range's row stays.
  EXPECT_TRUE(w->gotoRecno(lead, true));
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));

  // gotoContactIn switches to LEADS first, then shows the contact and its database's caption.
  w->gotoContactIn(QStringLiteral("LEADS"), lead);
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Leads"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), lead);
  EXPECT_EQ(w->edLast->text(), QStringLiteral("Whitaker"));
  // Leaving stamped the database that was left with its last contact.
  EXPECT_EQ(rowValue("DATABASE.DB", QStringLiteral("FITNESS"), "LastRecno"), kAlbright);

  // OK closes the not-found box; gotoRecno returns false and the window stays on the LEADS
  // contact.
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(w->gotoRecno(QStringLiteral("NOSUCHKEY"), true));
  EXPECT_EQ(boxTexts().value(0), QStringLiteral("Could not go to recno NOSUCHKEY.  Contact was possibly deleted."));
  EXPECT_EQ(text(*w->tblContact, "Recno"), lead);
  w->exitDialogAllowed = false;
  quit(w);
}

}  // namespace

namespace {

TEST_F(MainEditing, AContactWhoseEventIsHeldByAnotherProgramIsKept) {
  // Another program edits one of the contact's events.
  const std::string folder = dataFolder().toStdString();
  const std::string key = kAlbright.toStdString();
  // Runs in a child process that opens the contact's last event in edit and keeps it there,
  // signalling through fd once the edit is open.
  testenv::Child other([folder, key](int fd) {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    auto c = dbe::Session::instance().databaseAt(folder).table("EVENT.DB");
    c->setIndexName("iRecno");
    c->open();
    c->setRange({dbe::Value(key)}, {dbe::Value(key)});
    c->last();
    c->edit();
    testenv::Child::note(fd);
    for (;;) ::pause();   // held until the test kills this process
    return 0;
  });
  // The window is started only after the child reports that it holds the event.
  ASSERT_TRUE(other.waitNote());

  auto w = start();
  ASSERT_TRUE(w->gotoRecno(kAlbright, true));
  // Retain deletes the contact and its events but keeps letter files; OK answers the box that
  // reports the held event.
  whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) { d.btRetain->click(); });
  ui::testing::setNextAnswer(ui::IdOk);
  w->btDeleteClick();
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("1 event(s) of this contact could not be deleted")))
      << boxTexts()[0].toStdString();
  EXPECT_EQ(eventsOf(kAlbright), 6);   // found before any went: none went
  // The contact row is kept as well.
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Recno"), kAlbright);

  // Once the other program lets go, deleting again finishes.
  other.kill();
  whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) { d.btRetain->click(); });
  w->btDeleteClick();
  EXPECT_EQ(eventsOf(kAlbright), 0);
  EXPECT_EQ(rowValue("CONTACT.DB", kAlbright, "Recno"), QStringLiteral("<no row>"));
  quit(w);
}

}  // namespace
