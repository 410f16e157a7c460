// The import program, started by the main program (File > Import) or on its
// own. It reads no command line.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its wizard
// has been shown, with the start-up's exit status: a smoke start that checks
// the program comes up on a data folder.
#include "import/Importm.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obimport"));
  obimport::ImportStartPieces pieces;
  pieces.quitAfterFirstShow = qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1;
  return obimport::ImportProgramStart(pieces);
}
