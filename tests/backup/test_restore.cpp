// Restores that keep the data whole: every staged table checked before the
// data folder changes, the set installed all or nothing (also when the
// program is killed midway), room checked before unpacking, and leftovers
// of runs that were killed removed by the next run.
#include "BackupFixture.h"
#include "Child.h"
#include "DataFolder.h"
#include "Tables.h"
#include "backup/Backgen.h"
#include "backup/Backgen97.h"
#include "core/InstallSet.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlite3.h>

#include <csignal>
#include <random>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using backuptest::backedUpTo;
using backuptest::boxTexts;
using backuptest::readFile;
using backuptest::tableRows;
using backuptest::tree;
using backuptest::writeFile;

namespace {

using BackupRun = backuptest::BackupRun;

// The work files a restore or backup leaves in a folder.
QStringList workFiles(const QString& folder) {
  QStringList out = QDir(folder).entryList({".ob*", "*-journal", "*.part*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
  out.removeAll(oprecord::LockFileName());   // the user's lock for records of work in progress stays
  return out;
}

// When the file was last written, as the programs show a time.
QString writtenAt(const QString& path) {
  const QDateTime t = QFileInfo(path).lastModified();
  return t.date().toString(utility::ShortDateFormat()) + " " + t.time().toString(utility::LongTimeFormat());
}

// A pid no process has.
qint64 deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST_F(BackupRun, UnusableTablesInTheDataArchiveChangeNothing) {
  ASSERT_EQ(backgen::BackupDataFiles(*db, (QDir().mkpath(target), target), false, {}), backgen::StepResult::Done);
  const QString good = scratch + "/good";
  ASSERT_TRUE(archive::extractAll(target + "/obback.zip", (QDir().mkpath(good), good)).ok());
  QByteArray damaged = readFile(good + "/CONTACT.DB");
  for (int i = 4096; i < 3 * 4096 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(0x5a);
  // Damage only the page check finds: the table opens and its structure is
  // read, but its last pages hold rubbish.
  QByteArray damagedLate = readFile(good + "/CONTACT.DB");
  ASSERT_GE(damagedLate.size(), 8 * 4096);
  for (qsizetype i = damagedLate.size() - 2 * 4096; i < damagedLate.size(); ++i) damagedLate[i] = static_cast<char>(0x5a);
  {
    // A table of the right name whose structure lacks what the programs need.
    dbe::Database& other = dbe::Session::instance().databaseAt((QDir().mkpath(scratch + "/thin"), scratch + "/thin").toStdString());
    dbe::TableSchema thin;
    thin.fields = {{"Recno", dbe::FieldType::Alpha, 21}};
    thin.keyFieldCount = 1;
    other.createTable("CONTACT.DB", thin);
  }

  // The good contact table with SQL run on a copy of it: objects the
  // engine never makes, or one of its own defined otherwise.
  const auto altered = [&](const char* sql) {
    const QString copy = scratch + "/altered.db";
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(good + "/CONTACT.DB", copy));
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(copy.toUtf8().constData(), &h), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(h);
    return readFile(copy);
  };

  struct Case {
    const char* what;
    QByteArray bytes;
    const char* why;
  };
  const QList<Case> cases = {
      {"a trigger", altered("CREATE TRIGGER wipe AFTER UPDATE ON data BEGIN DELETE FROM data; END"),
       "it holds the trigger wipe, which the table engine never makes"},
      {"a view", altered("CREATE VIEW everyone AS SELECT * FROM data"), "the view everyone"},
      {"another table", altered("CREATE TABLE extra(x)"), "the table extra"},
      {"an index the metadata does not list", altered("CREATE INDEX ix_more ON data(_rid)"), "the index ix_more"},
      {"an index defined otherwise",
       altered("DROP INDEX pk; CREATE UNIQUE INDEX pk ON data(_rid)"), "its index pk is not defined as"},
      {"a text file", QByteArray("Recno,LastName\r\n").repeated(160), "not a database"},
      {"an empty file", QByteArray(), "metadata is missing"},
      {"another table", readFile(good + "/EVENT.DB"), "It holds the table EVENT, not CONTACT."},
      {"too few fields", readFile(scratch + "/thin/CONTACT.DB"), "It has no field"},
      {"damaged pages", damaged, "CONTACT.DB"},
      {"damaged late pages", damagedLate, "CONTACT.DB is damaged"},
  };
  const auto before = tree(data);
  for (bool older : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (older ? " (older program)" : ""));
      const QString member = older ? "data/CONTACT.DB" : "CONTACT.DB";
      const QString prefix = older ? "data/" : "";
      backuptest::writeRawArchive(target + (older ? "/oback97.zip" : "/obback.zip"),
                                  {{prefix + "EVENT.DB", readFile(good + "/EVENT.DB")},
                                   {prefix + "user.ini", "restored"},
                                   {member, c.bytes}});
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      const auto result = older ? backgen97::RestoreData97(*db, target, {}) : backgen::RestoreDataFiles(*db, target, {});
      EXPECT_EQ(result, backgen::StepResult::Failed);
      ASSERT_EQ(boxTexts().size(), 1);
      EXPECT_TRUE(boxTexts()[0].contains("\"" + member + "\"")) << boxTexts()[0].toStdString();
      EXPECT_TRUE(boxTexts()[0].contains(c.why)) << boxTexts()[0].toStdString();
      EXPECT_EQ(tree(data), before);
      EXPECT_TRUE(workFiles(data).isEmpty()) << workFiles(data).join(",").toStdString();
    }
  }

  // A member larger than the room left: refused before anything is unpacked.
  backuptest::writeRawArchive(target + "/obback.zip", {{"user.ini", "restored"}, {"CONTACT.DB", QByteArray(48 << 20, 0)}});
  archive::testing::setFreeBytes(40 << 20);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(backgen::RestoreDataFiles(*db, target, {}), backgen::StepResult::Failed);
  archive::testing::setFreeBytes(-1);
  ASSERT_EQ(boxTexts().size(), 1);
  // The whole need (members and margin) against the room there is.
  EXPECT_EQ(boxTexts()[0].toStdString(), ("There is not enough free space to restore the backup file " + target +
                                          "/obback.zip: it needs 66.4 MB of free space, and 40.0 MB is free.  "
                                          "Nothing was restored from it.")
                                             .toStdString());
  EXPECT_EQ(tree(data), before);
  EXPECT_TRUE(workFiles(data).isEmpty());
}

// The state of the data folder a restore may leave: its tables' rows and its
// other files.
struct FolderState {
  QMap<QString, QStringList> rows;
  QByteArray ini;
  bool operator==(const FolderState& o) const { return rows == o.rows && ini == o.ini; }
};

FolderState stateOf(dbe::Database& db, const QString& data) {
  FolderState s;
  for (const char* t : {"CONTACT.DB", "EVENT.DB", "DATABASE.DB", "SETTINGS.DB", "POPUP.DB"}) s.rows[t] = tableRows(db, t);
  s.ini = readFile(data + "/user.ini");
  return s;
}

TEST_F(BackupRun, ARestoreKilledAtAnyMomentLeavesOneWholeSet) {
  QDir().mkpath(target);
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, false, {}), backgen::StepResult::Done);
  const FolderState restored = stateOf(*db, data);
  // The current state differs in several tables and a plain file.
  for (const char* t : {"CONTACT.DB", "EVENT.DB", "POPUP.DB"}) {
    auto c = testenv::openTable(*db, t);
    c->first();
    c->deleteRecord();
  }
  writeFile(data + "/user.ini", "current");
  const QString current = scratch + "/current";
  QDir().mkpath(current);
  ASSERT_EQ(backgen::BackupDataFiles(*db, current, false, {}), backgen::StepResult::Done);
  const FolderState old = stateOf(*db, data);
  ASSERT_FALSE(old == restored);
  // The renames of a whole restore (aside and in), counted on one here.
  const int renames = testenv::stepsReached("restore.installstep", [&] {
    ASSERT_EQ(backgen::RestoreDataFiles(*db, target, {}), backgen::StepResult::Done);
  });
  ASSERT_TRUE(stateOf(*db, data) == restored);
  ASSERT_EQ(backgen::RestoreDataFiles(*db, current, {}), backgen::StepResult::Done);
  ASSERT_TRUE(stateOf(*db, data) == old);
  ASSERT_GE(renames, 8);

  // Kills just before chosen renames (aside and in), then before renames
  // drawn from a printed seed.
  QList<int> kills = {1, 2, renames / 4, renames / 2, renames / 2 + 1, renames * 3 / 4, renames};
  std::mt19937 draw(testenv::testSeed());
  for (int i = 0; i < 3; ++i) kills << std::uniform_int_distribution<int>(1, renames)(draw);
  int sawOld = 0, sawRestored = 0;
  for (int k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("kill " + std::to_string(k) + " at " + std::to_string(kills[k]));
    const int at = kills[k];
    testenv::Child child([&](int fd) {
      testenv::stopChildAt(fd, "restore.installstep", at);
      return backgen::RestoreDataFiles(*db, target, {}) == backgen::StepResult::Done ? 0 : 1;
    });
    ASSERT_TRUE(child.killAtItsStep());
    // The next start of a program on the folder: the last kill is recovered
    // by the built backup program, the others by the routine it runs.
    if (k == kills.size() - 1) {
      dbe::AliasRegistry::save();
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("OMBREX_QUIT_AFTER_SHOW", "1");
      p.setProcessEnvironment(env);
      p.start(testenv::buildDir() + "/obbackup", {});
      ASSERT_TRUE(p.waitForFinished(30000));
    } else {
      installset::RecoverFolder(data);
    }
    EXPECT_TRUE(workFiles(data).isEmpty()) << workFiles(data).join(",").toStdString();
    const FolderState now = stateOf(*db, data);
    const bool isOld = now == old, isRestored = now == restored;
    EXPECT_TRUE(isOld || isRestored);
    sawOld += isOld;
    sawRestored += isRestored;
    // Back to the current state for the next round.
    if (isRestored) {
      ASSERT_EQ(backgen::RestoreDataFiles(*db, current, {}), backgen::StepResult::Done);
    }
  }
  // The chosen kills land on both sides of the switch.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawRestored, 0);
}

