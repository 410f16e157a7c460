// Several programs on one data folder, played by forked processes: share
// modes, record locks, concurrent posts, and a writer killed mid-way.
// Fixtures are made in a child of their own, so the test process holds no
// table open when the "other programs" start.
#include "EngineFixture.h"

#include "Child.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"

#include <sqlite3.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace dbe;
using namespace enginetest;

namespace {

using testenv::Child;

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

// The Recno of every row of the table file at `path`, in the order the rows
// were written.
std::vector<std::string> rowsAsWritten(const std::string& path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT Recno FROM data ORDER BY rowid", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

TEST(MultiProcess, ExclusiveOpenFailsWhileAnotherProgramHoldsTheTable) {
  const std::string dir = contactFolder("share", 3);
  Child b([&](int fd) {
    auto t = Session::instance().databaseAt(dir).table("CONTACT.DB");
    t->open(OpenMode::Shared);
    Child::note(fd);
    pause();
    return 0;
  });
  ASSERT_TRUE(b.waitNote());
  Database& db = Session::instance().databaseAt(dir);
  auto a = db.table("contact");
  EXPECT_THROW(a->open(OpenMode::Exclusive), TableBusy);
  EXPECT_EQ(db.lockState("contact"), LockState::SharedByOthers);
  EXPECT_THROW(db.addIndex("contact", index("ByCompany", {"Company"})), TableBusy);
  auto shared = db.table("contact");
  shared->open();   // a shared open still works
  b.kill();
  a->open(OpenMode::Exclusive);   // at once: the kernel dropped B's lock
  EXPECT_TRUE(a->isOpen());
  EXPECT_EQ(shared->recordCount(), 3);   // this program's other cursor is unaffected

  // While A holds it exclusively, another program cannot open it at all.
  Child c([&](int) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    try {
      t->open();
    } catch (const TableBusy&) {
      return 7;
    }
    return 0;
  });
  EXPECT_EQ(c.finish(), 7);
}

TEST(MultiProcess, RecordLocksAndVisibilityBetweenPrograms) {
  const std::string dir = contactFolder("rowlock", 5);
  Child b([&](int fd) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    t->findKey({std::string("R2")});
    t->edit();
    Child::note(fd);
    pause();
    return 0;
  });
  ASSERT_TRUE(b.waitNote());
  auto a = Session::instance().databaseAt(dir).table("contact");
  a->open();
  ASSERT_TRUE(a->findKey({std::string("R2")}));
  EXPECT_THROW(a->edit(), RecordLocked);
  EXPECT_THROW(a->deleteRecord(), RecordLocked);
  b.kill();
  a->edit();
  a->cancel();

  // Another program's new row is seen by the next step of an open cursor.
  a->last();
  Child c([&](int) {
    auto t = Session::instance().databaseAt(dir).table("contact");
    t->open();
    addRow(*t, {{"Recno", std::string("R9")}});
    return 0;
  });
  ASSERT_EQ(c.finish(), 0);
  EXPECT_TRUE(a->next());
  EXPECT_EQ(a->fieldByName("Recno").asString(), "R9");
}

TEST(MultiProcess, AWriterWaitsForAnotherProgramsBulkScope) {
  const std::string dir = contactFolder("bulkwait");
  Child a([&](int fd) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    addRow(*t, {{"Recno", std::string("A1")}});   // holds the write lock from here
    Child::note(fd);
    usleep(150 * 1000);
    addRow(*t, {{"Recno", std::string("A2")}});
    bulk.end();
    return 0;
  });
  ASSERT_TRUE(a.waitNote());
  auto b = Session::instance().databaseAt(dir).table("contact");
  b->open();
  addRow(*b, {{"Recno", std::string("B1")}});   // waits, then succeeds
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b->recordCount(), 3);
  // B's row was written after the group's last one, not inside the group.
  EXPECT_EQ(rowsAsWritten(dir + "/CONTACT.DB"), (std::vector<std::string>{"A1", "A2", "B1"}));
}

