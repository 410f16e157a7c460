/*
 * Checks the disk helpers two ways: against a real scratch folder, where space figures, mount
 * point and file system type must agree, and against fixed mountinfo text, where parsing, mount
 * lookup and network detection are checked without depending on the machine's own mounts.
 */
#include "platform/sys/Disk.h"
#include "TestEnv.h"

#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

TEST(Disk, SpaceAndMountOfAPath) {
  const QString dir = testenv::scratchDir();
  const qint64 free = sys::freeBytes(dir), total = sys::totalBytes(dir);
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);
  // A path not created yet is answered for the folder it would be made in.
  EXPECT_EQ(sys::totalBytes(dir + QStringLiteral("/not/yet/there")), total);
  const QString mount = sys::mountPoint(dir);
  // The canonical path resolves symlinks, so the folder must sit under the mount it reports.
  EXPECT_TRUE(QDir(dir).canonicalPath().startsWith(mount)) << mount.toStdString();
  EXPECT_FALSE(sys::fileSystemType(dir).isEmpty());
}

TEST(Disk, NetworkVolumesByFileSystemType) {
  const QByteArray info =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:50 / /srv/share rw master:7 - nfs4 fileserver:/export rw\n"
      "41 22 0:51 / /mnt/my\\040docs rw - cifs //nas/docs rw\n"
      "42 22 0:52 / /mnt/my rw - fuse.sshfs me@host: rw\n"
      "43 22 0:53 / /srv/share rw - tmpfs tmpfs rw\n";
  const QList<sys::MountEntry> mounts = sys::parseMountInfo(info);
  ASSERT_EQ(mounts.size(), 5);
  // The octal escape for a space in the mount field is decoded.
  EXPECT_EQ(mounts[2].mountPoint, QStringLiteral("/mnt/my docs"));
  // The "/mnt/mystery" case shows a mount matches only at a path separator, never as a bare string
  // prefix.
  struct Case { const char* path; const char* mount; bool network; } cases[] = {
      {"/home/user/data", "/", false},
      {"/mnt/my docs/letters", "/mnt/my docs", true},
      {"/mnt/my", "/mnt/my", true},
      {"/mnt/mystery", "/", false},
      {"/srv/share/x", "/srv/share", false},  // the later of two stacked mounts wins
  };
  for (const Case& c : cases) {
    const sys::MountEntry* m = sys::mountFor(mounts, QString::fromUtf8(c.path));
    ASSERT_NE(m, nullptr) << c.path;
    EXPECT_EQ(m->mountPoint, QString::fromUtf8(c.mount)) << c.path;
    EXPECT_EQ(sys::isNetworkFileSystemType(m->fileSystemType), c.network) << c.path;
  }
  // "CIFS" shows the type check ignores case.
  for (const char* type : {"nfs", "smb3", "9p", "sshfs", "CIFS"}) EXPECT_TRUE(sys::isNetworkFileSystemType(QString::fromUtf8(type))) << type;
}
