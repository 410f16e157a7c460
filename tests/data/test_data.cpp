// The delivered data folder: it builds from data/, every table matches its
// definition, the sample logical databases hang together, and the builder
// neither overwrites a data folder nor leaves a half-made one behind.
#include "DataFolder.h"
#include "Tables.h"
#include "TestEnv.h"
#include "core/DataFolder.h"
#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/sys/TestPoint.h"
#include "AtStep.h"
#include "Child.h"
#include "core/InstallSet.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// The day the delivered events are arranged around.
const dbe::Date kSampleDay{static_cast<int32_t>(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 4)))};

using testenv::openFolder;
using testenv::openTable;

std::string text(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

// Checksums of every file of a folder, to see that nothing changed.
std::map<QString, QByteArray> folderDigest(const QString& folder) {
  std::map<QString, QByteArray> out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::ReadOnly)) out[name] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }
  return out;
}

QString sourceRows() { return QDir(testenv::sourceDir()).filePath(QStringLiteral("data")); }

}  // namespace

TEST(Tables, NamesResolveWithoutRegardToCase) {
  EXPECT_EQ(tables::canonicalTableName("contact"), "CONTACT.DB");
  EXPECT_EQ(tables::canonicalTableName("Inet.db"), "INET.DB");
  EXPECT_EQ(tables::canonicalTableName("bitmaps.DB"), "BITMAPS.DB");
  EXPECT_EQ(tables::canonicalTableName("USERSON.DB"), "");
  EXPECT_EQ(tables::findTableSchema("nothing"), nullptr);
  EXPECT_THROW(tables::tableSchema("nothing.db"), dbe::TableNotFound);
  EXPECT_EQ(tables::coreTableNames().size(), 13u);
  EXPECT_TRUE(tables::tableSchema("settings").passwordProtected);
}

// Every table of the delivered folder exists, opens, and has exactly the
// structure core/Tables declares.
TEST(DataFolder, EveryTableMatchesItsDefinition) {
  const QString folder = testenv::makeDataFolder();
  ASSERT_FALSE(folder.isEmpty());
  dbe::Database& db = openFolder(folder);
  for (const std::string& name : tables::coreTableNames()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(db.tableExists(name));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QString::fromStdString(name))));
    const dbe::TableSchema& want = tables::tableSchema(name);
    const dbe::TableSchema got = db.schema(name);
    ASSERT_EQ(got.fields.size(), want.fields.size());
    for (size_t i = 0; i < want.fields.size(); ++i) {
      EXPECT_EQ(got.fields[i].name, want.fields[i].name);
      EXPECT_EQ(got.fields[i].type, want.fields[i].type) << want.fields[i].name;
      EXPECT_EQ(got.fields[i].size, want.fields[i].size) << want.fields[i].name;
      EXPECT_EQ(got.fields[i].required, want.fields[i].required) << want.fields[i].name;
    }
    EXPECT_EQ(got.keyFieldCount, want.keyFieldCount);
    EXPECT_EQ(got.passwordProtected, want.passwordProtected);
    ASSERT_EQ(got.indexes.size(), want.indexes.size());
    for (size_t i = 0; i < want.indexes.size(); ++i) {
      EXPECT_EQ(got.indexes[i].name, want.indexes[i].name);
      EXPECT_EQ(got.indexes[i].fieldsText(), want.indexes[i].fieldsText());
      EXPECT_EQ(got.indexes[i].caseInsensitive, want.indexes[i].caseInsensitive) << want.indexes[i].name;
      EXPECT_EQ(got.indexes[i].unique, want.indexes[i].unique) << want.indexes[i].name;
    }
    auto cur = openTable(db, name);
    if (name != tables::kFiles) {
      EXPECT_GT(cur->recordCount(), 0);
    }
  }
  EXPECT_EQ(openTable(db, tables::kSettings)->recordCount(), 1);
}

