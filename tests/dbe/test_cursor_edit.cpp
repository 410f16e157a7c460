// Editing through a cursor: posts, key violations, deletes during walks,
// events, field conversions, record locks, calculated and lookup fields.
#include "AtStep.h"
#include "CLocale.h"
#include "EngineFixture.h"
#include "TableDamage.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <map>

using namespace dbe;
using namespace enginetest;

namespace {

class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = &freshDatabase("edit");
    db_->createTable("CONTACT", contactSchema());
    c_ = db_->table("contact");
    c_->open();
    auto bulk = db_->bulk("contact");
    for (int i = 1; i <= 6; ++i)
      addRow(*c_, {{"Recno", "R" + std::to_string(i)}, {"DB", std::string(i <= 4 ? "A" : "B")},
                   {"LastName", "Name" + std::to_string(i)}});
  }
  std::string recno() const { return c_->fieldByName("Recno").asString(); }
  // Another program editing the row of the key `key`: 0 when it can, 1 when
  // the row is locked, 3 when there is no such row. With `waitForLocks`
  // false it does not wait for a lock to be given back.
  int otherEdits(const char* key, bool waitForLocks = true) const {
    const std::string folder = db_->physicalPath();
    return testenv::runInChild([&] {
      if (!waitForLocks) Session::instance().setBusyTimeout(0);
      auto c = Session::instance().databaseAt(folder).table("contact");
      c->open();
      if (!c->findKey({std::string(key)})) return 3;
      try {
        c->edit();
        c->cancel();
        return 0;
      } catch (const RecordLocked&) {
        return 1;
      }
    });
  }
  // Another program editing the row of the key `key`, held there until it
  // is killed; it sends a note once it holds the row.
  testenv::Child peerEditing(const char* key) const {
    const std::string folder = db_->physicalPath();
    return testenv::Child([folder, key](int fd) {
      auto c = Session::instance().databaseAt(folder).table("contact");
      c->open();
      c->findKey({std::string(key)});
      c->edit();
      testenv::Child::note(fd);
      for (;;) ::pause();
      return 0;
    });
  }
  Database* db_ = nullptr;
  std::unique_ptr<Cursor> c_;
};

TEST_F(Edit, KeyViolationKeepsTheInsertOpen) {
  c_->insert();
  c_->fieldByName("Recno").setAsString("R3");
  c_->fieldByName("LastName").setAsString("Dup");
  EXPECT_THROW(c_->post(), KeyViolation);
  EXPECT_EQ(c_->state(), State::Insert);
  c_->fieldByName("Recno").setAsString("R7");
  c_->post();
  EXPECT_EQ(c_->state(), State::Browse);
  EXPECT_EQ(recno(), "R7");   // the cursor stands on the posted row
  EXPECT_EQ(c_->recordCount(), 7);

  // An update onto an existing key: the row stays in edit.
  c_->edit();
  c_->fieldByName("Recno").setAsString("R1");
  EXPECT_THROW(c_->post(), KeyViolation);
  EXPECT_EQ(c_->state(), State::Edit);
  c_->cancel();
  EXPECT_EQ(recno(), "R7");

  // Required fields are enforced at post.
  db_->createTable("DATABASE", [] {
    TableSchema s;
    s.fields = {{"DB", FieldType::Alpha, 8}, {"Description", FieldType::Alpha, 40, true}};
    s.keyFieldCount = 1;
    return s;
  }());
  auto d = db_->table("database");
  d->open();
  d->insert();
  d->fieldByName("DB").setAsString("X");
  EXPECT_THROW(d->post(), RequiredFieldMissing);
  EXPECT_EQ(d->state(), State::Insert);
}

// A new row's id follows the highest the table has held, also when the
// rows with the highest ids were deleted in the same write group, before any
// row of the group, or by an earlier one.
TEST_F(Edit, ARowIdIsNeverGivenTwice) {
  auto add = [&](const std::string& key) {
    addRow(*c_, {{"Recno", key}, {"DB", std::string("A")}, {"LastName", key}});
    return c_->bookmark().rid;
  };
  auto drop = [&](const std::string& key) {
    ASSERT_TRUE(c_->findKey({Value(key)}));
    c_->deleteRecord();
  };
  int64_t highest = 0;
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(c_->findKey({Value("R" + std::to_string(i))}));
    highest = std::max(highest, c_->bookmark().rid);
  }
  auto fresh = [&](int64_t rid) {
    EXPECT_GT(rid, highest) << "a row id given before";
    highest = std::max(highest, rid);
  };
  {
    auto bulk = db_->bulk("contact");
    fresh(add("N1"));
    fresh(add("N2"));
    drop("N2");               // the highest, deleted in the group that gave it
    fresh(add("N3"));
    drop("N3");
    drop("N1");
    fresh(add("N4"));
  }
  {
    auto bulk = db_->bulk("contact");
    drop("N4");               // the highest, before any row of this group
    fresh(add("N5"));
    fresh(add("N6"));
  }
  drop("N6");                 // by a group of its own
  fresh(add("N7"));
  fresh(add("N8"));
}

TEST_F(Edit, DeletingWhileWalkingVisitsEveryRowOnce) {
  std::vector<std::string> visited;
  c_->first();
  while (!c_->eof()) {
    visited.push_back(recno());
    if (visited.size() % 2 == 1) c_->deleteRecord();   // the cursor then stands on the following row
    else c_->next();
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"R1", "R2", "R3", "R4", "R5", "R6"}));
  EXPECT_EQ(walk(*c_, "Recno"), (std::vector<std::string>{"R2", "R4", "R6"}));
  // Deleting the last row leaves the cursor on the row before it, at the end.
  c_->last();
  c_->deleteRecord();
  EXPECT_EQ(recno(), "R4");
  EXPECT_TRUE(c_->eof());
}

