// Two programs on one data folder, one deleting what the other moves, edits
// or logs: they meet at the steps the operations announce, and afterwards no
// event is without its contact or its letter file, no letter file without
// its event, no contact in a database that is not listed, and each program
// has said what it did.
#include "Child.h"
#include "SmallDisk.h"
#include "TestEnv.h"
#include "Tables.h"
#include "contacts/DeleteContact.h"
#include "contacts/Resume.h"
#include "core/Common.h"
#include "core/Interrupted.h"
#include "core/Globals.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "core/windows/Deldb.h"
#include "core/windows/Xfercont.h"
#include "letters/mmNxtltr.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/TestPoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kKim = "LANEKIM2401010000000";
constexpr int kKimLetters = 40;

std::string str(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Writes the texts of the boxes this program showed, one a line, where the
// test asked (OB_RESULT), after `first`.
void writeResult(const QString& first) {
  QFile f(qEnvironmentVariable("OB_RESULT"));
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write(first.toUtf8() + "\n");
  for (const auto& box : ui::testing::shownBoxes()) f.write(box.text.toUtf8() + "\n");
}

// The delivered FITNESS and LEADS, each with a letter folder of its own, and
// Kim Lane in FITNESS with a note and letters whose files lie in FITNESS's
// folder.
class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override { prepare(); }
  // A fresh data folder and letter folders (a table of cases starts each
  // case with one).
  void prepare() {
    ++round;
    contact.reset();
    data = QDir(testenv::scratchDir()).filePath(QStringLiteral("two%1").arg(round));
    db = &testenv::installDataFolder(data);
    globals::CurrentDB = QStringLiteral("FITNESS");
    folders["FITNESS"] = QDir(testenv::scratchDir()).filePath(QStringLiteral("fit%1").arg(round));
    folders["LEADS"] = QDir(testenv::scratchDir()).filePath(QStringLiteral("leads%1").arg(round));
    for (const auto& [name, folder] : folders) {
      ASSERT_TRUE(QDir().mkpath(folder));
      auto t = db->table("DATABASE.DB");
      t->open();
      ASSERT_TRUE(t->findKey({name}));
      t->edit();
      t->fieldByName("LetterPath").setAsString(folder.toStdString());
      t->post();
    }
    // Every delivered letter of the two databases gets its file.
    {
      std::map<std::string, std::string> dbOf;
      auto c = db->table("CONTACT.DB");
      c->open();
      for (c->first(); !c->eof(); c->next()) dbOf[str(*c, "Recno")] = str(*c, "DB");
      auto e = db->table("EVENT.DB");
      e->open();
      for (e->first(); !e->eof(); e->next()) {
        const auto owner = dbOf.find(str(*e, "Recno"));
        if (str(*e, "Type") != "LETTER" || str(*e, "Summary").empty() || owner == dbOf.end() ||
            !folders.count(owner->second))
          continue;
        touch(folders[owner->second] + QLatin1Char('/') + QString::fromStdString(str(*e, "Summary")));
      }
    }
    testenv::appendRow(*db, "CONTACT.DB",
                       {{"Recno", kKim}, {"DB", "FITNESS"}, {"FirstName", "Kim"}, {"LastName", "Lane"}});
    auto e = db->table("EVENT.DB");
    e->open();
    dbe::BulkScope bulk = db->bulk("EVENT.DB");
    for (int i = 0; i <= kKimLetters; ++i) {
      const QString name = QStringLiteral("kim%1.doc").arg(i, 3, 10, QLatin1Char('0'));
      e->append();
      e->fieldByName("EventDate").setAsDate(dbe::Date{45000 + i});
      e->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600000});
      e->fieldByName("Recno").setAsString(kKim);
      e->fieldByName("Type").setAsString(i == kKimLetters ? "NOTE" : "LETTER");
      e->fieldByName("Completed").setAsBoolean(true);
      if (i < kKimLetters) {
        e->fieldByName("Summary").setAsString(name.toStdString());
        touch(folders["FITNESS"] + QLatin1Char('/') + name);
      }
      e->post();
    }
    bulk.end();
  }

  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("letter");
  }

  // The contacts of FITNESS as the main window shows them, standing on Kim.
  dbe::Cursor& kimAsShown() { return kimShownIn("FITNESS"); }

  // Kim as a window showing the contacts of `dbName` shows her.
  dbe::Cursor& kimShownIn(const char* dbName) {
    contact = db->table("CONTACT.DB");
    contact->setIndexName("LastFirst");
    contact->open();
    contact->setRange({std::string(dbName)}, {std::string(dbName)});
    EXPECT_TRUE(contact->locate("Recno", {std::string(kKim)}));
    return *contact;
  }

  QProcessEnvironment other(const QString& result = QString()) const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    if (!result.isEmpty()) env.insert(QStringLiteral("OB_RESULT"), result);
    return env;
  }

  // What stands in the tables and folders now.
  struct Whole {
    int eventsWithoutContact = 0, contactsUnlisted = 0, lettersWithoutFile = 0, filesWithoutEvent = 0;
  };
  Whole whole() {
    Whole w;
    std::set<std::string> listed;
    auto d = db->table("DATABASE.DB");
    d->open();
    for (d->first(); !d->eof(); d->next()) listed.insert(str(*d, "DB"));
    std::map<std::string, std::string> dbOf;
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) {
      dbOf[str(*c, "Recno")] = str(*c, "DB");
      w.contactsUnlisted += listed.count(str(*c, "DB")) ? 0 : 1;
    }
    std::map<std::string, std::set<QString>> named;   // per database, the files its letters name
    auto e = db->table("EVENT.DB");
    e->open();
    for (e->first(); !e->isEmpty() && !e->eof(); e->next()) {
      const auto owner = dbOf.find(str(*e, "Recno"));
      if (owner == dbOf.end()) {
        ++w.eventsWithoutContact;
        continue;
      }
      // The log's entries name no file.
      if (str(*e, "Type") != "LETTER" || str(*e, "Summary").empty() || str(*e, "TemplateName") == "SPRING" ||
          !folders.count(owner->second))
        continue;
      // A bare name lies in the database's letter folder; a path must lead there.
      const QString summary = QString::fromStdString(str(*e, "Summary"));
      const QFileInfo file(QFileInfo(summary).isAbsolute() ? summary
                                                           : folders[owner->second] + QLatin1Char('/') + summary);
      named[owner->second].insert(file.fileName());
      if (!file.exists() || file.absolutePath() != folders[owner->second]) ++w.lettersWithoutFile;
    }
    for (const auto& [name, folder] : folders)
      for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        w.filesWithoutEvent += named[name].count(f) ? 0 : 1;
    return w;
  }
  void expectWhole() {
    const Whole w = whole();
    EXPECT_EQ(w.eventsWithoutContact, 0);
    EXPECT_EQ(w.contactsUnlisted, 0);
    EXPECT_EQ(w.lettersWithoutFile, 0);
    EXPECT_EQ(w.filesWithoutEvent, 0);
  }

  int eventsOf(const std::string& recno) {
    auto e = db->table("EVENT.DB");
    e->setIndexName("iRecno");
    e->open();
    e->setRange({recno}, {recno});
    return int(e->recordCount());
  }
  std::string databaseOf(const std::string& recno) {
    auto c = db->table("CONTACT.DB");
    c->open();
    return c->findKey({recno}) ? str(*c, "DB") : std::string("<gone>");
  }
  int filesIn(const char* name) { return int(QDir(folders[name]).entryList(QDir::Files | QDir::Hidden).size()); }
  std::map<std::string, int> contactsPerDatabase() {
    std::map<std::string, int> n;
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) ++n[str(*c, "DB")];
    return n;
  }
  bool listed(const char* name) {
    auto d = db->table("DATABASE.DB");
    d->open();
    return d->findKey({std::string(name)});
  }

  // The other program deleting Kim holds her (it stands where her rows are
  // locked) when this one copies or moves her: the transfer is refused with
  // the one box `said`, and the deletion then takes Kim, her events and her
  // letter files; LEADS gets nothing.
  void transferRefusedWhileKimIsDeleted(bool copy, const QString& said);

  static inline int round = 0;
  QString data;
  dbe::Database* db = nullptr;
  std::map<std::string, QString> folders;
  std::unique_ptr<dbe::Cursor> contact;
};

