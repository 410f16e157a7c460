// Selecting, creating and deleting logical databases.
#include "core/windows/Deldb.h"
#include "core/windows/Newdb.h"
#include "core/windows/Opendb.h"
#include "contacts/Resume.h"
#include "core/Common.h"
#include "core/OpRecord.h"
#include "import/Accept.h"
#include "import/Doimp.h"
#include "import/Files.h"
#include "import/Impgen.h"
#include "schedule/History.h"

#include "AtStep.h"
#include "Child.h"
#include "DataFolder.h"
#include "WindowChecks.h"
#include "platform/ui/data/DbGrid.h"
#include "Tables.h"
#include "TestEnv.h"
#include "core/Globals.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QJsonArray>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <unistd.h>

namespace {

std::string str(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

class LogicalDatabases : public ::testing::Test {
 protected:
  void SetUp() override {
    data = QDir(testenv::scratchDir()).filePath(QStringLiteral("data"));
    db = &testenv::installDataFolder(data);
    ASSERT_TRUE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("CONTACT.DB"))));
    tblDatabase = db->table("DATABASE.DB");
    tblDatabase->open();
    globals::CurrentDB = QStringLiteral("FITNESS");
  }

  // Rows of a table per value of `field`.
  std::map<std::string, int> countBy(const char* table, const char* field) {
    std::map<std::string, int> n;
    auto c = db->table(table);
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) ++n[str(*c, field)];
    return n;
  }
  std::set<std::string> recnosOf(const std::string& name) {
    std::set<std::string> r;
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next())
      if (str(*c, "DB") == name) r.insert(str(*c, "Recno"));
    return r;
  }
  int eventsOf(const std::string& name) {
    const auto recnos = recnosOf(name);
    int n = 0;
    auto c = db->table("EVENT.DB");
    c->open();
    for (c->first(); !c->isEmpty() && !c->eof(); c->next()) n += recnos.count(str(*c, "Recno")) ? 1 : 0;
    return n;
  }
  std::string found(const std::string& name) {
    return tblDatabase->findKey({name}) ? str(*tblDatabase, "DB") : std::string();
  }

  QString data;
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> tblDatabase;
};

// ---- creating -----------------------------------------------------------------------------

TEST_F(LogicalDatabases, NewDatabaseChecksNameAndDescription) {
  struct Case {
    const char* name;
    const char* description;
    const char* message;   // nullptr: created
    bool closes;
  };
  const Case cases[] = {
      {"sales 1", "Sales", "The database name contains spaces or punctuation.  Re-type using digits and letters only.", false},
      {"sales-1", "Sales", "The database name contains spaces or punctuation.  Re-type using digits and letters only.", false},
      {"caf\u00e9", "Sales", "The database name contains spaces or punctuation.  Re-type using digits and letters only.", false},
      {"sales1", "   ", "The description of the database is mandatory.", false},
      {"contact", "Notes", "CONTACT is reserved for the note lists shared by every database.  Choose another database name.", false},
      {"fitness", "Again", "Duplicate database name error.  Database not created.", true},
      {"", "No name", nullptr, true},
      {"sales1", "Sales people", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::clearShownBoxes();
    TfrmNewDB dlg(*tblDatabase);
    dlg.edName->setText(QString::fromUtf8(c.name));
    dlg.edDesc->setText(QString::fromUtf8(c.description));
    if (c.message) ui::testing::setNextAnswer(ui::IdOk);
    dlg.btOK->click();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.closes);
    if (c.message) {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, QString::fromUtf8(c.message));
    }
  }
  // Only SALES1 was added; the duplicate left FITNESS as it was.
  EXPECT_EQ(countBy("DATABASE.DB", "DB"), (std::map<std::string, int>{{"FITNESS", 1}, {"LEADS", 1}, {"SALES1", 1}}));
  EXPECT_EQ(ui::testing::shownBoxes().size(), 0);
  ASSERT_EQ(found("FITNESS"), "FITNESS");
  EXPECT_EQ(str(*tblDatabase, "Description"), "Sample Health Club Database (delete)");

  ASSERT_EQ(found("SALES1"), "SALES1");
  const std::pair<const char*, const char*> expected[] = {
      {"Description", "Sales people"}, {"FontDataName", "Arial"}, {"FontGridSize", "9"},  {"FontLabelStyle", "0"},
      {"User1", "User1"},   {"User10", "User10"}, {"Num5", "Num5"},       {"Money1", "Money1"},
      {"Date10", "Date10"}, {"Cat1", "Category1"}, {"Cat32", "Category32"}, {"FldSlot1", "1"},
      {"FldSlot30", "30"},  {"PageName3", "Page3"}, {"LetterPath", ""}};
  for (auto [field, value] : expected) EXPECT_EQ(str(*tblDatabase, field), value) << field;
  for (const char* f : {"QAge1", "QAge10", "PromptForCopy", "UseAddDefaults"})
    EXPECT_FALSE(tblDatabase->fieldByName(f).asBoolean()) << f;
  EXPECT_FALSE(tblDatabase->fieldByName("DateCreated").isNull());
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));   // not the first database: nothing entered
}

