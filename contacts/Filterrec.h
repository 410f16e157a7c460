#pragma once
// The contact filter record the main window owns: whether a filter is on and
// the name of the saved filter that is active.
#include <QString>

struct filterstruct {
  QString filterName;   // the active saved filter's short name; empty for a new record
  bool active = false;  // a filter is active
};
