// Whole-or-nothing saves on a disk that fills partway through the new file:
// the earlier file stays byte for byte, nothing is left beside it, and the
// failure carries the system's reason, whichever write the disk cut short.
#include "platform/sys/SaveFile.h"

#include "platform/sys/OpenFolder.h"

#include "AtStep.h"
#include "FullFolder.h"
#include "PlantedLink.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::function<bool(sys::SaveFile&, QString&)> write;   // false when the writes already failed
  } cases[] = {
      {"one write larger than the room", [](sys::SaveFile& f, QString& why) {
         return sys::writeWhole(f, QByteArray(64 * 1024, 'n'), &why);
       }},
      {"small writes through the file's buffer", [&](sys::SaveFile& f, QString& why) {
         for (int i = 0; i < 64; ++i)
           if (!sys::writeWhole(f, piece, &why)) return false;
         return true;
       }},
      {"the last bytes left for the commit", [&](sys::SaveFile& f, QString& why) {
         for (int i = 0; i < 14; ++i)
           if (!sys::writeWhole(f, piece, &why)) return false;
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    testenv::FullFolder disk(QStringLiteral("kept.txt"), kRoom);
    SKIP_WITHOUT_FULL_FOLDER(disk);
    sys::SaveFile file(disk.file(QStringLiteral("kept.txt")));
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

// A caller that does not look at what its writes return (a PDF writer
// writes its last pages, fonts and trailer so) still gets no cut-short file:
// a write that failed is remembered, and the commit fails with its reason,
// even once the device has been closed (which forgets its error).
TEST(SaveFile, AFailedWriteTheCallerIgnoredStopsTheCommit) {
  for (const bool closedFirst : {false, true}) {
    SCOPED_TRACE(closedFirst ? "closed before the commit" : "committed open");
    testenv::FullFolder disk(QStringLiteral("kept.txt"), 12 * 1024);
    SKIP_WITHOUT_FULL_FOLDER(disk);
    sys::SaveFile file(disk.file(QStringLiteral("kept.txt")));
    ASSERT_TRUE(sys::openWhole(file));
    // The first write is cut short, the next ones fail; none is looked at.
    for (int i = 0; i < 4; ++i) file.write(QByteArray(16 * 1024, 'n'));
    if (closedFirst) file.close();
    QString why;
    EXPECT_FALSE(sys::commitWhole(file, &why));
    EXPECT_EQ(why.toStdString(), "No space left on device");
    EXPECT_EQ(readAll(disk.file(QStringLiteral("kept.txt"))), QByteArray("kept.txt"));
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("kept.txt")});
  }
}

// A name held by a folder or a FIFO is not replaced by a new file; the
// user's own link to a regular file is followed and the file it names is
// written.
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
    sys::SaveFile file(path);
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

// A link at the name, put there by another user of a shared folder, is
// replaced by the new file, never written through (dangling, it never makes
// a file where it points); the user's own link is saved through. Either way
// nothing is left beside the name.
TEST(SaveFile, ALinkAnotherUserPutAtTheNameIsReplacedTheUsersOwnIsSavedThrough) {
  const QDir dir(testenv::scratchDir() + QStringLiteral("/shared"));
  ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const testenv::PlantedLink link(dir.filePath(QStringLiteral("saved.txt")), c.to, c.owner);
    ASSERT_TRUE(link.ok()) << link.what();
    SCOPED_TRACE(link.what());
    QString why;
    EXPECT_TRUE(sys::saveWhole(dir.filePath(QStringLiteral("saved.txt")), "new", &why)) << why.toStdString();
    EXPECT_TRUE(link.saveWentRight("new"));
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("saved.txt")});
    // Read back as a save replaces it: only the user's own link is followed.
    const int fd = sys::openSavedFile(dir.filePath(QStringLiteral("saved.txt")));
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
  }
}

