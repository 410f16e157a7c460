// The word-processor setup (the choice, its program looked up at once, the
// checks on OK, Cancel) and the form and letter folders (trailing slashes,
// the catalogue's folder names, creating missing folders, what is reported).
#include "LettersFixture.h"
#include "TestEnv.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "letters/Ltrdirs.h"
#include "letters/Wpsetup.h"
#include "platform/sys/Approval.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using letterstest::LettersTest;

namespace {

// Expected texts are written as UTF-8 literals and converted here.
QString tr8(const char* text) { return QString::fromUtf8(text); }

// The default content and the owner's execute bit make the file count as a program wherever a
// search needs one, such as on PATH.
void writeFile(const QString& path, const QByteArray& bytes = "#!/bin/sh\n") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The texts of all boxes shown so far, in the order they were shown.
QStringList boxTexts() {
  QStringList texts;
  for (const auto& box : ui::testing::shownBoxes()) texts << box.text;
  return texts;
}

// The user picks an entry of the combo box.
void choose(QComboBox* box, int index) {
  // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so it is
  // emitted here to run the dialog's handler.
  box->setCurrentIndex(index);
  emit box->activated(index);
}

QString text(const dbe::Cursor& c, const char* field) { return QString::fromStdString(c.fieldByName(field).asString()); }

// Shown on OK when the program path names no existing file.
const char* const kNotLocated =
    "The Word Processor could not be located in the directory specified.  You will not be able to mail/merge "
    "letters.";
// Shown on OK when the program's file name is none of the four listed; %1 is the file name without
// folder.
const char* const kUnknown =
    "The program name %1 is not recognized as a valid word processor filename.  Expecting libreoffice, "
    "soffice, winword.exe or wpwin.exe.  The word processor may not work as expected.";

// Fixture with its own machine folder for machine.ini and a bin folder as the only PATH entry, so
// a program is found only where a test puts it.
struct WordProcessorSetupTest : LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    machine = testenv::scratchDir() + QStringLiteral("/machine");
    bin = testenv::scratchDir() + QStringLiteral("/bin");
    QDir().mkpath(machine);
    QDir().mkpath(bin);
    ::chmod(QFile::encodeName(bin).constData(), 0755);
    qputenv("OMBREX_MACHINE_DIR", machine.toUtf8());
    qputenv("PATH", bin.toUtf8());
    // No office suite where the system keeps its programs: the one on PATH.
    sys::approval::testing::setSystemFolders({machine});
    // The settings cursor is put on its first row, the one setRow edits.
    settings->first();
  }

  // Writes the choice and program path the dialog will open with.
  void setRow(int choice, const QString& path) {
    settings->edit();
    settings->fieldByName("WordProc").setAsInteger(choice);
    settings->fieldByName("WPPath").setAsString(path.toStdString());
    settings->post();
  }

  // Binds the dialog to the fixture's database and settings cursors and lets queued events run so
  // the controls show the stored values.
  std::unique_ptr<TfrmWPSetup> open() {
    auto dlg = std::make_unique<TfrmWPSetup>();
    dlg->dsDatabase->setCursor(database.get());
    dlg->dsSettings->setCursor(settings.get());
    dlg->show();
    QApplication::processEvents();
    return dlg;
  }

  QString machine, bin;
};

}  // namespace

// ---- word-processor setup -------------------------------------------------------------------

