// Table maintenance: verify, rebuild, pack and facts of table files.
//
// Damaged files are read with care: the row ids are gathered from the rows'
// own b-tree (forwards, and backwards when the forward walk breaks off) and
// from every index, then each row is read by its id, so one bad page costs
// only the rows stored on it. What the indexes hold of a row whose page is
// lost (its key and index fields) is kept in the problem table.
#include "platform/dbe/Maintenance.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/Folders.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace dbe {

using detail::baseName;
using detail::equalNoCase;
using detail::quoteIdent;
using detail::upperAscii;

namespace {

constexpr int kListedRowProblems = 100;   // row findings listed one by one; the rest are counted
constexpr int kListedFileProblems = 20;   // messages of the file's own integrity check

// ---- files and folders ---------------------------------------------------------------

// Files are looked at through their open folder (detail::fileIn); a link is
// no file.
bool isFile(const std::string& path) {
  const detail::FileIn in = detail::fileIn(path);
  return in && in.folder->isFile(in.name);
}

int64_t fileSize(const std::string& path) {
  const detail::FileIn in = detail::fileIn(path);
  struct stat sb {};
  return in && in.folder->entryStatus(in.name, sb) ? static_cast<int64_t>(sb.st_size) : 0;
}

// Opens the file `path` through its open folder, never through a link.
int openFile(const std::string& path, int flags) {
  const detail::FileIn in = detail::fileIn(path);
  return in ? in.folder->open(in.name, flags) : -1;
}

// A table file named by a path: the folder as the engine spells it (so that
// the session's open tables are found), and the name as on disk when a file
// of that name exists in any case.
struct Located {
  std::string folder, name, path;
};

Located locate(const std::string& given, bool mustExist) {
  std::string folder = detail::dirName(given);
  if (folder.empty()) folder = ".";
  // A folder the caller holds open keeps its "/proc/self/fd/N" name: its
  // path is never looked up again.
  const std::string real = detail::isFdFolder(folder) ? folder : detail::folderKey(folder);

  std::string want = baseName(given);
  if (want.find('.') == std::string::npos) want += ".DB";
  Located out{real, want, {}};
  bool found = false;
  if (const auto dir = detail::folderOf(real)) {
    for (const std::string& name : dir->files()) {
      if (equalNoCase(name, want)) {
        out.name = name;
        found = true;
        if (out.name == want) break;
      }
    }
  }
  if (!found && mustExist) throw TableNotFound("Table " + want + " does not exist in " + real + ".", want);
  out.path = real + "/" + out.name;
  // A table with a link beside it is not worked on (nor called damaged).
  if (found)
    if (std::string link = detail::companionLink(detail::folderOf(real).get(), out.name); !link.empty())
      throw IoError(link, out.name);
  return out;
}


// A work file beside the table `l` for a new version of it.
class TempFile : public detail::WorkFile {
 public:
  TempFile(const Located& l, const char* purpose) : detail::WorkFile(l.folder, l.name, purpose, l.name) {}
  // Puts the finished file in place of the table at `target`, beside it.
  void moveTo(const std::string& target, const std::string& table) {
    detail::WorkFile::moveTo(detail::baseName(target), table);
  }
};

// Holds a table in the lock manager of its folder for a scope.
class Hold {
 public:
  Hold() = default;
  ~Hold() {
    if (lm_) lm_->releaseTable(name_, exclusive_);
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  void take(const std::string& folder, const std::string& name, bool exclusive) {
    LockManager& lm = LockManager::forFolder(folder);
    lm.acquireTable(upperAscii(name), exclusive);
    lm_ = &lm;
    name_ = upperAscii(name);
    exclusive_ = exclusive;
  }
  // Work tables: held only in a folder that programs share (one with a lock file).
  void takeIfShared(const Located& l) {
    if (isFile(l.folder + "/" + LockManager::kLockFileName)) take(l.folder, l.name, true);
  }

 private:
  LockManager* lm_ = nullptr;
  std::string name_;
  bool exclusive_ = false;
};

void refuseIfOpenHere(const Located& l) {
  if (Session::instance().findHandle(l.path))
    throw TableBusy("Table " + l.name + " is open in this program; close it first.", l.name);
}

// ---- SQLite ------------------------------------------------------------------------------

class Conn {
 public:
  Conn(const std::string& path, const std::string& table) : table_(table) {
    const int rc = detail::openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &db_, &folder_);
    if (rc != SQLITE_OK) {
      const std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw IoError("Cannot open " + table + ": " + msg + ".", table);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Conn() { close(); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  sqlite3* db() const { return db_; }
  void exec(const std::string& sql) const { detail::execSimple(db_, sql.c_str(), table_); }
  void close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<const detail::Folder> folder_;   // of the file, open while the connection lives
  std::string table_;
};

// Binds the name SQLite reaches the file `path` by (through its open folder)
// to an ATTACH; `keep` holds the folder meanwhile.
void bindAttached(sqlite3_stmt* st, const std::string& path, std::shared_ptr<const detail::Folder>& keep) {
  const std::string name = detail::sqliteName(path, &keep);
  sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
}

class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql) : db_(db) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr);
    if (rc_ != SQLITE_OK) rc_ = sqlite3_extended_errcode(db);
    prepared_ = rc_ == SQLITE_OK;
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return prepared_; }     // prepared
  int rc() const { return rc_; }            // of the preparation, then of the last step
  sqlite3_stmt* get() const { return st_; }
  int step() {
    rc_ = sqlite3_step(st_);
    return rc_;
  }
  void reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    rc_ = SQLITE_OK;
  }
  std::string text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }
  int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
  bool isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  std::string message() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_OK;
  bool prepared_ = false;
};

// Failures that say nothing about the file's contents end the operation.
void throwIfTransient(int rc, sqlite3* db, const std::string& table) {
  const int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM || primary == SQLITE_INTERRUPT)
    detail::throwSqlite(rc, db, table);
}

// ---- progress -----------------------------------------------------------------------------

class Progress {
 public:
  explicit Progress(const MaintenanceProgress& cb) : cb_(cb) {}
  void report(int phase, int percent) {
    percent = std::clamp(percent, 0, 100);
    if (!cb_ || (phase == phase_ && percent == percent_)) return;
    phase_ = phase;
    percent_ = percent;
    if (!cb_(phase, percent)) throw Aborted("The operation was stopped.");
  }
  // done of total within [from, to] percent.
  void report(int phase, int64_t done, int64_t total, int from = 0, int to = 100) {
    const int64_t pct = total > 0 ? from + (to - from) * done / total : to;
    report(phase, static_cast<int>(pct));
  }

 private:
  const MaintenanceProgress& cb_;
  int phase_ = -1;
  int percent_ = -1;
};

// ---- structure of a table file ------------------------------------------------------------

struct Column {
  std::string name, type, dflt;
  bool notNull = false;
  int pk = 0;
};

struct SqlIndex {
  std::string name;
  bool unique = false;
  bool partial = false;
  std::vector<std::pair<std::string, std::string>> cols;   // column (empty for an expression), collation; upper case
};

struct FileInfo {
  bool readable = false;   // SQLite could read the file's list of objects
  std::string unreadableWhy;
  bool hasData = false, hasMeta = false, hasFields = false, hasIndexList = false;
  bool metaOk = false;     // format and key entries read
  std::string metaWhy;
  int format = 0;
  bool fieldsOk = false;   // field list read and sound (needs metaOk)
  std::string fieldsWhy;
  bool indexesOk = false;
  std::string indexesWhy;
  bool passwordKnown = false;
  std::string passwordHash;
  TableSchema schema;                   // fields valid when fieldsOk, indexes when indexesOk
  std::vector<std::string> indexSqlNames;   // parallel to schema.indexes
  std::vector<Column> columns;          // of table data
  std::vector<SqlIndex> sqlIndexes;     // on table data
};

