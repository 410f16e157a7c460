// obmkdata <source data dir> <target data folder>
//
// Makes a fresh data folder from the delivered rows (one CSV file per table).
// Refuses, changing nothing, when the target already holds tables.
#include "core/DataFolder.h"
#include "platform/dbe/Alias.h"
#include "platform/sys/Paths.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: obmkdata <source data dir> <target data folder>\n");
    return 2;
  }
  const QString source = QString::fromLocal8Bit(argv[1]);
  const QString target = QString::fromLocal8Bit(argv[2]);
  // The delivered rows come with the delivered engine configuration.
  dbe::AliasRegistry::setDeliveredConfig(sys::joinPath(source, QStringLiteral("engine.cfg")).toStdString());
  QString error;
  if (!datafolder::makeDataFolder(source, target, &error)) {
    std::fprintf(stderr, "obmkdata: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("obmkdata: made the data folder %s\n", qPrintable(target));
  return 0;
}
