#pragma once
// Reads the log of `strace -f -y` and picks out every call that makes,
// writes, renames, links, changes the mode or owner of, or removes a file by
// a path inside a watched folder: an absolute path below it, or a relative
// one taken from the working folder (AT_FDCWD) while that lies below it.
// Calls through an open folder (a *at call with a descriptor of its own) and
// through /proc/self/fd/N/... are what the programs must do there. A read
// by path counts too when it may follow a link at its last step (an open
// without O_NOFOLLOW): another user's link there would lead it to a file of
// the user's. Any call whose path walks more than one name below the folder
// (from its descriptor, from the working folder or from "/") counts whatever
// its flags: the kernel follows a link at every step but the last. And so
// does every start of a program (execve) inside the folder, which anyone
// who may write there may have changed.
#include <map>
#include <string>
#include <vector>

namespace syscallwatch {

// The options the watched programs run under: the calls judged here, the
// calls that change the working folder and those that make processes (forks
// carry the working folder over), descriptors shown with their paths
// (AT_FDCWD with the working folder); `stacks` adds each call's stack.
std::vector<std::string> straceOptions(bool stacks);

struct Offence {
  int pid = 0;
  std::string call;    // "openat", "rename", ...
  std::string path;    // the path inside the folder, as the kernel resolves it from its text
  std::string line;    // the log line (without its process id)
  std::string stack;   // the frames strace -k gave, one " > ..." line each
  enum Kind {
    kChange,   // made, written, renamed, linked, changed or removed by a path
    kRead,     // an open for reading only, that may follow a link at its last step
    kWalk,     // a path of more than one name below the folder
    kRun,      // a program in the folder started
  } kind = kChange;
};

// How an offence of `kind` is named in a report.
const char* describe(Offence::Kind kind);

class Watch {
 public:
  // `folder`: the watched folder, absolute and without links in it;
  // `startDir`: the working folder of the first process.
  Watch(std::string folder, std::string startDir);

  // One line of the log, in order; lines of stack frames belong to the line
  // before them.
  void feed(const std::string& line);
  // Every line of the log file at `path`; false when it cannot be read.
  bool feedFile(const std::string& path);

  const std::vector<Offence>& offences() const { return offences_; }
  // The number of calls seen (a log without any is no watch at all).
  int calls() const { return calls_; }

 private:
  std::string cwdOf(int pid) const;
  // Judges the path argument `path` (with its descriptor argument `dirfd`
  // as -y shows it, empty for a call that takes none) of a call that
  // changes something (kChange), reads following a link (kRead), reads
  // otherwise (kWalk: only its walk counts) or starts a program (kRun).
  // True when it offends.
  bool check(int pid, const std::string& call, const std::string& path, const std::string& dirfd,
             const std::string& line, Offence::Kind kind);

  std::string folder_;
  std::string startDir_;
  std::map<int, std::string> cwd_;
  std::vector<Offence> offences_;
  bool lastWasOffence_ = false;
  int calls_ = 0;
};

// Decodes a string as strace prints it (quoted, C escapes, octal bytes);
// `text` starts at the opening quote. `end` gets the index past the closing
// quote.
std::string unquote(const std::string& text, size_t* end = nullptr);

// The path `path` names from `base` with "." and ".." taken away by text.
std::string resolvedPath(const std::string& base, const std::string& path);

}  // namespace syscallwatch
