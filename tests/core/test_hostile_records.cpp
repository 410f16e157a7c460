// Records of interrupted work in a data folder other users may write to:
// what is not a record of this user's is named once and left alone, and
// what a record names is reached only inside the folders it belongs to.
#include "core/InstallSet.h"
#include "core/Interrupted.h"
#include "core/OpRecord.h"

#include "Child.h"
#include "AtStep.h"
#include "PlantedLink.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

QByteArray local(const QString& s) { return QFile::encodeName(s); }

void writeBytes(const QString& path, const QByteArray& bytes, mode_t mode = 0600) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
  f.close();
  ::chmod(local(path).constData(), mode);
}

QByteArray recordBytes(const QString& kind, double pid, double started, const QJsonObject& state = {}) {
  return QJsonDocument(QJsonObject{{QStringLiteral("kind"), kind},
                                   {QStringLiteral("id"), QStringLiteral("1-a")},
                                   {QStringLiteral("pid"), pid},
                                   {QStringLiteral("started"), started},
                                   {QStringLiteral("host"), QString()},
                                   {QStringLiteral("state"), state}})
      .toJson();
}

// A record of `kind` with `state` left by a process that has ended; its path.
QString leaveRecord(const QString& dir, const QString& kind, const QJsonObject& state) {
  QStringList before;
  for (const auto& r : oprecord::pending(dir)) before << r.path;
  EXPECT_EQ(testenv::runInChild([&] {
              oprecord::Record r;
              return oprecord::begin(dir, kind, state, &r) ? 0 : 1;
            }),
            0);
  for (const auto& r : oprecord::pending(dir))
    if (!before.contains(r.path)) return r.path;
  return QString();
}

QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString thisUser() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

struct ForeignScope {
  explicit ForeignScope(const QString& path) : path_(path) { oprecord::testing::setForeign(path_); }
  ~ForeignScope() { oprecord::testing::setForeign(path_, false); }
  QString path_;
};

}  // namespace

// Links (to a record elsewhere, to /dev/zero), a pipe, an oversized file,
// absurd numbers, a record others may change, one whose name gives another
// kind than it holds (it would reach the wrong routine) and another user's
// record:
// each is listed as refused with its reason, nothing blocks or runs out of
// memory, no routine gets one, the start names each once, and only this
// user's own unusable files are set aside.
TEST(HostileRecords, RecordsThatAreNotThisUsersOwnGoToNoRoutineAndAreNamedOnce) {
  QTemporaryDir dir, elsewhere;
  const QString d = dir.path();
  const QString outsideRecord = QDir(elsewhere.path()).filePath(QStringLiteral("record.json"));
  writeBytes(outsideRecord, recordBytes(QStringLiteral("transfer"), 1, 0));
  const auto name = [&](const char* id) { return QDir(d).filePath(QStringLiteral(".obop-transfer-%1.json").arg(QLatin1String(id))); };
  ASSERT_EQ(::symlink(local(outsideRecord).constData(), local(name("1-link")).constData()), 0);
  ASSERT_EQ(::symlink("/dev/zero", local(name("2-zero")).constData()), 0);
  ASSERT_EQ(::mkfifo(local(name("3-fifo")).constData(), 0600), 0);
  writeBytes(name("4-huge"), recordBytes(QStringLiteral("transfer"), 1, 0) + QByteArray(oprecord::kMaxRecordBytes + 1, ' '));
  writeBytes(name("5-pid"), recordBytes(QStringLiteral("transfer"), 1e300, 0));
  writeBytes(name("6-started"), recordBytes(QStringLiteral("transfer"), 12, -1));
  writeBytes(name("7-shared"), recordBytes(QStringLiteral("transfer"), 12, 0), 0620);
  writeBytes(name("8-kind"), recordBytes(QStringLiteral("restore"), 12, 0));
  const QString others = leaveRecord(d, QStringLiteral("transfer"), {});
  const struct {
    QString path;
    const char* why;
    bool setAside;
  } cases[] = {{name("1-link"), "it is a link", false},
               {name("2-zero"), "it is a link", false},
               {name("3-fifo"), "it is not a regular file", false},
               {name("4-huge"), "larger than a record can be", true},
               {name("5-pid"), "out of range", true},
               {name("6-started"), "out of range", true},
               {name("7-shared"), "other users may change it", true},
               {name("8-kind"), "its name does not match what it holds", true},
               {others, "it is not yours", false}};

  // Listing them neither blocks on the pipe nor reads /dev/zero for ever.
  ASSERT_EQ(testenv::runInChild([&] {
              ::alarm(30);
              return oprecord::pending(d).size() == 9 ? 0 : 1;
            }),
            0);
  int called = 0;
  interrupted::Routines routines;
  for (const char* kind : {"transfer", "restore"})
    routines[QLatin1String(kind)] = [&](const oprecord::Record&, const QString&) {
      ++called;
      return interrupted::Outcome{};
    };
  QStringList reports;
  {
    // The record left by the child stands for one of another user.
    const ForeignScope other(others);
    for (const auto& r : oprecord::pending(d)) EXPECT_FALSE(r.actionable()) << r.path.toStdString();
    reports = interrupted::FinishAll(d, routines);
    EXPECT_TRUE(interrupted::FinishAll(d, routines).isEmpty());   // said once
  }
  EXPECT_EQ(called, 0);
  ASSERT_EQ(reports.size(), 9) << reports.join('\n').toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QStringList lines = reports.filter(c.path + QLatin1Char(' '));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QLatin1String(c.why))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("owner: ") + thisUser())) << lines[0].toStdString();
    struct stat st {};
    EXPECT_EQ(::lstat(local(c.path).constData(), &st) != 0, c.setAside);
    EXPECT_EQ(QFile::exists(c.path + QStringLiteral(".refused")), c.setAside);
  }
  EXPECT_EQ(entries(elsewhere.path()), QStringList{QStringLiteral("record.json")});
  // Its owner still finds the other user's record.
  bool found = false;
  for (const auto& r : oprecord::orphaned(d)) found = found || (r.path == others && r.actionable());
  EXPECT_TRUE(found);
}

