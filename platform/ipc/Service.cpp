#include "platform/ipc/Service.h"

#include "platform/sys/Paths.h"

#include <QFile>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

namespace ipc {

namespace {

// A folder of this user's alone: a real folder (no link), owned by the user,
// with no rights for the group or others.
bool privateFolder(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool safeNameChar(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
         c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

}  // namespace

QString serviceFolder() {
  const QString runtime = sys::runtimeDir();
  if (!privateFolder(runtime)) return {};
  const QString folder = sys::joinPath(runtime, QStringLiteral("dde"));
  ::mkdir(QFile::encodeName(folder).constData(), 0700);
  return privateFolder(folder) ? folder : QString();
}

QString servicePath(const QString& service) {
  if (service.isEmpty()) return {};
  const QString folder = serviceFolder();
  if (folder.isEmpty()) return {};
  QString name = service.toLower();
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!safeNameChar(name[i]) || (i == 0 && name[i] == QLatin1Char('.'))) name[i] = QLatin1Char('_');
  }
  return sys::joinPath(folder, name);
}

bool peerServes(const QString& service, int timeoutMs) {
  const QString path = servicePath(service);
  if (path.isEmpty() || !QFile::exists(path)) return false;
  QLocalSocket probe;
  probe.connectToServer(path);
  const bool served = probe.waitForConnected(timeoutMs);
  probe.abort();
  return served;
}

}  // namespace ipc