TEST_F(Edit, ChangingAKeyDuringAWalkFollowsTheRow) {
  c_->setIndexName("LastFirst");
  std::vector<std::string> visited;
  c_->first();
  while (!c_->eof()) {
    visited.push_back(c_->fieldByName("LastName").asString());
    if (visited.back() == "Name2") {
      c_->edit();
      c_->fieldByName("LastName").setAsString("Name35");   // moves between Name3 and Name4
      c_->post();
      EXPECT_EQ(c_->fieldByName("LastName").asString(), "Name35");
    }
    c_->next();
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"Name1", "Name2", "Name4", "Name5", "Name6"}));

  // A post that moves the row out of the range leaves the cursor on the next visible row.
  c_->setRange({std::string("A")}, {std::string("A")});
  ASSERT_TRUE(c_->findKey({std::string("A"), std::string("Name3")}));
  c_->edit();
  c_->fieldByName("DB").setAsString("B");
  c_->post();
  EXPECT_EQ(c_->fieldByName("LastName").asString(), "Name35");
  EXPECT_EQ(c_->recordCount(), 3);
}

TEST_F(Edit, AWalkEditingEveryRowInABulkScopeSeesEveryWrite) {
  // Rows read ahead and edited inside one write transaction are not read
  // again, except a row another cursor of this program wrote meanwhile; a
  // row whose edit moves it is followed.
  c_->setIndexName("LastFirst");
  c_->setReadAhead(3);
  auto other = db_->table("contact");
  other->open();
  std::vector<std::string> visited;
  {
    BulkScope bulk = db_->bulk("contact");
    c_->first();
    while (!c_->eof()) {
      visited.push_back(recno());
      // R4 is changed by another cursor once when read ahead, once when current.
      if (recno() == "R2" || recno() == "R4") {
        ASSERT_TRUE(other->findKey({std::string("R4")}));
        other->edit();
        other->fieldByName("Company").setAsString("Other " + recno());
        other->post();
      }
      c_->edit();
      EXPECT_EQ(c_->fieldByName("Company").asString(), recno() == "R4" ? "Other R4" : "") << recno();
      c_->fieldByName("Notes").setAsString("seen " + recno());
      if (recno() == "R3") c_->fieldByName("LastName").setAsString("Name0");   // moves before Name1
      c_->post();
      EXPECT_EQ(c_->fieldByName("Notes").asString(), "seen " + recno());
      c_->next();
    }
    bulk.end();
  }
  // R3 moved before the start: the walk goes on from there, through the rows
  // it has seen already.
  EXPECT_EQ(visited, (std::vector<std::string>{"R1", "R2", "R3", "R1", "R2", "R4", "R5", "R6"}));
  auto check = db_->table("contact");
  check->open();
  EXPECT_EQ(walk(*check, "Notes"), (std::vector<std::string>{"seen R1", "seen R2", "seen R3", "seen R4", "seen R5", "seen R6"}));
  ASSERT_TRUE(check->findKey({std::string("R4")}));
  EXPECT_EQ(check->fieldByName("Company").asString(), "Other R4");
}

// A row of a walk told its fields, changed by another program after the walk
// read it and before its edit, is edited as the table holds it: the walk's
// fields are read again under the row's lock, the others when first asked for.
TEST_F(Edit, AWalkEditsTheStoredValuesOfARowChangedSinceItWasRead) {
  c_->setIndexName("LastFirst");
  c_->setReadAhead(4);
  setWalkFields(*c_, {"Company"});
  {
    BulkScope bulk = db_->bulk("contact");
    c_->first();
    c_->edit();
    c_->fieldByName("Visits").setAsInteger(1);
    c_->post();
    c_->next();
    ASSERT_EQ(recno(), "R2");
    c_->flush();   // R2 was read in a transaction now committed
    testenv::rawExec(db_->tablePath("contact"),
                     "UPDATE data SET Company = 'Elsewhere', Notes = 'their note' WHERE Recno = 'R2'");
    c_->edit();
    EXPECT_EQ(c_->fieldByName("Company").asString(), "Elsewhere");
    EXPECT_EQ(c_->fieldByName("Notes").asString(), "their note");
    c_->fieldByName("Visits").setAsInteger(2);
    c_->post();
    EXPECT_EQ(c_->fieldByName("Company").asString(), "Elsewhere");
    bulk.end();
  }
  setWalkFields(*c_, {});
  auto check = db_->table("contact");
  check->open();
  ASSERT_TRUE(check->findKey({std::string("R2")}));
  EXPECT_EQ(check->fieldByName("Company").asString(), "Elsewhere");
  EXPECT_EQ(check->fieldByName("Notes").asString(), "their note");
  EXPECT_EQ(check->fieldByName("Visits").asInteger(), 2);
}

TEST_F(Edit, MovingOffAnEditedRowPostsIt) {
  c_->first();
  c_->edit();
  c_->fieldByName("Company").setAsString("Acme");
  c_->next();   // posts
  EXPECT_EQ(c_->state(), State::Browse);
  c_->first();
  EXPECT_EQ(c_->fieldByName("Company").asString(), "Acme");
  // An insert nobody typed into is dropped when the cursor moves.
  c_->insert();
  c_->last();
  EXPECT_EQ(c_->recordCount(), 6);
  // Writes only the changed columns: two cursors change different fields of one row.
  auto other = db_->table("contact");
  other->open();
  ASSERT_TRUE(other->findKey({std::string("R2")}));
  ASSERT_TRUE(c_->findKey({std::string("R2")}));
  c_->edit();
  c_->fieldByName("Company").setAsString("Mine");
  c_->post();
  other->edit();   // re-reads the row
  EXPECT_EQ(other->fieldByName("Company").asString(), "Mine");
  other->fieldByName("Kind").setAsInteger(5);
  other->post();
  c_->refresh();
  EXPECT_EQ(c_->fieldByName("Company").asString(), "Mine");
  EXPECT_EQ(c_->fieldByName("Kind").asInteger(), 5);
}

