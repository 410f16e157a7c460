// The mail-merge window on a running main window: which forms it lists, a
// quick letter in the built-in word processor and with an external one
// chosen, the group merge with its questions and its copy, and the main
// window's items that open it.
#include "../contacts/MainFixture.h"
#include "../contacts/SettingsRows.h"
#include "PlantedLink.h"
#include "TestEnv.h"
#include "core/Filterrec.h"
#include "contacts/Fltpick.h"
#include "contacts/MergeServer.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "letters/Ltrdirs.h"
#include "letters/Mmfltr.h"
#include "letters/Mmmain.h"
#include "letters/Mmutil.h"
#include "letters/wpMain.h"
#include "platform/ipc/Conversation.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbGrid.h"
#include "schedule/Complete.h"
#include "schedule/Remind.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Turns a UTF-8 literal into a QString, so expected texts with quotes, slashes and two-space gaps
// can be written as plain C strings throughout both tables of cases.
QString L(const char* s) { return QString::fromUtf8(s); }

// The name of a filter that the group-merge test turns on before merging, and then expects to find
// still active and named on the main window afterwards.
const QString kUserFilter = QStringLiteral("Personal training clients");   // delivered

// Collects the texts of every message box recorded so far, in the order shown. Tests compare this
// list whole, so a case that checks it must call clearShownBoxes first, or earlier boxes would be
// counted too.
QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// ASSERT_TRUE inside a void helper returns from this helper only. A failed open marks the test
// failed, but the caller goes on without the file.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected non-empty contents.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture: it starts the main window, points the database row's FormPath and LetterPath at fresh
// scratch folders, selects word processor 0, and remembers the shown contact's Recno for counting
// that contact's letters.
class MailMergeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    forms = testenv::scratchDir() + QStringLiteral("/forms");
    letters = testenv::scratchDir() + QStringLiteral("/letters");
    // Both folders are emptied first, because later checks count the files in the letters folder
    // and the MR*.DOC copies in the forms folder.
    QDir(forms).removeRecursively();
    QDir(letters).removeRecursively();
    QDir().mkpath(forms);
    QDir().mkpath(letters);
    // canonicalFilePath is empty for a path that does not exist, so this must come after mkpath.
    // Expected paths in messages and in the editor's document folder are built from these
    // canonical forms.
    forms = QFileInfo(forms).canonicalFilePath();
    letters = QFileInfo(letters).canonicalFilePath();
    // The window must be running before its database and settings rows can be written.
    main = start();
    settingsrows::setRow(*main->tblDatabase, {{"FormPath", forms}, {"LetterPath", letters}});
    // Choice 0 is the built-in word processor, whose forms use ".rtf" (see FormExtension in the
    // rules test).
    choose(0);
    // Read after choose, so it is the contact the main window shows when each test begins.
    recno = text(*main->tblContact, "Recno");
  }
  void TearDown() override {
    // Drops any fixed clock a test installed, so later tests run on the real time again.
    common::SetClock(nullptr);
    quit(main);
  }

  // Writes the WordProc setting. 0 is the built-in editor; the rules test shows that 1 to 6 list
  // ".frm" forms instead.
  void choose(int choice) { settingsrows::setRow(*main->tblSettings, {{"WordProc", QString::number(choice)}}); }

  // A form letter: its file (unless `file` is false) and its FILES.DB row.
  void addForm(const QString& folder, const QString& name, const QString& description, bool file = true) {
    // When `file` is false only the FILES row is written, which gives a listed form whose file is
    // missing, or a path left free for a planted link.
    if (file) writeFile(QDir(folder).filePath(name), "{\\rtf1 Dear friend,\\par thank you.}");
    auto files = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
    files->open();
    // The folder and the name are stored apart, and ListsForm decides from both, plus the
    // extension, whether the window lists the row.
    mmutil::AddFormRow(*files, folder, name, 1, description, QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
  }

  // The completed LETTER rows of `contact`.
  static int letterRows(const QString& contact, QString* where = nullptr) {
    auto events = dbe::Session::instance().database("OMBRX").table(tables::kEvent);
    events->open();
    int n = 0;
    for (events->first(); !events->eof(); events->next()) {
      if (text(*events, "Recno") == contact && text(*events, "Type") == QLatin1String("LETTER") &&
          text(*events, "Status") == QLatin1String("T") && events->fieldByName("Completed").asBoolean()) {
        ++n;
        if (where) *where = text(*events, "Where");
      }
    }
    return n;
  }
  // Counts LETTER rows of any contact and any status. It is used where a group merge could log
  // many contacts, or where nothing at all may be logged.
  static int allLetterRows() {
    auto events = dbe::Session::instance().database("OMBRX").table(tables::kEvent);
    events->open();
    int n = 0;
    for (events->first(); !events->eof(); events->next())
      if (text(*events, "Type") == QLatin1String("LETTER")) ++n;
    return n;
  }

  // The names the window lists.
  static QStringList listed(TfrmMMMain& w) {
    QStringList names;
    const dbe::Bookmark at = w.tblFiles->bookmark();
    for (w.tblFiles->first(); !w.tblFiles->eof(); w.tblFiles->next()) names << text(*w.tblFiles, "Name");
    w.tblFiles->gotoBookmark(at);
    return names;
  }
  static void pick(TfrmMMMain& w, const QString& name) {
    // locate moves the window's current row to the named form. A miss fails the test with the
    // name, but it returns only from this helper.
    ASSERT_TRUE(w.tblFiles->locate("Name", {name.toStdString()})) << name.toStdString();
  }

  // Closes the built-in window once it has merged (the merged copy is kept).
  static void closeWordProcessor(const std::function<void(TfrmWPmain&)>& look = {}) {
    whenModal<TfrmWPmain>([look](TfrmWPmain& w) {
      if (look) look(w);
      if (w.mergedCount() > 0) ui::testing::setNextAnswer(ui::IdNo);
      w.close();
    });
  }

  // Owned here and passed to quit in TearDown.
  std::unique_ptr<TfrmMain> main;
  QString forms, letters, recno;
};

}  // namespace

