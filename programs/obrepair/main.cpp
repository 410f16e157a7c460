// The repair program: checks, rebuilds and packs the tables of the data folder.
#include "platform/ui/Application.h"
#include "repair/Main.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("obrepair"));
  return repair::RunRepairProgram();
}