TEST_F(Edit, RecordLocksAndDeletedRows) {
  auto other = db_->table("contact");
  other->open();
  ASSERT_TRUE(c_->findKey({std::string("R3")}));
  ASSERT_TRUE(other->findKey({std::string("R3")}));
  c_->edit();
  EXPECT_THROW(other->edit(), RecordLocked);
  EXPECT_EQ(other->state(), State::Browse);
  EXPECT_THROW(other->deleteRecord(), RecordLocked);
  c_->cancel();
  other->edit();   // free again
  other->cancel();

  // A row deleted by someone else: edit() raises and moves on.
  ASSERT_TRUE(c_->findKey({std::string("R4")}));
  ASSERT_TRUE(other->findKey({std::string("R4")}));
  other->deleteRecord();
  EXPECT_THROW(c_->edit(), RecordDeleted);
  EXPECT_EQ(c_->state(), State::Browse);
  EXPECT_EQ(recno(), "R5");
}

// Rows locked ahead by one operation: another program can neither edit nor
// delete them, across the operation's bulk commits, until this program's
// delete takes each lock over or the rest are given back.
TEST_F(Edit, RowsLockedAheadStayLockedUntilDeletedOrGivenBack) {
  for (const char* r : {"R1", "R2", "R3"}) {
    ASSERT_TRUE(c_->findKey({std::string(r)}));
    c_->keepRowLocked();
    c_->keepRowLocked();   // a second time changes nothing
  }
  EXPECT_EQ(otherEdits("R2"), 1);
  EXPECT_EQ(otherEdits("R4"), 0);
  {
    // The first row goes in a bulk group, which commits; the others stay locked.
    auto bulk = db_->bulk("contact");
    ASSERT_TRUE(c_->findKey({std::string("R1")}));
    EXPECT_TRUE(c_->deleteRecord());
    bulk.commit();
    EXPECT_EQ(otherEdits("R2"), 1);
  }
  EXPECT_EQ(otherEdits("R1"), 3);
  // This program edits a row locked ahead: the edit takes the lock over and
  // gives it back at its end.
  ASSERT_TRUE(c_->findKey({std::string("R3")}));
  c_->edit();
  c_->cancel();
  EXPECT_EQ(otherEdits("R3"), 0);
  EXPECT_EQ(otherEdits("R2"), 1);
  c_->releaseKeptRows();
  EXPECT_EQ(otherEdits("R2"), 0);
  // A row another program edits cannot be locked ahead.
  testenv::Child peer = peerEditing("R5");
  ASSERT_TRUE(peer.waitNote());
  ASSERT_TRUE(c_->findKey({std::string("R5")}));
  EXPECT_THROW(c_->keepRowLocked(), RecordLocked);
}

// Rows locked ahead and then deleted by id: the cursor stays on its row,
// each deleted row stays locked until its group is committed, and a row
// deleted meanwhile by someone else is reported as not removed, without an
// error.
TEST_F(Edit, RowsDeletedByIdStayLockedUntilCommittedAndSkipRowsAlreadyGone) {
  auto otherEditsAtOnce = [this](const char* key) { return otherEdits(key, false); };
  std::map<std::string, Bookmark> rows;
  for (const char* r : {"R1", "R2", "R3", "R4"}) {
    ASSERT_TRUE(c_->findKey({std::string(r)}));
    if (std::string(r) != "R4") c_->keepRowLocked();
    rows[r] = c_->bookmark();
  }
  {
    auto other = db_->table("contact");
    other->open();
    ASSERT_TRUE(other->findKey({std::string("R4")}));
    EXPECT_TRUE(other->deleteRecord());
  }
  ASSERT_TRUE(c_->findKey({std::string("R5")}));
  {
    auto bulk = db_->bulk("contact");
    EXPECT_TRUE(c_->deleteRow(rows["R1"]));
    EXPECT_FALSE(c_->deleteRow(rows["R4"]));
    EXPECT_EQ(recno(), "R5");
    bulk.commit();
    EXPECT_TRUE(c_->deleteRow(rows["R2"]));
    EXPECT_EQ(otherEditsAtOnce("R2"), 1);   // gone once committed; locked till then
    EXPECT_EQ(otherEditsAtOnce("R3"), 1);
  }
  EXPECT_EQ(otherEditsAtOnce("R1"), 3);
  EXPECT_EQ(otherEditsAtOnce("R2"), 3);
  EXPECT_EQ(otherEditsAtOnce("R3"), 1);
  c_->releaseKeptRows();
  EXPECT_EQ(otherEditsAtOnce("R3"), 0);
  c_->next();
  EXPECT_EQ(recno(), "R6");
  EXPECT_EQ(c_->recordCount(), 3);
}

// A row deleted by id with no bulk scope around it: its deletion commits at
// once, and another program that looks for the row while the commit runs
// finds it still locked, never free to edit. After the commit it is gone.
TEST_F(Edit, ARowDeletedByIdOutsideABulkScopeStaysLockedUntilItsDeletionIsCommitted) {
  ASSERT_TRUE(c_->findKey({std::string("R2")}));
  const Bookmark row = c_->bookmark();
  ASSERT_TRUE(c_->findKey({std::string("R5")}));
  int atCommit = -1;
  {
    const testenv::AtStep commit("dbe.commit", [&] { atCommit = otherEdits("R2", false); });
    EXPECT_TRUE(c_->deleteRow(row));
    ASSERT_TRUE(commit.reached());
  }
  EXPECT_EQ(atCommit, 1);
  EXPECT_EQ(otherEdits("R2", false), 3);
  EXPECT_EQ(recno(), "R5");
}

