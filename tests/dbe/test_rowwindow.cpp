// Grid access over a cursor: row i of the window must be row i of the
// cursor's own walk, however the rows are reached (jumps, continuation up and
// down, random access), in both modes, and must follow changes.
#include "EngineFixture.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/RowWindow.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

using namespace dbe;
using namespace enginetest;

namespace {

constexpr int kRows = 3000;

std::string recno(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "R%05d", i);
  return buf;
}

// CONTACT-like rows: three logical databases ("A", "a" and "B", so NOCASE
// ranges matter), repeated last names, a blank date in every fourth row.
std::string rowWindowFolder(const std::string& name, TableSchema schema = contactSchema()) {
  const std::string dir = freshFolder(name);
  Database& db = Session::instance().databaseAt(dir);
  db.createTable("CONTACT", schema);
  auto t = db.table("contact");
  t->open();
  auto bulk = db.bulk("contact");
  const char* dbs[] = {"A", "a", "B"};
  const char* names[] = {"Adams", "baker", "Clark", "davis", "Evans", "Ford", "green", "Hill", "Irwin", "jones",
                         "King", "Lee", "moore", "Nash", "Owen", "Price"};
  for (int i = 0; i < kRows; ++i) {
    Assign a{{"Recno", recno(i)},
             {"DB", std::string(dbs[(i * 7) % 3])},
             {"LastName", std::string(names[(i * 11) % 16])},
             {"FirstName", "F" + std::to_string((i * 13) % 97)},
             {"Kind", int64_t{i % 5}},
             {"Visits", int64_t{i}}};
    if (i % 4) a.push_back({"Date1", Date{40000 + (i * 17) % 300}});
    addRow(*t, a);
  }
  return dir;
}

std::vector<std::string> walkRecnos(Cursor& c) { return walk(c, "Recno"); }

std::string windowRecno(RowWindow& w, int64_t i) {
  RowWindow::RowScope scope(w, i);
  if (!scope) return "<none>";
  return w.cursor().fieldByName("Recno").asString();
}

struct View {
  const char* index;
  std::vector<Value> low, high;
  const char* filter;
};

}  // namespace

TEST(RowWindow, ExactModeServesTheCursorsRowsInAnyAccessOrder) {
  const std::string dir = rowWindowFolder("exact");
  const View views[] = {
      {"", {}, {}, ""},
      {"LastFirst", {std::string("a")}, {std::string("A")}, "Kind <> 2"},
      {"LastFirst", {std::string("A"), std::string("D")}, {std::string("A"), std::string("M")}, ""},
      // Bounds reaching past the first free field: rows at the edges drop out.
      {"LastFirst", {std::string("A"), std::string("davis"), std::string("F50")},
       {std::string("A"), std::string("moore"), std::string("F20")}, "Kind <> 4"},
      {"DbDate", {std::string("B")}, {std::string("B")}, ""},
      // Blank dates sort first: a blank low bound keeps them.
      {"DbDate", {std::string("A"), Value{}}, {std::string("A"), Date{40100}}, ""},
      {"DbDate", {std::string("a"), Date{40050}}, {std::string("a"), Date{40200}}, "Kind <> 1"},
  };
  auto c = Session::instance().databaseAt(dir).table("contact");
  c->open();
  for (const View& v : views) {
    SCOPED_TRACE(std::string(v.index) + " / " + v.filter);
    c->setIndexName(v.index);
    if (!v.low.empty()) c->setRange(v.low, v.high);
    c->setFilter(v.filter);
    c->setFiltered(*v.filter != 0);
    const auto expected = walkRecnos(*c);
    ASSERT_GT(expected.size(), 130u);

    RowWindow w(*c);
    ASSERT_FALSE(w.lazy());
    ASSERT_EQ(w.rowCount(), static_cast<int64_t>(expected.size()));
    const int64_t n = w.rowCount();
    // Ctrl+End, then up to the top block by block, then down again.
    for (int64_t i = n - 1; i >= 0; --i) ASSERT_EQ(windowRecno(w, i), expected[i]) << "row " << i;
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(windowRecno(w, i), expected[i]) << "row " << i;
    EXPECT_EQ(windowRecno(w, n), "<none>");
    // A fresh window jumping about.
    RowWindow j(*c);
    std::mt19937 rng(7);
    for (int k = 0; k < 40; ++k) {
      const int64_t i = static_cast<int64_t>(rng() % n);
      ASSERT_EQ(windowRecno(j, i), expected[i]) << "row " << i;
    }
    // Row numbers of bookmarks, cached or not.
    RowWindow x(*c);
    for (int64_t i : {int64_t{0}, n / 3, n - 1}) {
      c->first();
      ASSERT_TRUE(c->locate("Recno", {expected[i]}));
      EXPECT_EQ(x.indexOf(c->bookmark()), i);
    }
    c->cancelRange();
    c->setFiltered(false);
  }
}

