// The word processor's program, named by WPPath in the shared SETTINGS.DB:
// another user's program starts only once this user said Yes to it, and
// asks again when it changes; one the user set in Word Processor Setup is
// theirs; one others can change never starts. The settings are judged in
// the folder the engine read them from. Merges run in the built-in window
// and start no program.
#include "../contacts/MainFixture.h"
#include "../contacts/SettingsRows.h"
#include "../sys/OtherUser.h"
#include "AtStep.h"
#include "ConvPeer.h"
#include "letters/Mmfuncs.h"
#include "letters/OutsideEdit.h"
#include "letters/Wpsetup.h"
#include "letters/wpMain.h"
#include "platform/sys/Approval.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QToolButton>

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>

namespace {

const char* const kQuestion =
    "The shared settings name the program %1 to open letters. It was not set by you. Start it?\n\n";
const char* const kChanged =
    "The shared settings name the program %1 to open letters, in place of %2 that you allowed before. It was not set "
    "by you. Start it?\n\n";
const char* const kRefused =
    "The word processor was not started: you did not allow the program %1 that the shared settings name. To use a "
    "word processor of your own, choose it under Setup, Word Processor.";

QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

class WordProcessorApproval : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    letters = testenv::scratchDir() + QStringLiteral("/letters");
    QDir().mkpath(letters);
    letters = QFileInfo(letters).canonicalFilePath();
    marker = testenv::scratchDir() + QStringLiteral("/started");
    main = start();
    settingsrows::setRow(*main->tblDatabase, {{"FormPath", letters}, {"LetterPath", letters}});
    const QDir data(testenv::programDir() + QStringLiteral("/data"));
    for (const QString& name : data.entryList(QDir::Files))
      if (name.compare(QLatin1String("SETTINGS.DB"), Qt::CaseInsensitive) == 0) settingsFile = data.filePath(name);
    ASSERT_FALSE(settingsFile.isEmpty());
  }
  void TearDown() override { quit(main); }

  // A stand-in word processor that writes its name and document into the marker.
  QString program(const QString& name, const QString& folder = testenv::scratchDir()) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"%1 $1\" >> '%2'\n").arg(name, marker).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  // WPPath as another user of the shared tables writes it.
  void setByOtherUser(const QString& path) {
    settingsrows::setRow(*main->tblSettings, {{"WordProc", QStringLiteral("2")}, {"WPPath", path}});
    otheruser::handOver(settingsFile);
  }
  QString document(const QString& name) {
    const QString path = letters + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1 x}");
    return path;
  }
  // The marker's lines once `expected` lines are there. The program is
  // handed a private copy of the document, under its name in a folder of
  // outside edits: shown as the document in the letter folder.
  QStringList started(int expected) {
    const auto lines = [this] {
      QFile f(marker);
      if (!f.open(QIODevice::ReadOnly)) return QStringList();
      return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    testenv::ConvPeer::pumpUntil([&] { return lines().size() >= expected; });
    const QString edits = QString::fromStdString(outsideedit::EditsFolder());
    QStringList shown;
    for (const QString& line : lines()) {
      const qsizetype blank = line.indexOf(QLatin1Char(' '));
      const QFileInfo handed(line.mid(blank + 1));
      const bool copy = blank > 0 && QFileInfo(handed.absolutePath()).absolutePath() == edits;
      shown << (copy ? line.left(blank + 1) + letters + QLatin1Char('/') + handed.fileName() : line);
    }
    return shown;
  }

  std::unique_ptr<TfrmMain> main;
  QString letters, marker, settingsFile;
};

}  // namespace