// ---- the rules -----------------------------------------------------------------------

TEST(MailMergeRules, FormsAreListedFromTheFormFolderWithTheWordProcessorsExtension) {
  // One row per case: the stored folder, the file name, the extension of the chosen word
  // processor, and whether the form is listed under "/home/a/forms".
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
    bool listed;
  };
  const Case cases[] = {
      {"/home/a/forms", "THANKS.rtf", ".rtf", true},
      {"/home/a/forms/", "THANKS.rtf", ".rtf", true},          // the same folder, cleaned
      {"/home/a//forms", "Thanks.RTF", ".rtf", true},          // the name's case does not matter
      {"/home/a/forms", "THANKS.frm", ".rtf", false},
      {"/home/a/forms", "THANKS.frm", ".frm", true},
      {"/home/a/FORMS", "THANKS.rtf", ".rtf", false},          // another folder on Linux
      {"/home/a/for-ms", "THANKS.rtf", ".rtf", false},         // punctuation makes another folder
      {"/home/a/forms/old", "THANKS.rtf", ".rtf", false},
      {"", "THANKS.rtf", ".rtf", false},
  };
  // Each case asks whether a form stored under c.path would be listed for the folder
  // "/home/a/forms". For example, "/home/a//forms" with "Thanks.RTF" and ".rtf" is listed, but
  // "/home/a/FORMS" is not.
  for (const Case& c : cases)
    EXPECT_EQ(mmmain::ListsForm(L(c.path), L(c.name), L("/home/a/forms"), L(c.ext)), c.listed)
        << c.path << " " << c.name << " " << c.ext;
  // Choice 0 takes ".rtf"; every choice from 1 to 6 takes ".frm".
  EXPECT_EQ(mmmain::FormExtension(0), L(".rtf"));
  for (int choice = 1; choice <= 6; ++choice) EXPECT_EQ(mmmain::FormExtension(choice), L(".frm"));
  // When the first argument is false, short names are used only for choices 1 and 3. When it is
  // true, they are used for every choice.
  for (int choice = 0; choice <= 6; ++choice) {
    EXPECT_EQ(mmmain::UseShortNames(false, choice), choice == 1 || choice == 3) << choice;
    EXPECT_TRUE(mmmain::UseShortNames(true, choice));
  }
}