// One lock on every row, kept across this program's bulk commits until it
// is given back; not to be had while another program holds a row.
TEST_F(Edit, ALockOnAllRowsOutlivesBulkCommitsUntilGivenBack) {
  // The other program does not wait for a lock to be given back.
  auto otherEditsAtOnce = [this](const char* key) { return otherEdits(key, false); };
  ASSERT_TRUE(c_->lockAllRows());
  EXPECT_EQ(otherEditsAtOnce("R6"), 1);
  {
    auto bulk = db_->bulk("contact");
    ASSERT_TRUE(c_->findKey({std::string("R1")}));
    EXPECT_TRUE(c_->deleteRecord());
    bulk.commit();
    ASSERT_TRUE(c_->findKey({std::string("R2")}));
    EXPECT_TRUE(c_->deleteRecord());
  }
  EXPECT_EQ(otherEditsAtOnce("R6"), 1);
  c_->unlockAllRows();
  EXPECT_EQ(otherEditsAtOnce("R6"), 0);

  testenv::Child peer = peerEditing("R5");
  ASSERT_TRUE(peer.waitNote());
  EXPECT_FALSE(c_->lockAllRows());
  peer.kill();
  EXPECT_TRUE(c_->lockAllRows());
  c_->unlockAllRows();
}

TEST_F(Edit, EventsRunInOrderAndCanAbandon) {
  std::vector<std::string> log;
  c_->beforeInsert = [&](Cursor&) { log.push_back("beforeInsert"); return true; };
  c_->onNewRecord = [&](Cursor& c) {
    log.push_back("onNewRecord");
    c.fieldByName("DB").setAsString("NEW");
  };
  c_->afterInsert = [&](Cursor&) { log.push_back("afterInsert"); };
  c_->beforePost = [&](Cursor&) { log.push_back("beforePost"); };
  c_->afterPost = [&](Cursor&) { log.push_back("afterPost"); };
  c_->beforeCancel = [&](Cursor&) { log.push_back("beforeCancel"); return true; };
  c_->afterCancel = [&](Cursor&) { log.push_back("afterCancel"); };
  c_->beforeDelete = [&](Cursor&) { log.push_back("beforeDelete"); return true; };
  c_->afterDelete = [&](Cursor&) { log.push_back("afterDelete"); };
  c_->addCalculatedField("Upper", FieldType::Alpha, 40);
  int calcs = 0;
  c_->onCalcFields = [&](Cursor& c) {
    ++calcs;
    if (c.state() == State::Insert) ADD_FAILURE() << "calculated fields while inserting";
    std::string s = c.fieldByName("LastName").asString();
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.fieldByName("Upper").setAsString(s);
  };
  c_->first();
  EXPECT_EQ(c_->fieldByName("upper").asString(), "NAME1");
  EXPECT_TRUE(c_->fieldByName("Upper").isCalculated());

  c_->insert();
  EXPECT_FALSE(c_->modified());   // values set by onNewRecord do not count
  EXPECT_EQ(c_->fieldByName("DB").asString(), "NEW");
  c_->fieldByName("Recno").setAsString("R9");
  c_->fieldByName("LastName").setAsString("zed");
  c_->post();
  EXPECT_EQ(c_->fieldByName("Upper").asString(), "ZED");
  EXPECT_EQ(log, (std::vector<std::string>{"beforeInsert", "onNewRecord", "afterInsert", "beforePost", "afterPost"}));

  log.clear();
  c_->beforeDelete = [&](Cursor&) { log.push_back("beforeDelete"); return false; };
  c_->deleteRecord();   // refused silently
  EXPECT_EQ(c_->recordCount(), 7);
  c_->beforeInsert = [&](Cursor&) { log.push_back("beforeInsert"); return false; };
  c_->insert();
  EXPECT_EQ(c_->state(), State::Browse);
  c_->edit();
  c_->beforeCancel = [&](Cursor&) { log.push_back("beforeCancel"); return false; };
  c_->cancel();
  EXPECT_EQ(c_->state(), State::Edit);
  EXPECT_EQ(log, (std::vector<std::string>{"beforeDelete", "beforeInsert", "beforeCancel"}));
  EXPECT_GT(calcs, 0);
}

// Calculated fields are worked out for a row when one of them is read: a walk
// that reads none runs no onCalcFields, and what it reads is the row's own.
TEST_F(Edit, CalculatedFieldsAreWorkedOutWhenRead) {
  c_->close();
  c_->addCalculatedField("Upper", FieldType::Alpha, 40);
  int calcs = 0;
  c_->onCalcFields = [&](Cursor& c) {
    ++calcs;
    std::string s = c.fieldByName("LastName").asString();
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.fieldByName("Upper").setAsString(s);
  };
  c_->open();
  setWalkFields(*c_, {"DB"});
  std::vector<std::string> seen;
  for (c_->first(); !c_->eof(); c_->next()) {
    seen.push_back(c_->fieldByName("DB").asString());
    if (recno() == "R3") seen.push_back(c_->fieldByName("Upper").asString());
  }
  setWalkFields(*c_, {});
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "A", "A", "NAME3", "A", "B", "B"}));
  EXPECT_EQ(calcs, 1);
  // A value set by hand stays; the others are the row's.
  ASSERT_TRUE(c_->findKey({std::string("R5")}));
  c_->fieldByName("Upper").setAsString("mine");
  EXPECT_EQ(c_->fieldByName("Upper").asString(), "mine");
  c_->edit();
  c_->fieldByName("LastName").setAsString("changed");
  EXPECT_EQ(c_->fieldByName("Upper").asString(), "CHANGED");
  c_->cancel();
  EXPECT_EQ(c_->fieldByName("Upper").asString(), "NAME5");
}

