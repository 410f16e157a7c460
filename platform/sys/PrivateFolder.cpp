#include "platform/sys/PrivateFolder.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace sys {

namespace {

std::string refused(const std::string& path, const std::string& why) {
  return "The folder " + path + " is not used for private files: " + why + ".";
}

// The start of a new file's name beside `name`: ".<name>.<pid>-".
std::string tempPrefix(const std::string& name) { return "." + name + "." + std::to_string(::getpid()) + "-"; }

}  // namespace

void removeTree(const std::string& path) {
  std::string folder, name;
  splitPath(path, folder, name);
  OpenFolder::openFollowing(folder).removeTree(name);
}

std::string ownFolderProblem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return refused(path, std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return refused(path, "it is a link");
  if (!S_ISDIR(st.st_mode)) return refused(path, "it is not a folder");
  if (st.st_uid != ::geteuid()) return refused(path, "it belongs to another user");
  return {};
}

std::string privateFolderProblem(const std::string& path) {
  if (std::string problem = ownFolderProblem(path); !problem.empty()) return problem;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return refused(path, std::strerror(errno));
  if ((st.st_mode & 077) != 0) return refused(path, "other users have rights to it");
  return {};
}

std::string ensurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return "The folder " + path + " cannot be made: " + std::strerror(errno) + ".";
  return privateFolderProblem(path);
}

namespace {

bool trustedOwner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// Whether the group `gid` has `owner` as its one member: no other user has
// it as primary group and its member list names nobody else, and the owner
// is in it one way or the other.
bool groupOfOwnerAlone(gid_t gid, uid_t owner) {
  // The databases' iteration is one per process.
  static std::mutex lock;
  const std::lock_guard<std::mutex> held(lock);
  std::vector<char> buffer(16384);
  group gr {};
  group* found = nullptr;
  while (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24))
    buffer.resize(buffer.size() * 2);
  if (!found) return false;
  std::vector<char> pwBuffer(16384);
  passwd pw {};
  passwd* ownerEntry = nullptr;
  while (::getpwuid_r(owner, &pw, pwBuffer.data(), pwBuffer.size(), &ownerEntry) == ERANGE &&
         pwBuffer.size() < (1u << 24))
    pwBuffer.resize(pwBuffer.size() * 2);
  if (!ownerEntry || !pw.pw_name) return false;
  const std::string ownerName = pw.pw_name;
  bool member = false;
  for (char** name = gr.gr_mem; name && *name; ++name) {
    if (ownerName != *name) return false;
    member = true;
  }
  bool alone = true;
  ::setpwent();
  while (const passwd* entry = ::getpwent()) {
    if (entry->pw_gid != gid) continue;
    if (entry->pw_uid != owner) {
      alone = false;
      break;
    }
    member = true;
  }
  ::endpwent();
  return alone && member;
}

// The user's cache folder, made 0700 when missing; empty with the reason in
// `error` when there is none, or when it is not the user's or others may
// write it (they could put their own folder in place of the runtime folder).
std::string cacheFolder(std::string* error) {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else {
    const std::string base = homeFolder();
    if (base.empty()) {
      *error = "No private folder for the program's sockets and sounds: XDG_RUNTIME_DIR is not set and the user has "
               "no home folder.";
      return {};
    }
    cache = base + "/.cache";
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "The folder " + cache + " cannot be made: " + std::strerror(errno) + ".";
    return {};
  }
  // The user's own link (a cache kept on another disk) is followed; what it
  // leads to is judged.
  struct stat st {};
  if (::stat(cache.c_str(), &st) != 0) *error = refused(cache, std::strerror(errno));
  else if (!S_ISDIR(st.st_mode)) *error = refused(cache, "it is not a folder");
  else if (st.st_uid != ::geteuid()) *error = refused(cache, "it belongs to " + userNameOf(st.st_uid));
  else if (othersMayWrite(st)) *error = refused(cache, "other users may write to it");
  return error->empty() ? cache : std::string();
}

}  // namespace

std::string userNameOf(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return "user " + std::to_string(uid);
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string runtimeFolder(std::string* error) {
  std::string path, problem;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    path = std::string(runtime) + "/ombrex";
  } else if (const std::string cache = cacheFolder(&problem); !cache.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !plainName(host)) std::strcpy(host, "localhost");
    path = cache + "/ombrex-run-" + host;
  }
  if (problem.empty()) problem = ensurePrivateFolder(path);
  if (error) *error = problem;
  return problem.empty() ? path : std::string();
}