TEST_F(BackupRun, LeftoversOfKilledRunsGoAtTheNextRun) {
  QDir().mkpath(target);
  // A backup killed while it writes its archive.
  testenv::Child child([&](int fd) {
    backgen::StepUi ui;
    ui.progress.minor = [fd](const QString&, int percent) {
      if (percent > 0) {
        testenv::Child::note(fd);
        for (;;) ::pause();   // until the test kills this process
      }
      return true;
    };
    backgen::BackupDataFiles(*db, target, true, ui);
    return 0;
  });
  ASSERT_TRUE(child.waitNote());
  child.kill();
  ASSERT_FALSE(workFiles(target).isEmpty());
  // Leftovers of a process that still runs stay.
  const QString running = QStringLiteral(".obbackup-%1-abcdef").arg(::getppid());
  QDir().mkpath(target + "/" + running);
  // A restore killed while it unpacked (no record yet).
  const QString staging = data + QStringLiteral("/.obrestore-%1-Zx81Qa").arg(deadPid());
  writeFile(staging + "/CONTACT.DB", "half");
  QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);   // as made

  // The window's first showing clears the folder it remembers; OK clears
  // the data folder; each says what it removed.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  auto w = window();
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].startsWith("A backup to " + target + " was cut short")) << boxTexts()[0].toStdString();
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{running});
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  w->btOKClick();
  ASSERT_EQ(boxTexts().size(), 3);
  EXPECT_TRUE(boxTexts()[1].startsWith("A restore into " + data + " was cut short")) << boxTexts()[1].toStdString();
  EXPECT_EQ(boxTexts()[2], backedUpTo(target));
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{running, "obback.zip", "obfrms.zip"}));
  EXPECT_FALSE(QFileInfo::exists(staging));
}