// The group copy is named by the time and made new: whatever has a name (an
// earlier copy, a link another user put in the shared form folder, dangling
// or to a file of the user's, even the user's own link) is passed over for
// the next second's, and nothing outside the folder changes.
TEST(MailMergeRules, TheGroupCopyIsNamedByTheTimeAndMadeNew) {
  const QDir dir(testenv::scratchDir() + L("/forms"));
  ASSERT_TRUE(dir.mkpath(L(".")));
  const QString form = dir.filePath(L("form.rtf"));
  writeFile(form, "the form");
  QString document;
  // The name is "MR" plus the hour, minute and second without zero padding: 9:05:03 gives
  // MR953.DOC, and 14:30:00 gives MR14300.DOC.
  EXPECT_TRUE(mmmain::MakeGroupCopy(form, dir.path(), QTime(9, 5, 3), document));
  EXPECT_EQ(document, dir.filePath(L("MR953.DOC")));
  EXPECT_TRUE(mmmain::MakeGroupCopy(form, dir.path(), QTime(14, 30, 0), document));
  EXPECT_EQ(document, dir.filePath(L("MR14300.DOC")));
  // A plain file takes the 9:05:04 name, as an earlier merge's copy would.
  writeFile(dir.filePath(L("MR954.DOC")), "earlier merge");
  std::vector<std::unique_ptr<testenv::PlantedLink>> links;
  // Each planted link takes the next second's name, MR955.DOC and onward. `second` ends one past
  // the last link, which is the name expected below.
  int second = 5;
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    links.push_back(std::make_unique<testenv::PlantedLink>(dir.filePath(L("MR95%1.DOC").arg(second++)), c.to, c.owner));
    ASSERT_TRUE(links.back()->ok()) << links.back()->what();
  }
  // The first second none of them has taken (MR958.DOC where all three cases run).
  EXPECT_TRUE(mmmain::MakeGroupCopy(form, dir.path(), QTime(9, 5, 3), document));
  EXPECT_EQ(document, dir.filePath(L("MR95%1.DOC").arg(second)));
  EXPECT_EQ(testenv::fileBytes(document), QByteArray("the form"));
  // Neither the first copy nor the earlier merge's file is overwritten by the new copy.
  EXPECT_EQ(testenv::fileBytes(dir.filePath(L("MR953.DOC"))), QByteArray("the form"));
  EXPECT_EQ(testenv::fileBytes(dir.filePath(L("MR954.DOC"))), QByteArray("earlier merge"));
  for (const auto& link : links) {
    SCOPED_TRACE(link->what());
    // A dangling link's target must still not exist, and a link to a file must leave that file's
    // text unchanged.
    EXPECT_TRUE(!QFileInfo::exists(link->outside()) ||
                testenv::fileBytes(link->outside()) == testenv::PlantedLink::outsideText());
  }
}

// ---- one letter ----------------------------------------------------------------------

TEST_F(MailMergeTest, AQuickLetterInTheBuiltInWordProcessorIsLoggedWhenTheEditorCloses) {
  // With choice 0 only AAA and THANKS qualify: WELCOME has the ".frm" extension, and OLD sits in
  // another folder and has no file.
  addForm(forms, L("AAA.rtf"), L("First form"));
  addForm(forms, L("THANKS.rtf"), L("Thank you letter"));
  addForm(forms, L("WELCOME.frm"), L("Welcome letter"));
  addForm(forms + L("/old"), L("OLD.rtf"), L("Another folder"), false);
  const int before = letterRows(recno);

  QStringList shown;
  QString caption;
  QStringList descriptionButtons;
  QString descriptionText, descriptionPreset;
  // -1 marks that the editor handler never ran, which no real count can equal.
  int rowsWhileEditing = -1;
  // Handlers are queued before the action that opens the dialogs. The nested ones are registered
  // before btMerge is clicked, because the click blocks inside those dialogs.
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    caption = w.windowTitle();
    shown = listed(w);
    pick(w, L("THANKS.rtf"));
    whenModal<TfrmMMLabelDescription>([&](TfrmMMLabelDescription& d) {
      // Only visible buttons are recorded; a quick letter is expected to offer OK alone.
      for (QPushButton* b : {d.btOK, d.btNo, d.btCancel})
        if (b->isVisible()) descriptionButtons << b->text();
      descriptionText = d.Label1->text();
      descriptionPreset = d.Edit1->text();
      // Replaces the preset (the form's description) so the logged Where can be told apart from
      // it.
      d.Edit1->setText(L("Thanked for the visit"));
      d.btOK->click();
    });
    closeWordProcessor([&](TfrmWPmain& wp) {
      // Counted while the editor is still open. It is expected to equal `before`, which shows the
      // built-in path logs only after the editor closes.
      rowsWhileEditing = letterRows(recno);
      EXPECT_EQ(wp.mergedCount(), 1);
      EXPECT_EQ(QFileInfo(wp.documentFile).absolutePath(), letters);
    });
    w.btMerge->click();
  });
  // QuickLetterAction returns true here because a letter was merged. Closing the window unmerged
  // returns false further down.
  EXPECT_TRUE(QuickLetterAction(*main));

  EXPECT_TRUE(caption.startsWith(L("Quick letter for "))) << caption.toStdString();
  EXPECT_EQ(shown, (QStringList{L("AAA.rtf"), L("THANKS.rtf")}));
  EXPECT_EQ(descriptionButtons, QStringList{L("OK")});
  EXPECT_EQ(descriptionText, L("You may change the description of the letter as stored in the contact history."));
  EXPECT_EQ(descriptionPreset, L("Thank you letter"));
  EXPECT_EQ(rowsWhileEditing, before);
  QString where;
  EXPECT_EQ(letterRows(recno, &where), before + 1);
  EXPECT_EQ(where, L("Thanked for the visit"));
  // The only file in the letters folder is the merged copy that was kept.
  EXPECT_EQ(QDir(letters).entryList(QDir::Files).size(), 1);
  {
    auto database = dbe::Session::instance().database("OMBRX").table(tables::kDatabase);
    database->open();
    // The FITNESS database row records the contact last written to.
    ASSERT_TRUE(database->findKey({std::string("FITNESS")}));
    EXPECT_EQ(text(*database, "LastLetter"), recno);
  }

  // The next opening stands on the form used last.
  QString current;
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    // Read before anything is picked, so it shows the form the window opens on.
    current = text(*w.tblFiles, "Name");
    w.btClose->click();
  });
  EXPECT_FALSE(QuickLetterAction(*main));
  EXPECT_EQ(current, L("THANKS.rtf"));
  // The chosen form's name is also stored in the settings file, under MailMerge/Name.
  EXPECT_EQ(sys::WinIniFile(utility::SettingsFilePath()).readString(L("MailMerge"), L("Name")), L("THANKS.rtf"));
}