bool parseCount(const std::string& s, int& out) {
  if (s.empty() || s.size() > 6) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Empty when the fields and key of a schema can make a table.
std::string fieldsProblem(const TableSchema& s) {
  if (s.fields.empty()) return "the table has no fields";
  std::set<std::string> names;
  for (const auto& f : s.fields) {
    if (f.name.empty()) return "a field has no name";
    if (equalNoCase(f.name, "_rid")) return "a field has the reserved name _rid";
    if (!names.insert(upperAscii(f.name)).second) return "field " + f.name + " occurs twice";
  }
  if (s.keyFieldCount < 0 || s.keyFieldCount > static_cast<int>(s.fields.size()))
    return "the key names more fields than the table has";
  for (int i = 0; i < s.keyFieldCount; ++i)
    if (s.fields[i].type == FieldType::Blob || s.fields[i].type == FieldType::Graphic)
      return "key field " + s.fields[i].name + " is a binary field";
  return {};
}

// Reads what a file says about itself. Never throws for damage; a busy file
// raises TableBusy.
FileInfo readInfo(sqlite3* db, const std::string& table) {
  FileInfo info;
  {
    Stmt st(db, "SELECT type, name FROM sqlite_master");
    if (!st.ok()) {
      throwIfTransient(st.rc(), db, table);
      info.unreadableWhy = st.message();
      return info;
    }
    while (st.step() == SQLITE_ROW) {
      if (st.text(0) != "table") continue;
      const std::string name = st.text(1);
      if (equalNoCase(name, "data")) info.hasData = true;
      if (equalNoCase(name, "_dbe_meta")) info.hasMeta = true;
      if (equalNoCase(name, "_dbe_fields")) info.hasFields = true;
      if (equalNoCase(name, "_dbe_indexes")) info.hasIndexList = true;
    }
    if (st.rc() != SQLITE_DONE) {
      throwIfTransient(st.rc(), db, table);
      info.unreadableWhy = st.message();
      return info;
    }
  }
  info.readable = true;

  // Header entries: format, key field count, password.
  int keyFields = 0;
  if (!info.hasMeta) {
    info.metaWhy = "the table's header entries are missing";
  } else {
    Stmt st(db, "SELECT key, value FROM _dbe_meta");
    std::map<std::string, std::string> meta;
    if (st.ok())
      while (st.step() == SQLITE_ROW) meta[st.text(0)] = st.text(1);
    if (st.rc() != SQLITE_DONE) {
      throwIfTransient(st.rc(), db, table);
      info.metaWhy = "the table's header entries cannot be read (" + st.message() + ")";
    } else {
      info.passwordKnown = true;
      info.passwordHash = meta.count("password") ? meta["password"] : std::string();
      if (!parseCount(meta["format"], info.format)) info.metaWhy = "the table's format entry is missing or bad";
      else if (!parseCount(meta["key_fields"], keyFields)) info.metaWhy = "the table's key entry is missing or bad";
      else info.metaOk = true;
    }
  }

  // Fields.
  if (!info.hasFields) {
    info.fieldsWhy = "the table's field list is missing";
  } else {
    Stmt st(db, "SELECT name, type, size, required FROM _dbe_fields ORDER BY pos");
    std::vector<FieldDef> fields;
    bool typesOk = true;
    if (st.ok())
      while (st.step() == SQLITE_ROW) {
        FieldDef f;
        f.name = st.text(0);
        typesOk = typesOk && detail::typeFromCode(st.text(1), f.type);
        f.size = static_cast<int>(std::clamp<int64_t>(st.integer(2), 0, 1 << 20));
        f.required = st.integer(3) != 0;
        fields.push_back(std::move(f));
      }
    if (st.rc() != SQLITE_DONE) {
      throwIfTransient(st.rc(), db, table);
      info.fieldsWhy = "the table's field list cannot be read (" + st.message() + ")";
    } else if (!typesOk) {
      info.fieldsWhy = "the table's field list names an unknown field type";
    } else {
      info.schema.fields = std::move(fields);
      info.schema.keyFieldCount = keyFields;
      if (!info.metaOk) {
        info.fieldsWhy = "the table's key is unknown";
      } else if (std::string why = fieldsProblem(info.schema); !why.empty()) {
        info.fieldsWhy = "the table's field list is unsound: " + why;
      } else {
        info.fieldsOk = true;
      }
    }
  }
  info.schema.passwordProtected = !info.passwordHash.empty();
  info.schema.passwordHash = info.passwordHash;

  // Secondary index list.
  if (!info.hasIndexList) {
    info.indexesWhy = "the table's index list is missing";
  } else {
    Stmt st(db, "SELECT name, fields, is_unique, nocase, descending, sqlname FROM _dbe_indexes ORDER BY seq");
    if (st.ok())
      while (st.step() == SQLITE_ROW) {
        IndexDef ix;
        ix.name = st.text(0);
        ix.fields = detail::splitFields(st.text(1));
        ix.unique = st.integer(2) != 0;
        ix.caseInsensitive = st.integer(3) != 0;
        ix.descending = st.integer(4) != 0;
        info.schema.indexes.push_back(std::move(ix));
        info.indexSqlNames.push_back(st.text(5));
      }
    if (st.rc() != SQLITE_DONE) {
      throwIfTransient(st.rc(), db, table);
      info.indexesWhy = "the table's index list cannot be read (" + st.message() + ")";
      info.schema.indexes.clear();
      info.indexSqlNames.clear();
    } else {
      info.indexesOk = true;
    }
  }

  // The rows' table and its indexes as SQLite has them.
  if (info.hasData) {
    Stmt cols(db, "PRAGMA table_info(data)");
    while (cols.ok() && cols.step() == SQLITE_ROW)
      info.columns.push_back({cols.text(1), upperAscii(cols.text(2)), cols.isNull(4) ? std::string() : cols.text(4),
                              cols.integer(3) != 0, static_cast<int>(cols.integer(5))});
    Stmt list(db, "PRAGMA index_list(data)");
    while (list.ok() && list.step() == SQLITE_ROW) {
      SqlIndex ix;
      ix.name = list.text(1);
      ix.unique = list.integer(2) != 0;
      ix.partial = list.integer(4) != 0;
      Stmt xi(db, "PRAGMA index_xinfo(" + quoteIdent(ix.name) + ")");
      while (xi.ok() && xi.step() == SQLITE_ROW)
        if (xi.integer(5) != 0) ix.cols.emplace_back(upperAscii(xi.text(2)), upperAscii(xi.text(4)));
      info.sqlIndexes.push_back(std::move(ix));
    }
  }
  return info;
}

// Drops the index definitions a table cannot have and spells index fields as
// the fields are spelled; says what it dropped.
void sanitizeIndexes(TableSchema& s, std::vector<std::string>& notes) {
  std::vector<IndexDef> keep;
  std::set<std::string> names;
  for (auto ix : s.indexes) {
    std::string why;
    if (ix.name.empty()) why = "an index without a name";
    else if (!names.insert(upperAscii(ix.name)).second) why = "a second index named " + ix.name;
    else if (ix.fields.empty()) why = "index " + ix.name + ", which has no fields";
    for (auto& fn : ix.fields) {
      if (!why.empty()) break;
      const FieldDef* f = nullptr;
      for (const auto& d : s.fields)
        if (equalNoCase(d.name, fn)) f = &d;
      if (!f) why = "index " + ix.name + ", which names field " + fn + " that the table does not have";
      else if (f->type == FieldType::Blob || f->type == FieldType::Graphic)
        why = "index " + ix.name + ", which names binary field " + f->name;
      else fn = f->name;
    }
    if (!why.empty()) {
      notes.push_back("The table's structure holds " + why + "; it is left out.");
      continue;
    }
    ix.primary = false;
    keep.push_back(std::move(ix));
  }
  s.indexes = std::move(keep);
}

// What the engine makes of a schema today: the columns of table data and
// its indexes, read back from a scratch file made from the schema.
struct Shapes {
  std::vector<Column> columns;
  std::vector<SqlIndex> indexes;
  std::map<std::string, std::string> secondary;   // upper SQLite name -> index name
};

// The scratch file holds no rows: it goes into a scratch folder in the
// user's runtime folder, which no other user can reach, or beside the table
// where there is no runtime folder.
Shapes shapesOf(TableSchema s, const std::string& tableFolder) {
  std::string why;
  const std::string runtime = sys::runtimeFolder(&why);
  const auto tableDir = runtime.empty() ? detail::folderOf(tableFolder) : nullptr;
  auto scratch = std::make_unique<sys::ScratchFolder>(tableDir ? tableDir->self() : runtime.empty() ? tableFolder : runtime);
  if (!scratch->ok()) throw IoError(scratch->error() + (why.empty() ? std::string() : " " + why), "a scratch table");
  const std::string tmp = scratch->file("SHAPE.DB");
  s.passwordProtected = false;
  // SQLite reaches the file by its path: only while that path still leads
  // to the scratch folder made.
  // Named by where the user knows it: beside the table, not by the
  // descriptor it was made through.
  const std::string shown = tableDir ? tableFolder + "/" + baseName(scratch->path()) : scratch->path();
  const auto refuseReplaced = [&] {
    if (!scratch->intact()) throw IoError("The scratch folder " + shown + " was replaced.", "a scratch table");
  };
  refuseReplaced();
  detail::makeEmptyPrivateFile(tmp, "a scratch table");
  detail::createTableFile(tmp, s, std::string());
  Conn c(tmp, "a scratch table");
  FileInfo fi = readInfo(c.db(), "a scratch table");
  refuseReplaced();
  Shapes out;
  out.columns = std::move(fi.columns);
  out.indexes = std::move(fi.sqlIndexes);
  for (size_t i = 0; i < fi.indexSqlNames.size() && i < fi.schema.indexes.size(); ++i)
    out.secondary[upperAscii(fi.indexSqlNames[i])] = fi.schema.indexes[i].name;
  return out;
}

// The columns are the same, in the same order.
bool sameColumns(const std::vector<Column>& a, const std::vector<Column>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!equalNoCase(a[i].name, b[i].name) || a[i].type != b[i].type || a[i].notNull != b[i].notNull ||
        a[i].dflt != b[i].dflt || a[i].pk != b[i].pk)
      return false;
  return true;
}

bool sameShape(const SqlIndex& a, const SqlIndex& b) {
  return a.unique == b.unique && a.partial == b.partial && a.cols == b.cols;
}

// ---- rows ---------------------------------------------------------------------------------

bool validUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n) return false;
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string shown(const Value& v) {
  switch (v.index()) {
    case 1: return std::to_string(std::get<int64_t>(v));
    case 2: return detail::numberText(std::get<double>(v));
    case 3: {
      const auto& s = std::get<std::string>(v);
      return "'" + (validUtf8(s) ? detail::cutToChars(s, 30) : std::string("(not UTF-8 text)")) + "'";
    }
    case 7: return "binary data";
    default: return "a blank";
  }
}

const char* typeWords(FieldType t) {
  switch (t) {
    case FieldType::Alpha: return "text";
    case FieldType::Short: return "a short number";
    case FieldType::Integer: return "a long integer";
    case FieldType::Number: return "a number";
    case FieldType::Money: return "a money value";
    case FieldType::Date: return "a date";
    case FieldType::Time: return "a time";
    case FieldType::Logical: return "a logical value";
    case FieldType::Memo: return "memo text";
    case FieldType::Graphic: return "a picture";
    case FieldType::Blob: return "binary data";
    case FieldType::DateTime: return "a date and time";
  }
  return "a value";
}

std::string latin1ToUtf8(const std::string& in) {
  std::string out;
  out.reserve(in.size() + in.size() / 4);
  for (char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// How a stored value fits its field. Text that is not UTF-8 is read as
// Latin-1, which loses nothing (Mended: the value is changed); a blank text
// becomes ''.
struct Fit {
  enum Kind { Ok, Mended, Bad } kind = Ok;
  std::string text;
};

Fit checkValue(const FieldDef& f, Value& v) {
  if (std::holds_alternative<std::monostate>(v)) {
    if (detail::isTextType(f.type)) v = std::string();
    return {};
  }
  bool fits = false;
  switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      if (auto* text = std::get_if<std::string>(&v)) {
        if (validUtf8(*text)) return {};
        *text = latin1ToUtf8(*text);
        return {Fit::Mended, "field " + f.name + " holds text that is not UTF-8; it is read as Latin-1"};
      }
      break;
    case FieldType::Short:
    case FieldType::Integer:
    case FieldType::Date: {
      const int64_t lo = f.type == FieldType::Short ? -32768 : std::numeric_limits<int32_t>::min();
      const int64_t hi = f.type == FieldType::Short ? 32767 : std::numeric_limits<int32_t>::max();
      fits = std::holds_alternative<int64_t>(v) && std::get<int64_t>(v) >= lo && std::get<int64_t>(v) <= hi;
      break;
    }
    case FieldType::Time:
      fits = std::holds_alternative<int64_t>(v) && std::get<int64_t>(v) >= 0 && std::get<int64_t>(v) < 86400000;
      break;
    case FieldType::Logical:
      fits = std::holds_alternative<int64_t>(v) && (std::get<int64_t>(v) == 0 || std::get<int64_t>(v) == 1);
      break;
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::DateTime:
      fits = std::holds_alternative<int64_t>(v) ||
             (std::holds_alternative<double>(v) && std::isfinite(std::get<double>(v)));
      break;
    case FieldType::Graphic:
    case FieldType::Blob:
      fits = std::holds_alternative<Blob>(v) || std::holds_alternative<std::string>(v);
      break;
  }
  if (fits) return {};
  return {Fit::Bad, "field " + f.name + " holds " + shown(v) + ", which is not " + typeWords(f.type)};
}

// A value as SQLite holds it (column `col` of `st`) fits its field as it is:
// checkValue would find it Ok and leave it unchanged.
bool fitsAsStored(const FieldDef& f, sqlite3_stmt* st, int col) {
  sqlite3_value* v = sqlite3_column_value(st, col);
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return !detail::isTextType(f.type);
    case SQLITE_INTEGER: {
      const int64_t x = sqlite3_value_int64(v);
      switch (f.type) {
        case FieldType::Short: return x >= -32768 && x <= 32767;
        case FieldType::Integer:
        case FieldType::Date:
          return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
        case FieldType::Time: return x >= 0 && x < 86400000;
        case FieldType::Logical: return x == 0 || x == 1;
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::DateTime: return true;
        default: return false;
      }
    }
    case SQLITE_FLOAT:
      return (f.type == FieldType::Number || f.type == FieldType::Money || f.type == FieldType::DateTime) &&
             std::isfinite(sqlite3_value_double(v));
    case SQLITE_TEXT:
      if (f.type == FieldType::Graphic || f.type == FieldType::Blob) return true;
      if (f.type != FieldType::Alpha && f.type != FieldType::Memo) return false;
      {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return validUtf8(std::string_view(p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))));
      }
    case SQLITE_BLOB: return f.type == FieldType::Graphic || f.type == FieldType::Blob;
  }
  return false;
}

