// Archives over libzip: round trips under member names, a failed or cancelled
// write keeping the previous archive, and extraction refusing members that
// would land outside the destination or that are damaged.
#include "BackupFixture.h"
#include "AtStep.h"
#include "FullFolder.h"
#include "platform/zip/Archive.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using backuptest::readFile;
using backuptest::tree;
using backuptest::writeFile;

namespace {

class Archives : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testenv::scratchDir() + "/archives";
    QDir(root).removeRecursively();
    QByteArray table;
    for (int i = 0; i < 200000; ++i) table.append(static_cast<char>((i * 7919) % 251 ^ (i >> 9)));
    writeFile(root + "/src/CONTACT.DB", table);
    writeFile(root + "/src/user.ini", "[Main]\r\nx=1\r\n");
    writeFile(root + "/src/empty.txt", "");
    items = {{root + "/src/CONTACT.DB", "CONTACT.DB"},
             {root + "/src/user.ini", "user.ini"},
             {root + "/src/empty.txt", "letters/FITNESS/empty.txt"}};
    QDir().mkpath(root + "/out");
  }
  void TearDown() override {
    archive::testing::failWriteAfter(-1);
    archive::testing::setFreeBytes(-1);
  }

  QStringList leftovers() const {
    return QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QString root;
  std::vector<archive::Item> items;
};

TEST_F(Archives, RoundTripKeepsMemberNamesAndBytes) {
  int lastMajor = -1;
  QStringList reported;
  archive::Progress progress;
  progress.major = [&](int p) { lastMajor = p; return true; };
  progress.minor = [&](const QString& m, int) {
    if (reported.isEmpty() || reported.last() != m) reported << m;
    return true;
  };
  const QString zipPath = root + "/a.zip";
  ASSERT_TRUE(archive::writeArchive(zipPath, items, progress).ok());
  EXPECT_EQ(lastMajor, 100);
  EXPECT_EQ(reported, (QStringList{"CONTACT.DB", "user.ini", "letters/FITNESS/empty.txt"}));

  std::vector<archive::Member> members;
  ASSERT_TRUE(archive::listMembers(zipPath, members).ok());
  QStringList names;
  for (const auto& m : members) names << m.name;
  EXPECT_EQ(names, (QStringList{"CONTACT.DB", "user.ini", "letters/FITNESS/empty.txt"}));

  ASSERT_TRUE(archive::extractAll(zipPath, root + "/out").ok());
  auto out = tree(root + "/out");
  EXPECT_EQ(out.keys(), (QStringList{"CONTACT.DB", "letters/FITNESS/empty.txt", "user.ini"}));
  EXPECT_EQ(out["CONTACT.DB"], readFile(root + "/src/CONTACT.DB"));
  EXPECT_EQ(out["user.ini"], readFile(root + "/src/user.ini"));
  EXPECT_EQ(out["letters/FITNESS/empty.txt"], QByteArray());

  // No members: an empty archive, which extracts to nothing.
  ASSERT_TRUE(archive::writeArchive(root + "/none.zip", {}).ok());
  ASSERT_TRUE(archive::listMembers(root + "/none.zip", members).ok());
  EXPECT_TRUE(members.empty());
}

