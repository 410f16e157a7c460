// Records of work in progress in a data folder.
#include "core/OpRecord.h"

#include "FullFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A record as a process that has ended left it: written by a child.
oprecord::Record recordOfAnEndedProcess(const QString& dir, const QString& kind) {
  const pid_t child = ::fork();
  if (child == 0) {
    oprecord::Record r;
    ::_exit(oprecord::begin(dir, kind, {{QStringLiteral("step"), 1}}, &r) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const auto& r : oprecord::pending(dir, kind))
    if (r.pid == child) return r;
  ADD_FAILURE() << "the child's record is missing";
  return {};
}

}  // namespace

TEST(OpRecord, ARecordIsPrivateKeepsItsStateAndGoesWhenFinished) {
  QTemporaryDir dir;
  oprecord::Record r;
  QString error;
  ASSERT_TRUE(oprecord::begin(dir.path(), QStringLiteral("transfer"), {{QStringLiteral("contact"), 7}}, &r, &error)) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(r.path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  r.state[QStringLiteral("step")] = 3;
  ASSERT_TRUE(oprecord::update(r, &error));
  const auto listed = oprecord::pending(dir.path());
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].kind, QStringLiteral("transfer"));
  EXPECT_EQ(listed[0].state.value(QStringLiteral("contact")).toInt(), 7);
  EXPECT_EQ(listed[0].state.value(QStringLiteral("step")).toInt(), 3);
  // Its own writer still runs: nothing for a starting program to do.
  EXPECT_TRUE(oprecord::ownerRunning(listed[0]));
  EXPECT_TRUE(oprecord::orphaned(dir.path()).isEmpty());
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

  EXPECT_TRUE(oprecord::finish(r));
  EXPECT_TRUE(oprecord::pending(dir.path()).isEmpty());

  // A record larger than a start would read back is not begun.
  const QString big(int(oprecord::kMaxRecordBytes), QLatin1Char('x'));
  EXPECT_FALSE(oprecord::begin(dir.path(), QStringLiteral("transfer"), {{QStringLiteral("files"), big}}, &r, &error));
  EXPECT_TRUE(error.contains(QLatin1String("too large"))) << error.toStdString();
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// On a full disk no operation begins (a move, a restore, ...), and the
// error says what failed and that nothing was changed; a note left after
// finished work says only what failed. Nothing is left behind.
TEST(OpRecord, ARecordThatCannotBeWrittenSaysNothingWasChanged) {
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  oprecord::Record r;
  QString error;
  EXPECT_FALSE(oprecord::begin(full.path(), QStringLiteral("transfer"), {{QStringLiteral("contact"), 7}}, &r, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write %1/.obop-transfer-").arg(full.path()))) << error.toStdString();
  EXPECT_TRUE(error.endsWith(QStringLiteral(".json: No space left on device.  Nothing was changed.")))
      << error.toStdString();
  EXPECT_FALSE(oprecord::leaveNote(full.path(), QStringLiteral("rebuildmoved"), {}, &error));
  EXPECT_TRUE(error.endsWith(QStringLiteral(".json: No space left on device."))) << error.toStdString();
  EXPECT_EQ(full.entries(), QStringList{});
}

TEST(OpRecord, RecordsOfEndedProcessesAndDamagedRecordsAreOrphans) {
  QTemporaryDir dir;
  const auto first = recordOfAnEndedProcess(dir.path(), QStringLiteral("delete"));
  const auto second = recordOfAnEndedProcess(dir.path(), QStringLiteral("restore"));
  EXPECT_FALSE(oprecord::ownerRunning(first));
  {
    QFile bad(QDir(dir.path()).filePath(QStringLiteral(".obop-merge-0000000000001-0000abcd.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{not json");
  }
  const auto orphans = oprecord::orphaned(dir.path());
  ASSERT_EQ(orphans.size(), 3);
  // Begun order: the damaged one carries the oldest stamp in its name.
  EXPECT_EQ(orphans[0].kind, QStringLiteral("merge"));
  EXPECT_FALSE(orphans[0].readable);
  EXPECT_EQ(orphans[1].id, first.id);
  EXPECT_EQ(orphans[2].id, second.id);
  EXPECT_EQ(oprecord::orphaned(dir.path(), QStringLiteral("restore")).size(), 1);
  EXPECT_TRUE(oprecord::isRecordFile(QFileInfo(first.path).fileName()));
  EXPECT_FALSE(oprecord::isRecordFile(QStringLiteral("CONTACT.DB")));
  // A record cut off while being written.
  EXPECT_TRUE(oprecord::isRecordFile(QStringLiteral("..obop-merge-1-2.json.Ab12Cd")));
}

TEST(OpRecord, ARecordOfAnotherMachineIsLeftAlone) {
  QTemporaryDir dir;
  oprecord::Record r;
  ASSERT_TRUE(oprecord::begin(dir.path(), QStringLiteral("transfer"), {}, &r));
  r.host = QStringLiteral("some-other-machine");
  r.pid = 1;
  ASSERT_TRUE(oprecord::update(r));
  EXPECT_TRUE(oprecord::orphaned(dir.path()).isEmpty());
  oprecord::FolderLock lock(dir.path());
  EXPECT_TRUE(lock.held());
}

TEST(OpRecord, TheFolderLockNestsWithinAProcessAndHoldsOffOthers) {
  QTemporaryDir dir;
  const auto otherGetsIt = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(QFile::encodeName(QDir(dir.path()).filePath(oprecord::LockFileName())).constData(), O_RDWR);
      ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WEXITSTATUS(status) == 0;
  };
  {
    oprecord::FolderLock outer(dir.path());
    ASSERT_TRUE(outer.held());
    {
      // A routine run under the lock that takes it again does not wait on itself.
      oprecord::FolderLock inner(dir.path());
      EXPECT_TRUE(inner.held());
    }
    EXPECT_FALSE(otherGetsIt());
  }
  EXPECT_TRUE(otherGetsIt());
}