// Row id ranges of the leaves of a table b-tree, read from the file's own
// interior pages: (low, high] for each leaf the file still holds. A search
// by id within one range reaches its leaf without passing a lost page.
// Ranges of leaves the file no longer holds (or that are too damaged to
// tell) go to `lost`.
std::vector<std::pair<int64_t, int64_t>> leafRanges(sqlite3* db, const char* btree,
                                                     std::vector<std::pair<int64_t, int64_t>>& lost) {
  std::vector<std::pair<int64_t, int64_t>> out;
  int64_t root = 0, pageSize = 0;
  {
    Stmt st(db, std::string("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = '") + btree + "'");
    if (st.ok() && st.step() == SQLITE_ROW) root = st.integer(0);
    Stmt ps(db, "PRAGMA page_size");
    if (ps.ok() && ps.step() == SQLITE_ROW) pageSize = ps.integer(0);
  }
  const char* file = sqlite3_db_filename(db, "main");
  if (root < 1 || pageSize < 512 || !file) return out;
  const int fd = ::open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);   // through the folder SQLite was given
  if (fd < 0) return out;
  std::vector<unsigned char> page(static_cast<size_t>(pageSize));
  std::set<int64_t> seen;
  std::function<void(int64_t, int64_t, int64_t, int)> visit = [&](int64_t no, int64_t lo, int64_t hi, int depth) {
    if (depth > 20 || !seen.insert(no).second) return;
    if (::pread(fd, page.data(), page.size(), (no - 1) * pageSize) != pageSize) {   // beyond the end
      lost.emplace_back(lo, hi);
      return;
    }
    const size_t h = no == 1 ? 100 : 0;
    if (page[h] != 0x05) {
      out.emplace_back(lo, hi);   // a leaf, or a page too damaged to tell
      if (page[h] != 0x0D) lost.emplace_back(lo, hi);
      return;
    }
    auto be = [&](size_t at, int n) {
      int64_t v = 0;
      for (int i = 0; i < n && at + i < page.size(); ++i) v = (v << 8) | page[at + i];
      return v;
    };
    const int64_t cells = be(h + 3, 2);
    int64_t prev = lo;
    for (int64_t i = 0; i < cells; ++i) {
      size_t at = static_cast<size_t>(be(h + 12 + 2 * i, 2));
      if (at + 4 >= page.size()) break;
      const int64_t child = be(at, 4);
      at += 4;
      uint64_t key = 0;
      for (int k = 0; k < 9 && at < page.size(); ++k) {
        const unsigned char b = page[at++];
        key = k == 8 ? (key << 8) | b : (key << 7) | (b & 0x7f);
        if (k < 8 && !(b & 0x80)) break;
      }
      const auto top = static_cast<int64_t>(key);
      visit(child, prev, top, depth + 1);
      prev = top;
      // The page buffer is reused by the visit: read this page again.
      if (::pread(fd, page.data(), page.size(), (no - 1) * pageSize) != pageSize) break;
    }
    visit(be(h + 8, 4), prev, hi, depth + 1);
  };
  visit(root, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0);
  ::close(fd);
  return out;
}

