// The main program.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its main
// window has been shown, with the start-up's exit status: a smoke start that
// checks the program comes up on a data folder.
#include "contacts/Fltpick.h"
#include "contacts/Main.h"
#include "core/windows/Startup.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ombrx"));
  startup::StartupPieces pieces;
  pieces.quitAfterFirstShow = qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1;
  pieces.makeMainWindow = [&pieces] {
    auto* w = new TfrmMain;
    // Ending by itself, the program asks nobody whether to exit.
    w->exitDialogAllowed = !pieces.quitAfterFirstShow;
    return w;
  };
  pieces.makeFilterPicker = [] { return new Tfrmfltpick; };
  const int status = startup::ProgramStartup(pieces);
  // A main window that could not open its tables ends the program as a
  // failed start.
  return status == 0 && MainWindowOpenFailed() ? startup::kStartupFailed : status;
}