TEST_F(WordProcessorApproval, AnotherUsersProgramStartsOnlyOnceAllowed) {
  const QString theirs = program(QStringLiteral("theirs"));
  setByOtherUser(theirs);
  const QString one = document(QStringLiteral("one.001")), two = document(QStringLiteral("two.002"));
  const QString question = QString::fromUtf8(kQuestion).arg(theirs);

  // No: nothing starts, and the user is told why and what to do.
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(one, 6, 0, false);
  ASSERT_EQ(boxTexts().size(), 2);
  EXPECT_TRUE(boxTexts()[0].startsWith(question)) << qPrintable(boxTexts()[0]);
  if (geteuid() == 0) {
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral(", a file of %1.").arg(otheruser::ownerName())));
  }
  EXPECT_EQ(boxTexts()[1], QString::fromUtf8(kRefused).arg(theirs));
  // A new form refused is not made either.
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(letters + QStringLiteral("/new.frm"), 5, 4, false);
  EXPECT_FALSE(QFile::exists(letters + QStringLiteral("/new.frm")));

  // Yes: it starts, and starts again without a question while unchanged.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdYes);
  LaunchWordProcessor(two, 6, 0, false);
  EXPECT_EQ(started(1), QStringList{QStringLiteral("theirs ") + two});
  LaunchWordProcessor(one, 6, 0, false);
  EXPECT_EQ(started(2), (QStringList{QStringLiteral("theirs ") + two, QStringLiteral("theirs ") + one}));
  EXPECT_EQ(boxTexts().size(), 1);

  // Changed by the other user: asked again.
  const QString other = program(QStringLiteral("other"));
  setByOtherUser(other);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdYes);
  LaunchWordProcessor(two, 6, 0, false);
  EXPECT_EQ(started(3).last(), QStringLiteral("other ") + two);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].startsWith(QString::fromUtf8(kChanged).arg(other, theirs))) << qPrintable(boxTexts()[0]);
}

// A program the user chose in Word Processor Setup is theirs, though the
// table it is kept in is shared.
TEST_F(WordProcessorApproval, AProgramSetInWordProcessorSetupStartsUnasked) {
  setByOtherUser(program(QStringLiteral("theirs")));
  const QString mine = program(QStringLiteral("mine"));
  {
    TfrmWPSetup dlg(main.get());
    dlg.dsDatabase->setCursor(main->tblDatabase.get());
    dlg.dsSettings->setCursor(main->tblSettings.get());
    dlg.show();
    QApplication::processEvents();
    ui::testing::setNextFileName(mine);
    dlg.sbWP->click();
    ui::testing::setNextAnswer(ui::IdOk);   // not a name the word-processor link knows
    dlg.btOK->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
  }
  otheruser::handOver(settingsFile);
  ui::testing::clearShownBoxes();
  const QString letter = document(QStringLiteral("mine.001"));
  LaunchWordProcessor(letter, 6, 0, false);
  EXPECT_EQ(started(1), QStringList{QStringLiteral("mine ") + letter});
  EXPECT_TRUE(boxTexts().isEmpty());

  // Opened and closed with OK without choosing anything: another user's
  // later program is not taken as the user's.
  const QString theirs = program(QStringLiteral("later"));
  setByOtherUser(theirs);
  {
    TfrmWPSetup dlg(main.get());
    dlg.dsDatabase->setCursor(main->tblDatabase.get());
    dlg.dsSettings->setCursor(main->tblSettings.get());
    dlg.show();
    QApplication::processEvents();
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btOK->click();
  }
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(letter, 6, 0, false);
  ASSERT_EQ(boxTexts().size(), 2);
  EXPECT_TRUE(boxTexts()[0].startsWith(QString::fromUtf8(kChanged).arg(theirs, mine))) << qPrintable(boxTexts()[0]);
}

// Another member exchanges the data folder with a folder of the user's (or
// root's) once the engine has it open: before the word processor is asked
// for (so before the setting's source is named), or while the approval
// judges it. The folder the engine read WPPath from is judged, so another
// user's program still asks first, and after No nothing starts.
TEST_F(WordProcessorApproval, TheSettingsAreJudgedInTheFolderTheyWereReadFrom) {
  const QString theirs = program(QStringLiteral("theirs"));
  setByOtherUser(theirs);
  const QString data = testenv::programDir() + QStringLiteral("/data");
  const QString aside = testenv::programDir() + QStringLiteral("/share");
  ASSERT_TRUE(QDir().mkpath(aside));
  ::chmod(QFile::encodeName(aside).constData(), 0755);
  const auto exchange = [&] {
    return ::renameat2(AT_FDCWD, QFile::encodeName(data).constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
                       RENAME_EXCHANGE) == 0;
  };
  const QString one = document(QStringLiteral("one.001"));
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early ? "exchanged before the start" : "exchanged while judged");
    ui::testing::clearShownBoxes();
    bool exchanged = false;
    ui::testing::setNextAnswer(ui::IdNo);
    ui::testing::setNextAnswer(ui::IdOk);
    if (early) {
      exchanged = exchange();
      LaunchWordProcessor(one, 6, 0, false);
    } else {
      const testenv::AtStep swap("approval.source", [&] { exchanged = exchange(); });
      LaunchWordProcessor(one, 6, 0, false);
    }
    ASSERT_TRUE(exchanged);
    ASSERT_TRUE(exchange());
    ASSERT_EQ(boxTexts().size(), 2);
    EXPECT_TRUE(boxTexts()[0].startsWith(QString::fromUtf8(kQuestion).arg(theirs))) << qPrintable(boxTexts()[0]);
    EXPECT_EQ(boxTexts()[1], QString::fromUtf8(kRefused).arg(theirs));
    EXPECT_FALSE(QFile::exists(marker));
  }
}

