#pragma once
// Long loops that keep the program alive: they let pending events run now and
// then and stop when the user asks for it (the abort window sets the shared
// abort flag).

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
