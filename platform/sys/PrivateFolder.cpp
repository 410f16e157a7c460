#include "platform/sys/PrivateFolder.h"

#include "platform/sys/OpenFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace sys {

namespace {

// The file whose lock marks a scratch folder as in use.
constexpr const char* kInUse = ".in-use";
// A scratch folder without its mark is one being made, unless it is older.
constexpr time_t kUnmarkedGraceSeconds = 60;

std::string refused(const std::string& path, const std::string& why) {
  return "The folder " + path + " is not used for private files: " + why + ".";
}

// Locks the whole file for this open file description; false when another
// holds a lock on it (or the file system keeps no locks).
bool lockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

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
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  const auto fail = [&](const std::string& why) {
    if (error) *error = "Cannot write " + path + ": " + why + ".";
    return false;
  };
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);   // exclusive, 0600
  if (fd < 0) return fail(std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = !durable || ::fsync(fd) == 0;
  const int syncErr = errno;
  if (!synced) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(std::strerror(syncErr));
  }
  if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(std::strerror(err));
  }
  if (durable && !syncFolder(folder)) return fail(std::strerror(errno));
  return true;
}

// ---- ScratchFolder -------------------------------------------------------------------------

ScratchFolder::ScratchFolder(const std::string& parent) {
  removeLeftovers(parent);
  std::string pattern = parent + "/" + kPrefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) {   // 0700, a fresh name
    error_ = "Cannot make a scratch folder in " + parent + ": " + std::strerror(errno) + ".";
    return;
  }
  lockFd_ = createPrivateFile(pattern + "/" + kInUse);
  if (lockFd_ < 0 || !lockWhole(lockFd_)) {
    error_ = "Cannot mark the scratch folder " + pattern + " as in use: " + std::strerror(errno) + ".";
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    removeTree(pattern);
    return;
  }
  path_ = std::move(pattern);
}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) removeTree(path_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void ScratchFolder::removeLeftovers(const std::string& parent) {
  DIR* d = ::opendir(parent.c_str());
  if (!d) return;
  const std::string prefix = kPrefix;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) found.push_back(parent + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& folder : found) {
    if (!privateFolderProblem(folder).empty()) continue;   // not this user's, or not a folder of ours
    const int fd = ::open((folder + "/" + kInUse).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      struct stat st {};
      if (errno == ENOENT && ::lstat(folder.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime > kUnmarkedGraceSeconds)
        removeTree(folder);
      continue;
    }
    if (lockWhole(fd)) removeTree(folder);   // nobody holds it: its run has ended
    ::close(fd);
  }
}

}  // namespace sys
