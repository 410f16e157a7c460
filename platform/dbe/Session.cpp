// The engine session of the process.
#include "platform/dbe/Session.h"

#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/FolderHook.h"
#include "platform/dbe/Folders.h"
#include "platform/dbe/LocalSql.h"
#include "platform/sys/PrivateFolder.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include <cstdlib>

namespace dbe {

namespace {
// A function-local static, so the hook exists on first use whatever the order of static
// initialisation; it stays empty until setFolderHook gives it a function.
std::function<void(const std::string&)>& folderHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The folder opened once for that name, known by where it was then.
std::string realFolder(std::string_view folder) { return detail::folderKey(folder); }

// This process's id, read from the kernel once and again in a forked child:
// every table open asks whether the handles are this process's own.
std::atomic<pid_t> g_pid{0};
void readPid() { g_pid.store(::getpid(), std::memory_order_relaxed); }
// On the first call this registers readPid as the fork child handler, so a forked child stores its
// own id before any code in it runs; after that the cached value is read with no system call.
pid_t processId() {
  static const bool watched = ::pthread_atfork(nullptr, nullptr, &readPid) == 0;
  // If the fork handler could not be registered, the cache could go stale in a child, so every
  // call asks the kernel instead.
  if (!watched) return ::getpid();
  pid_t pid = g_pid.load(std::memory_order_relaxed);
  // Zero means no id has been stored yet: the first call in the process fills the cache.
  if (pid == 0) {
    readPid();
    pid = g_pid.load(std::memory_order_relaxed);
  }
  return pid;
}
}  // namespace

// The hook is replaced, not added to; an empty function stops the calls made by databaseAt.
void setFolderHook(std::function<void(const std::string& folder)> hook) { folderHook() = std::move(hook); }

// The hash is the hex SHA-256 of a fixed prefix followed by the password, so one password always
// gives the same text; knowsPasswordHash compares that text with the hash a table file keeps.
std::string tablePasswordHash(std::string_view password) {
  return detail::sha256Hex("dbe-table-password:" + std::string(password));
}

Session::Session() : formats_(std::make_unique<DateFormats>()) {}
Session::~Session() = default;

// The Session is allocated once on first call and never deleted, so references returned here stay
// valid for the whole life of the process.
Session& Session::instance() {
  // Never destroyed: cursors and handles may outlive static destruction order.
  static Session* s = new Session();
  return *s;
}

// Only the hash is kept, and the set merges a password that is registered twice.
void Session::addPassword(std::string_view password) { passwordHashes_.insert(tablePasswordHash(password)); }
void Session::removeAllPasswords() { passwordHashes_.clear(); }
bool Session::knowsPasswordHash(std::string_view hash) const { return passwordHashes_.count(std::string(hash)) > 0; }

EngineVersion Session::version() const {
  EngineVersion v;
  v.engineVersion = 510;
  v.interfaceLevel = 500;
  v.date = Date{static_cast<int32_t>(detail::daysFromCivil(2024, 6, 1))};
  v.time = Time{12 * 3600000};
  return v;
}

std::string Session::netDir() const { return netDir_; }

std::string Session::privateDir() const { return sys::runtimeFolder(); }

void Session::setDateFormats(std::string shortDate, std::string longTime, char dateSep, char decimalSep) {
  formats_->shortDate = std::move(shortDate);
  formats_->longTime = std::move(longTime);
  formats_->dateSep = dateSep;
  formats_->decimalSep = decimalSep;
}

const DateFormats& Session::dateFormats() const { return *formats_; }

// A negative timeout is stored as 0.
void Session::setBusyTimeout(int ms) { busyTimeoutMs_ = ms < 0 ? 0 : ms; }
void Session::setCommitWait(int ms) { commitWaitMs_ = ms < 0 ? 0 : ms; }
void Session::setWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
void Session::callWaitHook() const {
  if (waitHook_) waitHook_();
}

// An alias whose registry path is empty is treated as unknown and raises AliasNotFound.
Database& Session::database(std::string_view alias) {
  const std::string path = AliasRegistry::path(alias);
  if (path.empty()) throw AliasNotFound("Alias " + std::string(alias) + " has no data folder.");
  return databaseAt(path);
}

// Databases are keyed by folderKey, so two spellings of one folder share one Database; the first
// folder ever opened becomes netDir_, and the folder hook runs only when a Database is created,
// never on a later lookup.
Database& Session::databaseAt(std::string_view folder) {
  const std::string real = realFolder(folder);
  auto it = databases_.find(real);
  if (it != databases_.end()) return *it->second;
  if (netDir_.empty()) netDir_ = real;
  auto db = std::make_unique<Database>(real);
  Database& ref = *db;
  databases_.emplace(real, std::move(db));
  if (const auto& hook = folderHook()) hook(real);
  return ref;
}

// A bare file name is looked up in "."; resolveTableFile may return a name with its own folder,
// and that folder then picks the database.
std::unique_ptr<Cursor> Session::openFile(std::string_view path, OpenMode mode) {
  std::string p(path);
  std::string folder = detail::dirName(p);
  if (folder.empty()) folder = ".";
  const std::string file = resolveTableFile(folder, detail::baseName(p));
  Database& db = databaseAt(detail::dirName(file).empty() ? folder : detail::dirName(file));
  auto cursor = db.table(detail::baseName(file));
  cursor->open(mode);
  return cursor;
}

// Returns null when no handle is cached for the path, when the handle has been released, or when
// the map belongs to another process.
std::shared_ptr<detail::TableHandle> Session::findHandle(const std::string& path) const {
  // A forked child does not share its parent's connections (SQLite's locks
  // are per process); it opens its own.
  if (handlesPid_ != processId()) return nullptr;
  auto it = handles_.find(path);
  if (it == handles_.end()) return nullptr;
  return it->second.lock();
}

std::shared_ptr<detail::TableHandle> Session::handle(const std::string& path) {
  if (auto h = findHandle(path)) return h;
  // In a forked child the map still holds the parent's entries: it is emptied without touching
  // those handles, and it is marked as this process's own.
  if (handlesPid_ != processId()) {
    handles_.clear();
    handlesPid_ = processId();
  }
  auto h = std::make_shared<detail::TableHandle>(path);
  handles_[path] = h;
  // Forget handles that have gone.
  for (auto it = handles_.begin(); it != handles_.end();) {
    if (it->second.expired()) it = handles_.erase(it);
    else ++it;
  }
  return h;
}

// Folders are compared as exact strings against dirName of each handle's path; a forked child
// commits nothing of its parent's.
void Session::saveChanges(const std::string& folder) {
  if (handlesPid_ != processId()) return;
  for (auto& [path, weak] : handles_) {
    auto h = weak.lock();
    if (!h) continue;
    if (!folder.empty() && detail::dirName(path) != folder) continue;
    h->commitPending();
  }
}

}  // namespace dbe
