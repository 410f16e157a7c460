#include "platform/sys/PrivateFolder.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::string runtimeFolder(std::string* error) {
  std::string path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    path = std::string(runtime) + "/ombrex";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    path = base + "/ombrex-" + std::to_string(::geteuid());
  }
  std::string problem = ensurePrivateFolder(path);
  if (error) *error = problem;
  return problem.empty() ? path : std::string();
}

int createPrivateFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool writePrivateFile(const std::string& path, const std::string& bytes, std::string* error, bool durable) {
  std::string folderPath, name;
  splitPath(path, folderPath, name);
  const auto fail = [&](int err) {
    if (error) *error = "Cannot write " + path + ": " + std::strerror(err) + ".";
    return false;
  };
  // The folder is opened once; the new file is made in it, written and
  // renamed over the old one through that descriptor.
  const OpenFolder folder = OpenFolder::openFollowing(folderPath);
  if (!folder.ok()) {
    if (error) *error = "Cannot write " + path + ": " + OpenFolder::whyNotOpened(errno) + ".";
    return false;
  }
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

}  // namespace sys
