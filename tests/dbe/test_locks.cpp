// Table share modes and record locks between processes (fork()ed peers) and
// between cursors of one process.
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Types.h"
#include "Child.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

using namespace dbe;

namespace {

std::string freshFolder() {
  static int n = 0;
  const std::string dir = testenv::scratchDir().toStdString() + "/locks" + std::to_string(++n);
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// What an attempt in another process came to.
enum Outcome { Ok = 0, Busy = 1, Locked = 2, Failed = 3 };

int outcomeOf(const std::function<void()>& f) {
  try {
    f();
    return Ok;
  } catch (const TableBusy&) {
    return Busy;
  } catch (const RecordLocked&) {
    return Locked;
  } catch (...) {
    return Failed;
  }
}

// Runs `f` in a child process and returns its outcome.
int inOtherProcess(const std::function<void()>& f) {
  const int status = testenv::runInChild([&] { return outcomeOf(f); });
  return status < 0 ? Failed : status;
}

// Another program: takes its locks in a child process and keeps them until killed.
class Peer {
 public:
  explicit Peer(const std::function<void()>& take)
      : child_([&](int fd) {
          testenv::Child::note(fd, static_cast<char>('0' + outcomeOf(take)));
          for (;;) ::pause();
          return 0;
        }) {
    char c = 0;
    if (child_.waitNote(&c)) outcome_ = c - '0';
  }
  int outcome() const { return outcome_; }
  void kill() { child_.kill(); }

 private:
  testenv::Child child_;
  int outcome_ = Failed;
};

// Another program waiting up to `waitMs` for the row `key` of CONTACT.DB:
// it notes once it has marked itself waiting, and ends with the lock's
// outcome.
testenv::Child rowWaiter(const std::string& folder, const char* key, int waitMs) {
  return testenv::Child([folder, key, waitMs](int fd) {
    testenv::noteAt(fd, "locks.rowwait");
    return outcomeOf([&] { LockManager::forFolder(folder).lockRecord("CONTACT.DB", key, waitMs); });
  });
}

TEST(Locks, TableModesAcrossProcesses) {
  struct Case {
    bool peerExclusive;
    LockState seen;
    int sharedOutcome;
  } cases[] = {{false, LockState::SharedByOthers, Ok}, {true, LockState::ExclusiveByOther, Busy}};
  for (const auto& c : cases) {
    const std::string folder = freshFolder();
    LockManager& me = LockManager::forFolder(folder);
    Peer peer([&] { LockManager::forFolder(folder).acquireTable("CONTACT.DB", c.peerExclusive); });
    ASSERT_EQ(peer.outcome(), Ok);

    EXPECT_EQ(me.probe("contact.db"), c.seen);
    EXPECT_EQ(outcomeOf([&] { me.acquireTable("CONTACT.DB", true); }), Busy);
    EXPECT_EQ(outcomeOf([&] { me.acquireTable("Contact.db", false); }), c.sharedOutcome);
    if (c.sharedOutcome == Ok) me.releaseTable("CONTACT.DB", false);
    EXPECT_EQ(me.probe("EVENT.DB"), LockState::Free);  // other tables are not affected
    EXPECT_EQ(outcomeOf([&] { me.acquireTable("EVENT.DB", true); }), Ok);
    me.releaseTable("EVENT.DB", true);

    peer.kill();  // the kernel drops a dead program's locks at once
    EXPECT_EQ(me.probe("CONTACT.DB"), LockState::Free);
    EXPECT_EQ(outcomeOf([&] { me.acquireTable("CONTACT.DB", true); }), Ok);
    me.releaseTable("CONTACT.DB", true);

    // Only the lock file is made in the data folder.
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
      ::closedir(d);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", LockManager::kLockFileName}));
  }
}

// Names (a logical database) are held like tables, apart from every table.
TEST(Locks, NamesAreHeldSharedOrExclusivelyAcrossProcesses) {
  struct Case {
    bool peerExclusive;
    int shared, exclusive;
  } cases[] = {{false, Ok, Busy}, {true, Busy, Busy}};
  for (const auto& c : cases) {
    const std::string folder = freshFolder();
    LockManager& me = LockManager::forFolder(folder);
    Peer peer([&] {
      LockManager::forFolder(folder).acquireName("logical database LEADS", c.peerExclusive);
      LockManager::forFolder(folder).acquireTable("logical database LEADS", true);
    });
    ASSERT_EQ(peer.outcome(), Ok);
    EXPECT_EQ(outcomeOf([&] { me.acquireName("logical database LEADS", false); }), c.shared);
    if (c.shared == Ok) me.releaseName("logical database LEADS", false);
    EXPECT_EQ(outcomeOf([&] { me.acquireName("logical database LEADS", true); }), c.exclusive);
    EXPECT_EQ(outcomeOf([&] { me.acquireName("logical database FITNESS", true); }), Ok);
    me.releaseName("logical database FITNESS", true);
    peer.kill();
    EXPECT_EQ(outcomeOf([&] { me.acquireName("logical database LEADS", true); }), Ok);
    me.releaseName("logical database LEADS", true);
  }
}

TEST(Locks, HoldsOfOneProcessAreCounted) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  auto other = [&](bool exclusive) {
    return inOtherProcess([&] { LockManager::forFolder(folder).acquireTable("EVENT.DB", exclusive); });
  };

  // Two cursors share the table, then a third takes it exclusively: allowed,
  // nobody else holds it.
  me.acquireTable("EVENT.DB", false);
  me.acquireTable("EVENT.DB", false);
  me.acquireTable("EVENT.DB", true);
  EXPECT_EQ(other(false), Busy);
  EXPECT_EQ(inOtherProcess([&] {
              if (LockManager::forFolder(folder).probe("EVENT.DB") != LockState::ExclusiveByOther) throw 0;
            }),
            Ok);

  me.releaseTable("EVENT.DB", true);  // back to shared for the two cursors
  EXPECT_EQ(other(false), Ok);
  EXPECT_EQ(other(true), Busy);
  me.releaseTable("EVENT.DB", false);
  EXPECT_EQ(other(true), Busy);  // one cursor still has it open
  me.releaseTable("EVENT.DB", false);
  me.releaseTable("EVENT.DB", false);  // one release too many does nothing
  EXPECT_EQ(other(true), Ok);

  // An exclusive request fails while another program shares the table; the
  // process keeps its shared hold.
  {
    Peer peer([&] { LockManager::forFolder(folder).acquireTable("EVENT.DB", false); });
    ASSERT_EQ(peer.outcome(), Ok);
    me.acquireTable("EVENT.DB", false);
    EXPECT_EQ(outcomeOf([&] { me.acquireTable("EVENT.DB", true); }), Busy);
  }
  EXPECT_EQ(other(true), Busy);
  me.releaseTable("EVENT.DB", false);
  EXPECT_EQ(other(true), Ok);
}

TEST(Locks, RecordLocks) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  Peer peer([&] { LockManager::forFolder(folder).lockRecord("EVENT.DB", "45352|32400000|R1|CALL"); });
  ASSERT_EQ(peer.outcome(), Ok);

