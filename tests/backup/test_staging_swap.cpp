// The restore's staging folder swapped after its tables were checked and
// just before they are installed, as another member of the group sharing the
// data folder would: for a link to a folder of theirs holding tables of their
// own, or for a folder of theirs put at its name. Nothing of theirs is
// installed, nothing in their folder is touched, and the restore stops saying
// why.
#include "AtStep.h"
#include "BackupFixture.h"
#include "backup/Backgen.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>

using backuptest::boxTexts;
using backuptest::tableRows;
using backuptest::tree;

namespace {

// Copies every file below `from` to the same place below `to`.
bool copyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString copy = to + "/" + QDir(from).relativeFilePath(path);
    if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(path, copy)) return false;
  }
  return true;
}

}  // namespace

class StagingSwap : public backuptest::BackupRun {};

TEST_F(StagingSwap, TheStagingFolderSwappedBeforeTheInstallInstallsNothingOfTheOtherUsers) {
  ASSERT_TRUE(QDir().mkpath(target));
  ASSERT_EQ(backgen::BackupDataFiles(*db, target, false, {}), backgen::StepResult::Done);
  {
    auto c = testenv::openTable(*db, "CONTACT.DB");
    c->first();
    c->deleteRecord();
  }
  const QStringList contacts = tableRows(*db, "CONTACT.DB");
  const QString theirs = scratch + "/theirs";
  for (const bool asLink : {true, false}) {
    SCOPED_TRACE(asLink ? "a link to their folder" : "their folder");
    QDir(theirs).removeRecursively();
    QString swapped;
    QMap<QString, QByteArray> planted;
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    {
      // Their folder holds what the restore unpacked (the tables of the
      // backup, which would pass every check).
      testenv::AtStep swap("restore.staged", [&] {
        for (const QString& name : QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
          if (!name.startsWith(".obrestore-")) continue;
          const QString path = data + "/" + name;
          if (!copyTree(path, theirs)) return;
          planted = tree(theirs);
          if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + "-moved").constData()) != 0)
            return;
          if (asLink ? !QFile::link(theirs, path)
                     : std::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()) != 0)
            return;
          swapped = name;
          return;
        }
      });
      EXPECT_EQ(backgen::RestoreDataFiles(*db, target, {}), backgen::StepResult::Failed);
      ASSERT_TRUE(swap.reached()) << "the restore never came to its install";
    }
    ASSERT_FALSE(swapped.isEmpty());
    ASSERT_FALSE(planted.isEmpty());
    const QString path = data + "/" + swapped;
    ASSERT_EQ(boxTexts().size(), 1) << boxTexts().join("\n").toStdString();
    EXPECT_EQ(boxTexts()[0], "The work folder " + path +
                                 " was moved or replaced by another program while the restore ran.  "
                                 "Nothing was restored.");
    EXPECT_EQ(tableRows(*db, "CONTACT.DB"), contacts);
    // Their folder (or what the link leads to) is as they left it.
    EXPECT_EQ(tree(path), planted);
    if (asLink) {
      EXPECT_EQ(QFileInfo(path).symLinkTarget(), theirs);
      QFile::remove(path);
    } else {
      QDir(path).removeRecursively();
    }
    QDir(path + "-moved").removeRecursively();
  }
}
