// What a killed save leaves beside the file it was to replace, in a folder
// no start looks at (one the user picked for an export): the next save of
// that name removes it when it is the user's own and its run has ended.
#include "platform/sys/SaveFile.h"

#include "platform/sys/OpenFolder.h"

#include "Child.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

std::string std8(const QString& s) { return QFile::encodeName(s).toStdString(); }

QStringList workFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral(".export.txt.new-*")}, QDir::Files | QDir::Hidden | QDir::System,
                                QDir::Name);
}

}  // namespace

TEST(SaveLeftovers, TheNextSaveOfANameRemovesTheWorkFileAKilledSaveLeft) {
  const QString folder = testenv::scratchDir() + QStringLiteral("/export");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + QStringLiteral("/export.txt");
  const auto save = [&](int fd, const char* step) {
    testenv::stopChildAt(fd, step);
    return sys::saveWhole(target, "cut short") ? 0 : 1;
  };
  testenv::Child killed([&](int fd) { return save(fd, "savefile.written"); });
  ASSERT_TRUE(killed.killAtItsStep());
  ASSERT_EQ(workFiles(folder).size(), 1);
  const QString left = workFiles(folder).front();

  // A save of that name still going on (its run holds its file), and, where
  // it can be made, another user's file under such a name.
  testenv::Child running([&](int fd) { return save(fd, "savefile.written"); });
  ASSERT_TRUE(running.waitNote());
  QStringList keep = workFiles(folder);
  keep.removeAll(left);
  ASSERT_EQ(keep.size(), 1);
  if (::geteuid() == 0) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const QString theirs = QStringLiteral(".export.txt.new-%1-Their5").arg(gone);
    const std::string path = std8(folder + QLatin1Char('/') + theirs);
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    keep << theirs;
  }
  keep.sort();

  QString why;
  ASSERT_TRUE(sys::saveWhole(target, "saved", &why)) << why.toStdString();
  QStringList after = workFiles(folder);
  after.sort();
  EXPECT_EQ(after, keep);
  running.kill();
}
