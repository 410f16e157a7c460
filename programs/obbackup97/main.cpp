// The older backup program: data, forms and letters in three archives.
//
// A failed start-up check ends the program with status 1. With
// OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its window has
// been shown, with status 0: a smoke start.
#include "backup/Backgen97.h"
#include "backup/Backmain.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obbackup97"));
  try {
    auto& session = dbe::Session::instance();
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
    if (!backgen97::RunStartupChecks97()) return 1;
  } catch (const std::exception& e) {
    ui::showException(e);
    return 1;
  }
  Tfrmbackmain frmbackmain(backgen97::Obbackup97Program());
  frmbackmain.show();
  if (qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1) {
    QApplication::processEvents();
    return 0;
  }
  return QApplication::exec();
}
