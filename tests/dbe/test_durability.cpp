// What the engine promises about rows it has acknowledged: commits that meet
// long readers, full disks, simulated power loss, lost updates between
// programs, stale bookmarks, a removed lock file, left-over work files and
// the error text of a failed post.
//
// Disk failures and power loss are played by a small SQLite VFS installed as
// the default for the test's connections: it forwards to the real one and
// can fail writes, or remember what was synced and put the files back to
// that state as a power cut would.
#include "EngineFixture.h"

#include "Child.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Maintenance.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

using namespace dbe;
using namespace enginetest;
using testenv::Child;

namespace {

// ---- a VFS shim ------------------------------------------------------------------------

struct Shim {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  // Failing writes: once this many bytes were written, writes fail with `failCode`.
  int64_t writeBudget = -1;
  int failCode = SQLITE_FULL;
  // Power loss: after this many writes, syncs and deletes, the files are put
  // back to what was synced and the process ends.
  int64_t cutAfter = -1;
  int64_t ops = 0;
  std::map<std::string, std::optional<std::string>> durable;   // path -> synced content (nullopt: absent)
};
Shim g_shim;

struct ShimFile {
  sqlite3_file base;
  std::string* path;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

std::optional<std::string> contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// How a process that met its power cut ends.
constexpr int kPowerCutStatus = 42;

[[noreturn]] void powerCut() {
  for (const auto& [path, content] : g_shim.durable) {
    if (!content) {
      ::unlink(path.c_str());
      continue;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      if (::write(fd, content->data(), content->size()) < 0) ::_exit(97);
      ::close(fd);
    }
  }
  ::_exit(kPowerCutStatus);
}

void countOp() {
  if (g_shim.cutAfter >= 0 && ++g_shim.ops >= g_shim.cutAfter) powerCut();
}

int shimClose(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  const int rc = s->real()->pMethods ? s->real()->pMethods->xClose(s->real()) : SQLITE_OK;
  delete s->path;
  return rc;
}
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xRead(s->real(), p, n, off);
}
int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  countOp();
  if (g_shim.writeBudget >= 0) {
    if (g_shim.writeBudget < n) return g_shim.failCode;
    g_shim.writeBudget -= n;
  }
  return s->real()->pMethods->xWrite(s->real(), p, n, off);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  countOp();
  return s->real()->pMethods->xTruncate(s->real(), size);
}
int shimSync(sqlite3_file* f, int flags) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  countOp();
  const int rc = s->real()->pMethods->xSync(s->real(), flags);
  // A synced file is on the disk, and so is its name (the real VFS syncs the
  // folder after a new journal's first sync).
  if (rc == SQLITE_OK && s->path && g_shim.cutAfter >= 0) g_shim.durable[*s->path] = contentOf(*s->path);
  return rc;
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xFileSize(s->real(), size);
}
int shimLock(sqlite3_file* f, int l) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xLock(s->real(), l);
}
int shimUnlock(sqlite3_file* f, int l) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xUnlock(s->real(), l);
}
int shimCheckReserved(sqlite3_file* f, int* out) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xCheckReservedLock(s->real(), out);
}
int shimControl(sqlite3_file* f, int op, void* arg) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xFileControl(s->real(), op, arg);
}
int shimSectorSize(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  return s->real()->pMethods->xSectorSize(s->real());
}
int shimDevice(sqlite3_file* f) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  // No atomic or safe-append promises: SQLite must do every step itself.
  return s->real()->pMethods->xDeviceCharacteristics(s->real()) &
         ~(SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_POWERSAFE_OVERWRITE);
}