TEST_F(MailMergeTest, ATypedLetterMovesToTheFirstFormFromThatLetterOn) {
  for (const char* name : {"AAA.rtf", "THANKS.rtf", "welcome.rtf"}) addForm(forms, L(name), L("Form"));
  // Trace with AAA, THANKS and welcome: 't' and 'w' reach the names starting with them, whatever
  // their case. 'b' reaches THANKS, the first name after it. '1' reaches AAA. 'z', past every
  // name, ends on welcome.
  const std::pair<char, const char*> keys[] = {{'t', "THANKS.rtf"}, {'w', "welcome.rtf"}, {'b', "THANKS.rtf"},
                                               {'1', "AAA.rtf"},    {'z', "welcome.rtf"}};
  QStringList reached, expected;
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    for (const auto& [key, name] : keys) {
      // Keys go to the grid, not the window, since the grid handles the typed search.
      QTest::keyClick(w.wwDBGrid1, key);
      reached << text(*w.tblFiles, "Name");
      expected << L(name);
    }
    w.btClose->click();
  });
  QuickLetterAction(*main);
  EXPECT_EQ(reached, expected);
}

TEST_F(MailMergeTest, AMissingFormOrInvalidFoldersStopTheQuickLetter) {
  // Only the row exists, so the form is listed but its file is missing.
  addForm(forms, L("GONE.rtf"), L("Moved away"), false);
  bool stayed = false;
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    pick(w, L("GONE.rtf"));
    // Answers the box about the missing file; after it the window must still be open.
    ui::testing::setNextAnswer(ui::IdOk);
    w.btMerge->click();
    stayed = w.isVisible();
    w.btClose->click();
  });
  EXPECT_FALSE(QuickLetterAction(*main));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(boxTexts(), QStringList{L("The file \"%1/GONE.rtf\" has been moved or deleted.").arg(forms)});
  // Nothing reaches the letters folder when the form is missing.
  EXPECT_EQ(QDir(letters).entryList(QDir::Files).size(), 0);

  // A form folder that does not exist: its message, then the folders dialog
  // instead of the window.
  settingsrows::setRow(*main->tblDatabase, {{"FormPath", forms + L("/missing")}});
  ui::testing::clearShownBoxes();
  // Answers the single message about the missing form folder. After it, the folders dialog comes
  // up instead of the mail-merge window, and the test rejects it.
  ui::testing::setNextAnswer(ui::IdOk);
  bool folders = false;
  whenModal<TfrmLetterDirectory>([&](TfrmLetterDirectory& d) {
    folders = true;
    d.reject();
  });
  EXPECT_FALSE(QuickLetterAction(*main));
  EXPECT_TRUE(folders);
  EXPECT_EQ(boxTexts().size(), 1);
}

