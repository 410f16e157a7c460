// Table files: creation, opening and checking, metadata, indexes and the
// write transactions of one SQLite file per table.
#include "platform/dbe/DbeInternal.h"

#include "platform/dbe/Folders.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/TestPoint.h"

#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <set>

namespace dbe::detail {

namespace {

// Statements run while a file is made or its indexes change.
void exec(sqlite3* db, const std::string& sql, const std::string& table) { execSimple(db, sql.c_str(), table); }

// Rules checked before any file is made: at least one field; no field with an empty name or the
// reserved name _rid; field names unique ignoring ASCII case; a key count from 0 to the number of
// fields; no Blob or Graphic field in the key or in an index; index names non-empty and unique
// ignoring case; and every indexed field present.
void validateSchema(const TableSchema& s, const std::string& table) {
  if (s.fields.empty()) throw InvalidState("A table needs at least one field.", table);
  std::set<std::string> names;
  for (const auto& f : s.fields) {
    if (f.name.empty()) throw InvalidState("A field of " + table + " has no name.", table);
    if (equalNoCase(f.name, "_rid")) throw InvalidState("The field name _rid is reserved.", table);
    // Names are stored upper-cased in the set, so "Name" and "NAME" count as the same name.
    if (!names.insert(upperAscii(f.name)).second)
      throw InvalidState("Field name " + f.name + " occurs twice in " + table + ".", table);
  }
  // The key fields are the first keyFieldCount fields of the schema.
  if (s.keyFieldCount < 0 || s.keyFieldCount > static_cast<int>(s.fields.size()))
    throw InvalidState("The key of " + table + " names more fields than the table has.", table);
  for (int i = 0; i < s.keyFieldCount; ++i) {
    const FieldType t = s.fields[i].type;
    if (t == FieldType::Blob || t == FieldType::Graphic)
      throw InvalidState("Field " + s.fields[i].name + " cannot be part of a key.", table);
  }
  std::set<std::string> indexNames;
  for (const auto& ix : s.indexes) {
    if (ix.name.empty()) throw InvalidState("A secondary index of " + table + " has no name.", table);
    if (!indexNames.insert(upperAscii(ix.name)).second)
      throw IndexExists("Index " + ix.name + " occurs twice in " + table + ".", table);
    if (ix.fields.empty()) throw InvalidState("Index " + ix.name + " has no fields.", table);
    for (const auto& fn : ix.fields) {
      bool found = false;
      for (const auto& f : s.fields)
        if (equalNoCase(f.name, fn)) {
          found = true;
          if (f.type == FieldType::Blob || f.type == FieldType::Graphic)
            throw InvalidState("Field " + f.name + " cannot be indexed.", table);
        }
      if (!found) throw FieldNotFound("Field '" + fn + "' not found in " + table + ".", table);
    }
  }
}

// Returns the schema's own definition, in its own spelling, for a name matched without regard to
// case; null when no field has that name.
const FieldDef* findDef(const TableSchema& s, std::string_view name) {
  for (const auto& f : s.fields)
    if (equalNoCase(f.name, name)) return &f;
  return nullptr;
}

std::string createIndexSql(const TableSchema& s, const IndexDef& def, const std::string& sqlName) {
  return std::string(def.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + quoteIdent(sqlName) + " ON data(" +
         indexColumnsSql(s, def) + ")";
}

// seq is one more than the highest seq present, so the first index gets 1 and indexes keep the
// order in which they were added; loadMetadata reads them back in that order.
void insertIndexMeta(sqlite3* db, const IndexDef& def, const std::string& sqlName, const std::string& table) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "INSERT INTO _dbe_indexes(seq, name, fields, is_unique, nocase, descending, sqlname) "
                              "VALUES((SELECT ifnull(max(seq),0)+1 FROM _dbe_indexes), ?, ?, ?, ?, ?, ?)",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) throwSqlite(rc, db, table);
  bindValue(st, 1, def.name);
  bindValue(st, 2, def.fieldsText());
  bindValue(st, 3, int64_t{def.unique});
  bindValue(st, 4, int64_t{def.caseInsensitive});
  bindValue(st, 5, int64_t{def.descending});
  bindValue(st, 6, sqlName);
  rc = sqlite3_step(st);
  sqlite3_finalize(st);
  // The extended error code is used so that throwSqlite sees the exact failure and not just its
  // primary class.
  if (rc != SQLITE_DONE) throwSqlite(sqlite3_extended_errcode(db), db, table);
}

std::string sqlIndexName(const std::string& name) { return "ix_" + name; }

}  // namespace

// Lists the index's columns, with COLLATE NOCASE or BINARY on text fields; names the schema does
// not know are skipped without an error.
std::string indexColumnsSql(const TableSchema& schema, const IndexDef& def) {
  std::string out;
  auto add = [&](const FieldDef& f, bool nocase) {
    if (!out.empty()) out += ", ";
    out += quoteIdent(f.name);
    if (isTextType(f.type)) out += nocase ? " COLLATE NOCASE" : " COLLATE BINARY";
  };
  for (const auto& name : def.fields)
    if (const FieldDef* f = findDef(schema, name)) add(*f, def.caseInsensitive);
  // A non-unique index gets the key fields it does not already name appended, binary-collated.
  // Example: with key (ID) and an index on (Name), the columns are Name followed by ID.
  if (!def.unique) {
    for (int i = 0; i < schema.keyFieldCount; ++i) {
      bool among = false;
      for (const auto& name : def.fields) among = among || equalNoCase(name, schema.fields[i].name);
      if (!among) add(schema.fields[i], false);
    }
  }
  return out;
}

