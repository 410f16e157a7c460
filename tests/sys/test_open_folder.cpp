// The open folder: everything below a folder others may write is reached
// through descriptors, so an entry swapped for a link is never walked through.
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "AtStep.h"
#include "Child.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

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

}  // namespace

TEST(OpenFolder, ATreeIsRemovedWithoutFollowingALinkPlantedOrSwappedIn) {
  const std::string base = std8(testenv::scratchDir());
  const std::string outside = base + "/outside", work = base + "/work";
  fill(outside, 5);
  fill(work, 3);
  ASSERT_EQ(::symlink(outside.c_str(), (work + "/planted").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/f0").c_str(), (work + "/fileLink").c_str()), 0);
  fill(work + "/sub", 2);

  // Swapped for a link while the walk goes down: another user renames the
  // folder it is about to enter and leaves a link to `outside` in its place.
  const sys::OpenFolder top = sys::OpenFolder::open(base);
  {
    testenv::AtStep swap("folder.descend", [&] {
      ::rename((work + "/sub").c_str(), (work + "-moved").c_str());
      ::symlink(outside.c_str(), (work + "/sub").c_str());
    });
    EXPECT_TRUE(top.removeTree("work"));
    EXPECT_TRUE(swap.reached()) << "the walk never went down";
  }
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

  // A mark that is a second name of some other file is no mark: not locked.
  const std::string other = std8(testenv::scratchDir()) + "/table";
  ::close(::open(other.c_str(), O_CREAT | O_WRONLY, 0644));
  ASSERT_EQ(::unlink((std8(testenv::scratchDir()) + "/" + name + "/" + sys::OpenFolder::kInUseName).c_str()), 0);
  ASSERT_EQ(::link(other.c_str(), (std8(testenv::scratchDir()) + "/" + name + "/" + sys::OpenFolder::kInUseName).c_str()), 0);
  EXPECT_LT(work.markInUse(), 0);
  const int fd = ::open(other.c_str(), O_RDWR);
  EXPECT_FALSE(sys::fileInUse(fd));
  ::close(fd);
}

namespace {

bool sameFolder(const sys::OpenFolder& folder, const std::string& path) {
  struct stat a {}, b {};
  return folder.status(a) && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A link `at` to `target`, owned by `uid` (the link itself). Its group is
// left as made: only the owner counts, and a user who is not root may give
// a file only to a group of its own.
void linkOf(const std::string& target, const std::string& at, uid_t uid) {
  ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
  ASSERT_EQ(::lchown(at.c_str(), uid, static_cast<gid_t>(-1)), 0) << at;
}

constexpr uid_t kOther = 12345;   // another member of the group
constexpr uid_t kUser = 12346;    // the user, when the test is not run as root

}  // namespace

// A folder named by a path: every step is walked without following a link,
// and a link at any step is followed only when the link itself is the user's
// or root's, whoever owns the folder holding it; its text is walked by the
// same rule.
TEST(OpenFolder, ANamedFolderFollowsOnlyLinksOfTheUserOrOfRootAtEveryStep) {
  // Links of another user or of root take root to make: not run as root,
  // the cases with the user's own links run, the others are left out.
  const bool root = ::geteuid() == 0;
  const uid_t me = ::geteuid();
  const std::string base = std8(testenv::scratchDir());
  const std::string letters = base + "/letters";
  ASSERT_EQ(::mkdir(letters.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((letters + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((base + "/deep").c_str(), 0755), 0);
  linkOf(letters, base + "/mine", me);
  linkOf("letters", base + "/relative", me);
  linkOf("./letters/../letters/sub", base + "/winding", me);
  // Links that lead round in a circle.
  linkOf("loopB", base + "/loopA", me);
  linkOf("loopA", base + "/loopB", me);
  if (root) {
    linkOf(letters, base + "/theirs", kOther);
    // A second link behind the user's own one.
    linkOf(letters, base + "/deep/second", kOther);
    linkOf(base + "/deep", base + "/toDeep", 0);
    linkOf("deep/second", base + "/chain", 0);
    // The folder holding the link replaced by one of the other member's (in
    // a group-writable parent they may): their link is still not the user's.
    ASSERT_EQ(::mkdir((base + "/shared").c_str(), 0775), 0);
    linkOf(letters, base + "/shared/theirs", kOther);
    linkOf(letters, base + "/shared/system", 0);
    ASSERT_EQ(::chown((base + "/shared").c_str(), kOther, kOther), 0);
  }

  struct Case {
    std::string path;
    std::string reaches;   // empty: refused
    std::string refused;   // the link named when refused
    bool rootOnly = false;
  };
  const Case cases[] = {
      {base + "/mine", letters, ""},
      {base + "/mine/sub", letters + "/sub", ""},
      {base + "/relative/", letters, ""},
      {base + "/winding", letters + "/sub", ""},
      {base + "/letters/../deep", base + "/deep", ""},
      {base + "/loopA", "", ""},
      {base + "/shared/system", letters, "", true},
      {base + "/theirs", "", base + "/theirs", true},
      {base + "/theirs/sub", "", base + "/theirs", true},
      {base + "/toDeep/second", "", base + "/deep/second", true},
      {base + "/chain/sub", "", base + "/deep/second", true},
      {base + "/shared/theirs", "", base + "/shared/theirs", true},
  };
  for (const Case& c : cases) {
    if (c.rootOnly && !root) continue;
    SCOPED_TRACE(c.path);
    const sys::OpenFolder folder = sys::OpenFolder::openFollowing(c.path);
    if (c.reaches.empty()) {
      EXPECT_FALSE(folder.ok());
      EXPECT_EQ(errno, ELOOP);
      EXPECT_EQ(sys::OpenFolder::refusedLink(), c.refused);
      if (!c.refused.empty()) {
        EXPECT_NE(sys::OpenFolder::whyNotOpened(ELOOP).find(c.refused), std::string::npos);
      }
    } else {
      EXPECT_TRUE(sameFolder(folder, c.reaches));
      EXPECT_EQ(sys::OpenFolder::refusedLink(), "");
    }
  }

  // open: the steps above follow the same rule; the last step is no link,
  // whoever owns it.
  EXPECT_TRUE(sameFolder(sys::OpenFolder::open(base + "/mine/sub"), letters + "/sub"));
  EXPECT_FALSE(sys::OpenFolder::open(base + "/mine").ok());
  if (root) {
    EXPECT_FALSE(sys::OpenFolder::open(base + "/theirs/sub").ok());
    EXPECT_EQ(sys::OpenFolder::refusedLink(), base + "/theirs");
  }

  // A relative path is walked from the current folder.
  const int here = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here, 0);
  ASSERT_EQ(::chdir(base.c_str()), 0);
  const sys::OpenFolder relative = sys::OpenFolder::openFollowing("mine/sub");
  const sys::OpenFolder refused = sys::OpenFolder::openFollowing(root ? "./theirs" : "./loopA");
  ASSERT_EQ(::fchdir(here), 0);
  ::close(here);
  EXPECT_TRUE(sameFolder(relative, letters + "/sub"));
  EXPECT_FALSE(refused.ok());

  // A folder held open, named through /proc, is the folder held.
  const sys::OpenFolder held = sys::OpenFolder::open(letters);
  const std::string viaProc = "/proc/self/fd/" + std::to_string(held.fd());
  EXPECT_TRUE(sameFolder(sys::OpenFolder::openFollowing(viaProc + "/sub"), letters + "/sub"));
  EXPECT_TRUE(sameFolder(sys::OpenFolder::open(viaProc), letters));
}

// However many links of the user's lead on from one another, a walk follows
// at most 40 of them: the 41st is refused as a loop.
TEST(OpenFolder, AChainOfMoreThanFortyLinksIsRefused) {
  const std::string base = std8(testenv::scratchDir());
  const std::string letters = base + "/letters";
  ASSERT_EQ(::mkdir(letters.c_str(), 0755), 0);
  // link1 leads to the folder; each next one to the one before it, by a
  // relative or an absolute text in turn.
  std::string previous = letters;
  for (int i = 1; i <= 41; ++i) {
    const std::string name = "link" + std::to_string(i);
    linkOf(i % 2 ? previous : previous.substr(base.size() + 1), base + "/" + name, ::geteuid());
    previous = base + "/" + name;
  }
  EXPECT_TRUE(sameFolder(sys::OpenFolder::openFollowing(base + "/link40"), letters));
  EXPECT_TRUE(sameFolder(sys::OpenFolder::openFollowing(base + "/link39/"), letters));
  const sys::OpenFolder tooMany = sys::OpenFolder::openFollowing(base + "/link41");
  EXPECT_FALSE(tooMany.ok());
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(sys::OpenFolder::refusedLink(), "");
  // The links of a whole path count together, not each one's chain alone.
  linkOf(base + "/link20", letters + "/back", ::geteuid());
  EXPECT_TRUE(sameFolder(sys::OpenFolder::openFollowing(base + "/link19/back"), letters));
  EXPECT_FALSE(sys::OpenFolder::openFollowing(base + "/link21/back").ok());
}

// As a user other than root: the user's own links and root's are followed,
// another member's is not.
TEST(OpenFolder, AUserFollowsTheirOwnLinksAndRootsButNotAnotherMembers) {
  if (::geteuid() != 0) {
    // Run as that user: their own link, and a link of the system's (root's)
    // where this system has one; another member's link takes root to make.
    const std::string base = std8(testenv::scratchDir());
    ASSERT_EQ(::mkdir((base + "/letters").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((base + "/letters").c_str(), (base + "/own").c_str()), 0);
    EXPECT_TRUE(sameFolder(sys::OpenFolder::openFollowing(base + "/own"), base + "/letters"));
    int systemLinks = 0;
    for (const char* name : {"/bin", "/sbin", "/lib", "/lib64"}) {
      struct stat st {};
      if (::lstat(name, &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != 0) continue;
      if (::stat(name, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      SCOPED_TRACE(name);
      EXPECT_TRUE(sameFolder(sys::OpenFolder::openFollowing(name), name));
      ++systemLinks;
    }
    if (systemLinks == 0) std::cout << "no link of root's to a folder here: root's links not tried\n";
    std::cout << "another member's links not tried: making them takes root\n";
    return;
  }
  // Outside the test's own (root-only) folder, so the user can walk it.
  char made[] = "/tmp/ombrex-links-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::string base = made;
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  const std::string letters = base + "/letters";
  ASSERT_EQ(::mkdir(letters.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((base + "/shared").c_str(), 0775), 0);
  linkOf(letters, base + "/shared/own", kUser);
  linkOf(letters, base + "/shared/system", 0);
  linkOf(letters, base + "/shared/theirs", kOther);
  linkOf("shared/theirs", base + "/ownToTheirs", kUser);
  ASSERT_EQ(::chown((base + "/shared").c_str(), kOther, kOther), 0);

  const int failed = testenv::runInChild([&] {
    if (::setegid(kUser) != 0 || ::seteuid(kUser) != 0) return 64;
    int bad = 0;
    if (!sys::OpenFolder::openFollowing(base + "/shared/own").ok()) bad |= 1;
    if (!sys::OpenFolder::openFollowing(base + "/shared/system").ok()) bad |= 2;
    if (sys::OpenFolder::openFollowing(base + "/shared/theirs").ok() || errno != ELOOP) bad |= 4;
    if (sys::OpenFolder::openFollowing(base + "/ownToTheirs").ok() ||
        sys::OpenFolder::refusedLink() != base + "/shared/theirs")
      bad |= 8;
    return bad;
  });
  sys::removeTree(base);
  EXPECT_EQ(failed, 0) << "1: own link refused, 2: root's link refused, 4: another member's link followed, "
                          "8: another member's link behind the user's own followed";
}

// The checks that keep a walk in the folder meant, each met by the move it
// stops: a tree swapped for a link just before it is opened, a work folder
// swapped for another folder of the user's while it is emptied, and a new
// folder swapped for one of another user's just after it is made.
TEST(OpenFolder, AnEntrySwappedAtTheLastMomentIsNotTakenForTheOneMeant) {
  const std::string base = std8(testenv::scratchDir());
  const std::string outside = base + "/outside";
  fill(outside, 5);
  const sys::OpenFolder top = sys::OpenFolder::open(base);

  // A link at the top of a tree: removed itself, by name or by path.
  ASSERT_EQ(::symlink(outside.c_str(), (base + "/linked").c_str()), 0);
  EXPECT_TRUE(top.removeTree("linked"));
  ASSERT_EQ(::symlink(outside.c_str(), (base + "/linked").c_str()), 0);
  sys::removeTree(base + "/linked");
  EXPECT_FALSE(top.exists("linked"));
  EXPECT_EQ(countIn(outside), 5);
  {
    fill(base + "/tree", 2);
    testenv::AtStep swap("folder.top", [&] {
      ::rename((base + "/tree").c_str(), (base + "/tree-moved").c_str());
      ::symlink(outside.c_str(), (base + "/tree").c_str());
    });
    top.removeTree("tree");
    EXPECT_TRUE(swap.reached());
  }
  EXPECT_EQ(countIn(outside), 5);

  {
    std::string name;
    const sys::OpenFolder work = top.makeWorkFolder(".obtest-", &name);
    ASSERT_TRUE(work.makeFolder("sub").ok());
    testenv::AtStep swap("folder.descend", [&] {
      ::rename((base + "/" + name).c_str(), (base + "/work-moved").c_str());
      ::mkdir((base + "/" + name).c_str(), 0700);
    });
    EXPECT_FALSE(top.removeWorkFolder(name));
    EXPECT_TRUE(swap.reached());
    EXPECT_TRUE(top.child(name).ok()) << "another folder given the name was removed";
    EXPECT_TRUE(sys::OpenFolder::open(base + "/work-moved").list().empty());
  }

  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to be made here";
  testenv::AtStep swap("folder.made", [&] {
    ::rename((base + "/new").c_str(), (base + "/new-moved").c_str());
    ::mkdir((base + "/new").c_str(), 0777);
    ::chown((base + "/new").c_str(), 12345, 12345);
  });
  EXPECT_FALSE(top.makeFolder("new").ok());
  EXPECT_EQ(errno, EPERM);
  EXPECT_TRUE(swap.reached());
}
