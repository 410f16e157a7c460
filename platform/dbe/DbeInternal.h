#pragma once
// Internals of the table engine shared by its source files: SQLite helpers,
// the open table file (TableHandle), storage values and their comparison.
// Not part of the engine's interface; nothing outside platform/dbe includes it.
#include "platform/dbe/Types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbe {
struct DateFormats;
class LockManager;
}

namespace dbe::detail {

class Folder;

// A clock for the checks made on every row (rows read ahead, cached
// look-ups, a bulk group's age): a few milliseconds coarse, several times
// cheaper to read than steady_clock on a virtual machine.
struct CoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<CoarseClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// ---- text helpers -------------------------------------------------------------

std::string upperAscii(std::string_view s);
bool equalNoCase(std::string_view a, std::string_view b);
std::string quoteIdent(std::string_view name);
std::string baseName(std::string_view path);
std::string dirName(std::string_view path);
// Cuts UTF-8 text to at most `chars` characters (code points).
std::string cutToChars(std::string_view text, int chars);
std::vector<std::string> splitFields(std::string_view text);  // "A;B;C" -> {A,B,C}
std::string sha256Hex(std::string_view data);

// ---- numbers as text ----------------------------------------------------------
// The engine's text of a number, whatever the C library's locale: fifteen
// significant digits, `decimalSep` for the decimal point, an exponent ("1e+20")
// only where the digits would not do.
std::string numberText(double d, char decimalSep = '.');
// The shortest text that reads back as exactly `d` (C form).
std::string exactNumberText(double d);

// ---- SQLite -----------------------------------------------------------------

// Throws the typed error for an SQLite result code: constraint -> KeyViolation,
// busy/locked -> TableBusy, not a database/corrupt -> CorruptTable, full ->
// DiskFull, I/O and permission failures -> IoError, anything else -> Error.
[[noreturn]] void throwSqlite(int rc, sqlite3* db, const std::string& table, std::string_view what = {});
// The same with SQLite's message read before a rollback replaced it, and the
// rows a failed commit took with it (Error::rowsNotSaved()).
[[noreturn]] void throwSqliteText(int rc, const std::string& detail, const std::string& table, std::string_view what,
                                  int64_t lost);
void execSimple(sqlite3* db, const char* sql, const std::string& table);
// Binds a value: storage values (int64, double, text, blob, NULL) and the
// typed ones (Date as days, Time as ms, bool as 0/1).
void bindValue(sqlite3_stmt* st, int index, const Value& v);
// Binds a storage value of a field without copying text or bytes: the value
// must stay unchanged until the statement is reset and its bindings cleared
// (StmtUse does both). Blank text binds as ''.
void bindStored(sqlite3_stmt* st, int index, const Value& v, bool text);
// A column as a storage value (monostate, int64_t, double, std::string, Blob).
Value columnValue(sqlite3_stmt* st, int col);
// The same into `out`, keeping the memory of a text it already holds.
void columnValueInto(sqlite3_stmt* st, int col, Value& out);

// Resets a statement (and clears its bindings) when the scope ends, so that no
// read lock outlives a call.
class StmtUse {
 public:
  explicit StmtUse(sqlite3_stmt* st) : st_(st) {}
  ~StmtUse();
  StmtUse(const StmtUse&) = delete;
  StmtUse& operator=(const StmtUse&) = delete;
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_;
};

// ---- storage values -----------------------------------------------------------

// Compares two storage values as SQLite orders them: NULL first, then numbers,
// then text (BINARY, or NOCASE: ASCII letters folded), then blobs.
int compareStored(const Value& a, const Value& b, bool nocase);
bool isNullStored(const Value& v);

// Converts a caller's value to the storage value of a field (Date -> days,
// text parsed with the session's formats, ...). Throws ConversionError.
// Text is not cut here.
Value toStorage(const Value& v, const FieldDef& f, const DateFormats& fmt);

// The storage type letter of a field type in the metadata and back.
const char* typeCode(FieldType t);
bool typeFromCode(std::string_view code, FieldType& out);
inline bool isTextType(FieldType t) { return t == FieldType::Alpha || t == FieldType::Memo; }
// The column type of a field type: TEXT, INTEGER, REAL or BLOB.
inline const char* sqlTypeName(FieldType t) {
  switch (t) {
    case FieldType::Alpha:
    case FieldType::Memo: return "TEXT";
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::DateTime: return "REAL";
    case FieldType::Graphic:
    case FieldType::Blob: return "BLOB";
    default: return "INTEGER";
  }
}

// Calendar: days since 30 December 1899 <-> year, month, day (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(int64_t days, int& y, int& m, int& d);
std::string formatDate(Date d, const DateFormats& fmt);
std::string formatTime(Time t, const DateFormats& fmt);

// ---- open table file ------------------------------------------------------------

struct IndexInfo {
  IndexDef def;
  std::string sqlName;           // the SQLite index name
  std::vector<int> fieldPos;     // positions of def.fields
};

// One SQLite connection on one table file, shared by every cursor of the
// process on that table (and by bulk scopes). Holds the table's metadata.
class TableHandle {
 public:
  static constexpr int kFormatVersion = 1;