namespace {

// Makes the tables, indexes and metadata rows of a table file from a schema
// in an open, empty database (inside the caller's transaction).
void makeTableObjects(sqlite3* db, const TableSchema& schema, const std::string& passwordHash,
                      const std::string& table, std::vector<std::string>* deferredIndexes, bool deferUnique) {
  int rc = SQLITE_OK;
  // Three metadata tables sit beside the data table: key/value settings, fields by position, and
  // secondary indexes.
  exec(db, "CREATE TABLE _dbe_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)", table);
  exec(db, "CREATE TABLE _dbe_fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
           "size INTEGER NOT NULL, required INTEGER NOT NULL)", table);
  exec(db, "CREATE TABLE _dbe_indexes(seq INTEGER PRIMARY KEY, name TEXT NOT NULL, fields TEXT NOT NULL, "
           "is_unique INTEGER NOT NULL, nocase INTEGER NOT NULL, descending INTEGER NOT NULL, sqlname TEXT NOT NULL)",
       table);
  // _rid is the INTEGER PRIMARY KEY, so it is SQLite's rowid; text columns are NOT NULL DEFAULT
  // '', which is why bindInsertRow binds an empty string rather than NULL to them.
  std::string create = "CREATE TABLE data(_rid INTEGER PRIMARY KEY";
  for (const auto& f : schema.fields) {
    create += ", " + quoteIdent(f.name) + " " + sqlTypeName(f.type);
    if (isTextType(f.type)) create += " NOT NULL DEFAULT ''";
  }
  create += ")";
  exec(db, create, table);

  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(db, "INSERT INTO _dbe_meta(key, value) VALUES(?, ?)", -1, &st, nullptr);
  if (rc != SQLITE_OK) throwSqlite(rc, db, table);
  auto meta = [&](const char* key, const std::string& value) {
    bindValue(st, 1, std::string(key));
    bindValue(st, 2, value);
    if (sqlite3_step(st) != SQLITE_DONE) {
      sqlite3_finalize(st);
      throwSqlite(sqlite3_extended_errcode(db), db, table);
    }
    sqlite3_reset(st);
  };
  // The name stored in the metadata drops the last extension, so "CUSTOMER.DB" is stored as
  // "CUSTOMER".
  std::string logical = table;
  if (const size_t dot = logical.rfind('.'); dot != std::string::npos) logical.resize(dot);
  meta("format", std::to_string(TableHandle::kFormatVersion));
  meta("name", logical);
  meta("key_fields", std::to_string(schema.keyFieldCount));
  // Only a protected schema stores the hash; any other table stores an empty value, which
  // loadMetadata reads as unprotected.
  meta("password", schema.passwordProtected ? passwordHash : std::string());
  sqlite3_finalize(st);

  rc = sqlite3_prepare_v2(db, "INSERT INTO _dbe_fields(pos, name, type, size, required) VALUES(?, ?, ?, ?, ?)", -1,
                          &st, nullptr);
  if (rc != SQLITE_OK) throwSqlite(rc, db, table);
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    const auto& f = schema.fields[i];
    bindValue(st, 1, static_cast<int64_t>(i));
    bindValue(st, 2, f.name);
    bindValue(st, 3, std::string(typeCode(f.type)));
    bindValue(st, 4, int64_t{f.size});
    bindValue(st, 5, int64_t{f.required});
    if (sqlite3_step(st) != SQLITE_DONE) {
      sqlite3_finalize(st);
      throwSqlite(sqlite3_extended_errcode(db), db, table);
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);

  // The primary index is always named pk and is binary-collated on every text key field;
  // loadMetadata treats its absence as corruption when the table has a key.
  if (schema.keyFieldCount > 0) {
    std::string cols;
    for (int i = 0; i < schema.keyFieldCount; ++i) {
      const auto& f = schema.fields[i];
      if (i) cols += ", ";
      cols += quoteIdent(f.name);
      if (isTextType(f.type)) cols += " COLLATE BINARY";
    }
    std::string create = "CREATE UNIQUE INDEX pk ON data(" + cols + ")";
    // Only with deferUnique is pk left to the caller as SQL text in deferredIndexes.
    if (deferredIndexes && deferUnique) deferredIndexes->push_back(std::move(create));
    else exec(db, create, table);
  }
  for (const auto& ix : schema.indexes) {
    IndexDef def = ix;
    // This dereferences findDef without a check, so the schema must already have passed
    // validateSchema; the index then records each field in the schema's own spelling.
    for (auto& fn : def.fields) fn = findDef(schema, fn)->name;
    std::string create = createIndexSql(schema, def, sqlIndexName(def.name));
    // A non-unique index is deferred whenever a list is given, a unique one only with deferUnique;
    // either way its metadata row is written now.
    if (deferredIndexes && (deferUnique || !def.unique)) deferredIndexes->push_back(std::move(create));
    else exec(db, create, table);
    insertIndexMeta(db, def, sqlIndexName(def.name), table);
  }
}

// The objects of a database's schema: type, name and defining text, sorted.
std::vector<std::array<std::string, 3>> schemaObjects(sqlite3* db, const std::string& table) {
  // Rows come out sorted on type, then name, then SQL text, so schemaDifference can use
  // binary_search on them.
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr);
  if (rc != SQLITE_OK) throwSqlite(rc, db, table);
  std::vector<std::array<std::string, 3>> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::array<std::string, 3> row;
    for (int i = 0; i < 3; ++i) {
      const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      row[static_cast<size_t>(i)] = v ? v : "";
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Builds in memory what createTableFile would make for the schema and compares it with the file's
// schema objects. An empty result means they match; otherwise the text names the first object that
// differs.
std::string schemaDifference(sqlite3* file, const TableSchema& schema, const std::string& table) {
  // What the engine makes for this schema, made again in memory.
  sqlite3* made = nullptr;
  if (sqlite3_open_v2(":memory:", &made, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(made);
    throw IoError("Cannot check the structure of " + table + ".", table);
  }
  std::vector<std::array<std::string, 3>> want;
  try {
    validateSchema(schema, table);
    // An empty password hash is passed because the password lives in a _dbe_meta row, not in the
    // schema objects that are compared.
    makeTableObjects(made, schema, std::string(), table, nullptr, false);
    want = schemaObjects(made, table);
  } catch (...) {
    sqlite3_close(made);
    throw;
  }
  sqlite3_close(made);
  const std::vector<std::array<std::string, 3>> have = schemaObjects(file, table);
  // An object of the file that has no exact match is reported either as defined differently, when
  // the engine makes an object of that type and name, or as foreign.
  for (const auto& object : have) {
    if (std::binary_search(want.begin(), want.end(), object)) continue;
    bool known = false;
    for (const auto& w : want) known = known || (w[0] == object[0] && w[1] == object[1]);
    return known ? "its " + object[0] + " " + object[1] + " is not defined as the table engine defines it"
                 : "it holds the " + object[0] + " " + object[1] + ", which the table engine never makes";
  }
  // Reached only when every object in the file matches; anything the engine would make that the
  // file lacks is then reported as missing.
  for (const auto& object : want)
    if (!std::binary_search(have.begin(), have.end(), object)) return "its " + object[0] + " " + object[1] + " is missing";
  return {};
}

// An empty tableName uses the file's base name for messages and for the stored name.
void createTableFile(const std::string& path, const TableSchema& schema, const std::string& passwordHash,
                     const std::string& tableName, std::vector<std::string>* deferredIndexes, bool deferUnique) {
  const std::string table = tableName.empty() ? baseName(path) : tableName;
  validateSchema(schema, table);
  sqlite3* db = nullptr;
  std::shared_ptr<const Folder> folder;
  // The flags include SQLITE_OPEN_CREATE, so a new file is made at path.
  int rc = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &db, &folder);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    throw IoError("Cannot create table file " + path + ".", table);
  }
  sqlite3_extended_result_codes(db, 1);
  try {
    // Everything is built inside one BEGIN IMMEDIATE transaction with a delete journal and full
    // sync, so a failure leaves no half-built objects to commit.
    execSimple(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN IMMEDIATE", table);
    makeTableObjects(db, schema, passwordHash, table, deferredIndexes, deferUnique);
    execSimple(db, "COMMIT", table);
  } catch (...) {
    sqlite3_close_v2(db);
    // On any failure the file is deleted again, then the error goes on to the caller.
    if (const FileIn in = fileIn(path)) in.folder->removeFile(in.name);
    throw;
  }
  // A failing close is still reported, since the file may not be finished on disk.
  if (sqlite3_close_v2(db) != SQLITE_OK) throw IoError("Cannot finish table file " + path + ".", table);
}

// Removes work files of the table whose name carries a process id, when the table name matches
// without regard to case and the folder reports that work file as ended; a folder that cannot be
// opened is skipped silently.
void removeLeftovers(const std::string& folder, const std::string& tableFile) {
  const auto dir = folderOf(folder);
  if (!dir) return;
  const std::string table = upperAscii(tableFile);
  for (const std::string& name : dir->files()) {
    std::string file;
    const long pid = sys::workNamePid(name, &file);
    if (pid > 0 && upperAscii(file) == table && dir->workFileEnded(name, pid)) dir->removeFile(name);
  }
}

// ---- TableHandle -----------------------------------------------------------------

namespace {
// Before SQLite's first use in the process: no count of its memory, so its
// allocations take no lock of their own (nothing here asks for the count).
const bool kSqliteConfigured = [] {
  // This runs during static initialisation, before SQLite is first used in the process, which this
  // setting requires.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  return true;
}();

}  // namespace

// owner_ records the creating process, so that the destructor can tell when it runs in a forked
// child.
TableHandle::TableHandle(const std::string& path) : path_(path), fileName_(baseName(path)), owner_(::getpid()) {
  lockName_ = upperAscii(fileName_);
  const FileIn in = fileIn(path);
  // A missing file raises TableNotFound before SQLite is involved; the open below has no CREATE
  // flag, so it never makes a file either.
  if (!in || !in.folder->isFile(in.name)) throw TableNotFound("Table " + fileName_ + " does not exist.", fileName_);
  int rc = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, &db_, &folder_);
  if (rc != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw IoError("Cannot open table " + fileName_ + ".", fileName_);
  }
  sqlite3_extended_result_codes(db_, 1);
  // The busy handler is installed before loadMetadata, so the metadata reads also wait for other
  // programs.
  installBusyHandler();
  try {
    loadMetadata();
    execSimple(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA; PRAGMA foreign_keys=OFF; "
                    "PRAGMA recursive_triggers=OFF; PRAGMA cache_size=-2048",
               fileName_);
    // The data_version statement is prepared once and kept for the life of the connection;
    // dataVersion steps it on every call.
    rc = sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersionStmt_, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  } catch (...) {
    // On failure the half-opened connection is closed and db_ cleared, so the destructor has
    // nothing left to close.
    sqlite3_finalize(dataVersionStmt_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

TableHandle::~TableHandle() {
  if (!db_) return;
  // A forked child must leave its parent's connection alone: closing it
  // could roll back or delete the parent's journal.
  if (::getpid() != owner_) return;
  // A transaction still open here, such as a bulk group, is committed; if that fails the error is
  // printed and the rows are rolled back, since a destructor cannot throw.
  if (txnOpen_) {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "dbe: could not save the last changes to %s: %s\n", fileName_.c_str(), sqlite3_errmsg(db_));
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  endTransaction();
  releaseKeptRowLocks();
  clearStatements();
  sqlite3_finalize(dataVersionStmt_);
  sqlite3_close_v2(db_);
}

// A file that cannot be opened gets companionLink's message when there is one; a plain
// SQLITE_ERROR is replaced by the connection's extended code so the thrown error is specific.
void TableHandle::fail(int rc, std::string_view what) const {
  if ((rc & 0xff) == SQLITE_CANTOPEN)
    if (std::string link = companionLink(folder_.get(), fileName_); !link.empty()) throw IoError(link, fileName_);
  throwSqlite(rc == SQLITE_ERROR && db_ ? sqlite3_extended_errcode(db_) : rc, db_, fileName_, what);
}

void TableHandle::loadMetadata() {
  auto corrupt = [&](const std::string& why) -> CorruptTable {
    return CorruptTable(fileName_ + " is not a usable table file: " + why + ".", fileName_);
  };
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM _dbe_meta", -1, &st, nullptr);
  // When the metadata cannot even be read, busy, locked, I/O, memory and open failures are passed
  // on as they are; only other failures mean the file is not a table file.
  if (rc != SQLITE_OK) {
    const int ext = sqlite3_extended_errcode(db_);
    if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED || (ext & 0xff) == SQLITE_IOERR ||
        (ext & 0xff) == SQLITE_NOMEM || (ext & 0xff) == SQLITE_CANTOPEN)
      fail(ext);
    throw corrupt((ext & 0xff) == SQLITE_NOTADB ? "the file is not a database" : "the table metadata is missing");
  }
  std::unordered_map<std::string, std::string> meta;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    meta[k ? k : ""] = v ? v : "";
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_));

  // An entry is a number only if it is a whole decimal string from 0 to 100000; a missing or empty
  // entry, trailing characters or a value out of range all count as corruption.
  auto number = [&](const char* key) -> int {
    auto it = meta.find(key);
    if (it == meta.end() || it->second.empty()) throw corrupt(std::string("no ") + key + " entry");
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    if (*end || v < 0 || v > 100000) throw corrupt(std::string("bad ") + key + " entry");
    return static_cast<int>(v);
  };
  const int format = number("format");
  // Older formats are accepted; only a format above kFormatVersion is refused.
  if (format > kFormatVersion)
    throw CorruptTable(fileName_ + " was written by a newer version of the table engine (format " +
                           std::to_string(format) + "); this program reads format " +
                           std::to_string(kFormatVersion) + " and older.",
                       fileName_);
  TableSchema s;
  s.keyFieldCount = number("key_fields");
  passwordHash_ = meta.count("password") ? meta["password"] : std::string();
  s.passwordProtected = !passwordHash_.empty();
  s.passwordHash = passwordHash_;

  rc = sqlite3_prepare_v2(db_, "SELECT name, type, size, required FROM _dbe_fields ORDER BY pos", -1, &st, nullptr);
  if (rc != SQLITE_OK) throw corrupt("the field list is missing");
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    FieldDef f;
    const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    f.name = n ? n : "";
    if (f.name.empty() || !t || !typeFromCode(t, f.type)) {
      sqlite3_finalize(st);
      throw corrupt("a field has no name or an unknown type");
    }
    f.size = sqlite3_column_int(st, 2);
    f.required = sqlite3_column_int(st, 3) != 0;
    s.fields.push_back(std::move(f));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_));
  // No fields, or a key count above the number of fields, means the field list is unusable.
  if (s.fields.empty() || s.keyFieldCount > static_cast<int>(s.fields.size())) throw corrupt("bad field list");

  rc = sqlite3_prepare_v2(db_, "SELECT name, fields, is_unique, nocase, descending, sqlname FROM _dbe_indexes ORDER BY seq",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) throw corrupt("the index list is missing");
  std::vector<std::string> sqlNames;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    IndexDef ix;
    const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* f = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    const auto* q = reinterpret_cast<const char*>(sqlite3_column_text(st, 5));
    ix.name = n ? n : "";
    ix.fields = splitFields(f ? f : "");
    ix.unique = sqlite3_column_int(st, 2) != 0;
    ix.caseInsensitive = sqlite3_column_int(st, 3) != 0;
    ix.descending = sqlite3_column_int(st, 4) != 0;
    s.indexes.push_back(std::move(ix));
    sqlNames.emplace_back(q ? q : "");
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_));

  // Every field a column of the data table, every index present in the file.
  std::string cols = "_rid";
  for (const auto& f : s.fields) cols += ", " + quoteIdent(f.name);
  // Preparing a LIMIT 0 select fails when any listed column is missing from data, which proves
  // that every field is a column without reading any rows.
  rc = sqlite3_prepare_v2(db_, ("SELECT " + cols + " FROM data LIMIT 0").c_str(), -1, &st, nullptr);
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) throw corrupt("the rows do not match the field list");
  std::set<std::string> present;
  rc = sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'index'", -1, &st, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  while (sqlite3_step(st) == SQLITE_ROW)
    present.insert(upperAscii(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
  sqlite3_finalize(st);
  if (s.keyFieldCount > 0 && !present.count("PK")) throw corrupt("the primary index is missing");
  indexes_.clear();
  for (size_t i = 0; i < s.indexes.size(); ++i) {
    if (!present.count(upperAscii(sqlNames[i]))) throw corrupt("index " + s.indexes[i].name + " is missing");
    IndexInfo info;
    info.def = s.indexes[i];
    info.sqlName = sqlNames[i];
    // Each index field is resolved to its position and rewritten in the schema's spelling;
    // fieldPos is parallel to def.fields.
    for (auto& fn : info.def.fields) {
      int pos = -1;
      for (size_t k = 0; k < s.fields.size(); ++k)
        if (equalNoCase(s.fields[k].name, fn)) pos = static_cast<int>(k);
      if (pos < 0) throw corrupt("index " + info.def.name + " names a missing field");
      fn = s.fields[pos].name;
      info.fieldPos.push_back(pos);
    }
    s.indexes[i].fields = info.def.fields;
    indexes_.push_back(std::move(info));
  }
  std::string names, marks;
  for (size_t i = 0; i < s.fields.size(); ++i) {
    names += (i ? ", " : "") + quoteIdent(s.fields[i].name);
    marks += i ? ", ?" : "?";
  }
  columnKinds_.clear();
  for (const auto& f : s.fields) {
    // Each column kind is taken from the first letter of sqlTypeName: 'I' gives 1, 'R' gives 2,
    // 'T' gives 3, anything else gives 0. bindInsertRow treats kind 3 as text.
    const char column = sqlTypeName(f.type)[0];
    columnKinds_.push_back(column == 'I' ? 1 : column == 'R' ? 2 : column == 'T' ? 3 : 0);
  }
  schema_ = std::move(s);
  selectCols_ = cols;
  // Row ids are never given twice: a new row's id follows the highest one
  // the table has held (deleted rows' ids are recorded in the header).
  insertSql_ = "INSERT INTO data(_rid, " + names +
               ") VALUES((SELECT max(ifnull((SELECT max(_rid) FROM data), 0), "
               "ifnull((SELECT CAST(value AS INTEGER) FROM _dbe_meta WHERE key = 'last_rid'), 0)) + 1), " +
               marks + ")";
  // With a NULL _rid, SQLite gives the new row the highest rowid plus one; insertRowStatement
  // picks this form only when that id is known to be the same as the full look-up's.
  insertNextSql_ = "INSERT INTO data(_rid, " + names + ") VALUES(NULL, " + marks + ")";
  rowByIdSql_ = "SELECT " + cols + " FROM data WHERE _rid = ?";
  // The cached statement pointers and the fast insert path are reset, since the SQL behind them
  // may have changed.
  insertSt_ = insertNextSt_ = rowByIdSt_ = nullptr;
  nextIdTxn_ = 0;
}

int TableHandle::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < schema_.fields.size(); ++i)
    if (equalNoCase(schema_.fields[i].name, name)) return static_cast<int>(i);
  return -1;
}