// A form of the shared form folder that another user replaced by a link to
// a private file of the user's is not read: a quick letter and a group merge
// copy nothing of it into the letter or form folder, move no counter, log
// nothing, and say why, naming the link. The group copy's own read refuses
// it too (the form swapped after the window looked at it).
TEST_F(MailMergeTest, AFormThatIsAnotherUsersLinkIsNeitherReadNorCopied) {
  // Planting a link owned by another user needs root here, so the case is skipped rather than
  // failed.
  if (!testenv::PlantedLink::othersCanBePlanted()) GTEST_SKIP() << "a link of another user needs root to be made here";
  // No file is written: the planted link takes the form's path.
  addForm(forms, L("THANKS.rtf"), L("Thank you letter"), false);
  const QString form = forms + L("/THANKS.rtf");
  testenv::PlantedLink link(form, testenv::LinkTo::AFile, testenv::LinkOf::AnotherUser);
  ASSERT_TRUE(link.ok());
  const QString why = L("the link %1 belongs to another user and is not followed").arg(form);
  // The refusal quotes the form path and the reason, with two spaces before its last sentence.
  const QString refused = L("The form letter \"%1\" was not read: %2.  No letter was made from it.").arg(form, why);
  const int before = allLetterRows();
  // Read before either attempt, so both are compared with the counter as it was.
  const QString counter = text(*main->tblContact, "LastLetterNo");
  // The same form and the same checks are run once for a quick letter and once for a group merge.
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group ? "group merge" : "quick letter");
    ui::testing::clearShownBoxes();
    bool stayed = false;
    whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
      pick(w, L("THANKS.rtf"));
      ui::testing::setNextAnswer(ui::IdOk);
      w.btMerge->click();
      stayed = w.isVisible();
      w.btClose->click();
    });
    // Any other window that comes up means a letter is being made from the
    // form after all: it is closed at once (the built-in word processor told
    // not to save), and the case fails instead of waiting for it.
    QTimer otherWindow;
    // Every 10 ms the timer looks at the active modal widget, ignoring none and the mail-merge
    // window itself.
    otherWindow.setInterval(10);
    QObject::connect(&otherWindow, &QTimer::timeout, [] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || qobject_cast<TfrmMMMain*>(w)) return;
      ADD_FAILURE() << "a window came up: " << w->windowTitle().toStdString();
      // Answers still queued for the refusal box are dropped, so they cannot be used up by the
      // unexpected window. For the editor, a single IdNo is queued instead.
      ui::testing::clearAnswers();
      if (qobject_cast<TfrmWPmain*>(w)) ui::testing::setNextAnswer(ui::IdNo);
      w->close();
    });
    otherWindow.start();
    if (group) GroupMailMerge(*main);
    else EXPECT_FALSE(QuickLetterAction(*main));
    otherWindow.stop();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxTexts(), QStringList{refused});
    // Hidden files are included, so nothing written under a hidden name passes either.
    EXPECT_EQ(QDir(letters).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The forms folder must hold only the link itself: no group copy and no other entry, system or
    // hidden ones included.
    EXPECT_EQ(QDir(forms).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{L("THANKS.rtf")});
    EXPECT_EQ(allLetterRows(), before);
    // The row is re-read first, so a counter changed through another table object would show up.
    main->tblContact->refresh();
    EXPECT_EQ(text(*main->tblContact, "LastLetterNo"), counter);
  }
  QString document, notRead;
  // Called directly, the copy returns false and fills `notRead` with the same reason the message
  // box used.
  EXPECT_FALSE(mmmain::MakeGroupCopy(form, forms, QTime(9, 5, 3), document, &notRead));
  EXPECT_EQ(notRead, why);
  EXPECT_EQ(QDir(forms).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{L("THANKS.rtf")});
  EXPECT_EQ(testenv::fileBytes(link.outside()), testenv::PlantedLink::outsideText());
}

