// The repair program: checks, rebuilds, packs and normalizes the tables of
// the data folder. It reads no command line.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its window
// has been shown: a smoke start that checks the program comes up.
#include "platform/ui/Application.h"
#include "repair/Main.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obrepair"));
  return repair::RunRepairProgram();
}
