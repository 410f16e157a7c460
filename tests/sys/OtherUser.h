#pragma once
// Settings written as another member of a shared folder would write them:
// the file becomes another user's (the test runs as root), or, run as an
// ordinary user, its folder becomes one the group may write.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace otheruser {

constexpr uid_t kUid = 4242;

// The name the approval question gives the other user's files.
inline QString ownerName() { return QStringLiteral("user %1").arg(kUid); }

// Makes `path` (a file) another user's setting.
inline void handOver(const QString& path) {
  if (geteuid() == 0) {
    (void)::chown(QFile::encodeName(path).constData(), kUid, kUid);
  } else {
    (void)::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0775);
  }
}

// Writes `content` into `path` in place and hands it over.
inline bool write(const QString& path, const QByteArray& content) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool ok = f.write(content) == content.size();
  f.close();
  handOver(path);
  return ok;
}

}  // namespace otheruser