int TableHandle::indexIndex(std::string_view name) const {
  for (size_t i = 0; i < indexes_.size(); ++i)
    if (equalNoCase(indexes_[i].def.name, name)) return static_cast<int>(i);
  return -1;
}

// Finds the index whose fields begin with the given field list. Every exact match wins over every
// longer match, and within each pass the primary key comes first, answered by an empty name.
// Example: with key (A, B) and index X on (A), "A" gives X.
std::string TableHandle::indexNameForFields(std::string_view text) const {
  const auto want = splitFields(text);
  if (want.empty()) return {};
  auto matches = [&](const std::vector<std::string>& have, bool exact) {
    if (have.size() < want.size() || (exact && have.size() != want.size())) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (!equalNoCase(have[i], want[i])) return false;
    return true;
  };
  std::vector<std::string> pk;
  for (int i = 0; i < schema_.keyFieldCount; ++i) pk.push_back(schema_.fields[i].name);
  for (bool exact : {true, false}) {
    if (!pk.empty() && matches(pk, exact)) return {};
    for (const auto& ix : indexes_)
      if (matches(ix.def.fields, exact)) return ix.def.name;
  }
  // Reached only when no index, the primary one included, starts with the given fields; an empty
  // list has already returned an empty name.
  throw IndexNotFound("No index of " + fileName_ + " has the fields " + std::string(text) + ".", fileName_);
}

