#pragma once
// Small fixtures for the table-engine tests: a fresh data folder per test
// and contact-, event- and city-like tables built in the test.
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "Child.h"
#include "TestEnv.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

using dbe::Value;

// A new empty folder below the test's scratch folder.
inline std::string freshFolder(const std::string& name) {
  static int counter = 0;
  const std::string dir = testenv::scratchDir().toStdString() + "/" + name + "-" + std::to_string(++counter);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline dbe::Database& freshDatabase(const std::string& name) {
  return dbe::Session::instance().databaseAt(freshFolder(name));
}

inline dbe::IndexDef index(std::string name, std::vector<std::string> fields, bool ci = false) {
  dbe::IndexDef d;
  d.name = std::move(name);
  d.fields = std::move(fields);
  d.caseInsensitive = ci;
  return d;
}

// CONTACT.DB-like: key Recno; LastFirst (DB;LastName;FirstName, case-insensitive), DbDate (DB;Date1).
inline dbe::TableSchema contactSchema() {
  using dbe::FieldType;
  dbe::TableSchema s;
  s.fields = {{"Recno", FieldType::Alpha, 21},   {"DB", FieldType::Alpha, 8},      {"LastName", FieldType::Alpha, 30},
              {"FirstName", FieldType::Alpha, 30}, {"Company", FieldType::Alpha, 40}, {"Date1", FieldType::Date},
              {"Kind", FieldType::Short},          {"Amount", FieldType::Number},     {"Active", FieldType::Logical},
              {"Notes", FieldType::Memo},          {"Visits", FieldType::Integer}};
  s.keyFieldCount = 1;
  s.indexes = {index("LastFirst", {"DB", "LastName", "FirstName"}, true), index("DbDate", {"DB", "Date1"})};
  return s;
}

// EVENT.DB-like: key (EventDate, EventTime, Recno, Type).
inline dbe::TableSchema eventSchema() {
  using dbe::FieldType;
  dbe::TableSchema s;
  s.fields = {{"EventDate", FieldType::Date},   {"EventTime", FieldType::Time}, {"Recno", FieldType::Alpha, 21},
              {"Type", FieldType::Alpha, 10},   {"AlarmTime", FieldType::Time}, {"Alarm", FieldType::Logical},
              {"Completed", FieldType::Logical}, {"Summary", FieldType::Alpha, 40}};
  s.keyFieldCount = 4;
  s.indexes = {index("iRecnoType", {"Recno", "Type"}), index("iAlarmDateTime", {"EventDate", "AlarmTime"}),
               index("iRecno", {"Recno", "EventDate", "EventTime"})};
  return s;
}

// CITIES.DB-like: no primary key.
inline dbe::TableSchema citiesSchema() {
  using dbe::FieldType;
  dbe::TableSchema s;
  s.fields = {{"City", FieldType::Alpha, 30}, {"State", FieldType::Alpha, 2}, {"Zip", FieldType::Alpha, 13},
              {"Country", FieldType::Alpha, 20}};
  return s;
}

using Assign = std::vector<std::pair<std::string, Value>>;

// Inserts and posts one row.
inline void addRow(dbe::Cursor& c, const Assign& values) {
  c.insert();
  for (const auto& [name, v] : values) c.fieldByName(name).setValue(v);
  c.post();
}

// The values of one field of every visible row, first to last.
inline std::vector<std::string> walk(dbe::Cursor& c, const std::string& field) {
  std::vector<std::string> out;
  c.first();
  while (!c.eof()) {
    out.push_back(c.fieldByName(field).asString());
    c.next();
  }
  return out;
}

// The same, last to first.
inline std::vector<std::string> walkBack(dbe::Cursor& c, const std::string& field) {
  std::vector<std::string> out;
  c.last();
  while (!c.bof()) {
    out.push_back(c.fieldByName(field).asString());
    c.prior();
  }
  return out;
}

inline dbe::Date day(int y, int m, int d) {
  // Days since 30 December 1899.
  auto days = [](int yy, unsigned mm, unsigned dd) {
    yy -= mm <= 2;
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(yy - era * 400);
    const unsigned doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
  };
  return dbe::Date{days(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + 25569};
}

inline dbe::Time hms(int h, int m, int s, int ms = 0) { return dbe::Time{((h * 60 + m) * 60 + s) * 1000 + ms}; }

// A folder whose CONTACT.DB (with `rows` rows keyed "R<first + i>") is made,
// and closed, in a child process, so this process holds nothing of it.
inline std::string contactFolder(const std::string& name, int rows = 0, int first = 0) {
  const std::string dir = freshFolder(name);
  testenv::Child c([&](int) {
    dbe::Database& db = dbe::Session::instance().databaseAt(dir);
    db.createTable("CONTACT", contactSchema());
    auto t = db.table("contact");
    t->open();
    auto bulk = db.bulk("contact");
    for (int i = 0; i < rows; ++i) addRow(*t, {{"Recno", "R" + std::to_string(first + i)}});
    return 0;
  });
  EXPECT_EQ(c.finish(), 0);
  return dir;
}

// The rows of a table file, read straight through SQLite (-1 when it cannot
// be read). Opened for writing, a journal left by a failed write is rolled
// back first.
inline int64_t countRows(const std::string& path, bool rollBackFirst = false) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, rollBackFirst ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

}  // namespace enginetest
