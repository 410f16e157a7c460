#pragma once
// Long loops that keep the program alive: they let pending events run now and
// then and stop when the user asks for it (the abort window sets the shared
// abort flag).
#include <chrono>

namespace ui {

// Runs the events waiting now (input, timers, posted events) and returns; it
// does not wait for new ones.
void processMessages();

// The shared abort flag of long loops.
bool abortRequested();
void setAbortRequested(bool requested);
void resetAbort();

// Counts the rows of a loop and lets pending events run every `every` rows:
//   MessagePump pump(10);
//   for (...) { ...; if (!pump.step()) break; }
class MessagePump {
 public:
  explicit MessagePump(int every = 1) : every_(every < 1 ? 1 : every) {}
  // Counts one row, pumps on every `every`-th, and returns false once an
  // abort has been requested.
  bool step();
  int count() const { return count_; }

 private:
  int every_;
  int count_ = 0;
};

// Tells a loop of many short rows when to let pending events run (and show
// its progress): on its first row, then once `ms` milliseconds have passed
// since the last time, so the rows are not slowed by the events' own cost:
//   PumpTimer pump;
//   for (...) { if (pump.due()) { label->setText(...); processMessages(); } ... }
namespace testing {
// Makes every PumpTimer due on every row, so that a test can stop a long
// loop at a row of its choosing; off by default.
void setPumpEveryRow(bool on);
bool pumpEveryRow();
}  // namespace testing

class PumpTimer {
 public:
  static constexpr int kDefaultMs = 10;
  explicit PumpTimer(int ms = kDefaultMs) : every_(std::chrono::milliseconds(ms)) {}
  bool due() {
    if (testing::pumpEveryRow()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (started_ && now - last_ < every_) return false;
    started_ = true;
    last_ = now;
    return true;
  }

 private:
  std::chrono::steady_clock::duration every_;
  std::chrono::steady_clock::time_point last_{};
  bool started_ = false;
};

// Shows the wait cursor while the scope runs (when there is a screen).
class HourGlass {
 public:
  HourGlass();
  ~HourGlass();
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;

 private:
  bool set_ = false;
};

}  // namespace ui
