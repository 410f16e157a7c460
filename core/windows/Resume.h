#pragma once
// The main program's one hook for work that a crash interrupted: at start-up,
// after the data-folder checks and before any window opens a table, every
// orphaned operation record of the data folder goes to its feature's finish
// or undo routine, and what they did is said in one message.
#include "core/Interrupted.h"

class QWidget;

namespace startup {

// The finish-or-undo routines of the main program's operations, by kind.
interrupted::Routines MainProgramRoutines();

// Runs them on the data folder of alias OMBRX.
void FinishInterruptedWork(QWidget* parent = nullptr);

}  // namespace startup
