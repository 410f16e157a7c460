/*
 * Exercises the per-user store and the machine-wide lookups through their public calls. Values
 * written by one UserStore object must be read back by a fresh one over the same file. Key paths
 * match without case, with either slash or backslash, and with leading or trailing separators
 * ignored. Damaged or unwritable files and a read-only folder check how failures surface: as a
 * RegistryError or as an empty read. Machine lookups take their folder from OMBREX_MACHINE_DIR, so
 * that test sets it before reading and unsets it at the end.
 */
#include "platform/sys/MachineStore.h"
#include "platform/sys/Paths.h"
#include "platform/sys/UserStore.h"
#include "SmallDisk.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace {
QString q(const char* text) { return QString::fromUtf8(text); }

// ASSERT_TRUE only returns from this helper, so a failed open ends writeAll while the calling test
// keeps running; the file is flushed and closed when f goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

TEST(UserStore, NestedKeysPersistAndMatchWithoutCase) {
  const QString key = q("home\\user\\ombrex\\obwin97.ini\\frmNote");
  {
    // The inner scope destroys this store before the second one opens, so the reads below prove
    // the values reached the file and were not just held in memory.
    sys::UserStore store;
    EXPECT_TRUE(store.fileName().startsWith(testenv::configDir()));
    EXPECT_EQ(store.readString(key, q("frmNote")), QString());
    store.writeString(key, q("frmNote"), q("0 1 -1 -1 -1 -1 10 20 400 300"));
    // Leading and trailing spaces, a tab and a newline must all survive the round trip unchanged.
    store.writeString(key, q("grid"), q(" tab\there \nand a line "));
    store.writeInteger(q("ombrx.ini/frmMain"), q("Count"), 42);
  }
  sys::UserStore store;  // a fresh object reads the file
  EXPECT_EQ(store.readString(q("/HOME/user/Ombrex/OBWIN97.INI/frmnote/"), q("FRMNOTE")), q("0 1 -1 -1 -1 -1 10 20 400 300"));
  EXPECT_EQ(store.readString(key, q("grid")), q(" tab\there \nand a line "));
  EXPECT_EQ(store.readInteger(q("ombrx.ini\\frmMain"), q("count"), 0), 42);
  EXPECT_EQ(store.subKeyNames(q("home\\user\\ombrex")), QStringList{q("obwin97.ini")});
  EXPECT_EQ(store.valueNames(key).size(), 2);
  // With false, openKey only looks for the key; with true, it creates it, which keyExists then
  // confirms under a forward-slash path.
  EXPECT_FALSE(store.openKey(q("home\\nobody"), false));
  EXPECT_TRUE(store.openKey(q("home\\nobody"), true));
  EXPECT_TRUE(store.keyExists(q("home/nobody")));

  EXPECT_TRUE(store.deleteValue(key, q("GRID")));
  EXPECT_FALSE(store.valueExists(key, q("grid")));
  // Deleting a key removes everything below it, so the nested key goes too; a second delete
  // returns false, while the sibling home\nobody stays.
  EXPECT_TRUE(store.deleteKey(q("home\\user")));
  EXPECT_FALSE(store.keyExists(key));
  EXPECT_FALSE(store.deleteKey(q("home\\user")));
  EXPECT_TRUE(store.keyExists(q("home\\nobody")));
}

TEST(UserStore, DamagedFileReadsEmptyAndIsKeptAside) {
  const QString path = QDir(testenv::scratchDir()).filePath(q("store.json"));
  // The store reads invalid JSON as empty instead of throwing, and after the first write the old
  // bytes are found in path + ".damaged".
  writeAll(path, "{ \"keys\": { broken");
  sys::UserStore store(path);
  EXPECT_EQ(store.readString(q("a"), q("b")), QString());
  store.writeString(q("a"), q("b"), q("c"));
  EXPECT_EQ(sys::UserStore(path).readString(q("A"), q("B")), q("c"));
  QFile aside(path + q(".damaged"));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), QByteArray("{ \"keys\": { broken"));

  // The parent folder does not exist, so saving must throw RegistryError rather than fail quietly.
  sys::UserStore unwritable(QDir(testenv::scratchDir()).filePath(q("missing-folder/store.json")));
  EXPECT_THROW(unwritable.writeString(q("a"), q("b"), q("c")), sys::RegistryError);
}