// The user's own link with a relative target, in a folder given open, is
// followed from that folder, never by the folder's name looked up again: a
// folder put at that name since (here a file system mounted over the folder
// above it, holding the same names) gets nothing.
TEST(SaveFile, AUsersOwnLinkWithARelativeTargetIsFollowedFromTheOpenFolder) {
  const QDir over(testenv::scratchDir() + QStringLiteral("/over"));
  ASSERT_TRUE(over.mkpath(QStringLiteral("shared/sub")));
  ASSERT_TRUE(sys::saveWhole(over.filePath(QStringLiteral("shared/sub/target")), "old"));
  ASSERT_EQ(::symlink("sub/target", QFile::encodeName(over.filePath(QStringLiteral("shared/link"))).constData()), 0);
  const sys::OpenFolder folder = sys::OpenFolder::open(QFile::encodeName(over.filePath(QStringLiteral("shared"))).toStdString());
  ASSERT_TRUE(folder.ok());
  const QByteArray at = QFile::encodeName(over.path());
  if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "a folder put over the name needs the right to mount one";
  const bool decoyMade = over.mkpath(QStringLiteral("shared/sub"));
  sys::SaveFile file(folder, QStringLiteral("link"));
  QString why;
  const bool saved = sys::openWhole(file, &why) && sys::writeWhole(file, "new", &why) && sys::commitWhole(file, &why);
  const QStringList decoy = QDir(over.filePath(QStringLiteral("shared/sub"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  ::umount2(at.constData(), MNT_DETACH);
  ASSERT_TRUE(decoyMade);
  EXPECT_TRUE(saved) << why.toStdString();
  EXPECT_EQ(decoy, QStringList{});
  EXPECT_EQ(readAll(over.filePath(QStringLiteral("shared/sub/target"))), QByteArray("new"));
  EXPECT_TRUE(QFileInfo(over.filePath(QStringLiteral("shared/link"))).isSymLink());
}

// The new file gets an existing file's mode (a private file stays private);
// a new name gets 0666 less the umask, or the mode the save asked for.
TEST(SaveFile, KeepsTheModeOfTheFileItReplaces) {
  const QDir dir(testenv::scratchDir());
  const mode_t umask = ::umask(022);
  const auto modeOf = [&](const char* name) {
    struct stat st {};
    return ::lstat(QFile::encodeName(dir.filePath(QLatin1String(name))).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  ASSERT_TRUE(sys::saveWhole(dir.filePath(QStringLiteral("private")), "old"));
  ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("private"))).constData(), 0600), 0);
  EXPECT_TRUE(sys::saveWhole(dir.filePath(QStringLiteral("private")), "new"));
  EXPECT_EQ(modeOf("private"), 0600u);
  EXPECT_TRUE(sys::saveWhole(dir.filePath(QStringLiteral("fresh")), "new"));
  EXPECT_EQ(modeOf("fresh"), 0644u);
  sys::SaveFile asked(dir.filePath(QStringLiteral("asked")));
  EXPECT_TRUE(asked.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && sys::openWhole(asked) &&
              sys::writeWhole(asked, "new") && sys::commitWhole(asked));
  EXPECT_EQ(modeOf("asked"), 0600u);
  ::umask(umask);
}

// A save to a new name only: anything that has the name (a file, or a link,
// even the user's own or a dangling one) is left as it is and the save says
// the name is taken.
TEST(SaveFile, ANewNameOnlyTakesAFreeName) {
  const QDir dir(testenv::scratchDir());
  ASSERT_TRUE(sys::saveWhole(dir.filePath(QStringLiteral("file")), "earlier"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
  for (const char* name : {"file", "dangling", "free"}) {
    SCOPED_TRACE(name);
    sys::SaveFile file(dir.filePath(QLatin1String(name)));
    file.setNewNameOnly(true);
    const bool saved = sys::openWhole(file) && sys::writeWhole(file, "new") && sys::commitWhole(file);
    EXPECT_EQ(saved, std::string(name) == "free");
    EXPECT_EQ(file.nameTaken(), !saved);
  }
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("file"))), QByteArray("earlier"));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("free"))), QByteArray("new"));

  // Taken between the look and the rename: the earlier file stays.
  sys::SaveFile late(dir.filePath(QStringLiteral("late")));
  late.setNewNameOnly(true);
  ASSERT_TRUE(sys::openWhole(late) && sys::writeWhole(late, "new"));
  ASSERT_TRUE(sys::saveWhole(dir.filePath(QStringLiteral("late")), "earlier"));
  EXPECT_FALSE(sys::commitWhole(late));
  EXPECT_TRUE(late.nameTaken());
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("late"))), QByteArray("earlier"));
  EXPECT_EQ(QDir(dir).entryList(QDir::Hidden | QDir::Files | QDir::System).filter(QStringLiteral(".new-")), QStringList{});
}

// Another user of the folder swaps the save's own file for one of theirs:
// the work file just before it takes the name, or the file just after it
// took it. Either way the save fails saying so, and the name never keeps
// their file as the save's.
TEST(SaveFile, AFileSwappedForAnothersBeforeOrAfterItTakesTheNameFailsTheSave) {
  const QDir dir(testenv::scratchDir() + QStringLiteral("/shared"));
  ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
  const QString target = dir.filePath(QStringLiteral("saved.txt"));
  struct Case {
    const char* step;
    bool workFile;          // the work file swapped; else the file at the name
    QByteArray atTheName;   // what the name holds after the save
  };
  const Case cases[] = {
      {"savefile.written", true, "earlier"},
      {"savefile.placed", false, "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(dir.filePath(name));
    ASSERT_TRUE(sys::saveWhole(target, "earlier"));
    QString swapped;
    sys::SaveFile file(target);
    QString why;
    bool saved = false;
    {
      testenv::AtStep swap(c.step, [&] {
        const QStringList work = dir.entryList({QStringLiteral(".saved.txt.new-*")}, QDir::Files | QDir::Hidden);
        swapped = c.workFile ? (work.size() == 1 ? dir.filePath(work[0]) : QString()) : target;
        if (swapped.isEmpty()) return;
        if (::rename(QFile::encodeName(swapped).constData(), QFile::encodeName(swapped + ".moved").constData()) != 0)
          return;
        QFile theirs(swapped);
        if (theirs.open(QIODevice::WriteOnly)) theirs.write("theirs");
      });
      saved = sys::openWhole(file, &why) && sys::writeWhole(file, "new", &why) && sys::commitWhole(file, &why);
      ASSERT_TRUE(swap.reached());
    }
    ASSERT_FALSE(swapped.isEmpty()) << "no work file at the step: "
                                    << dir.entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_FALSE(saved);
    EXPECT_EQ(why, QStringLiteral("the new file was moved or replaced before it could take its name"));
    EXPECT_EQ(readAll(target), c.atTheName);
  }
}