// Field conversions, one row per type.
TEST_F(Edit, FieldConversions) {
  Session::instance().setDateFormats("M/d/yyyy", "h:mm:ss AP", '/', '.');
  db_->createTable("TYPES", [] {
    TableSchema s;
    s.fields = {{"Id", FieldType::Integer},     {"A", FieldType::Alpha, 5},  {"S", FieldType::Short},
                {"N", FieldType::Number},       {"M", FieldType::Money},     {"D", FieldType::Date},
                {"T", FieldType::Time},         {"L", FieldType::Logical},   {"Memo", FieldType::Memo},
                {"G", FieldType::Graphic},      {"DT", FieldType::DateTime}};
    s.keyFieldCount = 1;
    return s;
  }());
  auto t = db_->table("types");
  t->open();
  t->insert();
  t->field(0).setAsInteger(1);
  // Text is cut to the width in characters, not bytes.
  t->fieldByName("A").setAsString("ÄÖÜßéxyz");
  EXPECT_EQ(t->fieldByName("A").asString(), "ÄÖÜßé");
  // A 16-bit field refuses what does not fit.
  EXPECT_THROW(t->fieldByName("S").setAsInteger(70000), ConversionError);
  EXPECT_THROW(t->fieldByName("S").setAsString("12x"), ConversionError);
  t->fieldByName("S").setAsString(" -32768 ");
  t->fieldByName("N").setAsString("2.5");
  t->fieldByName("M").setAsFloat(10.25);
  // Before 30 December 1899, and a time with milliseconds.
  t->fieldByName("D").setAsDate(day(1850, 7, 4));
  t->fieldByName("T").setAsTime(hms(23, 59, 59, 999));
  t->fieldByName("L").setAsString("T");
  t->fieldByName("Memo").setAsString("line 1\r\nline 2");
  t->fieldByName("G").setAsBlob(Blob{0, 1, 2, 255});
  t->fieldByName("DT").setAsDateTime(45000.75);
  EXPECT_THROW(t->fieldByName("D").setAsString("31/31/2024"), ConversionError);
  t->post();
  t->close();
  t->open();
  EXPECT_EQ(t->fieldByName("S").asInteger(), -32768);
  EXPECT_EQ(t->fieldByName("N").asFloat(), 2.5);
  EXPECT_EQ(t->fieldByName("M").asString(), "10.25");
  EXPECT_EQ(t->fieldByName("D").asDate(), day(1850, 7, 4));
  EXPECT_EQ(t->fieldByName("D").asString(), "7/4/1850");
  EXPECT_EQ(t->fieldByName("T").asTime(), hms(23, 59, 59, 999));
  EXPECT_EQ(t->fieldByName("T").asString(), "11:59:59 PM");
  EXPECT_TRUE(t->fieldByName("L").asBoolean());
  EXPECT_EQ(t->fieldByName("L").asString(), "True");
  EXPECT_EQ(t->fieldByName("Memo").asString(), "line 1\r\nline 2");
  EXPECT_EQ(t->fieldByName("G").asBlob(), (Blob{0, 1, 2, 255}));
  EXPECT_EQ(t->fieldByName("DT").asTime(), hms(18, 0, 0));
  EXPECT_EQ(t->fieldByName("DT").asDate(), Date{45000});

  // Blanks: NULL for non-text, '' for text; a date-time keeps its part.
  t->edit();
  t->fieldByName("D").setAsDateTime(45000.5);
  t->fieldByName("T").setAsDateTime(45000.5);
  t->fieldByName("N").clear();
  t->fieldByName("A").clear();
  t->post();
  EXPECT_EQ(t->fieldByName("D").asDate(), Date{45000});
  EXPECT_EQ(t->fieldByName("T").asTime(), hms(12, 0, 0));
  EXPECT_TRUE(t->fieldByName("N").isNull());
  EXPECT_TRUE(t->fieldByName("A").isNull());
  EXPECT_EQ(t->fieldByName("N").asFloat(), 0);
  // A date column as another program may have written it: days as a real
  // number count their whole days, a blank or a text no day.
  t->close();
  for (const auto& [stored, days] : std::vector<std::pair<std::string, int32_t>>{
           {"45000.9", 45000}, {"-3.5", -3}, {"NULL", 0}, {"'soon'", 0}, {"12", 12}}) {
    testenv::rawExec(db_->tablePath("TYPES"), "UPDATE data SET D = " + stored);
    t->open();
    EXPECT_EQ(t->fieldByName("D").asDate(), Date{days}) << stored;
    EXPECT_EQ(t->fieldByName("D").value(), days ? Value(Date{days}) : Value()) << stored;
    t->close();
  }
  t->open();
  // Writing outside edit mode, unknown names, positions.
  EXPECT_THROW(t->fieldByName("N").setAsFloat(1), InvalidState);
  EXPECT_THROW(t->fieldByName("Nope"), FieldNotFound);
  EXPECT_EQ(t->findField("nope"), nullptr);
  EXPECT_EQ(t->fieldByName("memo").position(), 8);
}

// A number's text is the engine's form whatever the C library's locale (a
// program's QApplication sets it from LANG; under de_DE its decimal point is
// a comma): fifteen significant digits, "." and an exponent only where the
// digits would not do, read back as the number by a reader of that form.
// The other separator is refused, never read as another number.
TEST_F(Edit, NumberTextsKeepTheEngineFormUnderAGermanLocale) {
  testenv::CLocale german;
  if (!german.ok()) GTEST_SKIP() << german.why().toStdString();
  Session::instance().setDateFormats("M/d/yyyy", "h:mm:ss AP", '/', '.');
  const struct {
    double value;
    const char* text;
  } cases[] = {{49.9, "49.9"},       {-1234.5678, "-1234.5678"}, {0.1 + 0.2, "0.3"},
               {1e20, "1e+20"},      {0.00001, "1e-05"},         {123456789012345678.0, "1.23456789012346e+17"},
               {2.0 / 3, "0.666666666666667"}};
  c_->first();
  c_->edit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    c_->fieldByName("Amount").setAsFloat(c.value);
    EXPECT_EQ(c_->fieldByName("Amount").asString(), c.text);
    c_->fieldByName("Company").setValue(c.value);   // a number put in a text field
    EXPECT_EQ(c_->fieldByName("Company").asString(), c.text);
    double read = 0;
    const auto [end, ec] = std::from_chars(c.text, c.text + std::strlen(c.text), read);
    ASSERT_TRUE(ec == std::errc() && *end == 0);
    c_->fieldByName("Amount").setAsString(c.text);
    EXPECT_EQ(c_->fieldByName("Amount").asFloat(), read);
  }
  const struct {
    const char* text;
    double value;
  } read[] = {{" +12.50 ", 12.5}, {"1e3", 1000}, {".5", 0.5}, {"-7", -7}};
  for (const auto& r : read) {
    c_->fieldByName("Amount").setAsString(r.text);
    EXPECT_EQ(c_->fieldByName("Amount").asFloat(), r.value) << r.text;
  }
  c_->fieldByName("Amount").setAsFloat(3);
  for (const char* refused : {"49,90", "1.234,5", "0x10", "inf", "12 5", "+-1", "1e999"}) {
    EXPECT_THROW(c_->fieldByName("Amount").setAsString(refused), ConversionError) << refused;
    EXPECT_EQ(c_->fieldByName("Amount").asFloat(), 3) << refused;
  }
  c_->post();
  EXPECT_EQ(c_->fieldByName("Amount").asString(), "3");
}

