#pragma once
// The fields a walk of a cursor reads. Told them, the cursor reads rows with
// those fields and the ones it needs itself (its order, lookup keys) only;
// reading another field of a row reads that row whole, and every row after
// it, so nothing is ever missing. Set anew (or emptied) by every walk that
// uses it.
#include "platform/dbe/Cursor.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace dbe {
namespace detail {
class TableHandle;
}

// Names as in Cursor::fieldByName; empty: every field (the default).
// FieldNotFound when the cursor is open and a name is not one of its
// table's fields.
void setWalkFields(Cursor& c, std::vector<std::string> names);

// Tells a cursor the fields of one walk while it lives; every field again after.
class WalkFieldsScope {
 public:
  WalkFieldsScope(Cursor& c, std::vector<std::string> names) : c_(c) { setWalkFields(c_, std::move(names)); }
  ~WalkFieldsScope() { setWalkFields(c_, {}); }
  WalkFieldsScope(const WalkFieldsScope&) = delete;
  WalkFieldsScope& operator=(const WalkFieldsScope&) = delete;

 private:
  Cursor& c_;
};

// Makes a cursor read `rows` rows per statement while it lives; the rows it
// read before again after.
class ReadAheadScope {
 public:
  ReadAheadScope(Cursor& c, int rows) : c_(c), was_(c.readAhead()) { c_.setReadAhead(rows); }
  ~ReadAheadScope() { c_.setReadAhead(was_); }
  ReadAheadScope(const ReadAheadScope&) = delete;
  ReadAheadScope& operator=(const ReadAheadScope&) = delete;

 private:
  Cursor& c_;
  int was_;
};

// The statements of a long walk over these cursors' tables share one read
// transaction per table while the scope lives, instead of each taking and
// dropping SQLite's shared lock. Other programs' commits wait meanwhile, so
// the walk calls yield() once per row: the transaction is given up once it
// is 50 ms old or another program waits to write, and before this program
// writes the table. Rows read inside it are as current as any other read.
class ReadScope {
 public:
  explicit ReadScope(std::initializer_list<Cursor*> cursors);
  ~ReadScope();
  void yield();
  // Gives the transactions up now (before anything that may wait on a
  // person); the next yield() takes them again.
  void release();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  std::vector<std::shared_ptr<detail::TableHandle>> handles_;
};

}  // namespace dbe
