#pragma once
// The engine's small SQL dialect: the statements the programs run, parsed
// here and carried out by the engine with bound values (never handed to
// SQLite as text).
//
//   CREATE INDEX name ON "path or name" (col, ...)
//   SELECT * FROM "path or name" [WHERE col op literal {AND col op literal}]
//
// Keywords without regard to case; index and column names unquoted (columns
// may also be double-quoted in the index list); the table double-quoted (a
// file path or a bare name) or a bare unquoted name; one trailing ';' allowed.
// In the WHERE clause a quoted text on the right is always a literal: `where
// DB="DB"` compares field DB with the text "DB". The WHERE text is a filter
// expression (see FilterExpr.h) and is compiled against the table's fields by
// the caller.
#include <string>
#include <string_view>
#include <vector>

namespace dbe {

struct LocalStatement {
  enum Kind { CreateIndex, Select } kind = Select;
  std::string indexName;
  std::string table;                // as written: bare name or full path, quotes removed
  std::vector<std::string> fields;  // the index's columns
  std::string whereExpression;      // filter-expression text; empty = every row
};

// Throws SqlError, with a message that says what was expected where, for any
// other text.
LocalStatement parseLocalSql(std::string_view text);

// The existing table file that `tableText` names: a bare name ("popup",
// "cities.db") in `folder`, or a path (relative paths start at `folder`).
// Names are matched without regard to case, folder by folder along a path; a
// name without an extension means its ".db" file when no file has the name
// itself. Returns the path with the names as they are on disk; throws
// TableNotFound.
std::string resolveTableFile(const std::string& folder, const std::string& tableText);

}  // namespace dbe
