#pragma once
// The finish-or-undo routines of the main program's operations, which the
// program hands to its start-up (core/windows/Resume.h).
#include "core/Interrupted.h"

class QWidget;

namespace startup {

// The routines by record kind.
interrupted::Routines MainProgramRoutines();

// Runs them on the data folder of alias OMBRX, as the start-up does.
void FinishInterruptedWork(QWidget* parent = nullptr);

}  // namespace startup
