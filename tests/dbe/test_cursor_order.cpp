// Cursor order, ranges and key searches: a reference model over a table with
// blanks and text differing only in case, and the engine's test table cases.
#include "EngineFixture.h"
#include "TableDamage.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/WalkFields.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

using namespace dbe;
using namespace enginetest;

namespace {

// ---- reference model ----------------------------------------------------------------

struct Ref {
  std::string recno, db, last, first;
  std::optional<int> date;
};

int cmpText(const std::string& a, const std::string& b, bool nocase) {
  std::string x = a, y = b;
  if (nocase) {
    for (char& c : x) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    for (char& c : y) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}
int cmpDate(const std::optional<int>& a, const std::optional<int>& b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

// Order columns of the three orders as comparators of the first n columns.
enum class Order { Primary, LastFirst, DbDate };
int cmpCol(Order o, int col, const Ref& a, const Ref& b) {
  switch (o) {
    case Order::Primary: return cmpText(a.recno, b.recno, false);
    case Order::LastFirst:
      switch (col) {
        case 0: return cmpText(a.db, b.db, true);
        case 1: return cmpText(a.last, b.last, true);
        case 2: return cmpText(a.first, b.first, true);
        default: return cmpText(a.recno, b.recno, false);
      }
    case Order::DbDate:
      switch (col) {
        case 0: return cmpText(a.db, b.db, false);
        case 1: return cmpDate(a.date, b.date);
        default: return cmpText(a.recno, b.recno, false);
      }
  }
  return 0;
}
int columns(Order o) { return o == Order::Primary ? 1 : (o == Order::LastFirst ? 4 : 3); }
int cmpPrefix(Order o, const Ref& a, const Ref& b, int n) {
  for (int i = 0; i < n; ++i)
    if (int c = cmpCol(o, i, a, b)) return c;
  return 0;
}

Value dateValue(const std::optional<int>& d) { return d ? Value(Date{*d}) : Value(); }

std::vector<Value> keyOf(Order o, const Ref& r, int n) {
  std::vector<Value> k;
  for (int i = 0; i < n; ++i) {
    if (o == Order::Primary) k.push_back(r.recno);
    else if (o == Order::LastFirst) k.push_back(i == 0 ? r.db : i == 1 ? r.last : r.first);
    else k.push_back(i == 0 ? Value(r.db) : dateValue(r.date));
  }
  return k;
}

const char* indexOf(Order o) { return o == Order::Primary ? "" : (o == Order::LastFirst ? "LastFirst" : "DbDate"); }

class OrderModel : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = &freshDatabase("order");
    db_->createTable("contact", contactSchema());
    std::mt19937 rng(20240601);
    const std::vector<std::string> dbs = {"SALES", "sales", "Sales", "FITNESS", "DB", ""};
    const std::vector<std::string> lasts = {"Smith", "SMITH", "smith", "Jones", "", "_under", "Zed", "ab", "Ab"};
    const std::vector<std::string> firsts = {"Ann", "ann", "Bob", "", "Zoe"};
    const std::vector<std::optional<int>> dates = {std::nullopt, std::nullopt, -5, 0, 1, 45000, 45001};
    auto c = db_->table("CONTACT.DB");
    c->open();
    auto bulk = db_->bulk("contact");
    for (int i = 0; i < 240; ++i) {
      Ref r;
      r.recno = "R" + std::to_string(1000 + static_cast<int>(rng() % 9000)) + "-" + std::to_string(i);
      r.db = dbs[rng() % dbs.size()];
      r.last = lasts[rng() % lasts.size()];
      r.first = firsts[rng() % firsts.size()];
      r.date = dates[rng() % dates.size()];
      addRow(*c, {{"Recno", r.recno}, {"DB", r.db}, {"LastName", r.last}, {"FirstName", r.first},
                  {"Date1", dateValue(r.date)}});
      refs_.push_back(r);
    }
  }

  std::vector<std::string> expected(Order o, const std::optional<std::pair<Ref, Ref>>& range, int kl, int kh) {
    std::vector<Ref> rows;
    for (const auto& r : refs_)
      if (!range || (cmpPrefix(o, r, range->first, kl) >= 0 && cmpPrefix(o, r, range->second, kh) <= 0))
        rows.push_back(r);
    std::sort(rows.begin(), rows.end(),
              [&](const Ref& a, const Ref& b) { return cmpPrefix(o, a, b, columns(o)) < 0; });
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.recno);
    return out;
  }