const sqlite3_io_methods kShimMethods = {1,           shimClose,    shimRead,         shimWrite,   shimTruncate,
                                         shimSync,    shimFileSize, shimLock,         shimUnlock,  shimCheckReserved,
                                         shimControl, shimSectorSize, shimDevice, nullptr, nullptr, nullptr, nullptr,
                                         nullptr,     nullptr};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* s = reinterpret_cast<ShimFile*>(f);
  s->path = name ? new std::string(name) : nullptr;
  if (s->path && g_shim.cutAfter >= 0 && !g_shim.durable.count(*s->path)) g_shim.durable[*s->path] = contentOf(*s->path);
  const int rc = g_shim.real->xOpen(g_shim.real, name, s->real(), flags, outFlags);
  s->base.pMethods = rc == SQLITE_OK ? &kShimMethods : nullptr;
  if (rc != SQLITE_OK) {
    delete s->path;
    s->path = nullptr;
  }
  return rc;
}
int shimDelete(sqlite3_vfs*, const char* name, int syncDir) {
  countOp();
  if (g_shim.cutAfter >= 0 && !g_shim.durable.count(name)) g_shim.durable[name] = contentOf(name);
  const int rc = g_shim.real->xDelete(g_shim.real, name, syncDir);
  // Without a sync of the folder the file may come back after a power cut.
  if (rc == SQLITE_OK && syncDir && g_shim.cutAfter >= 0) g_shim.durable[name] = std::nullopt;
  return rc;
}
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_shim.real->xAccess(g_shim.real, name, flags, out);
}
int shimFullPath(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_shim.real->xFullPathname(g_shim.real, name, n, out);
}

// Installs the shim as the default VFS for the scope.
class ShimScope {
 public:
  ShimScope() {
    g_shim.real = sqlite3_vfs_find(nullptr);
    g_shim.vfs = *g_shim.real;
    g_shim.vfs.iVersion = 1;
    g_shim.vfs.zName = "dbetestshim";
    g_shim.vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_shim.real->szOsFile;
    g_shim.vfs.xOpen = shimOpen;
    g_shim.vfs.xDelete = shimDelete;
    g_shim.vfs.xAccess = shimAccess;
    g_shim.vfs.xFullPathname = shimFullPath;
    g_shim.vfs.pAppData = nullptr;
    sqlite3_vfs_register(&g_shim.vfs, 1);
  }
  ~ShimScope() {
    sqlite3_vfs_unregister(&g_shim.vfs);
    sqlite3_vfs_register(g_shim.real, 1);
    g_shim.writeBudget = -1;
    g_shim.cutAfter = -1;
    g_shim.ops = 0;
    g_shim.durable.clear();
  }
};

// ---- helpers -------------------------------------------------------------------------------

int64_t rowsIn(const std::string& dir) { return countRows(dir + "/CONTACT.DB", true); }

// Another program reading CONTACT.DB: once `go` exists, a read transaction
// held for `ms`. Started before this process opens the table (a forked
// child must not inherit SQLite's view of this process's locks).
Child longReader(const std::string& dir, const std::string& go, int ms) {
  return Child([dir, go, ms](int fd) {
    while (::access(go.c_str(), F_OK) != 0) ::usleep(1000);
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir + "/CONTACT.DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM data", nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
    Child::note(fd);
    ::usleep(ms * 1000);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
  });
}

void touch(const std::string& path) { std::ofstream(path) << "go"; }

struct SessionTimes {
  SessionTimes(int busy, int commit) {
    Session::instance().setBusyTimeout(busy);
    Session::instance().setCommitWait(commit);
  }
  ~SessionTimes() {
    Session::instance().setBusyTimeout(5000);
    Session::instance().setCommitWait(120000);
  }
};

// ---- 1: a bulk commit that meets a long reader ------------------------------------------------