TEST_F(LogicalDatabases, FirstDatabaseIsEnteredAndMadeCurrent) {
  tblDatabase->close();
  db->emptyTable("DATABASE.DB");
  tblDatabase->open();
  QStringList entered;
  TfrmNewDB dlg(*tblDatabase);
  dlg.FirstDatabase = true;
  dlg.enterDatabase = [&](const QString& name) { entered << name; };
  dlg.edName->setText(QStringLiteral("club7"));
  dlg.edDesc->setText(QStringLiteral("The club"));
  dlg.btOK->click();
  EXPECT_EQ(entered, QStringList{QStringLiteral("CLUB7")});
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("CLUB7"));
  EXPECT_FALSE(dlg.FirstDatabase);
}

// ---- selecting ----------------------------------------------------------------------------

TEST_F(LogicalDatabases, SelectWindowCountsEachDatabaseAndPicks) {
  const auto contacts = countBy("CONTACT.DB", "DB");
  int total = 0;
  for (auto& [k, n] : contacts) total += n;
  globals::CurrentDB = QStringLiteral("LEADS");
  TfrmSelectDatabase select;
  select.show();
  EXPECT_EQ(select.Label1->text(), QStringLiteral("2 databases, %1 total records").arg(total));
  std::map<std::string, int> shown;
  for (select.tblDB->first(); !select.tblDB->eof(); select.tblDB->next())
    shown[str(*select.tblDB, "DB")] = int(select.tblDB->fieldByName("Count").asInteger());
  EXPECT_EQ(shown, (std::map<std::string, int>{{"FITNESS", contacts.at("FITNESS")}, {"LEADS", contacts.at("LEADS")}}));
  EXPECT_GT(shown["FITNESS"], 0);
  // Every column shows its title and dates whole within the grid.
  EXPECT_EQ(testenv::report(testenv::cutColumns(*select.DBGrid1)), "");

  select.FormShow();   // stands on the current database again
  EXPECT_EQ(str(*select.tblDB, "DB"), "LEADS");
  select.typedCharacter(QLatin1Char('f'));
  select.btOK->click();
  EXPECT_EQ(select.result(), QDialog::Accepted);
  EXPECT_EQ(select.SelectedDB, QStringLiteral("FITNESS"));
}

// ---- deleting -----------------------------------------------------------------------------

class DeleteDatabase : public LogicalDatabases {
 protected:
  void SetUp() override {
    LogicalDatabases::SetUp();
    const QString letters = QDir(testenv::scratchDir()).filePath(QStringLiteral("letters"));
    for (const char* name : {"FITNESS", "LEADS"}) {
      const QString folder = letters + QLatin1Char('/') + QLatin1String(name);
      QDir().mkpath(folder);
      folders[name] = folder;
      ASSERT_EQ(found(name), name);
      tblDatabase->edit();
      tblDatabase->fieldByName("LetterPath").setAsString(folder.toStdString());
      tblDatabase->post();
    }
    outside = QDir(testenv::scratchDir()).filePath(QStringLiteral("outside.doc"));
    touch(outside);
    touch(folders["LEADS"] + QStringLiteral("/same.doc"));

    // Every letter event gets its file in its own database's letter folder;
    // two FITNESS letters name files outside that folder.
    const auto fitness = recnosOf("FITNESS");
    const auto leads = recnosOf("LEADS");
    auto ev = db->table("EVENT.DB");
    ev->open();
    for (ev->first(); !ev->eof(); ev->next()) {
      if (str(*ev, "Type") != "LETTER" || str(*ev, "Summary").empty()) continue;
      const std::string r = str(*ev, "Recno");
      const char* owner = fitness.count(r) ? "FITNESS" : leads.count(r) ? "LEADS" : nullptr;
      if (!owner) continue;
      const QString file = folders[owner] + QLatin1Char('/') + QString::fromStdString(str(*ev, "Summary"));
      touch(file);
      (fitness.count(r) ? fitnessLetters : leadsLetters) << file;
    }
    ASSERT_FALSE(fitnessLetters.isEmpty());
    ASSERT_FALSE(leadsLetters.isEmpty());
    const std::string someone = *fitness.begin();
    int second = 3600;
    for (const QString& summary : {outside, QStringLiteral("../LEADS/same.doc")}) {
      ev->append();
      ev->fieldByName("EventDate").setAsDate(dbe::Date{45000});
      ev->fieldByName("EventTime").setAsTime(dbe::Time{1000 * second++});
      ev->fieldByName("Recno").setAsString(someone);
      ev->fieldByName("Type").setAsString("LETTER");
      ev->fieldByName("Summary").setAsString(summary.toStdString());
      ev->post();
    }
  }

