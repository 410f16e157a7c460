#pragma once
// A data folder: its tables (one SQLite file per table, named as the table in
// upper case, found without regard to case), their structure and indexes,
// cursors on them, the engine's small SQL dialect and bulk scopes.
//
// Table names are given as "contact", "CONTACT.DB" or "contact.db"; a name
// without an extension means its ".DB" file. Table files are created with
// the upper-cased name.
#include "platform/dbe/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbe {

class Cursor;
class Query;
enum class LockState;
namespace detail {
class TableHandle;
}

// Groups the writes to one table into few transactions: they are committed
// every kBulkRows rows or 200 ms, on commit() and at the end of the scope.
// Other programs wait for the table at most that long, and a program waiting
// to write gets in between two groups. A key violation inside the scope
// fails only its own row. Rows written stay locked until committed.
//
// A commit that meets other programs' readers waits for them (see
// Session::commitWait()). When rows already written cannot be saved after
// all (the disk is full, the wait ran out), the write or commit that met it
// throws with Error::rowsNotSaved() set to the number of rows given up:
// the last that many rows written in the scope (pendingRows() before it).
// end() then fails as well.
class BulkScope {
 public:
  BulkScope(BulkScope&& other) noexcept;
  BulkScope& operator=(BulkScope&&) = delete;
  BulkScope(const BulkScope&) = delete;
  ~BulkScope();

  // Commits the rows written so far; throws when that fails.
  void commit();
  // Ends the scope now, committing; throws when the commit fails or when
  // rows of the scope were given up earlier.
  void end();
  // Rows written and not yet committed.
  int pendingRows() const;

 private:
  friend class Database;
  explicit BulkScope(std::shared_ptr<detail::TableHandle> h);
  std::shared_ptr<detail::TableHandle> h_;
};

// A hold on a name of the caller's choosing in a data folder (a group of
// rows such as a logical database): shared by any number of programs, or
// exclusively by one, like a table's share mode; given back when the object
// goes. Writers of the group hold it shared while they write, and an
// operation that must have the group to itself (deleting it) exclusively.
class NameHold {
 public:
  NameHold(NameHold&& other) noexcept;
  NameHold& operator=(NameHold&&) = delete;
  NameHold(const NameHold&) = delete;
  ~NameHold();

 private:
  friend class Database;
  NameHold(std::string folder, std::string name, bool exclusive);
  std::string folder_, name_;
  bool exclusive_ = false;
};

class Database {
 public:
  explicit Database(std::string folder);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& physicalPath() const { return folder_; }

  // Table files matching a pattern ("*.db"; '*' and '?', without regard to
  // case), as named on disk, sorted. The engine's own files are left out.
  std::vector<std::string> tableNames(std::string_view pattern = "*.db") const;
  bool tableExists(std::string_view table) const;
  // The path of an existing table file, or "" when there is none.
  std::string tablePath(std::string_view table) const;

  TableSchema schema(std::string_view table) const;                    // works on closed tables
  std::vector<std::string> indexNames(std::string_view table) const;   // secondary only, creation order

  // Index changes need the table exclusively: TableBusy while another program
  // has it open (this program's own cursors may stay open and see the change).
  void addIndex(std::string_view table, const IndexDef& def);            // IndexExists, FieldNotFound
  void deleteIndex(std::string_view table, std::string_view index);     // IndexNotFound
  // Drops every secondary index and adds `defs` in one step: a failure
  // (TableBusy, FieldNotFound, a unique index the rows break, ...) leaves
  // the old set.
  void replaceIndexes(std::string_view table, const std::vector<IndexDef>& defs);

  // Creates a table file. An existing table is replaced only when `replace`
  // is set (it must not be open anywhere), else InvalidState.
  void createTable(std::string_view table, const TableSchema& schema, bool replace = false);
  // Deletes every row.
  void emptyTable(std::string_view table);

  // How other programs hold the table.
  LockState lockState(std::string_view table) const;

  // Writes a consistent copy of the table file to destFile (replaced).
  void snapshotTable(std::string_view table, std::string_view destFile);

  // A closed cursor on a table: set index, range, filters, then open().
  std::unique_ptr<Cursor> table(std::string_view name);
  // A closed read-only result of a SELECT of the engine's dialect.
  std::unique_ptr<Query> query(std::string_view localSql);
  // Runs a CREATE INDEX of the engine's dialect (a non-unique,
  // case-sensitive index; the table named by its name or path).
  void execSql(std::string_view localSql);

  // Holds `name` (compared as given); TableBusy when another program's
  // hold is in the way.
  NameHold holdName(std::string_view name, bool exclusive);

  BulkScope bulk(std::string_view table);
  // Commits the pending bulk rows of every table of this folder.
  void saveChanges();

 private:
  std::string resolve(std::string_view table) const;         // existing file path or TableNotFound
  std::string newTablePath(std::string_view table) const;    // canonical path for a new file
  std::string folder_;
};

}  // namespace dbe