TEST_F(WordProcessorSetupTest, ChoosingAWordProcessorLooksItsProgramUpAtOnce) {
  // Seven choices, Word at index 2. Each case removes the previous case's files; an App Paths
  // entry for Winword.exe in machine.ini wins over soffice on PATH, soffice is used without it,
  // and with neither the path is left empty.
  setRow(0, QString());
  auto dlg = open();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Word Processor Setup"));
  ASSERT_EQ(dlg->cbWPType->count(), 7);
  EXPECT_EQ(dlg->cbWPType->itemText(2), QStringLiteral("Microsoft Word 7.0/97/2000"));

  const QString soffice = bin + QStringLiteral("/soffice");
  struct Case {
    bool appPaths, onPath;
    QString want;
  };
  const Case cases[] = {{true, true, QStringLiteral("/opt/word/winword.exe")},
                        {false, true, soffice},
                        {false, false, QString()}};
  for (const Case& c : cases) {
    QFile::remove(machine + QStringLiteral("/machine.ini"));
    QFile::remove(soffice);
    if (c.appPaths)
      writeFile(machine + QStringLiteral("/machine.ini"),
                "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Winword.exe]\n@=/opt/word/winword.exe\n");
    if (c.onPath) writeFile(soffice);
    // Going through choice 0 first makes each case a fresh change to Word, so the lookup runs
    // again.
    choose(dlg->cbWPType, 0);
    choose(dlg->cbWPType, 2);
    // The found program goes into the settings row and into the edit box at once, before any OK.
    EXPECT_EQ(text(*settings, "WPPath"), c.want) << c.appPaths << c.onPath;
    EXPECT_EQ(dlg->edWPDir->text(), c.want);
    EXPECT_EQ(settings->fieldByName("WordProc").asInteger(), 2);
  }

  // The language is asked for Word only, the program for every other choice
  // than the built-in word processor.
  for (int choice = 0; choice <= 6; ++choice) {
    choose(dlg->cbWPType, choice);
    EXPECT_EQ(dlg->cbLanguage->isVisible(), choice == 1 || choice == 2) << choice;
    EXPECT_EQ(dlg->edWPDir->isVisible(), choice != 0) << choice;
    EXPECT_EQ(dlg->sbWP->isVisible(), choice != 0) << choice;
  }

  // "..." may pick any program.
  choose(dlg->cbWPType, 3);
  ui::testing::setNextFileName(QStringLiteral("/usr/local/bin/writer"));
  dlg->sbWP->click();
  EXPECT_EQ(ui::testing::shownDialogs().last().caption, QStringLiteral("Search for Word Processing program"));
  EXPECT_EQ(text(*settings, "WPPath"), QStringLiteral("/usr/local/bin/writer"));
  dlg->btCancel->click();
}

// On OK each case shows only the boxes it expects: an existing soffice raises none, a missing
// libreoffice only "not located", an existing but unknown wpedit only "not recognized", and a
// missing wpedit both in that order. An empty path raises none, as does any path with choice 0,
// and every case is accepted.
TEST_F(WordProcessorSetupTest, OkReportsWhatLooksWrongWithTheProgramAndStoresTheChoiceAnyway) {
  const QString soffice = bin + QStringLiteral("/soffice");
  const QString editor = bin + QStringLiteral("/wpedit");
  writeFile(soffice);
  writeFile(editor);
  struct Case {
    int choice;
    QString path;
    QStringList boxes;
  };
  const Case cases[] = {
      {2, soffice, {}},
      {6, bin + QStringLiteral("/libreoffice"), {tr8(kNotLocated)}},
      {5, editor, {tr8(kUnknown).arg(QStringLiteral("wpedit"))}},
      {3, QStringLiteral("/nowhere/wpedit"), {tr8(kNotLocated), tr8(kUnknown).arg(QStringLiteral("wpedit"))}},
      {1, QString(), {}},
      {0, QStringLiteral("/nowhere/wpedit"), {}},
  };
  for (const Case& c : cases) {
    setRow(c.choice, c.path);
    auto dlg = open();
    ui::testing::clearShownBoxes();
    // One OK is queued for each box the case expects.
    for (int i = 0; i < c.boxes.size(); ++i) ui::testing::setNextAnswer(ui::IdOk);
    dlg->btOK->click();
    EXPECT_EQ(boxTexts(), c.boxes) << c.choice << " " << c.path.toStdString();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
  }

  // The choice, language, naming style and short names are stored.
  setRow(0, QString());
  auto dlg = open();
  choose(dlg->cbWPType, 2);
  choose(dlg->cbLanguage, 1);   // French: Word needs its template in its own folder
  dlg->Notebook1->setCurrentIndex(1);
  dlg->RadioGroup1->findChildren<QRadioButton*>().at(3)->click();
  dlg->cbForce->setChecked(true);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  dlg->btOK->click();
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("Make sure that the obwin97.dot file in ")));
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(settings->state(), dbe::State::Browse);
  settings->refresh();
  EXPECT_EQ(settings->fieldByName("WordProc").asInteger(), 2);
  EXPECT_EQ(text(*settings, "WPPath"), soffice);
  EXPECT_EQ(settings->fieldByName("Int1").asInteger(), 1);
  EXPECT_EQ(settings->fieldByName("LetterNameStyle").asInteger(), 3);
  EXPECT_TRUE(sys::WinIniFile(utility::SettingsFilePath()).readBool(QStringLiteral("WPOpts"),
                                                                     QStringLiteral("ForceShortName"), false));
  // Reopened, the dialog shows the stored check, choice and language.
  dlg = open();
  EXPECT_TRUE(dlg->cbForce->isChecked());
  EXPECT_EQ(dlg->cbWPType->currentIndex(), 2);
  EXPECT_EQ(dlg->cbLanguage->currentIndex(), 1);
  // Choosing the same language again is no change: no reminder.
  dlg->btOK->click();
}