TEST_F(MailMergeTest, WithAnExternalWordProcessorKeptAndNoPeerTheLetterIsLoggedFirstAndMergedHere) {
  // Choice 2 selects an external word processor. Its forms are ".frm", so only THANKS.frm is
  // listed.
  choose(2);
  addForm(forms, L("THANKS.rtf"), L("Rich text form"));
  addForm(forms, L("THANKS.frm"), L("Form letter"));
  const int before = letterRows(recno);
  QStringList shown;
  int rowsWhileEditing = -1, merged = -1;
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    shown = listed(w);
    pick(w, L("THANKS.frm"));
    // The description dialog is closed without OK, and the merge still goes on.
    whenModal<TfrmMMLabelDescription>([](TfrmMMLabelDescription& d) { d.close(); });   // goes on all the same
    closeWordProcessor([&](TfrmWPmain& wp) {
      // With this choice the row is already logged while the editor is open, so before + 1 is
      // expected here, unlike the built-in case.
      rowsWhileEditing = letterRows(recno);
      merged = wp.mergedCount();
    });
    w.btMerge->click();
  });
  EXPECT_TRUE(QuickLetterAction(*main));
  EXPECT_EQ(shown, QStringList{L("THANKS.frm")});
  EXPECT_EQ(rowsWhileEditing, before + 1);
  EXPECT_EQ(merged, 1);
  QString where;
  EXPECT_EQ(letterRows(recno, &where), before + 1);
  EXPECT_EQ(where, QString());   // closed without OK: no description
}

TEST_F(MailMergeTest, MissingWordPerfectFilesCloseTheWindowAtOnce) {
  // Choice 3 is the WordPerfect path of the tests below, whose messages name WordPerfect.
  choose(3);
  const QString data = testenv::programDir() + L("/data");
  // The macro files and ombrx2.wpt are written, but ombrx.wpt is removed. That gives exactly one
  // missing file to report.
  for (const char* name : {"obconv.wcm", "obmerg97.wcm", "obinsert.wcm", "ombrx2.wpt"})
    writeFile(QDir(data).filePath(L(name)), "macro");
  QFile::remove(QDir(data).filePath(L("ombrx.wpt")));
  // A conversation peer under that service name listens during the action, so the quick letter can
  // reach its file checks.
  ipc::ConversationServer peer(L("WPWin60_Macros"));
  ASSERT_EQ(peer.listen(), ipc::ConversationServer::Start::Listening);
  // Two answers for the two boxes, shown in the order checked below: the missing ".wpt" file
  // first, then the macro files.
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(QuickLetterAction(*main));
  EXPECT_EQ(boxTexts(), (QStringList{L("WordPerfect file %1/ombrx.wpt not found.").arg(data),
                                     L("WordPerfect macro files not found.  Looking for *.wcm files in the %1 folder")
                                         .arg(data)}));
}

TEST_F(MailMergeTest, WriteLetterNowReportsWhetherALetterWasMerged) {
  addForm(forms, L("THANKS.rtf"), L("Thank you letter"));
  // The Remind window's "mark done" handover. It must hold a quickLetter function that reports
  // whether a letter was merged.
  const MarkDoneHandovers h = main->remindHandovers().markDone;
  ASSERT_TRUE(h.quickLetter);
  whenModal<TfrmMMMain>([](TfrmMMMain& w) { w.btClose->click(); });
  // Closing the window without merging reports false.
  EXPECT_FALSE(h.quickLetter());
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    whenModal<TfrmMMLabelDescription>([](TfrmMMLabelDescription& d) { d.btOK->click(); });
    closeWordProcessor();
    w.btMerge->click();
  });
  EXPECT_TRUE(h.quickLetter());
}

// ---- a group of contacts -------------------------------------------------------------

