// The daily safe copy: which files go into SAFE, consistent table copies
// while another program writes, once a day, the switch file and the space
// test.
//
// Other programs are played by forked children that use only the engine.
// The parent must not touch the data folder's locks before forking (a child
// would share its lock-file description), so each child is started before
// the parent's first engine call on that folder.
#include "core/windows/Safemode.h"

#include "Child.h"
#include "DataFolder.h"
#include "PlantedLink.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Disk.h"
#include "platform/sys/OpenFolder.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

const QStringList kSafeTables = {"CONTACT.DB", "DATABASE.DB", "EVENT.DB", "FILES.DB",
                                 "INET.DB",    "POPUP.DB",    "SELECT.DB", "SETTINGS.DB"};

// Another program on the data folder: runs `body` in a child process, which
// reports readiness with a note.
using OtherProgram = testenv::Child;

QString dataWithAlias() {
  const QString data = testenv::makeDataFolder();
  dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
  return data;
}

QStringList safeFiles(const QString& data) {
  return QDir(data + "/SAFE").entryList(QDir::Files, QDir::Name);
}

QString integrity(const QString& file) {
  sqlite3* db = nullptr;
  QString result = QStringLiteral("cannot open");
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

// Rows of EVENT.DB written by the other program, and all others.
std::pair<int, int> eventRows(const QString& folder) {
  auto events = dbe::Session::instance().databaseAt(folder.toStdString()).table("EVENT.DB");
  events->open();
  int writer = 0, other = 0;
  events->first();
  if (events->isEmpty()) return {0, 0};
  do {
    (events->fieldByName("Recno").asString() == "WRITER" ? writer : other)++;
  } while (events->next());
  return {writer, other};
}

}  // namespace

TEST(SafeCopy, FirstStartOfDayCopiesConsistentTablesWhileAnotherProgramWrites) {
  const QString data = dataWithAlias();
  const std::string folder = data.toStdString();
  const std::string stop = (testenv::scratchDir() + "/stop").toStdString();

  OtherProgram writer([&](int readyFd) {
    auto events = dbe::Session::instance().databaseAt(folder).table("EVENT.DB");
    auto contacts = dbe::Session::instance().databaseAt(folder).table("CONTACT.DB");
    events->open();
    contacts->open();
    for (int i = 0; i < 200000 && !std::filesystem::exists(stop); ++i) {
      events->append();
      events->fieldByName("EventDate").setAsDate(dbe::Date{60000 + i / 80000});
      events->fieldByName("EventTime").setAsTime(dbe::Time{(i % 80000) * 1000});
      events->fieldByName("Recno").setAsString("WRITER");
      events->fieldByName("Type").setAsString("CALL");
      events->post();
      contacts->append();
      contacts->fieldByName("Recno").setAsString("WRITER" + std::to_string(i));
      contacts->fieldByName("DB").setAsString("LEADS");
      contacts->post();
      if (i == 0) OtherProgram::note(readyFd);
    }
    return 0;
  });
  ASSERT_TRUE(writer.waitNote());

  const bool ran = safemode::SafeModeBackup([](const QString&) { return qint64(-1); });
  QFile(QString::fromStdString(stop)).open(QIODevice::WriteOnly);
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_TRUE(ran);

  EXPECT_EQ(safeFiles(data), kSafeTables);
  for (const QString& name : kSafeTables) EXPECT_EQ(integrity(data + "/SAFE/" + name), "ok") << name.toStdString();

  const auto [copiedWriter, copiedOther] = eventRows(data + "/SAFE");
  const auto [finalWriter, finalOther] = eventRows(data);
  EXPECT_GE(copiedWriter, 1);
  EXPECT_LE(copiedWriter, finalWriter);
  EXPECT_EQ(copiedOther, finalOther);

  // The copies open as tables, the password-protected one with its password.
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  auto settings = dbe::Session::instance().databaseAt((data + "/SAFE").toStdString()).table("SETTINGS.DB");
  settings->open();
  EXPECT_EQ(settings->recordCount(), 1);
}

