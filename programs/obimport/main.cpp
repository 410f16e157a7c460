// The import program, started by the main program (File > Import) or on its
// own. It reads no command line.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its wizard
// has been shown, with the start-up's exit status: a smoke start that checks
// the program comes up on a data folder.
#include "import/Importm.h"
#include "core/InstallSet.h"
#include "core/Utility.h"
#include "platform/sys/Approval.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  // Before anything looks a name up (the libraries the application object
  // loads start the session bus through dbus-launch on PATH): the folders of
  // names in the environment are the user's own.
  sys::approval::makeEnvironmentOwn();
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obimport"));
  // The date and time formats of the run, before the first date or time is
  // shown (the report of unfinished work below gives both).
  utility::NormalizeDateTimeFormats();
  // Work a stopped program left unfinished in a data folder is finished or
  // undone before the first table of that folder is opened.
  installset::ArmRecovery(qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1);
  obimport::ImportStartPieces pieces;
  pieces.quitAfterFirstShow = qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1;
  return obimport::ImportProgramStart(pieces);
}
