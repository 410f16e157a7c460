#include "platform/sys/OpenFolder.h"

#include "platform/sys/TestPoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace sys {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Folders deeper than this are not walked (each level holds a descriptor).
constexpr int kMaxDepth = 64;
constexpr int kNameTries = 100;

// Locks the whole file for this open file description; false when another
// holds a lock on it (or the file system keeps no locks).
bool lockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool plain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string randomSuffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Never fails for so few bytes once the pool is ready; mix the clock in
    // rather than give a fixed name.
    const unsigned long seed = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(::time(nullptr));
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] ^= static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string out;
  for (unsigned char b : bytes) out += letters[b % (sizeof letters - 1)];
  return out;
}

// The names in the open folder `fd` (without "." and ".."); false when it
// cannot be listed.
bool namesIn(int fd, std::vector<std::string>& names) {
  const int listFd = ::dup(fd);
  if (listFd < 0) return false;
  DIR* d = ::fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return false;
  }
  ::rewinddir(d);   // the duplicate shares its position with `fd`
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return true;
}

// Removes everything inside the open folder `fd`; false when anything stays.
bool emptyFolder(int fd, int depth) {
  if (depth > kMaxDepth) {
    errno = ELOOP;
    return false;
  }
  std::vector<std::string> names;
  if (!namesIn(fd, names)) return false;
  bool all = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) all = false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) all = false;
      continue;
    }
    testpoint::reach("folder.descend");
    const int sub = ::openat(fd, name.c_str(), kDirFlags | O_NOFOLLOW);
    if (sub < 0) {
      // Swapped for a link or a file since it was looked at: the entry
      // itself goes, never what it points to.
      if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(fd, name.c_str(), 0) == 0) continue;
      if (errno != ENOENT) all = false;
      continue;
    }
    const bool emptied = emptyFolder(sub, depth + 1);
    ::close(sub);
    if (!emptied || (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)) all = false;
  }
  return all;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool copyAll(int in, int out) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(out, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

std::string workNamePrefix(const std::string& name, const std::string& purpose) {
  return "." + name + "." + purpose + "-" + std::to_string(::getpid()) + "-";
}

void splitPath(const std::string& path, std::string& folder, std::string& name) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = p;
  } else {
    folder = slash == 0 ? std::string("/") : p.substr(0, slash);
    name = p.substr(slash + 1);
  }
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OpenFolder OpenFolder::open(const std::string& path) {
  return OpenFolder(::open(path.c_str(), kDirFlags | O_NOFOLLOW), path);
}

OpenFolder OpenFolder::openFollowing(const std::string& path) {
  std::string folder, name;
  splitPath(path, folder, name);
  if (!plain(name)) return OpenFolder(::open(path.c_str(), kDirFlags), path);   // "/", "." or ".."
  const int parent = ::open(folder.c_str(), kDirFlags);
  if (parent < 0) return {};
  int fd = ::openat(parent, name.c_str(), kDirFlags | O_NOFOLLOW);
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    // A link: judged and read as the very entry looked at, so one swapped
    // in meanwhile is not taken for it.
    const int link = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat ls {}, ps {};
    char target[4096];
    ssize_t n = -1;
    const bool isLink = link >= 0 && ::fstat(link, &ls) == 0 && S_ISLNK(ls.st_mode);
    // The user's own link, the holding folder's owner's, or the system's.
    if (isLink && ::fstat(parent, &ps) == 0 && (ls.st_uid == ::geteuid() || ls.st_uid == ps.st_uid || ls.st_uid == 0))
      n = ::readlinkat(link, "", target, sizeof target - 1);
    if (link >= 0) ::close(link);
    if (n > 0) {
      target[n] = '\0';
      fd = ::openat(parent, target, kDirFlags);
    } else {
      errno = isLink ? ELOOP : ENOTDIR;
    }
  }
  const int err = errno;
  ::close(parent);
  errno = err;
  return OpenFolder(fd, path);
}

