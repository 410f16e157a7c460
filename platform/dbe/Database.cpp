// A data folder and its tables.
#include "platform/dbe/Database.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/Folders.h"
#include "platform/dbe/LocalSql.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/TableFileCheck.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace dbe {

using detail::baseName;
using detail::equalNoCase;
using detail::upperAscii;

namespace {

// Case-insensitive glob match (ASCII letters only) where '*' matches any run of characters and '?'
// matches any one character. On a mismatch it backtracks to the last '*' and lets that star absorb
// one more character of the name. For example, with "*.db" against "CONTACT.DB", the star grows
// until ".DB" lines up with ".db". An empty name matches only a pattern made of stars.
bool globMatch(std::string_view pat, std::string_view name) {
  // starP is the position of the last '*' seen, or npos when there is none; starN is the name
  // position that star is currently taken to end at.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  auto eq = [](char a, char b) {
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    return a == b;
  };
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || eq(pat[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // Backtrack: resume just after the star, and let the star cover one more character of the
      // name.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// The regular files of the folder (links are not tables).
std::vector<std::string> listFiles(const std::string& folder) {
  // A folder that cannot be opened yields an empty list, not an error.
  const auto dir = detail::folderOf(folder);
  return dir ? dir->files() : std::vector<std::string>();
}

// The file name a table name stands for: an extension-less name means its .DB file.
std::string fileNameOf(std::string_view table) {
  // Any leading path is dropped. "contact" becomes "contact.DB", while "contact.db" and
  // "NOTES.TXT" are kept as given.
  std::string base = baseName(table);
  if (base.find('.') == std::string::npos) base += ".DB";
  return base;
}

// The suffix is compared without regard to case, so "x.DB-WAL" ends with "-wal".
bool endsWithNoCase(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && equalNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// Holds a table in the lock manager for the length of a scope.
class TableHold {
 public:
  // The lock is taken in the constructor. If acquireTable throws, the object never exists and its
  // destructor never releases anything. Copies are deleted so the same hold cannot be released
  // twice.
  TableHold(const std::string& folder, const std::string& table, bool exclusive)
      : lm_(LockManager::forFolder(folder)), table_(table), exclusive_(exclusive) {
    lm_.acquireTable(table_, exclusive_);
  }
  ~TableHold() { lm_.releaseTable(table_, exclusive_); }
  TableHold(const TableHold&) = delete;
  TableHold& operator=(const TableHold&) = delete;

 private:
  // A reference is kept because the destructor must release through the same manager that
  // acquired.
  LockManager& lm_;
  std::string table_;
  bool exclusive_;
};

}  // namespace

NameHold::NameHold(std::string folder, std::string name, bool exclusive)
    : folder_(std::move(folder)), name_(std::move(name)), exclusive_(exclusive) {
  // The hold is taken at construction and released only by the destructor.
  LockManager::forFolder(folder_).acquireName(name_, exclusive_);
}

NameHold::NameHold(NameHold&& other) noexcept
    : folder_(std::move(other.folder_)), name_(std::move(other.name_)), exclusive_(other.exclusive_) {
  // Emptying the moved-from name makes its destructor skip the release, so the hold is given back
  // once.
  other.name_.clear();
}

NameHold::~NameHold() {
  if (!name_.empty()) LockManager::forFolder(folder_).releaseName(name_, exclusive_);
}

NameHold Database::holdName(std::string_view name, bool exclusive) {
  return NameHold(folder_, std::string(name), exclusive);
}

// ---- BulkScope ------------------------------------------------------------------

BulkScope::BulkScope(std::shared_ptr<detail::TableHandle> h) : h_(std::move(h)) { h_->beginBulk(); }
// Moving the shared_ptr leaves other.h_ null, so the moved-from scope's destructor returns at
// once.
BulkScope::BulkScope(BulkScope&& other) noexcept : h_(std::move(other.h_)) {}

// A destructor must not throw, so a failing endBulk is only reported on stderr here. Callers who
// need the error call end() instead.
BulkScope::~BulkScope() {
  if (!h_) return;
  try {
    h_->endBulk();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbe: %s\n", e.what());
  }
}

// After end() the handle is gone, so this does nothing.
void BulkScope::commit() {
  if (h_) h_->commitPending();
}

int BulkScope::pendingRows() const { return h_ ? h_->pendingRows() : 0; }

void BulkScope::end() {
  if (!h_) return;
  // The handle is taken out before endBulk runs. Even if endBulk throws, the destructor then finds
  // h_ null and does not end the bulk a second time.
  auto h = std::move(h_);
  h->endBulk();
}

// ---- Database ----------------------------------------------------------------------

Database::Database(std::string folder) : folder_(std::move(folder)) {
  // Opened now, once: the folder's name may lead elsewhere later.
  detail::folderOf(folder_);
}
Database::~Database() = default;

// The lock file, SQLite's "-journal", "-wal" and "-shm" side files, and dot files are skipped
// before matching. The result is sorted by plain byte order, so upper case sorts before lower
// case.
std::vector<std::string> Database::tableNames(std::string_view pattern) const {
  std::vector<std::string> out;
  for (auto& name : listFiles(folder_)) {
    if (equalNoCase(name, LockManager::kLockFileName)) continue;
    if (endsWithNoCase(name, "-journal") || endsWithNoCase(name, "-wal") || endsWithNoCase(name, "-shm")) continue;
    if (!name.empty() && name[0] == '.') continue;
    if (globMatch(pattern, name)) out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Lookup runs in three steps: a stat of the upper-cased name in the folder already opened for
// folder_, then the same stat through folderOf, then a case-insensitive scan. For example,
// "contact" looks for "CONTACT.DB"; if the disk holds "Contact.db", only the scan finds it, and
// the path keeps the disk's spelling.
std::string Database::tablePath(std::string_view table) const {
  const std::string want = fileNameOf(table);
  // Nearly always the file bears the upper-case name the engine gives it:
  // one stat instead of a look at every file of the folder. It is looked
  // for in the folder opened for the name without asking first whether that
  // folder has been removed: a removed folder holds no file.
  const std::string upper = upperAscii(want);
  if (const auto opened = detail::openedFolder(folder_); opened && opened->isFile(upper)) return folder_ + "/" + upper;
  const auto dir = detail::folderOf(folder_);
  // No folder means no table, so "" is returned rather than an error.
  if (!dir) return {};
  if (dir->isFile(upper)) return folder_ + "/" + upper;
  for (const auto& name : dir->files())
    if (equalNoCase(name, want)) return folder_ + "/" + name;
  return {};
}

bool Database::tableExists(std::string_view table) const { return !tablePath(table).empty(); }

// Both the message and the error carry the file name as fileNameOf gives it, e.g. "contact.DB",
// not upper-cased.
std::string Database::resolve(std::string_view table) const {
  std::string p = tablePath(table);
  if (p.empty()) throw TableNotFound("Table " + fileNameOf(table) + " does not exist in " + folder_ + ".", fileNameOf(table));
  return p;
}

// An existing file keeps its spelling; otherwise the name is upper-cased, e.g. "contact" becomes
// folder_ + "/CONTACT.DB".
std::string Database::newTablePath(std::string_view table) const {
  std::string p = tablePath(table);
  return p.empty() ? folder_ + "/" + upperAscii(fileNameOf(table)) : p;
}

TableSchema Database::schema(std::string_view table) const {
  auto h = Session::instance().handle(resolve(table));
  return h->schema();
}

// Names come in the order the schema lists its indexes.
std::vector<std::string> Database::indexNames(std::string_view table) const {
  std::vector<std::string> out;
  for (const auto& ix : schema(table).indexes) out.push_back(ix.name);
  return out;
}

namespace {

// The definition checked against the table, with the field names as the table spells them.
IndexDef canonicalIndex(const detail::TableHandle& h, const IndexDef& def, const std::string& file) {
  if (def.name.empty()) throw InvalidState("An index needs a name.", file);
  if (def.primary) throw Unsupported("The primary index is made with the table.", file);
  if (def.fields.empty()) throw InvalidState("Index " + def.name + " has no fields.", file);
  IndexDef canon = def;
  for (auto& fn : canon.fields) {
    const int pos = h.fieldIndex(fn);
    if (pos < 0) throw FieldNotFound("Field '" + fn + "' not found in " + file + ".", file);
    const FieldType t = h.fields()[pos].type;
    if (t == FieldType::Blob || t == FieldType::Graphic)
      throw InvalidState("Field " + fn + " cannot be indexed.", file);
    fn = h.fields()[pos].name;
  }
  return canon;
}

}  // namespace

void Database::addIndex(std::string_view table, const IndexDef& def) {
  const std::string path = resolve(table);
  const std::string file = baseName(path);
  // The name is checked before the exclusive hold is taken, so a nameless definition fails without
  // waiting for the table.
  if (def.name.empty()) throw InvalidState("An index needs a name.", file);
  // Holds are keyed by the upper-cased file name everywhere in this file, so different spellings
  // of a table share one lock.
  TableHold hold(folder_, upperAscii(file), true);
  auto h = Session::instance().handle(path);
  if (h->indexIndex(def.name) >= 0)
    throw IndexExists("Index " + def.name + " already exists on " + file + ".", file);
  h->addIndex(canonicalIndex(*h, def, file));
}

// Every definition is checked and canonicalized before replaceIndexes is called. A bad or repeated
// one throws while the table still has its old indexes.
void Database::replaceIndexes(std::string_view table, const std::vector<IndexDef>& defs) {
  const std::string path = resolve(table);
  const std::string file = baseName(path);
  TableHold hold(folder_, upperAscii(file), true);
  auto h = Session::instance().handle(path);
  std::vector<IndexDef> canon;
  for (const auto& def : defs) {
    // Repeated names are compared without regard to case, e.g. "ByName" and "BYNAME" count as the
    // same index.
    for (const auto& seen : canon)
      if (equalNoCase(seen.name, def.name))
        throw IndexExists("Index " + def.name + " is given twice for " + file + ".", file);
    canon.push_back(canonicalIndex(*h, def, file));
  }
  h->replaceIndexes(canon);
}

void Database::deleteIndex(std::string_view table, std::string_view index) {
  const std::string path = resolve(table);
  const std::string file = baseName(path);
  TableHold hold(folder_, upperAscii(file), true);
  auto h = Session::instance().handle(path);
  h->deleteIndex(index);
}

// The table must not be open in this program's session, and an existing file is refused unless
// replace is set. The new file is built under a work name and renamed over the target, so readers
// never see a half-made table.
void Database::createTable(std::string_view table, const TableSchema& schema, bool replace) {
  const std::string path = newTablePath(table);
  const std::string file = baseName(path);
  struct stat sb {};
  const detail::FileIn in = detail::fileIn(path);
  const bool exists = in && in.folder->entryStatus(in.name, sb);
  if (exists && !replace) throw InvalidState("Table " + file + " already exists.", file);
  // A clear-text password is hashed; otherwise the given hash is used as is. The hash is written
  // only when passwordProtected is set.
  std::string hash = schema.password.empty() ? schema.passwordHash : tablePasswordHash(schema.password);
  if (schema.passwordProtected && hash.empty())
    throw InvalidState("A protected table needs a password.", file);
  if (Session::instance().findHandle(path))
    throw TableBusy("Table " + file + " is open in this program; close it first.", file);
  TableHold hold(folder_, upperAscii(file), true);
  // A new file beside the table, made new through the folder opened once;
  // put in place whole (a journal a crashed writer left beside the old file
  // is removed first: it must not be applied to the new one).
  detail::WorkFile tmp(detail::dirName(path), file, "new", file);
  detail::createTableFile(tmp.path(), schema, schema.passwordProtected ? hash : std::string(), file);
  tmp.moveTo(file, file);
}

// Only a shared hold is taken, so other holders of the table are not shut out.
void Database::emptyTable(std::string_view table) {
  const std::string path = resolve(table);
  TableHold hold(folder_, upperAscii(baseName(path)), false);
  auto h = Session::instance().handle(path);
  h->tick();
  h->beginWrite();
  int64_t last = 0;
  {
    // ifnull turns the max of an empty table into 0, and then no row is noted as deleted.
    sqlite3_stmt* st = h->prepare("SELECT ifnull(max(_rid), 0) FROM data");
    detail::StmtUse use(st);
    if (sqlite3_step(st) != SQLITE_ROW) h->failWrite(sqlite3_extended_errcode(h->db()), "emptying the table");
    last = sqlite3_column_int64(st, 0);
  }
  // The highest row id is passed to noteDeletedRow before the rows are deleted.
  if (last > 0) h->noteDeletedRow(last);
  const int rc = sqlite3_exec(h->db(), "DELETE FROM data", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) h->failWrite(sqlite3_extended_errcode(h->db()), "emptying the table");
  h->endWrite(true);
}

LockState Database::lockState(std::string_view table) const {
  std::string path = tablePath(table);
  // A missing table can still be probed, under the name fileNameOf gives, upper-cased.
  const std::string file = path.empty() ? fileNameOf(table) : baseName(path);
  return LockManager::forFolder(folder_).probe(upperAscii(file));
}

void Database::snapshotTable(std::string_view table, std::string_view destFile) {
  const std::string path = resolve(table);
  const std::string file = baseName(path);
  TableHold hold(folder_, upperAscii(file), false);
  auto h = Session::instance().handle(path);
  // Pending bulk rows are committed first so they are part of the copy.
  h->commitPending();
  const std::string dest(destFile);
  // Written under a work name made new beside the copy, and put in place
  // whole.
  detail::WorkFile tmp(detail::dirName(dest).empty() ? std::string(".") : detail::dirName(dest), baseName(dest), "new",
                       file, 0600);
  detail::copyInSteps(h->db(), tmp.path(), file);
  tmp.moveTo(baseName(dest), file);
}

namespace detail {

// mode 0666 stands for "no mode of its own" (see moveTo). placed is set once the rename succeeds,
// so the destructor leaves the file alone.
struct WorkFile::Parts {
  std::shared_ptr<const Folder> folder;
  std::string name;
  mode_t mode = 0666;
  bool placed = false;
};

WorkFile::WorkFile(const std::string& folder, const std::string& name, const char* purpose, const std::string& table,
                   unsigned mode)
    : parts_(std::make_unique<Parts>()) {
  parts_->mode = static_cast<mode_t>(mode);
  parts_->folder = folderOf(folder);
  if (parts_->folder)
    fd_ = parts_->folder->createWorkFile(sys::workNamePrefix(name, purpose), &parts_->name, static_cast<mode_t>(mode));
  // The error carries errno from the failed creation.
  if (fd_ < 0) throw IoError("Cannot make a work file for " + name + " in " + folder + ": " + std::strerror(errno) + ".", table);
  path_ = parts_->folder->pathOf(parts_->name);
  testpoint::reach("workfile.made");
}

WorkFile::~WorkFile() {
  if (parts_->folder) {
    // The work name is removed only if it is still the file this object made. An entry put there
    // by someone else is left in place.
    if (!parts_->placed && stillMade()) parts_->folder->removeFile(parts_->name);
    // SQLite's journal of the work file, made by it without following a link.
    if (!parts_->placed) parts_->folder->removeFile(parts_->name + "-journal");
  }
  if (fd_ >= 0) ::close(fd_);
}

// True while the work name still refers to the file open as fd_.
bool WorkFile::stillMade() const { return parts_->folder->entryIs(parts_->name, fd_); }

void WorkFile::clear() {
  // After truncation, any journal of the earlier content is removed so SQLite does not apply it to
  // the rewritten file.
  if (!stillMade() || ::ftruncate(fd_, 0) != 0)
    throw IoError("Cannot write the work file " + path_ + " again.", parts_->name);
  parts_->folder->removeFile(parts_->name + "-journal");
}

// Tries to make the work name a second hard link to source. It returns true when linked, and false
// when it made a fresh empty file with O_EXCL instead. It also returns false, changing nothing,
// when the source is not a regular file or the work name no longer holds this object's file.
bool WorkFile::becomeLinkTo(const std::string& source) {
  const Folder& folder = *parts_->folder;
  const char* name = parts_->name.c_str();
  const FileIn from = fileIn(source);
  struct stat src {};
  if (!from || !from.folder->entryStatus(from.name, src) || !S_ISREG(src.st_mode) || !stillMade()) return false;
  ::unlinkat(folder.fd(), name, 0);
  // link() gives the name only when it is free: never over an entry put
  // there meanwhile. The work file is then the source's file.
  const int linked = ::linkat(from.folder->fd(), from.name.c_str(), folder.fd(), name, 0);
  const int fd = ::openat(folder.fd(), name, linked == 0 ? O_RDONLY | O_NOFOLLOW | O_CLOEXEC
                                                         : O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          parts_->mode);
  struct stat now {};
  // Device and inode are compared after opening, so a file swapped in between linkat and openat is
  // caught.
  if (fd >= 0 && linked == 0 && (::fstat(fd, &now) != 0 || now.st_dev != src.st_dev || now.st_ino != src.st_ino)) {
    ::close(fd);
    throw IoError("The work file " + path_ + " was replaced while it was made.", parts_->name);
  }
  if (fd < 0) throw IoError("Cannot make the work file " + path_ + ": " + std::strerror(errno) + ".", parts_->name);
  ::close(fd_);
  fd_ = fd;
  return linked == 0;
}

void WorkFile::moveTo(const std::string& target, const std::string& table) {
  const Folder& folder = *parts_->folder;
  ::fsync(fd_);
  testpoint::reach("workfile.written");
  if (!stillMade())
    throw IoError("Cannot put the new " + table + " in place: its work file " + path_ + " was replaced.", table);
  // A table put in place of one there keeps that one's permissions (a group
  // that shares it keeps its access); a new one has what the umask gave it.
  // A file asked for with a mode of its own (a private copy) keeps that, and
  // so does a second name of another file (becomeLinkTo).
  struct stat old {}, made {};
  // Old permissions are copied only for the default mode, over a regular file, and when the work
  // file has a single link. A file linked by becomeLinkTo keeps its source's mode.
  if (parts_->mode == 0666 && folder.entryStatus(target, old) && S_ISREG(old.st_mode) && ::fstat(fd_, &made) == 0 &&
      made.st_nlink == 1)
    ::fchmod(fd_, old.st_mode & 0777);
  // A journal left beside the target by a crashed writer belongs to the old file.
  folder.removeFile(target + "-journal");
  if (!folder.rename(parts_->name, target))
    throw IoError("Cannot put the new " + table + " in place: " + std::strerror(errno) + ".", table);
  parts_->placed = true;
  // Syncing the folder makes the rename itself durable.
  folder.sync();
}

void makeEmptyPrivateFile(const std::string& path, const std::string& table) {
  const FileIn in = fileIn(path);
  // O_EXCL makes this fail if the file already exists.
  const int fd = in ? in.folder->open(in.name, O_RDWR | O_CREAT | O_EXCL, 0600) : -1;
  if (fd < 0) throw IoError("Cannot create " + path + ": " + std::strerror(errno) + ".", table);
  ::close(fd);
}

// Copies with SQLite's online backup in steps, yielding between them so other connections can use
// the source.
void copyInSteps(sqlite3* source, const std::string& dest, const std::string& table) {
  sqlite3* out = nullptr;
  std::shared_ptr<const Folder> folder;
  if (openDatabase(dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, &out, &folder) !=
      SQLITE_OK) {
    // openDatabase may leave a connection even on failure; sqlite3_close(nullptr) is a no-op.
    sqlite3_close(out);
    throw IoError("Cannot write " + dest + ".", table);
  }
  testpoint::reach("copy.opened");   // the copy open, nothing written to it yet
  sqlite3_backup* b = sqlite3_backup_init(out, "main", source, "main");
  if (!b) {
    const std::string msg = sqlite3_errmsg(out);
    sqlite3_close(out);
    throw IoError("Cannot copy " + table + ": " + msg + ".", table);
  }
  // 256 pages (1 MB) take a few milliseconds; each start over doubles them.
  int pages = 256;
  int busy = 0;
  int remaining = -1;
  int rc;
  for (;;) {
    rc = sqlite3_backup_step(b, pages);
    if (rc == SQLITE_OK) {
      const int left = sqlite3_backup_remaining(b);
      // If the pages left grow after a step, the source changed and the backup started over. The
      // step size then doubles so a step can outpace writers. For example, 1000 pages left and
      // then 1200 left raises the step from 256 to 512, with a cap at 2^30 pages.
      if (remaining >= 0 && left > remaining && pages < (1 << 30)) pages *= 2;   // started over
      remaining = left;
      std::this_thread::yield();
      continue;
    }
    // Busy or locked results are retried 99 times, 50 ms apart (4.95 s in all). The count is never
    // reset, so the 100th busy result ends the copy.
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    break;
  }
  sqlite3_backup_finish(b);
  const int closeRc = sqlite3_close(out);
  // A step error takes precedence; a close error is reported only when the copy itself completed.
  if (rc != SQLITE_DONE || closeRc != SQLITE_OK) {
    throwSqlite(rc == SQLITE_DONE ? closeRc : rc, nullptr, table, "copying the table");
  }
}

}  // namespace detail

// Opens the file directly, reads the name stored in _dbe_meta if there is one, and compares the
// file's structure with its schema.
TableFileFacts inspectTableFile(const std::string& path) {
  // Opened apart from the session: the file is no table of a data folder yet.
  detail::TableHandle h(path);
  TableFileFacts out;
  sqlite3_stmt* st = nullptr;
  // If the meta table or the row is missing, name keeps its default value; finalizing a null
  // statement is harmless.
  if (sqlite3_prepare_v2(h.db(), "SELECT value FROM _dbe_meta WHERE key = 'name'", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    out.name = v ? v : "";
  }
  sqlite3_finalize(st);
  out.schema = h.schema();
  out.structureProblem = detail::schemaDifference(h.db(), out.schema, baseName(path));
  return out;
}

// Returns "" when the file passes quick_check, and otherwise the first problem or the open error.
std::string checkFilePages(const std::string& path) {
  sqlite3* db = nullptr;
  std::shared_ptr<const detail::Folder> folder;
  if (detail::openDatabase(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &db, &folder) != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "it cannot be opened";
    sqlite3_close(db);
    return why;
  }
  // The check reads every page once: mapped, the pages are not copied.
  sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string result;
  // quick_check(1) reports at most one problem row, so a single step reads the verdict.
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) != SQLITE_OK) {
    result = sqlite3_errmsg(db);
  } else if (sqlite3_step(st) == SQLITE_ROW) {
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    result = v ? v : "";
    if (result == "ok") result.clear();
  } else {
    result = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

std::unique_ptr<Cursor> Database::table(std::string_view name) { return std::make_unique<Cursor>(*this, name); }

std::unique_ptr<Query> Database::query(std::string_view localSql) {
  return std::make_unique<Query>(*this, std::string(localSql));
}

// Only CREATE INDEX is accepted. The table may be named by a path in another folder; the index is
// then added through that folder's Database from the session, so the hold and handle belong to the
// right folder.
void Database::execSql(std::string_view localSql) {
  const LocalStatement st = parseLocalSql(localSql);
  if (st.kind != LocalStatement::CreateIndex)
    throw SqlError("Only CREATE INDEX statements can be run; a SELECT is opened as a query.");
  const std::string path = resolveTableFile(folder_, st.table);
  IndexDef def;
  def.name = st.indexName;
  def.fields = st.fields;
  std::string dir = detail::dirName(path);
  Database& target = dir.empty() ? *this : Session::instance().databaseAt(dir);
  target.addIndex(baseName(path), def);
}

BulkScope Database::bulk(std::string_view table) {
  // resolve throws TableNotFound before the bulk scope begins.
  return BulkScope(Session::instance().handle(resolve(table)));
}

void Database::saveChanges() { Session::instance().saveChanges(folder_); }

}  // namespace dbe