  EXPECT_EQ(outcomeOf([&] { me.lockRecord("event.db", "45352|32400000|R1|CALL"); }), Locked);
  EXPECT_EQ(outcomeOf([&] { me.lockRecord("CONTACT.DB", "45352|32400000|R1|CALL"); }), Ok);  // another table
  EXPECT_EQ(outcomeOf([&] { me.lockRecord("EVENT.DB", "45352|32400000|R1|NOTE"); }), Ok);

  // A second cursor of this process on the row being edited, and another program.
  EXPECT_EQ(outcomeOf([&] { me.lockRecord("EVENT.DB", "45352|32400000|R1|NOTE"); }), Locked);
  EXPECT_EQ(inOtherProcess([&] { LockManager::forFolder(folder).lockRecord("EVENT.DB", "45352|32400000|R1|NOTE"); }),
            Locked);
  me.unlockRecord("EVENT.DB", "45352|32400000|R1|NOTE");
  EXPECT_EQ(inOtherProcess([&] { LockManager::forFolder(folder).lockRecord("EVENT.DB", "45352|32400000|R1|NOTE"); }),
            Ok);
  EXPECT_EQ(outcomeOf([&] { me.lockRecord("EVENT.DB", "45352|32400000|R1|NOTE"); }), Ok);

  // Record locks leave the table's share mode alone.
  EXPECT_EQ(me.probe("EVENT.DB"), LockState::Free);