// A record of this user's that cannot be used is set aside through the
// folder, never over what has its new name: another user's file or link at
// "NAME.refused" stays as it is, and the record goes to a name of its own
// beside it, which the message gives.
TEST(HostileRecords, ARecordSetAsideNeverReplacesWhatHasItsNewName) {
  const QString d = testenv::scratchDir() + QStringLiteral("/setaside");
  ASSERT_TRUE(QDir().mkpath(d));
  const QString outside = testenv::scratchDir() + QStringLiteral("/setaside-own.txt");
  writeBytes(outside, "the user's own file");
  struct Case {
    const char* what;
    std::function<void(const QString&)> plant;   // at the record's aside name
    QByteArray kept;                              // what the aside name then holds
  };
  const Case cases[] = {
      {"a file of another user", [](const QString& at) { writeBytes(at, "their file", 0644); }, "their file"},
      {"a link to a file of the user",
       [&](const QString& at) { ASSERT_EQ(::symlink(local(outside).constData(), local(at).constData()), 0); },
       "the user's own file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString record = QDir(d).filePath(QStringLiteral(".obop-transfer-%1-x.json").arg(++n));
    writeBytes(record, recordBytes(QStringLiteral("transfer"), 1e300, 0));
    const QString aside = record + QStringLiteral(".refused");
    c.plant(aside);
    if (::geteuid() == 0) ::lchown(local(aside).constData(), 12345, 12345);
    const QList<oprecord::Record> found = oprecord::pending(d);
    const auto it = std::find_if(found.begin(), found.end(), [&](const oprecord::Record& r) { return r.path == record; });
    ASSERT_NE(it, found.end());
    const QString line = oprecord::LeftAlone(*it);
    EXPECT_EQ(testenv::fileBytes(aside), c.kept);
    EXPECT_EQ(testenv::fileBytes(outside), QByteArray("the user's own file"));
    EXPECT_FALSE(QFile::exists(record));
    const QRegularExpression renamed(QStringLiteral("it was renamed (%1\\.moved-\\w{6})\\.").arg(QRegularExpression::escape(record)));
    const QRegularExpressionMatch m = renamed.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    EXPECT_EQ(testenv::fileBytes(m.captured(1)), recordBytes(QStringLiteral("transfer"), 1e300, 0));
  }
}

// Each user's records have a lock of the user's own, private whatever the
// umask; one another program of the user holds stops the start from acting
// on records and says why, naming the holder; anything another user puts
// under its name (a link to a file of the user's, a file of theirs, a pipe)
// neither stops the start nor changes what it points to.
TEST(HostileRecords, TheRecordLockIsTheUsersOwnAndAWaitForItEndsWithAMessageNamingItsHolder) {
  QTemporaryDir dir;
  const QString lockPath = QDir(dir.path()).filePath(oprecord::LockFileName());
  EXPECT_EQ(oprecord::LockFileName(), QStringLiteral(".obop-lock-%1").arg(::geteuid()));
  const mode_t old = ::umask(002);
  { oprecord::FolderLock lock(dir.path()); ASSERT_TRUE(lock.held()); }
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(local(lockPath).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  leaveRecord(dir.path(), QStringLiteral("alpha"), {});
  int called = 0;
  interrupted::Routines routines;
  routines[QStringLiteral("alpha")] = [&](const oprecord::Record&, const QString&) {
    ++called;
    return interrupted::Outcome{false, QString()};
  };
  oprecord::testing::setLockWait(100);
  {
    testenv::Child holder([&](int note) {
      const int fd = ::open(local(lockPath).constData(), O_RDWR);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 1;
      testenv::Child::note(note);
      ::pause();
      return 0;
    });
    ASSERT_TRUE(holder.waitNote());
    const QStringList reports = interrupted::FinishAll(dir.path(), routines);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QLatin1String("holds their lock"))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("(process "))) << reports[0].toStdString();
    holder.kill();
  }
  oprecord::testing::setLockWait(-1);
  EXPECT_EQ(called, 0);

  // Planted under the lock's name by another user of the folder.
  QTemporaryDir elsewhere;
  const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
  writeBytes(target, "mine", 0644);
  struct Case {
    const char* what;
    std::function<bool()> plant;
  };
  const Case cases[] = {
      {"a link to a file of the user's", [&] { return ::symlink(local(target).constData(), local(lockPath).constData()) == 0; }},
      // A second name of a file of the user's (a table others share): not
      // the lock, and its mode is not the lock's to set.
      {"a hard link to a file of the user's", [&] { return ::link(local(target).constData(), local(lockPath).constData()) == 0; }},
      {"a folder with a file in it",
       [&] {
         if (::mkdir(local(lockPath).constData(), 0755) != 0) return false;
         writeBytes(lockPath + QStringLiteral("/theirs"), "x", 0644);
         return true;
       }},
      {"a pipe", [&] { return ::mkfifo(local(lockPath).constData(), 0666) == 0; }},
      // Made only where this run may give a file away (as root); else the
      // file would be the user's own, which is the lock.
      {"another user's file",
       [&] {
         writeBytes(lockPath, "", 0644);
         return ::chown(local(lockPath).constData(), 65534, 65534) == 0;
       }},
  };
  for (const Case& c : cases) {
    if (::geteuid() != 0 && std::string(c.what) == "another user's file") continue;
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QFile::remove(lockPath));
    ASSERT_TRUE(c.plant());
    const QStringList planted = entries(dir.path());
    {
      oprecord::FolderLock lock(dir.path());
      EXPECT_TRUE(lock.held()) << lock.problem().toStdString();
    }
    ASSERT_EQ(::lstat(local(lockPath).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0600 && st.st_nlink == 1);
    // What was there is moved aside as it was, nothing in it changed.
    const QStringList aside = entries(dir.path()).filter(QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(oprecord::LockFileName()) + QStringLiteral("\\.moved-")));
    ASSERT_EQ(aside.size(), 1) << entries(dir.path()).join(' ').toStdString();
    EXPECT_EQ(entries(dir.path()).size(), planted.size() + 1);
    ASSERT_EQ(::lstat(local(QDir(dir.path()).filePath(aside[0])).constData(), &st), 0);
    const QString movedTo = QDir(dir.path()).filePath(aside[0]);
    if (S_ISDIR(st.st_mode)) {
      EXPECT_EQ(entries(movedTo), QStringList{QStringLiteral("theirs")});
    }
    ASSERT_TRUE(S_ISDIR(st.st_mode) ? QDir(movedTo).removeRecursively() : QFile::remove(movedTo));
    ASSERT_EQ(::stat(local(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_size, 4);
  }
  // And the start acts on the user's record again.
  EXPECT_TRUE(interrupted::FinishAll(dir.path(), routines).isEmpty());
  EXPECT_EQ(called, 1);
}