TEST(RowWindow, DescendingIndexKeylessTableAndCachedNeighbours) {
  TableSchema s = contactSchema();
  IndexDef d = index("ByVisits", {"Visits"});
  d.descending = true;
  s.indexes.push_back(d);
  const std::string dir = rowWindowFolder("desc", s);
  auto c = Session::instance().databaseAt(dir).table("contact");
  c->setIndexName("ByVisits");
  c->open();
  const auto expected = walkRecnos(*c);
  ASSERT_EQ(expected.front(), recno(kRows - 1));
  RowWindow w(*c);
  const int64_t n = w.rowCount();
  ASSERT_EQ(n, kRows);
  // The middle first, then its neighbours are read by key from it.
  EXPECT_EQ(windowRecno(w, 1500), expected[1500]);
  w.resetStats();
  for (int64_t i = 1500; i < 1800; ++i) ASSERT_EQ(windowRecno(w, i), expected[i]);
  for (int64_t i = 1499; i >= 1200; --i) ASSERT_EQ(windowRecno(w, i), expected[i]);
  EXPECT_EQ(w.stats().jumps, 0);
  EXPECT_GE(w.stats().continuations, 4);
  c->last();
  EXPECT_EQ(w.indexOf(c->bookmark()), n - 1);

  // A table without a key is in the order its rows were added.
  Database& db = Session::instance().databaseAt(dir);
  db.createTable("CITIES", citiesSchema());
  auto cities = db.table("cities");
  cities->open();
  for (int i = 0; i < 400; ++i) addRow(*cities, {{"City", "C" + std::to_string(399 - i)}});
  cities->first();
  for (int i = 0; i < 5; ++i) cities->deleteRecord();
  const auto order = walk(*cities, "City");
  RowWindow k(*cities);
  ASSERT_EQ(k.rowCount(), 395);
  for (int64_t i = 394; i >= 0; i -= 7) {
    RowWindow::RowScope scope(k, i);
    ASSERT_EQ(cities->fieldByName("City").asString(), order[i]);
  }
}