// A store in a read-only folder, with or without the lock file a killed
// program left there: the write fails at once and says why, never that
// another program holds the store.
TEST(UserStore, AReadOnlyFolderIsNamedAsTheReason) {
  for (const bool staleLock : {false, true}) {
    SCOPED_TRACE(staleLock ? "a lock file left by a killed program" : "no lock file");
    // SmallDisk gives a folder that can be made read-only; when it cannot be set up, the test is
    // skipped with its reason.
    testenv::SmallDisk disk;
    if (!disk.ok()) GTEST_SKIP() << qPrintable(disk.why());
    const QString path = QDir(disk.path()).filePath(q("userstore.json"));
    sys::UserStore(path).writeString(q("ombrx.ini\\frmMain"), q("frmMain"), q("0 1 -1 -1 -1 -1 10 20 400 300 "));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray content = before.readAll();
    // The lock of a process that no longer runs.
    if (staleLock) writeAll(path + q(".lock"), "2147483646\ntest_sys\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    ASSERT_TRUE(disk.makeReadOnly());

    sys::UserStore store(path);
    try {
      store.writeString(q("ombrx.ini\\frmMain"), q("frmMain"), q("0 2 -1 -1 -1 -1 10 20 400 300 "));
      ADD_FAILURE() << "the write did not fail";
    } catch (const sys::RegistryError& e) {
      const QString message = QString::fromUtf8(e.what());
      EXPECT_TRUE(message.contains(path)) << qPrintable(message);
      EXPECT_TRUE(message.contains(q("Read-only file system"))) << qPrintable(message);
      EXPECT_FALSE(message.contains(q("locked"))) << qPrintable(message);
    }
    // After the failed write, the store still reads the old value and the file bytes are
    // unchanged.
    EXPECT_EQ(store.readString(q("ombrx.ini/frmMain"), q("frmMain")), q("0 1 -1 -1 -1 -1 10 20 400 300 "));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), content);
  }
}

TEST(MachineStore, ReadsKeyPathsAndWinIni) {
  const QString dir = QDir(testenv::scratchDir()).filePath(q("machine"));
  QDir().mkpath(dir);
  qputenv("OMBREX_MACHINE_DIR", dir.toUtf8());
  // Before any ini file exists, a lookup returns an empty string rather than failing.
  EXPECT_EQ(sys::readMachineString(q("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe")), QString());
  writeAll(dir + q("/machine.ini"),
           "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe]\n@=/usr/bin/lowriter\nPath=/usr/lib\n");
  writeAll(dir + q("/win.ini"), "[Embedding]\nWord.Document.6=Document,Document,/usr/bin/lowriter,picture\n");

  EXPECT_EQ(sys::readMachineString(q("software/microsoft/windows/currentversion/app paths/WINWORD.EXE")), q("/usr/bin/lowriter"));
  EXPECT_EQ(sys::readMachineString(q("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe"), q("path")), q("/usr/lib"));
  EXPECT_EQ(sys::readMachineString(q("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WPWin9.exe")), QString());
  EXPECT_EQ(sys::readWinIniString(q("embedding"), q("word.document.6")), q("Document,Document,/usr/bin/lowriter,picture"));
  // A name missing from win.ini returns the given default "XX".
  EXPECT_EQ(sys::readWinIniString(q("Embedding"), q("WP7Doc"), q("XX")), q("XX"));
  qunsetenv("OMBREX_MACHINE_DIR");
}