// Choice, language, naming style, short names and a direct edit of the database row's Description
// are all dropped on Cancel; both cursors return to Browse and ForceShortName is not written to
// the settings file.
TEST_F(WordProcessorSetupTest, CancelDropsTheEditsOfAllItsRows) {
  writeFile(bin + QStringLiteral("/soffice"));
  setRow(0, QString());
  const QString description = text(*database, "Description");
  auto dlg = open();
  choose(dlg->cbWPType, 2);
  choose(dlg->cbLanguage, 5);
  dlg->RadioGroup1->findChildren<QRadioButton*>().at(2)->click();
  dlg->cbForce->setChecked(true);
  // The data source puts the database row in edit mode, so Cancel has an edit of that row to drop.
  ASSERT_TRUE(dlg->dsDatabase->edit());
  database->fieldByName("Description").setAsString("changed");
  dlg->btCancel->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  for (dbe::Cursor* c : {settings.get(), database.get()}) EXPECT_EQ(c->state(), dbe::State::Browse);
  settings->refresh();
  database->refresh();
  EXPECT_EQ(settings->fieldByName("WordProc").asInteger(), 0);
  EXPECT_EQ(text(*settings, "WPPath"), QString());
  EXPECT_EQ(settings->fieldByName("Int1").asInteger(), 0);
  EXPECT_EQ(settings->fieldByName("LetterNameStyle").asInteger(), 0);
  EXPECT_EQ(text(*database, "Description"), description);
  EXPECT_FALSE(sys::WinIniFile(utility::SettingsFilePath()).readBool(QStringLiteral("WPOpts"),
                                                                      QStringLiteral("ForceShortName"), false));
}

// Help asks for context 2257 on the first page and 2256 on the second. Each of the listed
// contexts, including 2225 used by the letter-folder dialog, must have its page under data/help.
TEST_F(WordProcessorSetupTest, HelpFollowsThePageAndEveryContextHasATopic) {
  ui::HelpService::setHelpFile(testenv::programDir() + QStringLiteral("/obwin97.hlp"));
  auto dlg = open();
  ui::testing::clearHelpRequests();
  dlg->btHelp->click();
  dlg->Notebook1->setCurrentIndex(1);
  dlg->btHelp->click();
  EXPECT_EQ(ui::testing::helpRequests(), (QList<int>{2257, 2256}));
  dlg->btCancel->click();
  for (int context : {2257, 2256, 2225, 6500})
    EXPECT_TRUE(QFile::exists(testenv::sourceDir() + QStringLiteral("/data/help/%1.html").arg(context))) << context;
}