  // Opens and checks a table file; TableNotFound / CorruptTable / IoError.
  explicit TableHandle(const std::string& path);
  ~TableHandle();
  TableHandle(const TableHandle&) = delete;
  TableHandle& operator=(const TableHandle&) = delete;

  const std::string& path() const { return path_; }
  const std::string& fileName() const { return fileName_; }   // as on disk, "CONTACT.DB"
  const std::string& lockName() const { return lockName_; }   // upper case
  sqlite3* db() const { return db_; }

  const TableSchema& schema() const { return schema_; }
  const std::vector<FieldDef>& fields() const { return schema_.fields; }
  // Per field, the kind of storage value (its index in Value) that a read of
  // its column gives: 1 INTEGER, 2 REAL, 3 TEXT; 0 for BLOB, whose values are
  // always read back.
  const std::vector<unsigned char>& columnKinds() const { return columnKinds_; }
  const std::vector<IndexInfo>& indexes() const { return indexes_; }
  const std::string& passwordHash() const { return passwordHash_; }
  int fieldIndex(std::string_view name) const;   // -1 when missing (case-insensitive)
  int indexIndex(std::string_view name) const;   // -1 when missing (case-insensitive)
  // The index whose fields are "A;B" (exact first, then leading fields;
  // primary first): "" for the primary index; IndexNotFound.
  std::string indexNameForFields(std::string_view fields) const;
  const std::string& selectColumns() const { return selectCols_; }   // _rid, "f1", ...

  // Prepared statements cached by their text (reset after every use).
  sqlite3_stmt* prepare(const std::string& sql);
  void clearStatements();
  // The two statements every post and row read use, kept at hand so that
  // their text is neither built nor looked up per call: the INSERT of a whole
  // row (every field, in order) and the SELECT of one row by _rid
  // (selectColumns()). A new row gets the id after the highest the table has
  // held, looked up in the table and in its record of deleted ids. Once a
  // write transaction has inserted a row so, that id is the table's highest
  // plus one until the transaction records a deletion: meanwhile an INSERT
  // that leaves the id to SQLite is used.
  sqlite3_stmt* insertRowStatement();
  sqlite3_stmt* rowByIdStatement();
  // Binds a new row's storage values (every field, in order) to the INSERT
  // and returns it. Its parameters keep their bindings from one row to the
  // next, so a blank value (NULL, or '' for a text) is bound only when its
  // parameter held something else. The values must live until the statement
  // has run; then resetInsert() resets it, keeping the bindings.
  sqlite3_stmt* bindInsertRow(const std::vector<Value>& values);
  void resetInsert();
  uint64_t statementGeneration() const { return stmtGen_; }   // changes when prepared statements are dropped