TEST(Durability, ABulkCommitWaitsForALongReaderOrSaysWhichRowsItGaveUp) {
  SessionTimes times(200, 4000);
  {
    // The reader holds the table longer than the busy timeout: the commit waits.
    const std::string dir = contactFolder("reader");
    Child reader = longReader(dir, dir + "/go", 1200);
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    for (int i = 0; i < 50; ++i) addRow(*t, {{"Recno", "A" + std::to_string(i)}});
    touch(dir + "/go");
    ASSERT_TRUE(reader.waitNote());
    EXPECT_NO_THROW(bulk.commit());
    for (int i = 50; i < 100; ++i) addRow(*t, {{"Recno", "A" + std::to_string(i)}});
    EXPECT_NO_THROW(bulk.end());
    EXPECT_EQ(reader.finish(), 0);
    t->close();
    EXPECT_EQ(rowsIn(dir), 100);
  }
  {
    // The reader outlasts the commit's wait: the rows are given up, counted
    // exactly, and the scope's end fails too.
    SessionTimes shortWait(200, 600);
    const std::string dir = contactFolder("reader-gone");
    Child reader = longReader(dir, dir + "/go", 2000);
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    for (int i = 0; i < 30; ++i) addRow(*t, {{"Recno", "B" + std::to_string(i)}});
    bulk.commit();
    for (int i = 30; i < 55; ++i) addRow(*t, {{"Recno", "B" + std::to_string(i)}});
    EXPECT_EQ(bulk.pendingRows(), 25);
    touch(dir + "/go");
    ASSERT_TRUE(reader.waitNote());
    try {
      bulk.commit();
      ADD_FAILURE() << "the commit claimed success";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Code::TableBusy);
      EXPECT_EQ(e.rowsNotSaved(), 25);
      EXPECT_NE(std::string(e.what()).find("25 rows were not saved"), std::string::npos) << e.what();
    }
    EXPECT_THROW(bulk.end(), Error);
    EXPECT_EQ(reader.finish(), 0);
    t->close();
    EXPECT_EQ(rowsIn(dir), 30);
  }
}

// A bulk group lets a waiting writer in after a few rows, but another
// program's waiting bulk group only at its group's end: two bulk writers
// (two databases deleted at once) take turns in whole groups, not in
// commits of a few rows each.
TEST(Durability, ABulkGroupIsCutShortForAWaitingWriterNotForAnotherBulkGroup) {
  for (const bool bulkWaiter : {false, true}) {
    SCOPED_TRACE(bulkWaiter ? "a bulk group waits" : "a writer waits");
    const std::string dir = contactFolder(bulkWaiter ? "bulk-waiter" : "writer-waiter");
    Child waiter([&](int fd) {
      LockManager::forFolder(dir).markWaiting("CONTACT.DB", true, bulkWaiter);
      Child::note(fd);
      for (;;) ::pause();
      return 0;
    });
    ASSERT_TRUE(waiter.waitNote());
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    const auto start = std::chrono::steady_clock::now();
    // Past the 32 rows after which a group asks who waits, short of the
    // next 32.
    for (int i = 0; i < 40; ++i) addRow(*t, {{"Recno", "W" + std::to_string(i)}});
    const auto took = std::chrono::steady_clock::now() - start;
    if (!bulkWaiter) {
      EXPECT_LT(bulk.pendingRows(), 40);
    } else if (took < std::chrono::milliseconds(200)) {
      // (A group older than the engine's group time, 200 ms, is saved anyway.)
      EXPECT_EQ(bulk.pendingRows(), 40);
    }
    bulk.end();
    waiter.kill();
    t->close();
    EXPECT_EQ(rowsIn(dir), 40);
  }
}

// ---- 2: the engine's own readers ------------------------------------------------------------------

TEST(Durability, ACheckOrASnapshotNeverKeepsAnotherProgramFromWriting) {
  const std::string dir = contactFolder("long-check", 3000);
  const std::string table = dir + "/CONTACT.DB";
  // Another program posts one row, within its usual wait for the table.
  auto postElsewhere = [&](const std::string& recno) {
    return testenv::runInChild([&] {
      auto t = Session::instance().databaseAt(dir).table("contact");
      t->open();
      addRow(*t, {{"Recno", recno}});
      return 0;
    });
  };
  // The check is held in its row phase while the other program posts.
  int posted = -1;
  const VerifyResult v = Maintenance::verify(table, "", [&](int phase, int) {
    if (phase == maintenance::kPhaseData && posted < 0) posted = postElsewhere("DURING");
    return true;
  });
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(v.level, 0);
  EXPECT_EQ(v.rows, 3000);
  EXPECT_EQ(countRows(table), 3001);

  // A snapshot taken while another program writes all along is one consistent
  // state, and every write of the other program succeeds.
  const std::string copy = freshFolder("long-check-copy") + "/CONTACT.DB";
  testenv::Child writer([&](int fd) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    testenv::Child::note(fd);
    for (int i = 0; i < 200; ++i) addRow(*t, {{"Recno", "W" + std::to_string(i)}});
    return 0;
  });
  ASSERT_TRUE(writer.waitNote());
  for (int i = 0; i < 5; ++i) {
    Session::instance().databaseAt(dir).snapshotTable("contact", copy);
    EXPECT_EQ(Maintenance::verify(copy, "").level, 0);
    EXPECT_GE(countRows(copy), 3001);
  }
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(countRows(table), 3201);
}

