#pragma once
// A navigational cursor on one table: an active index (the order), an
// optional range on the index's leading fields, an expression filter and a
// record filter, a master link, and the row under the cursor with its fields.
//
// Every move is one short seek on the index from the current row's key, so a
// step costs the same anywhere in the table, no statement stays open between
// calls (no read lock is held while the program waits) and each step sees
// what other programs have committed.
//
// Order: the index's fields, then the primary-key fields (ties between equal
// index values follow the primary key); case-insensitive indexes compare text
// without regard to case (ASCII letters). A table without a primary key is in
// the order its rows were added.
//
// Visibility: a row is visible when it lies in the range and passes both
// filters (while filtered() is set). Navigation, findKey, findNearest,
// locate and bookmarks see visible rows only; recordCount() and
// sequenceNumber() honour the range and ignore the filters.
#include "platform/dbe/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbe {

class Cursor;
class Database;
class Field;
class RowWindow;
namespace detail {
struct CursorState;
}

enum class OpenMode { Shared, Exclusive };
enum class State { Inactive, Browse, Edit, Insert };

// A row's identity; stays valid while the row exists.
struct Bookmark {
  int64_t rid = 0;
  bool valid() const { return rid != 0; }
  friend bool operator==(Bookmark, Bookmark) = default;
};

// Read-only field access to the row a record filter is testing.
class RowView {
 public:
  explicit RowView(Cursor& c) : c_(&c) {}
  Field& field(int pos) const;
  Field& fieldByName(std::string_view name) const;   // FieldNotFound
  Field* findField(std::string_view name) const;
  int fieldCount() const;
  Bookmark bookmark() const;
  Cursor& cursor() const { return *c_; }

 private:
  Cursor* c_;
};

// Data sources: told about the cursor's state, its row and its fields. Not
// called while the cursor's controls are disabled.
struct CursorObserver {
  virtual ~CursorObserver() = default;
  virtual void stateChanged(Cursor&) {}
  virtual void recordChanged(Cursor&) {}          // another row, or the row's data changed
  virtual void fieldChanged(Cursor&, Field&) {}   // one field set in edit or insert mode
  virtual void updateData(Cursor&) {}             // before a post: editors write their text back
  virtual void cursorDestroyed(Cursor&) {}        // the cursor is going away
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;   // text fields match when they start with the value
};

class Cursor {
 public:
  Cursor(Database& db, std::string_view table);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  Database& database() const;
  // The table's file name as on disk ("CONTACT.DB") once open, else as given.
  std::string tableName() const;

  // ---- open and close ----
  // Shared opens fail with TableBusy while another program holds the table
  // exclusively; exclusive opens while another program has it open at all.
  // Protected tables need a registered password (PasswordRequired).
  void open(OpenMode mode = OpenMode::Shared);
  void close();   // an unposted edit is discarded
  bool isOpen() const;
  OpenMode openMode() const;
  State state() const;
  bool modified() const;
  void setReadOnly(bool readOnly);   // before open
  bool readOnly() const;
  TableSchema schema() const;        // of the open table

  // ---- order ----
  // "" = the primary index; names without regard to case; IndexNotFound.
  // Drops the range and keeps the current row.
  void setIndexName(std::string_view name);
  // "Recno;Type": the primary index or the first secondary index whose
  // leading fields are these (IndexNotFound).
  void setIndexFields(std::string_view fields);
  std::string indexName() const;
  IndexDef activeIndex() const;
  std::vector<std::string> indexFieldNames() const;   // the active index's fields

  // ---- range: inclusive bounds on the first k fields of the active index ----
  // Values are converted to the fields' types (text with the session's
  // formats). Setting a range always re-reads and goes to its first row.
  void setRange(std::vector<Value> low, std::vector<Value> high);
  void cancelRange();   // keeps the current row
  bool hasRange() const;

  // ---- filters: both apply while filtered() is set ----
  void setFilter(std::string_view expression);   // compiled now when open (ConversionError, ...)
  const std::string& filter() const;
  void setFiltered(bool on);
  bool filtered() const;
  void setRecordFilter(std::function<bool(const RowView&)> accept);   // nullptr = none

  // A range on this cursor's leading index fields from the master's current
  // row, followed when the master moves; nullptr removes the link. New rows
  // get the master's values in those fields.
  void setMasterLink(Cursor* master, std::vector<std::string> masterFields);
  Cursor* master() const;

  // ---- navigation (each first posts or cancels a pending edit) ----
  void first();
  void last();
  bool next();    // false at the end (eof() true, the cursor stays)
  bool prior();   // false at the start (bof() true)
  bool bof() const;
  bool eof() const;
  bool isEmpty() const;
  // Exact search on the first k fields of the active index, within range and
  // filters; false leaves the cursor where it was.
  bool findKey(const std::vector<Value>& key);
  // The first visible row at or after a (partial) key; past the end: the
  // last visible row with eof() true.
  void findNearest(const std::vector<Value>& key);
  // The first visible row (in index order) whose fields hold the values;
  // false leaves the cursor where it was. Fields as "A;B".
  bool locate(std::string_view fields, const std::vector<Value>& values, LocateOptions options = {});
  Bookmark bookmark() const;
  void gotoBookmark(const Bookmark& b);   // RecordNotFound (cursor unchanged)
  // Re-reads the row; when it is gone or hidden, moves to the next visible row.
  void refresh();