bool othersMayWrite(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && !groupOfOwnerAlone(st.st_gid, st.st_uid);
}

std::string othersMayChange(const OpenFolder& folder) {
  std::string path = folder.realPath();
  if (!folder.ok() || path.empty()) return "The folder " + folder.path() + " cannot be read.";
  OpenFolder here = folder.duplicate();
  for (bool above = false;; above = true) {
    struct stat st {};
    if (!here.status(st)) return "The folder " + path + " cannot be read: " + std::strerror(errno) + ".";
    if (!trustedOwner(st.st_uid)) return "The folder " + path + " belongs to " + userNameOf(st.st_uid) + ".";
    // Above the folder judged, a sticky folder (/tmp) lets nobody else
    // rename or remove the entry of the user's or root's that leads down:
    // that entry was judged the step before.
    const bool sticky = above && (st.st_mode & S_ISVTX) != 0;
    if (othersMayWrite(st) && !sticky) return "Other users may write to the folder " + path + ".";
    // Up through the descriptor: the folder that really holds this one.
    OpenFolder up = OpenFolder::adopt(::openat(here.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "..");
    struct stat ust {};
    if (!up.status(ust)) return "The folder above " + path + " cannot be read: " + std::strerror(errno) + ".";
    if (ust.st_dev == st.st_dev && ust.st_ino == st.st_ino) return {};   // the root
    const size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    here = std::move(up);
  }
}

bool writePrivateFile(const std::string& path, const std::string& bytes, std::string* error, bool durable) {
  std::string folderPath, name;
  splitPath(path, folderPath, name);
  // The folder is opened once; the new file is made in it, written and
  // renamed over the old one through that descriptor.
  const OpenFolder folder = OpenFolder::openFollowing(folderPath);
  if (!folder.ok()) {
    if (error) *error = "Cannot write " + path + ": " + OpenFolder::whyNotOpened(errno) + ".";
    return false;
  }
  return writePrivateFile(folder, name, bytes, error, durable);
}

bool writePrivateFile(const OpenFolder& folder, const std::string& name, const std::string& bytes,
                      std::string* error, bool durable) {
  const std::string path = folder.pathOf(name);
  const auto fail = [&](int err) {
    if (error) *error = "Cannot write " + path + ": " + std::strerror(err) + ".";
    return false;
  };
  // The new file's name carries this process's id, so that one a killed
  // run left can be told from one a running program is writing.
  std::string temp;
  const int fd = folder.createWorkFile(tempPrefix(name), &temp);   // exclusive, 0600
  if (fd < 0) return fail(errno);
  const auto drop = [&](int err) {
    ::close(fd);
    folder.removeFile(temp);
    return fail(err);
  };
  if (!writeAll(fd, bytes.data(), bytes.size())) return drop(errno);
  testpoint::reach("private.written");
  if (durable && ::fsync(fd) != 0) return drop(errno);
  // In a folder others may write, the new file's name may have been given
  // to another entry meanwhile: only the file written goes into place.
  if (!folder.entryIs(temp, fd)) {
    ::close(fd);
    if (error) *error = "Cannot write " + path + ": its new file was replaced while it was written.";
    return false;
  }
  if (::close(fd) != 0 || !folder.rename(temp, folder, name)) {
    const int err = errno;
    folder.removeFile(temp);
    return fail(err);
  }
  if (durable && !folder.sync()) return fail(errno);
  return true;
}

// ---- ScratchFolder -------------------------------------------------------------------------

ScratchFolder::ScratchFolder(const std::string& parent) {
  parent_ = OpenFolder::openFollowing(parent);
  if (!parent_.ok()) {
    error_ = "Cannot make a scratch folder in " + parent + ": " + OpenFolder::whyNotOpened(errno) + ".";
    return;
  }
  removeLeftoversIn(parent_);
  std::string name;
  folder_ = parent_.makeWorkFolder(kPrefix, &name);   // 0700, a fresh name
  if (!folder_.ok()) {
    error_ = "Cannot make a scratch folder in " + parent + ": " + std::strerror(errno) + ".";
    return;
  }
  lockFd_ = folder_.markInUse();
  if (lockFd_ < 0) {
    error_ = "Cannot mark the scratch folder " + folder_.path() + " as in use: " + std::strerror(errno) + ".";
    parent_.removeWorkFolder(name, folder_);
    return;
  }
  name_ = name;
  path_ = folder_.path();
  testpoint::reach("scratch.made");
}

bool ScratchFolder::intact() const { return ok() && folder_.reachedBy(path_); }

ScratchFolder::~ScratchFolder() {
  // The folder made, held open: removed only while its name still leads to
  // it, never another folder of the user's given that name.
  if (!name_.empty()) parent_.removeWorkFolder(name_, folder_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void ScratchFolder::removeLeftovers(const std::string& parent) { removeLeftoversIn(OpenFolder::openFollowing(parent)); }

void ScratchFolder::removeLeftoversIn(const OpenFolder& parent) {
  if (!parent.ok()) return;
  const std::string prefix = kPrefix;
  for (const std::string& name : parent.list()) {
    // Only a private folder of this user's is removed (another user's, or
    // anything else under the name, stays), and only once no run holds
    // its mark.
    if (name.compare(0, prefix.size(), prefix) == 0 && !parent.workFolderInUse(name)) parent.removeWorkFolder(name);
  }
}

// ---- hand-off folders ----------------------------------------------------------------------

namespace {

// The marks of the hand-off folders this run made, held until it ends.
std::mutex g_handOffMarksMutex;
std::vector<int> g_handOffMarks;

void removeHandOffFoldersIn(const OpenFolder& parent) {
  if (!parent.ok()) return;
  const std::string prefix = kHandOffPrefix;
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : parent.list()) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st {};
    const bool old = parent.entryStatus(name, st) && now - st.st_mtime > kHandOffSeconds;
    // Only a private folder of this user's is removed (removeWorkFolder
    // leaves anything else under the name).
    if (old || !parent.workFolderInUse(name)) parent.removeWorkFolder(name);
  }
}

}  // namespace

OpenFolder makeHandOffFolder(const OpenFolder& parent, std::string* error, int* mark, bool removeEnded) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = "Cannot make a private folder in " + parent.path() + ": " + why + ".";
    return OpenFolder();
  };
  if (!parent.ok()) return fail(std::strerror(EBADF));
  if (removeEnded) removeHandOffFoldersIn(parent);
  std::string name;
  OpenFolder made = parent.makeWorkFolder(kHandOffPrefix, &name);   // 0700, a fresh name
  if (!made.ok()) return fail(std::strerror(errno));
  const int held = made.markInUse();
  if (held < 0) {
    const int err = errno;
    parent.removeWorkFolder(name, made);
    return fail(std::strerror(err));
  }
  if (mark) {
    *mark = held;
    return made;
  }
  const std::lock_guard<std::mutex> lock(g_handOffMarksMutex);
  g_handOffMarks.push_back(held);
  return made;
}