// ---- a contact's deletion against its move -------------------------------------------

// The transfer window set to move Kim with her letter files, or to copy her
// with her history and letter files.
void chooseTransfer(TfrmXferContact& d, bool copy) {
  if (copy) {
    d.rbCopy->setChecked(true);
    d.cbEvents->setChecked(true);
    d.cbHistory->setChecked(true);
    d.cbCopyLtrFiles->setChecked(true);
  } else {
    d.rbMove->setChecked(true);
    d.cbMoveLtrFiles->setChecked(true);
  }
}

// The other program moving Kim to LEADS with her letter files, or copying
// her there with her history and letter files.
void transferKim(bool copy) {
  dbe::Database& db = testenv::openFolder(qEnvironmentVariable("OB_DATA"));
  dbe::AliasRegistry::add("OMBRX", "PARADOX", db.physicalPath());
  globals::CurrentDB = QStringLiteral("FITNESS");
  auto contact = db.table("CONTACT.DB");
  contact->open();
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKim)}));
  TfrmXferContact d(db, *contact);
  ASSERT_TRUE(d.FormShow());
  chooseTransfer(d, copy);
  ASSERT_TRUE(d.selectTarget(QStringLiteral("LEADS")));
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  d.btDoit->click();
  writeResult(copy ? QStringLiteral("copied") : QStringLiteral("moved"));
  ui::testing::clearAnswers();
}

void TwoPrograms::transferRefusedWhileKimIsDeleted(bool copy, const QString& said) {
  const int fitnessFiles = filesIn("FITNESS"), leadsFiles = filesIn("LEADS");
  auto contactsBefore = contactsPerDatabase();
  const QString result = testenv::scratchDir() + QStringLiteral("/delete%1.boxes").arg(round);
  ui::testing::clearShownBoxes();
  testenv::PausedCase deletion(QStringLiteral("TwoProgramsRace.DISABLED_DeleteKim"), other(result),
                               "contactdelete.locked");
  ASSERT_TRUE(deletion.paused());
  {
    TfrmXferContact d(*db, kimAsShown());
    ASSERT_TRUE(d.FormShow());
    chooseTransfer(d, copy);
    ASSERT_TRUE(d.selectTarget(QStringLiteral("LEADS")));
    ui::testing::setNextAnswer(ui::IdOk);
    d.btDoit->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text, said);
  }
  ASSERT_EQ(deletion.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), "deleted\n");
  EXPECT_EQ(databaseOf(kKim), "<gone>");
  EXPECT_EQ(eventsOf(kKim), 0);
  EXPECT_EQ(filesIn("FITNESS"), fitnessFiles - kKimLetters);
  EXPECT_EQ(filesIn("LEADS"), leadsFiles);
  EXPECT_EQ(contactsPerDatabase()["LEADS"], contactsBefore["LEADS"]);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  expectWhole();
}