// Date, time and date-time fields set as text read the text along the run's
// formats, blanks and month names included, and show it back the same.
TEST_F(Edit, DateAndTimeTextsFollowTheFormats) {
  db_->createTable("WHEN", [] {
    TableSchema s;
    s.fields = {{"Id", FieldType::Integer}, {"D", FieldType::Date}, {"T", FieldType::Time}, {"DT", FieldType::DateTime}};
    s.keyFieldCount = 1;
    return s;
  }());
  auto t = db_->table("when");
  t->open();
  t->insert();
  t->fieldByName("Id").setAsInteger(1);
  const Date dec16 = day(2026, 12, 16);
  const struct {
    const char* date;
    const char* time;
    const char* field;
    const char* text;
    Date wantDate;
    int wantMs;           // -1: no time part
    const char* shown;    // nullptr: refused; "": the text as typed
  } rows[] = {
      // The short date with blanks and a month name, the date-time as the
      // date followed by the time.
      {"d MMM yyyy", "HH:mm", "D", "16 Dec 2026", dec16, -1, ""},
      {"d MMM yyyy", "HH:mm", "D", " 16 december 2026 ", dec16, -1, "16 Dec 2026"},
      {"d MMM yyyy", "HH:mm", "D", "16 12 2026", dec16, -1, "16 Dec 2026"},
      {"d MMM yyyy", "HH:mm", "D", "16 Dec 2026 21:13", dec16, -1, "16 Dec 2026"},
      {"d MMM yyyy", "HH:mm", "DT", "16 Dec 2026 21:13", dec16, hms(21, 13, 0).ms, ""},
      {"d MMM yyyy", "HH:mm", "DT", "16 Dec 2026", dec16, -1, ""},
      {"d MMM yyyy", "HH:mm", "T", "21:13", {}, hms(21, 13, 0).ms, ""},
      {"d MMM yyyy", "HH:mm", "D", "16", {}, -1, nullptr},
      {"d MMM yyyy", "HH:mm", "D", "16 Dec", {}, -1, nullptr},
      {"d MMM yyyy", "HH:mm", "D", "16 Dec 2026x", {}, -1, nullptr},
      {"d MMM yyyy", "HH:mm", "D", "16 Dec 2026 soon", {}, -1, nullptr},
      {"d MMM yyyy", "HH:mm", "DT", "16 Dec 2026 25:00", {}, -1, nullptr},
      {"dd.MM.yyyy", "HH:mm", "D", "16.12.2026", dec16, -1, ""},
      {"dd.MM.yyyy", "HH:mm", "DT", "16.12.2026 09:05", dec16, hms(9, 5, 0).ms, ""},
      {"dd/MM/yyyy", "HH:mm", "D", "16/12/2026", dec16, -1, ""},
      {"M/d/yyyy", "h:mm AP", "DT", "12/16/2026 9:13 PM", dec16, hms(21, 13, 0).ms, ""},
      {"M/d/yyyy", "h:mm AP", "T", "9:13 PM", {}, hms(21, 13, 0).ms, ""},
      {"M/d/yyyy", "h:mm AP", "D", "12/16/26", dec16, -1, "12/16/2026"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.date) + " | " + r.time + " | " + r.field + ": " + r.text);
    Session::instance().setDateFormats(r.date, r.time, '/', '.');
    Field& f = t->fieldByName(r.field);
    f.clear();
    if (!r.shown) {
      EXPECT_THROW(f.setAsString(r.text), ConversionError);
      EXPECT_TRUE(f.isNull()) << "the field keeps its value";
      continue;
    }
    f.setAsString(r.text);
    if (f.type() != FieldType::Time) {
      EXPECT_EQ(f.asDate(), r.wantDate);
    }
    if (r.wantMs >= 0) {
      EXPECT_EQ(f.asTime().ms, r.wantMs);
    }
    const std::string shown = f.asString();
    EXPECT_EQ(shown, *r.shown ? std::string(r.shown) : std::string(r.text));
    // The text shown is taken again as the same value.
    const Value was = f.value();
    f.setAsString(shown);
    EXPECT_EQ(f.value(), was);
  }
  try {
    Session::instance().setDateFormats("d MMM yyyy", "HH:mm", '/', '.');
    t->fieldByName("D").setAsString("16 Dec 2026x");
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'16 Dec 2026x' is not a valid date");
  }
  t->cancel();
  Session::instance().setDateFormats("M/d/yyyy", "h:mm:ss AP", '/', '.');
}