  // `count` more LETTER events of the FITNESS contact `someone`, each with
  // its file "<stem><n>.doc" in FITNESS's letter folder (in one bulk group).
  void addFitnessLetters(const std::string& someone, int count, const char* stem) {
    auto ev = db->table("EVENT.DB");
    ev->open();
    dbe::BulkScope bulk = db->bulk("EVENT.DB");
    for (int i = 0; i < count; ++i) {
      const QString name = QLatin1String(stem) + QString::number(i) + QStringLiteral(".doc");
      touch(folders["FITNESS"] + QLatin1Char('/') + name);
      ev->append();
      ev->fieldByName("EventDate").setAsDate(dbe::Date{44000 + i / 20});
      ev->fieldByName("EventTime").setAsTime(dbe::Time{1000 * (i % 20)});
      ev->fieldByName("Recno").setAsString(someone);
      ev->fieldByName("Type").setAsString("LETTER");
      ev->fieldByName("Summary").setAsString(name.toStdString());
      ev->post();
    }
  }

  // Another program that begins the work `kind` on the database NOSUCH,
  // naming the letter files `files`, and ends without finishing it: 0 once
  // its record is left.
  int recordLeftByAnotherProgram(const char* kind, const QJsonArray& files) const {
    return testenv::runInChild([&] {
      oprecord::Record r;
      return oprecord::begin(data, QString::fromLatin1(kind),
                             {{QStringLiteral("db"), QStringLiteral("NOSUCH")}, {QStringLiteral("files"), files}}, &r)
                 ? 0
                 : 1;
    });
  }

  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("letter");
  }

  // Runs the dialog on `name`, answering the question with Yes; `refused`
  // letter files expect the box that lists them.
  void runDelete(const QString& name, bool refused) {
    TfrmDelDB dlg;
    dlg.tblDatabase = tblDatabase.get();
    dlg.enterDatabase = [this](const QString& n) { calls << QStringLiteral("enter ") + n; };
    dlg.switchDatabase = [this](const QString& n) { calls << QStringLiteral("switch ") + n; };
    dlg.noDatabaseLeft = [this] { calls << QStringLiteral("none left"); };
    dlg.selectDatabase = [name] { return name; };
    dlg.btSelect->click();
    ASSERT_TRUE(dlg.btDelete->isEnabled());
    ui::testing::setNextAnswer(ui::IdYes);
    if (refused) ui::testing::setNextAnswer(ui::IdOk);
    dlg.btDelete->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.refusedLetterFiles.size(), refused ? 2 : 0);
  }

  std::map<std::string, QString> folders;
  QString outside;
  QStringList fitnessLetters, leadsLetters, calls;
};

TEST_F(DeleteDatabase, RemovesExactlyItsRowsAndLetterFiles) {
  globals::CurrentDB = QStringLiteral("LEADS");
  const int leadsContacts = countBy("CONTACT.DB", "DB").at("LEADS");
  const int leadsEvents = eventsOf("LEADS");
  const auto popupsBefore = countBy("POPUP.DB", "DB");
  ASSERT_GT(popupsBefore.at("FITNESS"), 0);

  runDelete(QStringLiteral("FITNESS"), true);

  EXPECT_TRUE(recnosOf("FITNESS").empty());
  EXPECT_EQ(countBy("CONTACT.DB", "DB").at("LEADS"), leadsContacts);
  EXPECT_EQ(eventsOf("LEADS"), leadsEvents);
  auto popups = popupsBefore;
  popups.erase("FITNESS");
  EXPECT_EQ(countBy("POPUP.DB", "DB"), popups);   // CONTACT and ALL!!!!! lists untouched
  EXPECT_EQ(found("FITNESS"), "");
  // No event is left without its contact.
  const auto events = countBy("EVENT.DB", "Recno");
  auto known = recnosOf("LEADS");
  for (auto& [recno, n] : events) EXPECT_TRUE(known.count(recno)) << recno;

  for (const QString& f : fitnessLetters) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
  for (const QString& f : leadsLetters) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(QFile::exists(folders["LEADS"] + QStringLiteral("/same.doc")));
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_TRUE(calls.isEmpty());

  // The last one: the main window is told that none is left; CurrentDB stays.
  runDelete(QStringLiteral("LEADS"), false);
  EXPECT_EQ(calls, QStringList{QStringLiteral("none left")});
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_TRUE(countBy("CONTACT.DB", "DB").empty());
  for (const QString& f : leadsLetters) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
}