TEST(SafeCopy, GroupWithoutFilesDoesNotStopTheOthersAndOnceADay) {
  const QString data = dataWithAlias();
  ASSERT_TRUE(QFile::remove(data + "/INET.DB"));

  EXPECT_TRUE(safemode::SafeModeBackup());
  QStringList expected = kSafeTables;
  expected.removeAll("INET.DB");
  EXPECT_EQ(safeFiles(data), expected);

  // A second start the same day copies nothing.
  ASSERT_TRUE(QFile::remove(data + "/SAFE/EVENT.DB"));
  EXPECT_FALSE(safemode::SafeModeBackup());
  EXPECT_FALSE(QFile::exists(data + "/SAFE/EVENT.DB"));

  // A copy of the contact table dated yesterday: the next start copies again.
  QFile marker(data + "/SAFE/CONTACT.DB");
  ASSERT_TRUE(marker.open(QIODevice::ReadWrite));
  ASSERT_TRUE(marker.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  marker.close();
  EXPECT_TRUE(safemode::SafeModeBackup());
  EXPECT_TRUE(QFile::exists(data + "/SAFE/EVENT.DB"));
  EXPECT_TRUE(safemode::FileDatedToday(data + "/SAFE/CONTACT.DB"));
}

TEST(SafeCopy, SwitchFileInAnyLetterCaseTurnsItOff) {
  const QString data = dataWithAlias();
  for (const char* name : {"NOSAFE.TXT", "nosafe.txt", "NoSafe.Txt"}) {
    QFile sw(data + "/" + name);
    ASSERT_TRUE(sw.open(QIODevice::WriteOnly));
    sw.close();
    EXPECT_FALSE(safemode::SafeModeBackup()) << name;
    EXPECT_FALSE(QDir(data + "/SAFE").exists()) << name;
    sw.remove();
  }
  EXPECT_TRUE(safemode::SafeModeBackup());
}

TEST(SafeCopy, TooLittleSpaceIsReportedAndNothingCopied) {
  const QString data = dataWithAlias();
  const qint64 need = safemode::FolderSizeInKB(data);
  ASSERT_GT(need, 2);
  QString volume = sys::mountPoint(data);
  if (volume.isEmpty()) volume = data;

  // Too little room, or a full disk (nothing free): the warning, and nothing copied.
  for (const qint64 kb : {qint64(1), qint64(0)}) {
    SCOPED_TRACE(kb);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(safemode::SafeModeBackup([kb](const QString&) { return kb * 1024; }));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes().at(0).text,
              QStringLiteral("Cannot use SAFE mode backup ... not enough disk space available. Free up at least %1K "
                             "on the volume mounted at %2. To disable Safe mode, create a file called NOSAFE.TXT in "
                             "the %3 directory.")
                  .arg(need - kb)
                  .arg(volume, data));
    EXPECT_EQ(ui::testing::shownBoxes().at(0).icon, ui::Icon::Error);
    EXPECT_FALSE(QDir(data + "/SAFE").exists());
  }

  // Just enough space, or a volume that cannot tell: the copy is made.
  EXPECT_TRUE(safemode::SafeModeBackup([need](const QString&) { return need * 1024; }));
  ASSERT_TRUE(QDir(data + "/SAFE").removeRecursively());
  EXPECT_TRUE(safemode::SafeModeBackup([](const QString&) { return qint64(-1); }));

  // Yesterday's copies on a disk that has filled since: they stay as they are.
  for (const QString& name : safeFiles(data)) {
    QFile copy(data + "/SAFE/" + name);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  }
  const auto stamps = [&data] {
    QStringList out;
    for (const QFileInfo& f : QDir(data + "/SAFE").entryInfoList(QDir::Files, QDir::Name))
      out << f.fileName() + " " + f.lastModified().toString(Qt::ISODateWithMs) + " " + QString::number(f.size());
    return out;
  };
  const QStringList yesterday = stamps();
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(safemode::SafeModeBackup([](const QString&) { return qint64(0); }));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().at(0).text.startsWith("Cannot use SAFE mode backup"));
  EXPECT_EQ(stamps(), yesterday);
}

