#pragma once
// The bare SQLite side of a benchmark: one connection to a table file (with
// another attached as "c" when given), and a loop that steps every row of a
// statement reading each column.
#include <sqlite3.h>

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

}  // namespace bench