// Pages the file's header names and pages the file holds; they differ when
// the file was cut short.
std::pair<int64_t, int64_t> pageCounts(const std::string& file) {
  const int fd = openFile(file, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return {0, 0};
  unsigned char head[100] = {};
  const bool ok = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
  struct stat sb {};
  ::fstat(fd, &sb);
  ::close(fd);
  if (!ok) return {0, 0};
  int64_t pageSize = (head[16] << 8) | head[17];
  if (pageSize == 1) pageSize = 65536;
  const int64_t named = (int64_t{head[28]} << 24) | (head[29] << 16) | (head[30] << 8) | head[31];
  return {named, pageSize >= 512 ? static_cast<int64_t>(sb.st_size) / pageSize : 0};
}

// Opens a table file for reading however damaged: a file cut short is read
// as far as it goes.
void readDamaged(Conn& c) { c.exec("PRAGMA writable_schema = ON"); }

// Says so when the file holds fewer pages than its header names.
std::string cutShort(const std::string& file, const std::string& table) {
  const auto [named, held] = pageCounts(file);
  if (held <= 0 || named <= held) return {};
  return table + " is cut short: it holds " + std::to_string(held) + " of its " + std::to_string(named) +
         " pages; what the missing pages held cannot be read";
}

// Reads the rows of a table file, damaged or not.
class RowSource {
 public:
  enum class Read { Ok, Missing, Damaged };
  struct IndexScan {
    std::string name;
    bool complete = false;
    int64_t count = 0;
    std::string error;
  };

  RowSource(sqlite3* db, std::string table, const TableSchema& s, const FileInfo& info)
      : db_(db), table_(std::move(table)), s_(s), info_(info) {
    for (const auto& f : s.fields) {
      bool present = false;
      for (const auto& c : info.columns) present = present || equalNoCase(c.name, f.name);
      exprs_.push_back(present ? quoteIdent(f.name) : std::string("NULL"));
      if (!present) absent_.push_back(f.name);
    }
  }

  // Fields of the schema that have no column in the file (read as blanks).
  const std::vector<std::string>& absentFields() const { return absent_; }

  // Gathers the row ids from the rows' b-tree and every index. A row whose
  // stored id was damaged is found again: the indexes know an id the rows'
  // b-tree lacks (or the b-tree holds one id twice), and the row under the
  // wrong id whose indexed fields match is taken back under the id the
  // indexes know.
  void scan(Progress& prog, int phase, int from, int to) {
    const int64_t steps = 1 + static_cast<int64_t>(info_.sqlIndexes.size());
    std::vector<int64_t> all;
    std::set<int64_t> repeated;
    for (const char* order : {"", " DESC"}) {
      Stmt st(db_, std::string("SELECT rowid FROM data NOT INDEXED ORDER BY rowid") + order);
      const size_t first = all.size();
      walk(st, [&](Stmt& s) {
        const int64_t rid = s.integer(0);
        if (all.size() > first && (order[0] ? rid >= all.back() : rid <= all.back())) {
          outOfOrder_ = true;
          if (rid == all.back()) repeated.insert(rid);
        }
        all.push_back(rid);
      });
      if (order[0] == 0) {
        tableComplete = st.ok() && st.rc() == SQLITE_DONE;
        tableCount = static_cast<int64_t>(all.size());
        if (!tableComplete) tableError = st.message();
        if (tableComplete) break;   // the rows behind a break are read from the other end
      }
    }
    if (!tableComplete) {
      // And every leaf the file still holds, each reached by its own range of ids.
      Stmt st(db_, "SELECT rowid FROM data WHERE rowid > ? AND rowid <= ? ORDER BY rowid");
      for (const auto& [lo, hi] : leafRanges(db_, "data", lostRanges_)) {
        if (!st.ok()) break;
        sqlite3_bind_int64(st.get(), 1, lo);
        sqlite3_bind_int64(st.get(), 2, hi);
        while (st.step() == SQLITE_ROW) all.push_back(st.integer(0));
        if (st.rc() != SQLITE_DONE) throwIfTransient(st.rc(), db_, table_);
        st.reset();
      }
    }
    inTable_ = all;
    std::sort(inTable_.begin(), inTable_.end());
    for (size_t i = 1; i < inTable_.size() && tableComplete; ++i)
      if (inTable_[i] == inTable_[i - 1]) repeated.insert(inTable_[i]);
    inTable_.erase(std::unique(inTable_.begin(), inTable_.end()), inTable_.end());
    markInTable();
    prog.report(phase, 1, steps, from, to);

    int64_t done = 1;
    std::vector<const SqlIndex*> complete;   // indexes read to their end
    for (const auto& ix : info_.sqlIndexes) {
      IndexScan res;
      res.name = ix.name;
      std::vector<int> pos;
      std::string sql = "SELECT rowid";
      for (const auto& [col, coll] : ix.cols) {
        if (col.empty()) continue;
        int p = -1;
        for (size_t k = 0; k < s_.fields.size(); ++k)
          if (equalNoCase(s_.fields[k].name, col)) p = static_cast<int>(k);
        if (p < 0) continue;
        pos.push_back(p);
        sql += ", " + quoteIdent(col);
      }
      sql += " FROM data INDEXED BY " + quoteIdent(ix.name);
      // The ids first; what the index holds of the rows the table lacks is
      // read in a second walk when there are any.
      Stmt ids(db_, "SELECT rowid FROM data INDEXED BY " + quoteIdent(ix.name));
      bool lacking = false;
      walk(ids, [&](Stmt& s) {
        ++res.count;
        lacking = lacking || !inTableHas(s.integer(0));
      });
      res.complete = ids.ok() && ids.rc() == SQLITE_DONE;
      if (!res.complete) res.error = ids.message();
      if (res.complete) complete.push_back(&ix);
      indexScans.push_back(std::move(res));
      prog.report(phase, ++done, steps, from, to);
      if (!lacking) continue;
      Stmt st(db_, sql);
      walk(st, [&](Stmt& s) {
        const int64_t rid = s.integer(0);
        if (inTableHas(rid)) return;
        all.push_back(rid);
        auto& part = partial_[rid];
        if (part.values.empty()) {
          part.values.assign(s_.fields.size(), Value());
          part.known.assign(s_.fields.size(), false);
        }
        for (size_t j = 0; j < pos.size(); ++j)
          if (!part.known[pos[j]]) {
            part.values[pos[j]] = detail::columnValue(s.get(), static_cast<int>(j) + 1);
            part.known[pos[j]] = true;
          }
      });
    }

    // Rows of the b-tree that a complete index does not know under their id.
    std::set<int64_t> suspect = repeated;
    if (!partial_.empty() || outOfOrder_)
      for (const SqlIndex* ix : complete) {
        std::vector<int64_t> ids;
        Stmt st(db_, "SELECT rowid FROM data INDEXED BY " + quoteIdent(ix->name));
        walk(st, [&](Stmt& s) { ids.push_back(s.integer(0)); });
        std::sort(ids.begin(), ids.end());
        for (int64_t rid : inTable_)
          if (!std::binary_search(ids.begin(), ids.end(), rid)) suspect.insert(rid);
      }
    if (!suspect.empty() && (!partial_.empty() || !repeated.empty())) takeBack(suspect, repeated);

    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::erase_if(all, [&](int64_t rid) { return gone_.count(rid) != 0; });
    rids = std::move(all);

    // Ids of lost leaves, up to the highest id known, that nothing holds:
    // about the number of rows of which nothing is left.
    int64_t highest = rids.empty() ? 0 : rids.back();
    {
      Stmt st(db_, "SELECT CAST(value AS INTEGER) FROM _dbe_meta WHERE key = 'last_rid'");
      if (st.ok() && st.step() == SQLITE_ROW) highest = std::max(highest, st.integer(0));
    }
    for (auto [lo, hi] : lostRanges_) {
      lo = std::max<int64_t>(lo, 0);
      hi = std::min(hi, highest);
      if (hi <= lo) continue;
      const auto a = std::upper_bound(rids.begin(), rids.end(), lo);
      const auto b = std::upper_bound(rids.begin(), rids.end(), hi);
      untraced += (hi - lo) - (b - a);
    }
  }

  // Reads one row into `values` (one per field of the schema). Missing: no
  // row has the id (only index entries of it remain); Damaged: it cannot be
  // read whole. Either way `values` holds what could be learnt of it.
  Read read(int64_t rid, std::vector<Value>& values, std::string& why) {
    if (auto it = recovered_.find(rid); it != recovered_.end()) {
      values = it->second;
      return Read::Ok;
    }
    values.assign(s_.fields.size(), Value());
    if (auto it = partial_.find(rid); it != partial_.end()) values = it->second.values;
    if (!row_) {
      row_ = std::make_unique<Stmt>(db_, "SELECT " + fieldList() + " FROM data WHERE rowid = ?");
    }
    if (!row_->ok()) {
      throwIfTransient(row_->rc(), db_, table_);
      why = row_->message();
      return Read::Damaged;
    }
    sqlite3_bind_int64(row_->get(), 1, rid);
    const int rc = row_->step();
    if (rc == SQLITE_ROW) {
      for (size_t i = 0; i < exprs_.size(); ++i) values[i] = detail::columnValue(row_->get(), static_cast<int>(i));
      row_->reset();
      return Read::Ok;
    }
    why = row_->message();
    row_->reset();
    if (rc == SQLITE_DONE && outOfOrder_ && inTableHas(rid)) {
      // A row stored out of order hides its neighbours from a search by id;
      // the walk over the whole b-tree still finds them.
      Stmt walked(db_, "SELECT " + fieldList() + " FROM data NOT INDEXED WHERE +rowid = ?");
      if (walked.ok()) {
        sqlite3_bind_int64(walked.get(), 1, rid);
        if (walked.step() == SQLITE_ROW) {
          for (size_t i = 0; i < exprs_.size(); ++i) values[i] = detail::columnValue(walked.get(), static_cast<int>(i));
          return Read::Ok;
        }
      }
    }
    if (rc == SQLITE_DONE) {
      why = "only index entries of it remain";
      return Read::Missing;
    }
    throwIfTransient(rc, db_, table_);
    // Whatever fields can still be read one by one.
    for (size_t i = 0; i < exprs_.size(); ++i) {
      if (exprs_[i] == "NULL") continue;
      Stmt one(db_, "SELECT " + exprs_[i] + " FROM data WHERE rowid = ?");
      if (!one.ok()) continue;
      sqlite3_bind_int64(one.get(), 1, rid);
      if (one.step() == SQLITE_ROW) values[i] = detail::columnValue(one.get(), 0);
    }
    return Read::Damaged;
  }

  // Reads the rows of `rids` in their ascending order: one walk over the
  // rows' b-tree serves every row stored under its own id, `read` the rest
  // (rows taken back under another id, rows the walk does not reach, and
  // every row after the walk breaks off at damage).
  Read readInOrder(int64_t rid, std::vector<Value>& values, std::string& why) {
    if (sqlite3_stmt* stored = walkTo(rid)) return valuesOf(stored, values);
    return read(rid, values, why);
  }

  // The walk of readInOrder at the row of id `rid` (its columns: the row
  // id, then the fields), or null when the walk does not serve it.
  sqlite3_stmt* walkTo(int64_t rid) {
    if (outOfOrder_ || walkDone_ || recovered_.count(rid)) return nullptr;
    if (!walk_) {
      walk_ = std::make_unique<Stmt>(db_, "SELECT rowid, " + fieldList() + " FROM data NOT INDEXED ORDER BY rowid");
      advanceWalk();
    }
    while (!walkDone_ && walkRid_ < rid) advanceWalk();
    return !walkDone_ && walkRid_ == rid ? walk_->get() : nullptr;
  }

  // The fields of a row of the walk.
  Read valuesOf(sqlite3_stmt* stored, std::vector<Value>& values) const {
    values.resize(exprs_.size());
    for (size_t i = 0; i < exprs_.size(); ++i) values[i] = detail::columnValue(stored, static_cast<int>(i) + 1);
    return Read::Ok;
  }

  // Every row of `rids` is served by the walk and every value of it fits
  // its field as it is stored (progress within [from, to] percent).
  bool allFit(Progress& prog, int phase, int from, int to) {
    if (outOfOrder_ || !recovered_.empty() || !partial_.empty() || !absent_.empty()) return false;
    const auto nFields = static_cast<int>(s_.fields.size());
    const auto total = static_cast<int64_t>(rids.size());
    bool fit = true;
    for (int64_t i = 0; i < total && fit; ++i) {
      prog.report(phase, i, total, from, to);
      sqlite3_stmt* stored = walkTo(rids[i]);
      fit = stored != nullptr;
      for (int f = 0; f < nFields && fit; ++f) fit = fitsAsStored(s_.fields[f], stored, f + 1);
    }
    restartWalk();
    return fit;
  }

  // The next readInOrder starts again from the first row.
  void restartWalk() {
    walk_.reset();
    walkDone_ = false;
  }

  bool tableComplete = false;
  int64_t tableCount = 0;
  std::string tableError;
  std::vector<IndexScan> indexScans;
  std::vector<int64_t> rids;
  int64_t untraced = 0;   // about this many rows were on lost pages and left no trace
  // Rows taken back under the id the indexes know: (stored id, right id).
  std::vector<std::pair<int64_t, int64_t>> movedBack;
  // Further rows stored under an id another row holds (id, values).
  std::vector<std::pair<int64_t, std::vector<Value>>> strays;

 private:
  struct Partial {
    std::vector<Value> values;
    std::vector<bool> known;   // fields an index gave
  };

  // The fields of the schema as the file has them (NULL for a missing column).
  std::string fieldList() const {
    std::string out;
    for (size_t i = 0; i < exprs_.size(); ++i) out += (i ? ", " : "") + exprs_[i];
    return out;
  }

  bool inTableHas(int64_t rid) const {
    if (!inTableBits_.empty()) {
      const uint64_t at = static_cast<uint64_t>(rid) - static_cast<uint64_t>(bitsFrom_);
      return rid >= bitsFrom_ && at / 64 < inTableBits_.size() && ((inTableBits_[at / 64] >> (at % 64)) & 1);
    }
    return std::binary_search(inTable_.begin(), inTable_.end(), rid);
  }

  // Marks the ids of inTable_ in a bitmap when they are dense enough for
  // one (a look-up per index entry then costs one memory read).
  void markInTable() {
    inTableBits_.clear();
    if (inTable_.empty()) return;
    bitsFrom_ = inTable_.front();
    const auto span = static_cast<uint64_t>(inTable_.back()) - static_cast<uint64_t>(bitsFrom_);
    if (span / 64 > inTable_.size() + 1024) return;
    inTableBits_.assign(span / 64 + 1, 0);
    for (int64_t rid : inTable_) {
      const uint64_t at = static_cast<uint64_t>(rid) - static_cast<uint64_t>(bitsFrom_);
      inTableBits_[at / 64] |= uint64_t{1} << (at % 64);
    }
  }

  void advanceWalk() {
    if (walk_->ok() && walk_->step() == SQLITE_ROW) walkRid_ = walk_->integer(0);
    else walkDone_ = true;
  }

  // Reads the suspect rows whole from the b-tree and gives each to the id
  // the indexes know it by.
  void takeBack(const std::set<int64_t>& suspect, const std::set<int64_t>& repeated) {
    Stmt st(db_, "SELECT rowid, " + fieldList() + " FROM data NOT INDEXED");
    std::vector<std::pair<int64_t, std::vector<Value>>> loose;
    walk(st, [&](Stmt& s) {
      const int64_t rid = s.integer(0);
      if (!suspect.count(rid)) return;
      std::vector<Value> vals(exprs_.size());
      for (size_t i = 0; i < exprs_.size(); ++i) vals[i] = detail::columnValue(s.get(), static_cast<int>(i) + 1);
      loose.emplace_back(rid, std::move(vals));
    });
    std::vector<bool> used(loose.size(), false);
    for (auto& [rid, part] : partial_) {
      int match = -1, matches = 0;
      for (size_t k = 0; k < loose.size(); ++k) {
        if (used[k]) continue;
        bool same = true;
        for (size_t f = 0; f < part.known.size() && same; ++f)
          same = !part.known[f] || part.values[f] == loose[k].second[f];
        if (same) {
          match = static_cast<int>(k);
          ++matches;
        }
      }
      if (matches != 1) continue;
      used[match] = true;
      recovered_[rid] = loose[match].second;
      movedBack.emplace_back(loose[match].first, rid);
    }
    // What is left under each id: one row keeps it, further copies are strays;
    // an id whose only row went back to its own id is no row of its own.
    std::set<int64_t> kept;
    for (size_t k = 0; k < loose.size(); ++k) {
      const int64_t rid = loose[k].first;
      if (used[k]) continue;
      if (!repeated.count(rid)) {
        kept.insert(rid);
        continue;
      }
      if (kept.insert(rid).second) recovered_[rid] = loose[k].second;
      else strays.emplace_back(rid, loose[k].second);
    }
    for (const auto& [from, to] : movedBack)
      if (!kept.count(from)) gone_.insert(from);
  }

  template <class F>
  void walk(Stmt& st, F&& each) {
    if (!st.ok()) {
      throwIfTransient(st.rc(), db_, table_);
      return;
    }
    while (st.step() == SQLITE_ROW) each(st);
    if (st.rc() != SQLITE_DONE) throwIfTransient(st.rc(), db_, table_);
  }

  sqlite3* db_;
  std::string table_;
  const TableSchema& s_;
  const FileInfo& info_;
  std::vector<std::string> exprs_;
  std::vector<std::string> absent_;
  std::unique_ptr<Stmt> row_;
  std::unique_ptr<Stmt> walk_;   // of readInOrder
  int64_t walkRid_ = 0;
  bool walkDone_ = false;
  std::vector<int64_t> inTable_;   // ids in the rows' b-tree, sorted
  std::vector<uint64_t> inTableBits_;   // the same as bits from bitsFrom_ on (empty: too sparse)
  int64_t bitsFrom_ = 0;
  bool outOfOrder_ = false;
  std::map<int64_t, Partial> partial_;   // ids only the indexes know
  std::unordered_map<int64_t, std::vector<Value>> recovered_;
  std::set<int64_t> gone_;
  std::vector<std::pair<int64_t, int64_t>> lostRanges_;
};

// Keys of the unique indexes of a schema, compared as SQLite compares them
// (rows with a blank key field never clash).
class KeyTracker {
 public:
  explicit KeyTracker(const TableSchema& s) {
    if (s.keyFieldCount > 0) {
      Key k{"primary key", {}, {}};
      for (int i = 0; i < s.keyFieldCount; ++i) {
        k.pos.push_back(i);
        k.nocase.push_back(false);
      }
      keys_.push_back(std::move(k));
    }
    for (const auto& ix : s.indexes) {
      if (!ix.unique) continue;
      Key k{"key of index " + ix.name, {}, {}};
      for (const auto& fn : ix.fields)
        for (size_t i = 0; i < s.fields.size(); ++i)
          if (equalNoCase(s.fields[i].name, fn)) {
            k.pos.push_back(static_cast<int>(i));
            k.nocase.push_back(ix.caseInsensitive && detail::isTextType(s.fields[i].type));
          }
      keys_.push_back(std::move(k));
    }
  }

  // Records the row's keys; when one is taken, names the index and the row holding it.
  bool add(int64_t rid, const std::vector<Value>& vals, std::string& index, int64_t& holder) {
    std::vector<std::string> enc(keys_.size());
    for (size_t k = 0; k < keys_.size(); ++k) {
      if (!encode(keys_[k], vals, enc[k])) continue;
      auto it = keys_[k].seen.find(enc[k]);
      if (it != keys_[k].seen.end()) {
        index = keys_[k].what;
        holder = it->second;
        return false;
      }
    }
    for (size_t k = 0; k < keys_.size(); ++k)
      if (!enc[k].empty()) keys_[k].seen.emplace(enc[k], rid);
    return true;
  }

 private:
  struct Key {
    std::string what;
    std::vector<int> pos;
    std::vector<bool> nocase;
    std::unordered_map<std::string, int64_t> seen{};
  };

  static bool encode(const Key& k, const std::vector<Value>& vals, std::string& out) {
    out.clear();
    for (size_t i = 0; i < k.pos.size(); ++i) {
      const Value& v = vals[k.pos[i]];
      auto addBytes = [&](char tag, const void* p, size_t n) {
        out += tag;
        out += std::to_string(n);
        out += ':';
        out.append(static_cast<const char*>(p), n);
      };
      switch (v.index()) {
        case 0: out.clear(); return false;
        case 1: {
          const int64_t x = std::get<int64_t>(v);
          addBytes('n', &x, sizeof x);
          break;
        }
        case 2: {
          const double d = std::get<double>(v);
          if (d == std::trunc(d) && std::fabs(d) < 9e18) {
            const auto x = static_cast<int64_t>(d);
            addBytes('n', &x, sizeof x);
          } else {
            addBytes('r', &d, sizeof d);
          }
          break;
        }
        case 3: {
          std::string s = std::get<std::string>(v);
          if (k.nocase[i])
            for (char& c : s)
              if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
          addBytes('t', s.data(), s.size());
          break;
        }
        default: {
          const auto& b = std::get<Blob>(v);
          addBytes('b', b.data(), b.size());
          break;
        }
      }
    }
    return true;
  }

  std::vector<Key> keys_;
};

// ---- verify ---------------------------------------------------------------------------------

class Findings {
 public:
  void add(int phase, int level, std::string item, std::string text, int64_t rowId = 0) {
    list.push_back({phase, level, std::move(item), rowId, std::move(text)});
  }
  void addRow(int phase, int level, std::string item, std::string text, int64_t rowId) {
    if (listedRows_ < kListedRowProblems) {
      ++listedRows_;
      add(phase, level, std::move(item), std::move(text), rowId);
    } else {
      ++unlisted_;
      unlistedLevel_ = std::max(unlistedLevel_, level);
    }
  }
  // Adds the count of the row findings not listed (once).
  void finish() {
    if (unlisted_ > 0 && !finished_)
      add(2, unlistedLevel_, "rows",
          std::to_string(unlisted_) + " more " + (unlisted_ == 1 ? "row problem is" : "row problems are") +
              " not listed.");
    finished_ = true;
  }
  int level() const {
    int l = 0;
    for (const auto& p : list) l = std::max(l, p.level);
    return l;
  }
  std::vector<VerifyProblem> list;

 private:
  int listedRows_ = 0;
  int64_t unlisted_ = 0;
  int unlistedLevel_ = 0;
  bool finished_ = false;
};

// Checks a table file (`path`, a copy of the table file `original` or that
// file itself); the caller holds the table. Returns the rows found.
//
// `written` (may be null) lists the row ids of a file this program has just
// written from rows it read and checked, in ascending order: its structure
// (columns, every index present and made as defined) is checked in full, and
// its rows against what was written (the rows' b-tree holds exactly those
// ids) instead of row by row.
int64_t checkFile(const std::string& path, const std::string& original, const std::string& name,
                  const TableSchema* declared, Progress& prog, Findings& out,
                  const std::vector<int64_t>* written = nullptr) {
  using namespace maintenance;
  Conn c(path, name);
  readDamaged(c);
  c.exec("BEGIN");   // one consistent reading of the whole file
  prog.report(kPhaseHeader, 0);
  const FileInfo info = readInfo(c.db(), name);
  if (!info.readable) {
    out.add(kPhaseHeader, 4, name, name + " is not a table file (" + info.unreadableWhy + ").");
    return 0;
  }
  if (const std::string shortBy = cutShort(original, name); !shortBy.empty()) out.add(kPhaseHeader, 3, name, shortBy + ".");
  if (!info.hasData && !info.hasMeta && !info.hasFields) {
    out.add(kPhaseHeader, 4, name, name + " is not a table file: it holds no table.");
    return 0;
  }
  if (info.metaOk && info.format > detail::TableHandle::kFormatVersion) {
    out.add(kPhaseHeader, 4, name,
            name + " was written by a newer version of the program (format " + std::to_string(info.format) + ").");
    return 0;
  }

  // The structure the rows are read with.
  const bool declaredUsable = declared && fieldsProblem(*declared).empty();
  TableSchema s;
  if (info.fieldsOk) {
    s = info.schema;
    if (!info.indexesOk) {
      const std::string made = declared ? "the declared indexes" : "the table without them";
      out.add(kPhaseHeader, 1, "indexes", "The " + info.indexesWhy.substr(4) + "; a rebuild makes " + made + ".");
      if (declared) s.indexes = declared->indexes;
    }
  } else {
    const std::string why = info.metaOk ? info.fieldsWhy : info.metaWhy;
    out.add(kPhaseHeader, declaredUsable ? 1 : 3, "structure",
            "The " + why.substr(4) +
                (declaredUsable ? "; a rebuild takes the declared definition."
                                : "; the rows cannot be read without it."));
    if (!declaredUsable) return 0;
    s = *declared;
  }
  if (!info.hasData) {
    out.add(kPhaseHeader, 3, "data", "The rows of the table are missing.");
    return 0;
  }
  std::vector<std::string> notes;
  sanitizeIndexes(s, notes);
  for (auto& n : notes) out.add(kPhaseHeader, 1, "indexes", n);

  // Columns and indexes against what the structure makes.
  const Shapes want = shapesOf(s, detail::dirName(original));
  for (const auto& w : want.columns) {
    const Column* have = nullptr;
    for (const auto& col : info.columns)
      if (equalNoCase(col.name, w.name)) have = &col;
    if (!have)
      out.add(kPhaseHeader, 1, w.name, "Field " + w.name + " has no column in the rows; a rebuild adds it blank.");
    else if (have->type != w.type || have->notNull != w.notNull || have->dflt != w.dflt || have->pk != w.pk)
      out.add(kPhaseHeader, 1, w.name, "The column of field " + w.name + " is not made as the field's type needs.");
  }
  for (const auto& col : info.columns) {
    bool known = false;
    for (const auto& w : want.columns) known = known || equalNoCase(col.name, w.name);
    if (!known)
      out.add(kPhaseHeader, 1, col.name, "Column " + col.name + " is not a field of the table; a rebuild drops it.");
  }
  std::set<std::string> expected;
  for (const auto& w : want.indexes) {
    std::string fileName = w.name;
    std::string label = "The primary index";
    if (auto it = want.secondary.find(upperAscii(w.name)); it != want.secondary.end()) {
      label = "Index " + it->second;
      for (size_t i = 0; i < info.schema.indexes.size() && info.indexesOk; ++i)
        if (equalNoCase(info.schema.indexes[i].name, it->second)) fileName = info.indexSqlNames[i];
    }
    expected.insert(upperAscii(fileName));
    const SqlIndex* have = nullptr;
    for (const auto& ix : info.sqlIndexes)
      if (equalNoCase(ix.name, fileName)) have = &ix;
    if (!have) out.add(kPhaseIndexes, 1, fileName, label + " is missing.");
    else if (!sameShape(*have, w)) out.add(kPhaseIndexes, 1, fileName, label + " does not match its definition.");
  }
  for (const auto& ix : info.sqlIndexes)
    if (!expected.count(upperAscii(ix.name)) && ix.name.rfind("sqlite_autoindex_", 0) != 0)
      out.add(kPhaseIndexes, 1, ix.name, "Index " + ix.name + " is not one of the table's indexes.");
  prog.report(kPhaseHeader, 100);

  prog.report(kPhaseIndexes, 0);
  if (written) {
    // The indexes were made by SQLite from the filled table; their presence
    // and shape were checked above.
    int64_t n = 0;
    Stmt ids(c.db(), "SELECT rowid FROM data NOT INDEXED ORDER BY rowid");
    bool same = ids.ok();
    int rc = same ? SQLITE_DONE : ids.rc();
    while (same && (rc = ids.step()) == SQLITE_ROW)
      same = n < static_cast<int64_t>(written->size()) && ids.integer(0) == (*written)[n++];
    if (same && rc != SQLITE_DONE)
      out.add(kPhaseIndexes, 3, "data", "Rows of the table cannot be read (" + ids.message() + ").");
    else if (!same || n != static_cast<int64_t>(written->size()))
      out.add(kPhaseIndexes, 3, "data", "The table does not hold the rows written.");
    prog.report(kPhaseIndexes, 100);
    prog.report(kPhaseData, 100);
    return n;
  }

  // Indexes and the rows' b-tree.
  RowSource rows(c.db(), name, s, info);
  rows.scan(prog, kPhaseIndexes, 0, 90);
  if (!rows.tableComplete)
    out.add(kPhaseIndexes, 3, "data", "Rows of the table cannot be read (" + rows.tableError + ").");
  for (const auto& sc : rows.indexScans) {
    if (!sc.complete)
      out.add(kPhaseIndexes, 1, sc.name, "Index " + sc.name + " cannot be read (" + sc.error + ").");
    else if (rows.tableComplete && sc.count != rows.tableCount)
      out.add(kPhaseIndexes, 1, sc.name,
              "Index " + sc.name + " has " + std::to_string(sc.count) + " entries for " +
                  std::to_string(rows.tableCount) + " rows.");
  }
  {
    Stmt ic(c.db(), "PRAGMA integrity_check(" + std::to_string(kListedFileProblems) + ")");
    bool any = false;
    while (ic.ok() && ic.step() == SQLITE_ROW) {
      std::string msg = ic.text(0);
      if (msg == "ok") continue;
      if (const std::string head = "*** in database main ***\n"; msg.rfind(head, 0) == 0) msg.erase(0, head.size());
      any = true;
      out.add(kPhaseIndexes, 1, "file", msg);
    }
    if (!ic.ok() || ic.rc() != SQLITE_DONE) {
      throwIfTransient(ic.rc(), c.db(), name);
      if (!any) out.add(kPhaseIndexes, 1, "file", "The file's own check broke off (" + ic.message() + ").");
    }
  }
  if (rows.untraced > 0)
    out.add(kPhaseIndexes, 3, "data",
            "About " + std::to_string(rows.untraced) + (rows.untraced == 1 ? " row was" : " rows were") +
                " on pages that are lost; nothing of them is left.");
  for (const auto& [from, to] : rows.movedBack)
    out.addRow(kPhaseIndexes, 1, "row",
               "Row " + std::to_string(to) + " is stored under the damaged id " + std::to_string(from) +
                   "; a rebuild puts it back.",
               to);
  for (const auto& [rid, vals] : rows.strays)
    out.addRow(kPhaseIndexes, 3, "row",
               "A second row is stored under id " + std::to_string(rid) +
                   "; its own id is damaged and a rebuild takes it out.",
               rid);
  prog.report(kPhaseIndexes, 100);

  // Every row against its declared types and the unique keys.
  prog.report(kPhaseData, 0);
  KeyTracker keys(s);
  std::vector<Value> vals;
  std::string why;
  int64_t found = 0;
  for (size_t i = 0; i < rows.rids.size(); ++i) {
    prog.report(kPhaseData, static_cast<int64_t>(i), static_cast<int64_t>(rows.rids.size()));
    const int64_t rid = rows.rids[i];
    const std::string rowName = "Row " + std::to_string(rid);
    switch (rows.readInOrder(rid, vals, why)) {
      case RowSource::Read::Missing:
        out.addRow(kPhaseData, 3, "row", rowName + " is lost: " + why + ".", rid);
        continue;
      case RowSource::Read::Damaged:
        out.addRow(kPhaseData, 3, "row", rowName + " cannot be read (" + why + ").", rid);
        continue;
      case RowSource::Read::Ok: break;
    }
    ++found;
    bool fits = true;
    for (size_t f = 0; f < s.fields.size(); ++f) {
      const Fit fit = checkValue(s.fields[f], vals[f]);
      if (fit.kind == Fit::Ok) continue;
      fits = fits && fit.kind == Fit::Mended;
      out.addRow(kPhaseData, fit.kind == Fit::Bad ? 3 : 1, s.fields[f].name, rowName + ": " + fit.text + ".", rid);
    }
    if (!fits) continue;
    std::string index;
    int64_t holder = 0;
    if (!keys.add(rid, vals, index, holder))
      out.addRow(kPhaseData, 1, index,
                 rowName + " has the same " + index + " as row " + std::to_string(holder) +
                     "; a rebuild moves it to the key-violation table.",
                 rid);
  }
  prog.report(kPhaseData, 100);
  return found;
}

// ---- work tables ----------------------------------------------------------------------------

TableSchema errorTableSchema() {
  TableSchema s;
  s.fields = {{"Seq", FieldType::Integer},   {"Phase", FieldType::Short},     {"Level", FieldType::Short},
              {"Item", FieldType::Alpha, 64}, {"RowId", FieldType::Integer}, {"Problem", FieldType::Alpha, 255}};
  s.keyFieldCount = 1;
  return s;
}

void writeErrorTable(const std::string& target, const std::vector<VerifyProblem>& problems) {
  const Located w = locate(target, false);
  refuseIfOpenHere(w);
  Hold hold;
  hold.takeIfShared(w);
  TempFile tmp(w, "new");
  detail::createTableFile(tmp.path(), errorTableSchema(), std::string());
  {
    Conn c(tmp.path(), w.name);
    c.exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; BEGIN");
    Stmt ins(c.db(), "INSERT INTO data(\"Seq\", \"Phase\", \"Level\", \"Item\", \"RowId\", \"Problem\") "
                     "VALUES(?, ?, ?, ?, ?, ?)");
    if (!ins.ok()) detail::throwSqlite(ins.rc(), c.db(), w.name);
    int64_t seq = 0;
    for (const auto& p : problems) {
      detail::bindValue(ins.get(), 1, ++seq);
      detail::bindValue(ins.get(), 2, int64_t{p.phase});
      detail::bindValue(ins.get(), 3, int64_t{p.level});
      detail::bindValue(ins.get(), 4, detail::cutToChars(p.item, 64));
      detail::bindValue(ins.get(), 5, p.rowId ? Value(p.rowId) : Value());
      detail::bindValue(ins.get(), 6, detail::cutToChars(p.text, 255));
      if (ins.step() != SQLITE_DONE) detail::throwSqlite(ins.rc(), c.db(), w.name);
      ins.reset();
    }
    c.exec("COMMIT");
  }
  tmp.moveTo(w.path, w.name);
}

struct Rejected {
  int64_t rid = 0;
  std::string why;
  std::vector<Value> values;   // one per field of the source schema
};

// Adds rejected rows to a key-violation or problem table, widening its
// structure by the source's fields when needed. The table is written anew
// and put in place whole.
void addRejected(const std::string& target, const std::string& sourceName, const TableSchema& source,
                 const std::string& sourceHash, const std::vector<Rejected>& rows) {
  if (rows.empty()) return;
  const Located w = locate(target, false);
  refuseIfOpenHere(w);
  Hold hold;
  hold.takeIfShared(w);

  TableSchema merged;
  std::string hash;
  std::vector<std::string> oldFields;
  const bool exists = isFile(w.path);
  if (exists) {
    Conn old(w.path, w.name);
    const FileInfo fi = readInfo(old.db(), w.name);
    bool columnsOk = fi.fieldsOk && fi.hasData;
    for (const auto& f : fi.schema.fields) {
      bool present = false;
      for (const auto& col : fi.columns) present = present || equalNoCase(col.name, f.name);
      columnsOk = columnsOk && present;
    }
    if (!columnsOk || fi.format > detail::TableHandle::kFormatVersion)
      throw CorruptTable("Rows cannot be added to " + w.name + ": it is damaged. Move it away and try again.", w.name);
    merged.fields = fi.schema.fields;
    hash = fi.passwordHash;
    for (const auto& f : merged.fields) oldFields.push_back(f.name);
  } else {
    merged.fields = {{"RejectedFrom", FieldType::Alpha, 64},
                     {"RejectedRow", FieldType::Integer},
                     {"RejectedWhy", FieldType::Alpha, 255}};
  }
  for (auto& f : merged.fields) f.required = false;
  if (hash.empty()) hash = sourceHash;
  merged.passwordProtected = !hash.empty();

  // Where each source field goes (never into the three leading fields).
  std::vector<int> dest(source.fields.size(), -1);
  for (size_t i = 0; i < source.fields.size(); ++i) {
    const FieldDef& f = source.fields[i];
    for (int n = 1;; ++n) {
      const std::string name = n == 1 ? f.name : f.name + "_" + std::to_string(n);
      if (equalNoCase(name, "RejectedFrom") || equalNoCase(name, "RejectedRow") || equalNoCase(name, "RejectedWhy"))
        continue;
      int at = -1;
      for (size_t k = 0; k < merged.fields.size(); ++k)
        if (equalNoCase(merged.fields[k].name, name)) at = static_cast<int>(k);
      if (at < 0) {
        merged.fields.push_back({name, f.type, f.size, false});
        dest[i] = static_cast<int>(merged.fields.size()) - 1;
        break;
      }
      if (merged.fields[at].type == f.type) {
        merged.fields[at].size = std::max(merged.fields[at].size, f.size);
        dest[i] = at;
        break;
      }
    }
  }

  TempFile tmp(w, "new");
  detail::createTableFile(tmp.path(), merged, hash);
  std::shared_ptr<const detail::Folder> attached;
  {
    Conn c(tmp.path(), w.name);
    c.exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF");
    if (exists) {
      Stmt attach(c.db(), "ATTACH DATABASE ? AS old");
      bindAttached(attach.get(), w.path, attached);
      if (!attach.ok() || attach.step() != SQLITE_DONE) detail::throwSqlite(attach.rc(), c.db(), w.name);
    }
    c.exec("BEGIN");
    if (exists) {
      std::string cols = "_rid";
      for (const auto& n : oldFields) cols += ", " + quoteIdent(n);
      c.exec("INSERT INTO main.data(" + cols + ") SELECT " + cols + " FROM old.data ORDER BY _rid");
    }
    std::string cols = "\"RejectedFrom\", \"RejectedRow\", \"RejectedWhy\"", marks = "?, ?, ?";
    for (size_t i = 0; i < source.fields.size(); ++i) {
      cols += ", " + quoteIdent(merged.fields[dest[i]].name);
      marks += ", ?";
    }
    Stmt ins(c.db(), "INSERT INTO main.data(" + cols + ") VALUES(" + marks + ")");
    if (!ins.ok()) detail::throwSqlite(ins.rc(), c.db(), w.name);
    for (const auto& r : rows) {
      detail::bindValue(ins.get(), 1, sourceName);
      detail::bindValue(ins.get(), 2, r.rid);
      detail::bindValue(ins.get(), 3, detail::cutToChars(r.why, 255));
      for (size_t i = 0; i < source.fields.size(); ++i) {
        Value v = i < r.values.size() ? r.values[i] : Value();
        if (std::holds_alternative<std::monostate>(v) && detail::isTextType(source.fields[i].type)) v = std::string();
        detail::bindValue(ins.get(), static_cast<int>(i) + 4, v);
      }
      if (ins.step() != SQLITE_DONE) detail::throwSqlite(ins.rc(), c.db(), w.name);
      ins.reset();
    }
    c.exec("COMMIT");
    if (exists) c.exec("DETACH DATABASE old");
  }
  tmp.moveTo(w.path, w.name);
}

// Keeps a copy of the old table file: a second name for it when the backup
// lies on the same volume, else a copy of its bytes.
void keepBackup(const Located& table, const std::string& backup) {
  const Located b = locate(backup, false);
  if (b.path == table.path) return;
  refuseIfOpenHere(b);
  Hold hold;
  hold.takeIfShared(b);
  TempFile tmp(b, "new");
  if (!tmp.becomeLinkTo(table.path)) {
    const int in = openFile(table.path, O_RDONLY);
    const bool ok = in >= 0 && sys::copyAll(in, tmp.fd());
    if (in >= 0) ::close(in);
    if (!ok) throw IoError("Cannot keep the old table " + table.name + " as " + b.path + ".", table.name);
  }
  tmp.moveTo(b.path, b.name);
}

}  // namespace