  peer.kill();
  EXPECT_EQ(outcomeOf([&] { me.lockRecord("EVENT.DB", "45352|32400000|R1|CALL"); }), Ok);
}

TEST(Locks, ABulkGroupHoldsEveryRowOfATableWithOneLock) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  auto other = [&](const char* table, const char* key) {
    return inOtherProcess([&] { LockManager::forFolder(folder).lockRecord(table, key); });
  };
  // Not while another program holds a row of the table.
  {
    Peer peer([&] { LockManager::forFolder(folder).lockRecord("CONTACT.DB", "R1"); });
    ASSERT_EQ(peer.outcome(), Ok);
    EXPECT_FALSE(me.lockAllRecords("CONTACT.DB"));
    EXPECT_TRUE(me.lockAllRecords("EVENT.DB"));
    me.unlockAllRecords("EVENT.DB");
  }

  // This program's own row locks, taken before or during it, stand in no way
  // and outlive it; a row is still edited once at a time.
  me.lockRecord("CONTACT.DB", "R1");
  ASSERT_TRUE(me.lockAllRecords("CONTACT.DB"));
  me.lockRecord("CONTACT.DB", "R2");
  me.lockRecord("CONTACT.DB", "R3");
  EXPECT_EQ(outcomeOf([&] { me.lockRecord("CONTACT.DB", "R2"); }), Locked);
  me.unlockRecord("CONTACT.DB", "R3");
  EXPECT_EQ(other("CONTACT.DB", "R9"), Locked);   // without waiting: refused at once
  EXPECT_EQ(other("EVENT.DB", "R9"), Ok);
  me.unlockAllRecords("CONTACT.DB");
  EXPECT_EQ(other("CONTACT.DB", "R1"), Locked);
  EXPECT_EQ(other("CONTACT.DB", "R2"), Locked);
  EXPECT_EQ(other("CONTACT.DB", "R3"), Ok);
  EXPECT_EQ(other("CONTACT.DB", "R9"), Ok);
  me.unlockRecord("CONTACT.DB", "R1");
  me.unlockRecord("CONTACT.DB", "R2");
  EXPECT_EQ(other("CONTACT.DB", "R1"), Ok);

  // Another program that may wait marks itself waiting and has its row once
  // the group ends.
  ASSERT_TRUE(me.lockAllRecords("CONTACT.DB"));
  testenv::Child waiter = rowWaiter(folder, "R5", 10000);
  ASSERT_TRUE(waiter.waitNote());
  EXPECT_TRUE(me.othersWaiting("CONTACT.DB"));
  me.unlockAllRecords("CONTACT.DB");
  EXPECT_EQ(waiter.finish(), Ok);
}