TEST_F(MailMergeTest, AGroupMergeLogsAsTheDescriptionSaysAndLeavesEarlierCopiesWhole) {
  addForm(forms, L("MRG.rtf"), L("Spring offer"));
  // An earlier merge's copy under the name the fixed clock would give the group copy first.
  writeFile(forms + L("/MR953.DOC"), "the letters of an earlier merge");
  // The clock is fixed at 9:05:03, so the first group copy lands on MR954.DOC, the next free
  // second. The clock is reset in TearDown.
  common::SetClock([] { return QDateTime(QDate(2024, 3, 6), QTime(9, 5, 3)); });
  main->turnOnFilter(kUserFilter);
  // The last contact under the filter, expected to be shown again once each merge ends.
  main->tblContact->last();
  const QString shownContact = text(*main->tblContact, "Recno");

  enum class Answer { Yes, No, Cancel };
  struct Case {
    const char* name;
    Answer answer;
    bool copied;   // a group copy was written
  };
  // Yes logs every contact and writes a copy; No writes a copy and logs nothing; Cancel does
  // neither, and the window stays open.
  const Case cases[] = {{"logged", Answer::Yes, true},
                        {"not logged, right after a logged one", Answer::No, true},
                        {"cancelled", Answer::Cancel, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = allLetterRows();
    const QStringList copiesBefore = QDir(forms).entryList({L("MR*.DOC")}, QDir::Files);
    QStringList filterButtons;
    QString preset, caption;
    bool stayedOpen = false;
    whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
      caption = w.windowTitle();
      pick(w, L("MRG.rtf"));
      whenModal<TfrmMMFilter>([&](TfrmMMFilter& f) {
        // isVisibleTo is checked relative to the dialog itself, so buttons it hides are left out.
        // With a filter on, all four are expected.
        for (QPushButton* b : {f.btNoFilter, f.btUseCurrent, f.btDifferent, f.btCancel})
          if (b->isVisibleTo(&f)) filterButtons << b->text();
        f.btNoFilter->click();
      });
      whenModal<TfrmMMLabelDescription>([&](TfrmMMLabelDescription& d) {
        preset = d.Edit1->text();
        if (c.answer == Answer::Yes) d.btOK->click();
        if (c.answer == Answer::No) d.btNo->click();
        if (c.answer == Answer::Cancel) d.btCancel->click();
      });
      if (c.copied) {
        // Queued only for cases that make a copy: it answers the count-of-contacts box, and the
        // editor handler closes the merged document.
        ui::testing::setNextAnswer(ui::IdOk);   // "There were ... contacts merged"
        closeWordProcessor();
      }
      w.btMerge->click();
      stayedOpen = w.isVisible();
      // Only a cancelled merge leaves the window open, and it is closed here so GroupMailMerge can
      // return.
      if (stayedOpen) w.btClose->click();
    });
    GroupMailMerge(*main);
    EXPECT_EQ(caption, L("Mail/merge a group of contacts"));
    EXPECT_EQ(filterButtons.size(), 4);
    EXPECT_EQ(preset, L("Mail/merge"));
    EXPECT_EQ(stayedOpen, !c.copied);
    // Taken after the merge, once the user's filter is back on the contact table.
    const int allContacts = static_cast<int>(main->tblContact->recordCount());
    EXPECT_EQ(allLetterRows() - before, c.answer == Answer::Yes ? allContacts : 0);
    const QStringList copies = QDir(forms).entryList({L("MR*.DOC")}, QDir::Files);
    EXPECT_EQ(copies.size() - copiesBefore.size(), c.copied ? 1 : 0);
    // In every case, the earlier merge's file keeps its bytes.
    EXPECT_EQ(readFile(forms + L("/MR953.DOC")), QByteArray("the letters of an earlier merge"));
    // The main window shows the contact and the filter it showed before.
    EXPECT_TRUE(main->currentFilter->active);
    EXPECT_EQ(main->currentFilter->filterName, kUserFilter);
    EXPECT_EQ(text(*main->tblContact, "Recno"), shownContact);
  }
  // The Yes case's copy took MR954 (MR953 was already taken), and the No case's copy took the next
  // free second.
  EXPECT_TRUE(QFile::exists(forms + L("/MR954.DOC")));
  EXPECT_EQ(main->mergeLogTemplate, QString());
  // The merge server's form item names the form that was merged last.
  EXPECT_EQ(mergeserver::MergeItem(mergeserver::kServeDB, mergeserver::kForm), forms + L("/MRG.rtf"));
}

TEST_F(MailMergeTest, WithoutAFilterTheQuestionOffersAllContactsOrAPickedFilter) {
  addForm(forms, L("MRG.rtf"), L("Spring offer"));
  QStringList buttons;
  bool described = false;
  whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
    pick(w, L("MRG.rtf"));
    // With no filter on, the "use current" button is hidden, leaving three buttons.
    whenModal<TfrmMMFilter>([&](TfrmMMFilter& f) {
      for (QPushButton* b : {f.btNoFilter, f.btUseCurrent, f.btDifferent, f.btCancel})
        if (b->isVisibleTo(&f)) buttons << b->text();
      // Rejecting the filter picker still leads on to the description dialog, where the merge is
      // cancelled.
      whenModal<Tfrmfltpick>([](Tfrmfltpick& picker) { picker.reject(); });
      f.btDifferent->click();
    });
    whenModal<TfrmMMLabelDescription>([&](TfrmMMLabelDescription& d) {
      described = true;
      d.btCancel->click();
    });
    w.btMerge->click();
    w.btClose->click();
  });
  GroupMailMerge(*main);
  EXPECT_EQ(buttons, (QStringList{L("&Don't use a filter.  All contacts in database are selected."),
                                  L("Select a filter"), L("Cancel")}));
  EXPECT_TRUE(described);
  // Declining to pick a filter leaves the main window with no active filter.
  EXPECT_FALSE(main->currentFilter->active);
}

