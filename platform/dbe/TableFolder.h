#pragma once
// The folder a cursor's table is read from, for a layer that decides about
// what it read there (is a setting read from it the user's own?): the very
// folder the engine holds open, never its name looked up again.
#include "platform/sys/OpenFolder.h"

namespace dbe {

class Cursor;

// The folder the open table of `c` is read from, as the engine holds it
// open (opened once more: a descriptor of its own), whatever its name leads
// to by now; not ok() while the table is closed.
sys::OpenFolder tableFolder(const Cursor& c);

}  // namespace dbe
