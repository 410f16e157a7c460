// The main program.
#include "core/Globals.h"
#include "platform/sys/Paths.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ombrx"));
  QMainWindow w;
  w.setWindowTitle(QString::fromLatin1(globals::kProductName));
  auto* label = new QLabel(QStringLiteral("%1 %2\nProgram folder: %3")
                               .arg(QString::fromLatin1(globals::kProductName),
                                    QString::fromLatin1(globals::kVersion), sys::programDir()));
  label->setAlignment(Qt::AlignCenter);
  w.setCentralWidget(label);
  w.resize(640, 480);
  w.show();
  return app.exec();
}