// The deletion compares the database's name exactly: contacts whose name
// differs only in case (the indexes would also give them) keep their rows.
TEST_F(DeleteDatabase, ANameDifferingOnlyInCaseKeepsItsRows) {
  const int fitnessContacts = countBy("CONTACT.DB", "DB").at("FITNESS");
  const int fitnessEvents = eventsOf("FITNESS");
  {
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); str(*c, "DB") != "LEADS"; c->next()) ASSERT_FALSE(c->eof());
    c->edit();
    c->fieldByName("DB").setAsString("Fitness");
    c->post();
  }
  const int otherEvents = eventsOf("Fitness");
  ASSERT_GT(otherEvents, 0);

  deldb::Outcome out;
  deldb::DeleteDatabase(*db, QStringLiteral("fitness"), out);
  EXPECT_EQ(out.contacts, fitnessContacts);
  EXPECT_EQ(out.events, fitnessEvents);
  EXPECT_TRUE(recnosOf("FITNESS").empty());
  EXPECT_EQ(recnosOf("Fitness").size(), 1u);
  EXPECT_EQ(eventsOf("Fitness"), otherEvents);
  EXPECT_EQ(found("FITNESS"), "");
}

TEST_F(DeleteDatabase, DeletingTheCurrentOneSwitchesToAnother) {
  ASSERT_EQ(found("FITNESS"), "FITNESS");   // the main window stands on it
  runDelete(QStringLiteral("FITNESS"), true);
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(calls, (QStringList{QStringLiteral("enter LEADS"), QStringLiteral("switch LEADS")}));
}

TEST_F(DeleteDatabase, AnInterruptedDeletionKeepsTheDatabaseRowAndARerunFinishesIt) {
  globals::CurrentDB = QStringLiteral("LEADS");
  // Another program holds the pick lists: the deletion stops after the
  // contacts, before the database's own row.
  const std::string folder = data.toStdString();
  testenv::TableHolder other(folder, "POPUP.DB", true);
  ASSERT_TRUE(other.ready());

  TfrmDelDB dlg;
  dlg.tblDatabase = tblDatabase.get();
  dlg.switchDatabase = [this](const QString& n) { calls << QStringLiteral("switch ") + n; };
  dlg.selectDatabase = [] { return QStringLiteral("FITNESS"); };
  dlg.btSelect->click();
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btDelete->click();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
  const QString report = ui::testing::shownBoxes()[1].text;
  EXPECT_TRUE(report.startsWith(QStringLiteral("The FITNESS database could not be deleted completely"))) << report.toStdString();
  // The letter files refused before the stop are still reported.
  EXPECT_TRUE(report.contains(outside)) << report.toStdString();
  EXPECT_EQ(found("FITNESS"), "FITNESS");
  EXPECT_TRUE(recnosOf("FITNESS").empty());
  for (const QString& f : fitnessLetters) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
  EXPECT_TRUE(dlg.btDelete->isEnabled() && dlg.btCancel->isEnabled() && dlg.btSelect->isEnabled());

  other.stop();
  ui::testing::setNextAnswer(ui::IdYes);
  dlg.btDelete->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(found("FITNESS"), "");
  EXPECT_EQ(countBy("POPUP.DB", "DB").count("FITNESS"), 0u);
  EXPECT_GT(countBy("CONTACT.DB", "DB").at("LEADS"), 0);
  EXPECT_TRUE(calls.isEmpty());
}

// Another program holds the events exclusively: the deletion stops before
// its first row goes and says that nothing was deleted.
TEST_F(DeleteDatabase, ADeletionStoppedBeforeItsFirstRowSaysNothingWasDeleted) {
  globals::CurrentDB = QStringLiteral("LEADS");
  const std::string folder = data.toStdString();
  const int fitnessContacts = countBy("CONTACT.DB", "DB").at("FITNESS");
  const int fitnessEvents = eventsOf("FITNESS");
  const int fitnessFiles = int(QDir(folders["FITNESS"]).entryList(QDir::Files).size());
  testenv::TableHolder other(folder, "EVENT.DB", true);
  ASSERT_TRUE(other.ready());
  TfrmDelDB dlg;
  dlg.tblDatabase = tblDatabase.get();
  dlg.selectDatabase = [] { return QStringLiteral("FITNESS"); };
  dlg.btSelect->click();
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btDelete->click();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
  const QString report = ui::testing::shownBoxes()[1].text;
  EXPECT_TRUE(report.startsWith(QStringLiteral("The FITNESS database could not be deleted: "))) << report.toStdString();
  EXPECT_TRUE(report.endsWith(QStringLiteral("\nNothing was deleted."))) << report.toStdString();
  other.stop();
  EXPECT_EQ(found("FITNESS"), "FITNESS");
  EXPECT_EQ(countBy("CONTACT.DB", "DB").at("FITNESS"), fitnessContacts);
  EXPECT_EQ(eventsOf("FITNESS"), fitnessEvents);
  EXPECT_EQ(int(QDir(folders["FITNESS"]).entryList(QDir::Files).size()), fitnessFiles);
}

