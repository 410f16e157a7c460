// The open folder: everything below a folder others may write is reached
// through descriptors, so an entry swapped for a link is never walked through.
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

std::string std8(const QString& s) { return QFile::encodeName(s).toStdString(); }

void fill(const std::string& folder, int files) {
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  for (int i = 0; i < files; ++i) {
    const int fd = ::open((folder + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
}

int countIn(const std::string& folder) { return sys::OpenFolder::open(folder).list().size(); }

// Where the walk is about to go down into a folder, another user renames it
// and leaves a link to `target` in its place.
std::string g_swapParent, g_swapTarget;
void swapForLink(const char* step) {
  if (std::string(step) != "folder.descend" || g_swapParent.empty()) return;
  const std::string sub = g_swapParent + "/sub";
  ::rename(sub.c_str(), (g_swapParent + "-moved").c_str());
  ::symlink(g_swapTarget.c_str(), sub.c_str());
  g_swapParent.clear();
}

}  // namespace

TEST(OpenFolder, ATreeIsRemovedWithoutFollowingALinkPlantedOrSwappedIn) {
  const std::string base = std8(testenv::scratchDir());
  const std::string outside = base + "/outside", work = base + "/work";
  fill(outside, 5);
  fill(work, 3);
  ASSERT_EQ(::symlink(outside.c_str(), (work + "/planted").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/f0").c_str(), (work + "/fileLink").c_str()), 0);
  fill(work + "/sub", 2);

  // Swapped for a link while the walk goes down.
  g_swapParent = work;
  g_swapTarget = outside;
  testpoint::testing::setHandler(&swapForLink);
  const sys::OpenFolder top = sys::OpenFolder::open(base);
  EXPECT_TRUE(top.removeTree("work"));
  testpoint::testing::setHandler(nullptr);
  EXPECT_TRUE(g_swapParent.empty()) << "the walk never went down";
  EXPECT_FALSE(top.exists("work"));
  EXPECT_EQ(countIn(outside), 5);

  // The plain path form walks the same way.
  fill(work, 1);
  ASSERT_EQ(::symlink(outside.c_str(), (work + "/planted").c_str()), 0);
  sys::removeTree(work);
  EXPECT_FALSE(top.exists("work"));
  EXPECT_EQ(countIn(outside), 5);
}

TEST(OpenFolder, WorkFoldersAndFilesAreMadeNewAndOnlyPrivateOnesAreRemoved) {
  const std::string base = std8(testenv::scratchDir());
  const sys::OpenFolder top = sys::OpenFolder::open(base);
  ASSERT_TRUE(top.ok());

  std::string name;
  const sys::OpenFolder work = top.makeWorkFolder(".obtest-", &name);
  ASSERT_TRUE(work.ok());
  EXPECT_EQ(name.rfind(".obtest-", 0), 0u);
  EXPECT_EQ(name.size(), 14u);
  EXPECT_TRUE(work.isPrivate());

  // A file is never made over a link or an existing entry.
  ASSERT_EQ(::symlink((base + "/target").c_str(), (base + "/link").c_str()), 0);
  EXPECT_LT(top.createFile("link"), 0);
  EXPECT_FALSE(top.exists("target"));
  const int fd = work.createFile("a");
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_LT(work.createFile("a"), 0);
  EXPECT_EQ(errno, EEXIST);

  // Only regular files are opened: not a link, not a FIFO (which would block).
  ASSERT_EQ(::mkfifo((base + "/fifo").c_str(), 0600), 0);
  EXPECT_LT(top.openRegular("fifo", O_RDONLY), 0);
  EXPECT_LT(top.openRegular("link", O_RDONLY), 0);
  const int rd = work.openRegular("a", O_RDONLY, true);
  EXPECT_GE(rd, 0);
  if (rd >= 0) ::close(rd);

  // A renamed-over name stays when it must not be replaced.
  const int b = work.createFile("b");
  ::close(b);
  EXPECT_FALSE(work.rename("a", work, "b", true));
  EXPECT_TRUE(work.exists("a"));

  // A folder of this user that others may write is not a work folder of ours.
  ASSERT_EQ(::mkdir((base + "/shared").c_str(), 0775), 0);
  ASSERT_EQ(::chmod((base + "/shared").c_str(), 0775), 0);
  EXPECT_FALSE(top.removeWorkFolder("shared"));
  EXPECT_TRUE(top.exists("shared"));
  EXPECT_FALSE(top.removeWorkFolder("link"));
  EXPECT_TRUE(top.removeWorkFolder(name));
  EXPECT_FALSE(top.exists(name));

  // The folder itself is opened without following a link.
  EXPECT_FALSE(sys::OpenFolder::open(base + "/link").ok());
  ASSERT_EQ(::symlink((base + "/shared").c_str(), (base + "/dirlink").c_str()), 0);
  EXPECT_FALSE(sys::OpenFolder::open(base + "/dirlink").ok());
  EXPECT_FALSE(top.child("dirlink").ok());
  EXPECT_TRUE(sys::OpenFolder::openFollowing(base + "/dirlink").ok());
}

TEST(OpenFolder, AWorkFolderIsInUseWhileItsMarkIsHeld) {
  const sys::OpenFolder top = sys::OpenFolder::open(std8(testenv::scratchDir()));
  std::string name;
  const sys::OpenFolder work = top.makeWorkFolder(".obtest-", &name);
  ASSERT_TRUE(work.ok());
  // Unmarked: in use only while it may still be being made.
  EXPECT_TRUE(top.workFolderInUse(name, 60));
  EXPECT_FALSE(top.workFolderInUse(name, -1));
  const int mark = work.markInUse();
  ASSERT_GE(mark, 0);
  EXPECT_TRUE(top.workFolderInUse(name, -1));
  EXPECT_TRUE(top.workFolderInUse(name, -1)) << "looking must not take the mark";
  ::close(mark);
  EXPECT_FALSE(top.workFolderInUse(name, -1));
  EXPECT_FALSE(top.workFolderInUse("missing"));
}

// A folder set up through a link: the user's own link, or one of the owner of
// the folder holding it, is followed; a link another user put in its place
// is not.
TEST(OpenFolder, ASetUpFolderFollowsOnlyALinkOfTheUserOrOfTheFoldersOwner) {
  const std::string base = std8(testenv::scratchDir());
  ASSERT_EQ(::mkdir((base + "/letters").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((base + "/letters").c_str(), (base + "/mine").c_str()), 0);
  EXPECT_TRUE(sys::OpenFolder::openFollowing(base + "/mine").ok());
  EXPECT_TRUE(sys::OpenFolder::openFollowing(base + "/letters/").ok());
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to be made here";
  ASSERT_EQ(::symlink((base + "/letters").c_str(), (base + "/theirs").c_str()), 0);
  ASSERT_EQ(::lchown((base + "/theirs").c_str(), 12345, 12345), 0);
  EXPECT_FALSE(sys::OpenFolder::openFollowing(base + "/theirs").ok());
  EXPECT_EQ(errno, ELOOP);
  // In a folder of that user's, their link is the folder's setup.
  ASSERT_EQ(::mkdir((base + "/shared").c_str(), 0775), 0);
  ASSERT_EQ(::symlink((base + "/letters").c_str(), (base + "/shared/theirs").c_str()), 0);
  ASSERT_EQ(::lchown((base + "/shared/theirs").c_str(), 12345, 12345), 0);
  ASSERT_EQ(::chown((base + "/shared").c_str(), 12345, 12345), 0);
  EXPECT_TRUE(sys::OpenFolder::openFollowing(base + "/shared/theirs").ok());
}
