#pragma once
// A program's own step before it uses a data folder.
#include <functional>
#include <string>

namespace dbe {

// Called once for each data folder, the first time this process uses it
// through the session (before a table of it is opened), so that a program
// can finish or undo what a stopped program left unfinished there. It must
// not throw. An empty hook turns it off.
void setFolderHook(std::function<void(const std::string& folder)> hook);

}  // namespace dbe