TEST_F(Edit, APostedRowReadsAsTheTableHoldsIt) {
  db_->createTable("VALS", [] {
    TableSchema s;
    s.fields = {{"Id", FieldType::Integer}, {"A", FieldType::Alpha, 10}, {"N", FieldType::Number},
                {"D", FieldType::Date},     {"T", FieldType::Time},      {"L", FieldType::Logical},
                {"Memo", FieldType::Memo},  {"DT", FieldType::DateTime}, {"S", FieldType::Short},
                {"B", FieldType::Blob}};
    s.keyFieldCount = 1;
    return s;
  }());
  auto t = db_->table("vals");
  t->open();
  t->insert();
  t->fieldByName("Id").setAsInteger(1);
  t->fieldByName("N").setAsFloat(-0.0);   // the table keeps 0
  t->fieldByName("D").setAsDate(day(2024, 3, 5));
  t->fieldByName("T").setAsTime(hms(9, 30, 0, 5));
  t->fieldByName("L").setAsBoolean(true);
  t->fieldByName("Memo").setAsString(std::string("a\0b", 3));
  t->fieldByName("DT").setAsDateTime(45000.25);
  t->fieldByName("B").setAsBlob(Blob{0, 7});
  t->post();
  std::vector<Value> posted;
  for (int i = 0; i < t->fieldCount(); ++i) posted.push_back(t->field(i).value());
  EXPECT_EQ(t->fieldByName("N").asString(), "0");
  t->refresh();   // read back from the table
  for (int i = 0; i < t->fieldCount(); ++i) EXPECT_EQ(t->field(i).value(), posted[i]) << t->field(i).name();

  // A row inserted with every field but its key left blank: each reads at
  // once as the table holds it (a blank blob is null, not empty text).
  t->insert();
  t->fieldByName("Id").setAsInteger(2);
  t->post();
  EXPECT_EQ(t->fieldByName("B").value(), Value());
  posted.clear();
  for (int i = 0; i < t->fieldCount(); ++i) posted.push_back(t->field(i).value());
  t->refresh();
  for (int i = 0; i < t->fieldCount(); ++i) EXPECT_EQ(t->field(i).value(), posted[i]) << t->field(i).name();
  ASSERT_TRUE(t->findKey({Value(int64_t{1})}));

  // A blob posted empty is blank at once, as the table holds it.
  t->edit();
  t->fieldByName("B").setAsBlob(Blob{});
  t->post();
  EXPECT_TRUE(t->fieldByName("B").isNull());
  EXPECT_TRUE(t->fieldByName("B").asBlob().empty());
  posted.clear();
  for (int i = 0; i < t->fieldCount(); ++i) posted.push_back(t->field(i).value());
  t->refresh();
  for (int i = 0; i < t->fieldCount(); ++i) EXPECT_EQ(t->field(i).value(), posted[i]) << t->field(i).name();

  // A blob that holds bytes, posted null (cleared, not emptied) in an edit
  // of a row read inside the open write transaction of a bulk scope (the
  // row is then taken from what was written): it reads null at once, as
  // the table holds it, not as empty text.
  {
    BulkScope bulk = db_->bulk("vals");
    t->edit();
    t->fieldByName("B").setAsBlob(Blob{1, 2});
    t->post();     // opens the transaction
    t->refresh();  // read inside it
    t->edit();
    t->fieldByName("B").clear();
    t->post();
    EXPECT_EQ(t->fieldByName("B").value(), Value());
    posted.clear();
    for (int i = 0; i < t->fieldCount(); ++i) posted.push_back(t->field(i).value());
    bulk.end();
  }
  t->refresh();
  for (int i = 0; i < t->fieldCount(); ++i) EXPECT_EQ(t->field(i).value(), posted[i]) << t->field(i).name();

  // An edit of a row read inside the open write transaction of a bulk scope
  // is taken from what was written as well.
  {
    BulkScope bulk = db_->bulk("vals");
    t->edit();
    t->fieldByName("N").setAsFloat(2.5);
    t->post();     // opens the transaction
    t->refresh();  // read inside it
    t->edit();
    t->fieldByName("N").setAsFloat(-0.0);
    t->fieldByName("Memo").setAsString(std::string("c\0d", 3));
    t->post();
    posted.clear();
    for (int i = 0; i < t->fieldCount(); ++i) posted.push_back(t->field(i).value());
    EXPECT_EQ(t->fieldByName("N").asString(), "0");
    bulk.end();
  }
  t->refresh();
  for (int i = 0; i < t->fieldCount(); ++i) EXPECT_EQ(t->field(i).value(), posted[i]) << t->field(i).name();

  // A new row outside the cursor's range leaves the cursor on a row of the range.
  c_->setIndexName("LastFirst");
  c_->setRange({std::string("A")}, {std::string("A")});
  c_->insert();
  c_->fieldByName("Recno").setAsString("R9");
  c_->fieldByName("DB").setAsString("B");
  c_->post();
  EXPECT_EQ(c_->fieldByName("DB").asString(), "A");
}

