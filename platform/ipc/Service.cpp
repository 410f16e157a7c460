/*
 * Locates the private folder that holds service sockets, turns service names into socket paths
 * inside it, and probes whether a service answers. servicePath builds on serviceFolder, and
 * peerServes builds on servicePath, so a folder that cannot be made or is not private leaves every
 * path empty and every probe false.
 */
#include "platform/ipc/Service.h"

#include "platform/sys/Paths.h"
#include "platform/sys/PrivateFolder.h"

#include <QFile>
#include <QLocalSocket>


namespace ipc {

namespace {

// Only lower-case letters are accepted, since servicePath lower-cases the name first.
bool safeNameChar(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
         c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

}  // namespace

QString serviceFolder(QString* error) {
  const QString runtime = sys::runtimeDir(error);
  if (runtime.isEmpty()) return {};
  const QString folder = sys::joinPath(runtime, QStringLiteral("dde"));
  const std::string problem = sys::ensurePrivateFolder(QFile::encodeName(folder).toStdString());
  // `error` is overwritten on success too, then with an empty text.
  if (error) *error = QString::fromLocal8Bit(problem);
  return problem.empty() ? folder : QString();
}

QString servicePath(const QString& service) {
  if (service.isEmpty()) return {};
  const QString folder = serviceFolder();
  if (folder.isEmpty()) return {};
  QString name = service.toLower();
  // For example, "WPWin9 Macros" becomes "wpwin9_macros" and ".x" becomes "_x". Non-ASCII
  // characters become '_' as well.
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!safeNameChar(name[i]) || (i == 0 && name[i] == QLatin1Char('.'))) name[i] = QLatin1Char('_');
  }
  return sys::joinPath(folder, name);
}

bool peerServes(const QString& service, int timeoutMs) {
  const QString path = servicePath(service);
  // A missing socket file gives false without any connection attempt.
  if (path.isEmpty() || !QFile::exists(path)) return false;
  QLocalSocket probe;
  probe.connectToServer(path);
  const bool served = probe.waitForConnected(timeoutMs);
  probe.abort();
  return served;
}

}  // namespace ipc