// ---- 3: a full disk inside a bulk scope ------------------------------------------------------------

// How deep the message's brackets go: its cause is said at one level.
int deepestBracket(const std::string& text) {
  int depth = 0, deepest = 0;
  for (const char ch : text) deepest = std::max(deepest, depth += ch == '(' ? 1 : ch == ')' ? -1 : 0);
  return deepest;
}

TEST(Durability, AFullDiskInABulkScopeNamesTheRowsLostAndTheEndFails) {
  for (int budgetKb : {40, 200, 700}) {
    const std::string dir = contactFolder("full");
    int64_t posted = 0, lost = 0;
    bool failed = false, endFailed = false;
    {
      ShimScope shim;
      Database& db = Session::instance().databaseAt(dir);
      auto t = db.table("contact");
      t->open();
      g_shim.writeBudget = budgetKb * 1024;
      {
        auto bulk = db.bulk("contact");
        try {
          for (int i = 0; i < 20000; ++i) {
            addRow(*t, {{"Recno", "F" + std::to_string(100000 + i)}, {"Notes", std::string(300, 'n')}});
            ++posted;
          }
        } catch (const Error& e) {
          failed = true;
          lost += e.rowsNotSaved();
          EXPECT_LE(deepestBracket(e.what()), 1) << e.what();
          try {
            t->cancel();   // re-reading may need the full disk too
          } catch (const Error&) {
          }
        }
        try {
          bulk.end();
        } catch (const Error& e) {
          endFailed = true;
          lost += e.rowsNotSaved();
          EXPECT_LE(deepestBracket(e.what()), 1) << e.what();
        }
      }
      try {
        t->close();
      } catch (const Error&) {
      }
    }
    ASSERT_TRUE(failed) << budgetKb;
    // Every row acknowledged and not reported lost is in the table. The count
    // of rows lost may include the row whose post failed (when the group's
    // commit fell due inside that post), which was never acknowledged.
    const int64_t rows = rowsIn(dir);
    EXPECT_TRUE(rows == posted - lost || rows == posted + 1 - lost)
        << budgetKb << ": " << rows << " rows, " << posted << " posted, " << lost << " lost";
    if (lost > 0) {
      EXPECT_TRUE(endFailed) << budgetKb;
    }
  }
}

// Deleting in a bulk scope: the disk fills while the journal takes the pages
// the deletions change, in the middle of a group. The rows deleted since the
// last save are named, in the same brackets as the cause.
TEST(Durability, AFullDiskWhileDeletingInABulkScopeNamesTheRowsNotSaved) {
  const std::string dir = contactFolder("fulldelete", 3000);
  int64_t deleted = 0, lost = 0;
  std::string said;
  {
    ShimScope shim;
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    g_shim.writeBudget = 64 * 1024;
    {
      auto bulk = db.bulk("contact");
      try {
        for (t->first(); !t->eof() && !t->isEmpty();)
          if (t->deleteRecord()) ++deleted;
      } catch (const Error& e) {
        said = e.what();
        lost = e.rowsNotSaved();
      }
      try {
        bulk.end();
      } catch (const Error&) {
      }
    }
    g_shim.writeBudget = -1;
    try {
      t->close();
    } catch (const Error&) {
    }
  }
  ASSERT_FALSE(said.empty()) << deleted << " rows deleted without a full disk";
  ASSERT_GT(lost, 0) << said << " after " << deleted;
  EXPECT_NE(said.find(std::to_string(lost) + (lost == 1 ? " row written since the last save was not saved"
                                                           : " rows written since the last save were not saved")),
            std::string::npos)
      << said;
  EXPECT_LE(deepestBracket(said), 1) << said;
  EXPECT_EQ(rowsIn(dir), 3000 - (deleted - lost));
}