  // Counters that tell cached rows whether they are still current.
  uint64_t writeCount() const { return writes_; }
  void noteWrite() { ++writes_; }
  // The file's version: changes with every commit to it, this program's
  // included. dataVersion() asks the file (a read transaction of its own
  // unless one is open); readVersion() is the version of what the last
  // statement read, and costs nothing.
  int64_t dataVersion();
  int64_t readVersion();
  uint64_t schemaGeneration() const { return schemaGen_; }

  // Index maintenance (the caller holds the table exclusively).
  void addIndex(const IndexDef& def);
  void deleteIndex(std::string_view name);
  // Drops every secondary index and adds `defs` (canonical) in one transaction.
  void replaceIndexes(const std::vector<IndexDef>& defs);
  // Runs `body` in one IMMEDIATE transaction (rolled back when it throws),
  // then re-reads the index list; the index changes above go through it.
  void changeIndexes(const std::function<void()>& body);

  // Writes: every write runs between beginWrite() and endWrite(). Outside a
  // bulk scope each write is its own IMMEDIATE transaction; inside one, the
  // transaction stays open and is committed every kBulkRows rows or kBulkMs
  // milliseconds, and at the scope's end.
  //
  // A commit that meets other programs' readers is tried again until they
  // are done (Session::commitWait()); only then are the rows given up, and
  // the error says how many (Error::rowsNotSaved()).
  void beginWrite();
  void endWrite(bool ok);
  // After a failed statement (its extended code): ends the write as
  // endWrite(false) and throws the statement's own error, with the rows of
  // the transaction that SQLite rolled back with it.
  [[noreturn]] void failWrite(int rc, std::string_view what);
  void beginBulk();
  // Commits; throws when the commit fails, and when rows of the scope were
  // lost on the way (their count in Error::rowsNotSaved()).
  void endBulk();
  void commitPending();   // save changes now; throws on failure
  bool hasPending() const { return txnOpen_; }
  // The number of the write transaction open now (each BEGIN takes a new
  // one), 0 when none is: rows read while it stays open are current until
  // this program writes (no other program can commit meanwhile).
  uint64_t openTxn() const;
  int pendingRows() const { return pendingRows_; }
  bool inBulk() const { return bulkDepth_ > 0; }
  // A commit of a bulk transaction whose time is up (called on every operation).
  void tick();

  // A read scope: the statements of a long walk share one read transaction
  // instead of taking and dropping SQLite's shared lock each, held for at
  // most kReadScopeMs at a time (yieldRead) and given up at once when
  // another program waits to write or this program writes.
  void beginReadScope();
  void endReadScope();
  void yieldRead();
  void dropRead();              // ends the read scope's transaction, if one is open (yieldRead takes it again)

  // Record locks of rows written in the open transaction are kept until it
  // ends, so that no other program reads the row before it is committed.
  // holdRowLock() takes over a cursor's lock; takeRowLock() gives it back to
  // a cursor of this program that edits the row again (false: not held here).
  void holdRowLock(const std::string& folder, const std::string& key);
  bool takeRowLock(const std::string& key);
  // Row locks a cursor took ahead (Cursor::keepRowLocked): kept across
  // commits until a cursor of this program takes one over (takeRowLock) or
  // releaseKeptRowLocks() gives them back.
  void keepRowLock(const std::string& folder, const std::string& key);
  bool rowLockKept(const std::string& key) const { return keptLocks_.count(key) > 0; }
  void releaseKeptRowLocks();

  // Records a deleted row's id, so that row ids are never given again.
  void noteDeletedRow(int64_t rid);
  // A row was inserted in the open write transaction (see insertRowStatement).
  void noteRowInserted();

  [[noreturn]] void fail(int rc, std::string_view what = {}) const;