// A program in a folder the group may write never starts from the shared
// settings, asked or not: the box names the folder and what to do.
TEST_F(WordProcessorApproval, AProgramOthersCanChangeNeverStarts) {
  const QString shared = testenv::scratchDir() + QStringLiteral("/programs");
  ASSERT_TRUE(QDir().mkpath(shared));
  ::chmod(QFile::encodeName(shared).constData(), 0755);
  otheruser::openToOthers(shared);
  const QString theirs = program(QStringLiteral("theirs"), shared);
  setByOtherUser(theirs);
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(document(QStringLiteral("one.001")), 6, 0, false);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0],
            QStringLiteral("The word processor was not started: others can change the program %1 that the shared "
                           "settings name (the folder %2 %3). Such a program starts only when nobody but you or the "
                           "system can change it. To use a word processor of your own, choose it under Setup, Word "
                           "Processor.")
                .arg(theirs, shared, otheruser::writtenBy()));
  EXPECT_FALSE(QFile::exists(marker));
}

// A shell or interpreter named as the word processor would run the form it
// is handed, which anyone with the shared form folder writes: it never
// starts, and the box names what to do.
TEST_F(WordProcessorApproval, AShellOrInterpreterNeverStartsAsTheWordProcessor) {
  for (const char* name : {"/bin/sh", "python3", "perl"}) {
    const QString found = sys::approval::resolveProgram(QString::fromLatin1(name));
    if (found.isEmpty()) continue;
    SCOPED_TRACE(name);
    setByOtherUser(QString::fromLatin1(name));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    LaunchWordProcessor(document(QStringLiteral("one.001")), 6, 0, false);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_EQ(boxTexts()[0],
              QStringLiteral("The word processor was not started: the program %1 that the shared settings name cannot "
                             "be checked: %1 runs code, and no script file is named for it: it would run what it is "
                             "handed; to run commands of your own, write them into a script in a folder of your own "
                             "and name that script as the program. To use a word processor of your own, choose it "
                             "under Setup, Word Processor.")
                  .arg(found));
  }
  EXPECT_FALSE(QFile::exists(marker));
}

// The word processor starts in the user's home folder, not in the folder
// the program runs in (a shared one, where it could find others' files).
TEST_F(WordProcessorApproval, TheWordProcessorStartsInTheHomeFolder) {
  const QString path = testenv::scratchDir() + QStringLiteral("/where");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\npwd >> '%1'\n").arg(marker).toUtf8());
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  setByOtherUser(path);
  ASSERT_TRUE(QDir::setCurrent(testenv::programDir() + QStringLiteral("/data")));
  ui::testing::setNextAnswer(ui::IdYes);
  LaunchWordProcessor(document(QStringLiteral("one.001")), 6, 0, false);
  QDir::setCurrent(testenv::scratchDir());
  EXPECT_EQ(started(1), QStringList{QFileInfo(QDir::homePath()).canonicalFilePath()});
}

// A group merge runs in the built-in window: another user's program is
// neither asked about nor started, before the first letter or after.
TEST_F(WordProcessorApproval, AGroupMergeStartsNoProgramOfTheSettings) {
  setByOtherUser(program(QStringLiteral("theirs")));
  const QString copy = document(QStringLiteral("GROUP.frm"));
  bool shown = false;
  testenv::whenModal<TfrmWPmain>([&shown](TfrmWPmain& w) {
    shown = w.mergeGroupLogged;
    if (w.mergedCount() > 0) ui::testing::setNextAnswer(ui::IdNo);
    w.close();
  });
  ui::testing::setNextAnswer(ui::IdOk);   // "There were N contacts merged"
  LaunchWordProcessor(copy, 0, 3, true);
  EXPECT_TRUE(shown);
  for (const QString& box : boxTexts()) EXPECT_FALSE(box.startsWith(QStringLiteral("The shared settings"))) << qPrintable(box);
  EXPECT_FALSE(QFile::exists(marker));
}