// A letter folder that is the data folder itself: a table in the forms and
// letters archive would replace a table without the checks of the data
// restore, so the archive is refused whole.
TEST_F(BackupRun, TablesComeBackOnlyWithTheDataEvenIntoALetterFolderThatIsTheDataFolder) {
  setFolders("FITNESS", scratch + "/forms/fit", data);
  QDir().mkpath(target);
  backuptest::writeRawArchive(target + "/obfrms.zip", {{"letters/FITNESS/Albright.doc", "letter to Albright"},
                                                       {"letters/FITNESS/CONTACT.DB", "not the engine's table"}});
  const auto before = tree(data);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(backgen::RestoreFormsAndLetters(*db, target, {}), backgen::StepResult::Failed);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0].toStdString(),
            ("The backup file " + target + "/obfrms.zip holds the table file CONTACT.DB for the folder " + data +
             ", which is the data folder: tables are restored only with the data.  Nothing was restored from it.")
                .toStdString());
  EXPECT_EQ(tree(data), before);
}

// The next start of obbackup after a backup killed while it wrote its
// archive: what the run left in the remembered folder goes, and the user is
// told; what only looks like it (links, another user's folder) stays.
TEST_F(BackupRun, TheNextStartRemovesWhatAKilledBackupLeftInTheRememberedFolderAndSaysSo) {
  QDir().mkpath(target);
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, false, {}), backgen::StepResult::Done);
  const QByteArray earlier = readFile(target + "/obback.zip");
  QProcessEnvironment env;
  env.insert("OB_DATA", data);
  env.insert("OB_TARGET", target);
  ASSERT_TRUE(testenv::runCaseKilledAt("BackupCrash.DISABLED_BackUpTheWholeDataFolder", env, "archive.write", 3));
  const QStringList left = workFiles(target);
  ASSERT_TRUE(left.filter(QRegularExpression("^\\.obbackup-\\d+-")).size() == 1 &&
              left.filter(QRegularExpression("^\\.obback\\.zip\\.part-")).size() >= 1)
      << left.join(",").toStdString();

  // Look-alikes planted by another user of a shared folder.
  const QString outside = scratch + "/outside";
  writeFile(outside + "/keep", "not the backup's");
  const QString dead = QString::number(deadPid());
  const QStringList planted = {".obbackup-" + dead + "-Lnk001", ".obback.zip.part-" + dead};
  ASSERT_TRUE(QFile::link(outside, target + "/" + planted[0]));
  ASSERT_TRUE(QFile::link(outside + "/keep", target + "/" + planted[1]));
  QStringList stays = planted;
  const QString others = target + "/.obbackup-" + dead + "-Oth001";
  writeFile(others + "/CONTACT.DB", "another user's");
  if (::chown(others.toUtf8().constData(), 65534, 65534) == 0) stays << QFileInfo(others).fileName();
  else QDir(others).removeRecursively();   // not run as root: no folder of another user to plant

  sys::WinIniFile(Tfrmbackmain::iniPath()).writeString("Drive", "Folder", target);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  Tfrmbackmain w(ObbackupProgram());
  w.show();
  ASSERT_EQ(w.edFolder->text(), target);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0].toStdString(),
            ("A backup to " + target + " was cut short: the unfinished archive and the work files it left there have "
             "been removed.  obback.zip is still that of an earlier backup (written " + writtenAt(target + "/obback.zip") +
             "): the backup that was cut short was writing it.  Back up again to have every archive of one backup.")
                .toStdString());
  stays << "obback.zip";
  stays.sort();
  QStringList now = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  now.sort();
  EXPECT_EQ(now.join(" ").toStdString(), stays.join(" ").toStdString());
  EXPECT_EQ(readFile(target + "/obback.zip"), earlier);
  EXPECT_EQ(readFile(outside + "/keep"), "not the backup's");
  QDir(others).removeRecursively();
}

