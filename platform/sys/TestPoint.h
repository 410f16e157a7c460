#pragma once
// Named steps of long operations (a group committed, a file moved, a record
// about to be removed). A test program can stop a process at a chosen step
// and kill it there, so a crash test meets the operation at the same point on
// a fast machine and a slow one. reach() is one load and a branch while no
// handler is set; only a test program sets one (there is no switch from
// outside: no environment variable or setting reaches it).
namespace testpoint {

using Handler = void (*)(const char* step);

namespace detail {
inline Handler g_handler = nullptr;
}

// Called by an operation when it reaches the step `step` (a name of the form
// "operation.step", each a string literal).
inline void reach(const char* step) {
  if (detail::g_handler) detail::g_handler(step);
}

namespace testing {
inline void setHandler(Handler h) { detail::g_handler = h; }
}  // namespace testing

}  // namespace testpoint
