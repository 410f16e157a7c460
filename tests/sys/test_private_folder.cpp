// Folders and files of the user's alone: the runtime folder and its fallback
// in the temporary folder, the sound files written there, and the scratch
// folders of table copies.
#include "platform/sys/Paths.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Sound.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

std::string std8(const QString& s) { return QFile::encodeName(s).toStdString(); }

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// XDG_RUNTIME_DIR unset and the temporary folder at `tmp` for one scope.
struct NoRuntimeDir {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR");
  explicit NoRuntimeDir(const QString& folder) {
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
  }
  ~NoRuntimeDir() {
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (tmp.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmp);
  }
};

}  // namespace

TEST(PrivateFolders, WithoutARuntimeFolderTheFallbackIsTheUsersAlone) {
  const QString tmp = testenv::scratchDir() + QStringLiteral("/tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  const NoRuntimeDir env(tmp);
  const QString fallback = tmp + QStringLiteral("/ombrex-") + QString::number(::geteuid());

  // Made private when missing; the tone files in it are 0600.
  QString error;
  EXPECT_EQ(sys::runtimeDir(&error), fallback);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(modeOf(fallback), mode_t(0700));
  const QString tone = ui::writeToneFile(QStringLiteral("tone-test.wav"), 440, 50, &error);
  EXPECT_EQ(tone, fallback + QStringLiteral("/tone-test.wav"));
  EXPECT_TRUE(ui::isWavFile(tone));
  EXPECT_EQ(modeOf(tone), mode_t(0600));
  ASSERT_TRUE(QDir(fallback).removeRecursively());

  // Planted before the program came: a link to another folder, a folder
  // others may enter, a file. Each is refused with a message naming it, and
  // nothing is written through it or changed where it points.
  const QString elsewhere = testenv::scratchDir() + QStringLiteral("/elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  ::chmod(std8(elsewhere).c_str(), 0755);
  struct Case {
    const char* what;
    std::function<bool()> plant;
    const char* reason;
  } cases[] = {
      {"a link", [&] { return QFile::link(elsewhere, fallback); }, "it is a link"},
      {"an open folder",
       [&] { return QDir().mkdir(fallback) && ::chmod(std8(fallback).c_str(), 0777) == 0; },
       "other users have rights to it"},
      {"a file", [&] { return QFile(fallback).open(QIODevice::WriteOnly); }, "it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.plant());
    EXPECT_EQ(sys::runtimeDir(&error), QString());
    EXPECT_TRUE(error.contains(fallback)) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    EXPECT_EQ(ui::writeToneFile(QStringLiteral("tone-test.wav"), 440, 50, &error), QString());
    EXPECT_TRUE(error.contains(fallback));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_EQ(modeOf(elsewhere), mode_t(0755));
    if (QFileInfo(fallback).isSymLink() || QFileInfo(fallback).isFile()) QFile::remove(fallback);
    else QDir(fallback).removeRecursively();
  }

  // A folder of another user (the tests may run as root, who can make one).
  if (::geteuid() == 0) {
    ASSERT_TRUE(QDir().mkdir(fallback));
    ASSERT_EQ(::chown(std8(fallback).c_str(), 65534, 65534), 0);
    ::chmod(std8(fallback).c_str(), 0700);
    EXPECT_EQ(sys::runtimeDir(&error), QString());
    EXPECT_TRUE(error.contains(QLatin1String("it belongs to another user"))) << error.toStdString();
  }
}

TEST(PrivateFolders, ScratchFoldersArePrivateAndGoWithTheirRun) {
  const std::string parent = std8(testenv::scratchDir());
  std::string held;
  {
    sys::ScratchFolder scratch(parent);
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    held = scratch.path();
    EXPECT_EQ(held.rfind(parent + "/" + sys::ScratchFolder::kPrefix, 0), 0u);
    EXPECT_EQ(modeOf(QString::fromStdString(held)), mode_t(0700));
    const int fd = sys::createPrivateFile(scratch.file("COPY.DB"));
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(QString::fromStdString(scratch.file("COPY.DB"))), mode_t(0600));
    // Never over an existing name, never through a link.
    EXPECT_LT(sys::createPrivateFile(scratch.file("COPY.DB")), 0);
    ASSERT_EQ(::symlink("/nonexistent-target", scratch.file("LINK").c_str()), 0);
    EXPECT_LT(sys::createPrivateFile(scratch.file("LINK")), 0);

    // Another scratch folder in the same place leaves this live one alone.
    sys::ScratchFolder second(parent);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.path(), held);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(scratch.file("COPY.DB"))));
  }
  // Gone with everything in it, on every path out of the scope.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(held)));

  // Left by a run that was killed: the folder and its mark, nobody holding it.
  const std::string dead = parent + "/" + sys::ScratchFolder::kPrefix + "Dead01";
  ASSERT_EQ(::mkdir(dead.c_str(), 0700), 0);
  ::close(sys::createPrivateFile(dead + "/.in-use"));
  ::close(sys::createPrivateFile(dead + "/CONTACT.DB"));
  // Someone else's file of the same name pattern is no folder of ours.
  const std::string notOurs = parent + "/" + sys::ScratchFolder::kPrefix + "File01";
  ::close(sys::createPrivateFile(notOurs));
  {
    sys::ScratchFolder next(parent);
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dead)));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(notOurs)));
  }
}