  Database* db_ = nullptr;
  std::vector<Ref> refs_;
};

TEST_F(OrderModel, WalksRangesAndNearestSearchesMatchTheReference) {
  auto c = db_->table("contact");
  c->open();
  std::mt19937 rng(7);
  for (Order o : {Order::Primary, Order::LastFirst, Order::DbDate}) {
    c->setIndexName(indexOf(o));
    const auto all = expected(o, std::nullopt, 0, 0);
    ASSERT_EQ(walk(*c, "Recno"), all) << indexOf(o);
    auto back = walkBack(*c, "Recno");
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, all) << indexOf(o);
    EXPECT_EQ(c->recordCount(), static_cast<int64_t>(all.size()));

    for (int round = 0; round < 25; ++round) {
      // Bounds taken from two random rows, over 1..n leading index fields.
      const int width = o == Order::Primary ? 1 : (o == Order::LastFirst ? 3 : 2);
      Ref a = refs_[rng() % refs_.size()], b = refs_[rng() % refs_.size()];
      if (round % 3 == 0) b = a;   // equal bounds: a prefix range
      if (cmpPrefix(o, a, b, width) > 0) std::swap(a, b);
      const int kl = 1 + static_cast<int>(rng() % width), kh = 1 + static_cast<int>(rng() % width);
      c->setRange(keyOf(o, a, kl), keyOf(o, b, kh));
      const auto want = expected(o, std::make_pair(a, b), kl, kh);
      ASSERT_EQ(walk(*c, "Recno"), want) << indexOf(o) << " round " << round;
      auto rev = walkBack(*c, "Recno");
      std::reverse(rev.begin(), rev.end());
      ASSERT_EQ(rev, want) << indexOf(o) << " round " << round;
      ASSERT_EQ(c->recordCount(), static_cast<int64_t>(want.size())) << indexOf(o) << " round " << round;
      if (!want.empty()) {
        c->first();
        ASSERT_EQ(c->sequenceNumber(), 1);
        c->last();
        ASSERT_EQ(c->sequenceNumber(), static_cast<int64_t>(want.size()));
      }
      // nearest search from a third row's partial key
      const Ref n = refs_[rng() % refs_.size()];
      const int kn = 1 + static_cast<int>(rng() % width);
      std::vector<Ref> inRange;
      for (const auto& r : refs_)
        if (cmpPrefix(o, r, a, kl) >= 0 && cmpPrefix(o, r, b, kh) <= 0) inRange.push_back(r);
      std::sort(inRange.begin(), inRange.end(),
                [&](const Ref& x, const Ref& y) { return cmpPrefix(o, x, y, columns(o)) < 0; });
      auto hit = std::find_if(inRange.begin(), inRange.end(), [&](const Ref& r) { return cmpPrefix(o, r, n, kn) >= 0; });
      c->findNearest(keyOf(o, n, kn));
      if (inRange.empty()) {
        EXPECT_TRUE(c->isEmpty());
      } else if (hit == inRange.end()) {
        EXPECT_TRUE(c->eof());
        EXPECT_EQ(c->fieldByName("Recno").asString(), inRange.back().recno);
      } else {
        EXPECT_FALSE(c->eof());
        EXPECT_EQ(c->fieldByName("Recno").asString(), hit->recno) << indexOf(o) << " round " << round;
      }
    }
    c->cancelRange();
  }
}