// A backup killed while it wrote its forms and letters archive, its data
// archive written: the next start says which archive the cut run wrote and
// which is still that of the earlier backup.
TEST_F(BackupRun, ABackupKilledWhileItWroteItsSecondArchiveSaysWhatEachArchiveIs) {
  QDir().mkpath(target);
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, true, {}), backgen::StepResult::Done);
  ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
  // That backup was made two days ago.
  for (const char* name : {"/obback.zip", "/obfrms.zip"}) {
    const struct timeval back[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(target + name).constData(), back), 0);
  }
  const QString earlier = writtenAt(target + "/obfrms.zip");
  const QString counted = scratch + "/counted";
  QDir().mkpath(counted);
  const int dataPieces = testenv::stepsReached(
      "archive.write", [&] { ASSERT_EQ(backgen::BackupDataFiles(*db, counted, true, {}), backgen::StepResult::Done); });
  QProcessEnvironment env;
  env.insert("OB_DATA", data);
  env.insert("OB_TARGET", target);
  env.insert("OB_FORMS", "1");
  ASSERT_TRUE(testenv::runCaseKilledAt("BackupCrash.DISABLED_BackUpTheWholeDataFolder", env, "archive.write",
                                       dataPieces + 1));
  ASSERT_EQ(writtenAt(target + "/obfrms.zip"), earlier);
  ASSERT_NE(writtenAt(target + "/obback.zip"), earlier);

  sys::WinIniFile(Tfrmbackmain::iniPath()).writeString("Drive", "Folder", target);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  Tfrmbackmain w(ObbackupProgram());
  w.show();
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0].toStdString(),
            ("A backup to " + target + " was cut short: the unfinished archive and the work files it left there have "
             "been removed.  obback.zip was written " + writtenAt(target + "/obback.zip") +
             ".  obfrms.zip is still that of an earlier backup (written " + earlier +
             "): the backup that was cut short was writing it.  Back up again to have every archive of one backup.")
                .toStdString());
  EXPECT_TRUE(workFiles(target).isEmpty()) << workFiles(target).join(",").toStdString();
}