// Statements are cached by their SQL text and owned by stmts_; they stay valid until
// clearStatements, which tick and the index changes call.
sqlite3_stmt* TableHandle::prepare(const std::string& sql) {
  auto it = stmts_.find(sql);
  if (it != stmts_.end()) return it->second;
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                    nullptr);
  if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_));
  stmts_.emplace(sql, st);
  return st;
}

void TableHandle::clearStatements() {
  for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
  stmts_.clear();
  insertSt_ = insertNextSt_ = rowByIdSt_ = nullptr;
  insertBoundSt_ = nullptr;   // its bindings are not known (see bindInsertRow)
  // Every pointer taken from prepare is now dangling; stmtGen_ counts these clearings.
  ++stmtGen_;
}

sqlite3_stmt* TableHandle::insertRowStatement() {
  // In a write transaction nobody else writes the table, so once it has
  // inserted a row by the whole look-up (whose id is above every recorded
  // one) and recorded no deletion since, the next id is the highest plus one.
  if (nextIdTxn_ != 0 && nextIdTxn_ == openTxn()) {
    if (!insertNextSt_) insertNextSt_ = prepare(insertNextSql_);
    return insertNextSt_;
  }
  if (!insertSt_) insertSt_ = prepare(insertSql_);
  return insertSt_;
}

