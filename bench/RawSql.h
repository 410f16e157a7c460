#pragma once
// The bare SQLite side of a benchmark: one connection to a table file (with
// another attached as "c" when given), and a loop that steps every row of a
// statement reading each column.
#include "bench/Timing.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/DbeInternal.h"

#include <sqlite3.h>

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct RawSql {
  sqlite3* db = nullptr;
  explicit RawSql(const std::string& file, const std::string& attached = {}) {
    sqlite3_open(file.c_str(), &db);
    if (!attached.empty()) sqlite3_exec(db, ("ATTACH '" + attached + "' AS c").c_str(), nullptr, nullptr, nullptr);
  }
  ~RawSql() { sqlite3_close(db); }
  RawSql(const RawSql&) = delete;
  RawSql& operator=(const RawSql&) = delete;

  // Steps every row of `sql` (texts bound in order), reading each column; the rows.
  int64_t run(const std::string& sql, const std::vector<std::string>& binds = {}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db));
      return -1;
    }
    for (size_t i = 0; i < binds.size(); ++i)
      sqlite3_bind_text(st, int(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
    int64_t rows = 0, sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < sqlite3_column_count(st); ++c) sum += sqlite3_column_bytes(st, c);
    }
    sqlite3_finalize(st);
    if (sum == -1) std::printf(" ");   // keeps the reads from being optimised away
    return rows;
  }
};

// The transactions of a bare writer: one for all its rows, or (grouped) as a
// bulk writer of the table engine makes them: a commit every 200 ms or
// 10,000 rows, whichever comes first, at the engine's synchronous level and
// page cache.
class BareTransactions {
 public:
  BareTransactions(sqlite3* db, bool grouped) : db_(db), grouped_(grouped) {
    if (grouped_) sqlite3_exec(db_, "PRAGMA synchronous=EXTRA; PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  // After each row: commits the group once it is 200 ms old.
  void row() {
    ++rows_;
    if (grouped_ && (rows_ >= dbe::detail::kBulkRows || msSince(group_) >= dbe::detail::kBulkMs)) {
      sqlite3_exec(db_, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      group_ = Clock::now();
      rows_ = 0;
    }
  }
  void commit() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_;
  bool grouped_;
  Clock::time_point group_ = Clock::now();
  int rows_ = 0;
};

// The ORDER BY with which SQLite steps over the index a cursor walks: the
// index's fields, then the primary key's, each text compared as the index
// compares it.
inline std::string walkOrder(const dbe::Cursor& c) {
  const dbe::TableSchema s = c.schema();
  const dbe::IndexDef ix = c.activeIndex();
  std::string out;
  auto add = [&](const std::string& name, bool nocase) {
    bool text = false;
    for (const dbe::FieldDef& f : s.fields)
      if (strcasecmp(f.name.c_str(), name.c_str()) == 0)
        text = f.type == dbe::FieldType::Alpha || f.type == dbe::FieldType::Memo;
    out += (out.empty() ? " ORDER BY \"" : ", \"") + name + "\"";
    if (text) out += nocase ? " COLLATE NOCASE" : " COLLATE BINARY";
  };
  if (!ix.primary && !ix.name.empty())
    for (const std::string& f : ix.fields) add(f, ix.caseInsensitive);
  for (int i = 0; i < s.keyFieldCount; ++i) add(s.fields[size_t(i)].name, false);
  return out;
}

// The quoted column list of `names`, for a bare statement reading only them.
inline std::string columns(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
  return out;
}

}  // namespace bench
