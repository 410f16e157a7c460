#pragma once
// The verdict of a benchmark: one line per target, in the form bench/run-all
// collects,
//   TARGET <what>: <figure> (target <= <limit>): met
// and the program's exit status (0 every target met, 2 one missed).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

inline bool& anyTargetMissed() {
  static bool missed = false;
  return missed;
}

// `figure` against `limit`: at most (atMost) or at least; true when met.
inline bool target(const std::string& what, double figure, bool atMost, double limit, const char* unit = "") {
  const bool met = atMost ? figure <= limit : figure >= limit;
  if (!met) anyTargetMissed() = true;
  std::printf("TARGET %s: %.2f%s (target %s %.2f%s): %s\n", what.c_str(), figure, unit, atMost ? "<=" : ">=", limit,
              unit, met ? "met" : "NOT MET");
  std::fflush(stdout);
  return met;
}
inline bool atMost(const std::string& what, double figure, double limit, const char* unit = "") {
  return target(what, figure, true, limit, unit);
}
inline bool atLeast(const std::string& what, double figure, double limit, const char* unit = "") {
  return target(what, figure, false, limit, unit);
}

inline int exitStatus() { return anyTargetMissed() ? 2 : 0; }

// The folder a benchmark works in when none is given: `name` in ombrex-bench
// of the user's cache folder, as bench/run-all uses (never a shared
// temporary folder: another user could put links there). The folders above
// it are made when missing, ombrex-bench private to the user.
inline std::string defaultWork(const char* name) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string root = cache && *cache ? std::string(cache) : std::string(home && *home ? home : ".") + "/.cache";
  ::mkdir(root.c_str(), 0700);
  root += "/ombrex-bench";
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) std::perror(root.c_str());
  ::chmod(root.c_str(), 0700);
  return root + "/" + name;
}

}  // namespace bench
