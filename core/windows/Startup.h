#pragma once
// The start-up of the main program ombrx, in this order:
//   1. the splash window is shown;
//   2. the start-up checks run (RunStartupChecks); when one fails the program
//      ends with a non-zero exit status, after its message (none when the
//      user cancelled the data-folder dialog);
//   3. work a crash interrupted is finished or undone (FinishInterruptedWork
//      with the pieces' routines), and the daily safe copy is made;
//   4. the application title becomes "Ombrex";
//   5. the five windows that live for the whole run are made, in this order:
//      main window, filter picker, quick-pick window, call timer, abort
//      window; the main window is shown;
//   6. the message loop runs; the main window's first show carries the
//      start-up on and frees the splash window;
//   7. when the loop ends the windows are freed and its exit status returned.
//
// Everything runs in the caller's process and on its application object, so
// tests run the whole start-up and replace the pieces below.
#include "core/Interrupted.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMainWindow;
class QWidget;

namespace startup {

// The exit status of a start-up that a failed check ended.
inline constexpr int kStartupFailed = 1;

struct StartupPieces {
  // The engine's system version (500 = 5.0); default: the session's.
  std::function<int()> engineVersion;
  // Free bytes of the volume holding a folder, for the safe copy; default:
  // the volume's real free space.
  std::function<qint64(const QString&)> freeBytes;
  // The finish-or-undo routines of the program's operations, by record
  // kind; default: none, so records of work a crash interrupted stay.
  interrupted::Routines interruptedRoutines;
  // Work of earlier runs outside the data folder finished after the
  // interrupted work (the outside edits' copies); returns what to say.
  std::function<QStringList()> finishEarlierRuns;
  // Work outside the data folder ended as the program closes, once its
  // message loop is over (the outside edits' watch); returns what to say.
  std::function<QStringList()> finishAtEnd;
  // Makers of the long-lived windows; each defaults to a stand-in: a main
  // window titled "Ombrex" with File > Exit that, when first shown, frees
  // the splash window, opens the contact and event tables and repairs the
  // indexes; plain hidden windows for the others. The abort window is
  // always the real one.
  std::function<QMainWindow*()> makeMainWindow;
  std::function<QWidget*()> makeFilterPicker;
  std::function<QWidget*()> makePopup;
  std::function<QWidget*()> makeElapse;
  // Ends the message loop once the main window has been shown (a smoke
  // start that shows the program can come up).
  bool quitAfterFirstShow = false;
};

// The long-lived windows while the message loop runs (nullptr otherwise).
QMainWindow* mainWindow();
QWidget* filterPickerWindow();
QWidget* popupWindow();
QWidget* elapseWindow();

// The whole start-up (see above); returns the process's exit status.
int ProgramStartup(const StartupPieces& pieces = {});

// The start-up checks: the first pass of the data-folder checks (TfrmLogin),
// the engine version (5.0 or later, else its message), then the second pass.
// True when the program may go on. An engine configuration that cannot be
// read or saved is reported and ends the checks with false.
bool RunStartupChecks(const StartupPieces& pieces = {});

}  // namespace startup