// ---- 11: the error text of a failed post -------------------------------------------------------------

TEST(Durability, AFailedPostSaysWhatSqliteSaid) {
  const std::string dir = contactFolder("ioerr");
  ShimScope shim;
  Database& db = Session::instance().databaseAt(dir);
  auto t = db.table("contact");
  t->open();
  g_shim.writeBudget = 0;
  g_shim.failCode = SQLITE_IOERR_WRITE;
  try {
    addRow(*t, {{"Recno", std::string("X1")}});
    ADD_FAILURE() << "the post claimed success";
  } catch (const Error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.find("not an error"), std::string::npos) << text;
    EXPECT_NE(text.find("I/O error"), std::string::npos) << text;
  }
  g_shim.failCode = SQLITE_FULL;
  g_shim.writeBudget = -1;
  t->cancel();
  t->close();
}

// ---- 6: power loss ----------------------------------------------------------------------------------------

TEST(Durability, PowerLossNeverTakesAnAcknowledgedCommit) {
  std::mt19937 rng(20261214);
  for (int run = 0; run < 50; ++run) {
    const std::string dir = contactFolder("power", 5);
    const std::string acks = dir + "/acks.txt";
    const int cut = std::uniform_int_distribution<int>(1, 140)(rng);
    Child writer([&](int) {
      ShimScope shim;
      g_shim.cutAfter = cut;
      std::ofstream out(acks, std::ios::app);
      Database& db = Session::instance().databaseAt(dir);
      auto t = db.table("contact");
      t->open();
      for (int i = 0; i < 6; ++i) {
        addRow(*t, {{"Recno", "P" + std::to_string(i)}});
        out << "P" << i << "\n" << std::flush;
      }
      {
        auto bulk = db.bulk("contact");
        for (int g = 0; g < 3; ++g) {
          for (int i = 0; i < 40; ++i) addRow(*t, {{"Recno", "G" + std::to_string(g * 100 + i)}});
          bulk.commit();
          for (int i = 0; i < 40; ++i) out << "G" << g * 100 + i << "\n";
          out << std::flush;
        }
      }
      t->first();
      t->edit();
      t->fieldByName("LastName").setValue(std::string("Changed"));
      t->post();
      out << "edit\n" << std::flush;
      t->deleteRecord();
      out << "delete\n" << std::flush;
      return 0;
    });
    ASSERT_EQ(writer.finish(), kPowerCutStatus) << "run " << run << ": the writer ended before its power cut " << cut;

    std::vector<std::string> acked;
    {
      std::ifstream in(acks);
      for (std::string line; std::getline(in, line);) acked.push_back(line);
    }
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    for (const auto& key : acked) {
      if (key == "edit" || key == "delete") continue;
      EXPECT_TRUE(t->findKey({key})) << "run " << run << " cut " << cut << ": " << key << " lost";
    }
    t->first();
    const bool deleted = std::find(acked.begin(), acked.end(), "delete") != acked.end();
    if (!deleted && std::find(acked.begin(), acked.end(), "edit") != acked.end()) {
      EXPECT_EQ(t->fieldByName("LastName").asString(), "Changed") << run;
    }
    if (deleted) {
      EXPECT_FALSE(t->findKey({std::string("G0")})) << run;
    }
    t->close();
  }
}

// ---- 4: no lost update against a bulk writer ------------------------------------------------------------