// ---- Maintenance ------------------------------------------------------------------------------

VerifyResult Maintenance::verify(const std::string& tablePath, const std::string& errorTable,
                                 const MaintenanceProgress& progress, const TableSchema* declared) {
  const Located t = locate(tablePath, true);
  if (!errorTable.empty() && locate(errorTable, false).path == t.path)
    throw InvalidState("The error table of a check cannot be the table itself.", t.name);
  Progress prog(progress);
  Findings found;
  VerifyResult result;
  try {
    Hold hold;
    hold.take(t.folder, t.name, false);
    detail::removeLeftovers(t.folder, t.name);
    // The check reads a copy, so that no other program waits for it; the
    // table is read-locked a few pages at a time while it is copied. The
    // copy lives in a scratch folder of this user's alone beside the table
    // (same volume), gone with everything in it when the check ends. A file
    // the copy cannot read, or a folder that takes no copy, is checked where
    // it is.
    // Made in the table's folder as opened, whatever its name leads to now.
    const auto tableDir = detail::folderOf(t.folder);
    sys::ScratchFolder scratch(tableDir ? tableDir->self() : t.folder);
    const std::string copy = scratch.ok() ? scratch.file(t.name) : std::string();
    std::string checked = copy;
    try {
      if (!scratch.ok()) throw IoError(scratch.error(), t.name);
      Conn src(t.path, t.name);
      readDamaged(src);
      // SQLite reaches the copy by its path: only while that path still
      // leads to the scratch folder made.
      const auto refuseReplaced = [&] {
        if (!scratch.intact())
          throw IoError("The scratch folder " + t.folder + "/" + baseName(scratch.path()) + " was replaced.", t.name);
      };
      testpoint::reach("verify.copy");
      refuseReplaced();
      detail::makeEmptyPrivateFile(copy, t.name);
      detail::copyInSteps(src.db(), copy, t.name);
      testpoint::reach("verify.copied");
      refuseReplaced();
    } catch (const TableBusy&) {
      throw;
    } catch (const Error&) {
      checked = t.path;
    }
    result.rows = checkFile(checked, t.path, t.name, declared, prog, found);
  } catch (const Aborted&) {
    found.add(maintenance::kPhaseHeader, 2, t.name, "The check was stopped before it was complete.");
  } catch (const TableBusy& e) {
    found.add(maintenance::kPhaseHeader, 2, t.name, std::string("The check could not be completed: ") + e.what());
  } catch (const IoError& e) {
    found.add(maintenance::kPhaseHeader, 2, t.name, std::string("The check could not be completed: ") + e.what());
  }
  found.finish();
  result.problems = std::move(found.list);
  for (const auto& p : result.problems) result.level = std::max(result.level, p.level);
  if (!errorTable.empty()) writeErrorTable(errorTable, result.problems);
  return result;
}