void TableHandle::noteRowInserted() { nextIdTxn_ = openTxn(); }

sqlite3_stmt* TableHandle::bindInsertRow(const std::vector<Value>& values) {
  sqlite3_stmt* st = insertRowStatement();
  const size_t count = columnKinds_.size();
  // Switching between the two insert statements, or a change in the number of columns, forgets
  // what was bound before.
  if (insertBoundSt_ != st || insertBound_.size() != count) {
    // A statement met for the first time: its bindings are not known.
    sqlite3_clear_bindings(st);
    insertBound_.assign(count, Bound::Null);
    insertBoundSt_ = st;
  }
  for (size_t i = 0; i < count; ++i) {
    const Value& v = values[i];
    const bool text = columnKinds_[i] == 3;
    Bound want = Bound::Value;
    // Alternative 0 of Value, and an empty string on a text column, become a tracked NULL or
    // empty-text binding; a parameter that already holds it is not bound again, while any other
    // value is rebound on every call.
    if (v.index() == 0) want = text ? Bound::EmptyText : Bound::Null;
    else if (text && v.index() == 3 && std::get<std::string>(v).empty()) want = Bound::EmptyText;
    if (want != Bound::Value && insertBound_[i] == want) continue;
    const int n = static_cast<int>(i) + 1;
    // Text columns get '' rather than NULL to keep their NOT NULL constraint.
    if (want == Bound::EmptyText) sqlite3_bind_text(st, n, "", 0, SQLITE_STATIC);
    else bindStored(st, n, v, text);
    insertBound_[i] = want;
  }
  return st;
}

// Resets whichever statement was bound last, so its bindings stay in place for the next row.
void TableHandle::resetInsert() {
  if (insertBoundSt_) sqlite3_reset(insertBoundSt_);
}

sqlite3_stmt* TableHandle::rowByIdStatement() {
  if (!rowByIdSt_) rowByIdSt_ = prepare(rowByIdSql_);
  return rowByIdSt_;
}

CoarseClock::time_point CoarseClock::now() noexcept {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  // CLOCK_MONOTONIC_COARSE is cheap to read but only as fine as the kernel's tick, so it suits the
  // age of a bulk group, not short waits.
  return time_point(duration(static_cast<rep>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec));
}

int64_t TableHandle::dataVersion() {
  {
    // The pragma's read transaction brings the pager's view up to date.
    StmtUse use(dataVersionStmt_);
    const int rc = sqlite3_step(dataVersionStmt_);
    if (rc != SQLITE_ROW) fail(sqlite3_extended_errcode(db_));
  }
  return readVersion();
}

int64_t TableHandle::readVersion() {
  // The pager's counter moves when a read finds the file changed and with
  // each commit of this connection's own. Should the library not answer,
  // every call gives a version of its own: nothing read is taken as current.
  unsigned int v = 0;
  // On failure unknownVersion_ is decremented, so each unanswered call returns a value of its own
  // that no earlier call returned.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return --unknownVersion_;
  return static_cast<int64_t>(v);
}

