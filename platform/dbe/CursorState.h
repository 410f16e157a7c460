#pragma once
// The inside of a Cursor, shared by Cursor.cpp (states, events, fields) and
// CursorNav.cpp (the seeks over the index). Engine internal.
#include "platform/dbe/Cursor.h"
#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/Field.h"

#include <chrono>
#include <optional>
#include <unordered_map>

namespace dbe::detail {

// How long rows read ahead (and looked-up values) are trusted before the
// cursor asks SQLite again whether another program changed the table.
constexpr int kAheadRecheckMs = 20;

struct Row {
  int64_t rid = 0;
  std::vector<Value> v;   // storage values in field order
  // When the values were read: the write transaction open then (0: none)
  // and the table's write count (see CursorState::isCurrent).
  uint64_t txn = 0;
  uint64_t writes = 0;
  // Only the walk's fields were read (setWalkFields, WalkFields.h); the others
  // hold nothing until the row is read whole.
  bool partial = false;
  uint64_t walkGen = 0;   // of a partial row: the walk columns it was read with (CursorState::walkGen)
};

// The rows read ahead, served from the front: one vector read from an index
// (kept with its memory from one read to the next), where a deque would
// allocate a block every few rows and move its block list as the rows pass.
class AheadRows {
 public:
  bool empty() const { return head_ == rows_.size(); }
  size_t size() const { return rows_.size() - head_; }
  Row& front() { return rows_[head_]; }
  Row& back() { return rows_.back(); }
  void push_back(Row&& r) { rows_.push_back(std::move(r)); }
  void pop_front() {
    if (++head_ == rows_.size()) reset();
  }
  void pop_back() {
    rows_.pop_back();
    if (head_ == rows_.size()) reset();
  }

 private:
  void reset() {
    rows_.clear();   // the rows served: moved from, nothing left to free
    head_ = 0;
  }
  std::vector<Row> rows_;
  size_t head_ = 0;
};

// One column of the active order: a field (or the row id as the last tie-breaker).
struct OrderCol {
  int field = -1;          // -1 = _rid
  bool nocase = false;     // text compared without regard to case
  bool nullable = false;   // may hold NULL (every non-text field)
  bool text = false;
};

// Leading order columns fixed to values (the range's equal prefix, or a key).
struct Prefix {
  int count = 0;
  std::vector<Value> values;
};

// An additional predicate of a scan (locate, key searches).
struct ExtraPred {
  std::string sql;
  std::vector<Value> params;
};

struct LookupLink {
  std::string table, keyField, lookupKeyField, resultField;
  int keyPos = -1;
  std::unique_ptr<Cursor> source;
  std::shared_ptr<TableHandle> handle;
  std::string sql;
  // Other look-ups reading the same row (same table, key field and key):
  // groupSql reads this one's result, then theirs, in one statement.
  std::vector<LookupLink*> siblings;
  std::string resultColumn, keyColumn, groupSql;
  std::unordered_map<std::string, Value> cache;
  uint64_t cacheWrites = 0;
  int64_t cacheVersion = -1;
  CoarseClock::time_point cacheChecked{};
};

struct ShapeStmt {
  sqlite3_stmt* st = nullptr;
  uint64_t generation = 0;
};

struct ExtraField {
  FieldDef def;
  Field::Kind kind;
  std::unique_ptr<LookupLink> lookup;
};

struct CursorState {
  CursorState(Cursor& self, Database& db, std::string name);

  Cursor& self;
  Database& db;
  std::string requested;
  std::shared_ptr<TableHandle> h;
  std::string fileName;
  OpenMode mode = OpenMode::Shared;
  bool tableLocked = false;
  bool readOnly = false;
  State state = State::Inactive;
  bool modified = false;

  // ---- order ----
  std::string wantIndex;        // "" = primary
  std::string wantFields;       // "A;B" given while closed
  int indexPos = -1;            // -1 = primary, else position in h->indexes()
  std::vector<OrderCol> order;
  int indexFieldCount = 0;      // fields a range or key may cover
  bool descending = false;
  std::string indexedBy, orderAsc, orderDesc;
  uint64_t schemaGen = 0;

  // ---- range (storage values, ascending order terms) ----
  bool rangeOn = false;
  std::vector<Value> rangeLowIn, rangeHighIn;   // as given
  std::vector<Value> low, high;
  int prefix = 0;

  // ---- filters ----
  std::string filterText;
  bool filtered = false;
  std::string filterSql;
  std::vector<Value> filterParams;
  std::function<bool(const RowView&)> recordFilter;

