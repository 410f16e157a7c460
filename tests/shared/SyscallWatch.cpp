#include "SyscallWatch.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace syscallwatch {

namespace {

// Where a call names a path: the index of its folder descriptor argument
// (-1: the call takes none, the path is read from the working folder) and of
// the path argument.
struct PathArg {
  int dirfd;
  int path;
};

// How a call is judged. `flags` >= 0: the call writes only when the open
// flags at that index ask for it (for openat2 they sit in its struct).
struct Rule {
  const char* name;
  std::vector<PathArg> paths;
  int flags = -1;
};

const std::vector<Rule>& rules() {
  static const std::vector<Rule> table = {
      {"open", {{-1, 0}}, 1},
      {"openat", {{0, 1}}, 2},
      {"openat2", {{0, 1}}, 2},
      {"creat", {{-1, 0}}},
      {"mkdir", {{-1, 0}}},
      {"mkdirat", {{0, 1}}},
      {"mknod", {{-1, 0}}},
      {"mknodat", {{0, 1}}},
      {"rename", {{-1, 0}, {-1, 1}}},
      {"renameat", {{0, 1}, {2, 3}}},
      {"renameat2", {{0, 1}, {2, 3}}},
      {"link", {{-1, 0}, {-1, 1}}},
      {"linkat", {{0, 1}, {2, 3}}},
      {"symlink", {{-1, 1}}},
      {"symlinkat", {{1, 2}}},
      {"unlink", {{-1, 0}}},
      {"unlinkat", {{0, 1}}},
      {"rmdir", {{-1, 0}}},
      {"chmod", {{-1, 0}}},
      {"fchmodat", {{0, 1}}},
      {"fchmodat2", {{0, 1}}},
      {"chown", {{-1, 0}}},
      {"lchown", {{-1, 0}}},
      {"fchownat", {{0, 1}}},
      {"truncate", {{-1, 0}}},
      {"utime", {{-1, 0}}},
      {"utimes", {{-1, 0}}},
      {"utimensat", {{0, 1}}},
      {"futimesat", {{0, 1}}},
      {"setxattr", {{-1, 0}}},
      {"lsetxattr", {{-1, 0}}},
      {"removexattr", {{-1, 0}}},
      {"lremovexattr", {{-1, 0}}},
      {"execve", {{-1, 0}}},
      {"execveat", {{0, 1}}},
  };
  return table;
}

const Rule* ruleFor(const std::string& name) {
  for (const Rule& r : rules())
    if (name == r.name) return &r;
  return nullptr;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool starts(const std::string& name) { return name == "execve" || name == "execveat"; }

// The names a relative path walks ("." left out, ".." counted: it is a step too).
int steps(const std::string& path) {
  int n = 0;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(i, slash - i);
    if (!part.empty() && part != ".") ++n;
    i = slash + 1;
  }
  return n;
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The arguments of a call: `text` starts after its opening parenthesis.
// `rest` gets what follows the closing one (" = 3</path>"); an unfinished
// call has none.
std::vector<std::string> splitArguments(const std::string& text, std::string* rest) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      size_t end = 0;
      unquote(text.substr(i), &end);
      current += text.substr(i, end);
      i += end - 1;
      continue;
    }
    // A descriptor's path as -y shows it: "3</a/b>", "AT_FDCWD</a>" (a '>'
    // in the path is written as an escape).
    if (c == '<' && i > 0 && (std::isdigit(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == 'D')) {
      const size_t close = text.find('>', i);
      if (close == std::string::npos) break;
      current += text.substr(i, close - i + 1);
      i = close;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t close = text.find("*/", i + 2);
      if (close == std::string::npos) break;
      i = close + 1;
      continue;
    }
    if (depth == 0 && startsWith(text.substr(i), " <unfinished ...>")) break;
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) {
        if (rest) *rest = text.substr(i + 1);
        break;
      }
      --depth;
    }
    if (c == ',' && depth == 0) {
      args.push_back(trimmed(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!trimmed(current).empty() || !args.empty()) args.push_back(trimmed(current));
  return args;
}

// The value a finished call returned ("= 0", "= 12</path>"); -1 when it
// failed or is not known.
long returned(const std::string& rest) {
  const size_t eq = rest.rfind("= ");
  if (eq == std::string::npos) return -1;
  const char* start = rest.c_str() + eq + 2;
  char* end = nullptr;
  const long v = std::strtol(start, &end, 10);
  return end == start ? -1 : v;
}

// "AT_FDCWD</a/b>" or "3</a/b>": the decoded path between the brackets
// (empty when there is none).
std::string decoration(const std::string& arg) {
  const size_t open = arg.find('<');
  if (open == std::string::npos || arg.back() != '>') return std::string();
  return unquote('"' + arg.substr(open + 1, arg.size() - open - 2) + '"');
}

// An open that may follow a link at its last step: neither O_NOFOLLOW nor
// (openat2) a resolve flag that refuses links.
bool followsLinks(const std::string& flags) {
  for (const char* f : {"O_NOFOLLOW", "RESOLVE_NO_SYMLINKS"})
    if (flags.find(f) != std::string::npos) return false;
  return true;
}

bool writesByFlags(const std::string& flags) {
  for (const char* f : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_TMPFILE"})
    if (flags.find(f) != std::string::npos) return true;
  return false;
}

// A path the kernel takes through a descriptor already open.
bool throughDescriptor(const std::string& path) {
  for (const char* p : {"/proc/self/fd/", "/proc/thread-self/fd/", "/dev/fd/"})
    if (startsWith(path, p)) return true;
  if (startsWith(path, "/proc/")) {
    size_t i = 6;
    while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]))) ++i;
    if (i > 6 && path.compare(i, 4, "/fd/") == 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> straceOptions(bool stacks) {
  // Only the calls judged here and those that move the working folder or
  // make a process: a stack for every call of a run would take minutes.
  // "?" lets strace pass over a name this machine's kernel does not have.
  std::string trace = "trace=";
  for (const Rule& r : rules()) trace += std::string("?") + r.name + ',';
  trace += "chdir,fchdir,?clone,?clone3,?fork,?vfork";
  std::vector<std::string> options = {"-f", "-y", "-qq", "-e", trace};
  if (stacks) options.push_back("-k");
  return options;
}

std::string unquote(const std::string& text, size_t* end) {
  std::string out;
  size_t i = text.empty() || text[0] != '"' ? 0 : 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      break;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'x': {
        int v = 0, n = 0;
        while (n < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
          v = v * 16 + std::stoi(std::string(1, text[++i]), nullptr, 16);
          ++n;
        }
        out += static_cast<char>(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int v = e - '0', n = 1;
          while (n < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
            v = v * 8 + (text[++i] - '0');
            ++n;
          }
          out += static_cast<char>(v);
        } else {
          out += e;   // \" \\ and the like
        }
    }
  }
  if (end) *end = i;
  return out;
}

