#include "platform/sys/OpenFolder.h"

#include "platform/sys/TestPoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <string_view>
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

// The byte a work file's mark locks: far past any data, so the table
// engine's own locks on a table made as a work file never meet it.
constexpr off_t kInUseByte = off_t(1) << 62;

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

// Calls `take` for each entry of the open folder `fd` but "." and "..";
// false when it cannot be listed.
template <typename Take>
bool eachEntry(int fd, Take take) {
  const int listFd = ::dup(fd);
  if (listFd < 0) return false;
  DIR* d = ::fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return false;
  }
  ::rewinddir(d);   // the duplicate shares its position with `fd`
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) take(*e);
  }
  ::closedir(d);
  return true;
}

// The names in the open folder `fd` (without "." and "..").
bool namesIn(int fd, std::vector<std::string>& names) {
  return eachEntry(fd, [&names](const dirent& e) { names.emplace_back(e.d_name); });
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


// The link the last open or openFollowing of this thread refused, for the
// caller's message.
thread_local std::string t_refusedLink;

// Links followed in naming one folder, at most (as the kernel's own bound).
constexpr int kMaxLinks = 40;

// Closes a descriptor when it goes out of scope, keeping errno.
struct Held {
  int fd = -1;
  explicit Held(int f = -1) : fd(f) {}
  ~Held() { reset(-1); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void reset(int f) {
    if (fd >= 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
    }
    fd = f;
  }
};

std::string joined(const std::string& where, const std::string& step) {
  if (where.empty()) return step;
  return where.back() == '/' ? where + step : where + "/" + step;
}

// The folder above `where`, for messages: the last step dropped where it can
// be, else ".." added.
std::string above(const std::string& where) {
  const size_t slash = where.rfind('/');
  const std::string last = slash == std::string::npos ? where : where.substr(slash + 1);
  if (where.empty() || last == "..") return joined(where, "..");
  if (where == "/") return where;
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : where.substr(0, slash);
}

// Puts the steps of `path` in front of `steps`, in order ("" and "." left
// out: they name the folder they stand in).
void pushSteps(const std::string& path, std::deque<std::string>& steps) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  steps.insert(steps.begin(), parts.begin(), parts.end());
}

bool onProc(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The text of the link open (O_PATH | O_NOFOLLOW) as `link`, whose status is
// `st`, when the link itself is the effective user's or the system's (root):
// 0, or the errno (EPERM for a link of anyone else).
int ownLinkText(int link, const struct stat& st, std::string& text) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return EPERM;
  // Read from the link looked at, so one swapped in for it meanwhile is not
  // taken for it.
  char buf[4096];
  const ssize_t n = ::readlinkat(link, "", buf, sizeof buf);
  if (n < 0) return errno;
  if (n == 0 || n == static_cast<ssize_t>(sizeof buf)) return n == 0 ? ENOENT : ENAMETOOLONG;
  text.assign(buf, static_cast<size_t>(n));
  return 0;
}

// Opens the folder `path` step by step from "/" (or, for a relative path,
// from the open folder `from`, or the current folder when `from` is -1),
// each step opened without following a link. A link
// at a step is followed only when the link itself belongs to the effective
// user or to the system (root), judged on the very entry looked at; its
// target is walked by the same rule (a relative one from the folder holding
// the link, an absolute one from "/"). A link of anyone else is not followed
// (ELOOP, and t_refusedLink names it). With `lastMayBeLink` false, a link
// at the last step is refused whoever owns it. The links of /proc (a
// process's descriptors and its own entry) are the kernel's, followed by the
// kernel: their text is no path to walk again. Returns a descriptor opened
// for reading on the folder reached, or -1 with errno set.
int resolve(int from, const std::string& fromPath, const std::string& path, bool lastMayBeLink) {
  t_refusedLink.clear();
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  constexpr int kStep = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  const bool absolute = path[0] == '/';
  Held cur(absolute || from < 0 ? ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (cur.fd < 0) return -1;
  std::string where = absolute ? "/" : from >= 0 ? fromPath : "";
  std::deque<std::string> steps;
  pushSteps(path, steps);
  int links = 0;
  while (!steps.empty()) {
    const std::string step = std::move(steps.front());
    steps.pop_front();
    const bool last = steps.empty();
    if (step == "..") {
      // ".." is never a link; at "/" it is "/" itself.
      const int up = ::openat(cur.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0) return -1;
      cur.reset(up);
      where = above(where);
      continue;
    }
    Held next(::openat(cur.fd, step.c_str(), kStep));
    struct stat st {};
    if (next.fd < 0 || ::fstat(next.fd, &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
      cur.reset(std::exchange(next.fd, -1));
      where = joined(where, step);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    const std::string link = joined(where, step);
    const bool kernels = onProc(cur.fd);
    if ((last && !lastMayBeLink && !kernels) || ++links > kMaxLinks) {
      errno = ELOOP;
      return -1;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
      t_refusedLink = link;
      errno = ELOOP;
      return -1;
    }
    if (kernels) {
      Held reached(::openat(cur.fd, step.c_str(), O_PATH | O_CLOEXEC));
      if (reached.fd < 0 || ::fstat(reached.fd, &st) != 0) return -1;
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
      }
      cur.reset(std::exchange(reached.fd, -1));
      where = link;
      continue;
    }
    std::string text;
    if (const int err = ownLinkText(next.fd, st, text); err != 0) {
      errno = err;
      return -1;
    }
    if (text[0] == '/') {
      const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return -1;
      cur.reset(root);
      where = "/";
    }
    pushSteps(text, steps);
  }
  int fd = ::openat(cur.fd, ".", kDirFlags);
  if (fd < 0 && errno == EACCES) {
    // A folder that may be read but not searched: reopened from the
    // descriptor held.
    fd = ::open(("/proc/self/fd/" + std::to_string(cur.fd)).c_str(), kDirFlags);
  }
  return fd;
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

namespace {
long long g_copyRoom = -1;   // testing::setCopyRoom
int g_copiesWithoutRoom = 0;
}  // namespace

bool copyAll(int in, int out) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    size_t take = static_cast<size_t>(n);
    if (g_copyRoom >= 0) {
      take = static_cast<size_t>(std::min<long long>(g_copyRoom, n));
      g_copyRoom -= static_cast<long long>(take);
    }
    if (take > 0 && !writeAll(out, buffer.data(), take)) return false;
    if (take < static_cast<size_t>(n)) {
      ++g_copiesWithoutRoom;
      errno = ENOSPC;
      return false;
    }
  }
}

namespace testing {
void setCopyRoom(long long bytes) {
  g_copyRoom = bytes < 0 ? -1 : bytes;
  g_copiesWithoutRoom = 0;
}
int copiesWithoutRoom() { return g_copiesWithoutRoom; }
}  // namespace testing

std::string workNamePrefix(const std::string& name, const std::string& purpose) {
  return "." + name + "." + purpose + "-" + std::to_string(::getpid()) + "-";
}

bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

long workNamePid(const std::string& name, std::string* file) {
  static const std::string journal = "-journal";
  std::string_view rest = name;
  if (rest.size() > journal.size() && rest.substr(rest.size() - journal.size()) == journal)
    rest.remove_suffix(journal.size());
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // The random part, then the process id; or, in the older form, the
  // process id alone.
  size_t dash = rest.rfind('-');
  if (dash == std::string_view::npos) return 0;
  std::string_view pid = rest.substr(dash + 1);
  const std::string_view before = rest.substr(0, dash);
  if (const size_t pidDash = before.rfind('-'); pid.size() == 6 && pidDash != std::string_view::npos &&
      pid.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string_view::npos &&
      digits(before.substr(pidDash + 1))) {
    dash = pidDash;
    pid = before.substr(pidDash + 1);
  }
  if (!digits(pid)) return 0;
  // ".NAME.purpose"
  const std::string_view head = rest.substr(0, dash);
  const size_t dot = head.rfind('.');
  if (head.size() < 2 || head.front() != '.' || dot == std::string_view::npos || dot < 2) return 0;
  const std::string_view purpose = head.substr(dot + 1);
  if (purpose.empty() || purpose.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos) return 0;
  const long id = std::stol(std::string(pid));
  if (id <= 0) return 0;
  if (file) *file = std::string(head.substr(1, dot - 1));
  return id;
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

OpenFolder OpenFolder::open(const std::string& path) { return OpenFolder(resolve(-1, {}, path, false), path); }

OpenFolder OpenFolder::openFollowing(const std::string& path) { return OpenFolder(resolve(-1, {}, path, true), path); }

OpenFolder OpenFolder::openFollowing(const OpenFolder& from, const std::string& path) {
  if (!from.ok()) {
    errno = EBADF;
    return {};
  }
  const bool here = path.empty() || path == ".";
  const std::string named = here ? from.path_ : !path.empty() && path[0] == '/' ? path : joined(from.path_, path);
  return OpenFolder(resolve(from.fd_, from.path_, here ? std::string(".") : path, true), named);
}

std::string OpenFolder::ownLinkTarget(const std::string& name) const {
  if (fd_ < 0 || !plainName(name)) {
    errno = EINVAL;
    return {};
  }
  Held link(::openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (link.fd < 0 || ::fstat(link.fd, &st) != 0) return {};
  if (!S_ISLNK(st.st_mode)) {
    errno = EINVAL;
    return {};
  }
  std::string text;
  if (const int err = ownLinkText(link.fd, st, text); err != 0) {
    errno = err;
    return {};
  }
  return text;
}

OpenFolder OpenFolder::makePath(const std::string& path, mode_t mode) {
  OpenFolder there = openFollowing(path);
  if (there.ok() || errno != ENOENT) return there;
  std::string folder, name;
  splitPath(path, folder, name);
  if (!plainName(name) || folder == path) return there;
  const OpenFolder above = makePath(folder, mode);
  if (!above.ok()) return {};
  OpenFolder made = above.makeFolder(name, mode);
  // Made meanwhile by another program: opened as any folder named is.
  if (!made.ok() && errno == EEXIST) return openFollowing(path);
  return made;
}

std::string OpenFolder::refusedLink() { return t_refusedLink; }

std::string OpenFolder::whyNotOpened(int err) {
  if (err == ELOOP && !t_refusedLink.empty())
    return "the link " + t_refusedLink + " belongs to another user and is not followed";
  return std::strerror(err);
}

std::string OpenFolder::pathOf(const std::string& name) const {
  if (path_.empty() || path_ == ".") return name;
  return path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

std::string OpenFolder::realPath() const { return pathOfDescriptor(fd_); }

std::string pathOfDescriptor(int fd) {
  if (fd < 0) return {};
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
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
  if (!plainName(name)) {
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

std::vector<OpenFolder::Entry> OpenFolder::entries() const {
  std::vector<Entry> found;
  if (fd_ >= 0) eachEntry(fd_, [&found](const dirent& e) { found.push_back({e.d_name, e.d_type}); });
  return found;
}

OpenFolder OpenFolder::duplicate() const {
  return OpenFolder(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1, path_);
}

OpenFolder OpenFolder::child(const std::string& name) const {
  if (fd_ < 0 || !plainName(name)) {
    errno = EINVAL;
    return {};
  }
  return OpenFolder(::openat(fd_, name.c_str(), kDirFlags | O_NOFOLLOW), pathOf(name));
}

OpenFolder OpenFolder::makeFolder(const std::string& name, mode_t mode) const {
  if (fd_ < 0 || !plainName(name)) {
    errno = EINVAL;
    return {};
  }
  if (::mkdirat(fd_, name.c_str(), mode) != 0) return {};
  testpoint::reach("folder.made");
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
  if (fd_ < 0 || !plainName(name)) {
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
      // Marked at once: a start that finds it (on any machine sharing the
      // folder) leaves it while this run holds it open.
      markFileInUse(fd);
      if (name) *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int OpenFolder::openRegular(const std::string& name, int flags, bool mineOnly) const {
  if (fd_ < 0 || !plainName(name)) {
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
  if (fd_ < 0 || to.fd_ < 0 || !plainName(name) || !plainName(toName)) {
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
  testpoint::reach("folder.top");
  const int sub = ::openat(fd_, name.c_str(), kDirFlags | O_NOFOLLOW);
  if (sub < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(fd_, name.c_str(), 0) == 0;
    return errno == ENOENT;
  }
  const bool emptied = emptyFolder(sub, 1);
  ::close(sub);
  return emptied && (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool OpenFolder::removeWorkFolder(const std::string& name) const { return removeWorkFolder(name, child(name)); }

bool OpenFolder::removeWorkFolder(const std::string& name, const OpenFolder& made) const {
  if (!made.ok()) return false;
  if (!made.isPrivate()) {
    errno = EPERM;
    return false;
  }
  // Walk the folder opened and checked, not the name again (another folder
  // of the user's given its name meanwhile is not emptied); then remove the
  // name only while it still is that folder.
  if (!emptyFolder(made.fd(), 1)) return false;
  if (!entryIs(name, made.fd())) {
    errno = ESTALE;
    return false;
  }
  return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

int OpenFolder::markInUse() const {
  const int fd = ::openat(fd_, kInUseName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // Only a file of this user's with no other name: a mark is never a link
  // to some other file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
      !lockWhole(fd)) {
    const int err = errno;
    ::close(fd);
    errno = err == 0 || err == EAGAIN ? EBUSY : err;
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
  struct stat st {};
  // A mark with another name too is no mark of ours: left alone.
  const bool free = ::fstat(fd, &st) == 0 && st.st_nlink == 1 && lockWhole(fd);
  ::close(fd);   // closing drops a lock this look took
  return !free;
}

bool OpenFolder::workFileInUse(const std::string& name) const {
  const int fd = openRegular(name, O_RDONLY);
  if (fd < 0) return false;
  const bool inUse = fileInUse(fd);
  ::close(fd);
  return inUse;
}

bool OpenFolder::workFileEnded(const std::string& name, long pid) const {
  const bool running = pid == ::getpid() || (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM));
  if (running) return false;
  static const std::string journal = "-journal";
  std::string judged = name;
  if (name.size() > journal.size() && name.compare(name.size() - journal.size(), journal.size(), journal) == 0) {
    judged = name.substr(0, name.size() - journal.size());
    if (!exists(judged)) judged = name;
  }
  return !workFileInUse(judged);
}

bool OpenFolder::moveAside(const std::string& name, std::string* movedTo) const {
  if (fd_ < 0 || !plainName(name)) {
    errno = EINVAL;
    return false;
  }
  for (int i = 0; i < kNameTries; ++i) {
    const std::string candidate = name + ".moved-" + randomSuffix();
    // A file system without the no-replace flag (a share over the network)
    // gets a plain rename: the new name holds a random part no other program
    // can know.
    if (::renameat2(fd_, name.c_str(), fd_, candidate.c_str(), RENAME_NOREPLACE) == 0 ||
        (errno == EINVAL && ::renameat(fd_, name.c_str(), fd_, candidate.c_str()) == 0)) {
      if (movedTo) *movedTo = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool markFileInUse(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kInUseByte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool fileInUse(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Any lock at all: the mark, or the table engine's own on a table.
  return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

}  // namespace sys