TEST_F(Archives, AFailedOrCancelledWriteKeepsThePreviousArchive) {
  const QString zipPath = root + "/a.zip";
  writeFile(zipPath, "previous archive");

  archive::testing::failWriteAfter(100000);
  EXPECT_EQ(archive::writeArchive(zipPath, items).status, archive::Status::WriteError);
  archive::testing::failWriteAfter(-1);
  EXPECT_EQ(readFile(zipPath), "previous archive");
  EXPECT_EQ(leftovers(), QStringList{"a.zip"});

  archive::Progress cancel;
  cancel.major = [](int p) { return p < 30; };
  EXPECT_EQ(archive::writeArchive(zipPath, items, cancel).status, archive::Status::Cancelled);
  EXPECT_EQ(readFile(zipPath), "previous archive");
  EXPECT_EQ(leftovers(), QStringList{"a.zip"});

  // A folder that cannot be written.
  const QString ro = backuptest::unwritableFolder(root + "/ro", "previous archive");
  EXPECT_EQ(archive::writeArchive(ro + "/a.zip", items).status, archive::Status::WriteError);
  if (ro.startsWith(root)) {
    EXPECT_EQ(readFile(ro + "/a.zip"), "previous archive");
    EXPECT_EQ(QDir(ro).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.zip", "obback.zip"}));
  }
}

// A failure the system caused carries its error number, and the file or
// folder that could not be made or written when it is not the archive.
TEST_F(Archives, FailuresCarryTheSystemErrorAndWhatCouldNotBeWritten) {
  const QString zipPath = root + "/a.zip";
  ASSERT_TRUE(archive::writeArchive(zipPath, items).ok());

  // A file where a member's folder goes.
  writeFile(root + "/out1/letters", "a file");
  archive::Result r = archive::extractAll(zipPath, root + "/out1");
  EXPECT_EQ(r.status, archive::Status::Failed);
  EXPECT_EQ(r.sysError, ENOTDIR);
  EXPECT_EQ(r.where, root + "/out1/letters");
  // A folder where a member's file goes.
  ASSERT_TRUE(QDir().mkpath(root + "/out2/user.ini/inside"));
  r = archive::extractAll(zipPath, root + "/out2");
  EXPECT_EQ(r.status, archive::Status::Failed);
  EXPECT_EQ(r.sysError, EEXIST);
  EXPECT_EQ(r.where, root + "/out2/user.ini");
  // The archive's own folder missing: nothing but the archive concerned.
  r = archive::writeArchive(root + "/missing/a.zip", items);
  EXPECT_EQ(r.status, archive::Status::WriteError);
  EXPECT_EQ(r.sysError, ENOENT);
  EXPECT_EQ(r.where, QString());
  // Cancelled, or a failure the system did not cause: no error number.
  archive::Progress cancel;
  cancel.major = [](int) { return false; };
  EXPECT_EQ(archive::writeArchive(zipPath, items, cancel).sysError, 0);
  EXPECT_EQ(archive::extractAll(root + "/src/user.ini", root + "/out3").sysError, 0);
}

// A full disk, writing and unpacking alike (the room test passed over).
TEST_F(Archives, AFullDiskIsCarriedAsItsErrorNumber) {
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  const QString zipPath = root + "/a.zip";
  ASSERT_TRUE(archive::writeArchive(zipPath, items).ok());
  archive::Result r = archive::writeArchive(full.file("b.zip"), items);
  EXPECT_EQ(r.status, archive::Status::WriteError);
  EXPECT_EQ(r.sysError, ENOSPC);
  EXPECT_EQ(r.where, QString());
  archive::testing::setFreeBytes(qint64(1) << 40);
  r = archive::extractAll(zipPath, full.path());
  EXPECT_EQ(r.status, archive::Status::WriteError);
  EXPECT_EQ(r.sysError, ENOSPC);
}

TEST_F(Archives, UnsafeMembersRefuseTheWholeArchive) {
  struct Case {
    const char* name;
    unsigned type;
  };
  const Case cases[] = {{"/tmp/abs.txt", 0}, {"../x", 0},        {"a/../../x", 0},     {"a//b", 0},
                        {"./.", 0},          {"link", S_IFLNK}, {"fifo", S_IFIFO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString zipPath = root + "/hostile.zip";
    backuptest::writeRawArchive(zipPath, {{"first.txt", "fine"}, {c.name, "/etc/passwd", c.type}});
    QDir(root + "/out").removeRecursively();
    QDir().mkpath(root + "/out/dest");
    const archive::Result r = archive::extractAll(zipPath, root + "/out/dest");
    EXPECT_EQ(r.status, archive::Status::Refused);
    EXPECT_EQ(r.detail, QString::fromUtf8(c.name));
    EXPECT_TRUE(tree(root + "/out").isEmpty()) << tree(root + "/out").keys().join(",").toStdString();
  }
  EXPECT_FALSE(QFile::exists("/tmp/abs.txt") && readFile("/tmp/abs.txt") == "/etc/passwd");

  // The caller's filter refuses as well.
  backuptest::writeRawArchive(root + "/f.zip", {{"ok.txt", "x"}, {"OMBRX.LCK", ""}});
  const auto r = archive::extractAll(root + "/f.zip", root + "/out/dest", {},
                                     [](const QString& m) { return m != "OMBRX.LCK"; });
  EXPECT_EQ(r.status, archive::Status::Refused);
  EXPECT_TRUE(tree(root + "/out").isEmpty());
}

TEST_F(Archives, DamagedArchivesAreReadErrors) {
  const QString zipPath = root + "/a.zip";
  ASSERT_TRUE(archive::writeArchive(zipPath, items).ok());
  const QByteArray good = readFile(zipPath);

  writeFile(root + "/truncated.zip", good.left(good.size() / 2));
  EXPECT_EQ(archive::extractAll(root + "/truncated.zip", root + "/out").status, archive::Status::ReadError);

  QByteArray flipped = good;
  flipped[1000] = static_cast<char>(flipped[1000] ^ 0x20);   // inside CONTACT.DB's data
  writeFile(root + "/flipped.zip", flipped);
  EXPECT_EQ(archive::extractAll(root + "/flipped.zip", root + "/out").status, archive::Status::ReadError);

  writeFile(root + "/text.zip", "not an archive at all");
  EXPECT_EQ(archive::extractAll(root + "/text.zip", root + "/out").status, archive::Status::ReadError);
  EXPECT_EQ(archive::extractAll(root + "/missing.zip", root + "/out").status, archive::Status::OpenError);
}

TEST_F(Archives, RoomIsCheckedFirstAndAMemberYieldingMoreThanItStatesIsDamaged) {
  const QString zipPath = root + "/big.zip";
  backuptest::writeRawArchive(zipPath, {{"small.txt", "x"}, {"zeros.db", QByteArray(1 << 20, 0)}});
  const QString dest = root + "/out/dest";
  QDir().mkpath(dest);
  // Not enough room with the margin: nothing is written.
  archive::testing::setFreeBytes(archive::roomMargin(1 << 20) + (1 << 20) - 1);
  archive::Result r = archive::extractAll(zipPath, dest);
  EXPECT_EQ(r.status, archive::Status::NoRoom);
  EXPECT_EQ(r.needed, archive::roomMargin((1 << 20) + 1) + (1 << 20) + 1);
  EXPECT_EQ(r.available, archive::roomMargin(1 << 20) + (1 << 20) - 1);
  EXPECT_TRUE(tree(root + "/out").isEmpty());
  archive::testing::setFreeBytes(archive::roomMargin(2 << 20) + (2 << 20));
  EXPECT_TRUE(archive::extractAll(zipPath, dest).ok());
  // An archive with nothing in it needs no room.
  ASSERT_TRUE(archive::writeArchive(root + "/empty.zip", {}).ok());
  archive::testing::setFreeBytes(0);
  EXPECT_TRUE(archive::extractAll(root + "/empty.zip", dest).ok());
  archive::testing::setFreeBytes(-1);

  // The member states 1000 bytes in both headers and holds a megabyte.
  QByteArray bytes = readFile(zipPath);
  const auto patchSize = [&bytes](const QByteArray& signature, int offset) {
    for (int at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
      const int nameLength = static_cast<unsigned char>(bytes[at + (signature[2] == 1 ? 28 : 26)]);
      const QByteArray name = bytes.mid(at + (signature[2] == 1 ? 46 : 30), nameLength);
      if (name != "zeros.db") continue;
      const quint32 size = 1000;
      for (int i = 0; i < 4; ++i) bytes[at + offset + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
  };
  patchSize(QByteArray("PK\x03\x04", 4), 22);
  patchSize(QByteArray("PK\x01\x02", 4), 24);
  writeFile(root + "/liar.zip", bytes);
  QDir(root + "/out").removeRecursively();
  QDir().mkpath(dest);
  r = archive::extractAll(root + "/liar.zip", dest);
  EXPECT_EQ(r.status, archive::Status::ReadError);
  EXPECT_LE(QFileInfo(dest + "/zeros.db").size(), 1000);
}

TEST_F(Archives, ExtractionWritesNothingOutsideTheDestination) {
  const QString outside = root + "/outside";
  writeFile(outside + "/x", "the user's own x");
  writeFile(outside + "/keep", "the user's own file");
  const auto before = tree(outside);
  const QString dest = root + "/out/dest";
  // Links someone put in the destination before the run, where the
  // archive's members go: none is written through or replaced.
  struct Case {
    const char* what;
    const char* link;     // in the destination
    QString to;
    QString member;
  };
  const QList<Case> cases = {
      {"a folder link", "sub", outside, "sub/x"},
      {"a folder link for a folder entry", "sub", outside, "sub/"},
      {"a folder link deeper down", "a", outside, "a/b/c.txt"},
      {"a file link", "x", outside + "/x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backuptest::writeRawArchive(root + "/crafted.zip", {{c.member, c.member.endsWith('/') ? "" : "crafted"}});
    QDir(root + "/out").removeRecursively();
    QDir().mkpath(dest);
    ASSERT_TRUE(QFile::link(c.to, dest + "/" + c.link));
    const archive::Result r = archive::extractAll(root + "/crafted.zip", dest);
    EXPECT_EQ(r.status, archive::Status::Failed);
    EXPECT_TRUE(r.detail.startsWith("Cannot write " + dest + "/" + c.link + ": ")) << r.detail.toStdString();
    EXPECT_EQ(tree(outside), before);
    EXPECT_EQ(QFileInfo(dest + "/" + c.link).symLinkTarget(), c.to);
  }

  // Swapped while the first member is written: the rest goes on into the
  // folder that was opened.
  backuptest::writeRawArchive(root + "/two.zip", {{"a/big", readFile(root + "/src/CONTACT.DB")}, {"a/x", "small"}});
  QDir(root + "/out").removeRecursively();
  QDir().mkpath(dest);
  // Another user of the destination moves the folder "a" away and leaves a
  // link to `outside` in its place.
  testenv::AtStep swap("archive.extract", [&] {
    QFile::rename(dest + "/a", dest + "/a-moved");
    QFile::link(outside, dest + "/a");
  });
  const archive::Result r = archive::extractAll(root + "/two.zip", dest);
  EXPECT_TRUE(swap.reached()) << "never swapped";
  EXPECT_TRUE(r.ok()) << r.detail.toStdString();
  EXPECT_EQ(tree(outside), before);
  EXPECT_EQ(readFile(dest + "/a-moved/x"), "small");
  EXPECT_EQ(readFile(dest + "/a-moved/big"), readFile(root + "/src/CONTACT.DB"));
}

TEST_F(Archives, TheWriterMakesItsWorkFileNewAndReadsRegularFilesOnly) {
  const QString outside = root + "/outside";
  writeFile(outside + "/victim", "the user's own file");
  // A link left under the work name this process once used.
  const QString oldWorkName = root + "/.a.zip.part-" + QString::number(::getpid());
  ASSERT_TRUE(QFile::link(outside + "/victim", oldWorkName));
  ASSERT_TRUE(archive::writeArchive(root + "/a.zip", items).ok());
  ASSERT_TRUE(archive::writeArchive(root + "/none.zip", {}).ok());
  EXPECT_EQ(readFile(outside + "/victim"), "the user's own file");
  EXPECT_EQ(QFileInfo(oldWorkName).symLinkTarget(), outside + "/victim");
  EXPECT_EQ(leftovers(), (QStringList{".a.zip.part-" + QString::number(::getpid()), "a.zip", "none.zip"}));

  // A source that is a link is not read through.
  ASSERT_TRUE(QFile::link(outside + "/victim", root + "/src/link.doc"));
  const QByteArray previous = readFile(root + "/a.zip");
  std::vector<archive::Item> withLink = items;
  withLink.push_back({root + "/src/link.doc", "letters/FITNESS/link.doc"});
  const archive::Result r = archive::writeArchive(root + "/a.zip", withLink);
  EXPECT_EQ(r.status, archive::Status::Failed);
  EXPECT_EQ(r.detail, "Cannot read " + root + "/src/link.doc.");
  EXPECT_EQ(readFile(root + "/a.zip"), previous);
}

}  // namespace

// Only the work file written goes into place: one swapped for a link while
// it is written leaves the previous archive, and the link's target, alone.
TEST_F(Archives, TheWriterPutsInPlaceOnlyTheWorkFileItWrote) {
  const QString outside = root + "/outside";
  writeFile(outside + "/victim", "the user's own file");
  writeFile(root + "/a.zip", "previous archive");
  // Another user of the archive's folder, while the archive is written: its
  // work file is renamed and a link to the victim put under its name.
  testenv::AtStep swap("archive.write", [&] {
    for (const QString& name : QDir(root).entryList({".a.zip.part-*"}, QDir::Files | QDir::Hidden)) {
      QFile::rename(root + "/" + name, root + "/moved-part");
      QFile::link(outside + "/victim", root + "/" + name);
    }
  });
  const archive::Result r = archive::writeArchive(root + "/a.zip", items);
  EXPECT_TRUE(swap.reached()) << "never swapped";
  EXPECT_EQ(r.status, archive::Status::Failed);
  EXPECT_TRUE(r.detail.contains("was moved or replaced while it was written")) << r.detail.toStdString();
  EXPECT_FALSE(QFileInfo(root + "/a.zip").isSymLink());
  EXPECT_EQ(readFile(root + "/a.zip"), "previous archive");
  EXPECT_EQ(readFile(outside + "/victim"), "the user's own file");
}