TEST(Durability, AnEditInsideABulkScopeKeepsTheRowLockedUntilCommitted) {
  const std::string dir = contactFolder("increment", 1);
  auto increment = [](Cursor& t) {
    for (;;) {
      try {
        t.first();
        t.edit();
        break;
      } catch (const RecordLocked&) {
        ::usleep(500);
      }
    }
    t.fieldByName("Visits").setAsInteger(t.fieldByName("Visits").asInteger() + 1);
    t.post();
  };
  Child bulkWriter([&](int fd) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    Child::note(fd);
    for (int i = 0; i < 40; ++i) {
      increment(*t);
      ::usleep(2000);
      if (i % 4 == 3) bulk.commit();
    }
    bulk.end();
    return 0;
  });
  ASSERT_TRUE(bulkWriter.waitNote());
  {
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    for (int i = 0; i < 10; ++i) {
      increment(*t);
      ::usleep(3000);
    }
  }
  EXPECT_EQ(bulkWriter.finish(), 0);
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open();
  t->first();
  EXPECT_EQ(t->fieldByName("Visits").asInteger(), 50);
}

// ---- 9: bookmarks of deleted rows -----------------------------------------------------------------------

TEST(Durability, ABookmarkOfADeletedRowNeverFindsAnotherRow) {
  Database& db = freshDatabase("bookmark");
  db.createTable("CONTACT", contactSchema());
  auto t = db.table("contact");
  t->open();
  for (int i = 0; i < 3; ++i) addRow(*t, {{"Recno", "K" + std::to_string(i)}});
  t->last();
  const Bookmark gone = t->bookmark();
  t->deleteRecord();
  addRow(*t, {{"Recno", std::string("K9")}});
  EXPECT_THROW(t->gotoBookmark(gone), RecordNotFound);
  // Emptying the table keeps the ids used as well.
  t->first();
  const Bookmark first = t->bookmark();
  t->close();
  db.emptyTable("contact");
  t->open();
  addRow(*t, {{"Recno", std::string("N1")}});
  EXPECT_THROW(t->gotoBookmark(first), RecordNotFound);
  EXPECT_THROW(t->gotoBookmark(gone), RecordNotFound);
}

TEST(Durability, RowsDeletedInOneBulkGroupNeverGiveTheirIdsToNewRows) {
  // The highest id deleted counts whichever order the group deletes in.
  for (const bool highestFirst : {true, false}) {
    Database& db = freshDatabase(highestFirst ? "bulkids-hi" : "bulkids-lo");
    db.createTable("CONTACT", contactSchema());
    auto t = db.table("contact");
    t->open();
    for (int i = 0; i < 4; ++i) addRow(*t, {{"Recno", "K" + std::to_string(i)}});
    t->last();
    const int64_t highest = t->bookmark().rid;
    {
      BulkScope bulk = db.bulk("contact");
      for (int n = 0; n < 2; ++n) {
        highestFirst ? t->last() : t->first();
        t->deleteRecord();
      }
      t->last();   // the highest row left goes too
      if (!highestFirst) t->deleteRecord();
      addRow(*t, {{"Recno", std::string("NEW")}});
      const int64_t added = t->bookmark().rid;
      EXPECT_GT(added, highest) << highestFirst;
      // A row added and deleted within the group keeps its id as well.
      t->deleteRecord();
      addRow(*t, {{"Recno", std::string("NEWER")}});
      EXPECT_GT(t->bookmark().rid, added) << highestFirst;
      bulk.end();
    }
  }
}

// ---- 12: the lock file removed while programs run --------------------------------------------------------

TEST(Durability, ARemovedLockFileStillKeepsTablesAndRowsGuarded) {
  const std::string dir = contactFolder("lockfile", 3);
  const std::string go = dir + "/go";
  Child other([&](int fd) {
    LockManager::forFolder(dir);   // this program has the lock file open before it goes
    Child::note(fd);
    while (::access(go.c_str(), F_OK) != 0) ::usleep(2000);
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    try {
      t->open(OpenMode::Exclusive);
      return 1;   // opened exclusively what the test holds
    } catch (const TableBusy&) {
    }
    t->open();
    t->first();
    try {
      t->edit();
      return 2;   // edited the row the test is editing
    } catch (const RecordLocked&) {
    }
    return 0;
  });
  ASSERT_TRUE(other.waitNote());
  ASSERT_EQ(::unlink((dir + "/" + LockManager::kLockFileName).c_str()), 0);
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open();
  t->first();
  t->edit();
  touch(go);
  EXPECT_EQ(other.finish(), 0);
  t->cancel();
}

}  // namespace