// Rows inserted one after another keep nothing of the rows before them:
// each row's blank fields are stored blank (texts '', others NULL) whatever
// the row before held there, through two cursors of the table, after an
// edit, across an index change, inside and outside a bulk scope.
TEST_F(Edit, EachInsertedRowHoldsItsOwnValuesAndBlanks) {
  auto other = db_->table("contact");
  other->open();
  struct Case {
    std::string recno;
    Assign values;
  };
  const std::vector<Case> cases = {
      {"N1", {{"DB", std::string("A")}, {"LastName", std::string("A rather long last name, past the short size")},
              {"Date1", day(2024, 1, 2)}, {"Kind", int64_t{3}}, {"Amount", 2.5}, {"Active", true},
              {"Notes", std::string("memo")}, {"Visits", int64_t{7}}}},
      {"N2", {}},
      {"N3", {{"Company", std::string("Acme")}, {"Amount", -0.0}}},
      {"N4", {{"LastName", std::string("")}, {"Kind", Value()}, {"Notes", std::string("x")}}},
      {"N5", {{"DB", std::string("B")}, {"Visits", int64_t{1}}}},
      {"N6", {}},
  };
  // What a bare read of the row gives: "type:value" for every field but the key.
  auto stored = [&](const std::string& recno) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(db_->tablePath("CONTACT").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT DB, LastName, FirstName, Company, Date1, Kind, Amount, Active, Notes, Visits "
                       "FROM data WHERE Recno = ?",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, recno.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> out;
    if (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        out.push_back(std::to_string(sqlite3_column_type(st, i)) + ":" + (text ? text : ""));
      }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return out;
  };
  auto expected = [&](const Case& c) {
    const std::vector<std::pair<std::string, bool>> fields = {
        {"DB", true},   {"LastName", true}, {"FirstName", true}, {"Company", true}, {"Date1", false},
        {"Kind", false}, {"Amount", false},  {"Active", false},   {"Notes", true},   {"Visits", false}};
    std::vector<std::string> out;
    for (const auto& [name, text] : fields) {
      std::string v = text ? std::to_string(SQLITE_TEXT) + ":" : std::to_string(SQLITE_NULL) + ":";
      for (const auto& [n, value] : c.values) {
        if (n != name || dbe::isBlank(value)) continue;
        if (const auto* s = std::get_if<std::string>(&value)) v = std::to_string(SQLITE_TEXT) + ":" + *s;
        else if (const auto* d = std::get_if<double>(&value)) v = std::to_string(SQLITE_FLOAT) + ":" + (*d == 0 ? "0.0" : "2.5");
        else if (const auto* b = std::get_if<bool>(&value)) v = std::to_string(SQLITE_INTEGER) + ":" + (*b ? "1" : "0");
        else if (const auto* i = std::get_if<int64_t>(&value)) v = std::to_string(SQLITE_INTEGER) + ":" + std::to_string(*i);
        else if (const auto* dd = std::get_if<Date>(&value)) v = std::to_string(SQLITE_INTEGER) + ":" + std::to_string(dd->day);
      }
      out.push_back(v);
    }
    if (out[1].size() > 32) out[1] = out[1].substr(0, 32);   // LastName is 30 wide
    return out;
  };
  auto insertAll = [&](const std::string& prefix) {
    for (size_t k = 0; k < cases.size(); ++k) {
      Cursor& c = k % 3 == 2 ? *other : *c_;   // now and then the other cursor
      Case row = cases[k];
      row.recno = prefix + row.recno;
      row.values.emplace_back("Recno", row.recno);
      addRow(c, row.values);
      std::vector<Value> posted;
      for (int i = 0; i < c.fieldCount(); ++i) posted.push_back(c.field(i).value());
      c.refresh();
      for (int i = 0; i < c.fieldCount(); ++i) EXPECT_EQ(c.field(i).value(), posted[i]) << row.recno;
      if (k == 3) {   // an edit between the inserts
        c.edit();
        c.fieldByName("FirstName").setAsString("Edited");
        c.post();
        c.edit();
        c.fieldByName("FirstName").clear();
        c.post();
      }
    }
  };
  {
    BulkScope bulk = db_->bulk("contact");
    insertAll("B");
    bulk.end();
  }
  insertAll("P");
  db_->addIndex("CONTACT", index("ByCompany", {"Company"}, true));
  insertAll("I");
  for (const char* prefix : {"B", "P", "I"})
    for (const Case& c : cases) EXPECT_EQ(stored(prefix + c.recno), expected(c)) << prefix << c.recno;
}

// Look-ups of the same row (here three, the table spelt two ways) are read
// together and follow the other table together.
TEST_F(Edit, LookupFieldsFollowTheOtherTable) {
  db_->createTable("EVENT", eventSchema());
  auto ev = db_->table("event");
  ev->addLookupField("Last", "contact", "Recno", "Recno", "LastName");
  ev->addLookupField("First", "CONTACT.DB", "Recno", "Recno", "FirstName");
  ev->open();
  addRow(*ev, {{"EventDate", day(2024, 1, 1)}, {"EventTime", hms(1, 0, 0)}, {"Recno", std::string("R2")},
               {"Type", std::string("CALL")}});
  addRow(*ev, {{"EventDate", day(2024, 1, 2)}, {"EventTime", hms(1, 0, 0)}, {"Recno", std::string("R99")},
               {"Type", std::string("CALL")}});
  ev->addLookupField("Company", "contact", "Recno", "Recno", "Company");   // added while open
  ASSERT_TRUE(c_->findKey({std::string("R2")}));
  const std::string first = c_->fieldByName("FirstName").asString(), company = c_->fieldByName("Company").asString();
  ev->first();
  EXPECT_EQ(ev->fieldByName("Last").asString(), "Name2");
  EXPECT_EQ(ev->fieldByName("First").asString(), first);
  EXPECT_EQ(ev->fieldByName("Company").asString(), company);
  EXPECT_TRUE(ev->fieldByName("Last").isLookup());
  ev->next();
  EXPECT_TRUE(ev->fieldByName("Last").isNull());   // orphan
  EXPECT_TRUE(ev->fieldByName("First").isNull());
  ASSERT_TRUE(c_->findKey({std::string("R2")}));
  c_->edit();
  c_->fieldByName("LastName").setAsString("Renamed");
  c_->fieldByName("FirstName").setAsString("Newfirst");
  c_->post();
  ev->first();
  EXPECT_EQ(ev->fieldByName("First").asString(), "Newfirst");
  EXPECT_EQ(ev->fieldByName("Last").asString(), "Renamed");
  ev->close();
  ev->open();
  EXPECT_EQ(ev->fieldByName("Company").asString(), company);
  EXPECT_EQ(ev->fieldByName("Last").asString(), "Renamed");
}

TEST_F(Edit, ObserversAndDisabledControls) {
  struct Counter : CursorObserver {
    int states = 0, records = 0, fields = 0, updates = 0;
    void stateChanged(Cursor&) override { ++states; }
    void recordChanged(Cursor&) override { ++records; }
    void fieldChanged(Cursor&, Field&) override { ++fields; }
    void updateData(Cursor&) override { ++updates; }
  } obs;
  c_->addObserver(&obs);
  c_->first();
  c_->next();
  EXPECT_EQ(obs.records, 2);
  c_->edit();
  c_->fieldByName("Company").setAsString("x");
  c_->post();
  EXPECT_EQ(obs.fields, 1);
  EXPECT_EQ(obs.updates, 1);
  EXPECT_EQ(obs.states, 2);
  const int before = obs.records;
  c_->disableControls();
  c_->disableControls();
  while (c_->next()) {
  }
  c_->enableControls();
  EXPECT_EQ(obs.records, before);
  c_->enableControls();
  EXPECT_EQ(obs.records, before + 1);
  c_->removeObserver(&obs);
}

}  // namespace