// The same walks with both filters and rows read ahead in small batches.
TEST_F(OrderModel, FilteredWalksWithReadAheadMatchTheReference) {
  auto c = db_->table("contact");
  c->open();
  c->setReadAhead(3);
  c->setFilter("DB <> 'DB'");
  c->setRecordFilter([](const RowView& row) { return row.fieldByName("FirstName").asString() != "Ann"; });
  c->setFiltered(true);
  auto keep = [&](std::vector<std::string> ids) {
    std::vector<std::string> out;
    for (const auto& id : ids)
      for (const auto& r : refs_)
        if (r.recno == id && r.db != "DB" && r.first != "Ann") out.push_back(id);
    return out;
  };
  std::mt19937 rng(11);
  for (Order o : {Order::LastFirst, Order::DbDate}) {
    c->setIndexName(indexOf(o));
    for (int round = 0; round < 10; ++round) {
      Ref a = refs_[rng() % refs_.size()], b = refs_[rng() % refs_.size()];
      if (cmpPrefix(o, a, b, 1) > 0) std::swap(a, b);
      c->setRange(keyOf(o, a, 1), keyOf(o, b, 1));
      const auto want = keep(expected(o, std::make_pair(a, b), 1, 1));
      ASSERT_EQ(walk(*c, "Recno"), want) << indexOf(o) << " round " << round;
      auto rev = walkBack(*c, "Recno");
      std::reverse(rev.begin(), rev.end());
      ASSERT_EQ(rev, want) << indexOf(o) << " round " << round;
    }
  }
}

// A walk told its fields reads the others on demand: a record filter, a read
// in the middle of the walk and an edit all see every stored value.
TEST_F(OrderModel, WalkFieldsLeaveNoFieldUnread) {
  auto byRecno = [&](const std::string& recno) {
    return *std::find_if(refs_.begin(), refs_.end(), [&](const Ref& r) { return r.recno == recno; });
  };
  auto c = db_->table("contact");
  c->open();
  c->setReadAhead(16);
  EXPECT_THROW(setWalkFields(*c, {"Date1", "Nope"}), FieldNotFound);

  // Told of Date1 alone: the order's fields and Date1 come with every row.
  for (Order o : {Order::Primary, Order::LastFirst}) {
    c->setIndexName(indexOf(o));
    setWalkFields(*c, {"Date1"});
    std::vector<std::string> ids;
    for (c->first(); !c->eof(); c->next()) {
      const std::string id = c->fieldByName("Recno").asString();
      ids.push_back(id);
      EXPECT_EQ(c->fieldByName("Date1").value(), dateValue(byRecno(id).date)) << id;
    }
    ASSERT_EQ(ids, expected(o, std::nullopt, 0, 0)) << indexOf(o);
  }

  // Fields it was not told of: in the middle of the walk, and from then on.
  c->setIndexName("");
  setWalkFields(*c, {"Date1"});
  const auto all = expected(Order::Primary, std::nullopt, 0, 0);
  size_t n = 0;
  for (c->first(); !c->eof(); c->next(), ++n) {
    const Ref& r = byRecno(c->fieldByName("Recno").asString());
    ASSERT_EQ(r.recno, all[n]);
    if (n >= 100) {
      EXPECT_EQ(c->fieldByName("LastName").asString(), r.last) << r.recno;
      EXPECT_EQ(c->fieldByName("DB").asString(), r.db) << r.recno;
    }
  }
  EXPECT_EQ(n, all.size());

  // A record filter reading another field.
  setWalkFields(*c, {"Date1"});
  c->setRecordFilter([](const RowView& row) { return row.fieldByName("FirstName").asString() == "Bob"; });
  c->setFiltered(true);
  std::vector<std::string> bobs, want;
  for (c->first(); !c->eof(); c->next()) bobs.push_back(c->fieldByName("Recno").asString());
  for (const auto& id : all)
    if (byRecno(id).first == "Bob") want.push_back(id);
  EXPECT_EQ(bobs, want);
  c->setFiltered(false);

  // An edit of a row read with Date1 alone keeps the fields it did not read,
  // which read as stored after the post.
  setWalkFields(*c, {"Date1"});
  c->first();
  c->next();
  const Ref& edited = byRecno(c->fieldByName("Recno").asString());
  c->edit();
  c->fieldByName("Date1").setAsDate(Date{44000});
  c->post();
  EXPECT_EQ(c->fieldByName("FirstName").asString(), edited.first);
  auto check = db_->table("contact");
  check->open();
  ASSERT_TRUE(check->findKey({edited.recno}));
  EXPECT_EQ(check->fieldByName("LastName").asString(), edited.last);
  EXPECT_EQ(check->fieldByName("FirstName").asString(), edited.first);
  EXPECT_EQ(check->fieldByName("DB").asString(), edited.db);
  EXPECT_EQ(check->fieldByName("Date1").value(), Value(Date{44000}));

  // While editing, a field not read holds its stored value, and one changed
  // unread holds the change.
  setWalkFields(*c, {"Date1"});
  c->first();
  const Ref& second = byRecno(c->fieldByName("Recno").asString());
  c->edit();
  c->fieldByName("DB").setAsString("CHANGED");
  EXPECT_EQ(c->fieldByName("LastName").asString(), second.last);
  EXPECT_EQ(c->fieldByName("DB").asString(), "CHANGED");
  c->post();
  ASSERT_TRUE(check->findKey({second.recno}));
  EXPECT_EQ(check->fieldByName("DB").asString(), "CHANGED");
  EXPECT_EQ(check->fieldByName("LastName").asString(), second.last);
  EXPECT_EQ(check->fieldByName("FirstName").asString(), second.first);
  setWalkFields(*c, {});
}

