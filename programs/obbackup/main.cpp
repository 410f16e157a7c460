// The backup program: backs up and restores the data folder and the form
// and letter folders.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its window
// has been shown: status 0 when a backup could be started (OK enabled), 3
// when not; a smoke start for the programs that launch it.
#include "backup/Backmain.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"

#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obbackup"));
  try {
    auto& session = dbe::Session::instance();
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  } catch (const std::exception& e) {
    ui::showException(e);
    return 1;
  }
  Tfrmbackmain frmbackmain;
  frmbackmain.show();
  if (qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1) {
    QApplication::processEvents();
    return frmbackmain.btOK->isEnabled() ? 0 : 3;
  }
  return QApplication::exec();
}
