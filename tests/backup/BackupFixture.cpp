/*
 * Helpers for the backup tests: a folder that refuses writes but holds two archives, a sorted
 * snapshot of a folder tree, archives written straight through libzip so names and file types are
 * stored as given, and a table dumped as text rows. The helpers use gtest assertions; a failed
 * ASSERT in these void functions returns only from the helper, so the calling test goes on.
 */
#include "BackupFixture.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <QDirIterator>

#include <zip.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace backuptest {

QString unwritableFolder(const QString& preferred, const QByteArray& archiveBytes) {
  // Root ignores permission bits, so removing write permission would not stop its writes; a path
  // under /proc is returned instead and no archives are put there, which is why callers compare
  // bytes only when the folder starts with their own root.
  if (::geteuid() == 0) return QStringLiteral("/proc/ombrex-unwritable");
  QDir().mkpath(preferred);
  writeFile(preferred + "/a.zip", archiveBytes);
  writeFile(preferred + "/obback.zip", archiveBytes);
  // Owner read and search only: the two archives can still be read and listed, but nothing can be
  // created, renamed or removed in the folder.
  QFile::setPermissions(preferred, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  return preferred;
}

QMap<QString, QByteArray> tree(const QString& folder) {
  QMap<QString, QByteArray> out;
  // Hidden and System are included so dot files, such as leftover work files, take part in
  // comparisons.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Keys are relative to `folder` and a QMap keeps them sorted, so two snapshots compare
    // directly with ==.
    out.insert(QDir(folder).relativeFilePath(path), readFile(path));
  }
  return out;
}

void writeRawArchive(const QString& path, const QList<RawMember>& members) {
  QFile::remove(path);
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const RawMember& m : members) {
    const QByteArray name = m.name.toUtf8();
    // The last argument of zip_source_buffer (1) hands this buffer to libzip, which frees it.
    void* copy = std::malloc(static_cast<size_t>(m.bytes.size()) + 1);
    std::memcpy(copy, m.bytes.constData(), static_cast<size_t>(m.bytes.size()));
    zip_source_t* src = zip_source_buffer(za, copy, static_cast<zip_uint64_t>(m.bytes.size()), 1);
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << zip_strerror(za);
    // The Unix mode is stored in the high 16 bits of the external attributes: the given type with
    // permissions 0777, so S_IFLNK makes the member a symbolic link entry.
    if (m.type)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, (m.type | 0777u) << 16);
  }
  // libzip writes the members only at zip_close, so a failure to write shows up here.
  ASSERT_EQ(zip_close(za), 0);
}

QStringList tableRows(dbe::Database& db, const char* table) {
  QStringList rows;
  auto c = db.table(table);
  c->open();
  for (c->first(); !c->eof(); c->next()) {
    QStringList fields;
    for (int i = 0; i < c->fieldCount(); ++i) {
      dbe::Field& f = c->field(i);
      // A null prints as "<null>", so it never compares equal to an empty string.
      fields << (f.isNull() ? QStringLiteral("<null>") : QString::fromStdString(f.asString()));
    }
    rows << fields.join(QLatin1Char('|'));
  }
  c->close();
  return rows;
}

}  // namespace backuptest
