// Whole-or-nothing saves on a disk that fills partway through the new file:
// the earlier file stays byte for byte, nothing is left beside it, and the
// failure carries the system's reason, whichever write the disk cut short.
#include "platform/sys/SaveFile.h"

#include "FullFolder.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(SaveFile, AWriteTheDiskCutsShortFailsWithTheSystemsReasonAndKeepsTheEarlierFile) {
  constexpr qint64 kRoom = 12 * 1024;   // not a whole write buffer: the disk takes part of one
  const QByteArray piece(1024, 'n');
  const struct {
    const char* how;
    std::function<bool(QSaveFile&, QString&)> write;   // false when the writes already failed
  } cases[] = {
      {"one write larger than the room", [](QSaveFile& f, QString& why) {
         return sys::writeWhole(f, QByteArray(64 * 1024, 'n'), &why);
       }},
      {"small writes through the file's buffer", [&](QSaveFile& f, QString& why) {
         for (int i = 0; i < 64; ++i)
           if (!sys::writeWhole(f, piece, &why)) return false;
         return true;
       }},
      {"the last bytes left for the commit", [&](QSaveFile& f, QString& why) {
         for (int i = 0; i < 14; ++i)
           if (!sys::writeWhole(f, piece, &why)) return false;
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    testenv::FullFolder disk(QStringLiteral("kept.txt"), kRoom);
    SKIP_WITHOUT_FULL_FOLDER(disk);
    QSaveFile file(disk.file(QStringLiteral("kept.txt")));
    QString why;
    ASSERT_TRUE(sys::openWhole(file, &why)) << why.toStdString();
    const bool written = c.write(file, why) && sys::commitWhole(file, &why);
    EXPECT_FALSE(written);
    EXPECT_EQ(why.toStdString(), "No space left on device");
    file.cancelWriting();
    EXPECT_EQ(readAll(disk.file(QStringLiteral("kept.txt"))), QByteArray("kept.txt"));
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("kept.txt")});
  }
}

// A name held by a folder or a FIFO is not replaced by a new file; a link to
// a regular file is followed and the file it names is written.
TEST(SaveFile, OnlyARegularFileOrANewNameIsWrittenWhole) {
  const QDir dir(testenv::scratchDir());
  ASSERT_TRUE(dir.mkpath(QStringLiteral("folder")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
  {
    QFile target(dir.filePath(QStringLiteral("target")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("old");
  }
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("link"))));
  const struct {
    const char* name;
    const char* reason;   // null: written
  } cases[] = {{"folder", "Is a directory"}, {"fifo", "Not a regular file"}, {"link", nullptr}, {"new", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QLatin1String(c.name));
    QSaveFile file(path);
    QString why;
    const bool written = sys::openWhole(file, &why) && sys::writeWhole(file, "new", &why) && sys::commitWhole(file, &why);
    EXPECT_EQ(written, c.reason == nullptr);
    if (c.reason) {
      EXPECT_EQ(why.toStdString(), c.reason);
    }
  }
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link"))).isSymLink());
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("target"))), QByteArray("new"));
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("new"))), QByteArray("new"));
}