// The program killed by the tests above: a backup of the whole data folder,
// and with OB_FORMS of the forms and letters after it.
TEST(BackupCrash, DISABLED_BackUpTheWholeDataFolder) {
  const QString data = qEnvironmentVariable("OB_DATA"), target = qEnvironmentVariable("OB_TARGET");
  ASSERT_FALSE(data.isEmpty() || target.isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  backgen::BackupDataFiles(db, target, true, {});
  if (qEnvironmentVariableIsSet("OB_FORMS")) backgen::BackupFormsAndLetters(db, target, {});
  ADD_FAILURE() << "the backup ended before its kill";
}

// A restore killed while it unpacked changed nothing; the next start removes
// what it unpacked and says so.
TEST_F(BackupRun, ARestoreKilledWhileItUnpackedIsCleanedUpAndTheNextStartSaysSo) {
  QDir().mkpath(target);
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, false, {}), backgen::StepResult::Done);
  {
    auto c = testenv::openTable(*db, "CONTACT.DB");
    c->first();
    c->deleteRecord();
  }
  const FolderState before = stateOf(*db, data);
  QProcessEnvironment env;
  env.insert("OB_DATA", data);
  env.insert("OB_TARGET", target);
  ASSERT_TRUE(testenv::runCaseKilledAt("BackupCrash.DISABLED_RestoreTheData", env, "archive.extract", 2));
  ASSERT_FALSE(workFiles(data).isEmpty());

  EXPECT_EQ(installset::RecoverFolder(data),
            QStringList{"A restore into " + data +
                        " was cut short while it unpacked the backup: the files it had unpacked have been removed.  "
                        "It had changed nothing in the folder."});
  EXPECT_TRUE(workFiles(data).isEmpty()) << workFiles(data).join(",").toStdString();
  EXPECT_TRUE(stateOf(*db, data) == before);
  EXPECT_TRUE(installset::RecoverFolder(data).isEmpty());
}

