/*
 * Answers questions about the volume holding a path: free and total bytes through statvfs, and
 * mount point and file-system type through /proc/self/mountinfo. Every query first resolves the
 * path with existingCanonical, so a missing path is answered for its nearest existing parent.
 * Space queries go through statVolume; mount queries go through entryFor, which rereads mountinfo
 * on each call and lets mountFor pick the longest matching mount point. Network detection compares
 * the type against a fixed list.
 */
#include "platform/sys/Disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace sys {

namespace {

// The canonical form of the path, or of its nearest existing parent.
QString existingCanonical(const QString& path) {
  // An empty path means the current folder, and cleanPath folds "." and ".." before the walk
  // upwards begins.
  QString p = QDir::cleanPath(QDir::current().absoluteFilePath(path.isEmpty() ? QStringLiteral(".") : path));
  for (;;) {
    const QFileInfo info(p);
    if (info.exists()) return info.canonicalFilePath();
    const QString parent = info.absolutePath();
    // At the root, absolutePath gives back the same path, so the loop ends with an empty text when
    // even "/" is missing.
    if (parent == p) return QString();
    p = parent;
  }
}

// mountinfo escapes blank, tab, newline and backslash as \ooo.
QString unescape(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (int i = 0; i < field.size(); ++i) {
    // The escape needs three digits after the backslash; "a\040b" becomes "a b". When the digits
    // are not octal, the backslash is kept as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok && code < 256) {
        out.append(static_cast<char>(code));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QFile::decodeName(out);
}

bool statVolume(const QString& path, qint64* freeOut, qint64* totalOut) {
  const QString p = existingCanonical(path);
  if (p.isEmpty()) return false;
  struct statvfs st;
  if (::statvfs(QFile::encodeName(p).constData(), &st) != 0) return false;
  // Block counts are in units of f_frsize, with f_bsize as the fallback when it is zero; for
  // example, f_bavail 1000 at 4096 gives 4096000 bytes.
  const qint64 unit = st.f_frsize ? static_cast<qint64>(st.f_frsize) : static_cast<qint64>(st.f_bsize);
  *freeOut = static_cast<qint64>(st.f_bavail) * unit;
  *totalOut = static_cast<qint64>(st.f_blocks) * unit;
  return true;
}

const MountEntry* entryFor(const QString& path, QList<MountEntry>& holder) {
  const QString p = existingCanonical(path);
  if (p.isEmpty()) return nullptr;
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  // The returned pointer points into `holder`, so the caller must keep that list alive while using
  // the entry.
  holder = parseMountInfo(f.readAll());
  return mountFor(holder, p);
}

}  // namespace

qint64 freeBytes(const QString& path) {
  qint64 free = -1, total = -1;
  return statVolume(path, &free, &total) ? free : -1;
}

qint64 totalBytes(const QString& path) {
  qint64 free = -1, total = -1;
  return statVolume(path, &free, &total) ? total : -1;
}

QList<MountEntry> parseMountInfo(const QByteArray& text) {
  // Fields: id parent major:minor root mount-point options [optional...] - type source super-options
  QList<MountEntry> mounts;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    if (f.size() < 7) continue;
    // The "-" separator is searched for only from index 6, past the six fixed fields, because
    // optional fields may come before it.
    const int dash = f.indexOf(QByteArray("-"), 6);
    // Lines with no separator, or nothing after it, are skipped; this includes the empty text
    // after the final newline.
    if (dash < 0 || dash + 1 >= f.size()) continue;
    MountEntry e;
    e.mountPoint = unescape(f[4]);
    e.fileSystemType = QString::fromUtf8(f[dash + 1]);
    if (dash + 2 < f.size()) e.source = unescape(f[dash + 2]);
    mounts.append(e);
  }
  return mounts;
}

const MountEntry* mountFor(const QList<MountEntry>& mounts, const QString& canonicalPath) {
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts) {
    const QString& mp = m.mountPoint;
    // The character check is reached only when the path is longer than mp, so "/homework" does not
    // match "/home".
    const bool holds = mp == QLatin1String("/") || canonicalPath == mp ||
                       (canonicalPath.startsWith(mp) && canonicalPath.at(mp.size()) == QLatin1Char('/'));
    // With ">=", a later entry of equal length replaces an earlier one, and "/" holds every path.
    if (holds && (!best || mp.size() >= best->mountPoint.size())) best = &m;
  }
  return best;
}

QString mountPoint(const QString& path) {
  QList<MountEntry> mounts;
  const MountEntry* e = entryFor(path, mounts);
  return e ? e->mountPoint : QString();
}

QString fileSystemType(const QString& path) {
  QList<MountEntry> mounts;
  const MountEntry* e = entryFor(path, mounts);
  return e ? e->fileSystemType : QString();
}

bool isNetworkFileSystemType(const QString& type) {
  static const char* const kinds[] = {
      "nfs",  "nfs4",  "cifs",       "smb3",           "smbfs",       "ncpfs",       "ncp",
      "afs",  "9p",    "ceph",       "glusterfs",      "lustre",      "davfs",       "coda",
      "sshfs", "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs"};
  // Trimming and lower-casing make " NFS4" match "nfs4"; an empty type matches nothing.
  const QString t = type.trimmed().toLower();
  for (const char* k : kinds) {
    if (t == QLatin1String(k)) return true;
  }
  return false;
}

bool isNetworkVolume(const QString& path) { return isNetworkFileSystemType(fileSystemType(path)); }

}  // namespace sys
