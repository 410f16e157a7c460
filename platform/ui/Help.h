#pragma once
// Help: one HTML topic per help context, shown in the help window.
//
// The topics are the files <context>.html in the help folder delivered with
// the running program ("help" in sys::deliveredDir(): the build tree's or
// the installed one), never a "help" folder that someone made beside the
// help file in the program folder, which every member of a shared program
// folder may do. They are read only while
// nobody but the user or root can change that folder (it and every folder
// above it, sys::othersMayChange), through the folder opened once; else the
// help window says why. The application's help file (the application
// property "helpFile") switches help on: while it is empty no help is shown
// (a window may clear it so that F1 does something else there).
//
// F1 in any window opens the help context of the focused control, or of its
// nearest parent that has one (the property "helpContext"), while the help
// file is set. A window that handles F1 itself (the main window's function
// keys) does so through a shortcut and never gets here.
//
// Links between topics stay in the help window. Any other link goes to the
// desktop as every other address the program hands on does
// (sys::openDesktopUrl): only web, e-mail and telephone addresses; another
// one is refused with a message.
//
// Tests turn on the recording hook below: help is then recorded, never shown.
#include "platform/sys/OpenFolder.h"

#include <QList>
#include <QString>

class QWidget;

namespace ui {

class HelpService {
 public:
  static QString helpFile();
  static void setHelpFile(const QString& path);
  // The delivered help folder, opened, when nobody but the user or root can
  // change it; else a folder that is not ok(), with why in `error` (empty
  // when the program has no delivered help folder).
  static sys::OpenFolder openTopics(QString* error = nullptr);

  // Opens the topic of `context` in the help window while the help file is
  // set; does nothing while it is empty.
  static void showContext(int context);

  // The help context of a control: its own, else its nearest parent's within
  // its window; 0 when none has one.
  static int contextOf(const QWidget* widget);

  // Makes F1 open the focused control's help in every window of the program
  // (the program's application object does this once).
  static void installHelpKey();
};

// ---- test hook ---------------------------------------------------------------
namespace testing {

// From now on showContext records the context instead of opening a window
// (only while the help file is set, as on screen).
void installHelpHook();
// Switches the hook off (the help window opens) or on again; gives the
// previous state.
bool setHelpHookEnabled(bool enabled);
// The contexts asked for since the last clear, oldest first.
const QList<int>& helpRequests();
void clearHelpRequests();

}  // namespace testing
}  // namespace ui