// ---- the engine's table of cases ------------------------------------------------------

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = &freshDatabase("events");
    db_->createTable("EVENT", eventSchema());
    ev_ = db_->table("event.db");
    ev_->open();
  }
  void add(Date d, Time t, const std::string& recno, const std::string& type, std::optional<Time> alarm = {},
           const std::string& summary = {}) {
    addRow(*ev_, {{"EventDate", d}, {"EventTime", t}, {"Recno", recno}, {"Type", type},
                  {"AlarmTime", alarm ? Value(*alarm) : Value()}, {"Summary", summary}});
  }
  Database* db_ = nullptr;
  std::unique_ptr<Cursor> ev_;
};

TEST_F(Events, SecondaryIndexDuplicatesFollowThePrimaryKey) {
  add(day(2024, 3, 2), hms(9, 0, 0), "R1", "CALL", {}, "c");
  add(day(2024, 3, 1), hms(15, 0, 0), "R1", "CALL", {}, "b");
  add(day(2024, 3, 1), hms(8, 0, 0), "R1", "CALL", {}, "a");
  add(day(2024, 3, 1), hms(7, 0, 0), "R1", "NOTE", {}, "x");
  add(day(2024, 2, 1), hms(7, 0, 0), "R2", "CALL", {}, "y");
  ev_->setIndexName("irecnotype");
  EXPECT_EQ(ev_->indexName(), "iRecnoType");
  ev_->setRange({std::string("R1"), std::string("CALL")}, {std::string("R1"), std::string("CALL")});
  EXPECT_EQ(walk(*ev_, "Summary"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ev_->recordCount(), 3);
  // The index by its field list; a field list no index has.
  ev_->setIndexFields("Recno;Type");
  EXPECT_EQ(ev_->indexName(), "iRecnoType");
  EXPECT_FALSE(ev_->hasRange());
  EXPECT_THROW(ev_->setIndexFields("Summary"), IndexNotFound);
  EXPECT_THROW(ev_->setIndexName("NoSuchIndex"), IndexNotFound);
  EXPECT_EQ(ev_->indexName(), "iRecnoType");
}

TEST_F(Events, CompositeRangesBoundTimesToTheMillisecond) {
  const Date today = day(2024, 5, 10);
  const Time now = hms(14, 30, 15, 250);
  add(today, hms(8, 0, 0), "R1", "CALL", hms(0, 0, 0), "midnight");
  add(today, hms(9, 0, 0), "R1", "CALL", hms(0, 0, 1), "first");
  add(today, hms(10, 0, 0), "R2", "CALL", now, "now");
  add(today, hms(11, 0, 0), "R3", "CALL", Time{now.ms + 1}, "later");
  add(day(2024, 5, 11), hms(9, 0, 0), "R1", "CALL", hms(0, 0, 5), "tomorrow");
  add(day(2024, 5, 9), hms(9, 0, 0), "R1", "CALL", hms(12, 0, 0), "yesterday");
  ev_->setIndexName("iAlarmDateTime");
  ev_->setRange({today, hms(0, 0, 1)}, {today, now});
  EXPECT_EQ(walk(*ev_, "Summary"), (std::vector<std::string>{"first", "now"}));
  EXPECT_EQ(walkBack(*ev_, "Summary"), (std::vector<std::string>{"now", "first"}));
  EXPECT_EQ(ev_->recordCount(), 2);

  // (R, d1, 00:00:00)..(R, d2, 23:59:59) leaves out 23:59:59.500.
  add(day(2024, 5, 11), hms(23, 59, 59, 500), "R1", "NOTE", {}, "late");
  add(day(2024, 5, 11), hms(23, 59, 59), "R1", "MEMO", {}, "edge");
  ev_->setIndexName("iRecno");
  ev_->setRange({std::string("R1"), today, hms(0, 0, 0)}, {std::string("R1"), day(2024, 5, 11), hms(23, 59, 59)});
  EXPECT_EQ(walk(*ev_, "Summary"), (std::vector<std::string>{"midnight", "first", "tomorrow", "edge"}));
  EXPECT_EQ(ev_->recordCount(), 4);

  // The alarm window's filter: a blank Completed counts as not done.
  ev_->setIndexName("iAlarmDateTime");
  ev_->setRange({today, hms(0, 0, 1)}, {today, hms(23, 59, 59)});
  for (const char* s : {"first", "now"}) {
    ASSERT_TRUE(ev_->locate("Summary", {std::string(s)}));
    ev_->edit();
    ev_->fieldByName("Alarm").setAsBoolean(true);
    ev_->post();
  }
  ev_->setFilter("(Alarm = \"T\") AND (Completed <> \"T\")");
  ev_->setFiltered(true);
  EXPECT_EQ(walk(*ev_, "Summary"), (std::vector<std::string>{"first", "now"}));
  ev_->first();
  ev_->edit();
  ev_->fieldByName("Completed").setAsString("T");
  ev_->post();   // the row leaves the view; the cursor moves on
  EXPECT_EQ(ev_->fieldByName("Summary").asString(), "now");
  EXPECT_EQ(walk(*ev_, "Summary"), (std::vector<std::string>{"now"}));
}

TEST_F(Events, IndexChangeDropsTheRangeAndKeepsTheRow) {
  for (int i = 0; i < 6; ++i) add(day(2024, 1, 1 + i), hms(9, 0, 0), "R" + std::to_string(i % 2), "CALL", {}, "s" + std::to_string(i));
  ev_->setIndexName("iRecnoType");
  ev_->setRange({std::string("R1")}, {std::string("R1")});
  ev_->next();
  EXPECT_EQ(ev_->fieldByName("Summary").asString(), "s3");
  ev_->setIndexName("");
  EXPECT_FALSE(ev_->hasRange());
  EXPECT_EQ(ev_->fieldByName("Summary").asString(), "s3");
  EXPECT_EQ(ev_->recordCount(), 6);
  EXPECT_TRUE(ev_->next());
  EXPECT_EQ(ev_->fieldByName("Summary").asString(), "s4");

  // Setting a range always re-reads: a row added meanwhile by another cursor is seen.
  ev_->setIndexName("iRecnoType");
  ev_->setRange({std::string("R9")}, {std::string("R9")});
  EXPECT_TRUE(ev_->isEmpty());
  auto other = db_->table("EVENT");
  other->open();
  addRow(*other, {{"EventDate", day(2024, 2, 1)}, {"EventTime", hms(1, 0, 0)}, {"Recno", std::string("R9")},
                  {"Type", std::string("CALL")}});
  ev_->setRange({std::string("R9")}, {std::string("R9")});
  EXPECT_EQ(ev_->recordCount(), 1);
  EXPECT_FALSE(ev_->isEmpty());
}

class Contacts : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = &freshDatabase("contacts");
    db_->createTable("CONTACT", contactSchema());
    c_ = db_->table("Contact");
    c_->open();
    auto bulk = db_->bulk("contact");
    const char* rows[][4] = {{"1", "FITNESS", "Adams", "Al"},  {"2", "FITNESS", "smith", "Bo"},
                             {"3", "FITNESS", "SMITH", "Al"},  {"4", "fitness", "Smythe", "Cy"},
                             {"5", "SALES", "Baker", "Di"},    {"6", "sales", "Able", "Ed"},
                             {"7", "FITNESS", "Zorn", "Fay"},  {"8", "SALES", "Smith", "Gus"}};
    for (auto& r : rows)
      addRow(*c_, {{"Recno", std::string(r[0])}, {"DB", std::string(r[1])}, {"LastName", std::string(r[2])},
                   {"FirstName", std::string(r[3])}});
  }
  Database* db_ = nullptr;
  std::unique_ptr<Cursor> c_;
};