// The program killed by the test above.
TEST(BackupCrash, DISABLED_RestoreTheData) {
  const QString data = qEnvironmentVariable("OB_DATA"), target = qEnvironmentVariable("OB_TARGET");
  ASSERT_FALSE(data.isEmpty() || target.isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  backgen::RestoreDataFiles(dbe::Session::instance().databaseAt(data.toStdString()), target, {});
  ADD_FAILURE() << "the restore ended before its kill";
}

// A whole restore (the data, then the letters and forms) killed once the
// tables were in. Killed as it began to unpack the letters and forms, the
// next start says that the tables are those of the backup and the letters
// and forms were not restored, and what to do; killed while it moved the
// letters into their folders, the next start moves the rest from what the
// run had staged. Either way nothing of the run is left behind. A start
// killed in turn, once it had removed the run's staging folders or before
// its message was read, leaves the next one to say the same.
TEST_F(BackupRun, ARestoreKilledAfterItsTablesWereInIsFinishedOrSaidTrulyByTheNextStart) {
  QDir().mkpath(target);
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, false, {}), backgen::StepResult::Done);
  ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
  const FolderState backedUp = stateOf(*db, data);
  const QString letters = scratch + "/letters", forms = scratch + "/forms";
  const auto backedUpFiles = tree(letters).toStdMap(), backedUpForms = tree(forms).toStdMap();
  const QDateTime written = QFileInfo(target + "/obback.zip").lastModified();
  struct Case {
    const char* step;
    int nth;
    bool lettersIn;            // the next start finishes the letters and forms
    const char* startKilledAt; // the first start after it is killed there too
  };
  for (const Case& c : {Case{"restore.unpacking", 2, false, nullptr}, Case{"restore.letterfile", 2, true, nullptr},
                        Case{"restore.unpacking", 2, false, "restore.tell"},
                        Case{"restore.letterfile", 2, true, "restore.recovered"},
                        Case{"restore.letterfile", 2, true, "restore.tell"}}) {
    SCOPED_TRACE(std::string(c.step) + " " + (c.startKilledAt ? c.startKilledAt : ""));
    // Today's state: a contact fewer, every letter and form rewritten.
    {
      auto cur = testenv::openTable(*db, "CONTACT.DB");
      cur->first();
      cur->deleteRecord();
    }
    for (const QString& folder : {letters, forms}) {
      const auto files = tree(folder);
      for (auto it = files.begin(); it != files.end(); ++it) writeFile(folder + "/" + it.key(), "today's " + it.value());
    }
    const auto todaysFiles = tree(letters).toStdMap();
    ASSERT_FALSE(stateOf(*db, data) == backedUp);
    QProcessEnvironment env;
    env.insert("OB_DATA", data);
    env.insert("OB_TARGET", target);
    ASSERT_TRUE(testenv::runCaseKilledAt("BackupCrash.DISABLED_RestoreAll", env, c.step, c.nth));
    if (c.startKilledAt) {
      ASSERT_TRUE(testenv::runCaseKilledAt("BackupCrash.DISABLED_StartOnTheData", env, c.startKilledAt));
    }

    // The next start of a program on the folder.
    const QStringList said = installset::RecoverFolder(data);
    EXPECT_TRUE(stateOf(*db, data) == backedUp);
    EXPECT_TRUE(workFiles(data).isEmpty()) << workFiles(data).join(",").toStdString();
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    if (c.lettersIn) {
      EXPECT_EQ(said, QStringList{"The restore of " + data +
                                  " that was cut short has been finished: the restored files are in place."});
      EXPECT_EQ(tree(letters).toStdMap(), backedUpFiles);
      EXPECT_EQ(tree(forms).toStdMap(), backedUpForms);
    } else {
      EXPECT_EQ(said.join("\n").toStdString(),
                ("A restore into " + data + " was cut short: the tables are those of the backup of " +
                 written.date().toString(utility::ShortDateFormat()) + " " +
                 written.time().toString(utility::LongTimeFormat()) +
                 "; the letters and forms were not restored.  To finish it, restore from the backup in " + target +
                 " again with only \"Restore all forms and letters\" ticked.")
                    .toStdString());
      EXPECT_EQ(tree(letters).toStdMap(), todaysFiles);
    }
    EXPECT_TRUE(installset::RecoverFolder(data).isEmpty());
  }
}

