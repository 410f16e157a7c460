// The engine's open folders and the SQLite VFS that reaches files through them.
#include "platform/dbe/Folders.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/sys/OpenFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <mutex>
#include <unordered_map>

namespace dbe::detail {

namespace {

constexpr const char kFdPrefix[] = "/proc/self/fd/";
constexpr size_t kFdPrefixSize = sizeof kFdPrefix - 1;
constexpr const char* kVfsName = "ombrx-folder";

bool startsWithFdPrefix(std::string_view s) { return s.substr(0, kFdPrefixSize) == kFdPrefix; }

// The path made absolute, "." and ".." taken out by their text; links are
// not looked at.
std::string normal(std::string_view folder) {
  const std::filesystem::path p(folder.empty() ? std::string(".") : std::string(folder));
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(p, ec);
  std::string out = (ec ? p : abs).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// ---- the VFS ----------------------------------------------------------------------------

// A VFS over the default one (the unix VFS, unless a program installed
// another as the default): the same in all but the full name of a file,
// where "/proc/self/fd/N/NAME" is taken as it is, so that the kernel reaches
// NAME in the folder held open as N. (The unix VFS resolves the links in a
// name into a path, and so would reach the folder by its name again.)
struct FolderVfs {
  sqlite3_vfs vfs;   // first: SQLite hands the methods a pointer to it
  sqlite3_vfs* base = nullptr;
  std::string name;
};

int fullPathname(sqlite3_vfs* vfs, const char* name, int nOut, char* out) {
  if (name && startsWithFdPrefix(name)) {
    const size_t n = std::strlen(name);
    if (n + 1 > static_cast<size_t>(nOut)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, n + 1);
    return SQLITE_OK;
  }
  sqlite3_vfs* base = reinterpret_cast<FolderVfs*>(vfs)->base;
  return base->xFullPathname(base, name, nOut, out);
}

// "/proc/self/fd/N/NAME" split into N and NAME; false for any other name.
bool splitFdName(const char* path, int& fd, const char*& name) {
  if (!path || !startsWithFdPrefix(path)) return false;
  const char* digits = path + kFdPrefixSize;
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  if (end == digits || *end != '/' || n < 0 || n > INT_MAX) return false;
  name = end + 1;
  if (!sys::plainName(name)) return false;
  fd = static_cast<int>(n);
  return true;
}

// Whether a file exists (SQLite asks for the journal of every table at each
// read): as the unix VFS answers it, but looked up in the folder held open
// instead of by a walk through /proc, which costs several times as much.
int accessThroughFolder(sqlite3_vfs* vfs, const char* path, int flags, int* out) {
  int fd = -1;
  const char* name = nullptr;
  sqlite3_vfs* base = reinterpret_cast<FolderVfs*>(vfs)->base;
  if (!splitFdName(path, fd, name)) return base->xAccess(base, path, flags, out);
  if (flags == SQLITE_ACCESS_EXISTS) {
    struct stat st {};
    *out = ::fstatat(fd, name, &st, 0) == 0 && (!S_ISREG(st.st_mode) || st.st_size > 0);
  } else {
    *out = ::faccessat(fd, name, W_OK | R_OK, 0) == 0;
  }
  return SQLITE_OK;
}

// The name of the VFS over the default one, registered on first use; null
// when there is none.
const char* folderVfsName() {
  static std::mutex mutex;
  static std::unordered_map<sqlite3_vfs*, FolderVfs*> made;   // never freed: connections keep them
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return nullptr;
  std::lock_guard lock(mutex);
  if (const auto it = made.find(base); it != made.end()) return it->second->name.c_str();
  auto* f = new FolderVfs;
  f->base = base;
  f->name = std::string(kVfsName) + (std::strcmp(base->zName, "unix") == 0 ? "" : std::string("-") + base->zName);
  f->vfs = *base;
  f->vfs.zName = f->name.c_str();
  f->vfs.pNext = nullptr;
  f->vfs.xFullPathname = &fullPathname;
  // Over another VFS (a test's, say) its own answer stands.
  if (std::strcmp(base->zName, "unix") == 0) f->vfs.xAccess = &accessThroughFolder;
  if (sqlite3_vfs_register(&f->vfs, 0) != SQLITE_OK) {
    delete f;
    return nullptr;
  }
  made.emplace(base, f);
  return f->name.c_str();
}

// ---- the registry -------------------------------------------------------------------------

// Never destroyed: connections may be closed during static destruction.
struct Registry {
  std::mutex mutex;
  // By the name asked for and by the folder's real path when it was opened.
  std::unordered_map<std::string, std::shared_ptr<const Folder>> byName;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

// ---- Folder ---------------------------------------------------------------------------------

Folder::Folder(int fd, std::string path, std::string real)
    : dir_(sys::OpenFolder::adopt(fd, path)), path_(std::move(path)), real_(std::move(real)) {
  if (real_.empty()) real_ = dir_.realPath();
  if (real_.empty() || real_.front() != '/') real_ = path_;
}

Folder::~Folder() = default;

std::string Folder::self() const { return kFdPrefix + std::to_string(fd()); }

std::string Folder::reach(const std::string& name) const { return self() + "/" + name; }

bool Folder::removed() const {
  struct stat st {};
  return !dir_.status(st) || st.st_nlink == 0;
}

bool Folder::entryStatus(const std::string& name, struct stat& st) const { return dir_.entryStatus(name, st); }

bool Folder::entryIs(const std::string& name, int fd) const { return dir_.entryIs(name, fd); }

bool Folder::isFile(const std::string& name) const {
  struct stat st {};
  return entryStatus(name, st) && S_ISREG(st.st_mode);
}

std::vector<std::string> Folder::files() const {
  std::vector<std::string> out;
  // A description of its own: the listing's position is not shared.
  const int fd = ::openat(dir_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) ::close(fd);
    return out;
  }
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (e->d_type == DT_REG || (e->d_type == DT_UNKNOWN && isFile(name))) out.push_back(std::move(name));
  }
  ::closedir(d);
  return out;
}

int Folder::open(const std::string& name, int flags, mode_t mode) const {
  if (!sys::plainName(name)) {
    errno = EINVAL;
    return -1;
  }
  return ::openat(dir_.fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int Folder::createWorkFile(const std::string& prefix, std::string* name, mode_t mode) const {
  // Marked in use while open: the next start anywhere leaves it alone until
  // this run has ended.
  return dir_.createWorkFile(prefix, name, mode);
}

bool Folder::removeFile(const std::string& name) const { return dir_.removeFile(name, false); }

bool Folder::rename(const std::string& name, const std::string& toName) const {
  return dir_.rename(name, dir_, toName);
}

bool Folder::moveAside(const std::string& name) const { return dir_.moveAside(name); }

bool Folder::sync() const { return dir_.sync(); }

// ---- looking folders up -------------------------------------------------------------------

std::shared_ptr<const Folder> folderOf(std::string_view folder) {
  if (startsWithFdPrefix(folder)) {
    // Reached from a folder the caller holds open: opened for this use only
    // (the caller's descriptor may be another folder's afterwards). Its last
    // step is not followed, but for the descriptor itself.
    const std::string path(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isFdFolder(folder) ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    return std::make_shared<const Folder>(fd, path, path);
  }
  const std::string name = normal(folder);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (const auto it = r.byName.find(name); it != r.byName.end() && !it->second->removed()) return it->second;

  int fd = -1;
  // Inside a folder open already: through that one, its entry itself.
  const std::string parent = dirName(name), base = baseName(name);
  if (!parent.empty() && parent != name && sys::plainName(base)) {
    if (const auto it = r.byName.find(parent); it != r.byName.end() && !it->second->removed()) {
      fd = ::openat(it->second->fd(), base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno != ELOOP && errno != ENOTDIR) return nullptr;
    }
  }
  if (fd < 0) {
    // A link there (or a folder named for the first time): as the rule for
    // the folders users name allows.
    const sys::OpenFolder opened = sys::OpenFolder::openFollowing(name);
    if (!opened.ok()) return nullptr;
    fd = ::fcntl(opened.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
  }
  auto made = std::make_shared<const Folder>(fd, name);
  // Folders removed since are dropped (their descriptors close once no
  // connection or work file holds them).
  for (auto it = r.byName.begin(); it != r.byName.end();) {
    if (it->second->removed()) it = r.byName.erase(it);
    else ++it;
  }
  r.byName[name] = made;
  r.byName.try_emplace(made->realPath(), made);
  return made;
}

std::shared_ptr<const Folder> openedFolder(std::string_view folder) {
  if (startsWithFdPrefix(folder)) return folderOf(folder);
  const std::string name = normal(folder);
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.byName.find(name); it != r.byName.end()) return it->second;
  }
  return folderOf(folder);
}

bool isFdFolder(std::string_view folder) {
  if (!startsWithFdPrefix(folder) || folder.size() == kFdPrefixSize) return false;
  return folder.find_first_not_of("0123456789", kFdPrefixSize) == std::string_view::npos;
}

bool isFdPath(std::string_view folder) { return startsWithFdPrefix(folder); }

std::string folderKey(std::string_view folder) {
  if (const auto f = folderOf(folder)) return f->realPath();
  const int err = errno;
  // Not open (not made yet, say): named by the nearest folder above it that
  // opens by the rule, and the rest of the path as given. A link the rule
  // refuses is never resolved by other means: the folder is an error that
  // names the link.
  const std::string given = normal(folder);
  const auto refuse = [&given] {
    throw IoError("Cannot open the folder " + given + ": " + sys::OpenFolder::whyNotOpened(ELOOP) + ".");
  };
  if (startsWithFdPrefix(given)) return given;   // below a folder the caller holds: never by its name
  if (err == ELOOP) refuse();
  std::string above = given, rest;
  while (above.size() > 1) {
    const size_t slash = above.rfind('/');
    if (slash == std::string::npos) break;
    rest = above.substr(slash) + rest;
    above = slash == 0 ? std::string("/") : above.substr(0, slash);
    const sys::OpenFolder opened = sys::OpenFolder::openFollowing(above);
    if (opened.ok()) {
      std::string real = opened.realPath();
      if (real.empty() || real.front() != '/') return given;
      if (real == "/") real.clear();
      return real + rest;
    }
    if (errno == ELOOP) refuse();
    if (errno != ENOENT) break;
  }
  return given;
}

FileIn fileIn(const std::string& path) {
  const std::string folder = dirName(path);
  return {folderOf(folder.empty() ? std::string(".") : folder), baseName(path)};
}

std::string sqliteName(const std::string& path, std::shared_ptr<const Folder>* keep) {
  // A file in a folder the caller holds open is named as given.
  if (isFdFolder(dirName(path)) && sys::plainName(baseName(path))) return path;
  const FileIn in = fileIn(path);
  if (!in || !sys::plainName(in.name)) return {};
  if (keep) *keep = in.folder;
  return in.folder->reach(in.name);
}

int openDatabase(const std::string& path, int flags, sqlite3** db, std::shared_ptr<const Folder>* keep) {
  *db = nullptr;
  std::shared_ptr<const Folder> folder;
  const std::string name = sqliteName(path, &folder);
  const char* vfs = folderVfsName();
  if (name.empty() || !vfs) return SQLITE_CANTOPEN;
  const int rc = sqlite3_open_v2(name.c_str(), db, flags | SQLITE_OPEN_NOFOLLOW, vfs);
  if (keep) *keep = std::move(folder);
  return rc;
}

// ---- links beside a table ---------------------------------------------------------------

std::string companionLink(const Folder* folder, const std::string& fileName) {
  if (!folder) return {};
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string name = fileName + suffix;
    struct stat st {};
    if (!folder->entryStatus(name, st) || !S_ISLNK(st.st_mode)) continue;
    std::string owner = "the user " + std::to_string(st.st_uid);
    if (st.st_uid == ::geteuid()) owner = "yours";
    else if (const passwd* pw = ::getpwuid(st.st_uid); pw && pw->pw_name && *pw->pw_name)
      owner = std::string("the user ") + pw->pw_name;
    return fileName + " cannot be opened: " + folder->pathOf(name) + " is a link (" + owner +
           "), where only the table's own journal may be. The table is not damaged; it can be used again once the "
           "link is removed.";
  }
  return {};
}

}  // namespace dbe::detail