std::string OpenFolder::pathOf(const std::string& name) const {
  if (path_.empty() || path_ == ".") return name;
  return path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

std::string OpenFolder::realPath() const {
  if (fd_ < 0) return {};
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool OpenFolder::status(struct stat& st) const { return fd_ >= 0 && ::fstat(fd_, &st) == 0; }

bool OpenFolder::isMine() const {
  struct stat st {};
  return status(st) && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool OpenFolder::isPrivate() const {
  struct stat st {};
  return status(st) && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool OpenFolder::setMode(mode_t mode) const { return fd_ >= 0 && ::fchmod(fd_, mode) == 0; }

bool OpenFolder::sync() const { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool OpenFolder::entryStatus(const std::string& name, struct stat& st) const {
  if (!plain(name)) {
    errno = EINVAL;
    return false;
  }
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

bool OpenFolder::entryIs(const std::string& name, int fd) const {
  struct stat there {}, opened {};
  return fd >= 0 && entryStatus(name, there) && ::fstat(fd, &opened) == 0 && sameFile(there, opened);
}

bool OpenFolder::reachedBy(const std::string& path) const {
  struct stat there {}, mine {};
  return status(mine) && ::lstat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode) && sameFile(there, mine);
}

bool OpenFolder::exists(const std::string& name) const {
  struct stat st {};
  return entryStatus(name, st);
}

std::vector<std::string> OpenFolder::list() const {
  std::vector<std::string> names;
  if (fd_ >= 0) namesIn(fd_, names);
  return names;
}

OpenFolder OpenFolder::duplicate() const {
  return OpenFolder(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1, path_);
}

OpenFolder OpenFolder::child(const std::string& name) const {
  if (fd_ < 0 || !plain(name)) {
    errno = EINVAL;
    return {};
  }
  return OpenFolder(::openat(fd_, name.c_str(), kDirFlags | O_NOFOLLOW), pathOf(name));
}

OpenFolder OpenFolder::makeFolder(const std::string& name, mode_t mode) const {
  if (fd_ < 0 || !plain(name)) {
    errno = EINVAL;
    return {};
  }
  if (::mkdirat(fd_, name.c_str(), mode) != 0) return {};
  OpenFolder made = child(name);
  // In a folder others may write, the new name may have been swapped for
  // a folder of theirs already: use it only when it is ours.
  if (made.ok() && !made.isMine()) {
    errno = EPERM;
    return {};
  }
  return made;
}

OpenFolder OpenFolder::makeWorkFolder(const std::string& prefix, std::string* name) const {
  for (int i = 0; i < kNameTries; ++i) {
    const std::string candidate = prefix + randomSuffix();
    OpenFolder made = makeFolder(candidate, 0700);
    if (made.ok()) {
      if (name) *name = candidate;
      return made;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

int OpenFolder::createFile(const std::string& name, mode_t mode) const {
  if (fd_ < 0 || !plain(name)) {
    errno = EINVAL;
    return -1;
  }
  return ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int OpenFolder::createWorkFile(const std::string& prefix, std::string* name, mode_t mode) const {
  for (int i = 0; i < kNameTries; ++i) {
    const std::string candidate = prefix + randomSuffix();
    const int fd = createFile(candidate, mode);
    if (fd >= 0) {
      if (name) *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int OpenFolder::openRegular(const std::string& name, int flags, bool mineOnly) const {
  if (fd_ < 0 || !plain(name)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::openat(fd_, name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  else if (mineOnly && st.st_uid != ::geteuid()) err = EPERM;
  if (err == 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool OpenFolder::rename(const std::string& name, const OpenFolder& to, const std::string& toName, bool noReplace) const {
  if (fd_ < 0 || to.fd_ < 0 || !plain(name) || !plain(toName)) {
    errno = EINVAL;
    return false;
  }
  if (noReplace) return ::renameat2(fd_, name.c_str(), to.fd_, toName.c_str(), RENAME_NOREPLACE) == 0;
  return ::renameat(fd_, name.c_str(), to.fd_, toName.c_str()) == 0;
}

bool OpenFolder::removeFile(const std::string& name, bool regularOnly) const {
  struct stat st {};
  if (!entryStatus(name, st)) return false;
  if (S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
    errno = EINVAL;
    return false;
  }
  return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool OpenFolder::removeTree(const std::string& name) const {
  struct stat st {};
  if (!entryStatus(name, st)) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT;
  const int sub = ::openat(fd_, name.c_str(), kDirFlags | O_NOFOLLOW);
  if (sub < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(fd_, name.c_str(), 0) == 0;
    return errno == ENOENT;
  }
  const bool emptied = emptyFolder(sub, 1);
  ::close(sub);
  return emptied && (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool OpenFolder::removeWorkFolder(const std::string& name) const {
  const OpenFolder folder = child(name);
  if (!folder.ok()) return false;
  if (!folder.isPrivate()) {
    errno = EPERM;
    return false;
  }
  // Walk the folder opened and checked, not the name again; then remove the
  // name only while it still is that folder.
  if (!emptyFolder(folder.fd(), 1)) return false;
  if (!entryIs(name, folder.fd())) {
    errno = ESTALE;
    return false;
  }
  return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

int OpenFolder::markInUse() const {
  const int fd = ::openat(fd_, kInUseName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !lockWhole(fd)) {
    const int err = errno;
    ::close(fd);
    errno = err == 0 ? EBUSY : err;
    return -1;
  }
  return fd;
}

bool OpenFolder::workFolderInUse(const std::string& name, int graceSeconds) const {
  const OpenFolder folder = child(name);
  if (!folder.ok()) return false;
  const int fd = folder.openRegular(kInUseName, O_RDWR);
  if (fd < 0) {
    struct stat st {};
    return errno == ENOENT && folder.status(st) && std::time(nullptr) - st.st_mtime <= graceSeconds;
  }
  const bool free = lockWhole(fd);
  ::close(fd);   // closing drops a lock this look took
  return !free;
}

}  // namespace sys