TEST_F(MailMergeTest, WordPerfectAsksBeforeMergingMoreThan400Contacts) {
  choose(3);
  addForm(forms, L("MRG.frm"), L("Spring offer"));
  auto contact = dbe::Session::instance().database("OMBRX").table(tables::kContact);
  contact->open();
  // Counting starts from the contacts already present, which must stay under 400 so that both
  // limits can be reached by adding.
  int have = static_cast<int>(main->tblContact->recordCount());
  ASSERT_LT(have, 400);
  const auto addContacts = [&](int upTo) {
    for (; have < upTo; ++have) {
      contact->insert();
      // Recnos are zero-padded to five digits: with have = 57, the new row's Recno is ZZTEST00057.
      contact->fieldByName("Recno").setAsString(QStringLiteral("ZZTEST%1").arg(have, 5, 10, QLatin1Char('0')).toStdString());
      contact->fieldByName("DB").setAsString("FITNESS");
      contact->fieldByName("LastName").setAsString("Zeta");
      contact->post();
    }
  };
  const QString question =
      L("A limitation with WordPerfect only allows up to 400 contacts to be merged at a time.\r\r"
        "A solution is to partition a large merge into 2 or more alphabetical groupings (a - d, e - g, etc.).\r\r"
        "Do you wish to continue with the merge?");
  for (int count : {400, 401}) {
    addContacts(count);
    ui::testing::clearShownBoxes();
    whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
      pick(w, L("MRG.frm"));
      whenModal<TfrmMMFilter>([](TfrmMMFilter& f) { f.btNoFilter->click(); });
      // At 401 the limit question is answered No, which stops before any description. At 400 no
      // question comes, and the description dialog is cancelled instead.
      if (count > 400)
        ui::testing::setNextAnswer(ui::IdNo);
      else
        whenModal<TfrmMMLabelDescription>([](TfrmMMLabelDescription& d) { d.btCancel->click(); });
      w.btMerge->click();
      w.btClose->click();
    });
    GroupMailMerge(*main);
    // The question appears only when there are more than 400 contacts.
    EXPECT_EQ(boxTexts(), count > 400 ? QStringList{question} : QStringList()) << count;
  }
}

// ---- the main window's items ---------------------------------------------------------

TEST_F(MailMergeTest, TheMenuItemsAndF6OfBothBanksOpenTheWindowWithItsHelp) {
  // Finds an action in the Activities menu by its exact caption, or returns nullptr when none
  // matches.
  const auto menuItem = [this](const char* caption) -> QAction* {
    for (QAction* a : main->Activities1->actions())
      if (a->text() == L(caption)) return a;
    return nullptr;
  };
  QAction* letter = menuItem("&Write a letter");
  QAction* merge = menuItem("&Mail merge");
  ASSERT_TRUE(letter && merge);
  struct Case {
    std::function<void()> open;
    int mode;
    int help;
  };
  // Each route opens the window, along with the mergeMode and the help number it is expected to
  // show.
  const Case cases[] = {{[&] { letter->trigger(); }, 0, 5135},
                        {[&] { main->speedButton(6)->click(); }, 0, 5135},
                        {[&] { merge->trigger(); }, 3, 6100},
                        {[&] { main->speedButton(18)->click(); }, 3, 6100}};
  for (const Case& c : cases) {
    // Cleared for each case, so exactly one help request is expected per opening.
    ui::testing::clearHelpRequests();
    int mode = -1;
    whenModal<TfrmMMMain>([&](TfrmMMMain& w) {
      mode = w.mergeMode;
      w.btHelp->click();
      w.btClose->click();
    });
    c.open();
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(ui::testing::helpRequests(), QList<int>{c.help});
    // The help number must have its page under data/help in the source tree.
    EXPECT_TRUE(QFile::exists(QDir(testenv::sourceDir()).filePath(QStringLiteral("data/help/%1.html").arg(c.help))));
  }
  // None of the four openings may raise a message box.
  EXPECT_EQ(boxTexts(), QStringList());
}