// A deletion killed midway: the next start asks, then finishes it (Yes) or
// leaves the database (No); either way no letter file is left without its
// event, and the start says what it did. Killed before its first row went,
// the start says that nothing was deleted.
TEST_F(DeleteDatabase, AKilledDeletionIsFinishedOrReportedByTheNextStart) {
  // Many more FITNESS letters, so the kill meets the deletion midway.
  const std::string someone = *recnosOf("FITNESS").begin();
  addFitnessLetters(someone, 12000, "bulk");
  const auto fitnessFiles = [&] { return int(QDir(folders["FITNESS"]).entryList(QDir::Files).size()); };
  const int leadsEvents = eventsOf("LEADS");
  // Killed at the record's first step, or after its first rows are deleted
  // but before they are committed (nothing deleted yet either way), or while the first
  // group's letter files go, after the 10th (No) or the 100th (Yes) is
  // removed.
  struct Case {
    const char* step;
    int killAt, answer;
    bool begun;
  };
  for (const Case& k : {Case{"deldb.begun", 1, ui::IdNo, false}, Case{"deldb.row", 50, ui::IdNo, false},
                        Case{"deldb.letterfile", 10, ui::IdNo, true}, Case{"deldb.letterfile", 100, ui::IdYes, true}}) {
    const int answer = k.answer;
    const bool begun = k.begun;
    SCOPED_TRACE(std::string(k.step) + (answer == ui::IdYes ? " finished" : " left"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    env.insert(QStringLiteral("OB_DELETE"), QStringLiteral("FITNESS"));
    const int before = fitnessFiles();
    const int eventsBefore = eventsOf("FITNESS");
    const int killAt = begun ? k.killAt : 0;
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("DatabaseRace.DISABLED_Delete"), env, k.step, k.killAt));
    ASSERT_EQ(fitnessFiles(), before - killAt);
    ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(deldb::kRecordKind)).size(), 1);

    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(answer);
    ui::testing::setNextAnswer(ui::IdOk);
    startup::FinishInterruptedWork();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              begun ? QStringLiteral("The deletion of the FITNESS database was interrupted; part of it is gone.  "
                                     "Finish deleting the FITNESS database now?")
                    : QStringLiteral("The deletion of the FITNESS database was interrupted before anything was "
                                     "deleted.  Delete the FITNESS database now?"));
    if (!begun) {
      EXPECT_TRUE(ui::testing::shownBoxes()[1].text.contains(
          QStringLiteral("Nothing of the FITNESS database was deleted; it stays as it was.")))
          << ui::testing::shownBoxes()[1].text.toStdString();
      EXPECT_EQ(fitnessFiles(), before);
      EXPECT_EQ(eventsOf("FITNESS"), eventsBefore);
    }
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    tblDatabase->refresh();
    // Every letter file left has its event.
    std::set<QString> named;
    auto ev = db->table("EVENT.DB");
    ev->open();
    for (ev->first(); !ev->isEmpty() && !ev->eof(); ev->next())
      named.insert(QString::fromStdString(str(*ev, "Summary")));
    for (const QString& f : QDir(folders["FITNESS"]).entryList(QDir::Files))
      EXPECT_TRUE(named.count(f)) << f.toStdString();
    if (answer == ui::IdYes) {
      if (begun) {
        EXPECT_TRUE(ui::testing::shownBoxes()[1].text.contains(
            QStringLiteral("The interrupted deletion of the FITNESS database has been finished")));
        EXPECT_FALSE(ui::testing::shownBoxes()[1].text.contains(QLatin1String(" 0 ")));
      }
      EXPECT_EQ(found("FITNESS"), "");
      EXPECT_TRUE(recnosOf("FITNESS").empty());
      EXPECT_TRUE(QDir(folders["FITNESS"]).entryList(QDir::Files).isEmpty());
    } else {
      EXPECT_EQ(found("FITNESS"), "FITNESS");
      EXPECT_GT(eventsOf("FITNESS"), 0);
    }
    EXPECT_EQ(eventsOf("LEADS"), leadsEvents);
  }
}

