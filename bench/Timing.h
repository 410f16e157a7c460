#pragma once
// Timing helpers shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The medians of `rounds` interleaved runs (three unless told), after a
// warm-up round, of a baseline and of our own work, in milliseconds.
struct Pair {
  double base, ours;
};
template <typename Base, typename Ours>
Pair measure(Base&& base, Ours&& ours, int rounds = 3) {
  std::vector<double> b, o;
  for (int r = 0; r <= rounds; ++r) {
    auto t0 = Clock::now();
    base();
    const double tb = msSince(t0);
    t0 = Clock::now();
    ours();
    const double to = msSince(t0);
    if (r > 0) b.push_back(tb), o.push_back(to);
  }
  return {median(b), median(o)};
}

}  // namespace bench
