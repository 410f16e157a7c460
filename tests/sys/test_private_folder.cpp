// Folders and files of the user's alone: the runtime folder and its fallback
// in the temporary folder, the sound files written there, and the scratch
// folders of table copies.
#include "platform/sys/Paths.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Sound.h"
#include "OtherUser.h"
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

// XDG_RUNTIME_DIR unset, the temporary folder at `tmp` and the user's cache
// folder at `cache`, for one scope.
struct NoRuntimeDir {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR"), cache = qgetenv("XDG_CACHE_HOME");
  NoRuntimeDir(const QString& tmpFolder, const QString& cacheFolder) {
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmpFolder));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder));
  }
  ~NoRuntimeDir() {
    qputenv("XDG_RUNTIME_DIR", runtime);
    for (auto [name, value] : {std::pair{"TMPDIR", &tmp}, std::pair{"XDG_CACHE_HOME", &cache}}) {
      if (value->isEmpty()) qunsetenv(name);
      else qputenv(name, *value);
    }
  }
};

// A new empty file `path`, 0600.
void touch(const std::string& path) { ::close(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)); }

QString hostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return QString::fromLocal8Bit(host);
}

}  // namespace

TEST(PrivateFolders, WithoutARuntimeFolderTheFallbackIsTheUsersAlone) {
  const QString cache = testenv::scratchDir() + QStringLiteral("/cache");
  const NoRuntimeDir env(testenv::scratchDir(), cache);
  const QString fallback = cache + QStringLiteral("/ombrex-run-") + hostName();

  // Made private when missing, in a private cache folder; the tone files in it are 0600.
  QString error;
  EXPECT_EQ(sys::runtimeDir(&error), fallback);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(modeOf(cache), mode_t(0700));
  EXPECT_EQ(modeOf(fallback), mode_t(0700));
  const QString tone = ui::writeToneFile(QStringLiteral("tone-test.wav"), 440, 50, &error);
  EXPECT_EQ(tone, fallback + QStringLiteral("/tone-test.wav"));
  EXPECT_FALSE(ui::readWavFile(tone).isEmpty());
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

// Without XDG_RUNTIME_DIR nothing is looked for in the shared temporary
// folder, where another user could make the folder of the user's name first
// (and hold or block the program's sockets): the folder is made in the
// user's cache folder, used only while no one else can write it.
TEST(PrivateFolders, WithoutARuntimeFolderAnotherUsersFolderInTheTemporaryFolderIsNotUsed) {
  const QString tmp = testenv::scratchDir() + QStringLiteral("/tmp");
  const QString theirs = tmp + QStringLiteral("/ombrex-") + QString::number(::geteuid());
  ASSERT_TRUE(QDir().mkpath(theirs));
  ::chmod(std8(tmp).c_str(), 01777);
  ::chmod(std8(theirs).c_str(), 0777);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(std8(theirs).c_str(), 65534, 65534), 0);
  }
  const QString cache = testenv::scratchDir() + QStringLiteral("/cache");
  const NoRuntimeDir env(tmp, cache);
  const QString mine = cache + QStringLiteral("/ombrex-run-") + hostName();

  struct Case {
    const char* what;
    std::function<void()> make;
    const char* refusal;   // nullptr: the folder in the cache is used
  } cases[] = {
      {"a missing cache folder", [] {}, nullptr},
      {"a cache folder others may write",
       [&] {
         ::chmod(std8(cache).c_str(), 0750);
         otheruser::openToOthers(cache);
       },
       "other users may write to it"},
      {"the user's link to a cache folder of theirs",
       [&] {
         ::chmod(std8(cache).c_str(), 0700);
         ASSERT_TRUE(QDir().rename(cache, cache + QStringLiteral(".real")));
         ASSERT_TRUE(QFile::link(cache + QStringLiteral(".real"), cache));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    QString error;
    const QString got = sys::runtimeDir(&error);
    if (c.refusal) {
      EXPECT_EQ(got, QString());
      EXPECT_EQ(error, QStringLiteral("The folder %1 is not used for private files: %2.").arg(cache, QLatin1String(c.refusal)));
    } else {
      EXPECT_EQ(got, mine);
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_EQ(modeOf(got), mode_t(0700));
    }
  }
  EXPECT_TRUE(QDir(theirs).isEmpty());   // nothing of the user's went into their folder
}

// Whether anyone but the user or root can change what a folder holds is
// judged on the folder itself and every folder that really holds it, not on
// the names that led to it.
TEST(PrivateFolders, OthersMayChangeAFolderOrAnyFolderAboveIt) {
  const QString scratch = testenv::scratchDir();
  const QString delivered = QDir(testenv::sourceDir()).filePath(QStringLiteral("data/help"));
  ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/open/inner")));
  ::chmod(std8(scratch + QStringLiteral("/open")).c_str(), 0777);
  ::chmod(std8(scratch + QStringLiteral("/open/inner")).c_str(), 0755);
  ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/group")));
  ::chmod(std8(scratch + QStringLiteral("/group")).c_str(), 0755);
  otheruser::openToOthers(scratch + QStringLiteral("/group"));
  ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/sticky/inner")));
  ::chmod(std8(scratch + QStringLiteral("/sticky")).c_str(), 01777);
  ::chmod(std8(scratch + QStringLiteral("/sticky/inner")).c_str(), 0755);
  ASSERT_TRUE(QFile::link(delivered, scratch + QStringLiteral("/link")));
  struct Case {
    QString folder;
    QString problem;
  } cases[] = {
      {delivered, QString()},
      {scratch + QStringLiteral("/link"), QString()},   // a link in an open place: the folder it led to is judged
      {scratch + QStringLiteral("/group"), QStringLiteral("Other users may write to the folder %1/group.").arg(scratch)},
      {scratch + QStringLiteral("/open/inner"), QStringLiteral("Other users may write to the folder %1/open.").arg(scratch)},
      // In a sticky folder nobody else can move the user's folder away; the
      // sticky folder itself is open to everyone's new entries.
      {scratch + QStringLiteral("/sticky/inner"), QString()},
      {scratch + QStringLiteral("/sticky"), QStringLiteral("Other users may write to the folder %1/sticky.").arg(scratch)},
  };
  for (const Case& c : cases) {
    const sys::OpenFolder folder = sys::OpenFolder::openFollowing(std8(c.folder));
    ASSERT_TRUE(folder.ok()) << c.folder.toStdString();
    EXPECT_EQ(QString::fromStdString(sys::othersMayChange(folder)), c.problem) << c.folder.toStdString();
  }
  if (::geteuid() == 0) {
    const QString theirs = scratch + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkpath(theirs));
    ::chmod(std8(theirs).c_str(), 0755);
    ASSERT_EQ(::chown(std8(theirs).c_str(), 65534, 65534), 0);
    EXPECT_TRUE(sys::othersMayChange(sys::OpenFolder::open(std8(theirs)))
                    .rfind("The folder " + std8(theirs) + " belongs to ", 0) == 0);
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
    const int fd = scratch.createFile("COPY.DB");
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(modeOf(QString::fromStdString(scratch.file("COPY.DB"))), mode_t(0600));
    // Never over an existing name, never through a link.
    EXPECT_LT(scratch.createFile("COPY.DB"), 0);
    ASSERT_EQ(::symlink("/nonexistent-target", scratch.file("LINK").c_str()), 0);
    EXPECT_LT(scratch.createFile("LINK"), 0);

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
  touch(dead + "/.in-use");
  touch(dead + "/CONTACT.DB");
  // Someone else's file of the same name pattern is no folder of ours.
  const std::string notOurs = parent + "/" + sys::ScratchFolder::kPrefix + "File01";
  touch(notOurs);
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
  touch(outside + "/keep");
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
      ::close(scratch.createFile("COPY.DB"));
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