  // The folder the table's file was opened through.
  const std::shared_ptr<const Folder>& folder() const { return folder_; }

  // The busy handler: waits in short sleeps up to the current limit.
  int busyWait(int count);

 private:
  void loadMetadata();
  void buildIndexInfo();
  void commitNow();
  void endTransaction();        // after a commit or rollback: gives the held row locks back
  void yieldToWaiters();        // lets other programs' writes in between bulk groups
  void installBusyHandler();
  void setWaitMark(bool on);    // marks this program as waiting to write (LockManager)
  // Another program waits to write this table (`bulkToo`: its bulk groups count).
  bool othersWaiting(bool bulkToo = true);

  std::string path_, fileName_, lockName_;
  std::shared_ptr<const Folder> folder_;   // the table's folder, open while the connection lives
  int owner_ = 0;   // the process that opened the connection
  sqlite3* db_ = nullptr;
  TableSchema schema_;
  std::vector<IndexInfo> indexes_;
  std::string passwordHash_;
  std::string selectCols_;
  std::vector<unsigned char> columnKinds_;
  std::string insertSql_, insertNextSql_, rowByIdSql_;
  std::unordered_map<std::string, sqlite3_stmt*> stmts_;
  sqlite3_stmt* insertSt_ = nullptr;     // owned by stmts_
  sqlite3_stmt* insertNextSt_ = nullptr; // the same with the id left to SQLite; owned by stmts_
  uint64_t nextIdTxn_ = 0;   // the write transaction in which insertNextSt_ gives the right id
  // What each parameter of insertBoundSt_ (the INSERT last bound) holds since
  // bindInsertRow took it over.
  enum class Bound : char { Null, EmptyText, Value };
  std::vector<Bound> insertBound_;
  sqlite3_stmt* insertBoundSt_ = nullptr;
  sqlite3_stmt* rowByIdSt_ = nullptr;    // owned by stmts_
  sqlite3_stmt* dataVersionStmt_ = nullptr;
  int64_t unknownVersion_ = -1;
  uint64_t writes_ = 0;
  uint64_t schemaGen_ = 0;
  uint64_t stmtGen_ = 1;
  int bulkDepth_ = 0;
  int readDepth_ = 0;
  bool readTxn_ = false;        // the read scope's transaction is open
  std::chrono::steady_clock::time_point readSince_{}, readChecked_{};
  bool txnOpen_ = false;
  uint64_t txnSerial_ = 0;
  bool writing_ = false;       // inside BEGIN or COMMIT
  bool committing_ = false;    // between the attempts of a waiting commit
  bool waitMarked_ = false;
  LockManager* lockManager_ = nullptr;   // of the table's folder, taken on first use
  bool allRowsLocked_ = false;           // the open bulk group holds every row (lockAllRecords)
  bool shortWaits_ = false;     // a commit waits in short turns (see commitNow)
  std::chrono::steady_clock::time_point busyStart_{};
  int pendingRows_ = 0;
  int waitAskedAt_ = 0;        // the pendingRows_ at which tick() last asked othersWaiting()
  int64_t notedRid_ = 0;       // highest deleted row id recorded in the open transaction
  int64_t bulkLost_ = 0;       // rows of the current bulk scope given up
  int bulkLostCode_ = 0;
  std::string bulkLostText_;
  // Row locks kept until the open transaction commits: key -> folder. Looked up
  // on every row written, so a bulk group's thousands of rows must not be scanned.
  std::unordered_map<std::string, std::string> heldLocks_;
  std::unordered_map<std::string, std::string> keptLocks_;
  CoarseClock::time_point txnStart_{};
};

// Creates a table file at `path` (which must not exist) from a schema; the
// password hash is stored when the schema is protected.
// `tableName` ("CONTACT.DB") names the table in the metadata and messages;
// by default the file's own name. With `deferredIndexes` the indexes that
// are not unique (with `deferUnique` every index, the primary one first) are
// listed there as CREATE statements instead of made, for a caller that
// fills the table first: the file is whole only once it has run them.
void createTableFile(const std::string& path, const TableSchema& schema, const std::string& passwordHash,
                     const std::string& tableName = {}, std::vector<std::string>* deferredIndexes = nullptr,
                     bool deferUnique = false);

// What the file open as `file` holds beyond or apart from what
// createTableFile makes for `schema` (its tables, indexes and their
// definitions: a trigger, a view, another table or index, a changed column
// or index): empty when nothing.
std::string schemaDifference(sqlite3* file, const TableSchema& schema, const std::string& table);

// The SQL text of an index's column list: fields (NOCASE when case-insensitive
// text), then the primary-key fields not among them.
std::string indexColumnsSql(const TableSchema& schema, const IndexDef& def);

// Removes the work files of the table `tableFile` (".NAME.purpose-PID-XXXXXX",
// the older ".NAME.purpose-PID", and their journals) that runs which have
// ended left beside it, judged as sys::OpenFolder::workFileEnded judges
// them: the process gone and no lock (its mark) on the file.
void removeLeftovers(const std::string& folder, const std::string& tableFile);

// Copies the database of `source` into `dest`, an empty file the caller
// made new (makeEmptyPrivateFile, a WorkFile), as one consistent state, a
// few pages at a time: the source is read-locked only while a step runs, so
// writers of other programs get in between steps. A write between steps
// starts the copy again with larger steps, so a busy table is still copied
// in the end. Throws IoError / the SQLite error; the caller removes `dest`.
void copyInSteps(sqlite3* source, const std::string& dest, const std::string& table);
// Creates the empty file `path` for SQLite to fill: exclusively, 0600,
// without following a link (SQLite gives its journal the same mode). Throws
// IoError naming `table`.
void makeEmptyPrivateFile(const std::string& path, const std::string& table);

// A new file beside a table for the engine to write and then put in place:
// ".NAME.<purpose>-<pid>-XXXXXX" in the folder `folder`, which is opened
// once for the process (detail::folderOf); the file is made there
// exclusively (never over an entry that is there, never through a link),
// `mode` as the umask allows: a table others share in the folder is made as
// any new file of the user's there (the group of a shared folder keeps its
// write access); a copy of table data kept private asks for 0600. SQLite is handed path(), which it reaches
// through that open folder, not by the folder's name; before the file is
// put in place its name is checked to still lead to the file made. Unless
// put in place, it goes with its journal when the object does. The
// constructor throws IoError naming `table`.
class WorkFile {
 public:
  WorkFile(const std::string& folder, const std::string& name, const char* purpose, const std::string& table,
           unsigned mode = 0666);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  const std::string& path() const { return path_; }
  // The file made, open for writing.
  int fd() const { return fd_; }
  // Makes the work file a second name of the file `source` (on the same
  // volume) in place of the empty one made; false, leaving an empty file
  // made new under the work name, when that cannot be.
  bool becomeLinkTo(const std::string& source);
  // Whether the work name still leads to the file made.
  bool stillMade() const;
  // Empties the file made (and removes its journal) for another attempt.
  void clear();
  // Puts the finished file in place of `target` (a name in the same folder):
  // synced, a journal left beside the target removed, renamed, the folder
  // synced. Throws IoError naming `table` when the work name no longer leads
  // to the file made or the rename fails.
  void moveTo(const std::string& target, const std::string& table);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::string path_;
  int fd_ = -1;
};

// Every commit waits for the disk (tens of milliseconds on a loaded machine):
// 10,000 rows keep that a small part of a long loop; the 200 ms bound keeps
// other programs' waits short.
constexpr int kBulkRows = 10000;
constexpr int kBulkMs = 200;
// The longest a read scope holds its read transaction (other programs'
// commits wait meanwhile).
constexpr int kReadScopeMs = 50;

}  // namespace dbe::detail