// ---- letter folders ----------------------------------------------------------------------------

TEST(LetterFolders, PathRules) {
  // Trailing slashes are stripped, however many, but the root stays "/": "//" gives "/", "/srv//"
  // gives "/srv", and an empty path stays empty.
  const std::pair<const char*, const char*> trailing[] = {
      {"/srv/letters/", "/srv/letters"}, {"/srv/letters", "/srv/letters"}, {"/", "/"}, {"//", "/"},
      {"/srv//", "/srv"},                {"", ""},                         {"forms/", "forms"}};
  for (const auto& [path, want] : trailing)
    EXPECT_EQ(ltrdirs::WithoutTrailingSlash(QLatin1String(path)), QLatin1String(want)) << path;

  // A part longer than 8 characters counts: "Smith200" and "ombrex12" have 8 and pass, "ombrex123"
  // has 9 and "Customer letters" 16.
  const std::pair<const char*, bool> parts[] = {{"/srv/Customer letters/Smith2000", true},
                                                {"/srv/letters/Smith200", false},
                                                {"/home/ombrex12/forms", false},
                                                {"/home/ombrex123/forms", true}};
  for (const auto& [path, want] : parts) EXPECT_EQ(ltrdirs::HasLongFolderPart(QLatin1String(path)), want) << path;

  const QString formsBlank = QStringLiteral("The FORMS path is blank.  You will not be able to mail/merge letters.");
  const QString lettersBlank = QStringLiteral("The LETTERS path is blank.  You will not be able to mail/merge letters.");
  const QString relative = QStringLiteral(
      "Use a fully qualified path name starting at the root folder \"/\".  I.e. instead of \"forms\" use "
      "\"/obwin/forms\"");
  // The forms folder is checked before the letters folder: a blank or spaces-only forms folder
  // reports the blank FORMS path even when letters is also blank. A path not starting with "/",
  // including "C:\obwin\forms", gets the relative-path text, and two absolute folders give an
  // empty string.
  const std::tuple<const char*, const char*, QString> problems[] = {
      {"", "", formsBlank},          {"  ", "/srv/l", formsBlank},     {"forms", "", relative},
      {"/srv/f", "", lettersBlank},  {"/srv/f", "letters", relative},  {"C:\\obwin\\forms", "/srv/l", relative},
      {"/srv/f", "/srv/l", QString()}};
  for (const auto& [forms, letters, want] : problems)
    EXPECT_EQ(ltrdirs::FolderProblem(QLatin1String(forms), QLatin1String(letters)), want) << forms << "|" << letters;
}

namespace {

// Fixture for the letter-folder dialog, with the FITNESS database current, which the dialog's
// caption names.
struct LetterFoldersTest : LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    // A base whose folder names stay within 8 characters.
    base = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/obXXXXXX"));
    ASSERT_TRUE(base->isValid());
    globals::CurrentDB = QStringLiteral("FITNESS");
  }

  QString at(const char* name) const { return base->path() + QLatin1Char('/') + QLatin1String(name); }

  void setFolders(const QString& forms, const QString& letters) {
    database->edit();
    database->fieldByName("FormPath").setAsString(forms.toStdString());
    database->fieldByName("LetterPath").setAsString(letters.toStdString());
    database->post();
  }

  // Runs OK with those folders typed, answering the boxes in turn; gives
  // the boxes' texts.
  QStringList ok(const QString& forms, const QString& letters, std::initializer_list<int> answers,
                 bool accepted = true) {
    setFolders(QString(), QString());
    TfrmLetterDirectory dlg;
    dlg.dsDatabase->setCursor(database.get());
    dlg.show();
    QApplication::processEvents();
    dlg.edForms->clear();
    QTest::keyClicks(dlg.edForms, forms);
    dlg.edLetters->clear();
    QTest::keyClicks(dlg.edLetters, letters);
    ui::testing::clearShownBoxes();
    for (int a : answers) ui::testing::setNextAnswer(a);
    dlg.btOK->click();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, accepted);
    EXPECT_EQ(dlg.isVisible(), !accepted);
    return boxTexts();
  }

  std::unique_ptr<QTemporaryDir> base;
};