namespace {

// ---- 10: work files of killed rebuilds ------------------------------------------------------------

TEST(Durability, WorkFilesOfProgramsNoLongerRunningGoAtTheNextOpen) {
  const std::string dir = contactFolder("leftovers", 2);
  // The pid of a process that has ended.
  pid_t gonePid = 0;
  {
    const pid_t p = ::fork();
    if (p == 0) ::_exit(0);
    ::waitpid(p, nullptr, 0);
    gonePid = p;
  }
  const std::string stale = dir + "/.CONTACT.DB.rebuild-" + std::to_string(gonePid);
  const std::string staleJournal = stale + "-journal";
  const std::string live = dir + "/.CONTACT.DB.rebuild-" + std::to_string(::getppid());
  const std::string otherTable = dir + "/.EVENT.DB.rebuild-" + std::to_string(gonePid);
  for (const auto& f : {stale, staleJournal, live, otherTable}) touch(f);
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open();
  EXPECT_NE(::access(stale.c_str(), F_OK), 0);
  EXPECT_NE(::access(staleJournal.c_str(), F_OK), 0);
  EXPECT_EQ(::access(live.c_str(), F_OK), 0);         // its program still runs
  EXPECT_EQ(::access(otherTable.c_str(), F_OK), 0);   // another table's
  EXPECT_EQ(t->recordCount(), 2);
}

// Work files of the form made now (".NAME.purpose-PID-XXXXXX", marked in use
// while their run lasts): one a run that ended left goes at the next open,
// with its journal; one whose run goes on stays, and so does one whose name
// gives a process that has ended while its mark is held (a run of another
// machine sharing the folder).
TEST(Durability, CurrentWorkFilesGoOnlyOnceTheirRunHasEnded) {
  const std::string dir = contactFolder("leftovers-now", 2);
  const sys::OpenFolder folder = sys::OpenFolder::open(dir);
  ASSERT_TRUE(folder.ok());
  const std::string prefix = ".CONTACT.DB.rebuild-";
  const auto workFiles = [&] {
    std::set<std::string> names;
    for (const std::string& name : folder.list())
      if (name.rfind(prefix, 0) == 0) names.insert(name);
    return names;
  };
  // Another program's rebuild: its work file and journal.
  const auto rebuild = [&](int noteFd, bool stay) {
    std::string name;
    const int fd = folder.createWorkFile(sys::workNamePrefix("CONTACT.DB", "rebuild"), &name);
    if (fd < 0 || folder.createFile(name + "-journal") < 0) return 1;
    Child::note(noteFd);
    while (stay) ::pause();
    return 0;
  };
  Child ended([&](int fd) { return rebuild(fd, false); });
  ASSERT_TRUE(ended.waitNote());
  ASSERT_EQ(ended.finish(), 0);
  const std::set<std::string> leftByEnded = workFiles();
  ASSERT_EQ(leftByEnded.size(), 2u);
  Child running([&](int fd) { return rebuild(fd, true); });
  ASSERT_TRUE(running.waitNote());
  std::set<std::string> ofRunning = workFiles();
  for (const std::string& name : leftByEnded) ofRunning.erase(name);
  ASSERT_EQ(ofRunning.size(), 2u);
  // Named for the ended process, marked in use by a run elsewhere.
  const long gone = sys::workNamePid(*leftByEnded.begin());
  ASSERT_GT(gone, 0);
  const std::string marked = prefix + std::to_string(gone) + "-abc123";
  const int markedFd = folder.createFile(marked);
  ASSERT_GE(markedFd, 0);
  ASSERT_TRUE(sys::markFileInUse(markedFd));

  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open();
  std::set<std::string> stay = ofRunning;
  stay.insert(marked);
  EXPECT_EQ(workFiles(), stay);
  EXPECT_EQ(t->recordCount(), 2);
  t->close();
  running.kill();
  ::close(markedFd);
}

}  // namespace