// Many rows locked at once are each locked on their own afterwards, nothing
// else; the rows another program or this one has already are named.
TEST(Locks, RowsLockedAtOnceStandOnTheirOwnAndThoseHeldAreNamed) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  auto other = [&](const char* table, const std::string& key) {
    return inOtherProcess([&] { LockManager::forFolder(folder).lockRecord(table, key); });
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("E" + std::to_string(i));
  me.lockRecord("EVENT.DB", "E7");
  EXPECT_EQ(me.lockRecords("EVENT.DB", keys), std::vector<std::string>{"E7"});
  for (const std::string& key : keys) EXPECT_EQ(other("EVENT.DB", key), Locked) << key;
  EXPECT_EQ(other("EVENT.DB", "E40"), Ok);
  EXPECT_EQ(other("EVENT.DB", "F3"), Ok);
  me.unlockRecord("EVENT.DB", "E3");
  EXPECT_EQ(other("EVENT.DB", "E3"), Ok);
  EXPECT_EQ(other("EVENT.DB", "E4"), Locked);
  for (const std::string& key : keys) me.unlockRecord("EVENT.DB", key);
  EXPECT_EQ(other("EVENT.DB", "E4"), Ok);

  // While another program has a row of the table, each row is locked alone.
  Peer peer([&] { LockManager::forFolder(folder).lockRecord("CONTACT.DB", "R5"); });
  ASSERT_EQ(peer.outcome(), Ok);
  EXPECT_EQ(me.lockRecords("CONTACT.DB", {"R4", "R5", "R6"}), std::vector<std::string>{"R5"});
  EXPECT_EQ(other("CONTACT.DB", "R4"), Locked);
  EXPECT_EQ(other("CONTACT.DB", "R7"), Ok);
}

// Rows locked under the lock on all rows stay locked on their own when that
// lock is lost: the lock file replaced while another program holds a row of
// the table in the new one.
TEST(Locks, RowsLockedUnderTheLockOnAllRowsKeepTheirLocksWhenItIsLost) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  auto other = [&](const char* key) {
    return inOtherProcess([&] { LockManager::forFolder(folder).lockRecord("CONTACT.DB", key); });
  };
  ASSERT_TRUE(me.lockAllRecords("CONTACT.DB"));
  me.lockRecord("CONTACT.DB", "R2");
  me.lockRecord("CONTACT.DB", "R3");
  me.unlockRecord("CONTACT.DB", "R3");
  ASSERT_EQ(::unlink((folder + "/" + LockManager::kLockFileName).c_str()), 0);
  Peer peer([&] { LockManager::forFolder(folder).lockRecord("CONTACT.DB", "R9"); });
  ASSERT_EQ(peer.outcome(), Ok);
  me.lockRecord("EVENT.DB", "E1");   // moves this program's locks to the new file
  EXPECT_EQ(other("R2"), Locked);
  EXPECT_EQ(other("R3"), Ok);
  EXPECT_EQ(other("R8"), Ok);   // the lock on all rows could not move
  me.unlockRecord("CONTACT.DB", "R2");
  EXPECT_EQ(other("R2"), Ok);
  me.unlockAllRecords("CONTACT.DB");
  me.unlockRecord("EVENT.DB", "E1");
}