  // ---- master link ----
  Cursor* master = nullptr;
  std::vector<std::string> masterFields;
  std::unique_ptr<CursorObserver> masterObserver;

  // ---- position ----
  bool hasRow = false;
  Row cur;   // its order key (orderKey(cur)) is the cursor's position
  bool bof = true, eof = true;

  // ---- edit ----
  std::vector<Value> buf;
  std::vector<char> changed;
  // Editing a row read with the walk's fields alone: the other fields of buf
  // hold nothing until completeBuffer() reads them.
  bool bufPartial = false;
  bool rowLocked = false;
  // An edit begun without its row's lock (Cursor::editWithoutLock): post()
  // takes it first. Cleared whenever the row lock is given back.
  bool lockPending = false;
  std::string lockKey;
  bool hadRowBeforeInsert = false;
  Row rowBeforeInsert;
  std::vector<Value> anchorBeforeInsert;

  // ---- fields ----
  std::vector<std::unique_ptr<Field>> dataFields;
  std::vector<std::unique_ptr<Field>> extraFieldObjs;
  std::vector<ExtraField> extras;
  std::vector<Value> extraVals;   // storage values of calculated and lookup fields
  bool calcPending = false;       // extraVals not yet worked out for the current row (ensureCalc)
  std::vector<Field*> list;       // the field list in its order
  const Row* testRow = nullptr;   // the row a record filter is testing

  // Prepared seeks by their shape; cleared when the order or filter changes.
  std::unordered_map<std::string, ShapeStmt> shapes;
  std::vector<const Value*> scratchParams, scratchLevel;

  // ---- read-ahead ----
  AheadRows ahead;
  bool aheadUp = true;
  uint64_t aheadWrites = 0;   // the write count the rows read ahead are current at
  int64_t aheadVersion = 0;
  bool aheadEnd = false;   // the rows read ahead reach the end of the order, range and filters
  CoarseClock::time_point aheadChecked{};
  int readAhead = 1;
  // A run of steps in one direction reads ahead by itself: the rows a step
  // reads grow (1, 4, 16, 64, 256) while every row read ahead is used. A
  // move elsewhere, an edit, or rows read ahead and dropped unused (another
  // write) start again at one row, so a walk that writes each row, or a user
  // moving about, reads no row it does not show.
  int runAhead = 1;                // rows the run's next read takes
  uint64_t moves = 0;              // setCurrent calls: a change means the run was left
  uint64_t runMoves = ~uint64_t{0};
  bool runUp = true;
  size_t runStashed = 0, runServed = 0;
  int aheadLimit() const { return std::max(readAhead, runAhead); }
  // Rows the cursor has left, their value lists (and texts' memory) reused
  // by the next rows read: a long walk then allocates next to nothing.
  std::vector<Row> spare;
  bool deepestLevelOnly = false;   // fetch() seeks the deepest key level alone
  bool holdOnly = false;           // a look-up's hold on its table: open() reads no row

  // ---- walk fields (setWalkFields, WalkFields.h) ----
  std::vector<std::string> walkNames;   // empty: every field
  bool walkDropped = false;             // a field outside them was read: whole rows from then on
  std::string walkSelect;               // the column list fetch() reads, empty while not built
  std::vector<char> walkReads;          // per field: read by fetch()
  std::vector<int> walkCols;            // the fields read by fetch(), in order
  uint64_t walkGen = 0;                 // changes with walkCols
  uint64_t walkSchemaGen = 0;
  bool walking() const { return !walkNames.empty() && !walkDropped; }
  // The column list of fetch(): every column, or only the walk's and those
  // the cursor itself needs (order, lookup keys), in field order (walkCols).
  const std::string& fetchColumns();
  // Reads a partial row whole and stops reading partial rows.
  void completeRow(Row& r);
  // The current row, when partial and without field `slot`, read whole.
  void needField(int slot);
  // Fills the fields of a partial edit buffer the walk did not read and the
  // edit did not change from the stored row.
  void completeBuffer();
  static void setWalkFields(Cursor& c, std::vector<std::string> names);   // see WalkFields.h
  static std::shared_ptr<TableHandle> handleOf(Cursor& c) { return c.s_->h; }

  // ---- observers ----
  std::vector<CursorObserver*> observers;
  int disabled = 0;