// The lock's name given to something else between the look at it and its
// open (another user's file), or the lock renamed away as soon as it is
// taken: the lock is made anew and what is held is the file the name leads
// to, a file of the user's that another program of theirs cannot lock.
TEST(HostileRecords, TheRecordLockIsMadeAnewWhenItsNameIsTakenWhileItIsTaken) {
  QTemporaryDir dir;
  const QString lockPath = QDir(dir.path()).filePath(oprecord::LockFileName());
  const QByteArray lock = local(lockPath), renamed = local(QDir(dir.path()).filePath(QStringLiteral("renamed")));
  struct Case {
    const char* step;
    std::function<void()> move;
  };
  const Case cases[] = {
      {"oprecord.lock.looked",
       [&] {
         ::unlink(lock.constData());
         writeBytes(lockPath, "", 0644);
         ::chown(lock.constData(), 65534, 65534);
       }},
      {"oprecord.lock.taken", [&] { ::rename(lock.constData(), renamed.constData()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    if (::geteuid() != 0 && std::string(c.step) == "oprecord.lock.looked") continue;   // needs another owner
    {
      // Another user at a step the record lock announces: what they do to
      // the lock's name, once.
      testenv::AtStep move(c.step, c.move);
      oprecord::FolderLock held(dir.path());
      EXPECT_TRUE(move.reached()) << "the step was not reached";
      ASSERT_TRUE(held.held()) << held.problem().toStdString();
      struct stat st {};
      ASSERT_EQ(::lstat(lock.constData(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0600);
      EXPECT_NE(testenv::runInChild([&] {
                  const int fd = ::open(lock.constData(), O_RDWR);
                  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
                }),
                0)
          << "another program of the user got the lock too";
    }
    for (const QString& name : entries(dir.path()))
      if (name != oprecord::LockFileName()) QFile::remove(QDir(dir.path()).filePath(name));
  }
}

// Another user's records, however large, are read only as far as the stamp
// that tells whether their writer still runs: one whose writer runs is not
// named, one whose writer has ended is named once and left as it is.
TEST(HostileRecords, AnotherUsersRecordIsReadOnlyAsFarAsItsStamp) {
  QTemporaryDir dir;
  const QString d = dir.path();
  const auto name = [&](const char* id) { return QDir(d).filePath(QStringLiteral(".obop-transfer-%1.json").arg(QLatin1String(id))); };
  // Written as a record is, its stamp first, then grown (sparse) far past
  // what a record may hold: a reader that went on would never end.
  QJsonObject running{{QStringLiteral("kind"), QStringLiteral("transfer")},
                      {QStringLiteral("id"), QStringLiteral("1-a")},
                      {QStringLiteral("pid"), double(::getpid())},
                      {QStringLiteral("host"), QString()},
                      {QStringLiteral("state"), QJsonObject{{QStringLiteral("files"), QJsonArray{}}}}};
  oprecord::Record self;
  ASSERT_TRUE(oprecord::begin(d, QStringLiteral("probe"), {}, &self));
  running[QStringLiteral("started")] = double(oprecord::pending(d, QStringLiteral("probe")).value(0).started);
  oprecord::finish(self);
  QJsonObject ended = running;
  ended[QStringLiteral("id")] = QStringLiteral("2-a");
  ended[QStringLiteral("pid")] = 1;
  ended[QStringLiteral("started")] = 0;
  for (const auto& [file, o] : {std::pair{name("1-running"), running}, std::pair{name("2-ended"), ended}}) {
    writeBytes(file, QJsonDocument(o).toJson(QJsonDocument::Compact));
    ASSERT_EQ(::truncate(local(file).constData(), off_t(1) << 36), 0);
  }
  const ForeignScope a(name("1-running")), b(name("2-ended"));

  const QList<oprecord::Record> all = oprecord::pending(d);
  ASSERT_EQ(all.size(), 2);
  for (const auto& r : all) {
    EXPECT_FALSE(r.actionable());
    EXPECT_TRUE(r.refused.contains(QLatin1String("it is not yours"))) << r.refused.toStdString();
    EXPECT_TRUE(r.state.isEmpty());   // never read
  }
  EXPECT_EQ(all[0].path, name("1-running"));
  EXPECT_TRUE(oprecord::ownerRunning(all[0]));
  const QList<oprecord::Record> orphans = oprecord::orphaned(d);
  ASSERT_EQ(orphans.size(), 1);
  EXPECT_EQ(orphans[0].path, name("2-ended"));
  int called = 0;
  interrupted::Routines routines;
  routines[QStringLiteral("transfer")] = [&](const oprecord::Record&, const QString&) {
    ++called;
    return interrupted::Outcome{};
  };
  const QStringList reports = interrupted::FinishAll(d, routines);
  EXPECT_EQ(called, 0);
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains(name("2-ended") + QLatin1Char(' '))) << reports[0].toStdString();
  EXPECT_TRUE(QFile::exists(name("1-running")) && QFile::exists(name("2-ended")));
}

// Restore records whose staging folder, or the staged folder in it, is a
// link to a folder elsewhere: neither finishing nor undoing moves a file
// into or out of that folder or empties it; the start says once which
// record it left alone and why, and the record is not taken up again.
TEST(HostileRecords, ARestoreRecordNamingLinkedFoldersChangesNothingOutside) {
  const QString staging = QStringLiteral(".obrestore-999999999-abcDEF");
  struct Case {
    const char* label;
    bool stagingIsLink;   // else the staged folder inside a real staging folder is
    const char* step;
    QString staged, name;
  };
  const Case cases[] = {
      {"staging folder linked, finished", true, "in", QStringLiteral("keep.txt"), QStringLiteral("taken.txt")},
      {"staging folder linked, undone", true, "aside", QStringLiteral("keep.txt"), QStringLiteral("planted")},
      {"staged folder linked, finished", false, "in", QStringLiteral("keep.txt"), QStringLiteral("taken.txt")},
      {"staged folder linked, undone", false, "aside", QStringLiteral("new.txt"), QStringLiteral("planted")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir data, outside;
    writeBytes(QDir(outside.path()).filePath(QStringLiteral("keep.txt")), "victim's own");
    writeBytes(QDir(data.path()).filePath(QStringLiteral("planted")), "someone else's");
    const QString stagingPath = QDir(data.path()).filePath(staging);
    QString stagedDir = stagingPath;
    if (c.stagingIsLink) {
      ASSERT_EQ(::symlink(local(outside.path()).constData(), local(stagingPath).constData()), 0);
    } else {
      ASSERT_EQ(::mkdir(local(stagingPath).constData(), 0700), 0);   // private, as a restore makes it
      stagedDir = QDir(stagingPath).filePath(QStringLiteral("in"));
      ASSERT_EQ(::symlink(local(outside.path()).constData(), local(stagedDir).constData()), 0);
    }
    const QJsonObject state{
        {QStringLiteral("staging"), stagingPath},
        {QStringLiteral("stagedDir"), stagedDir},
        {QStringLiteral("step"), QLatin1String(c.step)},
        {QStringLiteral("files"),
         QJsonArray{QJsonObject{{QStringLiteral("staged"), c.staged}, {QStringLiteral("name"), c.name},
                                {QStringLiteral("had"), false}}}}};
    const QString record = leaveRecord(data.path(), QStringLiteral("restore"), state);
    const QStringList before = entries(data.path());

    const QStringList lines = installset::RecoverFolder(data.path());
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(record) && lines[0].contains(QLatin1String("is not a folder (a link or a file)")))
        << lines[0].toStdString();
    EXPECT_TRUE(installset::RecoverFolder(data.path()).isEmpty());   // said once
    EXPECT_TRUE(oprecord::pending(data.path()).isEmpty());           // not taken up again

    EXPECT_EQ(entries(outside.path()), QStringList{QStringLiteral("keep.txt")});
    EXPECT_TRUE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("planted"))));
    EXPECT_FALSE(QFile::exists(QDir(data.path()).filePath(QStringLiteral("taken.txt"))));
    QStringList after = entries(data.path());
    after.removeAll(QFileInfo(record).fileName() + QStringLiteral(".refused"));
    QStringList expected = before;
    expected.removeAll(QFileInfo(record).fileName());
    if (!c.stagingIsLink) expected.removeAll(staging);   // this user's own leftover goes (not what it links to)
    after.removeAll(oprecord::LockFileName());
    expected.removeAll(oprecord::LockFileName());
    EXPECT_EQ(after, expected);
  }
}

// Restore records naming a folder the restore did not make as its work
// folder, or a staged entry that is not a file: a folder of the user's own
// in the data folder, a folder elsewhere (with a leftover of that name in the
// data folder), a work folder another user owns, a staged link. The start
// says why and moves nothing: no file comes into the data folder, and what
// the named folders hold stays there.
TEST(HostileRecords, ARestoreRecordNamingFoldersOrFilesNotItsOwnMovesNothing) {
  const QString workName = QStringLiteral(".obrestore-999999999-abcDEF");
  enum class Kind { OwnFolder, Elsewhere, OtherUsers, StagedLink };
  const struct {
    const char* label;
    Kind kind;
    const char* why;
  } cases[] = {
      {"a folder of the user's own", Kind::OwnFolder, "is not a work folder of a restore"},
      {"a work folder elsewhere", Kind::Elsewhere, "is not a work folder of a restore"},
      {"a staged link", Kind::StagedLink, "is not a regular file"},
      {"another user's work folder", Kind::OtherUsers, "belongs to another user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.kind == Kind::OtherUsers && ::geteuid() != 0) {
      GTEST_SKIP() << "making a folder of another user needs root";
    }
    QTemporaryDir data, outside;
    const QString keep = QDir(outside.path()).filePath(QStringLiteral("keep.txt"));
    writeBytes(keep, "victim's own");
    // The folder the record names and, inside it, the entry it would move in.
    QString staging = QDir(data.path()).filePath(c.kind == Kind::OwnFolder ? QStringLiteral("Letters") : workName);
    if (c.kind == Kind::Elsewhere) {
      ASSERT_TRUE(QDir().mkdir(staging));
      writeBytes(QDir(staging).filePath(QStringLiteral("new.txt")), "a leftover's");
      staging = QDir(outside.path()).filePath(workName);
    }
    ASSERT_TRUE(QDir().mkdir(staging));
    const QString staged = QDir(staging).filePath(QStringLiteral("new.txt"));
    if (c.kind == Kind::StagedLink) {
      ASSERT_EQ(::symlink(local(keep).constData(), local(staged).constData()), 0);
    } else {
      writeBytes(staged, "staged");
    }
    if (c.kind == Kind::OtherUsers) {
      ASSERT_EQ(::chown(local(staging).constData(), 4242, 4242), 0);
    }
    const QJsonObject state{
        {QStringLiteral("staging"), staging},
        {QStringLiteral("stagedDir"), staging},
        {QStringLiteral("step"), QStringLiteral("in")},
        {QStringLiteral("files"),
         QJsonArray{QJsonObject{{QStringLiteral("staged"), QStringLiteral("new.txt")},
                                {QStringLiteral("name"), QStringLiteral("taken.txt")},
                                {QStringLiteral("had"), false}}}}};
    leaveRecord(data.path(), QStringLiteral("restore"), state);

    const QStringList lines = installset::RecoverFolder(data.path());
    const QStringList said = lines.filter(QLatin1String(c.why));
    EXPECT_EQ(said.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(said.isEmpty() || said[0].contains(staging)) << lines.join('\n').toStdString();

    struct stat st {};
    const QString taken = QDir(data.path()).filePath(QStringLiteral("taken.txt"));
    EXPECT_NE(::lstat(local(taken).constData(), &st), 0) << "moved into the data folder: " << taken.toStdString();
    EXPECT_EQ(::lstat(local(staged).constData(), &st), 0) << "gone from where it was: " << staged.toStdString();
    QFile kept(keep);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("victim's own"));
  }
}