// The program killed by the test above: a restore of everything, as the
// window runs it.
TEST(BackupCrash, DISABLED_RestoreAll) {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  dbe::AliasRegistry::add("OMBRX", "PARADOX", qEnvironmentVariable("OB_DATA").toStdString());
  Tfrmbackmain w(ObbackupProgram());
  w.edFolder->setText(qEnvironmentVariable("OB_TARGET"));
  w.show();
  w.RBRestoreAllClick();
  w.btOKClick();
  ADD_FAILURE() << "the restore ended before its kill";
}

// A program starting on the data folder, as every program starts: what it
// finished or undid is said in a box.
TEST(BackupCrash, DISABLED_StartOnTheData) {
  dbe::AliasRegistry::add("OMBRX", "PARADOX", qEnvironmentVariable("OB_DATA").toStdString());
  ui::testing::setNextAnswer(ui::IdOk);
  installset::ArmRecovery(false);
  ADD_FAILURE() << "the start ended before its kill";
}

TEST(RestoreDestinations, FoldersOfTheFirstInstallationBecomeThisOnesAndOnlyOwnFoldersGoWithoutAsking) {
  const backgen::Installation from{"/opt/one", "/opt/one/data"}, here{"/home/u/two", "/srv/two-data"};
  const QStringList own = {"/home/u/two/forms", "/home/shared/letters"};
  struct Case {
    const char* folder;
    const char* goes;
    bool ask;
  };
  const Case cases[] = {
      {"/opt/one/data/letters/FIT", "/srv/two-data/letters/FIT", false},
      {"/opt/one/forms/FIT", "/home/u/two/forms/FIT", false},
      {"/opt/one/letters/FIT", "/home/u/two/letters/FIT", false},   // inside the program folder
      {"/home/u/two/letters", "/home/u/two/letters", false},
      {"/opt/one", "/home/u/two", true},   // the program folder itself is no form or letter folder
      {"/home/u/two", "/home/u/two", true},
      {"/home/u/two-more/forms", "/home/u/two-more/forms", true},
      {"/srv/two-data/x", "/srv/two-data/x", false},
      {"/home/shared/letters", "/home/shared/letters", false},
      {"/home/shared/letters/old", "/home/shared/letters/old", false},
      {"/opt/one-more/letters", "/opt/one-more/letters", true},
      {"/home/u/.config/autostart", "/home/u/.config/autostart", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const backgen::Destination d = backgen::RestoreDestination(c.folder, from, here, own);
    EXPECT_EQ(d.folder, QString(c.goes));
    EXPECT_EQ(d.ask, c.ask);
  }
  // An archive that says it comes from this installation, or says nothing:
  // only this installation's own folders go without asking.
  for (const backgen::Installation& says : {backgen::Installation{"/home/u/two", "/srv/two-data"},
                                            backgen::Installation{"/home/u/two", "/old/data"},
                                            backgen::Installation{}}) {
    EXPECT_TRUE(backgen::RestoreDestination("/home/u/.config/autostart", says, here, own).ask);
    EXPECT_TRUE(backgen::RestoreDestination("/home/u/two", says, here, own).ask);
    EXPECT_FALSE(backgen::RestoreDestination("/home/shared/letters", says, here, own).ask);
  }
}

TEST_F(BackupRun, AnArchiveNamingThisInstallationStillAsksBeforeWritingOutsideItsFolders) {
  // A backup whose rows send FITNESS's letters to a folder this
  // installation no longer uses; its installation member names this
  // program folder, as an archive made to look like ours would.
  const QString victim = scratch + "/victim";
  writeFile(victim + "/profile", "the user's own file");
  setFolders("FITNESS", scratch + "/forms/fit", victim);
  writeFile(victim + "/Albright.doc", "letter to Albright");
  QDir().mkpath(target);
  {
    auto w = window();
    ASSERT_EQ(pressOK(*w, 1), QStringList{backedUpTo(target)});
  }
  ASSERT_TRUE(QFile::remove(victim + "/Albright.doc"));
  writeFile(victim + "/profile", "the user's own file");
  setFolders("FITNESS", scratch + "/forms/fit", scratch + "/letters/fit");
  const auto before = tree(victim);

  auto w = window();
  w->RBRestoreAllClick();
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);
  w->btOKClick();
  const QStringList shown = boxTexts();
  ASSERT_EQ(shown.size(), 2) << shown.join("\n").toStdString();
  EXPECT_TRUE(shown[0].contains(victim) && shown[0].contains("outside this installation")) << shown[0].toStdString();
  EXPECT_EQ(shown[1], "Process complete.");
  EXPECT_EQ(tree(victim), before);
  // The folders it still uses were restored without a question.
  EXPECT_EQ(readFile(scratch + "/forms/fit/intro.frm"), "fitness form");
}