std::string resolvedPath(const std::string& base, const std::string& path) {
  const std::string whole = !path.empty() && path[0] == '/' ? path : base + '/' + path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= whole.size()) {
    size_t slash = whole.find('/', i);
    if (slash == std::string::npos) slash = whole.size();
    const std::string part = whole.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += '/' + p;
  return out.empty() ? "/" : out;
}

Watch::Watch(std::string folder, std::string startDir)
    : folder_(resolvedPath("/", folder)), startDir_(resolvedPath("/", startDir)) {}

std::string Watch::cwdOf(int pid) const {
  const auto it = cwd_.find(pid);
  return it == cwd_.end() ? startDir_ : it->second;
}

const char* describe(Offence::Kind kind) {
  switch (kind) {
    case Offence::kChange: return "changed by a path";
    case Offence::kRead: return "read by a path that may follow a link";
    case Offence::kWalk: return "a path walking folders below it, following their links";
    case Offence::kRun: return "a program in it started";
  }
  return "";
}

bool Watch::check(int pid, const std::string& call, const std::string& path, const std::string& dirfd,
                  const std::string& line, Offence::Kind kind) {
  const std::string shown = decoration(dirfd);
  std::string target;
  bool walked = false;   // more than one name from a descriptor of the folder
  if (path.empty()) {
    // execveat(fd, "", ..., AT_EMPTY_PATH): the program open as fd.
    if (kind != Offence::kRun || shown.empty()) return false;
    target = shown;
  } else if (throughDescriptor(path)) {
    return false;
  } else if (path[0] != '/' && !dirfd.empty() && !startsWith(dirfd, "AT_FDCWD")) {
    // Through an open folder: one name below it is what is meant; more walk
    // folders by their names. A descriptor of a folder outside the watched
    // one, whose path leads in, is judged as a path from "/" is.
    if (shown.empty()) return false;
    target = resolvedPath(shown, path);
    if (shown == folder_ || startsWith(shown, folder_ + '/')) {
      if (steps(path) > 1) walked = true;
      else if (kind != Offence::kRun) return false;
    }
  } else {
    std::string base = cwdOf(pid);
    if (!shown.empty() && path[0] != '/') base = shown;
    target = resolvedPath(base, path);
  }
  if (!startsWith(target, folder_ + '/')) return false;   // the folder itself is the user's to name
  // A read that follows no link at its last step still follows one at each
  // name before it.
  if (walked && kind != Offence::kRun) kind = Offence::kWalk;
  else if (kind == Offence::kWalk && steps(target.substr(folder_.size())) <= 1) return false;
  offences_.push_back({pid, call, target, line, std::string(), kind});
  lastWasOffence_ = true;
  return true;
}

