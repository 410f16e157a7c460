// The backup program: backs up and restores the data folder and the form
// and letter folders. It reads no command line.
#include "backup/Backmain.h"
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
  QApplication::setApplicationName(QStringLiteral("obbackup"));
  // The date and time formats of the run, before the first date or time is
  // shown (the report of unfinished work below gives both).
  utility::NormalizeDateTimeFormats();
  // Work a stopped program left unfinished in a data folder is finished or
  // undone before the first table of that folder is opened.
  installset::ArmRecovery(qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1);
  return RunBackupProgram(ObbackupProgram());
}