TEST(TwoProgramsRace, DISABLED_MoveKim) { transferKim(false); }

// The other program deleting Kim, shown in FITNESS, with her letter files.
TEST(TwoProgramsRace, DISABLED_DeleteKim) {
  dbe::Database& db = testenv::openFolder(qEnvironmentVariable("OB_DATA"));
  auto contact = db.table("CONTACT.DB");
  contact->setIndexName("LastFirst");
  contact->open();
  contact->setRange({std::string("FITNESS")}, {std::string("FITNESS")});
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKim)}));
  ui::testing::setNextAnswer(ui::IdOk);
  const bool deleted = contactdelete::DeleteContact(*contact, true);
  writeResult(deleted ? QStringLiteral("deleted") : QStringLiteral("kept"));
  ui::testing::clearAnswers();
}

// Kim shown here while the other program moves her to LEADS: in the middle
// of the move's letter files, and after the move is done; shown in FITNESS
// (the window has not seen the move) and in LEADS (the move posted her
// there before her letters followed). In the middle of the move the
// deletion cannot have her hold and deletes nothing; after it, shown in
// FITNESS she is said to be moved, shown in LEADS she goes with every letter
// file, from LEADS's folder. The move brings every letter file to LEADS with
// its event whenever it is not deleted.
TEST_F(TwoPrograms, DeletingAContactAnotherProgramMovesKeepsEveryLetterWithItsFile) {
  const QString busy = QStringLiteral(
      "Kim Lane was not deleted: another user is moving or copying the contact to another database. Delete the "
      "contact again when that is done.");
  const struct {
    bool moveDone;
    const char* shownIn;
    bool deleted;
    QString box;
  } cases[] = {
      {false, "FITNESS", false, busy},
      {false, "LEADS", false, busy},
      {true, "FITNESS", false, "Kim Lane was not deleted: another user moved the contact to database LEADS."},
      {true, "LEADS", true, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.moveDone ? "after the move" : "during the move") << ", shown in "
                                      << c.shownIn);
    if (&c != cases) prepare();
    const int fitnessFiles = filesIn("FITNESS"), leadsFiles = filesIn("LEADS");
    // A window showing FITNESS has shown her before the move; one showing
    // LEADS shows her once the move has put her there.
    const bool shownBefore = QLatin1String(c.shownIn) == QLatin1String("FITNESS");
    if (shownBefore) kimShownIn(c.shownIn);
    const QString result = testenv::scratchDir() + QStringLiteral("/move%1.boxes").arg(round);
    testenv::PausedCase move(QStringLiteral("TwoProgramsRace.DISABLED_MoveKim"), other(result),
                             "transfer.letterfile", 5);
    ASSERT_TRUE(move.paused());
    if (c.moveDone) {
      ASSERT_EQ(move.resume(), 0);
    }
    dbe::Cursor& shown = shownBefore ? *contact : kimShownIn(c.shownIn);
    ASSERT_EQ(str(shown, "Recno"), kKim);
    ui::testing::clearShownBoxes();
    if (!c.box.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_EQ(contactdelete::DeleteContact(shown, true), c.deleted);
    if (c.box.isEmpty()) {
      EXPECT_TRUE(ui::testing::shownBoxes().empty());
    } else {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, c.box);
    }
    EXPECT_EQ(shown.state(), dbe::State::Browse);
    if (!c.moveDone) {
      ASSERT_EQ(move.resume(), 0);
    }
    EXPECT_EQ(QString::fromUtf8(contentOf(result)), "moved\nContact moved from FITNESS to new database LEADS\n");
    EXPECT_EQ(databaseOf(kKim), c.deleted ? "<gone>" : "LEADS");
    EXPECT_EQ(eventsOf(kKim), c.deleted ? 0 : kKimLetters + 1);
    EXPECT_EQ(filesIn("FITNESS"), fitnessFiles - kKimLetters);
    EXPECT_EQ(filesIn("LEADS"), leadsFiles + (c.deleted ? 0 : kKimLetters));
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    expectWhole();
  }
}

TEST(TwoProgramsRace, DISABLED_CopyKim) { transferKim(true); }