const char* const kLongPart =
    "A component in the pathname contains more than 8 characters.  This will cause problems for the merge "
    "operation.";
const char* const kCreateForms = "The FORMS path doesn't exist.  Automatically create the FORMS path?";
const char* const kCreateLetters = "The LETTERS path doesn't exist.  Automatically create the LETTERS path?";

}  // namespace

TEST_F(LetterFoldersTest, OkStoresTheFoldersWithoutTrailingSlashesAndCleansTheCatalogue) {
  // Catalogue rows with trailing slashes; OK should strip them, keep the root "/", and keep
  // "/srv/dup/" as it is because "/srv/dup" with D.frm already exists.
  auto files = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
  files->open();
  const std::pair<const char*, const char*> rows[] = {{"/srv/letters/", "A.frm"}, {"/srv/LEADS/forms/", "B.frm"},
                                                      {"/", "C.frm"},             {"/srv/dup/", "D.frm"},
                                                      {"/srv/dup", "D.frm"}};
  for (const auto& [path, name] : rows) {
    files->insert();
    files->fieldByName("Path").setAsString(path);
    files->fieldByName("Name").setAsString(name);
    files->post();
  }
  QDir().mkpath(at("forms"));
  // The forms folder exists and its parts stay within 8 characters, and "/" exists, so no box is
  // shown.
  EXPECT_EQ(ok(at("forms") + QStringLiteral("/"), QStringLiteral("/"), {}), QStringList());
  database->refresh();
  EXPECT_EQ(text(*database, "FormPath"), at("forms"));
  EXPECT_EQ(text(*database, "LetterPath"), QStringLiteral("/"));

  QStringList cleaned;
  for (files->first(); !files->eof(); files->next())
    cleaned << text(*files, "Path") + QLatin1Char('|') + text(*files, "Name");
  cleaned.sort();
  // A row whose cleaned name another row holds already keeps its slash.
  EXPECT_EQ(cleaned, (QStringList{QStringLiteral("/srv/LEADS/forms|B.frm"), QStringLiteral("/srv/dup/|D.frm"),
                                  QStringLiteral("/srv/dup|D.frm"), QStringLiteral("/srv/letters|A.frm"),
                                  QStringLiteral("/|C.frm")}));
}