// A deletion killed once the database's row was gone, before its record
// went: the next start asks nothing about a database that no longer exists
// and says that it is gone.
TEST_F(DeleteDatabase, ADeletionKilledAfterTheDatabaseWentAsksNothingAndSaysItIsGone) {
  const int leadsEvents = eventsOf("LEADS");
  QProcessEnvironment env;
  env.insert(QStringLiteral("OB_DATA"), data);
  env.insert(QStringLiteral("OB_DELETE"), QStringLiteral("FITNESS"));
  ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("DatabaseRace.DISABLED_Delete"), env, "deldb.rowgone"));
  ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(deldb::kRecordKind)).size(), 1);
  tblDatabase->refresh();
  ASSERT_EQ(found("FITNESS"), "");

  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  startup::FinishInterruptedWork();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(
      QStringLiteral("The deletion of the FITNESS database was interrupted after everything of it was deleted; the "
                     "FITNESS database is gone.")))
      << ui::testing::shownBoxes()[0].text.toStdString();
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  EXPECT_TRUE(recnosOf("FITNESS").empty());
  EXPECT_TRUE(QDir(folders["FITNESS"]).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(eventsOf("LEADS"), leadsEvents);
}

// Records naming files outside every letter folder (absolute, climbing out
// of one with "..", or relative to the working folder): the next start removes none of them, whether the
// deletion is finished or not; a file of the letter folder whose event is
// gone still goes.
TEST_F(DeleteDatabase, RecordsNamingFilesOutsideTheLetterFoldersRemoveNothingThere) {
  const QString victim = QDir(testenv::scratchDir()).filePath(QStringLiteral("victim.txt"));
  const QString climbing = folders["FITNESS"] + QStringLiteral("/../victim2.txt");
  const QString orphan = folders["FITNESS"] + QStringLiteral("/orphan.doc");
  // A relative name is taken from the working folder by nobody.
  const QString relative = QDir(testenv::scratchDir()).filePath(QStringLiteral("victim3.txt"));
  for (const QString& f : {victim, climbing, orphan, relative}) touch(f);
  const QString workingFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(testenv::scratchDir()));
  const QJsonArray files{common::LetterFileEntry(victim, QStringLiteral("victim.txt")),
                         common::LetterFileEntry(climbing, QStringLiteral("../victim2.txt")),
                         common::LetterFileEntry(QStringLiteral("victim3.txt"), QStringLiteral("victim3.txt")),
                         common::LetterFileEntry(orphan, QStringLiteral("orphan.doc"))};
  for (const char* kind : {deldb::kRecordKind, history::kDeleteRecordKind}) {
    SCOPED_TRACE(kind);
    touch(orphan);
    ASSERT_EQ(recordLeftByAnotherProgram(kind, files), 0);
    ui::testing::clearShownBoxes();
    if (std::string(kind) == deldb::kRecordKind) ui::testing::setNextAnswer(ui::IdNo);   // not finished
    ui::testing::setNextAnswer(ui::IdOk);
    startup::FinishInterruptedWork();
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(climbing));
    EXPECT_TRUE(QFile::exists(relative));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
  }
  QDir::setCurrent(workingFolder);
}

// A folder of a letter folder that is a link to a folder elsewhere when the
// start opens it, and swapped for a real folder of that name before the
// start checks where it lies: the folder opened lies outside every letter
// folder, so nothing in it is removed.
struct SwappedFolder {
  static inline QString link;
  static inline bool swapped = false;
  static void swap(const char* step) {
    if (swapped || std::string(step) != "letterfile.folderopened") return;
    swapped = true;
    QFile::remove(link);
    QDir().mkdir(link);
  }
};

TEST_F(DeleteDatabase, ALinkSwappedForAFolderAfterItWasOpenedRemovesNothingElsewhere) {
  SwappedFolder::link = folders["FITNESS"] + QStringLiteral("/sub");
  const QString elsewhere = QDir(testenv::scratchDir()).filePath(QStringLiteral("elsewhere"));
  const QString victim = elsewhere + QStringLiteral("/kept.doc");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const QJsonArray files{common::LetterFileEntry(SwappedFolder::link + QStringLiteral("/kept.doc"),
                                                 QStringLiteral("sub/kept.doc"))};
  for (const char* kind : {deldb::kRecordKind, history::kDeleteRecordKind}) {
    SCOPED_TRACE(kind);
    touch(victim);
    QDir().rmdir(SwappedFolder::link);   // the folder the last round swapped in
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(SwappedFolder::link).constData()),
              0);
    ASSERT_EQ(recordLeftByAnotherProgram(kind, files), 0);
    ui::testing::clearShownBoxes();
    if (std::string(kind) == deldb::kRecordKind) ui::testing::setNextAnswer(ui::IdNo);   // not finished
    ui::testing::setNextAnswer(ui::IdOk);
    SwappedFolder::swapped = false;
    testpoint::testing::setHandler(&SwappedFolder::swap);
    startup::FinishInterruptedWork();
    testpoint::testing::setHandler(nullptr);
    EXPECT_TRUE(SwappedFolder::swapped);
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
  }
}