RebuildResult Maintenance::rebuild(const std::string& tablePath, const std::string& backup,
                                   const std::string& keyViolTable, const std::string& problemTable,
                                   const MaintenanceProgress& progress) {
  return rebuild(tablePath, backup, keyViolTable, problemTable, progress, nullptr);
}

RebuildResult Maintenance::rebuild(const std::string& tablePath, const std::string& backup,
                                   const std::string& keyViolTable, const std::string& problemTable,
                                   const MaintenanceProgress& progress, const TableSchema* declared) {
  return rebuild(tablePath, keyViolTable, problemTable, progress, declared,
                 [&backup](const RebuildResult&) { return RebuildPlan{true, backup}; });
}

RebuildResult Maintenance::rebuild(const std::string& tablePath, const std::string& keyViolTable,
                                   const std::string& problemTable, const MaintenanceProgress& progress,
                                   const TableSchema* declared, const RebuildDecision& decide) {
  using maintenance::kPhaseRebuild;
  const Located t = locate(tablePath, true);
  for (const auto* work : {&keyViolTable, &problemTable})
    if (!work->empty() && locate(*work, false).path == t.path)
      throw InvalidState("A work table of the rebuild cannot be the table itself.", t.name);
  if (!keyViolTable.empty() && !problemTable.empty() &&
      locate(keyViolTable, false).path == locate(problemTable, false).path)
    throw InvalidState("The key-violation and problem tables must differ.", t.name);
  refuseIfOpenHere(t);
  Hold hold;
  hold.take(t.folder, t.name, true);
  detail::removeLeftovers(t.folder, t.name);
  Progress prog(progress);
  prog.report(kPhaseRebuild, 0);

  RebuildResult result;
  std::vector<Rejected> keyViol, problems;
  std::vector<int64_t> written;   // ids of the rows in the new file, ascending
  bool damaged = false;           // the old file needed more than a plain read
  TableSchema s;
  TempFile tmp(t, "rebuild");
  {
    Conn src(t.path, t.name);
    readDamaged(src);
    src.exec("BEGIN");
    const FileInfo info = readInfo(src.db(), t.name);
    if (!info.readable || (!info.hasData && !info.hasMeta && !info.hasFields))
      throw CorruptTable(t.name + " is not a table file; it cannot be rebuilt.", t.name);
    if (info.metaOk && info.format > detail::TableHandle::kFormatVersion)
      throw CorruptTable(t.name + " was written by a newer version of the program; it is left as it is.", t.name);
    if (!info.hasData) throw CorruptTable("The rows of " + t.name + " are missing; it cannot be rebuilt.", t.name);

    if (const std::string shortBy = cutShort(t.path, t.name); !shortBy.empty())
      result.notes.push_back(shortBy + "; every row still readable is kept.");
    // The structure: the table's own, else the declared one.
    if (info.fieldsOk) {
      s = info.schema;
      if (!info.indexesOk && declared) {
        s.indexes = declared->indexes;
        result.notes.push_back("The table's index list could not be read; the declared indexes are made.");
      } else if (!info.indexesOk) {
        result.notes.push_back(
            "The table's index list could not be read; the table is made without secondary indexes.");
      }
    } else {
      if (!declared || !fieldsProblem(*declared).empty())
        throw CorruptTable("The structure of " + t.name + " cannot be read (" +
                               (info.metaOk ? info.fieldsWhy : info.metaWhy) + "); it cannot be rebuilt from it.",
                           t.name);
      s = *declared;
      s.password.clear();
      result.usedDeclaredSchema = true;
      result.notes.push_back("The table's structure could not be read; the declared definition is used.");
    }
    // The password protection: the table's own, else the declared one.
    std::string hash = info.passwordHash;
    if (!info.passwordKnown && declared) {
      hash = declared->password.empty() ? declared->passwordHash : tablePasswordHash(declared->password);
      if (declared->passwordProtected && hash.empty())
        throw InvalidState("The password of " + t.name + " is needed to rebuild it.", t.name);
    }
    s.passwordProtected = !hash.empty();
    s.passwordHash = hash;
    sanitizeIndexes(s, result.notes);

    RowSource rows(src.db(), t.name, s, info);
    for (const auto& f : rows.absentFields())
      result.notes.push_back("Field " + f + " had no column; it is blank in every row.");
    rows.scan(prog, kPhaseRebuild, 0, 10);
    damaged = !rows.tableComplete || rows.untraced > 0 || !rows.movedBack.empty() || !rows.strays.empty();
    result.walkIncomplete = !rows.tableComplete;
    for (const auto& sc : rows.indexScans) damaged = damaged || !sc.complete || sc.count != rows.tableCount;

    if (!rows.movedBack.empty())
      result.notes.push_back(std::to_string(rows.movedBack.size()) +
                             (rows.movedBack.size() == 1 ? " row was" : " rows were") +
                             " stored under a damaged id; the id its indexes know is given back.");
    result.rowsLost = rows.untraced;
    if (rows.untraced > 0)
      result.notes.push_back("About " + std::to_string(rows.untraced) +
                             (rows.untraced == 1 ? " row was" : " rows were") +
                             " on pages that are lost; nothing of them is left.");

    // The rows go into a table without indexes, which are made from the
    // filled table (far cheaper than keeping them up to date row by row).
    // Where a row may take a key another row holds, the unique indexes take
    // the rows in, so that such a row is refused as it comes and the first
    // row holding a key keeps it: in a damaged file from the start, and in
    // a healthy one when making its unique indexes finds a key twice (the
    // rows are then copied again).
    //
    // A healthy file whose rows all fit their fields as they are stored, in
    // columns made as the structure makes them, is copied by SQLite itself.
    const bool plain =
        !damaged && sameColumns(info.columns, shapesOf(s, t.folder).columns) && rows.allFit(prog, kPhaseRebuild, 10, 30);
    std::shared_ptr<const detail::Folder> attached;
    std::unique_ptr<Conn> dst;
    int64_t mended = 0;
    const auto copyRows = [&](bool uniqueLive) {
      result.rowsFound = result.rowsKept = 0;
      keyViol.clear();
      problems.clear();
      written.clear();
      mended = 0;
      rows.restartWalk();
      dst.reset();
      tmp.clear();   // nothing of an earlier attempt is left
      std::vector<std::string> deferred;
      detail::createTableFile(tmp.path(), s, hash, t.name, &deferred, !uniqueLive);
      dst = std::make_unique<Conn>(tmp.path(), t.name);
      dst->exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF");
      const bool copyWhole = plain && !uniqueLive;
      if (copyWhole) {
        Stmt attach(dst->db(), "ATTACH DATABASE ? AS old");
        if (attach.ok()) bindAttached(attach.get(), t.path, attached);
        if (!attach.ok() || attach.step() != SQLITE_DONE) detail::throwSqlite(attach.rc(), dst->db(), t.name);
      }
      dst->exec("BEGIN");
      if (copyWhole) {
        dst->exec("INSERT INTO main.data SELECT * FROM old.data");
        written = rows.rids;
        result.rowsFound = result.rowsKept = static_cast<int64_t>(written.size());
        prog.report(kPhaseRebuild, 70);
      }
      std::string cols = "_rid", marks = "?";
      for (const auto& f : s.fields) {
        cols += ", " + quoteIdent(f.name);
        marks += ", ?";
      }
      Stmt ins(dst->db(), "INSERT INTO data(" + cols + ") VALUES(" + marks + ")");
      if (!ins.ok()) detail::throwSqlite(ins.rc(), dst->db(), t.name);

      for (const auto& [rid, vals] : rows.strays) {
        ++result.rowsFound;
        problems.push_back({rid, "Row stored under the id of another row (its own id is damaged).", vals});
      }
      std::vector<Value> vals;
      std::string why;
      const auto total = copyWhole ? 0 : static_cast<int64_t>(rows.rids.size());
      written.reserve(static_cast<size_t>(total));
      const auto nFields = static_cast<int>(s.fields.size());
      for (int64_t i = 0; i < total; ++i) {
        prog.report(kPhaseRebuild, i, total, 10, 70);
        const int64_t rid = rows.rids[i];
        sqlite3_stmt* stored = rows.walkTo(rid);
        bool asStored = stored != nullptr;
        for (int f = 0; f < nFields && asStored; ++f) asStored = fitsAsStored(s.fields[f], stored, f + 1);
        if (asStored) {
          // Every value goes over as it is stored.
          sqlite3_bind_int64(ins.get(), 1, rid);
          for (int f = 0; f < nFields; ++f) sqlite3_bind_value(ins.get(), f + 2, sqlite3_column_value(stored, f + 1));
          ++result.rowsFound;
        } else {
          const RowSource::Read r = stored ? rows.valuesOf(stored, vals) : rows.read(rid, vals, why);
          if (r != RowSource::Read::Missing) ++result.rowsFound;
          if (r == RowSource::Read::Missing) {
            problems.push_back({rid, "Row lost: " + why + ".", vals});
            continue;
          }
          if (r == RowSource::Read::Damaged) {
            problems.push_back({rid, "Row damaged: " + why + ".", vals});
            continue;
          }
          std::string bad;
          for (size_t f = 0; f < s.fields.size(); ++f) {
            Fit fit = checkValue(s.fields[f], vals[f]);
            if (fit.kind == Fit::Mended) ++mended;
            if (fit.kind == Fit::Bad && bad.empty()) bad = std::move(fit.text);
          }
          if (!bad.empty()) {
            problems.push_back({rid, "The " + bad + ".", vals});
            continue;
          }
          detail::bindValue(ins.get(), 1, rid);
          for (size_t f = 0; f < vals.size(); ++f) detail::bindValue(ins.get(), static_cast<int>(f) + 2, vals[f]);
        }
        const int rc = ins.step();
        if (rc == SQLITE_DONE) {
          ++result.rowsKept;
          written.push_back(rid);
        } else if ((rc & 0xff) == SQLITE_CONSTRAINT) {
          const std::string why = "Key violation (" + ins.message() + ").";
          if (asStored) rows.valuesOf(stored, vals);
          keyViol.push_back({rid, why, vals});
        } else {
          detail::throwSqlite(rc, dst->db(), t.name, "writing the rebuilt table");
        }
        ins.reset();
      }
      for (size_t i = 0; i < deferred.size(); ++i) {
        const int rc = sqlite3_exec(dst->db(), deferred[i].c_str(), nullptr, nullptr, nullptr);
        if ((rc & 0xff) == SQLITE_CONSTRAINT && !uniqueLive) return false;
        if (rc != SQLITE_OK) detail::throwSqlite(rc, dst->db(), t.name, "making the indexes of the rebuilt table");
        prog.report(kPhaseRebuild, static_cast<int64_t>(i) + 1, static_cast<int64_t>(deferred.size()), 70, 85);
      }
      return true;
    };
    if (!copyRows(damaged)) copyRows(true);
    dst->exec("COMMIT");
    dst->close();
    if (mended > 0)
      result.notes.push_back(std::to_string(mended) + (mended == 1 ? " text was" : " texts were") +
                             " not UTF-8; they are read as Latin-1.");
    src.close();   // ends the reading; nothing was written to the old file
  }

  // The new file must pass the check before it replaces anything: its
  // structure, and its rows against what was written (every row once more
  // when the old file was damaged or held rows that were taken out).
  damaged = damaged || !problems.empty();
  result.fileDamaged = damaged;
  prog.report(kPhaseRebuild, 85);
  {
    // The check's three phases make the rebuild's 85 to 95 percent.
    const MaintenanceProgress within = [&](int phase, int percent) {
      prog.report(kPhaseRebuild, 85 + (std::min(phase, 2) * 100 + percent) / 30);
      return true;
    };
    Progress checking(within);
    Findings check;
    const int64_t n = checkFile(tmp.path(), tmp.path(), t.name, nullptr, checking, check, damaged ? nullptr : &written);
    check.finish();
    if (check.level() != 0 || n != result.rowsKept) {
      std::string why = "it holds " + std::to_string(n) + " rows, not " + std::to_string(result.rowsKept);
      for (const auto& p : check.list)
        if (p.level > 0) {
          why = p.text;
          break;
        }
      throw CorruptTable(
          "The rebuilt " + t.name + " did not pass its check (" + why + "); the table is left as it was.", t.name);
    }
  }
  prog.report(kPhaseRebuild, 95);

  if (!keyViol.empty() && keyViolTable.empty())
    throw InvalidState("Rows of " + t.name + " violate its key and no key-violation table was given.", t.name);
  if ((!problems.empty() || result.rowsLost > 0) && problemTable.empty())
    throw InvalidState("Rows of " + t.name + " cannot be kept and no problem table was given.", t.name);
  result.keyViolations = static_cast<int64_t>(keyViol.size());
  result.problemRows = static_cast<int64_t>(problems.size());
  result.rowsBefore = result.rowsFound + result.rowsLost;
  if (const auto [named, held] = pageCounts(t.path); held > 0 && named > held)
    result.rowsBefore = std::max(result.rowsBefore, result.rowsFound * named / held);

  // Nothing has changed yet: the caller may still stop here.
  const RebuildPlan plan = decide ? decide(result) : RebuildPlan{};
  if (!plan.go) throw Aborted("The rebuild of " + t.name + " was cancelled; nothing was changed.", t.name);
  if (!plan.keepOldAs.empty() && locate(plan.keepOldAs, false).path == t.path)
    throw InvalidState("The old table cannot be kept under its own name.", t.name);

  // Rejected rows first, and the old file kept, so that none is lost should
  // the swap fail.
  addRejected(keyViolTable, t.name, s, s.passwordHash, keyViol);
  addRejected(problemTable, t.name, s, s.passwordHash, problems);
  if (!plan.keepOldAs.empty()) keepBackup(t, plan.keepOldAs);
  tmp.moveTo(t.path, t.name);
  prog.report(kPhaseRebuild, 100);
  return result;
}