// A copy of Kim and her deletion, in two programs, each meeting the other at
// a step it announces: the copy in the middle of its letter files keeps the
// deletion off (said), and a deletion holding Kim keeps the copy off (said).
// Whichever goes first does all of its work.
TEST_F(TwoPrograms, ACopyAndADeletionOfOneContactEachKeepOffWhileTheOtherRuns) {
  {
    SCOPED_TRACE("copy first");
    const int fitnessFiles = filesIn("FITNESS"), leadsFiles = filesIn("LEADS");
    const QString result = testenv::scratchDir() + QStringLiteral("/other%1.boxes").arg(round);
    ui::testing::clearShownBoxes();
    testenv::PausedCase copy(QStringLiteral("TwoProgramsRace.DISABLED_CopyKim"), other(result),
                             "transfer.letterfile", 5);
    ASSERT_TRUE(copy.paused());
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(contactdelete::DeleteContact(kimAsShown(), true));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              "Kim Lane was not deleted: another user is moving or copying the contact to another database. "
              "Delete the contact again when that is done.");
    ASSERT_EQ(copy.resume(), 0);
    EXPECT_EQ(QString::fromUtf8(contentOf(result)), "copied\nContact copied from FITNESS to new database LEADS\n");
    EXPECT_EQ(databaseOf(kKim), "FITNESS");
    EXPECT_EQ(eventsOf(kKim), kKimLetters + 1);
    EXPECT_EQ(filesIn("FITNESS"), fitnessFiles);
    EXPECT_EQ(filesIn("LEADS"), leadsFiles + kKimLetters);
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    expectWhole();
  }
  SCOPED_TRACE("deletion first");
  prepare();
  transferRefusedWhileKimIsDeleted(
      true, "Another program is transferring Kim Lane or deleting Kim Lane's letters. Transfer the contact again when "
            "it is done.");
}

// An event another program writes for Kim (with its letter file) after her
// events went and before she goes: the deletion's last look takes it and
// its file too.
TEST_F(TwoPrograms, AnEventWrittenWhileTheContactsEventsWentGoesWithIt) {
  const int fitnessFiles = filesIn("FITNESS");
  const QString result = testenv::scratchDir() + QStringLiteral("/late.boxes");
  testenv::PausedCase deletion(QStringLiteral("TwoProgramsRace.DISABLED_DeleteKim"), other(result),
                               "contactdelete.committed");
  ASSERT_TRUE(deletion.paused());
  EXPECT_EQ(eventsOf(kKim), 0);
  {
    touch(folders["FITNESS"] + QStringLiteral("/kimlate.doc"));
    auto e = db->table("EVENT.DB");
    e->open();
    e->append();
    e->fieldByName("EventDate").setAsDate(dbe::Date{46000});
    e->fieldByName("EventTime").setAsTime(dbe::Time{10 * 3600000});
    e->fieldByName("Recno").setAsString(kKim);
    e->fieldByName("Type").setAsString("LETTER");
    e->fieldByName("Summary").setAsString("kimlate.doc");
    e->post();
  }
  ASSERT_EQ(deletion.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), "deleted\n");
  EXPECT_EQ(databaseOf(kKim), "<gone>");
  EXPECT_EQ(eventsOf(kKim), 0);
  EXPECT_EQ(filesIn("FITNESS"), fitnessFiles - kKimLetters);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  expectWhole();
}

// ---- a contact's deletion killed midway --------------------------------------------------

// Killed at each of its steps: before any event went, among its events (some
// may be committed in the engine's groups), after all of them and before
// the contact, and after some of the letter files. The next start finishes
// the deletion and says so: Kim, her events and her letter files are gone,
// nothing else.
TEST_F(TwoPrograms, AContactDeletionKilledAtAnyStepIsFinishedByTheNextStart) {
  const struct {
    const char* step;
    int nth;
  } steps[] = {
      {"contactdelete.recorded", 1},
      {"contactdelete.event", 25},
      {"contactdelete.committed", 1},
      {"contactdelete.file", 15},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.step << " #" << s.nth);
    if (&s != steps) prepare();
    const int fitnessFiles = filesIn("FITNESS"), leadsFiles = filesIn("LEADS");
    const auto perDatabase = contactsPerDatabase();
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TwoProgramsRace.DISABLED_DeleteKim"), other(), s.step,
                                         s.nth));
    ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(contactdelete::kRecordKind)).size(), 1);
    if (QLatin1String(s.step) == QLatin1String("contactdelete.file")) {
      EXPECT_EQ(eventsOf(kKim), 0);
      EXPECT_LT(filesIn("FITNESS"), fitnessFiles);
      EXPECT_GT(filesIn("FITNESS"), fitnessFiles - kKimLetters);
    }
    if (QLatin1String(s.step) == QLatin1String("contactdelete.committed")) {
      EXPECT_EQ(eventsOf(kKim), 0);
      EXPECT_EQ(databaseOf(kKim), "FITNESS");
    }
    const QStringList reports = interrupted::FinishAll(data, startup::MainProgramRoutines());
    EXPECT_EQ(reports, QStringList{"Deleting Kim Lane was interrupted; the deletion has now been finished: the "
                                   "contact, its events and their letter files are deleted."});
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    EXPECT_EQ(databaseOf(kKim), "<gone>");
    EXPECT_EQ(eventsOf(kKim), 0);
    EXPECT_EQ(filesIn("FITNESS"), fitnessFiles - kKimLetters);
    EXPECT_EQ(filesIn("LEADS"), leadsFiles);
    auto expected = perDatabase;
    --expected["FITNESS"];
    EXPECT_EQ(contactsPerDatabase(), expected);
    expectWhole();
  }
}