// The read transaction is dropped first because BEGIN IMMEDIATE cannot start inside it. After the
// commit the metadata is read again and schemaGen_ moves; on any error the changes are rolled back
// and the error goes on to the caller.
void TableHandle::changeIndexes(const std::function<void()>& body) {
  dropRead();
  execSimple(db_, "BEGIN IMMEDIATE", fileName_);
  try {
    body();
    execSimple(db_, "COMMIT", fileName_);
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  loadMetadata();
  ++schemaGen_;
  noteWrite();
}

// Pending rows are saved first, so the index change runs in a transaction of its own; the
// statements are cleared afterwards, because loadMetadata has rebuilt the SQL they came from.
void TableHandle::addIndex(const IndexDef& def) {
  tick();
  commitPending();
  const std::string sqlName = sqlIndexName(def.name);
  changeIndexes([&] {
    exec(db_, createIndexSql(schema_, def, sqlName), fileName_);
    insertIndexMeta(db_, def, sqlName, fileName_);
  });
  clearStatements();
}

void TableHandle::deleteIndex(std::string_view name) {
  const int ix = indexIndex(name);
  if (ix < 0) throw IndexNotFound("Index " + std::string(name) + " does not exist on " + fileName_ + ".", fileName_);
  commitPending();
  clearStatements();
  // The SQL name is copied out of indexes_ because loadMetadata rebuilds that vector.
  const std::string sqlName = indexes_[ix].sqlName;
  changeIndexes([&] {
    exec(db_, "DROP INDEX " + quoteIdent(sqlName), fileName_);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, "DELETE FROM _dbe_indexes WHERE sqlname = ?", -1, &st, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    bindValue(st, 1, sqlName);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(sqlite3_extended_errcode(db_));
  });
}

// Every secondary index and its metadata are replaced by defs; pk is left as it is, and each new
// index is built from schema_'s fields.
void TableHandle::replaceIndexes(const std::vector<IndexDef>& defs) {
  tick();
  commitPending();
  clearStatements();
  changeIndexes([&] {
    for (const auto& ix : indexes_) exec(db_, "DROP INDEX IF EXISTS " + quoteIdent(ix.sqlName), fileName_);
    exec(db_, "DELETE FROM _dbe_indexes", fileName_);
    for (const auto& def : defs) {
      const std::string sqlName = sqlIndexName(def.name);
      exec(db_, createIndexSql(schema_, def, sqlName), fileName_);
      insertIndexMeta(db_, def, sqlName, fileName_);
    }
  });
}

// ---- write transactions ---------------------------------------------------------------

namespace {

// Waits for other programs in short sleeps, so that a write gets in as soon
// as the table is free; a writer marks itself waiting (see yieldToWaiters).
int onBusy(void* ctx, int count) { return static_cast<TableHandle*>(ctx)->busyWait(count); }

std::string rowsText(int64_t n) { return std::to_string(n) + (n == 1 ? " row was" : " rows were") + " not saved"; }

}  // namespace

void TableHandle::installBusyHandler() { sqlite3_busy_handler(db_, &onBusy, this); }

// Called by SQLite with the attempt count; 0 gives up and lets the statement fail as busy. The
// wait is timed from attempt 0, and a writer marks itself waiting so that readers and bulk groups
// can let it in.
int TableHandle::busyWait(int count) {
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    busyStart_ = now;
    if (writing_) setWaitMark(true);
  }
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - busyStart_).count();
  const int timeout = Session::instance().busyTimeout();
  // During a commit each busy wait is capped at 100 ms (with the default 5000 ms timeout, 100 ms);
  // commitNow then retries COMMIT itself until commitWait runs out.
  if (waited >= (shortWaits_ ? std::min(timeout, 100) : timeout)) return 0;
  ::usleep(waited < 100 ? 1000 : 4000);
  return 1;
}

// Does nothing when the mark is already in the requested state; a failure of the lock manager is
// ignored, and the mark is still taken as set.
void TableHandle::setWaitMark(bool on) {
  if (on == waitMarked_) return;
  waitMarked_ = on;
  try {
    LockManager::forFolder(dirName(path_)).markWaiting(lockName_, on, bulkDepth_ > 0);
  } catch (const Error&) {
  }
}

// Polls every 0.5 ms for at most 100 ms while other programs wait, so that a waiting writer can
// take the table between two bulk commits.
void TableHandle::yieldToWaiters() {
  const auto start = std::chrono::steady_clock::now();
  while (othersWaiting() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100)) ::usleep(500);
}

void TableHandle::beginWrite() {
  if (txnOpen_) return;
  // committing_ is set only while the wait hook runs, so a write started from inside the hook is
  // refused here.
  if (committing_)
    throw TableBusy(fileName_ + " is saving changes; try again in a moment.", fileName_);
  dropRead();
  writing_ = true;
  // BEGIN IMMEDIATE takes the write lock now, so writing_ is set for busyWait while it may wait,
  // and cleared afterwards.
  const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  writing_ = false;
  setWaitMark(false);
  if (rc != SQLITE_OK) fail(sqlite3_extended_errcode(db_), "start of a write");
  txnOpen_ = true;
  // txnSerial_ moves with every transaction, which makes each value of openTxn unique to one
  // transaction.
  ++txnSerial_;
  pendingRows_ = 0;
  waitAskedAt_ = 0;
  notedRid_ = 0;
  txnStart_ = CoarseClock::now();
  // A bulk group holds all rows with one lock while nobody else holds one,
  // instead of one lock per row written (each kept until the commit).
  if (bulkDepth_ > 0) {
    try {
      if (!lockManager_) lockManager_ = &LockManager::forFolder(dirName(path_));
      // If the lock manager fails, the group goes on with per-row locks, as allRowsLocked_ stays
      // false.
      allRowsLocked_ = lockManager_->lockAllRecords(lockName_);
    } catch (const Error&) {
      allRowsLocked_ = false;
    }
  }
}