// Letter files in a sub-folder of the letter folder, which another user
// swaps for a link while the deletion removes them: nothing outside the
// letter folder is removed, and the files left are reported.
TEST_F(DeleteDatabase, ALetterSubFolderSwappedForALinkMidwayRemovesNothingOutside) {
  const QString sub = folders["LEADS"] + QStringLiteral("/sub");
  const QString victims = QDir(testenv::scratchDir()).filePath(QStringLiteral("victims"));
  ASSERT_TRUE(QDir().mkpath(sub) && QDir().mkpath(victims));
  const std::string someone = *recnosOf("LEADS").begin();
  {
    auto ev = db->table("EVENT.DB");
    ev->open();
    for (int i = 0; i < 3; ++i) {
      const QString name = QStringLiteral("sub/deep%1.doc").arg(i);
      touch(folders["LEADS"] + QLatin1Char('/') + name);
      touch(victims + QStringLiteral("/deep%1.doc").arg(i));
      ev->append();
      ev->fieldByName("EventDate").setAsDate(dbe::Date{40000 + i});
      ev->fieldByName("EventTime").setAsTime(dbe::Time{3600000});
      ev->fieldByName("Recno").setAsString(someone);
      ev->fieldByName("Type").setAsString("LETTER");
      ev->fieldByName("Summary").setAsString(name.toStdString());
      ev->post();
    }
  }
  // Where the deletion has removed its first letter file, another user
  // renames the sub-folder and leaves a link to a folder of their choosing
  // in its place.
  testenv::AtStep swap("deldb.letterfile", [&] {
    ::rename(QFile::encodeName(sub).constData(), QFile::encodeName(sub + QStringLiteral("-moved")).constData());
    ::symlink(QFile::encodeName(victims).constData(), QFile::encodeName(sub).constData());
  });
  deldb::Outcome out;
  deldb::DeleteDatabase(*db, QStringLiteral("LEADS"), out);
  ASSERT_TRUE(swap.reached()) << "the deletion removed no letter file";
  EXPECT_EQ(QDir(victims).entryList(QDir::Files).size(), 3);
  // The files the link hid are named as not deleted; the database is gone.
  int named = 0;
  for (const QString& r : out.refusedLetterFiles) named += r.contains(QStringLiteral("/sub/deep")) ? 1 : 0;
  EXPECT_GE(named, 2) << out.refusedLetterFiles.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(found("LEADS"), "");
}