// Killed after its record, before any event went, or once all her events
// were deleted (before the contact); another user then moves Kim to LEADS.
// The next start deletes nothing more: Kim stays in LEADS with what she
// still has, and the start says where she is and, truly, with what.
TEST_F(TwoPrograms, AResumedContactDeletionKeepsAContactMovedSince) {
  const struct {
    const char* step;
    int eventsLeft;
    const char* said;
  } cases[] = {
      {"contactdelete.recorded", kKimLetters + 1,
       "Deleting Kim Lane was interrupted; another user has since moved the contact to database LEADS. It was kept "
       "there with its events; nothing more was deleted."},
      {"contactdelete.committed", 0,
       "Deleting Kim Lane was interrupted after it had deleted the contact's events; another user has since moved "
       "the contact to database LEADS. It was kept there without events; nothing more was deleted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    if (&c != cases) prepare();
    const int fitnessFiles = filesIn("FITNESS"), leadsFiles = filesIn("LEADS");
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TwoProgramsRace.DISABLED_DeleteKim"), other(), c.step));
    ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(contactdelete::kRecordKind)).size(), 1);
    {
      // The other user's move, once the deletion's program has gone.
      TfrmXferContact d(*db, kimAsShown());
      ASSERT_TRUE(d.FormShow());
      chooseTransfer(d, false);
      ASSERT_TRUE(d.selectTarget(QStringLiteral("LEADS")));
      ui::testing::setNextAnswer(ui::IdOk);
      ui::testing::setNextAnswer(ui::IdOk);
      d.btDoit->click();
      ui::testing::clearAnswers();
    }
    contact.reset();
    ASSERT_EQ(databaseOf(kKim), "LEADS");
    const QStringList reports = interrupted::FinishAll(data, startup::MainProgramRoutines());
    EXPECT_EQ(reports, QStringList{QLatin1String(c.said)});
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    EXPECT_EQ(databaseOf(kKim), "LEADS");
    EXPECT_EQ(eventsOf(kKim), c.eventsLeft);
    EXPECT_EQ(filesIn("FITNESS"), fitnessFiles - kKimLetters);
    EXPECT_EQ(filesIn("LEADS"), leadsFiles + (c.eventsLeft > 0 ? kKimLetters : 0));
    expectWhole();
  }
}

// The deletion first: it holds Kim when the move comes. The move is refused
// and says why; the deletion takes Kim, her events and her letter files.
TEST_F(TwoPrograms, AMoveOfAContactBeingDeletedIsRefusedAndTheDeletionFinishes) {
  transferRefusedWhileKimIsDeleted(false, "Record locked by another user.\n\nThe contact was not moved.");
}

// ---- a contact's deletion on a full disk ---------------------------------------------------

// Delete contact on a data disk with room for its record and no more: the
// commit of its events fails, nothing is deleted, and it says so with the
// cause; Kim and her events stay, nothing is left for a next start, and
// once there is room the deletion goes through.
TEST(ContactDeletionOnAFullDisk, SaysNothingWasDeletedWhenTheEventsCouldNotBeCommitted) {
  testenv::SmallDisk disk(16 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  const QString data = disk.path() + QStringLiteral("/data");
  dbe::Database& db = testenv::installDataFolder(data);
  {
    auto c = db.table("CONTACT.DB");
    c->open();
    c->append();
    c->fieldByName("Recno").setAsString(kKim);
    c->fieldByName("DB").setAsString("FITNESS");
    c->fieldByName("FirstName").setAsString("Kim");
    c->fieldByName("LastName").setAsString("Lane");
    c->post();
    auto e = db.table("EVENT.DB");
    e->open();
    dbe::BulkScope bulk = db.bulk("EVENT.DB");
    for (int i = 0; i < 300; ++i) {
      e->append();
      e->fieldByName("EventDate").setAsDate(dbe::Date{45000 + i});
      e->fieldByName("Recno").setAsString(kKim);
      e->fieldByName("Type").setAsString("CALL");
      e->fieldByName("Memo").setAsString(std::string(400, 'm'));
      e->post();
    }
    bulk.end();
  }
  auto kimEvents = [&] {
    auto e = db.table("EVENT.DB");
    e->setIndexName("iRecno");
    e->open();
    e->setRange({std::string(kKim)}, {std::string(kKim)});
    return int(e->recordCount());
  };
  auto contact = db.table("CONTACT.DB");
  contact->setIndexName("LastFirst");
  contact->open();
  contact->setRange({std::string("FITNESS")}, {std::string("FITNESS")});
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKim)}));
  ASSERT_TRUE(disk.fillLeaving(8 * 1024));

  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(contactdelete::DeleteContact(*contact, false));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString said = ui::testing::shownBoxes()[0].text;
  EXPECT_TRUE(said.startsWith(QLatin1String("Kim Lane was not deleted: "))) << said.toStdString();
  EXPECT_TRUE(said.endsWith(QLatin1String("\nNothing was deleted; the contact and its events are as they were.")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QLatin1String("next start"))) << said.toStdString();
  // The cause is said in one bracket level, not brackets inside brackets.
  int depth = 0, deepest = 0;
  for (const QChar ch : said) deepest = std::max(deepest, depth += ch == u'(' ? 1 : ch == u')' ? -1 : 0);
  EXPECT_LE(deepest, 1) << said.toStdString();
  EXPECT_EQ(kimEvents(), 300);
  EXPECT_EQ(contact->state(), dbe::State::Browse);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());

  ASSERT_TRUE(QFile::remove(disk.path() + QStringLiteral("/.filler")));
  contact->refresh();
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKim)}));
  EXPECT_TRUE(contactdelete::DeleteContact(*contact, false));
  EXPECT_EQ(kimEvents(), 0);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
}

// ---- a group's letter log against the deletion of its database ------------------------