  // ==== helpers (CursorNav.cpp) ====
  void requireOpen() const;
  void resolveOrder();   // from wantIndex; IndexNotFound
  void applyRangeValues();
  void compileFilter();
  bool filterActive() const { return filtered && !filterSql.empty(); }
  bool recordFilterActive() const { return filtered && static_cast<bool>(recordFilter); }
  Prefix rangePrefix() const;
  const Value& orderValue(const Row& r, int i) const;
  std::vector<Value> orderKey(const Row& r) const;
  void orderKeyInto(const Row& r, std::vector<Value>& key) const;   // the same, keeping key's memory
  int compareToBound(const Row& r, const std::vector<Value>& bound) const;
  bool withinEnd(const Row& r, bool up) const;
  bool inRange(const Row& r) const;
  bool passesRecordFilter(const Row& r);
  std::vector<Row> fetch(bool up, const Prefix& pre, const std::vector<Value>& key, bool inclusive, int limit,
                         const ExtraPred* extra, bool boundOpt);
  std::optional<Row> scan(bool up, const Prefix& pre, std::vector<Value> key, bool inclusive, const ExtraPred* extra,
                          bool boundOpt, bool keepAhead, int rows = 0);
  std::optional<Row> seekStart(bool up);
  // Stands on the first (atStart) or last visible row with bof or eof set;
  // false when no row is visible (then setEmpty() unless emptyIfNone is off).
  bool seekEnd(bool atStart, bool emptyIfNone = true);
  std::optional<Row> stepFrom(bool up, const std::vector<Value>& key);
  bool stepCursor(bool forward);
  std::optional<Row> readRow(int64_t rid, bool applyFilter);
  std::optional<Row> visibleRow(int64_t rid);
  void clearAhead() {
    aheadEnd = false;
    while (!ahead.empty()) {
      recycle(std::move(ahead.back()));
      ahead.pop_back();
    }
  }
  void recycle(Row&& r) {
    if (static_cast<int>(spare.size()) < aheadLimit() && r.v.capacity()) spare.push_back(std::move(r));
  }
  bool aheadValid();
  // True when `r` holds the stored values for certain: it was read in the
  // write transaction still open, and nothing was written since. No other
  // program can commit while that transaction is open.
  bool isCurrent(const Row& r) const { return r.txn != 0 && r.txn == h->openTxn() && r.writes == h->writeCount(); }
  void stamp(Row& r) const {
    r.txn = h->openTxn();
    r.writes = h->writeCount();
  }
  int64_t countBefore(const std::vector<Value>& key, bool inclusive, const std::vector<Value>* less = nullptr,
                      bool lessInclusive = false);
  std::string condSql(int col, const char* op) const;

  // ==== helpers (Cursor.cpp) ====
  void setCurrent(Row r);
  void ensureCalc();   // works out the calculated and lookup fields when still pending
  void setEmpty();
  void settleNear(const std::vector<Value>& key, int64_t rid, bool preferForward);
  void checkBrowseMode();   // post a modified edit, cancel an unmodified one
  void beginOp();           // checks open, commits due bulk rows, sees schema changes
  void calcFields();
  void notifyState();
  void notifyRecord();
  void notifyField(Field& f);
  void notifyUpdateData();
  const Value& stored(const Field& f);
  void store(Field& f, Value v);
  // The same for a text not to be cut, copied into the string the buffer holds.
  void storeText(Field& f, std::string_view text);
  void noteStored(Field& f);   // after a store: the field changed
  void buildFields();
  void openLookups();
  void closeLookups();
  Value lookupValue(ExtraField& x);
  void followMaster();
  void releaseRowLock();
  void writeRow();
  // The row as writeRow() stored it, taken from the buffer when every value
  // has its column's own type (else nullopt: the caller reads it back).
  std::optional<Row> writtenRow(int64_t rid);
  bool orderChanged() const;   // an edit changed a field of the active order
  uint64_t lastWriteTxn = 0;   // the transaction writeRow() wrote in
  std::string rowLockKey(int64_t rid) const { return "#" + std::to_string(rid); }
  // Locks the row for a write (RecordLocked), taking over this program's
  // own lock when the table still holds it for an uncommitted write.
  void takeRowLock(int64_t rid);
  // Deletes row `rid` inside a write of the table, left open for the caller
  // to end: true when the row was there (another program may have deleted
  // it since it was read).
  bool deleteInWrite(int64_t rid);
  // Turns the current row into the edit buffer and the cursor into Edit
  // (the row lock, when taken, is taken before).
  void enterEdit();
};

Value fromStorage(const Value& stored, FieldType type);

}  // namespace dbe::detail