  // ---- counts ----
  int64_t recordCount();                     // rows in the range, filters ignored
  std::optional<int64_t> sequenceNumber();   // 1-based position in the range; nullopt without a row

  // ---- editing ----
  void edit();     // locks the row (RecordLocked) and re-reads it (RecordDeleted)
  // After edit() failed with RowsHeld (another program keeps every row of
  // the table for a long operation): enters Edit on the row as it was read,
  // without its lock, so that what the user types is kept. post() takes the
  // lock first (waiting as edit() does; failing, the cursor stays in Edit),
  // reads the row again under it and writes the fields this edit changed.
  void editWithoutLock();
  void insert();
  void append();
  void post();     // KeyViolation, RequiredFieldMissing: the cursor stays in its mode
  void cancel();
  // Deletes the row and moves on to the next one. True when this call
  // removed the row; false when another program had deleted it already (or
  // beforeDelete abandoned the delete, or an insert was cancelled).
  bool deleteRecord();
  // Deletes the row `row` names without reading it or any other row, as
  // deleteRecord() would (its row lock taken or taken over, held until the
  // commit): an operation that found its rows before deletes them by id,
  // its write transactions holding nothing but the deletes. The cursor stays
  // on its row (read again on its next move; refresh() after deleting it);
  // beforeDelete and afterDelete are not called. True when this call
  // removed the row; false when it was gone already (another program
  // deleted it).
  bool deleteRow(const Bookmark& row);
  // Commits the table's pending bulk rows.
  void flush();
  // Locks the current row for this program as edit() would (RecordLocked
  // while another program or window has it), without editing it, and keeps
  // it locked until a cursor of this program edits or deletes the row (and
  // so takes the lock over) or releaseKeptRows() gives it back: an operation
  // takes every lock it needs before it changes anything. A row locked so
  // already is left as it is.
  void keepRowLocked();
  // keepRowLocked() for each of `rows` at once (the cursor stays where it
  // is): the number of rows another program or window has, which are left
  // unlocked.
  int keepRowsLocked(const std::vector<Bookmark>& rows);
  // Gives back the locks of this table that keepRowLocked() took and no
  // edit or delete took over.
  void releaseKeptRows();
  // Locks every row of the table for this program with one lock, as a bulk
  // group does, and keeps it across commits until unlockAllRows(): false,
  // taking nothing, while another program has a row of the table locked.
  // Meanwhile another program's edit waits for it as for a bulk group (up
  // to the session's busy timeout), then fails with RowsHeld naming
  // `purpose` and this program (LockManager::holdAllRecords); this
  // program's bulk groups do not stop for such waiters.
  // With `waitMs`, another program's row lock or bulk group in the way is
  // waited for that long (see LockManager::holdAllRecords).
  bool lockAllRows(const std::string& purpose = {}, int waitMs = 0);
  void unlockAllRows();

  // ---- fields ----
  int fieldCount() const;
  Field& field(int pos) const;
  Field& fieldByName(std::string_view name) const;   // FieldNotFound
  Field* findField(std::string_view name) const;
  // Calculated and lookup fields are added while the cursor is closed or
  // open; they follow the table's fields in the list.
  Field& addCalculatedField(std::string name, FieldType type, int size = 0);
  // Looks up `resultField` in `table` by its `lookupKeyField` equal to this
  // cursor's `keyField`; blank when no row matches.
  Field& addLookupField(std::string name, std::string table, std::string keyField, std::string lookupKeyField,
                        std::string resultField, int size = 0);

  // ---- events ----
  std::function<void(Cursor&)> onNewRecord, afterInsert, beforePost, afterPost, afterCancel, afterDelete,
      onCalcFields;
  std::function<bool(Cursor&)> beforeInsert, beforeCancel, beforeDelete;   // false = abandon silently

  // ---- observers ----
  void addObserver(CursorObserver* o);
  void removeObserver(CursorObserver* o);
  void disableControls();
  void enableControls();   // at level 0 sends one recordChanged
  bool controlsDisabled() const;

  // Rows fetched per statement on walks (1, the default = one statement per
  // step). Rows read ahead (also the batches a record filter reads) are
  // served while this program has not written to the table, except by an
  // edit of this cursor's row that leaves its place in the order; another
  // program's commit is noticed once they are 20 ms old.
  void setReadAhead(int rows);
  int readAhead() const;

 private:
  friend class Field;
  friend class RowView;
  friend class RowWindow;   // grids read the cursor's table, order, range and filters
  friend struct detail::CursorState;
  std::unique_ptr<detail::CursorState> s_;
};

}  // namespace dbe