// Returns 0 when SQLite has already ended the transaction on its own, such as after an error.
uint64_t TableHandle::openTxn() const { return txnOpen_ && !sqlite3_get_autocommit(db_) ? txnSerial_ : 0; }

void TableHandle::endWrite(bool ok) {
  noteWrite();
  if (!txnOpen_) return;
  // A transaction SQLite rolled back on its own takes every pending row with it; in a bulk group
  // they are counted as lost for endBulk.
  if (sqlite3_get_autocommit(db_)) {  // SQLite rolled the transaction back after an error
    if (bulkDepth_ > 0) bulkLost_ += pendingRows_;
    txnOpen_ = false;
    pendingRows_ = 0;
    endTransaction();
    return;
  }
  // In a bulk group the row is only counted, and tick decides whether to commit; outside one each
  // write commits at once or is rolled back.
  if (bulkDepth_ > 0) {
    if (ok) ++pendingRows_;
    tick();
    return;
  }
  if (!ok) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    txnOpen_ = false;
    pendingRows_ = 0;
    endTransaction();
    return;
  }
  ++pendingRows_;
  commitNow();
}

// Inside a bulk group whose transaction SQLite kept, the group stays open and nothing counts as
// lost; rows are lost only when SQLite itself rolled the transaction back.
void TableHandle::failWrite(int rc, std::string_view what) {
  // SQLite's message for the failing statement, before a rollback replaces it.
  const std::string message = sqlite3_errmsg(db_);
  int64_t lost = 0;
  noteWrite();
  if (txnOpen_) {
    if (sqlite3_get_autocommit(db_)) {
      lost = bulkDepth_ > 0 ? pendingRows_ : 0;
      txnOpen_ = false;
      pendingRows_ = 0;
      endTransaction();
    } else if (bulkDepth_ == 0) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      txnOpen_ = false;
      pendingRows_ = 0;
      endTransaction();
    }
  }
  std::string context(what);
  if (lost > 0) {
    bulkLost_ += lost;
    bulkLostCode_ = rc;
    bulkLostText_ = message;
    // One bracket level in the message: the table's own text puts this in brackets.
    context += ": " + std::to_string(lost) + (lost == 1 ? " row" : " rows") + " written since the last save " +
               (lost == 1 ? "was" : "were") + " not saved";
  }
  if ((rc & 0xff) == SQLITE_CANTOPEN) {
    if (std::string link = companionLink(folder_.get(), fileName_); !link.empty()) {
      IoError e(link, fileName_);
      e.setRowsNotSaved(lost);
      throw e;
    }
  }
  // The error carries the number of lost rows as well as SQLite's own message.
  throwSqliteText(rc, message, fileName_, context, lost);
}