OpenFolder makeHandOffFolder(const std::string& parent, std::string* error, int* mark) {
  const OpenFolder open = OpenFolder::openFollowing(parent);
  if (!open.ok()) {
    if (error) *error = "Cannot make a private folder in " + parent + ": " + OpenFolder::whyNotOpened(errno) + ".";
    return OpenFolder();
  }
  return makeHandOffFolder(open, error, mark);
}

OpenFolder makeHandOffCopy(const OpenFolder& parent, const std::string& name, const std::string& bytes,
                           std::string* error, int* mark, bool removeEnded) {
  int held = -1;
  OpenFolder folder = makeHandOffFolder(parent, error, &held, removeEnded);
  if (!folder.ok()) return folder;
  const int fd = folder.createFile(name, 0600);
  bool written = fd >= 0 && writeAll(fd, bytes.data(), bytes.size());
  int err = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    if (error) *error = std::strerror(err);
    // Removed from the folder it was made in, while its name still leads
    // to it.
    std::string above, folderName;
    splitPath(folder.path(), above, folderName);
    parent.removeWorkFolder(folderName, folder);
    ::close(held);
    return OpenFolder();
  }
  if (mark) {
    *mark = held;
  } else {
    const std::lock_guard<std::mutex> lock(g_handOffMarksMutex);
    g_handOffMarks.push_back(held);
  }
  return folder;
}

OpenFolder makeHandOffCopy(const std::string& parent, const std::string& name, const std::string& bytes,
                           std::string* error, int* mark) {
  const OpenFolder open = OpenFolder::openFollowing(parent);
  if (!open.ok()) {
    if (error) *error = "Cannot make a private folder in " + parent + ": " + OpenFolder::whyNotOpened(errno) + ".";
    return OpenFolder();
  }
  return makeHandOffCopy(open, name, bytes, error, mark);
}

void removeHandOffFolders(const std::string& parent) { removeHandOffFoldersIn(OpenFolder::openFollowing(parent)); }

}  // namespace sys