// A long operation keeps every row of a table past its bulk groups: another
// program's row lock waits for it and is then told what holds the rows and
// who; meanwhile a program waiting for a row is no reason for the holder's
// groups to stop (it could not get in), one waiting for the table still is.
TEST(Locks, ALongHoldOfAllRowsSaysWhoHoldsThemAndRowWaitersDoNotStopItsGroups) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  const std::string purpose = "A test holds the rows";
  LockManager::knowPurpose(purpose);
  ASSERT_TRUE(me.holdAllRecords("CONTACT.DB", purpose));
  EXPECT_TRUE(me.keepsAllRecords("CONTACT.DB"));
  EXPECT_FALSE(me.keepsAllRecords("EVENT.DB"));

  const std::string said = folder + "/said";
  auto tryRow = [&](const char* table) {
    return testenv::runInChild([&] {
      try {
        LockManager::forFolder(folder).lockRecord(table, "R1", 50);
        return 0;
      } catch (const RowsHeld& e) {
        FILE* f = ::fopen(said.c_str(), "we");
        if (!f) return 3;
        std::fputs(e.what(), f);
        std::fclose(f);
        return 1;
      } catch (const RecordLocked&) {
        return 2;
      }
    });
  };
  ASSERT_EQ(tryRow("CONTACT.DB"), 1);
  std::string text;
  if (FILE* f = ::fopen(said.c_str(), "re")) {
    char buf[512] = {};
    if (::fgets(buf, sizeof buf, f)) text = buf;
    std::fclose(f);
  }
  EXPECT_EQ(text, purpose + " by " + testenv::programOfTheUser(::getpid()) +
                      ": this row can be changed once that is done.");
  EXPECT_EQ(tryRow("EVENT.DB"), 0);
  // A bulk group's lock alone is waited for and refused as any row lock.
  me.lockAllRecords("CONTACT.DB");
  me.releaseAllRecords("CONTACT.DB");
  EXPECT_FALSE(me.keepsAllRecords("CONTACT.DB"));
  EXPECT_EQ(tryRow("CONTACT.DB"), 2);

  // A program waiting for a row: seen while only the group holds the rows,
  // not once they are kept again.
  testenv::Child waiter = rowWaiter(folder, "R5", 20000);
  ASSERT_TRUE(waiter.waitNote());
  ASSERT_TRUE(me.othersWaiting("CONTACT.DB"));
  ASSERT_TRUE(me.holdAllRecords("CONTACT.DB", purpose));
  EXPECT_FALSE(me.othersWaiting("CONTACT.DB"));
  {
    Peer writer([&] { LockManager::forFolder(folder).markWaiting("CONTACT.DB", true); });
    ASSERT_EQ(writer.outcome(), Ok);
    EXPECT_TRUE(me.othersWaiting("CONTACT.DB"));
  }
  me.releaseAllRecords("CONTACT.DB");
  me.unlockAllRecords("CONTACT.DB");
  EXPECT_EQ(waiter.finish(), Ok);
}

// The lock file removed while a long operation keeps every row: the hold
// moves to the lock file made in its place with its marks, so another
// program's row lock is still told what holds the rows, not only that they
// are locked.
TEST(Locks, ALongHoldKeepsItsMarksWhenTheLockFileIsReplaced) {
  const std::string folder = freshFolder();
  LockManager& me = LockManager::forFolder(folder);
  const std::string purpose = "A test holds the rows while the lock file goes";
  LockManager::knowPurpose(purpose);
  ASSERT_TRUE(me.holdAllRecords("CONTACT.DB", purpose));
  ASSERT_EQ(::unlink((folder + "/" + LockManager::kLockFileName).c_str()), 0);
  me.acquireTable("EVENT.DB", false);   // finds the lock file gone: everything moves to a new one
  const std::string said = folder + "/said";
  const int outcome = testenv::runInChild([&] {
    try {
      LockManager::forFolder(folder).lockRecord("CONTACT.DB", "R1", 50);
      return 0;
    } catch (const RowsHeld& e) {
      std::ofstream(said) << e.what();
      return 1;
    } catch (const RecordLocked&) {
      return 2;
    }
  });
  EXPECT_EQ(outcome, 1);
  std::string text;
  std::getline(std::ifstream(said), text);
  EXPECT_EQ(text.rfind(purpose + " by the program ", 0), 0u) << text;
  me.releaseTable("EVENT.DB", false);
  me.releaseAllRecords("CONTACT.DB");
}

// A folder made under a passing name and then renamed (as a new data folder
// is), removed later and made again under its new name: the program locks in
// the new folder's lock file, where the other programs lock, and not in the
// removed one's.
TEST(Locks, AFolderRenamedThenRemovedAndMadeAgainIsLockedInItsNewLockFile) {
  const std::string passing = freshFolder(), folder = passing + "-renamed";
  LockManager::forFolder(passing).lockRecord("EVENT.DB", "R1");
  LockManager::forFolder(passing).unlockRecord("EVENT.DB", "R1");
  ASSERT_EQ(::rename(passing.c_str(), folder.c_str()), 0);
  LockManager::forFolder(folder).lockRecord("EVENT.DB", "R1");
  LockManager::forFolder(folder).unlockRecord("EVENT.DB", "R1");
  ASSERT_EQ(::unlink((folder + "/" + LockManager::kLockFileName).c_str()), 0);
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

  Peer peer([&] { LockManager::forFolder(folder).lockRecord("EVENT.DB", "R1"); });
  ASSERT_EQ(peer.outcome(), Ok);
  EXPECT_EQ(outcomeOf([&] { LockManager::forFolder(folder).lockRecord("EVENT.DB", "R1"); }), Locked);
  peer.kill();
  EXPECT_EQ(outcomeOf([&] { LockManager::forFolder(folder).lockRecord("EVENT.DB", "R1"); }), Ok);
  LockManager::forFolder(folder).unlockRecord("EVENT.DB", "R1");
}

