// Removing the letter file of a deleted event through its letter folder:
// only a regular file reached below the folder without a link goes.
#include "core/Common.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Makes a small non-empty file at path, failing the test if it cannot be opened for writing.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("letter");
}

TEST(LetterFileRemoval, OnlyARegularFileReachedWithoutALinkGoes) {
  const QString base = QDir(testenv::scratchDir()).filePath(QStringLiteral("removal"));
  const QString letters = base + QStringLiteral("/letters"), outside = base + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(letters + QStringLiteral("/sub")) && QDir().mkpath(outside));
  touch(letters + QStringLiteral("/a.doc"));
  touch(letters + QStringLiteral("/sub/b.doc"));
  touch(outside + QStringLiteral("/c.doc"));
  touch(outside + QStringLiteral("/d.doc"));
  // A link among the letters, and a sub-folder that is a link out.
  ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/c.doc")).constData(),
                      QFile::encodeName(letters + QStringLiteral("/c.doc")).constData()),
            0);
  // The "out" link lets a path written under the letter folder lead to outside/d.doc without
  // naming the outside folder.
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(letters + QStringLiteral("/out")).constData()),
            0);
  // The cases are built on canonical folders, so the only links a path passes through are the two
  // made here.
  const QString real = QFileInfo(letters).canonicalFilePath();
  const QString realOutside = QFileInfo(outside).canonicalFilePath();

  // Each case gives the letter folder, the path to remove, whether removal is reported, the reason
  // given, and a file that must survive; with an empty folder every path counts as outside it.
  const struct {
    QString folder, path;
    bool removed;
    const char* why;   // empty: removed, or not there
    QString stays;   // a file that must still be there afterwards
  } cases[] = {
      {letters, real + QStringLiteral("/a.doc"), true, "", QString()},
      {letters, real + QStringLiteral("/sub/b.doc"), true, "", QString()},
      {letters, real + QStringLiteral("/never.doc"), false, "", QString()},   // already gone
      {letters, real + QStringLiteral("/c.doc"), false, "not a regular file", outside + QStringLiteral("/c.doc")},
      {letters, real + QStringLiteral("/out/d.doc"), false, "outside the database's letter folder",
       outside + QStringLiteral("/d.doc")},
      {letters, realOutside + QStringLiteral("/d.doc"), false, "outside the database's letter folder",
       outside + QStringLiteral("/d.doc")},
      {letters, real + QStringLiteral("/sub/../../outside/d.doc"), false, "outside the database's letter folder",
       outside + QStringLiteral("/d.doc")},
      {QString(), realOutside + QStringLiteral("/d.doc"), false, "outside the database's letter folder",
       outside + QStringLiteral("/d.doc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QString why;
    // The call returns true only when it removed the file; a file already gone gives false with no
    // reason set.
    EXPECT_EQ(common::RemoveLetterFile(c.path, c.folder, &why), c.removed);
    EXPECT_EQ(why, QString::fromUtf8(c.why));
    // An empty reason means the path must not exist afterwards, whether it was removed or never
    // there.
    if (c.why[0] == '\0') {
      EXPECT_FALSE(QFileInfo::exists(c.path));
    }
    // For refused cases, the file the link or outside path leads to must still exist.
    if (!c.stays.isEmpty()) {
      EXPECT_TRUE(QFileInfo::exists(c.stays));
    }
  }
  // Removing through the c.doc link was refused, so the link itself also stays in the letter
  // folder.
  EXPECT_TRUE(QFileInfo(letters + QStringLiteral("/c.doc")).isSymLink());
}

}  // namespace
