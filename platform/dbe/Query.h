#pragma once
// A read-only result of a SELECT of the engine's dialect
// (`select * from "popup" where DB="DB"`): a cursor on the table in primary
// order with the WHERE text as its expression filter.
#include <memory>
#include <string>

namespace dbe {

class Cursor;
class Database;

class Query {
 public:
  Query(Database& db, std::string text);   // parses at once (SqlError)
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void open();    // TableNotFound, TableBusy, ...
  void close();
  bool isOpen() const;
  Cursor& result();   // the cursor (closed until open())
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::unique_ptr<Cursor> cursor_;
};

}  // namespace dbe
