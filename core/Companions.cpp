/*
 * Finds and launches the companion programs. Start runs Locate first, so a missing program gets
 * only the not-located box and is never launched. Both error texts are filled by message.
 */
#include "core/Companions.h"

#include <QFileInfo>

#include "core/Utility.h"
#include "platform/sys/Launch.h"

namespace companions {

namespace {

QString message(const char* text, const char* description, const QString& path) {
  return QString::fromUtf8(text).arg(QString::fromUtf8(kProductName), QString::fromUtf8(description), path);
}

}  // namespace

bool Locate(const char* file, const char* description, QString& path, QWidget* parent) {
  path = sys::companionPath(QString::fromUtf8(file));
  const QFileInfo info(path);
  // A folder, or a file without execute permission, counts as missing just as an absent path does.
  if (info.isFile() && info.isExecutable()) return true;
  utility::ShowErrorBox(message(kProgramMissing, description, path), parent);
  return false;
}

bool Start(const char* file, const char* description, QWidget* parent) {
  QString path;
  if (!Locate(file, description, path, parent)) return false;
  if (sys::startDetached(path)) return true;
  utility::ShowErrorBox(message(kProgramNotStarted, description, path), parent);
  return false;
}

}  // namespace companions