TEST_F(Contacts, CaseInsensitiveRangeHoldsBothSpellings) {
  c_->setIndexName("lastfirst");
  c_->setRange({std::string("SALES")}, {std::string("SALES")});
  EXPECT_EQ(walk(*c_, "Recno"), (std::vector<std::string>{"6", "5", "8"}));
  EXPECT_EQ(c_->recordCount(), 3);
}

TEST_F(Contacts, FindKeyAndFindNearest) {
  c_->setIndexName("LastFirst");
  c_->setRange({std::string("FITNESS")}, {std::string("FITNESS")});
  // Partial key: the first Smith/SMITH of FITNESS (case-insensitive index).
  c_->findNearest({std::string("FITNESS"), std::string("smi")});
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "3");
  EXPECT_FALSE(c_->eof());
  // Past the last key: the last row, eof() true.
  c_->findNearest({std::string("FITNESS"), std::string("zzz")});
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "7");
  EXPECT_TRUE(c_->eof());
  // Exact key inside the range, case-insensitive like the index.
  EXPECT_TRUE(c_->findKey({std::string("fitness"), std::string("SMYTHE")}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "4");
  // A key outside the range is not found and the cursor stays.
  EXPECT_FALSE(c_->findKey({std::string("SALES"), std::string("Baker")}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "4");

  // A row hidden by the record filter is not found; the cursor stays.
  c_->cancelRange();
  c_->setIndexName("");
  c_->setRecordFilter([](const RowView& row) { return row.fieldByName("FirstName").asString() != "Bo"; });
  c_->setFiltered(true);
  ASSERT_TRUE(c_->findKey({std::string("5")}));
  EXPECT_FALSE(c_->findKey({std::string("2")}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "5");
  EXPECT_EQ(walk(*c_, "Recno"), (std::vector<std::string>{"1", "3", "4", "5", "6", "7", "8"}));
  // Filters do not change the record count.
  EXPECT_EQ(c_->recordCount(), 8);
}

TEST_F(Contacts, LocateBookmarksAndFilters) {
  c_->setIndexName("LastFirst");
  EXPECT_TRUE(c_->locate("LastName", {std::string("smith")}, {true, false}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "3");   // FITNESS SMITH Al comes first
  EXPECT_TRUE(c_->locate("LastName", {std::string("smith")}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "2");
  EXPECT_TRUE(c_->locate("DB;LastName", {std::string("SALES"), std::string("Sm")}, {false, true}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "8");
  EXPECT_FALSE(c_->locate("LastName", {std::string("Nobody")}));
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "8");

  // Bookmarks: a row outside the range or gone raises and leaves the cursor.
  c_->findKey({std::string("FITNESS"), std::string("Zorn")});
  const Bookmark zorn = c_->bookmark();
  c_->setRange({std::string("SALES")}, {std::string("SALES")});
  const Bookmark here = c_->bookmark();
  EXPECT_THROW(c_->gotoBookmark(zorn), RecordNotFound);
  EXPECT_EQ(c_->bookmark(), here);
  c_->cancelRange();
  c_->gotoBookmark(zorn);
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "7");
  c_->deleteRecord();
  EXPECT_THROW(c_->gotoBookmark(zorn), RecordNotFound);

  // The expression filter is case-sensitive text comparison.
  c_->setIndexName("");
  c_->setFilter("DB = 'FITNESS'");
  c_->setFiltered(true);
  EXPECT_EQ(walk(*c_, "Recno"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_THROW(c_->setFilter("Nonsense = 'x'"), FieldNotFound);
  EXPECT_EQ(walk(*c_, "Recno"), (std::vector<std::string>{"1", "2", "3"}));
}

// Rows served from a read-ahead buffer are dropped when this program or
// another one changed the table.
TEST_F(Contacts, ReadAheadSeesChangesMadeDuringAWalk) {
  c_->setReadAhead(64);
  c_->first();
  ASSERT_TRUE(c_->next());   // rows 3..8 are now read ahead
  auto other = db_->table("CONTACT.DB");
  other->open();
  ASSERT_TRUE(other->findKey({std::string("3")}));
  other->deleteRecord();     // this program's write: seen at the next step
  ASSERT_TRUE(c_->next());
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "4");
  // Another program (a plain SQLite connection) adds a row; the buffer is
  // checked against it once its last check is old enough.
  testenv::rawExec(db_->tablePath("contact"),
                   "INSERT INTO data(Recno, DB, LastName, FirstName) VALUES('45', 'X', 'Y', 'Z')");
  usleep(50 * 1000);
  std::vector<std::string> seen;
  while (c_->next()) seen.push_back(c_->fieldByName("Recno").asString());
  EXPECT_EQ(seen, (std::vector<std::string>{"45", "5", "6", "7", "8"}));
}

// A run of next() steps reads ahead by itself (1, then 4 rows, ...): what it
// read ahead is dropped, as above, when this program or another one changes
// the table.
TEST_F(Contacts, AWalksOwnReadAheadSeesChangesMadeDuringIt) {
  c_->first();
  ASSERT_TRUE(c_->next());
  ASSERT_TRUE(c_->next());   // row 3 read with 4, 5 and 6
  auto other = db_->table("CONTACT.DB");
  other->open();
  ASSERT_TRUE(other->findKey({std::string("4")}));
  other->deleteRecord();
  ASSERT_TRUE(c_->next());
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "5");
  ASSERT_TRUE(c_->next());   // 6, read again with the rows after it
  testenv::rawExec(db_->tablePath("contact"), "UPDATE data SET LastName = 'Changed' WHERE Recno IN ('7', '8')");
  usleep(50 * 1000);
  std::vector<std::string> seen;
  while (c_->next()) seen.push_back(c_->fieldByName("Recno").asString() + " " + c_->fieldByName("LastName").asString());
  EXPECT_EQ(seen, (std::vector<std::string>{"7 Changed", "8 Changed"}));
  // The last rows read ahead told the walk where the table ends: a row
  // another program adds past it is seen once the rows' check comes round,
  // one this program adds at once.
  testenv::rawExec(db_->tablePath("contact"), "INSERT INTO data (Recno, DB, LastName) VALUES ('9', 'SALES', 'Theirs')");
  usleep(50 * 1000);
  ASSERT_TRUE(c_->next());
  EXPECT_EQ(c_->fieldByName("LastName").asString(), "Theirs");
  EXPECT_FALSE(c_->next());
  addRow(*other, {{"Recno", std::string("99")}, {"DB", std::string("SALES")}, {"LastName", std::string("Mine")}});
  ASSERT_TRUE(c_->next());
  EXPECT_EQ(c_->fieldByName("LastName").asString(), "Mine");
}

// A read scope holds one read transaction while the walk yields: another
// program's write waits for it no longer than the scope's turn, this
// program's own writes go through, and nothing stays held after it.
TEST_F(Contacts, AReadScopeLetsOtherWritersInAndHoldsNothingAfter) {
  const std::string path = db_->tablePath("contact");
  auto rawExec = [&](const char* sql, int waitMs) {
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    sqlite3_busy_timeout(raw, waitMs);
    const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return rc;
  };
  auto other = db_->table("contact");
  other->open();
  {
    ReadScope reads{c_.get(), other.get()};
    c_->first();
    // Another program writes while the walk goes on: it gets its turn.
    std::atomic<int> rc{-1};
    std::thread writer([&] { rc = rawExec("UPDATE data SET LastName = 'Later' WHERE Recno = '8'", 5000); });
    const auto start = std::chrono::steady_clock::now();
    while (rc == -1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      reads.yield();
      c_->findKey({std::string("2")});
      usleep(1000);
    }
    writer.join();
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    reads.yield();
    ASSERT_TRUE(c_->findKey({std::string("8")}));
    EXPECT_EQ(c_->fieldByName("LastName").asString(), "Later");
    // This program's own write inside the scope.
    ASSERT_TRUE(other->findKey({std::string("3")}));
    other->edit();
    other->fieldByName("LastName").setAsString("Mine");
    other->post();
    reads.yield();
    ASSERT_TRUE(c_->findKey({std::string("3")}));
    EXPECT_EQ(c_->fieldByName("LastName").asString(), "Mine");
  }
  // Nothing held: a writer that does not wait at all gets through.
  EXPECT_EQ(rawExec("UPDATE data SET LastName = 'Free' WHERE Recno = '1'", 0), SQLITE_OK);
}

// Record filters run in C++: they may use other cursors, and what they
// throw reaches the caller.
TEST_F(Contacts, RecordFiltersMayUseOtherCursorsAndThrow) {
  auto other = db_->table("contact");
  other->open();
  c_->setRecordFilter([&](const RowView& row) {
    return other->findKey({row.fieldByName("Recno").value()}) && other->fieldByName("DB").asString() == "FITNESS";
  });
  c_->setFiltered(true);
  EXPECT_EQ(walk(*c_, "Recno"), (std::vector<std::string>{"1", "2", "3", "7"}));
  c_->findKey({std::string("3")});
  EXPECT_THROW(c_->setRecordFilter([](const RowView&) -> bool { throw std::runtime_error("filter failed"); }),
               std::runtime_error);
  EXPECT_EQ(c_->fieldByName("Recno").asString(), "3");
  c_->setFiltered(false);
  EXPECT_EQ(c_->recordCount(), 8);
  EXPECT_EQ(walk(*c_, "Recno").size(), 8u);
}

TEST_F(Contacts, MasterLinkFollowsTheMaster) {
  db_->createTable("EVENT", eventSchema());
  auto ev = db_->table("EVENT");
  ev->setIndexName("iRecno");
  ev->setMasterLink(c_.get(), {"Recno"});
  ev->open();
  for (const char* r : {"2", "2", "3"}) {
    ASSERT_TRUE(c_->findKey({std::string(r)}));
    static int t = 0;
    ev->insert();
    EXPECT_EQ(ev->fieldByName("Recno").asString(), r);   // filled from the master
    ev->fieldByName("EventDate").setAsDate(day(2024, 1, 1));
    ev->fieldByName("EventTime").setAsTime(hms(1, 0, ++t));
    ev->fieldByName("Type").setAsString("CALL");
    ev->post();
  }
  ASSERT_TRUE(c_->findKey({std::string("2")}));
  EXPECT_EQ(ev->recordCount(), 2);
  c_->next();
  EXPECT_EQ(ev->recordCount(), 1);
  // While the master's controls are disabled the detail stays; enabling catches up.
  c_->disableControls();
  c_->first();
  EXPECT_EQ(ev->fieldByName("Recno").asString(), "3");
  c_->enableControls();
  EXPECT_TRUE(ev->isEmpty());
  ev->setMasterLink(nullptr, {});
  EXPECT_EQ(ev->recordCount(), 3);
}

}  // namespace