namespace {

// Another user of the folder: while a private file's new version is being
// written, its work name is renamed and a link to `g_linkTarget` put there.
std::string g_swapFolder, g_linkTarget, g_swappedName;
void swapNewFile(const char* step) {
  if (std::string(step) != "private.written" || g_swapFolder.empty()) return;
  for (const std::string& name : sys::OpenFolder::open(g_swapFolder).list()) {
    if (name.rfind(".record.json.", 0) != 0) continue;
    ::rename((g_swapFolder + "/" + name).c_str(), (g_swapFolder + "/moved-away").c_str());
    ::symlink(g_linkTarget.c_str(), (g_swapFolder + "/" + name).c_str());
    g_swappedName = name;
  }
  g_swapFolder.clear();
}

}  // namespace

// The new version is written under a name carrying the writer's process (so
// that one a killed run left can be told from one being written) and goes
// into place only while that name still leads to the file written.
TEST(PrivateFolders, APrivateFileWhoseNewVersionIsSwappedForALinkKeepsItsOldVersion) {
  const std::string folder = std8(testenv::scratchDir()) + "/shared", outside = std8(testenv::scratchDir()) + "/mine";
  ASSERT_EQ(::mkdir(folder.c_str(), 0775), 0);
  {
    const int fd = ::open(outside.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(::write(fd, "mine", 4), 4);
    ::close(fd);
  }
  const std::string path = folder + "/record.json";
  std::string error;
  ASSERT_TRUE(sys::writePrivateFile(path, "old", &error, true)) << error;

  g_swapFolder = folder;
  g_linkTarget = outside;
  testpoint::testing::setHandler(&swapNewFile);
  EXPECT_FALSE(sys::writePrivateFile(path, "new", &error, true));
  testpoint::testing::setHandler(nullptr);
  const std::string pidPart = ".record.json." + std::to_string(::getpid()) + "-";
  EXPECT_EQ(g_swappedName.rfind(pidPart, 0), 0u) << g_swappedName;
  EXPECT_EQ(g_swappedName.size(), pidPart.size() + 6);
  EXPECT_EQ(error, "Cannot write " + path + ": its new file was replaced while it was written.");

  QFile now(QString::fromStdString(path)), theirs(QString::fromStdString(outside));
  ASSERT_TRUE(now.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
  EXPECT_EQ(now.readAll(), "old");
  EXPECT_EQ(theirs.readAll(), "mine");
  EXPECT_EQ(modeOf(QString::fromStdString(path)), mode_t(0600));
}

// A scratch folder in a folder others may write, renamed by another user
// and a link to a folder of the user's, or another private folder of the
// user's, put under its name: it says it is no longer the folder made, and
// its removal empties and removes only the folder it made.
TEST(PrivateFolders, AScratchFolderSwappedForALinkIsNotUsedOrEmptiedThroughIt) {
  const std::string parent = std8(testenv::scratchDir()) + "/shared", outside = std8(testenv::scratchDir()) + "/mine";
  ASSERT_EQ(::mkdir(parent.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  ::close(sys::createPrivateFile(outside + "/keep"));
  const std::function<void(const std::string&)> swaps[] = {
      [&](const std::string& path) { ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); },
      [&](const std::string& path) { ASSERT_EQ(::rename(outside.c_str(), path.c_str()), 0); },
  };
  for (const auto& swap : swaps) {
    std::string path;
    {
      sys::ScratchFolder scratch(parent);
      ASSERT_TRUE(scratch.ok()) << scratch.error();
      path = scratch.path();
      EXPECT_TRUE(scratch.intact());
      ::close(sys::createPrivateFile(scratch.file("COPY.DB")));
      ASSERT_EQ(::rename(path.c_str(), (parent + "/moved-away").c_str()), 0);
      swap(path);
      EXPECT_FALSE(scratch.intact());
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);   // what took the name is not the scratch folder's to remove
    if (S_ISLNK(st.st_mode)) ASSERT_EQ(::unlink(path.c_str()), 0);
    else ASSERT_EQ(::rename(path.c_str(), outside.c_str()), 0);
    EXPECT_EQ(sys::OpenFolder::open(outside).list(), std::vector<std::string>{"keep"});
    // The folder made, wherever it went, was emptied.
    EXPECT_TRUE(sys::OpenFolder::open(parent + "/moved-away").list().empty());
    ASSERT_EQ(::rmdir((parent + "/moved-away").c_str()), 0);
  }
}