TEST(Locks, TablesOfTheSystemHaveRegionsOfTheirOwn) {
  std::set<int64_t> offsets;
  const char* names[] = {"CONTACT.DB", "EVENT.DB",   "DATABASE.DB", "SETTINGS.DB", "POPUP.DB",   "FILES.DB",
                         "SELECT.DB",  "LABELDEF.DB", "EXCHANGE.DB", "CITIES.DB",   "LATLONG.DB", "INET.DB",
                         "BITMAPS.DB", "WRD.DBF",    "USERSON.DB",  "INACTEVE.DB", "VERIFY.DB",  "BACKUP.DB",
                         "KEYVIOL.DB", "PROBLEM.DB"};
  for (const char* name : names) offsets.insert(LockManager::tableOffset(name));
  EXPECT_EQ(offsets.size(), std::size(names));
  EXPECT_EQ(LockManager::tableOffset("contact"), LockManager::tableOffset("/data/Contact.db"));
}

// A folder reached through a descriptor the caller holds ("/proc/self/fd/N",
// as a backup reaches its staged tables) is the folder open there, not the
// number: once that descriptor is closed and the number given to another
// folder, the same name locks in the other folder's own lock file. The same
// folder reached by its path and through a descriptor has one manager (two
// opens of its lock file in one process would stand in each other's way).
TEST(Locks, AFolderReachedThroughADescriptorIsLockedInItsOwnLockFile) {
  const std::string first = freshFolder(), second = freshFolder();
  // The same number for both, made certain by dup2: one no descriptor of
  // the process has (the engine keeps the folders of earlier tests open).
  const int kNumber = [] {
    const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 800);
    if (probe >= 0) ::close(probe);
    return probe;
  }();
  ASSERT_GE(kNumber, 0);
  const std::string name = "/proc/self/fd/" + std::to_string(kNumber);
  const auto openAtNumber = [&](const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, kNumber), kNumber);
    ::close(fd);
  };
  // Whether a lock of another open of the folder's lock file holds the
  // table's byte exclusively.
  const auto heldIn = [](const std::string& dir, const char* table) {
    const int fd = ::open((dir + "/" + LockManager::kLockFileName).c_str(), O_RDONLY | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockManager::tableOffset(table);
    fl.l_len = 1;
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_WRLCK;
    if (fd >= 0) ::close(fd);
    return held;
  };
  openAtNumber(first);
  LockManager& a = LockManager::forFolder(name);
  a.acquireTable("contact", true);
  ::close(kNumber);
  openAtNumber(second);
  LockManager& b = LockManager::forFolder(name);
  EXPECT_NE(&a, &b);
  b.acquireTable("event", true);
  EXPECT_TRUE(heldIn(first, "contact"));
  EXPECT_FALSE(heldIn(first, "event"));
  EXPECT_TRUE(heldIn(second, "event"));
  EXPECT_FALSE(heldIn(second, "contact"));
  EXPECT_EQ(&LockManager::forFolder(second), &b);
  EXPECT_EQ(&LockManager::forFolder(first), &a);
  a.releaseTable("contact", true);
  b.releaseTable("event", true);
  ::close(kNumber);
}

