#pragma once
// Helpers of the backup tests: files with given bytes, hostile archives made
// with libzip directly, and table contents to compare row for row.
#include "TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace dbe {
class Database;
}

namespace backuptest {

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

// A folder no file can be written to, holding a.zip and obback.zip with the
// given bytes: `preferred` made read-only, or for a user that ignores
// permissions (root) a folder of the kernel's read-only /proc.
QString unwritableFolder(const QString& preferred, const QByteArray& archiveBytes);

// Every file below `folder` (relative paths, sorted) with its bytes.
QMap<QString, QByteArray> tree(const QString& folder);

// One member of a hand-made archive: a name as stored (any text), its bytes,
// and a Unix file type for its attributes (0 leaves libzip's default).
struct RawMember {
  QString name;
  QByteArray bytes;
  unsigned type = 0;
};
// Writes an archive whose members are stored exactly as given.
void writeRawArchive(const QString& path, const QList<RawMember>& members);

// Every row of a table as text, in primary-key order.
QStringList tableRows(dbe::Database& db, const char* table);

}  // namespace backuptest
