#pragma once
// Space and kind of the volume (mounted file system) that holds a path.
//
// A path that does not exist yet is answered for its nearest existing parent
// folder, the volume it would be created on. Relative paths are taken from
// the current folder; symbolic links are followed.
#include <QList>
#include <QString>

class QByteArray;

namespace sys {

// Bytes free to an ordinary user and total size of the volume, or -1 when
// they cannot be determined.
qint64 freeBytes(const QString& path);
qint64 totalBytes(const QString& path);

// The mount point of the volume, or an empty text when unknown.
QString mountPoint(const QString& path);

// The file-system type of the volume ("ext4", "nfs4", "fuse.sshfs", ...), or
// an empty text when unknown.
QString fileSystemType(const QString& path);

// True when the volume is a network file system (NFS, SMB/CIFS, SSHFS, 9P,
// AFS, Ceph, GlusterFS, Lustre, WebDAV and the like), judged by its type.
bool isNetworkVolume(const QString& path);
bool isNetworkFileSystemType(const QString& type);

// One line of /proc/self/mountinfo.
struct MountEntry {
  QString mountPoint;
  QString fileSystemType;
  QString source;
};
// Parses the text of /proc/self/mountinfo (escaped blanks decoded).
QList<MountEntry> parseMountInfo(const QByteArray& text);
// The entry whose mount point holds `canonicalPath` most closely (the last
// listed when mounts are stacked), or nullptr.
const MountEntry* mountFor(const QList<MountEntry>& mounts, const QString& canonicalPath);

}  // namespace sys
