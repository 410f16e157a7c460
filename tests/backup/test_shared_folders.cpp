// Backup and restore in folders other users may write (a backup folder on a
// share, a shared data folder, letter and form folders): an entry swapped for
// a link at a step the run announces, as another member of the group would,
// or planted beforehand, changes nothing outside those folders; the run
// carries on in the real folder or stops and says why.
#include "BackupFixture.h"
#include "SmallDisk.h"
#include "backup/Backgen.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"
#include "AtStep.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>

using backuptest::boxTexts;
using backuptest::readFile;
using backuptest::tableRows;
using backuptest::tree;
using backuptest::writeFile;

namespace {

using BackupRun = backuptest::BackupRun;

// Another user's move: when the run first reaches `step`, the
// entry of `folder` whose name starts with `prefix` is renamed (to its name
// and "-moved") and a link to `linkTo` is left in its place.
struct Swap {
  std::string step;
  QString folder, prefix, linkTo;
  QString swapped;   // the entry's name, once done
};
Swap g_swap;

void swapEntry(const char* step) {
  if (!g_swap.swapped.isEmpty() || g_swap.step != step) return;
  for (const QString& name : QDir(g_swap.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot)) {
    if (!name.startsWith(g_swap.prefix)) continue;
    const QString path = g_swap.folder + "/" + name;
    if (!QFile::rename(path, path + "-moved") || !QFile::link(g_swap.linkTo, path)) return;
    g_swap.swapped = name;
    return;
  }
}

// Arms the swap for the length of a scope.
class Swapping {
 public:
  Swapping(const char* step, const QString& folder, const QString& prefix, const QString& linkTo) {
    g_swap = {step, folder, prefix, linkTo, QString()};
    testpoint::testing::setHandler(&swapEntry);
  }
  ~Swapping() { testpoint::testing::setHandler(nullptr); }
  Swapping(const Swapping&) = delete;
  Swapping& operator=(const Swapping&) = delete;
};

QStringList memberNames(const QString& zip) {
  std::vector<archive::Member> members;
  EXPECT_TRUE(archive::listMembers(zip, members).ok()) << zip.toStdString();
  QStringList names;
  for (const auto& m : members) names << m.name;
  return names;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The entries of a folder without hidden names (a work folder's own mark).
QStringList plainEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

const char* const kMoved = "was moved or replaced by another program while the ";

class SharedFolders : public BackupRun {
 protected:
  void SetUp() override {
    BackupRun::SetUp();
    // The user's own folder a link is made to lead to.
    outside = scratch + "/home";
    for (int i = 0; i < 5; ++i) writeFile(outside + QStringLiteral("/own%1.txt").arg(i), "the user's own file");
    secret = outside + "/secret";
    writeFile(secret, "private bytes");
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    before = tree(outside);
    QDir().mkpath(target);
  }
  void TearDown() override {
    testpoint::testing::setHandler(nullptr);
    BackupRun::TearDown();
  }

  QString outside, secret;
  QMap<QString, QByteArray> before;
};

// At a step of the run: the names of the work folders in `g_marked.folder`
// and whether each is marked as in use by a run still going on.
struct Marked {
  std::string step;
  QString folder, prefix;
  QMap<QString, bool> seen;
};
Marked g_marked;

void lookAtWorkFolders(const char* step) {
  if (g_marked.step != step || !g_marked.seen.isEmpty()) return;
  const sys::OpenFolder folder = sys::OpenFolder::open(QFile::encodeName(g_marked.folder).toStdString());
  for (const QString& name : QDir(g_marked.folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (!name.startsWith(g_marked.prefix)) continue;
    struct stat st {};
    ::lstat(QFile::encodeName(g_marked.folder + "/" + name).constData(), &st);
    g_marked.seen[name] = folder.workFolderInUse(QFile::encodeName(name).toStdString(), -1) && (st.st_mode & 077) == 0;
  }
}

TEST_F(SharedFolders, WorkFoldersArePrivateAndMarkedInUseWhileTheRunGoesOn) {
  struct Case {
    const char* what;
    const char* step;
    QString folder, prefix;
    std::function<backgen::StepResult()> run;
  };
  const QList<Case> cases = {
      {"backup", "archive.write", target, ".obbackup-", [this] { return backgen::BackupDataFiles(*db, target, false, {}); }},
      {"restore", "archive.extract", data, ".obrestore-", [this] { return backgen::RestoreDataFiles(*db, target, {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_marked = {c.step, c.folder, c.prefix, {}};
    testpoint::testing::setHandler(&lookAtWorkFolders);
    EXPECT_EQ(c.run(), backgen::StepResult::Done);
    testpoint::testing::setHandler(nullptr);
    ASSERT_EQ(g_marked.seen.size(), 1) << "one work folder at the step";
    const QString name = g_marked.seen.firstKey();
    EXPECT_TRUE(QRegularExpression("^\\" + c.prefix + QString::number(::getpid()) + "-[A-Za-z0-9]{6}$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_TRUE(g_marked.seen.first()) << "not private and marked in use";
    EXPECT_FALSE(QFileInfo::exists(c.folder + "/" + name)) << "left behind";
  }
}

TEST_F(SharedFolders, TheBackupsWorkFolderSwappedForALinkLeavesTheLinkedFolderAlone) {
  struct Case {
    const char* step;
    backgen::StepResult result;
  };
  // While the archive is written, the run carries on from the folder it
  // opened; before a table is copied into it, the run stops.
  for (const Case c : {Case{"archive.write", backgen::StepResult::Done},
                       Case{"backup.snapshot", backgen::StepResult::Failed}}) {
    SCOPED_TRACE(c.step);
    for (const QString& name : entries(target)) QFile::remove(target + "/" + name);
    for (const QString& name : entries(target)) QDir(target + "/" + name).removeRecursively();
    writeFile(target + "/obback.zip", "previous archive");
    ui::testing::clearShownBoxes();
    if (c.result == backgen::StepResult::Failed) ui::testing::setNextAnswer(ui::IdOk);
    {
      Swapping swap(c.step, target, ".obbackup-", outside);
      EXPECT_EQ(backgen::BackupDataFiles(*db, target, false, {}), c.result);
      ASSERT_FALSE(g_swap.swapped.isEmpty()) << "the run never reached the step";
    }
    EXPECT_EQ(tree(outside), before);
    // The link planted is another user's: it stays as it was.
    EXPECT_EQ(QFileInfo(target + "/" + g_swap.swapped).symLinkTarget(), outside);
    // The work folder, moved away, holds nothing of the run's any more.
    EXPECT_TRUE(plainEntries(target + "/" + g_swap.swapped + "-moved").isEmpty());
    if (c.result == backgen::StepResult::Done) {
      EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join("\n").toStdString();
      EXPECT_TRUE(memberNames(target + "/obback.zip").contains("CONTACT.DB"));
    } else {
      ASSERT_EQ(boxTexts().size(), 1);
      EXPECT_EQ(boxTexts()[0], "The work folder " + target + "/" + g_swap.swapped + " " + kMoved +
                                   "backup ran.  No archive was written.");
      EXPECT_EQ(readFile(target + "/obback.zip"), "previous archive");
    }
  }
}

TEST_F(SharedFolders, TheRestoresStagingFolderSwappedForALinkLeavesTheLinkedFolderAndTheDataAlone) {
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, false, {}), backgen::StepResult::Done);
  {
    auto c = testenv::openTable(*db, "CONTACT.DB");
    c->first();
    c->deleteRecord();
  }
  const QStringList contacts = tableRows(*db, "CONTACT.DB");
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  {
    Swapping swap("archive.extract", data, ".obrestore-", outside);
    EXPECT_EQ(backgen::RestoreDataFiles(*db, target, {}), backgen::StepResult::Failed);
    ASSERT_FALSE(g_swap.swapped.isEmpty()) << "the restore never unpacked";
  }
  EXPECT_EQ(tree(outside), before);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0], "The work folder " + data + "/" + g_swap.swapped + " " + kMoved +
                               "restore ran.  Nothing was restored.");
  EXPECT_EQ(tableRows(*db, "CONTACT.DB"), contacts);
  EXPECT_EQ(QFileInfo(data + "/" + g_swap.swapped).symLinkTarget(), outside);
  // What it unpacked into the folder moved away is gone again.
  EXPECT_TRUE(plainEntries(data + "/" + g_swap.swapped + "-moved").isEmpty());
}

TEST_F(SharedFolders, ALetterFolderSwappedForALinkWhileLettersAreRestoredLeavesTheLinkedFolderAlone) {
  // The letter folder on the data folder's file system (files renamed in)
  // and on a disk of its own (files copied in).
  const testenv::SmallDisk disk;
  for (const QString& parent : {scratch + "/letters", disk.path()}) {
    SCOPED_TRACE(parent.toStdString());
    if (parent.isEmpty()) {
      std::cout << "letters on another disk not tried: " << disk.why().toStdString() << "\n";
      continue;
    }
    setFolders("FITNESS", scratch + "/forms/fit", parent + "/fit");
    writeFile(parent + "/fit/Albright.doc", "letter to Albright");
    writeFile(parent + "/fit/Bell.doc", "letter to Bell");
    ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
    QFile::remove(parent + "/fit/Bell.doc");
    writeFile(parent + "/fit/Albright.doc", "changed since");
    ui::testing::clearShownBoxes();
    {
      Swapping swap("restore.letterfile", parent, "fit", outside);
      EXPECT_EQ(backgen::RestoreFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
      ASSERT_EQ(g_swap.swapped, "fit");
    }
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join("\n").toStdString();
    EXPECT_EQ(tree(outside), before);
    // The letters went on into the folder the restore had opened.
    EXPECT_EQ(entries(parent + "/fit-moved"), (QStringList{"Albright.doc", "Bell.doc"}));
    EXPECT_EQ(readFile(parent + "/fit-moved/Albright.doc"), "letter to Albright");
    EXPECT_EQ(readFile(parent + "/fit-moved/Bell.doc"), "letter to Bell");
  }
}

// A letter's name that was free when the restore looked is taken by another
// user just before the letter goes in: their file is not replaced, and the
// restore stops saying which file it could not write.
TEST_F(SharedFolders, ALetterNameTakenWhileLettersAreRestoredIsNotReplaced) {
  // The fitness letters are all the archive holds.
  for (const char* other : {"/forms/fit/intro.frm", "/forms/leads/offer.frm", "/letters/leads/Harbor.doc"})
    ASSERT_TRUE(QFile::remove(scratch + other));
  const QString fit = scratch + "/letters/fit";
  ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
  ASSERT_TRUE(QFile::remove(fit + "/Albright.doc") && QFile::remove(fit + "/Bell.doc"));
  testenv::AtStep take("restore.letterfile", [&] {
    writeFile(fit + "/Albright.doc", "their letter");
    writeFile(fit + "/Bell.doc", "their letter");
  });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  const backgen::StepResult result = backgen::RestoreFormsAndLetters(*db, target, {});
  EXPECT_TRUE(take.reached()) << "no letter went in";
  EXPECT_EQ(result, backgen::StepResult::Failed);
  EXPECT_EQ(readFile(fit + "/Albright.doc"), "their letter");
  EXPECT_EQ(readFile(fit + "/Bell.doc"), "their letter");
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].startsWith("Cannot write " + fit + "/")) << boxTexts()[0].toStdString();
}

// Another user put a link in the letter folder's own place before the
// restore (and before a backup): neither follows it. The backup takes
// nothing through it, and the restore writes nothing there.
TEST_F(SharedFolders, ALetterFolderThatIsAnotherUsersLinkIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to be made here";
  const QString letters = scratch + "/letters";
  setFolders("FITNESS", scratch + "/forms/fit", letters + "/fit");
  writeFile(letters + "/fit/Albright.doc", "letter to Albright");
  ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
  ASSERT_TRUE(QDir().rename(letters + "/fit", letters + "/fit-moved"));
  ASSERT_TRUE(QFile::link(outside, letters + "/fit"));
  ASSERT_EQ(::lchown(QFile::encodeName(letters + "/fit").constData(), 12345, 12345), 0);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(backgen::RestoreFormsAndLetters(*db, target, {}), backgen::StepResult::Failed);
  EXPECT_EQ(boxTexts(), QStringList{"Cannot create the folder " + letters + "/fit: the link " + letters +
                                     "/fit belongs to another user and is not followed."});
  EXPECT_EQ(tree(outside), before);
  // A backup made now takes nothing of the folder the link leads to, and
  // says it left the folder out.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Failed);
  EXPECT_EQ(boxTexts(), QStringList{"The folder " + letters + "/fit of the database FITNESS was left out of the "
                                    "backup: the link " + letters + "/fit belongs to another user and is not followed."});
  for (const QString& name : memberNames(target + "/obfrms.zip")) EXPECT_FALSE(name.startsWith("letters/FITNESS/")) << name.toStdString();
}

// A letter or form folder the backup cannot open (another user's link, which
// is not followed; a file in the folder's place) is named, the other folders
// are archived, and the run is not called complete. A folder that is not
// there holds nothing to keep and is passed over.
TEST_F(SharedFolders, AFolderLeftOutOfABackupIsNamedAndTheRunIsNotComplete) {
  const QString fit = scratch + "/letters/fit";
  struct Case {
    const char* what;
    std::function<void()> put;   // in the letter folder's place
    QString why;
  };
  std::vector<Case> cases;
  if (::geteuid() == 0)
    cases.push_back({"another user's link",
                     [&] {
                       ASSERT_TRUE(QFile::link(outside, fit));
                       ASSERT_EQ(::lchown(QFile::encodeName(fit).constData(), 12345, 12345), 0);
                     },
                     "the link " + fit + " belongs to another user and is not followed"});
  cases.push_back({"a file", [&] { writeFile(fit, "not a folder"); }, "Not a directory"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(fit);
    QDir(fit).removeRecursively();
    c.put();
    QFile::remove(target + "/obfrms.zip");
    {
      auto w = window();
      EXPECT_EQ(pressOK(*w, 2), (QStringList{"The folder " + fit + " of the database FITNESS was left out of the "
                                                                   "backup: " + c.why + ".",
                                             "Not completed: letters/forms."}));
    }
    const QStringList members = memberNames(target + "/obfrms.zip");
    EXPECT_TRUE(members.contains("letters/LEADS/Harbor.doc") && members.contains("forms/FITNESS/intro.frm"))
        << members.join(' ').toStdString();
    for (const QString& member : members) EXPECT_FALSE(member.startsWith("letters/FITNESS/")) << member.toStdString();
    EXPECT_EQ(tree(outside), before);
  }
  // Not there at all: nothing to keep, and the run is complete.
  QFile::remove(fit);
  {
    auto w = window();
    EXPECT_EQ(pressOK(*w, 1), QStringList{backuptest::backedUpTo(target)});
  }
}

TEST_F(SharedFolders, ALettersRestorePutsNoHiddenFileAndNothingIntoTheDataFolder) {
  const QString refused = "The backup file " + target + "/obfrms.zip holds an entry that cannot be restored safely";
  const auto intoData = [this](const QString& folder) {
    return "The backup file " + target + "/obfrms.zip holds files for the folder " + folder +
           ", which is the data folder or lies inside it: only the data restore writes there.  Nothing was restored "
           "from it.";
  };
  QDir().mkpath(data + "/inside");
  QFile::link(data, scratch + "/dataLink");
  struct Case {
    const char* what;
    QString letters;   // FITNESS's letter folder
    QString member;
    QString box;       // the start of the one box shown
  };
  const QList<Case> cases = {
      {"a hidden name", scratch + "/letters/fit", "letters/FITNESS/.obop-historydelete-1.json", refused},
      {"the data folder", data, "letters/FITNESS/notes.txt", intoData(data)},
      {"a folder inside the data folder", data + "/inside", "letters/FITNESS/notes.txt", intoData(data + "/inside")},
      {"a link to the data folder", scratch + "/dataLink", "letters/FITNESS/notes.txt",
       intoData(scratch + "/dataLink")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFolders("FITNESS", scratch + "/forms/fit", c.letters);
    backuptest::writeRawArchive(target + "/obfrms.zip", {{"letters/FITNESS/Albright.doc", "restored letter"},
                                                         {c.member, "{\"kind\":\"historydelete\"}"}});
    const auto dataBefore = tree(data);
    const auto lettersBefore = tree(scratch + "/letters");
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_EQ(backgen::RestoreFormsAndLetters(*db, target, {}), backgen::StepResult::Failed);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(c.box)) << boxTexts()[0].toStdString();
    EXPECT_EQ(tree(data), dataBefore);
    EXPECT_EQ(tree(scratch + "/letters"), lettersBefore);
  }
}

TEST_F(SharedFolders, ABackupTakesRegularFilesOnlyAndNeverWhatALinkLeadsTo) {
  // Links planted beforehand in the data, letter and form folders.
  ASSERT_TRUE(QFile::link(secret, data + "/stolen.ini"));
  ASSERT_TRUE(QFile::link(secret, scratch + "/letters/fit/stolen.doc"));
  ASSERT_TRUE(QFile::link(secret, scratch + "/forms/fit/stolen.frm"));
  ASSERT_TRUE(QFile::link(outside, scratch + "/letters/fit/home"));
  ASSERT_EQ(::mkfifo((scratch + "/letters/leads/pipe.doc").toUtf8().constData(), 0600), 0);
  {
    auto w = window();
    EXPECT_EQ(pressOK(*w, 1), QStringList{backuptest::backedUpTo(target)});
  }
  const QStringList members = memberNames(target + "/obback.zip") + memberNames(target + "/obfrms.zip");
  EXPECT_TRUE(members.contains("user.ini") && members.contains("letters/FITNESS/Bell.doc"));
  for (const QString& member : members) EXPECT_FALSE(member.contains("stolen") || member.contains("pipe")) << member.toStdString();
  EXPECT_FALSE(readFile(target + "/obfrms.zip").contains("private bytes"));
  EXPECT_FALSE(readFile(target + "/obback.zip").contains("private bytes"));

  // A letter swapped for a link after the folder was listed: the run stops
  // and says so; the previous archive stays.
  const QByteArray previous = readFile(target + "/obfrms.zip");
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  {
    Swapping swap("archive.write", scratch + "/letters/fit", "Bell.doc", secret);
    EXPECT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Failed);
    ASSERT_EQ(g_swap.swapped, "Bell.doc");
  }
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0], "Cannot read " + scratch + "/letters/fit/Bell.doc: Too many levels of symbolic links.");
  EXPECT_EQ(readFile(target + "/obfrms.zip"), previous);
  EXPECT_EQ(tree(outside), before);
  EXPECT_EQ(entries(target), (QStringList{"obback.zip", "obfrms.zip"}));
}

}  // namespace
