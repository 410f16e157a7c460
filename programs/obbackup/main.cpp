// The backup program: backs up and restores the data folder and the form
// and letter folders. It reads no command line.
#include "backup/Backmain.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obbackup"));
  return RunBackupProgram(ObbackupProgram());
}
