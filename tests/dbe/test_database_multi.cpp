// Several programs on one data folder, played by forked processes: share
// modes, record locks, concurrent posts, and a writer killed mid-way.
// Fixtures are made in a child of their own, so the test process holds no
// table open when the "other programs" start.
#include "EngineFixture.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

using namespace dbe;
using namespace enginetest;

namespace {

struct Child {
  pid_t pid = -1;
  int readyFd = -1;
};

// Runs body in a child process; the child reports readiness through ready(fd).
Child spawn(const std::function<int(int readyFd)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int rc = 99;
    try {
      rc = body(fds[1]);
    } catch (const std::exception& e) {
      fprintf(stderr, "child: %s\n", e.what());
      rc = 98;
    }
    _exit(rc);
  }
  close(fds[1]);
  return Child{pid, fds[0]};
}

void ready(int fd) {
  const char c = 1;
  (void)!write(fd, &c, 1);
}

bool waitReady(const Child& c, int ms = 20000) {
  pollfd p{c.readyFd, POLLIN, 0};
  char ch;
  return poll(&p, 1, ms) == 1 && read(c.readyFd, &ch, 1) == 1;
}

int finish(const Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  close(c.readyFd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void kill9(const Child& c) {
  kill(c.pid, SIGKILL);
  finish(c);
}

// Makes the folder's CONTACT.DB in a child process.
std::string contactFolder(const std::string& name, int rows = 0) {
  const std::string dir = freshFolder(name);
  Child c = spawn([&](int) {
    Database& db = Session::instance().databaseAt(dir);
    db.createTable("CONTACT", contactSchema());
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    for (int i = 0; i < rows; ++i) addRow(*t, {{"Recno", "R" + std::to_string(i)}});
    return 0;
  });
  EXPECT_EQ(finish(c), 0);
  return dir;
}

bool integrityOk(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

TEST(MultiProcess, ExclusiveOpenFailsWhileAnotherProgramHoldsTheTable) {
  const std::string dir = contactFolder("share", 3);
  Child b = spawn([&](int fd) {
    auto t = Session::instance().databaseAt(dir).table("CONTACT.DB");
    t->open(OpenMode::Shared);
    ready(fd);
    pause();
    return 0;
  });
  ASSERT_TRUE(waitReady(b));
  Database& db = Session::instance().databaseAt(dir);
  auto a = db.table("contact");
  EXPECT_THROW(a->open(OpenMode::Exclusive), TableBusy);
  EXPECT_EQ(db.lockState("contact"), LockState::SharedByOthers);
  EXPECT_THROW(db.addIndex("contact", index("ByCompany", {"Company"})), TableBusy);
  auto shared = db.table("contact");
  shared->open();   // a shared open still works
  kill9(b);
  a->open(OpenMode::Exclusive);   // at once: the kernel dropped B's lock
  EXPECT_TRUE(a->isOpen());
  EXPECT_EQ(shared->recordCount(), 3);   // this program's other cursor is unaffected

  // While A holds it exclusively, another program cannot open it at all.
  Child c = spawn([&](int) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    try {
      t->open();
    } catch (const TableBusy&) {
      return 7;
    }
    return 0;
  });
  EXPECT_EQ(finish(c), 7);
}

TEST(MultiProcess, RecordLocksAndVisibilityBetweenPrograms) {
  const std::string dir = contactFolder("rowlock", 5);
  Child b = spawn([&](int fd) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    t->findKey({std::string("R2")});
    t->edit();
    ready(fd);
    pause();
    return 0;
  });
  ASSERT_TRUE(waitReady(b));
  auto a = Session::instance().databaseAt(dir).table("contact");
  a->open();
  ASSERT_TRUE(a->findKey({std::string("R2")}));
  EXPECT_THROW(a->edit(), RecordLocked);
  EXPECT_THROW(a->deleteRecord(), RecordLocked);
  kill9(b);
  a->edit();
  a->cancel();

  // Another program's new row is seen by the next step of an open cursor.
  a->last();
  Child c = spawn([&](int) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    addRow(*t, {{"Recno", std::string("R9")}});
    return 0;
  });
  ASSERT_EQ(finish(c), 0);
  EXPECT_TRUE(a->next());
  EXPECT_EQ(a->fieldByName("Recno").asString(), "R9");
}

TEST(MultiProcess, AWriterWaitsForAnotherProgramsBulkScope) {
  const std::string dir = contactFolder("bulkwait");
  Child a = spawn([&](int fd) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    addRow(*t, {{"Recno", std::string("A1")}});   // holds the write lock from here
    ready(fd);
    usleep(150 * 1000);
    addRow(*t, {{"Recno", std::string("A2")}});
    bulk.end();
    return 0;
  });
  ASSERT_TRUE(waitReady(a));
  auto b = Session::instance().databaseAt(dir).table("contact");
  b->open();
  const auto start = std::chrono::steady_clock::now();
  addRow(*b, {{"Recno", std::string("B1")}});   // waits, then succeeds
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(finish(a), 0);
  EXPECT_EQ(b->recordCount(), 3);
}

TEST(MultiProcess, FourWritersLoseNoRow) {
  const std::string dir = contactFolder("writers");
  std::vector<Child> writers;
  for (int w = 0; w < 4; ++w)
    writers.push_back(spawn([&, w](int) {
      Database& db = Session::instance().databaseAt(dir);
      auto t = db.table("contact");
      t->open();
      auto bulk = db.bulk("contact");
      for (int i = 0; i < 2000; ++i) addRow(*t, {{"Recno", "W" + std::to_string(w) + "-" + std::to_string(i)}});
      bulk.end();
      // A few single posts, each its own transaction, racing the other writers.
      for (int i = 0; i < 15; ++i) addRow(*t, {{"Recno", "S" + std::to_string(w) + "-" + std::to_string(i)}});
      return 0;
    }));
  for (auto& w : writers) EXPECT_EQ(finish(w), 0);
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open();
  EXPECT_EQ(t->recordCount(), 8060);
  for (int w = 0; w < 4; ++w) EXPECT_TRUE(t->findKey({"W" + std::to_string(w) + "-1999"}));
  EXPECT_TRUE(integrityOk(dir + "/CONTACT.DB"));
}

TEST(MultiProcess, WriterKilledInsideABulkScopeKeepsCommittedRows) {
  const std::string dir = contactFolder("killed");
  Child w = spawn([&](int fd) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    int i = 0;
    for (; i < 300; ++i) addRow(*t, {{"Recno", "K" + std::to_string(100000 + i)}});
    bulk.commit();
    ready(fd);
    for (;; ++i) addRow(*t, {{"Recno", "K" + std::to_string(100000 + i)}});
    return 0;
  });
  ASSERT_TRUE(waitReady(w));
  usleep(300 * 1000);
  kill9(w);
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open(OpenMode::Exclusive);
  const int64_t n = t->recordCount();
  EXPECT_GE(n, 300);
  // The rows that are there are the first n, without gaps.
  t->last();
  EXPECT_EQ(t->fieldByName("Recno").asString(), "K" + std::to_string(100000 + n - 1));
  t->close();
  EXPECT_TRUE(integrityOk(dir + "/CONTACT.DB"));
}

}  // namespace
