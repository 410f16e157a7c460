// Read-only queries of the engine's SQL dialect.
#include "platform/dbe/Query.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/LocalSql.h"
#include "platform/dbe/Session.h"

namespace dbe {

// Parses the text at once and throws before any table is touched when it is not a SELECT or names
// fields other than *. A table path with a directory part is opened through the session's database
// at that directory, otherwise through db.
Query::Query(Database& db, std::string text) : text_(std::move(text)) {
  const LocalStatement st = parseLocalSql(text_);
  if (st.kind != LocalStatement::Select) throw SqlError("A query must be a SELECT statement.");
  for (const auto& f : st.fields)
    if (f != "*") throw Unsupported("Only SELECT * is supported.");
  const std::string path = resolveTableFile(db.physicalPath(), st.table);
  const std::string dir = detail::dirName(path);
  Database& target = dir.empty() ? db : Session::instance().databaseAt(dir);
  cursor_ = target.table(detail::baseName(path));
  cursor_->setReadOnly(true);
  // The WHERE text becomes the cursor's expression filter, unparsed here; with no WHERE the cursor
  // shows every row.
  if (!st.whereExpression.empty()) {
    cursor_->setFilter(st.whereExpression);
    cursor_->setFiltered(true);
  }
}

Query::~Query() = default;

// Opening, and its errors, are the cursor's own.
void Query::open() { cursor_->open(); }
void Query::close() { cursor_->close(); }
bool Query::isOpen() const { return cursor_->isOpen(); }
Cursor& Query::result() { return *cursor_; }

}  // namespace dbe
