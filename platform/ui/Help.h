#pragma once
// Help: one HTML topic per help context, shown in the help window.
//
// The application's help file is the application property "helpFile"; the
// topics are the files <context>.html in the folder "help" beside it, or, when
// there is none (an installed program), in the delivered files' "help"
// folder (sys::deliveredDir()). While
// the help file is empty no help is shown (a window may clear it so that F1
// does something else there).
//
// F1 in any window opens the help context of the focused control, or of its
// nearest parent that has one (the property "helpContext"), while the help
// file is set. A window that handles F1 itself (the main window's function
// keys) does so through a shortcut and never gets here.
//
// Tests turn on the recording hook below: help is then recorded, never shown.
#include <QList>
#include <QString>

class QWidget;

namespace ui {

class HelpService {
 public:
  static QString helpFile();
  static void setHelpFile(const QString& path);
  // The folder of the topics of `helpFile`, and one topic's file in it.
  static QString topicsFolder(const QString& helpFile);
  static QString topicPath(const QString& helpFile, int context);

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