// The other program's log: a SPRING letter for each of `recnos`, as one
// group; its result says whether the log was written.
void logSpringLetters(dbe::Database& db, std::vector<std::string> recnos) {
  mmnxtltr::LetterLog log;
  log.recnos = std::move(recnos);
  log.where = log.templateName = QStringLiteral("SPRING");
  ui::testing::setNextAnswer(ui::IdOk);
  const bool ok = mmnxtltr::LogLetters(db, log);
  writeResult(ok ? QStringLiteral("logged") : QStringLiteral("failed"));
  ui::testing::clearAnswers();
}

// The other program: logs a letter for every contact of FITNESS and LEADS
// as one group (collected before it begins).
TEST(TwoProgramsRace, DISABLED_LogTheGroup) {
  dbe::Database& db = testenv::openFolder(qEnvironmentVariable("OB_DATA"));
  std::vector<std::string> recnos;
  auto c = db.table("CONTACT.DB");
  c->open();
  for (c->first(); !c->eof(); c->next()) recnos.push_back(str(*c, "Recno"));
  logSpringLetters(db, std::move(recnos));
}

// The other program deleting FITNESS.
TEST(TwoProgramsRace, DISABLED_DeleteFitness) {
  dbe::Database& db = testenv::openFolder(qEnvironmentVariable("OB_DATA"));
  deldb::Outcome out;
  try {
    deldb::DeleteDatabase(db, QStringLiteral("FITNESS"), out);
    writeResult(QStringLiteral("deleted %1 contacts").arg(out.contacts));
  } catch (const std::exception& e) {
    writeResult(QString::fromStdString(e.what()));
  }
}

// ---- two deletions at once, and what meets a deletion ------------------------------

// Steps this program reaches while a test watches: how often the deletion
// fell back to locking row by row, and, at the first wait for its hold on
// all rows, the other program (standing at a step) let go on.
int g_rowByRow = 0;
testenv::PausedCase* g_letGo = nullptr;
void watchDeletion(const char* step) {
  const std::string s = step;
  if (s == "deldb.rowbyrow") ++g_rowByRow;
  if (s == "locks.holdwait" && g_letGo) {
    testenv::PausedCase* other = std::exchange(g_letGo, nullptr);
    EXPECT_EQ(other->resume(), 0);
  }
}

// This program deletes LEADS, with the steps above watched: each table's
// rows are held with one lock (never row by row).
void deleteLeadsWatched(dbe::Database& db, deldb::Outcome& out) {
  g_rowByRow = 0;
  testpoint::testing::setHandler(&watchDeletion);
  try {
    deldb::DeleteDatabase(db, QStringLiteral("LEADS"), out);
  } catch (...) {
    testpoint::testing::setHandler(nullptr);
    throw;
  }
  testpoint::testing::setHandler(nullptr);
  EXPECT_EQ(g_rowByRow, 0);
  EXPECT_EQ(g_letGo, nullptr);
}

// The other program's deletion of FITNESS stands after it has taken every
// contact and event row. Delete contact of a LEADS contact here is refused
// and names that deletion (nobody changes the contact); the deletion of
// LEADS here shares the rows' hold and runs to its end, and so does the
// other program's: both databases go whole.
TEST_F(TwoPrograms, TwoDatabasesDeletedAtOnceBothGoWhole) {
  const auto before = contactsPerDatabase();
  const QString result = testenv::scratchDir() + QStringLiteral("/fitness%1.boxes").arg(round);
  testenv::PausedCase fitness(QStringLiteral("TwoProgramsRace.DISABLED_DeleteFitness"), other(result), "deldb.begun");
  ASSERT_TRUE(fitness.paused());

  const int busy = dbe::Session::instance().busyTimeout();
  dbe::Session::instance().setBusyTimeout(300);
  {
    auto leads = db->table("CONTACT.DB");
    leads->open();
    ASSERT_TRUE(leads->locate("DB", {std::string("LEADS")}));
    const QString who = QString::fromStdString(str(*leads, "FirstName") + " " + str(*leads, "LastName")).trimmed();
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(contactdelete::DeleteContact(*leads, false));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              QStringLiteral("%1 was not deleted: A database is being deleted by %2. Delete the contact again when "
                             "that is done.")
                  .arg(who, QString::fromStdString(testenv::programOfTheUser(fitness.pid()))));
  }
  dbe::Session::instance().setBusyTimeout(busy);

  deldb::Outcome out;
  ASSERT_NO_THROW(deleteLeadsWatched(*db, out));
  EXPECT_EQ(out.contacts, before.at("LEADS"));
  ASSERT_EQ(fitness.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), QStringLiteral("deleted %1 contacts\n").arg(before.at("FITNESS")));
  EXPECT_FALSE(listed("FITNESS"));
  EXPECT_FALSE(listed("LEADS"));
  EXPECT_EQ(contactsPerDatabase().count("FITNESS") + contactsPerDatabase().count("LEADS"), 0u);
  EXPECT_EQ(filesIn("FITNESS") + filesIn("LEADS"), 0);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  expectWhole();
}

