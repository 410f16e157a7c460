// The start-up index repair and the first-run test.
#include "core/windows/Patch.h"
#include "core/windows/Startup.h"
#include "core/windows/Virgin.h"

#include "DataFolder.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

// Sets only the name and the fields; every other member of the definition keeps its default value.
dbe::IndexDef indexDef(const char* name, std::vector<std::string> fields) {
  dbe::IndexDef d;
  d.name = name;
  d.fields = std::move(fields);
  return d;
}

// Finds an index by name, ignoring case, in the table's current schema. It returns the first
// match, or nullopt when the table has no such index.
std::optional<dbe::IndexDef> findIndex(dbe::Database& db, const char* table, const char* name) {
  for (const dbe::IndexDef& ix : db.schema(table).indexes) {
    if (QString::fromStdString(ix.name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return ix;
  }
  return std::nullopt;
}

// Gives an empty string for a missing index, so the field comparisons fail with a readable value
// instead of dereferencing nothing.
QString fieldsOf(const std::optional<dbe::IndexDef>& ix) {
  return ix ? QString::fromStdString(ix->fieldsText()) : QString();
}

}  // namespace

TEST(IndexRepair, DroppedOrWrongIndexesAreBackAfterTheNextStart) {
  const QString data = testenv::makeDataFolder();
  {
    dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
    // Drops two contact indexes and one cities index, and replaces iRecno with a version that
    // lacks EventTime, so the start has both missing and wrong definitions to repair.
    db.deleteIndex("CONTACT.DB", "LastFirst");
    db.deleteIndex("CONTACT.DB", "LastFirstname");
    db.deleteIndex("CITIES.DB", "cityzip");
    db.deleteIndex("EVENT.DB", "iRecno");
    db.addIndex("EVENT.DB", indexDef("iRecno", {"Recno", "EventDate"}));
  }

  startup::StartupPieces pieces;
  pieces.quitAfterFirstShow = true;
  // A full start runs the index repair; it has to succeed before the schema is checked.
  ASSERT_EQ(startup::ProgramStartup(pieces), 0);

  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  const auto recno = findIndex(db, "EVENT.DB", "iRecno");
  // The repaired iRecno gains EventTime and is case-sensitive, unlike the two contact indexes.
  EXPECT_EQ(fieldsOf(recno), QStringLiteral("Recno;EventDate;EventTime"));
  EXPECT_FALSE(recno && recno->caseInsensitive);
  const auto lastFirst = findIndex(db, "CONTACT.DB", "LastFirst");
  // The fields are compared in upper case, so only their order and names matter, not how the
  // repair spelled them.
  EXPECT_EQ(fieldsOf(lastFirst).toUpper(), QStringLiteral("DB;LASTNAME;FIRSTNAME"));
  EXPECT_TRUE(lastFirst && lastFirst->caseInsensitive);
  const auto lastFirstname = findIndex(db, "CONTACT.DB", "LastFirstname");
  EXPECT_EQ(fieldsOf(lastFirstname).toUpper(), QStringLiteral("LASTNAME;FIRSTNAME"));
  EXPECT_TRUE(lastFirstname && lastFirstname->caseInsensitive);
  EXPECT_EQ(fieldsOf(findIndex(db, "CITIES.DB", "cityzip")), QStringLiteral("City;Zip"));

  // The repaired indexes work: the contacts of one logical database in name order.
  auto contacts = db.table("CONTACT.DB");
  contacts->setIndexName("LastFirst");
  contacts->open();
  // The range is on the index's first field, DB. Because the index ignores case, a lowercase key
  // still finds that database's contacts.
  contacts->setRange({std::string("leads")}, {std::string("leads")});
  EXPECT_GT(contacts->recordCount(), 0);
}

TEST(IndexRepair, BusyTableFailsClearlyAndLeavesCursorsOpenShared) {
  const QString data = testenv::makeDataFolder();
  const std::string folder = data.toStdString();
  const std::string stop = (testenv::scratchDir() + "/stop").toStdString();

  // The wrong index is made in a child of its own, so this process touches
  // the folder's locks only after the holder below has forked.
  if (const pid_t maker = fork(); maker == 0) {
    dbe::Database& db = dbe::Session::instance().databaseAt(folder);
    db.deleteIndex("EVENT.DB", "iRecno");
    db.addIndex("EVENT.DB", indexDef("iRecno", {"Recno", "EventDate"}));
    _exit(0);
  } else {
    int status = 0;
    waitpid(maker, &status, 0);
    // The child that made the wrong index must have exited with status 0 before the holder is
    // forked.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The holder writes one byte to this pipe once EVENT.DB is open, so the parent knows the table
  // is busy before it calls the repair.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    auto events = dbe::Session::instance().databaseAt(folder).table("EVENT.DB");
    events->open();
    (void)!write(fds[1], "r", 1);
    while (!std::filesystem::exists(stop)) usleep(10000);
    _exit(0);
  }
  pollfd p{fds[0], POLLIN, 0};
  char c;
  // Waits up to 20 seconds for the holder's byte; a timeout or a short read fails the test.
  ASSERT_TRUE(poll(&p, 1, 20000) == 1 && read(fds[0], &c, 1) == 1);

  // Registers the alias so that database("OMBRX") resolves to this folder, as it does in a real
  // start.
  dbe::AliasRegistry::add("OMBRX", "PARADOX", folder);
  dbe::Database& db = dbe::Session::instance().database("OMBRX");
  auto events = db.table("EVENT.DB");
  auto contacts = db.table("CONTACT.DB");
  events->open();
  contacts->open();
  // The repair throws TableBusy because the holder has EVENT.DB open. Both cursors must then be
  // back open in shared mode so the caller can go on using them.
  EXPECT_THROW(patch::PatchIndexes(*events, *contacts), dbe::TableBusy);
  EXPECT_TRUE(events->isOpen() && events->openMode() == dbe::OpenMode::Shared);
  EXPECT_TRUE(contacts->isOpen() && contacts->openMode() == dbe::OpenMode::Shared);

  // Creating the stop file lets the holder exit; it is then reaped before the second attempt.
  QFile(QString::fromStdString(stop)).open(QIODevice::WriteOnly);
  int status = 0;
  waitpid(holder, &status, 0);
  close(fds[0]);
  close(fds[1]);

  // Once the other program is gone the repair goes through.
  patch::PatchIndexes(*events, *contacts);
  EXPECT_EQ(fieldsOf(findIndex(db, "EVENT.DB", "iRecno")), QStringLiteral("Recno;EventDate;EventTime"));
  EXPECT_TRUE(events->isOpen());
}

TEST(FirstRun, OnlyTheUntouchedDeliveredInstallationIsAFirstRun) {
  const QString data = testenv::makeDataFolder();
  // The main table password is added so that the protected settings table opens.
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  auto databases = db.table("DATABASE.DB");
  auto settings = db.table("SETTINGS.DB");
  // The folder exactly as delivered counts as a first run.
  EXPECT_TRUE(virgin::IsFirstRun(*databases, *settings));

  // A settings file: set up already.
  {
    // An empty settings file is enough to mark the installation as set up; it is removed straight
    // after.
    QFile ini(utility::SettingsFilePath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(virgin::IsFirstRun(*databases, *settings));
  QFile::remove(utility::SettingsFilePath());

  // Descriptions compare without regard to case.
  databases->first();
  databases->edit();
  // The description is changed only in case, and the record still counts as delivered.
  databases->fieldByName("Description").setAsString("SAMPLE HEALTH CLUB DATABASE (DELETE)");
  databases->post();
  EXPECT_TRUE(virgin::IsFirstRun(*databases, *settings));

  // A third logical database.
  databases->append();
  // A third logical database means the installation is in use; deleting the record restores the
  // first-run answer.
  databases->fieldByName("DB").setAsString("THIRD");
  databases->fieldByName("Description").setAsString("Mine");
  databases->post();
  EXPECT_FALSE(virgin::IsFirstRun(*databases, *settings));
  databases->deleteRecord();
  EXPECT_TRUE(virgin::IsFirstRun(*databases, *settings));

  // A backup made today means the installation is in use; one from yesterday does not.
  common::SetClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 0)); });
  settings->edit();
  settings->fieldByName("DateBackup").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 3, 5))});
  settings->post();
  EXPECT_FALSE(virgin::IsFirstRun(*databases, *settings));
  settings->edit();
  settings->fieldByName("DateBackup").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 3, 4))});
  settings->post();
  EXPECT_TRUE(virgin::IsFirstRun(*databases, *settings));
  // Clears the fixed clock so that later tests use the real time.
  common::SetClock(nullptr);
}