TEST_F(BackupRun, ARestoreIntoAnotherInstallationWritesOutsideItOnlyWhenTheUserSaysSo) {
  // The first installation: FITNESS keeps its folders inside the program
  // folder, LEADS outside it (scratch/forms/leads, scratch/letters/leads).
  const QString one = testenv::programDir();
  setFolders("FITNESS", one + "/forms/fit", one + "/letters/fit");
  writeFile(one + "/forms/fit/intro.rtf", "fitness form");
  writeFile(one + "/letters/fit/Albright.doc", "letter to Albright");
  {
    auto w = window();
    ASSERT_EQ(pressOK(*w, 1), QStringList{backedUpTo(target)});
  }
  writeFile(scratch + "/letters/leads/Harbor.doc", "changed since the backup");
  const auto oneBefore = tree(one);
  const auto outsideBefore = tree(scratch + "/letters");

  // The second: its own program folder, data folder and settings.
  const QString two = scratch + "/two";
  qputenv("OMBREX_HOME", two.toUtf8());
  const QString twoData = testenv::makeDataFolder(two + "/data");
  dbe::AliasRegistry::add("OMBRX", "PARADOX", twoData.toStdString());
  {
    auto w = window();
    w->RBRestoreAllClick();
    ui::testing::clearShownBoxes();
    // The second installation names no folders of its own yet: FITNESS's,
    // now inside the second program folder, go without a question; each
    // folder outside it is asked for.
    ui::testing::setNextAnswer(ui::IdNo);    // LEADS's letters
    ui::testing::setNextAnswer(ui::IdNo);    // LEADS's forms
    ui::testing::setNextAnswer(ui::IdOk);
    w->btOKClick();
    const QStringList shown = boxTexts();
    ASSERT_EQ(shown.size(), 3) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown[0].contains(scratch + "/letters/leads") && shown[0].contains("outside this installation"))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[1].contains(scratch + "/forms/leads"));
    EXPECT_EQ(shown[2], "Process complete.");
  }
  qputenv("OMBREX_HOME", one.toUtf8());
  EXPECT_EQ(tree(one), oneBefore);
  EXPECT_EQ(tree(scratch + "/letters"), outsideBefore);
  EXPECT_EQ(readFile(two + "/letters/fit/Albright.doc"), "letter to Albright");
  EXPECT_EQ(readFile(two + "/forms/fit/intro.rtf"), "fitness form");
  // The restored rows name the second installation's folders.
  dbe::Database& second = dbe::Session::instance().databaseAt(twoData.toStdString());
  const auto rows = backgen::ReadLogicalDatabases(second);
  for (const auto& row : rows) {
    if (row.name != "FITNESS") continue;
    EXPECT_EQ(row.formPath, two + "/forms/fit");
    EXPECT_EQ(row.letterPath, two + "/letters/fit");
  }
}

}  // namespace