TEST(RowWindow, LazyModeFetchesProgressivelyThroughTheRecordFilter) {
  const std::string dir = rowWindowFolder("lazy");
  auto c = Session::instance().databaseAt(dir).table("contact");
  c->setIndexName("LastFirst");
  c->open();
  c->setRange({std::string("A")}, {std::string("A")});
  int calls = 0;
  c->setRecordFilter([&](const RowView& r) {
    ++calls;
    return r.fieldByName("Visits").asInteger() % 3 == 0;
  });
  c->setFiltered(true);
  const auto expected = walkRecnos(*c);
  ASSERT_GT(expected.size(), 300u);

  RowWindow w(*c);
  calls = 0;
  ASSERT_TRUE(w.lazy());
  EXPECT_EQ(w.rowCount(), RowWindow::kFetchRows);   // the first step only
  EXPECT_LT(calls, static_cast<int>(expected.size()));
  EXPECT_TRUE(w.canFetchMore());
  EXPECT_EQ(w.fetchMore(), RowWindow::kFetchRows);
  EXPECT_EQ(w.rowCount(), 2 * RowWindow::kFetchRows);
  // The cursor's row beyond what is fetched is not found yet.
  ASSERT_TRUE(c->locate("Recno", {expected.back()}));
  EXPECT_FALSE(w.indexOf(c->bookmark()).has_value());
  int steps = 0;
  EXPECT_TRUE(w.fetchAll([&] { return ++steps < 1000; }));
  EXPECT_FALSE(w.canFetchMore());
  ASSERT_EQ(w.rowCount(), static_cast<int64_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(windowRecno(w, i), expected[i]);
  EXPECT_EQ(w.indexOf(c->bookmark()), static_cast<int64_t>(expected.size()) - 1);

  // A refresh keeps as many rows as the view had.
  w.refresh();
  EXPECT_EQ(w.rowCount(), static_cast<int64_t>(expected.size()));

  // A row changed so that the filter drops it leaves at the next validation.
  auto other = Session::instance().databaseAt(dir).table("contact");
  other->open();
  ASSERT_TRUE(other->findKey({expected[5]}));
  other->edit();
  other->fieldByName("Visits").setAsInteger(1);
  other->post();
  EXPECT_TRUE(w.validate());
  EXPECT_EQ(w.rowCount(), static_cast<int64_t>(expected.size()) - 1);
  EXPECT_EQ(windowRecno(w, 5), expected[6]);

  // Stopping a fetch to the end leaves the rest for later.
  RowWindow stopped(*c);
  EXPECT_FALSE(stopped.fetchAll([] { return false; }));
  EXPECT_EQ(stopped.rowCount(), 2 * RowWindow::kFetchRows);
}

TEST(RowWindow, CalculatedAndLookupFieldsPerRowLeaveTheCursorsRowAlone) {
  const std::string dir = rowWindowFolder("calc");
  Database& db = Session::instance().databaseAt(dir);
  TableSchema kinds;
  kinds.fields = {{"Kind", FieldType::Short}, {"Name", FieldType::Alpha, 20}};
  kinds.keyFieldCount = 1;
  db.createTable("KINDS", kinds);
  {
    auto k = db.table("kinds");
    k->open();
    for (int i = 0; i < 5; ++i) addRow(*k, {{"Kind", int64_t{i}}, {"Name", "kind" + std::to_string(i)}});
  }
  auto c = db.table("contact");
  c->addCalculatedField("Twice", FieldType::Integer);
  c->addLookupField("KindName", "KINDS", "Kind", "Kind", "Name");
  c->onCalcFields = [](Cursor& cur) {
    cur.fieldByName("Twice").setAsInteger(cur.fieldByName("Visits").asInteger() * 2);
  };
  c->open();
  RowWindow w(*c);
  ASSERT_TRUE(c->findKey({recno(5)}));
  for (int64_t i : {int64_t{2999}, int64_t{7}, int64_t{1000}}) {
    RowWindow::RowScope scope(w, i);
    ASSERT_TRUE(scope);
    EXPECT_EQ(c->fieldByName("Twice").asInteger(), 2 * i);
    EXPECT_EQ(c->fieldByName("KindName").asString(), "kind" + std::to_string(i % 5));
  }
  EXPECT_EQ(c->fieldByName("Recno").asString(), recno(5));
  EXPECT_EQ(c->fieldByName("Twice").asInteger(), 10);

  // A changed looked-up row shows after validation.
  {
    auto k = db.table("kinds");
    k->open();
    ASSERT_TRUE(k->findKey({int64_t{2}}));
    k->edit();
    k->fieldByName("Name").setAsString("second");
    k->post();
  }
  EXPECT_TRUE(w.validate());
  RowWindow::RowScope scope(w, 7);
  EXPECT_EQ(c->fieldByName("KindName").asString(), "second");
}

TEST(RowWindow, FollowsWritesSettingsAndOtherPrograms) {
  const std::string dir = rowWindowFolder("follow");
  Database& db = Session::instance().databaseAt(dir);
  auto c = db.table("contact");
  c->open();
  RowWindow w(*c);
  ASSERT_EQ(windowRecno(w, 10), recno(10));
  EXPECT_FALSE(w.validate());

  // Our own post through another cursor.
  auto other = db.table("contact");
  other->open();
  ASSERT_TRUE(other->findKey({recno(10)}));
  other->edit();
  other->fieldByName("Company").setAsString("Ours");
  other->post();
  EXPECT_TRUE(w.validate());
  {
    RowWindow::RowScope scope(w, 10);
    EXPECT_EQ(c->fieldByName("Company").asString(), "Ours");
  }

  // Another program commits; a block read afterwards is read fresh even
  // without validate(), and reports it.
  const std::string path = db.tablePath("contact");
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open(path.c_str(), &raw);
    sqlite3_busy_timeout(raw, 5000);
    if (rc == SQLITE_OK)
      rc = sqlite3_exec(raw, "UPDATE data SET Company = 'Theirs' WHERE Recno = 'R02900'; DELETE FROM data WHERE Recno = 'R00000'",
                        nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(w.rowCount(), kRows);   // not yet looked at
  {
    RowWindow::RowScope scope(w, 2899);   // a block not read before
    ASSERT_TRUE(scope);
    EXPECT_EQ(c->fieldByName("Company").asString(), "Theirs");
  }
  EXPECT_TRUE(w.takeChanged());
  EXPECT_FALSE(w.takeChanged());
  EXPECT_EQ(w.rowCount(), kRows - 1);
  EXPECT_EQ(windowRecno(w, 0), recno(1));

  // The cursor's range changes: the window follows at once.
  c->setIndexName("LastFirst");
  c->setRange({std::string("B")}, {std::string("B")});
  EXPECT_TRUE(w.validate());
  EXPECT_EQ(w.rowCount(), c->recordCount());
}