// The two sample logical databases, as the first-run test expects them, with
// their contacts, events, keys and pictures hanging together.
TEST(DataFolder, SampleDatabasesHangTogether) {
  const QString folder = testenv::makeDataFolder();
  ASSERT_FALSE(folder.isEmpty());
  dbe::Database& db = openFolder(folder);

  auto dbs = openTable(db, tables::kDatabase);
  ASSERT_EQ(dbs->recordCount(), 2);
  dbs->first();
  EXPECT_EQ(text(*dbs, "DB"), "FITNESS");
  EXPECT_EQ(text(*dbs, "Description"), "Sample Health Club Database (delete)");
  dbs->next();
  EXPECT_EQ(text(*dbs, "DB"), "LEADS");
  EXPECT_EQ(text(*dbs, "Description"), "Sample Leads Database (delete)");
  auto settings = openTable(db, tables::kSettings);
  settings->first();
  EXPECT_TRUE(settings->fieldByName("DateBackup").isNull());   // no backup yet: first run

  // Contacts: each in one of the two databases, with a well-formed key made
  // from the date and time it was added.
  const QRegularExpression keyShape(QStringLiteral("^[A-Z0-9]{1,8}([0-9]{6})([0-9]{7})$"));
  std::map<std::string, int> perDb;
  std::set<std::string> keys;
  auto contacts = openTable(db, tables::kContact);
  for (contacts->first(); !contacts->eof(); contacts->next()) {
    const std::string key = text(*contacts, "Recno");
    SCOPED_TRACE(key);
    ++perDb[text(*contacts, "DB")];
    EXPECT_TRUE(keys.insert(key).second);
    const auto m = keyShape.match(QString::fromStdString(key));
    ASSERT_TRUE(m.hasMatch());
    const QDate added = QDate(1899, 12, 30).addDays(contacts->fieldByName("DateAdded").asDate().day);
    EXPECT_EQ(m.captured(1), added.toString(QStringLiteral("yyMMdd")));
    const int64_t ms = contacts->fieldByName("TimeAdded").asTime().ms;
    EXPECT_EQ(m.captured(2), QString::asprintf("%0.7f", double(ms) / 86400000.0).mid(2));
  }
  EXPECT_EQ(perDb.size(), 2u);
  EXPECT_GE(perDb["FITNESS"], 25);
  EXPECT_GE(perDb["LEADS"], 25);

  // Events: each names an existing contact; history lies before the sample
  // day, open items on it or after it; every kind has its picture.
  auto pictures = openTable(db, tables::kBitmaps);
  std::set<std::string> kinds;
  int done = 0, open = 0;
  auto events = openTable(db, tables::kEvent);
  for (events->first(); !events->eof(); events->next()) {
    const std::string recno = text(*events, "Recno");
    SCOPED_TRACE(recno + " " + text(*events, "Type"));
    EXPECT_TRUE(keys.count(recno));
    kinds.insert(text(*events, "Type"));
    const bool completed = events->fieldByName("Completed").asBoolean();
    (completed ? done : open)++;
    if (completed) {
      EXPECT_LT(events->fieldByName("EventDate").asDate(), kSampleDay);
    } else {
      EXPECT_GE(events->fieldByName("EventDate").asDate(), kSampleDay);
    }
  }
  EXPECT_GE(done, 5);
  EXPECT_GE(open, 5);
  kinds.insert("ATTEMPT");
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    ASSERT_TRUE(pictures->findKey({dbe::Value(kind)}));
    const dbe::Blob png = pictures->fieldByName("EventBitMap").asBlob();
    QImage image;
    EXPECT_TRUE(image.loadFromData(png.data(), int(png.size())));
    EXPECT_FALSE(image.isNull());
  }
}

// A contact's letter counter starts the next letter's name search, and the
// sample letters have no files: the counter stands past every counter its
// sample letters used, so a new letter never takes a name an event holds.
TEST(DataFolder, LetterCountersStandPastTheSampleLetters) {
  const QString folder = testenv::makeDataFolder();
  ASSERT_FALSE(folder.isEmpty());
  dbe::Database& db = openFolder(folder);
  std::map<std::string, int> lastUsed;
  auto events = openTable(db, tables::kEvent);
  const QRegularExpression counter(QStringLiteral("\\.([0-9]{3})$"));
  for (events->first(); !events->eof(); events->next()) {
    if (text(*events, "Type") != "LETTER") continue;
    const auto m = counter.match(QString::fromStdString(text(*events, "Summary")));
    if (!m.hasMatch()) continue;
    int& last = lastUsed[text(*events, "Recno")];
    last = std::max(last, m.captured(1).toInt());
  }
  ASSERT_FALSE(lastUsed.empty());
  auto contacts = openTable(db, tables::kContact);
  for (const auto& [recno, used] : lastUsed) {
    SCOPED_TRACE(recno);
    ASSERT_TRUE(contacts->findKey({dbe::Value(recno)}));
    EXPECT_GT(contacts->fieldByName("LastLetterNo").asInteger(), used);
  }
}