TEST(SafeCopy, PassesOverCitiesAndTablesAnotherProgramHoldsExclusively) {
  const QString data = dataWithAlias();
  const std::string folder = data.toStdString();
  const std::string stop = (testenv::scratchDir() + "/stop").toStdString();
  OtherProgram holder([&](int readyFd) {
    auto events = dbe::Session::instance().databaseAt(folder).table("EVENT.DB");
    events->open(dbe::OpenMode::Exclusive);
    OtherProgram::note(readyFd);
    while (!std::filesystem::exists(stop)) usleep(10000);
    return 0;
  });
  ASSERT_TRUE(holder.waitNote());

  const sys::OpenFolder dataDir = sys::OpenFolder::open(folder);
  const sys::OpenFolder safe = safemode::OpenSafeFolder(dataDir);
  ASSERT_TRUE(safe.ok());
  EXPECT_TRUE(safemode::CopySafeGroup(data, dataDir, safe, "*.db"));
  EXPECT_FALSE(safemode::CopySafeGroup(data, dataDir, safe, "contact.mb"));
  QFile(QString::fromStdString(stop)).open(QIODevice::WriteOnly);
  EXPECT_EQ(holder.finish(), 0);

  const QStringList copied = safeFiles(data);
  EXPECT_FALSE(copied.contains("CITIES.DB"));
  EXPECT_FALSE(copied.contains("EVENT.DB"));
  EXPECT_TRUE(copied.contains("CONTACT.DB"));
  EXPECT_TRUE(copied.contains("LATLONG.DB"));
  EXPECT_FALSE(copied.contains("OMBRX.LCK"));
}

// The data folder is shared: a link another user put in SAFE under a copy's
// name is replaced by the copy, a table's and a plain file's alike, never
// written through; the user's own link is copied through; a SAFE that is
// another user's link gets nothing.
TEST(SafeCopy, LinksAnotherUserPutInSafeAreReplacedNotWrittenThrough) {
  const QString data = dataWithAlias();
  {
    QFile notes(data + "/INET.TXT");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("inet notes");
  }
  const auto noLimit = [](const QString&) { return qint64(-1); };
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    ASSERT_TRUE(QDir(data + "/SAFE").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(data + "/SAFE"));
    const testenv::PlantedLink text(data + "/SAFE/INET.TXT", c.to, c.owner);
    const testenv::PlantedLink table(data + "/SAFE/EVENT.DB", c.to, c.owner);
    ASSERT_TRUE(text.ok() && table.ok()) << text.what();
    SCOPED_TRACE(text.what());
    EXPECT_TRUE(safemode::SafeModeBackup(noLimit));
    EXPECT_TRUE(text.saveWentRight("inet notes"));
    // A table's copy takes its name in SAFE itself.
    EXPECT_TRUE(table.heldOff());
    EXPECT_EQ(integrity(data + "/SAFE/EVENT.DB"), "ok");
  }

  // SAFE itself another user's link.
  if (!testenv::PlantedLink::othersCanBePlanted()) GTEST_SKIP() << "a link of another user needs root to be made here";
  ASSERT_TRUE(QDir(data + "/SAFE").removeRecursively());
  const QString outside = testenv::scratchDir() + "/their-folder";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(data + "/SAFE").constData()), 0);
  ASSERT_EQ(::lchown(QFile::encodeName(data + "/SAFE").constData(), 12345, 12345), 0);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(safemode::SafeModeBackup(noLimit));
  EXPECT_TRUE(QDir(outside).isEmpty());
  // Said, since no backup is made while the link stays.
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().at(0).text,
            QStringLiteral("The daily safe backup was not made: %1/SAFE is a link or not a folder, and is never "
                           "followed.  Move it away so that the next start can make the backup.")
                .arg(data));
}