// Another user of the folder puts something else under the lock file's name:
// a second name of a file of the user's (locking it would lock that file for
// everyone), a link to it, a folder. Before the first lock, or in place of the
// lock file while the program runs. It is moved aside and never opened as the
// lock: the user's file keeps its content and mode and carries no lock, and
// the programs still lock each other out through a lock file of their own.
TEST(Locks, AnotherFileUnderTheLockFileNameIsMovedAsideNotUsed) {
  enum Kind { HardLink, SymLink, Folder };
  struct Case {
    const char* label;
    Kind kind;
    bool whileRunning;
  } cases[] = {{"a second name of the user's file", HardLink, false},
               {"a second name put in place of the lock file", HardLink, true},
               {"a link to the user's file", SymLink, false},
               {"a folder", Folder, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string folder = freshFolder(), lockName = folder + "/" + LockManager::kLockFileName;
    const std::string own = folder + "-own";
    std::ofstream(own) << "the user's own file";
    ASSERT_EQ(::chmod(own.c_str(), 0640), 0);
    const auto plant = [&] {
      if (c.kind == HardLink) {
        ASSERT_EQ(::link(own.c_str(), lockName.c_str()), 0);
      }
      if (c.kind == SymLink) {
        ASSERT_EQ(::symlink(own.c_str(), lockName.c_str()), 0);
      }
      if (c.kind == Folder) {
        ASSERT_EQ(::mkdir(lockName.c_str(), 0755), 0);
      }
    };
    if (!c.whileRunning) plant();
    LockManager& me = LockManager::forFolder(folder);
    if (c.whileRunning) {
      ASSERT_EQ(::unlink(lockName.c_str()), 0);
      plant();
    }
    me.acquireTable("CONTACT.DB", true);
    EXPECT_EQ(inOtherProcess([&] { LockManager::forFolder(folder).acquireTable("CONTACT.DB", false); }), Busy);

    struct stat ownSt {}, lockSt {};
    ASSERT_EQ(::stat(own.c_str(), &ownSt), 0);
    ASSERT_EQ(::lstat(lockName.c_str(), &lockSt), 0);
    EXPECT_TRUE(S_ISREG(lockSt.st_mode));
    EXPECT_EQ(lockSt.st_nlink, 1u);
    EXPECT_NE(lockSt.st_ino, ownSt.st_ino);
    EXPECT_EQ(ownSt.st_mode & 07777, 0640u);
    std::ifstream in(own);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "the user's own file");
    // No lock of this program lies on the user's file.
    const int fd = ::open(own.c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockManager::tableOffset("CONTACT.DB");
    fl.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_GETLK, &fl), 0);
    EXPECT_EQ(fl.l_type, F_UNLCK);
    ::close(fd);
    // What was planted is kept, moved aside under a name of its own.
    int aside = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(d)) aside += std::string(e->d_name).rfind("OMBRX.LCK.moved-", 0) == 0;
      ::closedir(d);
    }
    EXPECT_EQ(aside, 1);
    me.releaseTable("CONTACT.DB", true);
  }
}

// A data folder name another user has replaced with a link of theirs (here
// to a folder of the user's) is not followed: the lock manager makes no lock
// file behind it and says which link it refused, by the name it was given.
TEST(Locks, AFolderNameThatIsAnotherUsersLinkGetsNoLockFileAndIsNamedAsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to be made here";
  const std::string users = freshFolder(), named = freshFolder() + "/data";
  ASSERT_EQ(::symlink(users.c_str(), named.c_str()), 0);
  ASSERT_EQ(::lchown(named.c_str(), 12345, 12345), 0);
  std::string message;
  try {
    LockManager::forFolder(named);
  } catch (const IoError& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("Cannot open the lock file " + named + "/" + LockManager::kLockFileName), std::string::npos)
      << message;
  EXPECT_NE(message.find("the link " + named + " belongs to another user and is not followed"), std::string::npos)
      << message;
  EXPECT_EQ(message.find(users), std::string::npos) << message;
  struct stat st {};
  EXPECT_NE(::lstat((users + "/" + LockManager::kLockFileName).c_str(), &st), 0);
}

}  // namespace