// A deletion that starts while another program holds a row (its Delete
// contact stands with Kim locked) waits for it and then takes its one lock
// on all rows: the other program goes on once the deletion waits, and both
// finish whole.
TEST_F(TwoPrograms, ADeletionWaitsForAnotherProgramsRowAndHoldsAllRows) {
  const auto before = contactsPerDatabase();
  const QString result = testenv::scratchDir() + QStringLiteral("/kim%1.boxes").arg(round);
  testenv::PausedCase kim(QStringLiteral("TwoProgramsRace.DISABLED_DeleteKim"), other(result), "contactdelete.locked");
  ASSERT_TRUE(kim.paused());
  g_letGo = &kim;
  deldb::Outcome out;
  ASSERT_NO_THROW(deleteLeadsWatched(*db, out));
  g_letGo = nullptr;
  EXPECT_EQ(out.contacts, before.at("LEADS"));
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), "deleted\n");
  EXPECT_EQ(databaseOf(kKim), "<gone>");
  EXPECT_FALSE(listed("LEADS"));
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  expectWhole();
}

// SPRING entries per contact.
std::map<std::string, int> springEntries(dbe::Database& db) {
  std::map<std::string, int> n;
  auto e = db.table("EVENT.DB");
  e->open();
  for (e->first(); !e->eof(); e->next())
    if (str(*e, "TemplateName") == "SPRING" && str(*e, "Type") == "LETTER") ++n[str(*e, "Recno")];
  return n;
}

// The log writing while the deletion of FITNESS is asked for: the deletion
// is refused and says why; the log writes every entry; the deletion run
// again once the log is done deletes FITNESS whole.
TEST_F(TwoPrograms, ADatabaseBeingLoggedIsNotDeletedUntilTheLogIsDone) {
  const auto before = contactsPerDatabase();
  const QString result = testenv::scratchDir() + QStringLiteral("/log.boxes");
  testenv::PausedCase log(QStringLiteral("TwoProgramsRace.DISABLED_LogTheGroup"), other(result),
                          "letterlog.entry", 3);
  ASSERT_TRUE(log.paused());
  deldb::Outcome out;
  try {
    deldb::DeleteDatabase(*db, QStringLiteral("FITNESS"), out);
    ADD_FAILURE() << "the deletion ran while the log wrote";
  } catch (const deldb::InUse& e) {
    EXPECT_EQ(std::string(e.what()),
              "The database FITNESS is in use by another user: contacts are being transferred, imported, saved, "
              "deleted or logged in it.  It was not deleted; delete it again when they are done.");
  }
  EXPECT_EQ(contactsPerDatabase(), before);
  ASSERT_EQ(log.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), "logged\n");
  int contacts = 0;
  for (const auto& [name, n] : before) contacts += n;
  EXPECT_EQ(int(springEntries(*db).size()), contacts);

  deldb::DeleteDatabase(*db, QStringLiteral("FITNESS"), out);
  EXPECT_EQ(out.contacts, before.at("FITNESS"));
  EXPECT_FALSE(listed("FITNESS"));
  EXPECT_EQ(contactsPerDatabase().count("FITNESS"), 0u);
  EXPECT_EQ(filesIn("FITNESS"), 0);
  expectWhole();
}

// The deletion of FITNESS running when the log of a group of its contacts
// collected before it begins: they get no entry and the log says so, and so
// is Kim (deleted before the log ran); no entry is left without its contact.
// (The deletion holds every contact row while it runs, so a group with
// contacts of other databases would wait for it to end.)
TEST_F(TwoPrograms, ALogWhileItsDatabaseIsDeletedSkipsItsContactsAndSaysSo) {
  mmnxtltr::LetterLog group;
  group.labelNotes = true;
  group.summary = QStringLiteral("Spring labels");
  group.where = group.templateName = QStringLiteral("SPRING");
  {
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); !c->eof(); c->next())
      if (str(*c, "DB") == "FITNESS") group.recnos.push_back(str(*c, "Recno"));
    // Kim goes before the log runs.
    ASSERT_TRUE(c->findKey({std::string(kKim)}));
    ASSERT_TRUE(contactdelete::DeleteContact(*c, true));
  }
  const auto before = contactsPerDatabase();
  const QString result = testenv::scratchDir() + QStringLiteral("/deletion.boxes");
  testenv::PausedCase deletion(QStringLiteral("TwoProgramsRace.DISABLED_DeleteFitness"), other(result),
                               "deldb.begun");
  ASSERT_TRUE(deletion.paused());
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_TRUE(mmnxtltr::LogLetters(*db, group));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("The database FITNESS was deleted by another user.  No note was written for its %1 "
                           "contact(s).\nNo note was written for 1 contact(s): another user deleted them meanwhile.")
                .arg(before.at("FITNESS")));
  ASSERT_EQ(deletion.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)),
            QStringLiteral("deleted %1 contacts\n").arg(before.at("FITNESS")).toUtf8());
  EXPECT_TRUE(springEntries(*db).empty());
  EXPECT_FALSE(listed("FITNESS"));
  expectWhole();
}

