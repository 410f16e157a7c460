#pragma once
// The main program's one hook for work that a crash interrupted: at start-up,
// after the data-folder checks and before any window opens a table, every
// orphaned operation record of the data folder goes to its feature's finish
// or undo routine, and what they did is said in one message. The program
// hands the routines in (StartupPieces::interruptedRoutines); the list of the
// main program's routines is kept where the program is put together
// (contacts/Resume.h).
#include "core/Interrupted.h"

class QWidget;

namespace startup {

// Runs `routines` on the data folder of alias OMBRX.
void FinishInterruptedWork(const interrupted::Routines& routines, QWidget* parent = nullptr);

}  // namespace startup
