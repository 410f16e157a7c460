#include "platform/dbe/Alias.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/Types.h"
#include "platform/dbe/foreign/ForeignIo.h"
#include "platform/sys/UserConfig.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace dbe {

namespace {

using detail::equalNoCase;

constexpr std::string_view kAliasPrefix = "Alias ";
constexpr std::string_view kPasswordSection = "Passwords";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

struct Config {
  std::vector<Section> sections;

  Section* find(std::string_view name) {
    for (auto& s : sections)
      if (equalNoCase(s.name, name)) return &s;
    return nullptr;
  }
  Section& findOrAdd(std::string_view name) {
    if (Section* s = find(name)) return *s;
    sections.push_back({std::string(name), {}});
    return sections.back();
  }
  void erase(std::string_view name) {
    std::erase_if(sections, [&](const Section& s) { return equalNoCase(s.name, name); });
  }
};

std::string aliasSection(std::string_view alias) { return std::string(kAliasPrefix) + std::string(alias); }

// A change this process made to the aliases; save() replays the pending ones
// over the file as it is on disk at that moment.
struct Change {
  bool add = false;
  std::string name;
  std::vector<Entry> params;
};

void apply(Config& c, const Change& ch) {
  c.erase(aliasSection(ch.name));
  if (ch.add) c.sections.push_back({aliasSection(ch.name), ch.params});
}

std::string damaged(const std::string& path, const std::string& why) {
  return "The engine configuration file " + path + " is damaged (" + why + ")";
}

// Reads and parses the file; a missing file is an empty configuration. The
// user's own configuration is used only when nobody else can have written it
// (sys::readUserConfigFile: another user's alias would point the user's data
// elsewhere): one others could have put there is an empty configuration
// too, with the reason in `refused`; one that cannot be read is an error.
// The delivered one (`refused` null) may sit in a program folder a group
// shares, so it is reached through its folder, another user's link at it
// not followed.
Config readConfig(const std::string& path, std::string* refused) {
  Config c;
  std::string text;
  if (refused) {
    refused->clear();
    switch (sys::readUserConfigFile(path, text, *refused)) {
      case sys::ConfigRead::Missing: return c;
      case sys::ConfigRead::Refused: return c;
      case sys::ConfigRead::Unreadable: throw IoError(*refused);
      case sys::ConfigRead::Read: break;
    }
  } else {
    const int fd = foreign::openThroughFolder(path, O_RDONLY);
    if (fd < 0) {
      if (errno == ENOENT) return c;
      throw IoError("The engine configuration file " + path + " cannot be read: " + std::strerror(errno));
    }
    char buf[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        throw IoError("The engine configuration file " + path + " cannot be read: " + std::strerror(err));
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  }

  if (text.find('\0') != std::string::npos) throw IoError(damaged(path, "binary content"));
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  Section* current = nullptr;
  int lineNo = 0;
  while (!rest.empty()) {
    ++lineNo;
    const size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') continue;
    if (t.front() == '[') {
      if (t.back() != ']' || t.size() < 3) throw IoError(damaged(path, "line " + std::to_string(lineNo)));
      current = &c.findOrAdd(trim(t.substr(1, t.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    const std::string_view key = eq == std::string_view::npos ? std::string_view() : trim(line.substr(0, eq));
    if (!current || key.empty()) throw IoError(damaged(path, "line " + std::to_string(lineNo)));
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    current->entries.push_back({std::string(key), std::string(value)});
  }
  return c;
}

std::string serialize(const Config& c) {
  std::string out = "# Ombrex table engine configuration: aliases and table passwords.\n";
  for (const auto& s : c.sections) {
    out += "\n[" + s.name + "]\n";
    for (const auto& e : s.entries) out += e.key + "=" + e.value + "\n";
  }
  return out;
}

void makeFolders(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string dir = path.substr(0, pos);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw IoError("Cannot create the folder " + dir + ": " + std::strerror(errno));
  }
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the whole file under a temporary name in the same folder, then
// renames it over the old one: readers see the old or the new file, never a
// part of one. A symbolic link stays a link: the file it points at is the
// one replaced, and an existing file keeps its mode.
void writeAtomically(const std::string& given, const std::string& data) {
  std::string path = given;
  if (char* real = ::realpath(given.c_str(), nullptr)) {
    path = real;
    ::free(real);
  } else {
    // A link to a file that does not exist yet: write the file it names.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(given.c_str(), target, sizeof target - 1);
    if (n > 0) {
      target[n] = '\0';
      path = target[0] == '/' ? std::string(target) : given.substr(0, given.find_last_of('/') + 1) + target;
    }
  }
  mode_t mode = 0600;
  if (struct stat sb {}; ::stat(path.c_str(), &sb) == 0) mode = sb.st_mode & 07777;
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw IoError("Cannot write the engine configuration file " + path + ": " + std::strerror(errno));
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fchmod(fd, mode);
  const bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = ok ? errno : err;
    ::unlink(tmp.c_str());
    throw IoError("Cannot write the engine configuration file " + path + ": " + std::strerror(e));
  }
}

// Serialises saves of concurrent programs: a lock file beside the
// configuration, held while the file is read, merged and replaced.
class SaveLock {
 public:
  explicit SaveLock(const std::string& path) {
    const std::string lockPath = path + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw IoError("Cannot write the engine configuration file " + path + ": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~SaveLock() { ::close(fd_); }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  int fd_ = -1;
};

// The process's copy of the configuration.
struct State {
  std::mutex mutex;
  std::string loadedFrom;   // the path the copy was read from; empty = not loaded
  std::string refused;      // why the file there is not used; empty = it is (or is missing)
  Config config;
  std::vector<Change> pending;
  std::string deliveredPath;           // the delivered configuration; empty = none named
  std::optional<Config> delivered;     // its copy, read on first use
};

State& state() {
  static State s;
  return s;
}

// Loads the file on first use (and again when the path in use changed).
Config& loaded(State& s) {
  const std::string path = AliasRegistry::configPath();
  if (s.loadedFrom != path) {
    std::string refused;
    s.config = readConfig(path, &refused);  // throws before anything changes
    s.refused = std::move(refused);
    s.loadedFrom = path;
    s.pending.clear();
  }
  return s.config;
}

// The [Passwords] section of the delivered configuration, or nullptr when
// none is named, the file is missing or it has no such section.
const Section* deliveredPasswords(State& s) {
  if (s.deliveredPath.empty()) return nullptr;
  if (!s.delivered) s.delivered = readConfig(s.deliveredPath, nullptr);
  return s.delivered->find(kPasswordSection);
}

// The alias in the loaded copy; one not found in a file that is not used is
// said with the reason.
Section& aliasOrThrow(State& st, std::string_view name) {
  Section* s = loaded(st).find(aliasSection(name));
  if (!s)
    throw AliasNotFound("Could not locate the alias " + std::string(name) + "." +
                        (st.refused.empty() ? std::string() : " " + st.refused));
  return *s;
}

void checkStorable(std::string_view what, std::string_view text, bool isName) {
  bool bad = text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  if (isName) bad = bad || trim(text).empty() || trim(text) != text || text.find_first_of("[]=") != std::string_view::npos;
  if (bad) throw InvalidState("Invalid " + std::string(what) + " for an alias: '" + std::string(text) + "'");
}

}  // namespace

std::string AliasRegistry::configPath() {
  if (const char* p = std::getenv("OMBREX_ENGINE_CONFIG"); p && *p) return p;
  return sys::userConfigPath() + "/engine.cfg";
}

bool AliasRegistry::exists(std::string_view name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return loaded(s).find(aliasSection(name)) != nullptr;
}

void AliasRegistry::add(std::string_view name, std::string_view driver, std::string_view path) {
  checkStorable("name", name, true);
  checkStorable("driver", driver, false);
  checkStorable("path", path, false);
  State& s = state();
  std::lock_guard lock(s.mutex);
  Config& c = loaded(s);
  Change ch{true, std::string(name),
            {{"TYPE", "STANDARD"}, {"PATH", std::string(path)}, {"DEFAULT DRIVER", std::string(driver)}}};
  apply(c, ch);
  s.pending.push_back(std::move(ch));
}

void AliasRegistry::remove(std::string_view name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Config& c = loaded(s);
  aliasOrThrow(s, name);
  Change ch{false, std::string(name), {}};
  apply(c, ch);
  s.pending.push_back(std::move(ch));
}

std::vector<std::string> AliasRegistry::params(std::string_view name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<std::string> out;
  for (const auto& e : aliasOrThrow(s, name).entries) out.push_back(e.key + "=" + e.value);
  return out;
}

std::string AliasRegistry::path(std::string_view name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::string result;
  for (const auto& e : aliasOrThrow(s, name).entries)
    if (equalNoCase(e.key, "PATH")) result = e.value;
  return result;
}

void AliasRegistry::save() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  loaded(s);
  const std::string path = s.loadedFrom;
  // A file that is not used is neither replaced nor written through: the
  // changes hold for this run (and are saved once the file may be used).
  // One not used when it was read is judged again before the lock is made
  // beside it (nothing is made there while it is not used); the read under
  // the lock, which the merge needs anyway, judges it as it is then.
  if (!s.refused.empty()) {
    s.refused = sys::userConfigFileProblem(path);
    if (!s.refused.empty()) return;
  }
  makeFolders(path);
  SaveLock saveLock(path);
  std::string refused;
  Config merged = readConfig(path, &refused);
  if (!refused.empty()) {
    s.refused = std::move(refused);
    return;
  }
  for (const auto& ch : s.pending) apply(merged, ch);
  Section& pw = merged.findOrAdd(kPasswordSection);
  if (const Section* delivered = deliveredPasswords(s)) {
    for (const Entry& d : delivered->entries) {
      const bool present = std::any_of(pw.entries.begin(), pw.entries.end(),
                                        [&](const Entry& e) { return equalNoCase(e.key, d.key); });
      if (!present) pw.entries.push_back(d);
    }
  }
  writeAtomically(path, serialize(merged));
  s.config = std::move(merged);
  s.pending.clear();
}

std::string AliasRegistry::refusal() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  loaded(s);
  return s.refused;
}

void AliasRegistry::reload() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.loadedFrom.clear();
  s.refused.clear();
  s.config = {};
  s.pending.clear();
}

std::string AliasRegistry::tablePassword(std::string_view key) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (Section* pw = loaded(s).find(kPasswordSection)) {
    for (const auto& e : pw->entries)
      if (equalNoCase(e.key, key)) return e.value;
  }
  if (const Section* delivered = deliveredPasswords(s)) {
    for (const auto& e : delivered->entries)
      if (equalNoCase(e.key, key)) return e.value;
  }
  throw InvalidState("No table password is configured under '" + std::string(key) + "'");
}

void AliasRegistry::setDeliveredConfig(std::string path) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.deliveredPath = std::move(path);
  s.delivered.reset();
}

}  // namespace dbe