// The builder never overwrites tables and leaves nothing half-made.
TEST(DataFolder, ExistingTablesAreNeverOverwritten) {
  const QString folder = testenv::makeDataFolder();
  ASSERT_FALSE(folder.isEmpty());
  const auto before = folderDigest(folder);
  QString error;
  EXPECT_FALSE(datafolder::makeDataFolder(sourceRows(), folder, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("already holds tables"))) << error.toStdString();
  EXPECT_EQ(folderDigest(folder), before);

  // One stray table file in any case is enough to refuse.
  const QString other = QDir(testenv::scratchDir()).filePath(QStringLiteral("other"));
  QDir().mkpath(other);
  QFile stray(QDir(other).filePath(QStringLiteral("contact.db")));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write("not a table");
  stray.close();
  EXPECT_FALSE(datafolder::makeDataFolder(sourceRows(), other, &error));
  EXPECT_EQ(QDir(other).entryList(QDir::Files).size(), 1);

  // An existing folder without tables is filled, its other files kept.
  const QString empty = QDir(testenv::scratchDir()).filePath(QStringLiteral("empty"));
  QDir().mkpath(empty);
  QFile keep(QDir(empty).filePath(QStringLiteral("NOSAFE.TXT")));
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  ASSERT_TRUE(datafolder::makeDataFolder(sourceRows(), empty, &error)) << error.toStdString();
  EXPECT_TRUE(QFile::exists(QDir(empty).filePath(QStringLiteral("CONTACT.DB"))));
  EXPECT_TRUE(QFile::exists(QDir(empty).filePath(QStringLiteral("NOSAFE.TXT"))));
}

// A bad delivered row stops the build with the file and line, and no data
// folder appears.
TEST(DataFolder, BadRowsStopTheBuild) {
  struct Case {
    const char* file;
    const char* append;   // added to the file's end
    const char* message;  // expected in the error
  };
  const Case cases[] = {
      {"EXCHANGE.csv", "5551,F\n", "EXCHANGE.csv line 7"},            // wider than 3 characters
      {"EXCHANGE.csv", "555,F\n", "EXCHANGE.csv line 7"},             // duplicate key
      {"EXCHANGE.csv", "556,Y\n", "not a logical"},                   // bad logical
      {"FILES.csv", "/f,a.rtf,0,0,x,2024-02-30,10:00:00\n", "not a date"},
      {"FILES.csv", "/f,a.rtf,0,0,x,2024-02-03,25:00:00\n", "not a time"},
      {"INET.csv", "\"Unclosed,https://x,+,T,F\n", "never closed"},
      {"LATLONG.csv", "99999,1\n", "cells where the header names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.append);
    const QString src = QDir(testenv::scratchDir()).filePath(QStringLiteral("rows"));
    QDir(src).removeRecursively();
    QDir().mkpath(src + QStringLiteral("/bitmaps"));
    for (const QString& sub : {QString(), QStringLiteral("bitmaps")}) {
      const QDir from(QDir(sourceRows()).filePath(sub));
      for (const QString& name : from.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(from.filePath(name), QDir(QDir(src).filePath(sub)).filePath(name)));
      }
    }
    QFile f(QDir(src).filePath(QString::fromLatin1(c.file)));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(c.append);
    f.close();

    const QString target = QDir(testenv::scratchDir()).filePath(QStringLiteral("target"));
    QString error;
    EXPECT_FALSE(datafolder::makeDataFolder(src, target, &error));
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // No work folder is left beside the target either.
    EXPECT_EQ(QDir(testenv::scratchDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("rows")});
  }
}