// The letters of the LEADS contacts logged here while the other program's
// deletion of FITNESS keeps every contact row: the entries are written, the
// contacts' dates wait for the deletion as long as the engine waits and are
// then left to the log's record, and the box says both. Logged again once
// the deletion is done, or finished by the next start, the log writes no
// entry twice and sets every date.
TEST_F(TwoPrograms, ALogMeetingADeletionWritesItsEntriesOnceAndLeavesTheDatesToItsRecord) {
  for (const bool nextStart : {false, true}) {
    SCOPED_TRACE(nextStart ? "the next start" : "logged again");
    if (nextStart) prepare();
    std::vector<std::string> leads;
    std::map<std::string, dbe::Value> datesBefore;
    {
      auto c = db->table("CONTACT.DB");
      c->open();
      for (c->first(); !c->eof(); c->next())
        if (str(*c, "DB") == "LEADS") {
          leads.push_back(str(*c, "Recno"));
          datesBefore[str(*c, "Recno")] = c->fieldByName("DateLetter").value();
        }
    }
    ASSERT_GT(leads.size(), 1u);
    const int n = int(leads.size());
    auto dates = [&] {
      std::map<std::string, dbe::Value> d;
      auto c = db->table("CONTACT.DB");
      c->open();
      for (const std::string& r : leads)
        if (c->findKey({r})) d[r] = c->fieldByName("DateLetter").value();
      return d;
    };
    auto entriesOfLeads = [&] {
      std::map<std::string, int> each;
      for (const auto& [recno, count] : springEntries(*db)) each[recno] = count;
      return each;
    };
    std::map<std::string, int> once;
    for (const std::string& r : leads) once[r] = 1;

    const QString result = testenv::scratchDir() + QStringLiteral("/deletion%1.boxes").arg(round);
    testenv::PausedCase deletion(QStringLiteral("TwoProgramsRace.DISABLED_DeleteFitness"), other(result),
                                 "deldb.begun");
    ASSERT_TRUE(deletion.paused());
    const int busy = dbe::Session::instance().busyTimeout();
    dbe::Session::instance().setBusyTimeout(300);
    mmnxtltr::LetterLog log;
    log.recnos = leads;
    log.where = log.templateName = QStringLiteral("SPRING");
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_TRUE(mmnxtltr::LogLetters(*db, log));
    dbe::Session::instance().setBusyTimeout(busy);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    const QString said = ui::testing::shownBoxes()[0].text;
    EXPECT_TRUE(said.startsWith(QStringLiteral("The %1 entries were written in the contacts' history, but the date of "
                                               "the last letter could not be set for %1 contacts: A database is being "
                                               "deleted by the program ")
                                    .arg(n)))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("this row can be changed once that is done.\nThe next start of the "
                                             "program sets it; no entry is written twice.")))
        << said.toStdString();
    EXPECT_EQ(entriesOfLeads(), once);
    EXPECT_EQ(dates(), datesBefore);
    EXPECT_EQ(oprecord::pending(data, QString::fromLatin1(mmnxtltr::kLetterLogRecordKind)).size(), 1);

    ASSERT_EQ(deletion.resume(), 0);
    ui::testing::clearShownBoxes();
    if (nextStart) {
      const auto records = oprecord::pending(data, QString::fromLatin1(mmnxtltr::kLetterLogRecordKind));
      ASSERT_EQ(records.size(), 1);
      const interrupted::Outcome done = mmnxtltr::FinishInterruptedLetterLog(records[0], data);
      EXPECT_TRUE(done.settled);
      EXPECT_EQ(done.report, QStringLiteral("Recording %1 letters sent in the contacts' history was interrupted; "
                                            "every entry had been written.")
                                 .arg(n));
      oprecord::finish(records[0]);
    } else {
      EXPECT_TRUE(mmnxtltr::LogLetters(*db, log));
    }
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    EXPECT_EQ(entriesOfLeads(), once);
    const dbe::Value today = dbe::Date{utility::dayOfDate(common::Now().date())};
    for (const auto& [recno, date] : dates()) EXPECT_EQ(date, today) << recno;
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    EXPECT_FALSE(listed("FITNESS"));
    expectWhole();
  }
}

// ---- a group's letter log against a contact's deletion ---------------------------------

const char* const kLou = "NOBODYLOU240101000000";

// The other program: logs a letter for Lou Nobody and Kim as one group.
TEST(TwoProgramsRace, DISABLED_LogLouAndKim) {
  logSpringLetters(testenv::openFolder(qEnvironmentVariable("OB_DATA")), {kLou, kKim});
}

// Lou (without events) is deleted here while the other program's entry for
// Lou is written but not yet saved: the deletion finds no event, and the
// log, seeing Lou gone once its entries are saved, takes the entry back and
// says so; Kim's entry stays.
TEST_F(TwoPrograms, AnEntryForAContactDeletedWhileItWentInIsTakenBack) {
  {
    auto c = db->table("CONTACT.DB");
    c->open();
    c->append();
    c->fieldByName("Recno").setAsString(kLou);
    c->fieldByName("DB").setAsString("LEADS");
    c->fieldByName("FirstName").setAsString("Lou");
    c->fieldByName("LastName").setAsString("Nobody");
    c->post();
  }
  const QString result = testenv::scratchDir() + QStringLiteral("/loulog.boxes");
  testenv::PausedCase log(QStringLiteral("TwoProgramsRace.DISABLED_LogLouAndKim"), other(result),
                          "letterlog.entry", 1);
  ASSERT_TRUE(log.paused());
  auto c = db->table("CONTACT.DB");
  c->open();
  ASSERT_TRUE(c->findKey({std::string(kLou)}));
  EXPECT_TRUE(contactdelete::DeleteContact(*c, true));
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  ASSERT_EQ(log.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)),
            "logged\nNo entry was written for 1 contact(s): another user deleted them meanwhile.\n");
  EXPECT_EQ(springEntries(*db), (std::map<std::string, int>{{kKim, 1}}));
  expectWhole();
}

}  // namespace