TEST(MultiProcess, AnEditWaitsForABulkGroupAndABulkWriterLeavesAnEditedRowAlone) {
  const std::string dir = contactFolder("bulkrows", 3);
  // A's group, open for 150 ms after its first post, holds every row.
  Child a([&](int fd) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    t->findKey({std::string("R0")});
    t->edit();
    t->fieldByName("Company").setAsString("A");
    t->post();
    Child::note(fd);
    usleep(150 * 1000);
    bulk.end();
    return 0;
  });
  ASSERT_TRUE(a.waitNote());
  auto b = Session::instance().databaseAt(dir).table("contact");
  b->open();
  ASSERT_TRUE(b->findKey({std::string("R1")}));
  b->edit();   // waits for the group's end instead of failing
  auto seen = Session::instance().databaseAt(dir).table("contact");
  seen->open();
  ASSERT_TRUE(seen->findKey({std::string("R0")}));
  EXPECT_EQ(seen->fieldByName("Company").asString(), "A");   // the group was saved by then
  b->cancel();
  EXPECT_EQ(a.finish(), 0);

  // While B edits R1, a bulk writer changes the other rows and is refused R1.
  b->edit();
  Child c([&](int) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    int refused = 0;
    for (t->first(); !t->eof(); t->next()) {
      try {
        t->edit();
      } catch (const RecordLocked&) {
        ++refused;
        continue;
      }
      t->fieldByName("Company").setAsString("C");
      t->post();
    }
    bulk.end();
    return refused;
  });
  EXPECT_EQ(c.finish(), 1);
  b->cancel();
  std::vector<std::string> companies;
  for (b->first(); !b->eof(); b->next()) companies.push_back(b->fieldByName("Company").asString());
  EXPECT_EQ(companies, (std::vector<std::string>{"C", "", "C"}));
}

TEST(MultiProcess, FourWritersLoseNoRow) {
  const std::string dir = contactFolder("writers");
  std::vector<Child> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&, w](int) {
      Database& db = Session::instance().databaseAt(dir);
      auto t = db.table("contact");
      t->open();
      auto bulk = db.bulk("contact");
      for (int i = 0; i < 2000; ++i) addRow(*t, {{"Recno", "W" + std::to_string(w) + "-" + std::to_string(i)}});
      bulk.end();
      // A few single posts, each its own transaction, racing the other writers.
      for (int i = 0; i < 15; ++i) addRow(*t, {{"Recno", "S" + std::to_string(w) + "-" + std::to_string(i)}});
      return 0;
    });
  for (auto& w : writers) EXPECT_EQ(w.finish(), 0);
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open();
  EXPECT_EQ(t->recordCount(), 8060);
  for (int w = 0; w < 4; ++w) EXPECT_TRUE(t->findKey({"W" + std::to_string(w) + "-1999"}));
  EXPECT_TRUE(integrityOk(dir + "/CONTACT.DB"));
}

TEST(MultiProcess, WriterKilledInsideABulkScopeKeepsCommittedRows) {
  const std::string dir = contactFolder("killed");
  Child w([&](int fd) {
    Database& db = Session::instance().databaseAt(dir);
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    int i = 0;
    for (; i < 300; ++i) addRow(*t, {{"Recno", "K" + std::to_string(100000 + i)}});
    bulk.commit();
    // Killed as the scope is about to save its next group, which comes long
    // before the loop's end; a child that gets through it ends, and the test
    // says it never reached its step.
    testenv::stopChildAt(fd, "dbe.commit");
    for (; i < 100000; ++i) addRow(*t, {{"Recno", "K" + std::to_string(100000 + i)}});
    return 0;
  });
  ASSERT_TRUE(w.killAtItsStep());
  auto t = Session::instance().databaseAt(dir).table("contact");
  t->open(OpenMode::Exclusive);
  const int64_t n = t->recordCount();
  EXPECT_EQ(n, 300);
  // The rows that are there are the first n, without gaps.
  t->last();
  EXPECT_EQ(t->fieldByName("Recno").asString(), "K" + std::to_string(100000 + n - 1));
  t->close();
  EXPECT_TRUE(integrityOk(dir + "/CONTACT.DB"));
}

}  // namespace