namespace {

// Another user of the folder the data folder is made in: at the step given,
// the work folder is renamed and a link to `target` put in its place.
struct WorkSwap {
  std::string step, parent, prefix, target;
  bool done = false;
};
WorkSwap g_workSwap;
void swapWorkFolder(const char* step) {
  if (g_workSwap.done || g_workSwap.step != step) return;
  for (const QString& name : QDir(QString::fromStdString(g_workSwap.parent))
                                 .entryList({QString::fromStdString(g_workSwap.prefix) + "*"},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const std::string at = g_workSwap.parent + "/" + name.toStdString();
    ::rename(at.c_str(), (g_workSwap.parent + "/moved-away").c_str());
    g_workSwap.done = ::symlink(g_workSwap.target.c_str(), at.c_str()) == 0;
  }
}

}  // namespace

// The work folder of a first start swapped for a link to a folder of the
// user's before the tables go in, after they are written, or just before it
// is moved into place: the linked folder gets no table and keeps its mode,
// no link becomes the data folder, and the build says why it stopped.
TEST(DataFolder, AWorkFolderSwappedForALinkLeavesTheLinkedFolderAsItWas) {
  const QString fixtures = QDir(testenv::sourceDir()).filePath(QStringLiteral("tests/fixtures/data"));
  for (const char* step : {"datafolder.made", "datafolder.built", "datafolder.move"}) {
    SCOPED_TRACE(step);
    const QString base = QDir(testenv::scratchDir()).filePath(QString::fromLatin1(step));
    const QString home = base + QStringLiteral("/home"), parent = base + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(parent));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    QFile own(home + QStringLiteral("/CONTACT.DB"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own file");
    own.close();
    const auto before = folderDigest(home);

    g_workSwap = {step, QFile::encodeName(parent).toStdString(), ".newdata-", QFile::encodeName(home).toStdString()};
    testpoint::testing::setHandler(&swapWorkFolder);
    QString error;
    const bool made = datafolder::makeDataFolder(sourceRows(), parent + QStringLiteral("/data"), &error, fixtures);
    testpoint::testing::setHandler(nullptr);
    ASSERT_TRUE(g_workSwap.done);
    EXPECT_FALSE(made);
    EXPECT_TRUE(error.contains(QStringLiteral("was replaced by another entry while the tables were made in it; nothing "
                                              "was put in place.")))
        << error.toStdString();
    EXPECT_EQ(folderDigest(home), before);
    EXPECT_EQ(QFileInfo(home).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo(parent + QStringLiteral("/data")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/data")));
  }
}

// The new data folder's mode is set on the folder made, not on whatever its
// name leads to: a folder of the user's linked in its place keeps its own.
TEST(DataFolder, TheNewFoldersModeIsSetOnTheFolderMadeNotThroughItsName) {
  const QString fixtures = QDir(testenv::sourceDir()).filePath(QStringLiteral("tests/fixtures/data"));
  const QString home = testenv::scratchDir() + QStringLiteral("/home"), parent = testenv::scratchDir() + QStringLiteral("/shared");
  ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(parent));
  ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
  // Another user of the folder the data folder is made in, once it is in
  // place: it is renamed and a link to `home` put under its name.
  const QByteArray placed = QFile::encodeName(parent + QStringLiteral("/data"));
  testenv::AtStep swap("datafolder.placed", [&] {
    ::rename(placed.constData(), (placed + "-moved").constData());
    ::symlink(QFile::encodeName(home).constData(), placed.constData());
  });
  QString error;
  const mode_t mask = ::umask(022);
  const bool made = datafolder::makeDataFolder(sourceRows(), parent + QStringLiteral("/data"), &error, fixtures);
  ::umask(mask);
  ASSERT_TRUE(swap.reached()) << "the step was not reached";
  EXPECT_TRUE(made) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(home).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(QFile::encodeName(parent + QStringLiteral("/data-moved")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// A data folder made in a folder whose group shares what is made in it
// (set-group-ID) keeps that sharing; it and its tables are made as any new
// folder and file of the user's, as the umask gives them.
TEST(DataFolder, TheNewFolderAndItsTablesFollowTheUmaskAndKeepTheGroupsSharing) {
  const QString fixtures = QDir(testenv::sourceDir()).filePath(QStringLiteral("tests/fixtures/data"));
  for (const mode_t mask : {mode_t(002), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const QString parent = testenv::scratchDir() + QStringLiteral("/group%1").arg(mask);
    ASSERT_TRUE(QDir().mkpath(parent));
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 02775), 0);
    const QString data = parent + QStringLiteral("/data");
    QString error;
    const mode_t old = ::umask(mask);
    const bool made = datafolder::makeDataFolder(sourceRows(), data, &error, fixtures);
    ::umask(old);
    ASSERT_TRUE(made) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, (0777 & ~mask) | S_ISGID);
    const QStringList tables = QDir(data).entryList({QStringLiteral("*.db")}, QDir::Files);
    ASSERT_FALSE(tables.isEmpty());
    for (const QString& name : tables) {
      SCOPED_TRACE(name.toStdString());
      ASSERT_EQ(::stat(QFile::encodeName(data + QLatin1Char('/') + name).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
  }
}

namespace {

QStringList entriesOf(const QString& folder) {
  QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  out.sort();
  return out;
}

// A pid no process has.
qint64 deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

// A first start killed while it builds the data folder leaves its work
// folder beside it; the next start, which clears the program folder of what
// ended runs left, removes it. A build that still runs keeps its own, and
// what only looks like one (a link, another user's folder) stays.
TEST(DataFolder, TheNextStartRemovesTheWorkFolderOfAKilledBuild) {
  const QString fixtures = QDir(testenv::sourceDir()).filePath(QStringLiteral("tests/fixtures/data"));
  const QString parent = testenv::scratchDir() + QStringLiteral("/killed"), outside = testenv::scratchDir() + "/outside";
  ASSERT_TRUE(QDir().mkpath(parent) && QDir().mkpath(outside));
  QFile keep(outside + "/keep");
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.write("not the build's");
  keep.close();
  const auto build = [&](int fd) {
    testenv::stopChildAt(fd, "datafolder.built");
    QString error;
    return datafolder::makeDataFolder(sourceRows(), parent + QStringLiteral("/data"), &error, fixtures) ? 0 : 1;
  };
  testenv::Child killed(build);
  ASSERT_TRUE(killed.killAtItsStep());
  const QStringList left = entriesOf(parent);
  ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();

  testenv::Child running(build);
  ASSERT_TRUE(running.waitNote());   // another start, its tables written, not yet in place
  QStringList stays = entriesOf(parent);
  stays.removeAll(left[0]);
  ASSERT_EQ(stays.size(), 1);
  const QString dead = QString::number(deadPid());
  const QString link = ".newdata-" + dead + "-Link01", theirs = ".newdata-" + dead + "-Their1";
  ASSERT_TRUE(QFile::link(outside, parent + "/" + link));
  stays << link;
  if (::geteuid() == 0) {
    ASSERT_TRUE(QDir().mkdir(parent + "/" + theirs));
    ASSERT_EQ(::chmod(QFile::encodeName(parent + "/" + theirs).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(parent + "/" + theirs).constData(), 65534, 65534), 0);
    stays << theirs;
  }
  stays.sort();

  installset::RemoveStaleLeftovers(parent);   // as every program's start does with the program folder
  EXPECT_EQ(entriesOf(parent).join(' ').toStdString(), stays.join(' ').toStdString());
  EXPECT_EQ(entriesOf(outside), QStringList{"keep"});
  running.kill();
}

// The build reads the umask without setting it, even for a moment: the
// mask is the whole program's, and another thread making a file meanwhile
// would make it open to everyone.
TEST(DataFolder, TheBuildReadsTheUmaskWithoutSettingIt) {
  const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
  ASSERT_FALSE(strace.isEmpty()) << "strace is not installed: this test watches the build's calls with it";
  const QString log = testenv::scratchDir() + QStringLiteral("/umask.log");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OB_TARGET"), testenv::scratchDir() + QStringLiteral("/watched/data"));
  p.setProcessEnvironment(env);
  p.start(strace, {QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=umask"), QStringLiteral("-o"), log,
                   QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=DataFolder.DISABLED_Build"),
                   QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
  ASSERT_TRUE(QFileInfo::exists(testenv::scratchDir() + QStringLiteral("/watched/data/CONTACT.DB")));
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList calls;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.contains("umask(")) calls << QString::fromUtf8(line);
  EXPECT_TRUE(calls.isEmpty()) << calls.join('\n').toStdString();
}

// The build watched by the test above.
TEST(DataFolder, DISABLED_Build) {
  const QString fixtures = QDir(testenv::sourceDir()).filePath(QStringLiteral("tests/fixtures/data"));
  QString error;
  ASSERT_TRUE(datafolder::makeDataFolder(sourceRows(), qEnvironmentVariable("OB_TARGET"), &error, fixtures))
      << error.toStdString();
}