PackResult Maintenance::pack(const std::string& tablePath) {
  const Located t = locate(tablePath, true);
  Hold hold;
  hold.take(t.folder, t.name, true);
  detail::removeLeftovers(t.folder, t.name);
  if (auto h = Session::instance().findHandle(t.path)) h->commitPending();
  PackResult r;
  r.sizeBefore = fileSize(t.path) + fileSize(t.path + "-journal");
  {
    Conn c(t.path, t.name);
    {
      const FileInfo info = readInfo(c.db(), t.name);
      if (!info.readable || !info.hasData || !info.hasMeta)
        throw CorruptTable(t.name + " is not a table file; it cannot be packed.", t.name);
    }
    c.exec("VACUUM");
  }
  r.sizeAfter = fileSize(t.path) + fileSize(t.path + "-journal");
  return r;
}

TableFacts Maintenance::facts(const std::string& tablePath) {
  const Located t = locate(tablePath, true);
  Conn c(t.path, t.name);
  const FileInfo info = readInfo(c.db(), t.name);
  if (!info.readable || !info.fieldsOk)
    throw CorruptTable("The structure of " + t.name + " cannot be read (" +
                           (!info.readable ? info.unreadableWhy : info.metaOk ? info.fieldsWhy : info.metaWhy) + ").",
                       t.name);
  TableFacts f;
  f.fieldCount = static_cast<int>(info.schema.fields.size());
  f.keyFieldCount = info.schema.keyFieldCount;
  f.indexCount = static_cast<int>(info.schema.indexes.size());
  f.formatVersion = info.format;
  for (const auto& d : info.schema.fields) {
    switch (d.type) {
      case FieldType::Alpha: f.recordSize += d.size; break;
      case FieldType::Short: f.recordSize += 2; break;
      case FieldType::Integer:
      case FieldType::Date:
      case FieldType::Time: f.recordSize += 4; break;
      case FieldType::Number:
      case FieldType::Money:
      case FieldType::DateTime: f.recordSize += 8; break;
      case FieldType::Logical: f.recordSize += 1; break;
      case FieldType::Memo:
      case FieldType::Graphic:
      case FieldType::Blob: f.recordSize += 10 + d.size; break;
    }
  }
  Stmt ps(c.db(), "PRAGMA page_size");
  if (ps.ok() && ps.step() == SQLITE_ROW) f.blockSize = static_cast<int>(ps.integer(0));
  return f;
}

}  // namespace dbe