// Another program deleting the database OB_DELETE (run by the tests that
// meet it, or kill it, at a step of the deletion). With OB_RESULT, the rows
// it says it deleted go into that file: "<contacts> <events>".
TEST(DatabaseRace, DISABLED_Delete) {
  const QString data = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(data.isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  deldb::Outcome out;
  deldb::DeleteDatabase(db, qEnvironmentVariable("OB_DELETE"), out);
  if (qEnvironmentVariableIsSet("OB_RESULT")) {
    QFile f(qEnvironmentVariable("OB_RESULT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(out.contacts) + ' ' + QByteArray::number(out.events));
  }
}

// Another program that tries to delete an event of the database while the
// deletion runs (between two of its groups) is refused: the deletion holds
// every row it will delete, and counts each row it deleted once.
TEST_F(DeleteDatabase, EventsAnotherProgramTriesToDeleteMeanwhileStayTheDeletionsAndAreCountedOnce) {
  const auto fitness = recnosOf("FITNESS");
  const std::string someone = *fitness.begin();
  // More than one group of letters, so the deletion pauses between groups.
  addFitnessLetters(someone, 12000, "group");
  const int contactsBefore = int(fitness.size());
  const int eventsBefore = eventsOf("FITNESS");
  const QString result = QDir(testenv::scratchDir()).filePath(QStringLiteral("deletion.count"));
  QProcessEnvironment env;
  env.insert(QStringLiteral("OB_DATA"), data);
  env.insert(QStringLiteral("OB_DELETE"), QStringLiteral("FITNESS"));
  env.insert(QStringLiteral("OB_RESULT"), result);
  testenv::PausedCase deletion(QStringLiteral("DatabaseRace.DISABLED_Delete"), env, "deldb.letterfile");
  ASSERT_TRUE(deletion.paused());
  // Its first group is gone; this program tries to delete an event left:
  // the deletion holds every row it will delete, so the event is refused.
  bool refused = false;
  {
    dbe::Session::instance().setBusyTimeout(100);
    auto ev = db->table("EVENT.DB");
    ev->open();
    for (ev->first(); !ev->eof() && !fitness.count(str(*ev, "Recno"));) ev->next();
    ASSERT_FALSE(ev->eof());
    try {
      ev->deleteRecord();
    } catch (const dbe::RecordLocked&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  ASSERT_EQ(deletion.resume(), 0);
  QFile f(result);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> counts = f.readAll().split(' ');
  ASSERT_EQ(counts.size(), 2);
  EXPECT_EQ(counts[0].toInt(), contactsBefore);
  EXPECT_EQ(counts[1].toInt(), eventsBefore);
  EXPECT_EQ(eventsOf("FITNESS"), 0);
  EXPECT_EQ(found("FITNESS"), "");
}

// An import of three people into LEADS, as obimport runs it; true when it
// ran to its end.
bool importThreeIntoLeads(dbe::Database& db) {
  const QString source = QDir(testenv::scratchDir()).filePath(QStringLiteral("people.csv"));
  {
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write("\"Lee, Ann\",Acme Tools,Boston,MA,02101\r\n"
            "\"Stone, Bob\",,Ottawa,ON,K1A 0B1\r\n"
            "\"Young, Cy\",Young & Co,Chicago,IL,60601\r\n");
  }
  auto settingsTable = db.table("SETTINGS.DB");
  settingsTable->open();
  settingsTable->first();
  obimport::ResetMapping();
  obimport::ResetAcceptCounters();
  obimport::RandomByPercent = true;
  obimport::AcceptProbability = 1.0;
  int type = -1, count = -1;
  if (!obimport::DetectSourceType(source, type, count)) return false;
  int field = 0;
  for (const char* target : {"x3lastfirst", "Company", "City", "State", "Zip"})
    obimport::AssignSourceField(++field, QLatin1String(target));
  obimport::TargetDB = QStringLiteral("LEADS");
  auto contacts = db.table("CONTACT.DB");
  contacts->open();
  obimport::RecordImporter importer(*contacts, obimport::ReadImportSettings(*settingsTable));
  if (!importer.startReading()) return false;
  importer.importAll(false);
  obimport::CloseImportFiles();
  return !importer.stopped();
}

// The import of the test below, in a program of its own.
TEST(DatabaseRace, DISABLED_Import) {
  const QString data = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(data.isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  EXPECT_TRUE(importThreeIntoLeads(dbe::Session::instance().databaseAt(data.toStdString())));
  EXPECT_EQ(obimport::AcceptedCount, 3);
}

// obimport importing into a database while another program deletes it:
// an import that meets the deletion running imports nothing, says why, and
// its count is what stayed; a deletion that meets the import running is
// refused until the import is done.
TEST_F(DeleteDatabase, AnImportAndTheDeletionOfItsDatabaseKeepEachOtherOut) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("OB_DATA"), data);
  env.insert(QStringLiteral("OB_DELETE"), QStringLiteral("LEADS"));
  {
    testenv::PausedCase import(QStringLiteral("DatabaseRace.DISABLED_Import"), env, "import.record", 2);
    ASSERT_TRUE(import.paused());
    deldb::Outcome out;
    EXPECT_THROW(deldb::DeleteDatabase(*db, QStringLiteral("LEADS"), out), deldb::InUse);
    ASSERT_EQ(import.resume(), 0);
    EXPECT_EQ(found("LEADS"), "LEADS");
  }
  {
    testenv::PausedCase deletion(QStringLiteral("DatabaseRace.DISABLED_Delete"), env, "deldb.begun");
    ASSERT_TRUE(deletion.paused());
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(importThreeIntoLeads(*db));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              "The database LEADS was deleted by another user.  No more records will be imported.");
    EXPECT_EQ(obimport::AcceptedCount, 0);   // what stayed
    ASSERT_EQ(deletion.resume(), 0);
  }
  EXPECT_EQ(countBy("CONTACT.DB", "DB").count("LEADS"), 0u);
  EXPECT_EQ(found("LEADS"), "");
}

TEST_F(DeleteDatabase, CancelledSelectionLeavesDeleteDisabled) {
  TfrmDelDB dlg;
  dlg.selectDatabase = [] { return QString(); };
  dlg.btSelect->click();
  EXPECT_FALSE(dlg.btDelete->isEnabled());
  EXPECT_TRUE(dlg.Panel1->text().isEmpty());
}

}  // namespace