TEST_F(LetterFoldersTest, MissingFoldersAreOfferedToBeCreatedAndProblemsReported) {
  // A long folder part warns before the question; Yes makes the parents too.
  const QString smith = base->path() + QStringLiteral("/Customer letters/Smith2000");
  QDir().mkpath(at("letters"));
  EXPECT_EQ(ok(smith, at("letters"), {ui::IdOk, ui::IdYes}), (QStringList{tr8(kLongPart), tr8(kCreateForms)}));
  EXPECT_TRUE(QFileInfo(smith).isDir());

  // No leaves it missing; a folder that cannot be made says so.
  writeFile(at("plain"), "a file, not a folder");
  EXPECT_EQ(ok(at("forms"), at("plain") + QStringLiteral("/sub"), {ui::IdNo, ui::IdYes, ui::IdOk}),
            (QStringList{tr8(kCreateForms), tr8(kCreateLetters),
                         QStringLiteral("Cannot create directory %1/sub").arg(at("plain"))}));
  EXPECT_FALSE(QFileInfo::exists(at("forms")));

  // Blank folders are reported, the form folder first.
  const QString formsBlank = QStringLiteral("The FORMS path is blank.  You will not be able to mail/merge letters.");
  // With both blank only the forms folder is reported: one box.
  EXPECT_EQ(ok(QString(), QString(), {ui::IdOk}), QStringList{formsBlank});
  // A relative folder is refused with the folder it would have been; the
  // window stays open and nothing is stored.
  for (const auto& [forms, letters] : {std::pair{QStringLiteral("forms"), at("letters")},
                                       std::pair{at("forms"), QStringLiteral("C:\\obwin\\letters")}}) {
    const QString relative = QDir::isAbsolutePath(forms) ? letters : forms;
    EXPECT_EQ(ok(forms, letters, {ui::IdOk}, false),
              QStringList{QStringLiteral("'%1' is not a full folder: here it would mean %2.  Type the folder from "
                                         "\"/\", or from \"~/\" for a folder in your home folder.")
                              .arg(relative, QDir::current().filePath(relative))});
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(relative)));
    database->refresh();
    EXPECT_EQ(text(*database, "FormPath"), QString());
  }
  // The backslash warning comes first; only its text is checked here.
  EXPECT_EQ(ok(QStringLiteral("/ob\\fm"), at("letters"), {ui::IdOk, ui::IdNo}).first(),
            QStringLiteral("Do not use backslashes in the pathname (\\).  Use forward slashes instead (/)"));
  // Whatever was reported, the folders are stored.
  database->refresh();
  EXPECT_EQ(text(*database, "FormPath"), QStringLiteral("/ob\\fm"));
}

// "~" and "~/..." typed are the user's home, stored as the whole folder.
TEST_F(LetterFoldersTest, ATypedHomeFolderIsStoredWhole) {
  // HOME points at the temporary base, so "~/forms/" is base/forms, created after Yes and stored
  // without its slash, and "~" is the base itself. HOME is restored before the checks.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(base->path()));
  EXPECT_EQ(ok(QStringLiteral("~/forms/"), QStringLiteral("~"), {ui::IdYes}), QStringList{tr8(kCreateForms)});
  qputenv("HOME", oldHome);
  EXPECT_TRUE(QFileInfo(at("forms")).isDir());
  database->refresh();
  EXPECT_EQ(text(*database, "FormPath"), at("forms"));
  EXPECT_EQ(text(*database, "LetterPath"), base->path());
}

// The caption names the current database, the forms edit shows the stored folder, and the letters
// button opens its folder dialog at the stored letters folder, puts the pick in the edit box and
// focuses it. Help asks for context 2225, and Cancel leaves the stored letters folder unchanged
// and the cursor in Browse.
TEST_F(LetterFoldersTest, CaptionFolderChoiceCancelAndHelp) {
  setFolders(QStringLiteral("/srv/forms"), QStringLiteral("/srv/letters"));
  ui::HelpService::setHelpFile(testenv::programDir() + QStringLiteral("/obwin97.hlp"));
  TfrmLetterDirectory dlg;
  dlg.dsDatabase->setCursor(database.get());
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Letter directory for FITNESS database."));
  EXPECT_EQ(dlg.edForms->text(), QStringLiteral("/srv/forms"));

  ui::testing::setNextFileName(at("chosen"));
  dlg.sbLetter->click();
  EXPECT_EQ(ui::testing::shownDialogs().last().dir, QStringLiteral("/srv/letters"));
  EXPECT_EQ(dlg.edLetters->text(), at("chosen"));
  EXPECT_TRUE(dlg.edLetters->hasFocus());
  ui::testing::clearHelpRequests();
  dlg.btHelp->click();
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{2225});

  dlg.btCancel->click();
  EXPECT_EQ(database->state(), dbe::State::Browse);
  database->refresh();
  EXPECT_EQ(text(*database, "LetterPath"), QStringLiteral("/srv/letters"));
}
