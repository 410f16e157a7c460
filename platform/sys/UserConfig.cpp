#include "platform/sys/UserConfig.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sys {

namespace {

std::string notUsed(const std::string& path, const std::string& why) {
  return "The file " + path + " is not used: " + why;
}

// How a file of the configuration is reached: its folder, judged, and the
// file's descriptor (-1 when there is no such file).
struct Reached {
  ConfigRead result = ConfigRead::Missing;
  std::string problem;
  int fd = -1;
};

// Judges `path` and opens it for reading when it may be used. The user's
// own link at its name (a configuration kept with the user's other files)
// is followed, and what it leads to judged the same way.
Reached reach(const std::string& path, int depth = 0) {
  Reached r;
  std::string folderPath, name;
  splitPath(path, folderPath, name);
  OpenFolder folder = OpenFolder::openFollowing(folderPath);
  if (!folder.ok()) {
    const int err = errno;
    if (err == ENOENT) return r;
    r.result = OpenFolder::refusedLink().empty() ? ConfigRead::Unreadable : ConfigRead::Refused;
    r.problem = notUsed(path, "its folder cannot be opened (" + OpenFolder::whyNotOpened(err) + ").");
    return r;
  }
  if (const std::string open = othersMayChange(folder); !open.empty()) {
    r.result = ConfigRead::Refused;
    r.problem = notUsed(path, open);
    return r;
  }
  struct stat st {};
  if (!folder.entryStatus(name, st)) {
    if (errno == ENOENT) return r;
    r.result = ConfigRead::Unreadable;
    r.problem = notUsed(path, std::string(std::strerror(errno)) + ".");
    return r;
  }
  r.result = ConfigRead::Unreadable;
  if (S_ISLNK(st.st_mode)) {
    // The user's (or root's) link is followed. One of anyone else's (put
    // there while the folder was open to others, or by a program run as
    // someone else) is named with its owner, and what it leads to is never
    // looked at.
    std::string target = folder.ownLinkTarget(name);
    if (target.empty() && errno == EPERM) {
      r.result = ConfigRead::Refused;
      r.problem = notUsed(path, "it is a link that belongs to " + userNameOf(st.st_uid) +
                                    ", and another user's link is not followed. Remove the link to keep a file of "
                                    "your own there.");
      return r;
    }
    if (target.empty() || depth >= 8) {
      r.problem = notUsed(path, "it is a link that cannot be followed.");
      return r;
    }
    if (target.front() != '/') target = folderPath + "/" + target;
    return reach(target, depth + 1);
  }
  r.fd = folder.openRegular(name, O_RDONLY);
  if (r.fd < 0) {
    r.problem = notUsed(path, errno == EINVAL ? "it is not a regular file." : std::string(std::strerror(errno)) + ".");
    return r;
  }
  // Judged on the file read, not on the name looked at before.
  std::string why;
  if (::fstat(r.fd, &st) != 0) {
    ::close(r.fd);
    r.fd = -1;
    r.problem = notUsed(path, std::string(std::strerror(errno)) + ".");
    return r;
  }
  if (st.st_uid != ::geteuid() && st.st_uid != 0) why = "it belongs to " + userNameOf(st.st_uid) + ".";
  else if (othersMayWrite(st)) why = "other users may write to it.";
  if (!why.empty()) {
    r.result = ConfigRead::Refused;
    ::close(r.fd);
    r.fd = -1;
    r.problem = notUsed(path, why);
    return r;
  }
  r.result = ConfigRead::Read;
  return r;
}

}  // namespace

std::string userConfigPath() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else {
    base = homeFolder() + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/ombrex";
}

std::string ensureUserConfigFolder(std::string* narrowed) {
  if (narrowed) narrowed->clear();
  const std::string path = userConfigPath();
  const OpenFolder folder = OpenFolder::makePath(path, 0700);
  if (!folder.ok())
    return "The configuration folder " + path + " cannot be made: " + OpenFolder::whyNotOpened(errno) + ".";
  struct stat st {};
  if (!folder.status(st)) return "The configuration folder " + path + " cannot be read: " + std::strerror(errno) + ".";
  if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    if (!folder.setMode(st.st_mode & 07700))
      return "The configuration folder " + path + " is open to other users and cannot be closed: " +
             std::strerror(errno) + ".";
    if (narrowed)
      *narrowed = "The configuration folder " + path +
                  " was open to other users; it is now open to you alone, as it should be.";
  }
  if (const std::string open = othersMayChange(folder); !open.empty())
    return "The configuration folder " + path + " is not used: " + open;
  return {};
}

ConfigRead readUserConfigFile(const std::string& path, std::string& bytes, std::string& problem, std::size_t maxSize) {
  bytes.clear();
  problem.clear();
  Reached r = reach(path);
  problem = r.problem;
  if (r.result != ConfigRead::Read) return r.result;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(r.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > maxSize) {
      problem = notUsed(path, n < 0 ? std::string(std::strerror(errno)) + "." : "it is larger than such a file can be.");
      bytes.clear();
      ::close(r.fd);
      return ConfigRead::Unreadable;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(r.fd);
  return ConfigRead::Read;
}

std::string userConfigFileProblem(const std::string& path) {
  Reached r = reach(path);
  if (r.fd >= 0) ::close(r.fd);
  return r.problem;
}

}  // namespace sys
