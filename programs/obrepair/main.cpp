// The repair program: checks, rebuilds, packs and normalizes the tables of
// the data folder. It reads no command line.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its window
// has been shown: a smoke start that checks the program comes up.
#include "core/InstallSet.h"
#include "core/Utility.h"
#include "platform/sys/Approval.h"
#include "platform/ui/Application.h"
#include "repair/Main.h"

int main(int argc, char** argv) {
  // Before anything looks a name up (the libraries the application object
  // loads start the session bus through dbus-launch on PATH): the folders of
  // names in the environment are the user's own.
  sys::approval::makeEnvironmentOwn();
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obrepair"));
  // The date and time formats of the run, before the first date or time is
  // shown (the report of unfinished work below gives both).
  utility::NormalizeDateTimeFormats();
  // Work a stopped program left unfinished in a data folder is finished or
  // undone before the first table of that folder is opened.
  installset::ArmRecovery(qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1);
  return repair::RunRepairProgram();
}