// Commits the open transaction. A commit that meets readers of other
// programs stays pending (SQLite keeps it open) and is tried again until
// they are done or Session::commitWait() has passed; only then is it rolled
// back, and the error names how many rows were not saved.
void TableHandle::commitNow() {
  if (!txnOpen_ || committing_) return;
  testpoint::reach("dbe.commit");
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(Session::instance().commitWait());
  writing_ = true;
  shortWaits_ = true;
  int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  // Retries only while the commit is busy or locked, SQLite still holds the transaction, and
  // commitWait has not passed.
  while (((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) && !sqlite3_get_autocommit(db_) &&
         std::chrono::steady_clock::now() - start < limit) {
    // The wait hook runs with committing_ set, so beginWrite refuses writes to this table from
    // inside it; anything the hook throws is swallowed so the commit can go on.
    committing_ = true;
    try {
      Session::instance().callWaitHook();
    } catch (...) {
    }
    committing_ = false;
    rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  writing_ = false;
  shortWaits_ = false;
  setWaitMark(false);
  if (rc != SQLITE_OK) {
    const int ext = sqlite3_extended_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    const int64_t lost = pendingRows_;
    // Rolls back only if SQLite still holds the transaction; all pending rows are counted as lost.
    // Example: one row gives "the 1 row was not saved".
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    txnOpen_ = false;
    pendingRows_ = 0;
    noteWrite();
    endTransaction();
    if (bulkDepth_ > 0) {
      bulkLost_ += lost;
      bulkLostCode_ = ext;
      bulkLostText_ = message;
    }
    throwSqliteText(ext, message, fileName_, "saving changes: the " + rowsText(lost), lost);
  }
  txnOpen_ = false;
  pendingRows_ = 0;
  endTransaction();
  // After a bulk commit other programs waiting to write get a short chance to take the table.
  if (bulkDepth_ > 0) yieldToWaiters();
}

void TableHandle::endTransaction() {
  // Row locks held for the transaction are released one by one, and a failed unlock does not stop
  // the rest; the lock on all rows of a bulk group is released last.
  auto held = std::move(heldLocks_);
  heldLocks_.clear();
  for (const auto& [key, folder] : held) {
    try {
      LockManager::forFolder(folder).unlockRecord(lockName_, key);
    } catch (...) {
    }
  }
  if (allRowsLocked_) {
    allRowsLocked_ = false;
    try {
      lockManager_->unlockAllRecords(lockName_);
    } catch (...) {
    }
  }
}

void TableHandle::holdRowLock(const std::string& folder, const std::string& key) {
  heldLocks_.emplace(key, folder);
}

// Forgets a lock held for the transaction or kept without unlocking it, and returns whether one
// was there.
bool TableHandle::takeRowLock(const std::string& key) {
  return heldLocks_.erase(key) > 0 || keptLocks_.erase(key) > 0;
}

// Kept locks outlive the transaction; they are released only by releaseKeptRowLocks, which the
// destructor calls.
void TableHandle::keepRowLock(const std::string& folder, const std::string& key) {
  keptLocks_.emplace(key, folder);
}

void TableHandle::releaseKeptRowLocks() {
  auto kept = std::move(keptLocks_);
  keptLocks_.clear();
  for (const auto& [key, folder] : kept) {
    try {
      LockManager::forFolder(folder).unlockRecord(lockName_, key);
    } catch (...) {
    }
  }
}

void TableHandle::noteDeletedRow(int64_t rid) {
  // After a delete the recorded last_rid may be above the table's highest row, so the NULL-rowid
  // insert could reuse an id.
  nextIdTxn_ = 0;   // the recorded id may now be above the table's highest
  // Within one transaction nobody else writes the header: a row id at or
  // below one already recorded there changes nothing.
  if (txnOpen_ && rid <= notedRid_) return;
  // In a transaction the highest id the table still holds is recorded with
  // it, so that the rows deleted after it need no write of their own. An id
  // still in use changes nothing there: new rows follow it anyway.
  int64_t noted = rid;
  if (txnOpen_) {
    // Example: in a transaction, deleting id 5 while id 20 remains records 20, so later deletes of
    // ids up to 20 in the same transaction skip the write.
    sqlite3_stmt* highest = prepare("SELECT max(_rid) FROM data");
    StmtUse use(highest);
    if (sqlite3_step(highest) == SQLITE_ROW) noted = std::max<int64_t>(noted, sqlite3_column_int64(highest, 0));
  }
  // last_rid only ever grows: the stored value is the larger of the old one and the new one.
  sqlite3_stmt* st = prepare(
      "INSERT OR REPLACE INTO _dbe_meta(key, value) SELECT 'last_rid', "
      "max(?1, ifnull((SELECT CAST(value AS INTEGER) FROM _dbe_meta WHERE key = 'last_rid'), 0))");
  StmtUse use(st);
  sqlite3_bind_int64(st, 1, noted);
  if (sqlite3_step(st) != SQLITE_DONE) failWrite(sqlite3_extended_errcode(db_), "deleting");
  if (txnOpen_) notedRid_ = noted;
}

void TableHandle::tick() {
  // Statements differ by filter and range shape; drop them all now and then
  // (here no statement is in use).
  if (stmts_.size() > 1000) clearStatements();
  if (!txnOpen_) return;
  if (bulkDepth_ == 0) {
    commitNow();
    return;
  }
  const auto age = CoarseClock::now() - txnStart_;
  // A bulk group commits once it holds kBulkRows rows or is kBulkMs old.
  if (pendingRows_ >= kBulkRows || age >= std::chrono::milliseconds(kBulkMs)) {
    commitNow();
  } else if (pendingRows_ > 0 && pendingRows_ % 32 == 0 && pendingRows_ != waitAskedAt_) {
    // Every 32 rows (once: a row passes here up to three times) the group
    // asks whether another program waits to write; if one does, the group
    // is saved now to let it in. Another program's bulk group waits for the
    // group's end: two bulk writers take turns in whole groups.
    waitAskedAt_ = pendingRows_;
    // Asks with bulkToo false, so only waiting writers outside bulk groups make the group commit
    // early.
    if (othersWaiting(false)) commitNow();
  }
}

// Any error of the lock manager counts as nobody waiting.
bool TableHandle::othersWaiting(bool bulkToo) {
  try {
    if (!lockManager_) lockManager_ = &LockManager::forFolder(dirName(path_));
    return lockManager_->othersWaiting(lockName_, bulkToo);
  } catch (const Error&) {
    return false;
  }
}

// Read scopes nest: only the outermost opens a read transaction, and only its end drops it.
void TableHandle::beginReadScope() {
  if (readDepth_++ == 0) yieldRead();
}

void TableHandle::endReadScope() {
  if (readDepth_ == 0) return;
  if (--readDepth_ == 0) dropRead();
}

// Has no effect outside a read scope or inside a write. A read transaction older than
// kReadScopeMs, or one that sees a writer waiting (checked at most every 5 ms), is ended; a new
// one is then begun unless SQLite still holds a transaction.
void TableHandle::yieldRead() {
  if (readDepth_ == 0 || txnOpen_) return;
  const auto now = std::chrono::steady_clock::now();
  if (readTxn_) {
    bool drop = now - readSince_ >= std::chrono::milliseconds(kReadScopeMs);
    // Whether another program waits to write: asked every few milliseconds.
    if (!drop && now - readChecked_ >= std::chrono::milliseconds(5)) {
      readChecked_ = now;
      drop = othersWaiting();
    }
    if (drop) dropRead();
  }
  if (readTxn_ || !sqlite3_get_autocommit(db_)) return;
  // The shared lock is taken by the first statement and kept until dropRead.
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  readTxn_ = true;
  readSince_ = readChecked_ = now;
}

void TableHandle::dropRead() {
  if (!readTxn_) return;
  readTxn_ = false;
  // COMMIT runs only when SQLite still holds the transaction.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

void TableHandle::beginBulk() {
  // Only the outermost beginBulk sets the cache to 64 MiB and clears the lost-row record of the
  // previous run.
  if (bulkDepth_++ == 0) {
    // A bulk group's changed pages stay in memory instead of spilling to the
    // file (a spill writes them twice and keeps readers out until the
    // commit): a group of 10,000 rows spread over a table of six indexes
    // changes well over 16 MB of pages. Outside one the cache stays small (a
    // walk's pages are read into buffers the processor's cache still holds).
    execSimple(db_, "PRAGMA cache_size=-65536", fileName_);
    bulkLost_ = 0;
    bulkLostCode_ = 0;
    bulkLostText_.clear();
  }
}

void TableHandle::endBulk() {
  if (bulkDepth_ == 0) return;
  if (bulkDepth_ > 1) {
    --bulkDepth_;
    return;
  }
  // The guard resets the depth and the 2 MiB cache even when commitNow throws.
  struct Leave {
    int& depth;
    sqlite3* db;
    ~Leave() {
      depth = 0;
      sqlite3_exec(db, "PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    }
  } leave{bulkDepth_, db_};
  commitNow();
  // Rows lost at any point in the run are reported once, here, with the code and text of the last
  // failure, or SQLITE_ERROR when no code was recorded.
  if (bulkLost_ > 0) {
    const int64_t lost = bulkLost_;
    bulkLost_ = 0;
    throwSqliteText(bulkLostCode_ ? bulkLostCode_ : SQLITE_ERROR, bulkLostText_, fileName_,
                    "the " + rowsText(lost) + " in this run", 0);
  }
}

void TableHandle::commitPending() { commitNow(); }

}  // namespace dbe::detail
