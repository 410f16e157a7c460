// The word processor's program, named by WPPath in the shared SETTINGS.DB:
// another user's program starts only when a desktop entry registers it for
// word-processing documents, as that entry starts it, once this user said
// Yes to it, and asks again when it changes; anything else never starts;
// one the user set in Word Processor Setup is theirs and starts as set; one
// others can change never starts. The settings are judged in the folder the
// engine read them from. Merges run in the built-in window and start no
// program.
#include "../contacts/MainFixture.h"
#include "../contacts/SettingsRows.h"
#include "../sys/OtherUser.h"
#include "Applications.h"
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

  // A stand-in word processor that writes its name and arguments into the marker.
  QString program(const QString& name, const QString& folder = testenv::scratchDir()) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, marker).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  // The same, registered by a desktop entry for word-processing documents.
  QString registered(const QString& name, const QString& folder = testenv::scratchDir()) {
    const QString path = program(name, folder);
    apps.registerWordProcessor(path, name + QStringLiteral(".desktop"));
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
      const qsizetype blank = line.lastIndexOf(QLatin1Char(' '));   // the document is the last word
      const QFileInfo handed(line.mid(blank + 1));
      const bool copy = blank > 0 && QFileInfo(handed.absolutePath()).absolutePath() == edits;
      shown << (copy ? line.left(blank + 1) + letters + QLatin1Char('/') + handed.fileName() : line);
    }
    return shown;
  }

  testenv::Applications apps;
  std::unique_ptr<TfrmMain> main;
  QString letters, marker, settingsFile;
};

}  // namespace

TEST_F(WordProcessorApproval, AnotherUsersProgramStartsOnlyOnceAllowed) {
  const QString theirs = registered(QStringLiteral("theirs"));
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
  const QString other = registered(QStringLiteral("other"));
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
  const QString theirs = registered(QStringLiteral("later"));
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
  const QString theirs = registered(QStringLiteral("theirs"));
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

// A registered program in a folder the group may write never starts from
// the shared settings, asked or not: the box names the folder and what to
// do.
TEST_F(WordProcessorApproval, AProgramOthersCanChangeNeverStarts) {
  const QString shared = testenv::scratchDir() + QStringLiteral("/programs");
  ASSERT_TRUE(QDir().mkpath(shared));
  ::chmod(QFile::encodeName(shared).constData(), 0755);
  otheruser::openToOthers(shared);
  const QString theirs = registered(QStringLiteral("theirs"), shared);
  setByOtherUser(theirs);
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(document(QStringLiteral("one.001")), 6, 0, false);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0],
            QStringLiteral("The word processor was not started: others can change the program %1 that the "
                           "settings name (the folder %2 %3). Such a program starts only when nobody but you or the "
                           "system can change it. To use a word processor of your own, choose it under Setup, Word "
                           "Processor.")
                .arg(theirs, shared, otheruser::writtenBy()));
  EXPECT_FALSE(QFile::exists(marker));
}

// WPPath as another member sets it in the shared SETTINGS.DB: a program that
// runs code it is given (stand-ins under such programs' names, the system's
// shell and interpreters) is no program registered for word-processing
// documents, and never starts, asked or not; nor does one whose desktop
// entry others can change. The box names the setting, says what is wrong
// and how to set one's own. A registered program asks once and starts as
// its entry starts it, the document in place of its field code.
TEST_F(WordProcessorApproval, ASharedWordProcessorStartsOnlyAsARegisteredProgram) {
  const QString open = testenv::scratchDir() + QStringLiteral("/open-share");
  ASSERT_TRUE(QDir().mkpath(open + QStringLiteral("/applications")));
  ::chmod(QFile::encodeName(open).constData(), 0755);
  otheruser::openToOthers(open);
  qputenv("XDG_DATA_DIRS", QFile::encodeName(apps.systemFolder().section(QLatin1Char('/'), 0, -2) + QLatin1Char(':') + open));
  const QString inOpenEntry = program(QStringLiteral("openwriter"));
  const QString openEntry = testenv::Applications::add(open + QStringLiteral("/applications"), QStringLiteral("w.desktop"),
                                                       testenv::Applications::entry(inOpenEntry + QStringLiteral(" %f")));
  const QString writer = program(QStringLiteral("writer"));
  testenv::Applications::add(apps.systemFolder(), QStringLiteral("writer.desktop"),
                             testenv::Applications::entry(writer + QStringLiteral(" --norestore %U"),
                                                          "application/vnd.openxmlformats-officedocument."
                                                          "wordprocessingml.document;"));
  struct Case {
    QString named;
    QString note;   // why an entry for it does not count
  };
  std::vector<Case> refused;
  for (const char* name : {"perl5.36-x86_64-linux-gnu", "vim.basic", "pydoc3", "ld-linux-x86-64.so.2"})
    refused.push_back({program(QString::fromLatin1(name)), QString()});
  for (const char* name : {"/bin/sh", "python3", "perl"})
    if (const QString found = sys::approval::resolveProgram(QString::fromLatin1(name)); !found.isEmpty())
      refused.push_back({found, QString()});
  refused.push_back({inOpenEntry, QStringLiteral(" (the desktop entry %1 that registers it does not count: the folder "
                                                 "%2 %3)")
                                      .arg(openEntry, open, otheruser::writtenBy())});
  const QString letter = document(QStringLiteral("one.001"));
  for (const Case& c : refused) {
    SCOPED_TRACE(qPrintable(c.named));
    setByOtherUser(c.named);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    LaunchWordProcessor(letter, 6, 0, false);
    ASSERT_EQ(boxTexts().size(), 1);
    const QString box = boxTexts()[0];
    EXPECT_TRUE(box.startsWith(QStringLiteral("The word processor was not started: the program %1 that the setting "
                                              "WPPath of the shared settings ")
                                   .arg(c.named)))
        << qPrintable(box);
    EXPECT_TRUE(box.endsWith(QStringLiteral("SETTINGS.DB names is not a program registered on this computer for "
                                            "word-processing documents%1. From settings others can change, only the "
                                            "program of a desktop entry for RTF, DOC, ODT or DOCX documents starts. "
                                            "To use a word processor of your own, choose it under Setup, Word "
                                            "Processor.")
                                 .arg(c.note),
                             Qt::CaseInsensitive))
        << qPrintable(box);
  }
  EXPECT_FALSE(QFile::exists(marker));

  setByOtherUser(writer);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdYes);
  LaunchWordProcessor(letter, 6, 0, false);
  LaunchWordProcessor(letter, 6, 0, false);
  EXPECT_EQ(started(2), (QStringList{QStringLiteral("writer --norestore ") + letter,
                                     QStringLiteral("writer --norestore ") + letter}));
  ASSERT_EQ(boxTexts().size(), 1);
  // The question names what the entry starts.
  EXPECT_TRUE(boxTexts()[0].startsWith(QString::fromUtf8(kQuestion).arg(writer + QStringLiteral(" --norestore"))))
      << qPrintable(boxTexts()[0]);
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
  apps.registerWordProcessor(path);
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