void Watch::feed(const std::string& raw) {
  if (startsWith(raw, " > ")) {
    if (lastWasOffence_) offences_.back().stack += raw + '\n';
    return;
  }
  lastWasOffence_ = false;
  // "1234 call(...)" as -o writes it, or "[pid 1234] call(...)".
  size_t i = 0;
  if (startsWith(raw, "[pid")) i = 4;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const size_t digits = i;
  while (i < raw.size() && std::isdigit(static_cast<unsigned char>(raw[i]))) ++i;
  const int pid = i > digits ? std::atoi(raw.c_str() + digits) : 0;
  if (i < raw.size() && raw[i] == ']') ++i;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const std::string line = raw.substr(i);
  if (line.empty() || startsWith(line, "+++") || startsWith(line, "---")) return;

  if (startsWith(line, "<... ")) {
    // A call finished after others: only a new process's number matters.
    const size_t end = line.find(" resumed>");
    if (end == std::string::npos) return;
    const std::string name = line.substr(5, end - 5);
    const long child = returned(line.substr(end));
    if ((name == "clone" || name == "clone3" || name == "fork" || name == "vfork") && child > 0)
      cwd_[int(child)] = cwdOf(pid);
    return;
  }

  const size_t open = line.find('(');
  if (open == std::string::npos) return;
  const std::string name = line.substr(0, open);
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return;
  ++calls_;
  std::string rest;
  const std::vector<std::string> args = splitArguments(line.substr(open + 1), &rest);

  for (const std::string& a : args) {
    // Every AT_FDCWD -y shows tells the working folder of the process.
    if (startsWith(a, "AT_FDCWD<")) {
      const std::string shown = decoration(a);
      if (!shown.empty()) cwd_[pid] = shown;
    }
  }
  if (name == "clone" || name == "clone3" || name == "fork" || name == "vfork") {
    const long child = returned(rest);
    if (child > 0) cwd_[int(child)] = cwdOf(pid);
    return;
  }
  if (name == "chdir" && !args.empty() && args[0][0] == '"' && returned(rest) == 0) {
    cwd_[pid] = resolvedPath(cwdOf(pid), unquote(args[0]));
    return;
  }
  if (name == "fchdir" && !args.empty() && returned(rest) == 0) {
    const std::string shown = decoration(args[0]);
    if (!shown.empty()) cwd_[pid] = shown;
    return;
  }

  const Rule* rule = ruleFor(name);
  if (!rule) return;
  Offence::Kind kind = starts(name) ? Offence::kRun : Offence::kChange;
  if (rule->flags >= 0) {
    // An open only for reading counts when it may follow a link: by a path
    // that ends in the folder, another user's link there would be read.
    // Otherwise only a walk through folders below it counts.
    if (int(args.size()) <= rule->flags) return;
    const std::string& flags = args[size_t(rule->flags)];
    if (!writesByFlags(flags)) kind = followsLinks(flags) ? Offence::kRead : Offence::kWalk;
  }
  for (const PathArg& p : rule->paths) {
    if (int(args.size()) <= p.path || args[size_t(p.path)].empty() || args[size_t(p.path)][0] != '"') continue;
    const std::string dirfd = p.dirfd >= 0 && int(args.size()) > p.dirfd ? args[size_t(p.dirfd)] : std::string();
    if (check(pid, name, unquote(args[size_t(p.path)]), dirfd, line, kind)) break;   // one report per call
  }
}

bool Watch::feedFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) feed(line);
  return true;
}

}  // namespace syscallwatch
