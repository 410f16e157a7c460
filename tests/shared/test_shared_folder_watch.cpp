// The programs in a program folder an office shares (2775, the data folder
// in it, as one installation serves a group), each run under strace: every
// operation that reads or writes a shared folder, from a table. None may
// make, write, rename, link, change or remove anything there by a path, nor
// open a file there for reading by a path that may follow a link, nor walk
// more than one name below it by a path, nor start a program in it: below a
// folder others may write, only calls through an open folder (a *at call
// with its descriptor and one name, or /proc/self/fd/N/...) reach what was
// meant.
//
// The operations run as cases of this program (WatchedRun.DISABLED_*) in a
// process of their own under strace, or as the built programs themselves;
// they find the shared folder and the user's engine configuration through
// the environment the watch gives them. What each did is checked by the
// watch afterwards, outside the watched process (a look of the watch's own
// is no call of the programs). The table is cut into groups, each a case of
// its own on an office of its own, so that they run side by side.
// With OMBREX_WATCH_STACKS=1 each offending call is shown with its stack.
#include "../sys/OtherUser.h"
#include "SyscallWatch.h"
#include "AtStep.h"
#include "platform/sys/Approval.h"
#include "MailStubs.h"
#include "Modal.h"
#include "TestEnv.h"

#include "backup/Backgen.h"
#include "backup/Backgen97.h"
#include "backup/Backmain.h"
#include "comms/Email.h"
#include "contacts/DeleteContact.h"
#include "contacts/Fexport.h"
#include "contacts/Main.h"
#include "contacts/Mainmenu.h"
#include "contacts/Print1.h"
#include "contacts/Resume.h"
#include "contacts/goodbye.h"
#include "core/Globals.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Deldb.h"
#include "core/windows/Safemode.h"
#include "core/windows/Xfercont.h"
#include "import/Accept.h"
#include "import/Doimp.h"
#include "import/Impgen.h"
#include "letters/Insrtlin.h"
#include "letters/Mmfltr.h"
#include "letters/Maillbl.h"
#include "letters/Mmlblprv.h"
#include "letters/Mmlbls.h"
#include "letters/Mmmain.h"
#include "letters/Mmnewfil.h"
#include "letters/Mmutil.h"
#include "letters/mmNxtltr.h"
#include "letters/wpMain.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Launch.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/RtfReportWriter.h"
#include "repair/Main.h"
#include "schedule/History.h"
#include "schedule/Setalarm.h"
#include "setup/Quicky.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

using testenv::whenModal;

namespace {

// What the watch tells the cases it runs: the shared program folder and the
// user's own configuration folder (the engine configuration the first start
// wrote names the data folder in it).
constexpr const char* kHomeVariable = "OMBREX_WATCHED_HOME";
constexpr const char* kConfigVariable = "OMBREX_WATCHED_CONFIG";
// A folder of the user's outside the office, for what the user picks there
// (an import's source).
constexpr const char* kOutsideVariable = "OMBREX_WATCHED_OUTSIDE";

QString sharedHome() { return qEnvironmentVariable(kHomeVariable); }
QString shared(const QString& name) { return sharedHome() + QLatin1Char('/') + name; }

// A box no answer was queued for is answered as the hook does by itself
// and written to the output (which the watch shows when the run fails).
void noteBox(const QString& text) { std::fprintf(stderr, "box: %s\n", text.toLocal8Bit().constData()); }

// In a case the watch runs: the program folder and engine configuration of
// the watched run, and the data folder they name.
dbe::Database* enterSharedFolder() {
  if (sharedHome().isEmpty()) {
    ADD_FAILURE() << "this case runs only under SharedFolderWatch, which names the shared folder in " << kHomeVariable;
    return nullptr;
  }
  qputenv("OMBREX_HOME", sharedHome().toUtf8());
  qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVariable));
  dbe::AliasRegistry::reload();
  for (auto which : {dbe::AliasRegistry::kMainPassword, dbe::AliasRegistry::kCompanionPassword})
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(which));
  ui::testing::install(&noteBox);
  return &dbe::Session::instance().database("OMBRX");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::unique_ptr<TfrmMain> startMainWindow() {
  auto w = std::make_unique<TfrmMain>();
  w->show();
  QCoreApplication::processEvents();
  return w;
}

void quit(std::unique_ptr<TfrmMain>& w) {
  w->close();
  w.reset();
}

std::string str(dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

const char* const kForm = "MRG.rtf";

// The letters the preparation gives contacts of the shared folder: each
// operation that takes letter files along works on the contact of its own.
struct Letter {
  const char* file;
  const char* db;
};
const Letter kLetters[] = {
    {"hist.doc", "FITNESS"},    // the history delete
    {"move.doc", "FITNESS"},    // the move
    {"copy.doc", "FITNESS"},    // the copy
    {"gone.doc", "FITNESS"},    // Delete contact
    {"leads.doc", "LEADS"},     // the database deletion
};

// The letter folder of each logical database.
QString letterFolderOf(const QString& db) {
  return shared(db == QLatin1String("LEADS") ? QStringLiteral("letters2") : QStringLiteral("letters"));
}

// The contact the preparation gave the letter `file`.
std::string contactOfLetter(dbe::Database& db, const char* file) {
  auto events = db.table(tables::kEvent);
  events->open();
  for (events->first(); !events->eof(); events->next())
    if (str(*events, "Type") == "LETTER" && str(*events, "Summary") == file) return str(*events, "Recno");
  return std::string();
}

// A contact cursor on the contact of the letter `file`.
std::unique_ptr<dbe::Cursor> contactWithLetter(dbe::Database& db, const char* file) {
  const std::string recno = contactOfLetter(db, file);
  EXPECT_FALSE(recno.empty()) << "no contact has the letter " << file;
  auto c = db.table(tables::kContact);
  c->open();
  EXPECT_TRUE(c->locate("Recno", {recno}));
  return c;
}

}  // namespace

// ---- the operations, each run by the watch in a process of its own ---------------------

// Not watched: the folders of the logical databases in the shared folder, a
// form letter for the merge, letters of contacts with their files, the
// built-in word processor, no exit question.
TEST(WatchedRun, DISABLED_Prepare) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  for (const char* name : {"forms", "letters", "letters2", "backup", "exports"}) ASSERT_TRUE(QDir().mkpath(shared(name)));
  {
    auto c = db->table(tables::kDatabase);
    c->open();
    for (c->first(); !c->eof(); c->next()) {
      c->edit();
      c->fieldByName("FormPath").setAsString(shared("forms").toStdString());
      c->fieldByName("LetterPath").setAsString(letterFolderOf(QString::fromStdString(str(*c, "DB"))).toStdString());
      c->post();
    }
  }
  writeFile(shared("forms/") + kForm, "{\\rtf1 Dear friend,\\par thank you.}");
  writeFile(shared("letters/Albright.doc"), "letter to Albright");
  {
    auto files = db->table(tables::kFiles);
    files->open();
    mmutil::AddFormRow(*files, shared("forms"), kForm, 1, QStringLiteral("Spring offer"),
                       QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
  }
  {
    auto settings = db->table(tables::kSettings);
    settings->open();
    settings->first();
    settings->edit();
    settings->fieldByName("WordProc").setAsString("0");
    settings->post();
  }
  {
    // Each letter on a contact of its own.
    auto contacts = db->table(tables::kContact);
    contacts->open();
    auto events = db->table(tables::kEvent);
    events->open();
    std::vector<std::string> taken;
    int n = 0;
    for (const Letter& l : kLetters) {
      std::string recno;
      for (contacts->first(); !contacts->eof() && recno.empty(); contacts->next()) {
        const std::string r = str(*contacts, "Recno");
        if (str(*contacts, "DB") == l.db && std::find(taken.begin(), taken.end(), r) == taken.end()) recno = r;
      }
      ASSERT_FALSE(recno.empty()) << "no contact left in " << l.db;
      taken.push_back(recno);
      events->append();
      events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 2, 1))});
      events->fieldByName("EventTime").setAsTime(dbe::Time{(9 + n++) * 3600000});
      events->fieldByName("Recno").setAsString(recno);
      events->fieldByName("Type").setAsString("LETTER");
      events->fieldByName("Completed").setAsBoolean(true);
      events->fieldByName("Summary").setAsString(l.file);
      events->post();
      writeFile(letterFolderOf(QLatin1String(l.db)) + QLatin1Char('/') + QLatin1String(l.file), l.file);
    }
  }
  {
    // Three contacts of each database with an address, the others without.
    auto contacts = db->table(tables::kContact);
    contacts->open();
    std::map<std::string, int> given;
    for (contacts->first(); !contacts->eof(); contacts->next()) {
      const int n = given[str(*contacts, "DB")]++;
      contacts->edit();
      contacts->fieldByName("Email1").setAsString(n < 3 ? "m" + str(*contacts, "Recno") + "@mail.test" : "");
      contacts->post();
    }
  }
  writeFile(shared("exports/prices.txt"), "spring prices\n");
  writeFile(shared("exports/ring.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + "ring");
  ExitOptions{false, true, false, 0}.write(utility::SettingsFilePath());
}

// Not watched: a help folder in the program folder, as another member of
// the group may make one there.
TEST(WatchedRun, DISABLED_MemberHelpFolder) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  ASSERT_TRUE(QDir().mkpath(shared("help")));
  writeFile(shared("help/6500.html"), "<p>a member's page</p>");
}

// The first start's Quick Setup, applied: the settings, the sample forms
// and the data folder's tables rebuilt through its work folder.
TEST(WatchedRun, DISABLED_QuickSetup) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  auto settings = db->table(tables::kSettings);
  settings->open();
  settings->first();
  quicky::QuickSetupHooks hooks;
  hooks.closeTables = [&] { settings->close(); };
  hooks.reopenTables = [&] { settings->open(); };
  hooks.random = [](int) { return 0; };
  whenModal<TfrmQuick>([](TfrmQuick& q) {
    for (int i = 0; i < TfrmQuick::kPageCount - 1; ++i) q.BtnForward->click();
    q.btApply->click();
  });
  EXPECT_TRUE(quicky::RunQuickSetup(nullptr, *settings, hooks));
}

TEST(WatchedRun, DISABLED_Backup) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(backgen::BackupDataFiles(*db, shared("backup"), false, {}), backgen::StepResult::Done);
  EXPECT_EQ(backgen::BackupFormsAndLetters(*db, shared("backup"), {}), backgen::StepResult::Done);
}

TEST(WatchedRun, DISABLED_Restore) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(backgen::RestoreDataFiles(*db, shared("backup"), {}), backgen::StepResult::Done);
  EXPECT_EQ(backgen::RestoreFormsAndLetters(*db, shared("backup"), {}), backgen::StepResult::Done);
}

namespace {
// The backup window of `program` on the shared backup folder: OK, the one
// box answered, and closed (which saves the folder in its settings file).
void backupWindow(BackupProgram program, const std::function<void(Tfrmbackmain&)>& choose) {
  auto w = std::make_unique<Tfrmbackmain>(std::move(program));
  w->edFolder->setText(shared("backup"));
  w->show();
  choose(*w);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  w->btOKClick();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  // A backup names the folder it wrote after these words.
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(QStringLiteral("Process complete.")));
  w->close();
}
}  // namespace

// obbackup's window: a backup, and the folder saved in OBBACKUP.INI of the
// program folder as the window closes.
TEST(WatchedRun, DISABLED_ObbackupWindow) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  backupWindow(ObbackupProgram(), [](Tfrmbackmain&) {});
}

TEST(WatchedRun, DISABLED_Backup97) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  backupWindow(backgen97::Obbackup97Program(), [](Tfrmbackmain&) {});
}

TEST(WatchedRun, DISABLED_Restore97) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  backupWindow(backgen97::Obbackup97Program(), [](Tfrmbackmain& w) {
    w.RestoreallradioClick();
    w.CBrdata->setChecked(true);
    w.CBrforms->setChecked(true);
    w.CBRletters->setChecked(true);
  });
}

// The main window started, turned to its second page and closed: it saves
// its page in the settings file.
TEST(WatchedRun, DISABLED_SettingsSave) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  w->Notebook1->setCurrentIndex(1);
  quit(w);
}

TEST(WatchedRun, DISABLED_SafeCopy) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  EXPECT_TRUE(safemode::SafeModeBackup());
}

namespace {
void exportAs(int format, const char* file) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  bool ran = false;
  whenModal<TfrmExport>([&](TfrmExport& e) {
    ran = true;
    e.cbFormat->setCurrentIndex(format);
    ui::testing::setNextFileName(shared("exports/") + QLatin1String(file));
    e.btOK->click();
    if (e.isVisible()) e.btCancel->click();
  });
  w->Export1->trigger();
  EXPECT_TRUE(ran);
  quit(w);
}
}  // namespace

TEST(WatchedRun, DISABLED_Export) { exportAs(0, "contacts.csv"); }
TEST(WatchedRun, DISABLED_DbaseExport) { exportAs(3, "contacts.dbf"); }

TEST(WatchedRun, DISABLED_GroupMerge) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  bool merged = false;
  whenModal<TfrmMMMain>([&](TfrmMMMain& m) {
    ASSERT_TRUE(m.tblFiles->locate("Name", {std::string(kForm)}));
    whenModal<TfrmMMFilter>([](TfrmMMFilter& f) { f.btNoFilter->click(); });
    whenModal<TfrmMMLabelDescription>([](TfrmMMLabelDescription& d) { d.btNo->click(); });
    whenModal<TfrmWPmain>([&](TfrmWPmain& wp) {
      merged = wp.mergedCount() > 0;
      if (merged) ui::testing::setNextAnswer(ui::IdNo);   // the merged copy is kept
      wp.close();
    });
    ui::testing::setNextAnswer(ui::IdOk);   // "There were ... contacts merged"
    m.btMerge->click();
    if (m.isVisible()) m.btClose->click();
  });
  GroupMailMerge(*w);
  EXPECT_TRUE(merged);
  quit(w);
}

// A new letter of a contact: its file made from the form in the letter folder.
TEST(WatchedRun, DISABLED_NewLetter) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  auto contact = contactWithLetter(*db, "hist.doc");
  QString file;
  ASSERT_TRUE(mmnxtltr::NextLetterFileName(*contact, 0, shared("forms/") + kForm, shared("letters"), false, file));
  EXPECT_EQ(QFileInfo(file).absolutePath(), shared("letters"));
}

namespace {
// The form catalogue of the shared form folder, shown, on the form.
struct Catalogue {
  std::unique_ptr<dbe::Cursor> files;
  std::unique_ptr<TfrmMMutil> window;
};
Catalogue openCatalogue(dbe::Database& db) {
  Catalogue c{db.table(tables::kFiles), std::make_unique<TfrmMMutil>()};
  mmutil::FilterToFolder(*c.files, shared("forms"));
  c.files->open();
  EXPECT_TRUE(c.files->locate("Name", {std::string(kForm)}));
  c.window->formExt = QStringLiteral(".rtf");
  c.window->formPath = shared("forms");
  c.window->dsFiles->setCursor(c.files.get());
  c.window->show();
  QCoreApplication::processEvents();
  return c;
}
}  // namespace

// The form catalogue: the form copied, the copy renamed, then deleted.
TEST(WatchedRun, DISABLED_FormCatalogue) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  Catalogue catalogue = openCatalogue(*db);
  auto& files = catalogue.files;
  TfrmMMutil& w = *catalogue.window;
  const auto name = [](const char* n) {
    whenModal<TfrmNewFilename>([n](TfrmNewFilename& dlg) {
      dlg.edFilename->setText(QLatin1String(n));
      dlg.btOKClick();
    });
  };
  name("COPIED");
  w.btCopy->click();
  EXPECT_EQ(str(*files, "Name"), "COPIED.rtf");
  name("RENAMED");
  w.btRename->click();
  EXPECT_EQ(str(*files, "Name"), "RENAMED.rtf");
  ui::testing::setNextAnswer(ui::IdYes);
  w.btDelete->click();
  w.close();
}

// Mailing labels of every contact, printed to a PDF file in the shared folder.
TEST(WatchedRun, DISABLED_LabelsToPdf) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  bool previewed = false;
  whenModal<TfrmMMLabels>([&](TfrmMMLabels& l) {
    if (l.LBLabelType->count() > 0) l.LBLabelType->setCurrentRow(0);
    whenModal<TfrmMMFilter>([](TfrmMMFilter& f) { f.btNoFilter->click(); });
    whenModal<TfrmMMLabelDescription>([](TfrmMMLabelDescription& d) {
      d.Edit1->setText(QStringLiteral("Spring mailing"));
      d.btOK->click();
    });
    whenModal<TfrmInsertLine>([](TfrmInsertLine& i) { i.reject(); });
    whenModal<TfrmLabelPreview>([&](TfrmLabelPreview& p) {
      previewed = true;
      // Labels that lose address lines: printed anyway, and the word after.
      if (!p.MailLabel1->CutLabels().isEmpty()) {
        ui::testing::setNextAnswer(ui::IdYes);
        ui::testing::setNextAnswer(ui::IdOk);
      }
      ui::testing::setNextFileName(shared("exports/labels.pdf"));
      p.btPrint->click();
      if (p.isVisible()) p.btCancel->click();
    });
    l.btOK->click();
    l.BtnCancel->click();
  });
  ShowMailingLabels(*w);
  EXPECT_TRUE(previewed);
  quit(w);
}

// A contact's profile written as an RTF file into the shared folder.
TEST(WatchedRun, DISABLED_RtfPrint) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  auto contacts = db->table(tables::kContact);
  auto databases = db->table(tables::kDatabase);
  auto settings = db->table(tables::kSettings);
  for (auto* c : {&contacts, &databases, &settings}) {
    (*c)->open();
    (*c)->first();
  }
  ASSERT_TRUE(databases->locate("DB", {str(*contacts, "DB")}));
  ui::print::PageRecorder pages;
  ProfileRun run;
  run.rtf = true;
  run.today = QDate::currentDate();
  ASSERT_TRUE(PrintProfile(pages, {contacts.get(), databases.get(), settings.get()}, ProfileOptions{}, run));
  ui::print::writeRtfReport(pages.pages(), pages.layout(), shared("exports/profile.rtf"));
}

// The history of a contact deleted with its letter files.
TEST(WatchedRun, DISABLED_HistoryDelete) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  const std::string recno = contactOfLetter(*db, "hist.doc");
  ASSERT_FALSE(recno.empty());
  auto events = db->table(tables::kEvent);
  events->setIndexName("iRecno");
  events->open();
  events->setRange({recno}, {recno});
  const history::DeleteResult r =
      history::DeleteAllEvents(*events, true, [](const QString& name) { return letterFolderOf(name); },
                               [](int64_t) { return true; });
  EXPECT_GE(r.deleted, 1);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
}

namespace {
// The contact of the letter `file` moved or copied to LEADS with its letters.
void transfer(const char* file, bool move) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  auto contact = contactWithLetter(*db, file);
  globals::CurrentDB = QStringLiteral("FITNESS");
  TfrmXferContact d(*db, *contact);
  ASSERT_TRUE(d.FormShow());
  (move ? d.rbMove : d.rbCopy)->setChecked(true);
  ASSERT_TRUE(d.selectTarget(QStringLiteral("LEADS")));
  d.cbMoveLtrFiles->setChecked(true);
  d.btDoit->click();
}
}  // namespace

TEST(WatchedRun, DISABLED_MoveWithLetters) { transfer("move.doc", true); }
TEST(WatchedRun, DISABLED_CopyWithLetters) { transfer("copy.doc", false); }

// Delete contact, with the contact's letter files.
TEST(WatchedRun, DISABLED_DeleteContact) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  auto contact = contactWithLetter(*db, "gone.doc");
  EXPECT_TRUE(contactdelete::DeleteContact(*contact, true));
}

// The logical database LEADS deleted, with its letter files.
TEST(WatchedRun, DISABLED_DeleteDatabase) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  deldb::Outcome out;
  deldb::DeleteDatabase(*db, QStringLiteral("LEADS"), out);
  EXPECT_TRUE(out.deletedAny);
}

// The Home Page shortcut, written in the program folder.
TEST(WatchedRun, DISABLED_HomePageShortcut) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  sys::testing::recordDesktopUrls(true);
  EXPECT_TRUE(mainmenu::LaunchInternetBrowser(nullptr, QString(), QStringLiteral("ombrx.url")));
}

// obimport: a file of the user's imported into a new logical database.
TEST(WatchedRun, DISABLED_Import) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  const QString source = qEnvironmentVariable(kOutsideVariable) + QStringLiteral("/people.csv");
  writeFile(source, "\"Lee, Ann\",Acme Tools,Boston,MA,02101\r\n\"Stone, Bob\",,Ottawa,ON,K1A 0B1\r\n");
  auto contact = db->table(tables::kContact);
  contact->open();
  auto settingsTable = db->table(tables::kSettings);
  settingsTable->open();
  settingsTable->first();
  const obimport::ImportSettings settings = obimport::ReadImportSettings(*settingsTable);
  obimport::TargetDB = QStringLiteral("FITNESS");
  int type = -1, count = -1;
  ASSERT_TRUE(obimport::DetectSourceType(source, type, count));
  int field = 0;
  for (const char* target : {"x3lastfirst", "Company", "City", "State", "Zip"})
    obimport::AssignSourceField(++field, QLatin1String(target));
  obimport::RecordImporter importer(*contact, settings);
  obimport::RandomByPercent = false;
  obimport::AcceptProbability = 1.0;
  ASSERT_TRUE(importer.startReading());
  importer.importAll(false);
  EXPECT_FALSE(importer.stopped());
  EXPECT_EQ(obimport::AcceptedCount, 2);
  obimport::CloseImportFiles();
}

// Not watched: a contact's deletion that stops once its rows are committed,
// as a kill would stop it, leaving its record for the next start.
TEST(WatchedRun, DISABLED_InterruptedDelete) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  auto contact = contactWithLetter(*db, "gone.doc");
  testenv::AtStep stop("contactdelete.committed", [] {
    std::fflush(nullptr);
    ::_exit(0);
  });
  contactdelete::DeleteContact(*contact, true);
  ADD_FAILURE() << "the deletion never reached its step";
}

// The start's recovery of interrupted work, as every start of the main
// program runs it before its window opens (the program's own start would
// stop at the report's box).
TEST(WatchedRun, DISABLED_Recovery) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  startup::FinishInterruptedWork(nullptr);
}

namespace {
void repairContactTable(bool rebuild) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  repair::TfrmMain w;
  w.show();
  const int i = w.tableCombo->findText(QStringLiteral("CONTACT.DB"));
  ASSERT_GE(i, 0);
  w.tableCombo->setCurrentIndex(i);
  (rebuild ? w.RebuildBtn : w.VerifyBtn)->click();
  EXPECT_EQ(w.MessageLB->text(), rebuild ? QStringLiteral("Rebuild was successful.")
                                         : QStringLiteral("Verification Successful. Table has no errors."));
}
}  // namespace

TEST(WatchedRun, DISABLED_RepairVerify) { repairContactTable(false); }
TEST(WatchedRun, DISABLED_RepairRebuild) { repairContactTable(true); }

// A group e-mail with an attachment from the shared folder, sent
// unattended through the mail command (a stand-in of the user's on PATH).
TEST(WatchedRun, DISABLED_GroupEmailWithAttachment) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  testenv::MailStubs stubs;
  auto w = startMainWindow();
  EmailHandovers h = EmailHandoversFor(*w);
  h.askFilter = [](QWidget*) { return true; };
  whenModal<TfrmEmailAction>([](TfrmEmailAction& a) {
    a.rbPolicy[0]->click();
    a.accept();
  });
  {
    TfrmEmail e(h, w.get());
    e.show();
    ui::testing::setNextFileName(shared("exports/prices.txt"));
    e.btAttach->click();
    e.edSubject->setText(QStringLiteral("Spring prices"));
    e.memoShow->setPlainText(QStringLiteral("The list is attached."));
    e.btMany->click();
    EXPECT_EQ(e.messagesLogged, 3);
  }
  ASSERT_EQ(stubs.sendmailInput().size(), 3);
  for (const QByteArray& message : stubs.sendmailInput()) {
    EXPECT_TRUE(message.contains("filename=\"prices.txt\"")) << message.constData();
    EXPECT_TRUE(message.contains(QByteArray("spring prices\n").toBase64())) << message.constData();
  }
  quit(w);
}

// A reviewed e-mail to the current contact with an attachment from the
// shared folder: the mail program (a stand-in of the user's on PATH) reads
// the program's private copy, never the shared file.
TEST(WatchedRun, DISABLED_ReviewedEmailWithAttachment) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  testenv::MailStubs stubs;
  auto w = startMainWindow();
  dbe::Cursor& contacts = *w->tblContact;
  for (contacts.first(); !contacts.eof() && str(contacts, "Email1").empty(); contacts.next()) {
  }
  ASSERT_FALSE(contacts.eof());
  {
    TfrmEmail e(EmailHandoversFor(*w), w.get());
    e.show();
    ui::testing::setNextFileName(shared("exports/prices.txt"));
    e.btAttach->click();
    e.cbInteractive->setChecked(true);
    e.edSubject->setText(QStringLiteral("Spring prices"));
    e.memoShow->setPlainText(QStringLiteral("The list is attached."));
    e.btOK->click();
  }
  EXPECT_EQ(stubs.xdgEmailAttached(), QList<QByteArray>{"spring prices\n"});
  quit(w);
}

// The alarm sound's Test with a sound file in the shared folder, played by
// the system's own service through a stand-in player of the user's on PATH:
// the player gets the program's private copy.
TEST(WatchedRun, DISABLED_AlarmSoundTest) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  const QString outside = qEnvironmentVariable(kOutsideVariable);
  ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/player")));
  const QString player = outside + QStringLiteral("/player/pw-play");
  writeFile(player, "#!/bin/sh\nfor last in \"$@\"; do :; done\ncat \"$last\" > '" +
                        QFile::encodeName(outside) + "/played'\n");
  ::chmod(QFile::encodeName(player).constData(), 0700);
  qputenv("PATH", QFile::encodeName(outside + QStringLiteral("/player:")) + qgetenv("PATH"));
  sys::approval::testing::setSystemFolders({outside + QStringLiteral("/player")});
  ui::SoundService* previous = ui::setSoundService(nullptr);
  {
    TfrmSetAlarm form;
    form.show();
    form.cbContinuous->setChecked(false);
    form.edWave->setText(shared("exports/ring.wav"));
    form.sbTest->click();
    while (ui::soundService()->isPlaying()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form.CancelBtn->click();
  }
  ui::setSoundService(previous);
  EXPECT_EQ(readFile(outside + QStringLiteral("/played")), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + "ring");
}

namespace {
// The form of the catalogue opened for editing in the word processor
// `program` (WPPath, a program the settings choose instead of the
// built-in one). The settings are the user's own here (the data folder the
// user's first start made): no approval question. With `refused`, the
// program must not start and an error box must say why.
void editFormIn(const QString& program, bool refused) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  {
    auto settings = db->table(tables::kSettings);
    settings->open();
    settings->first();
    settings->edit();
    settings->fieldByName("WordProc").setAsString("1");
    settings->fieldByName("WPPath").setAsString(program.toStdString());
    settings->post();
  }
  // The main window gives the current database's form folder.
  auto main = startMainWindow();
  {
    Catalogue catalogue = openCatalogue(*db);
    TfrmMMutil& w = *catalogue.window;
    ui::testing::clearShownBoxes();
    w.btEdit->click();
    int errors = 0;
    for (const auto& box : ui::testing::shownBoxes()) {
      if (box.icon != ui::Icon::Error) continue;
      ++errors;
      if (!refused) ADD_FAILURE() << box.text.toStdString();
    }
    if (refused) {
      EXPECT_EQ(errors, 1);
    }
    w.close();
  }
  quit(main);
}

// A word processor of the user's own outside the shared folder: a script
// that writes down what it was handed, and nothing else.
QString ownWordProcessor() {
  const QString outside = qEnvironmentVariable(kOutsideVariable);
  const QString script = outside + QStringLiteral("/wp.sh");
  QFile f(script);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(outside) + "/wp.args'\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return script;
}
}  // namespace

// The catalogue's Edit: the form handed to the user's word processor.
TEST(WatchedRun, DISABLED_WordProcessorFromTheCatalogue) { editFormIn(ownWordProcessor(), false); }

// Not watched: a word processor in the group-writable program folder, which
// any member may change.
TEST(WatchedRun, DISABLED_SharedWordProcessorFile) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  writeFile(shared("wp.sh"), "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(::chmod(QFile::encodeName(shared("wp.sh")).constData(), 0775), 0);
}

// The catalogue's Edit with WPPath naming that program.
TEST(WatchedRun, DISABLED_SharedWordProcessorFromTheCatalogue) { editFormIn(shared("wp.sh"), true); }

// F1 in the form catalogue: its help topic shown in the help window.
TEST(WatchedRun, DISABLED_HelpF1) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  ui::HelpService::installHelpKey();
  ui::testing::setHelpHookEnabled(false);
  auto files = db->table(tables::kFiles);
  files->open();
  TfrmMMutil w;
  w.dsFiles->setCursor(files.get());
  w.show();
  QCoreApplication::processEvents();
  w.btHelp->setFocus();
  QTest::keyClick(w.btHelp, Qt::Key_F1);
  ui::HelpWindow* help = ui::HelpWindow::instance();
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->topicFound());
  EXPECT_FALSE(help->browser->toPlainText().isEmpty());
  help->close();
  w.close();
}

// ---- the watch --------------------------------------------------------------------------

namespace {

struct Step {
  const char* what;
  QString program;   // a built program; empty: a case of this test program
  const char* caseName = nullptr;
  bool watched = true;
  // What the step must have done, looked at by the watch after it.
  std::function<void()> check = {};
};

class Watcher {
 public:
  Watcher(QString home, QString logs, QString cwd, QString outside, QString tmp)
      : home_(std::move(home)), logs_(std::move(logs)), cwd_(std::move(cwd)), outside_(std::move(outside)),
        tmp_(std::move(tmp)) {}

  // Runs the step (under strace when watched) and adds what it did by a
  // path in the shared folder to the report. False, saying why, when the
  // step did not run to a good end.
  ::testing::AssertionResult run(const Step& step) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBREX_HOME"), home_);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), testenv::configDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), testenv::runtimeDir());
    env.insert(QString::fromLatin1(kHomeVariable), home_);
    env.insert(QString::fromLatin1(kConfigVariable), testenv::configDir());
    env.insert(QString::fromLatin1(kOutsideVariable), outside_);
    // The folders of the cases' own test set-up (one that ends at a step
    // leaves its own) go into this run's scratch folder.
    env.insert(QStringLiteral("TMPDIR"), tmp_);
    QString program = step.program;
    QStringList args;
    if (program.isEmpty()) {
      program = QCoreApplication::applicationFilePath();
      args << QStringLiteral("--gtest_filter=WatchedRun.%1").arg(QLatin1String(step.caseName))
           << QStringLiteral("--gtest_also_run_disabled_tests");
    } else {
      env.insert(QStringLiteral("OMBREX_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    }
    const QString log = QStringLiteral("%1/%2.log").arg(logs_).arg(++count_);
    if (step.watched) {
      QStringList options;
      for (const std::string& o : syscallwatch::straceOptions(qEnvironmentVariableIntValue("OMBREX_WATCH_STACKS") == 1))
        options << QString::fromStdString(o);
      args = options + QStringList{QStringLiteral("-o"), log, QStringLiteral("--"), program} + args;
      program = strace_;
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd_);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return ::testing::AssertionFailure() << step.what << " did not end well (exit status " << p.exitCode()
                                           << "):\n" << output.toStdString();
    if (!step.watched) return ::testing::AssertionSuccess();
    syscallwatch::Watch watch(QFile::encodeName(home_).toStdString(), QFile::encodeName(cwd_).toStdString());
    if (!watch.feedFile(QFile::encodeName(log).toStdString()) || watch.calls() == 0)
      return ::testing::AssertionFailure() << "strace recorded no calls of " << step.what << " in " << log.toStdString()
                                           << ":\n" << output.toStdString();
    for (const auto& o : watch.offences()) {
      report_ << step.what << " [pid " << o.pid << "] (" << syscallwatch::describe(o.kind) << "): "
              << o.line << "\n" << o.stack;
      ++offences_;
    }
    return ::testing::AssertionSuccess();
  }

  void setStrace(const QString& path) { strace_ = path; }
  int offences() const { return offences_; }
  std::string report() const { return report_.str(); }

 private:
  QString home_, logs_, cwd_, outside_, tmp_, strace_;
  int count_ = 0;
  int offences_ = 0;
  std::ostringstream report_;
};

// An office of its own for each group of the table: its program folder
// (group-writable with the group kept, as an installation several users
// share is set up), the logs, a working folder and a folder of the user's
// outside it.
class SharedFolderWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is not installed: this test runs the programs under it to see every "
                                      "call they make in a shared folder (scripts/install-deps installs it)";
    const QString build = testenv::buildDir();
    for (const char* name : {"ombrx", "obimport", "obbackup", "obbackup97", "obrepair"})
      ASSERT_TRUE(QFileInfo::exists(build + QLatin1Char('/') + QLatin1String(name)))
          << name << " is not built in " << build.toStdString();
    const QString scratch = testenv::scratchDir();
    for (const char* name : {"office", "logs", "cwd", "outside", "tmp"}) ASSERT_TRUE(QDir().mkpath(scratch + "/" + name));
    ASSERT_EQ(::chmod(QFile::encodeName(scratch + "/office").constData(), 02775), 0);
    // Its group has members besides the user (a group of the user's alone
    // would leave the folder the user's).
    otheruser::openToOthers(scratch + "/office");
    home = QFileInfo(scratch + "/office").canonicalFilePath();
    const auto real = [&](const char* name) { return QFileInfo(scratch + "/" + name).canonicalFilePath(); };
    watcher = std::make_unique<Watcher>(home, real("logs"), real("cwd"), real("outside"), real("tmp"));
    watcher->setStrace(strace);
  }
  void TearDown() override {
    if (watcher) {
      EXPECT_EQ(watcher->offences(), 0) << "calls by a path inside the shared folder " << home.toStdString() << ":\n"
                                        << watcher->report();
    }
  }

  QString program(const char* name) const { return testenv::buildDir() + QLatin1Char('/') + QLatin1String(name); }
  QString outside() const { return QFileInfo(testenv::scratchDir() + QStringLiteral("/outside")).canonicalFilePath(); }
  QString at(const QString& name) const { return home + QLatin1Char('/') + name; }

  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      ASSERT_TRUE(watcher->run(step));
      if (step.check) {
        SCOPED_TRACE(step.what);
        step.check();
      }
    }
  }
  // The office set up, unwatched: its first start and the folders, forms
  // and letters of the operations.
  void prepared() {
    run({{"first start of ombrx (not watched)", program("ombrx"), nullptr, false},
         {"setting up the forms and letters (not watched)", QString(), "DISABLED_Prepare", false}});
  }
  // The names in the office's folder `name` that start with `prefix`.
  QStringList names(const QString& name, const QString& prefix = QString()) const {
    QStringList out = QDir(at(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return prefix.isEmpty() ? out : out.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(prefix)));
  }

  QString home;
  std::unique_ptr<Watcher> watcher;
};

}  // namespace

// The programs' starts, the first one's Quick Setup and a settings save.
TEST_F(SharedFolderWatch, StartsQuickSetupAndSettings) {
  run({
      {"first start of ombrx (makes the data folder and the safe copy)", program("ombrx")},
      {"Quick Setup's Apply", QString(), "DISABLED_QuickSetup", true,
       [&] { EXPECT_TRUE(QFileInfo::exists(at("data/CONTACT.DB"))); }},
      {"start of ombrx", program("ombrx")},
      {"start of obimport", program("obimport")},
      {"start of obbackup", program("obbackup")},
      {"start of obbackup97", program("obbackup97")},
      {"start of obrepair", program("obrepair")},
      {"setting up the forms and letters (not watched)", QString(), "DISABLED_Prepare", false},
      {"settings save", QString(), "DISABLED_SettingsSave", true,
       [&] { EXPECT_TRUE(readFile(at("obwin97.ini")).contains("PageIndex=1")); }},
  });
}

// Backups and restores of both backup programs, the backup window's
// settings file, and the safe copy.
TEST_F(SharedFolderWatch, BackupsRestoresAndTheSafeCopy) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  // The safe copy is made once a day: the one of the first start goes.
  ASSERT_TRUE(QDir(at("data/SAFE")).removeRecursively());
  run({
      {"backup", QString(), "DISABLED_Backup"},
      {"restore", QString(), "DISABLED_Restore"},
      {"obbackup's backup and its OBBACKUP.INI save", QString(), "DISABLED_ObbackupWindow", true,
       [&] { EXPECT_TRUE(readFile(at("OBBACKUP.INI")).contains(at("backup").toUtf8())); }},
      {"obbackup97's backup", QString(), "DISABLED_Backup97", true,
       [&] { EXPECT_TRUE(QFileInfo::exists(at("backup/oback97.zip"))); }},
      {"obbackup97's restore", QString(), "DISABLED_Restore97"},
      {"safe copy", QString(), "DISABLED_SafeCopy", true,
       [&] { EXPECT_TRUE(QFileInfo::exists(at("data/SAFE/CONTACT.DB"))); }},
  });
}

// Forms and letters: the group merge's form copy, a new letter, the form
// catalogue's copy, rename and delete, mailing labels printed to a PDF file.
TEST_F(SharedFolderWatch, FormsLettersAndLabels) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      {"group merge's form copy", QString(), "DISABLED_GroupMerge", true,
       [&] { EXPECT_EQ(names("forms").filter(QRegularExpression("^MR.*\\.DOC$")).size(), 1); }},
      {"new letter", QString(), "DISABLED_NewLetter"},
      {"form copy, rename and delete", QString(), "DISABLED_FormCatalogue", true,
       [&] { EXPECT_EQ(names("forms", "COPIED") + names("forms", "RENAMED"), QStringList{}); }},
      {"mailing labels printed to a PDF file", QString(), "DISABLED_LabelsToPdf", true,
       [&] { EXPECT_GT(QFileInfo(at("exports/labels.pdf")).size(), 0); }},
  });
}

// What takes letter files along: the history delete, a move and a copy to
// another database, Delete contact and a database's deletion.
TEST_F(SharedFolderWatch, HistoryContactsAndDatabasesWithTheirLetters) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      {"history delete with letter files", QString(), "DISABLED_HistoryDelete", true,
       [&] { EXPECT_FALSE(QFileInfo::exists(at("letters/hist.doc"))); }},
      {"move with letters", QString(), "DISABLED_MoveWithLetters", true, [&] {
         EXPECT_FALSE(QFileInfo::exists(at("letters/move.doc")));
         EXPECT_EQ(names("letters2", "move").size(), 1);
       }},
      {"copy with letters", QString(), "DISABLED_CopyWithLetters", true, [&] {
         EXPECT_TRUE(QFileInfo::exists(at("letters/copy.doc")));
         EXPECT_EQ(names("letters2", "copy").size(), 1);
       }},
      {"Delete contact", QString(), "DISABLED_DeleteContact", true,
       [&] { EXPECT_FALSE(QFileInfo::exists(at("letters/gone.doc"))); }},
      {"database deletion", QString(), "DISABLED_DeleteDatabase", true,
       [&] { EXPECT_FALSE(QFileInfo::exists(at("letters2/leads.doc"))); }},
  });
}

// Files written into the shared folders: exports, prints, the Home Page
// shortcut, and an import into the data folder.
TEST_F(SharedFolderWatch, ExportsPrintsShortcutAndImport) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      {"export", QString(), "DISABLED_Export", true,
       [&] { EXPECT_GT(QFileInfo(at("exports/contacts.csv")).size(), 0); }},
      {"dBase export", QString(), "DISABLED_DbaseExport", true,
       [&] { EXPECT_GT(QFileInfo(at("exports/contacts.dbf")).size(), 0); }},
      {"RTF print", QString(), "DISABLED_RtfPrint", true,
       [&] { EXPECT_TRUE(readFile(at("exports/profile.rtf")).startsWith("{\\rtf1")); }},
      {"Home Page shortcut", QString(), "DISABLED_HomePageShortcut", true,
       [&] { EXPECT_TRUE(readFile(at("ombrx.url")).startsWith("[InternetShortcut]")); }},
      {"obimport's import", QString(), "DISABLED_Import"},
  });
}

// obrepair's check and rebuild, and the start-up recovery of an
// interrupted record.
TEST_F(SharedFolderWatch, RepairAndTheRecoveryOfAnInterruptedRecord) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      {"obrepair Verify", QString(), "DISABLED_RepairVerify"},
      {"obrepair Rebuild", QString(), "DISABLED_RepairRebuild"},
      {"a contact's deletion stopped once committed (not watched)", QString(), "DISABLED_InterruptedDelete", false,
       [&] { EXPECT_EQ(names("data", ".obop-contactdelete-").size(), 1) << names("data").join(' ').toStdString(); }},
      {"start-up recovery of the interrupted deletion", QString(), "DISABLED_Recovery", true, [&] {
         EXPECT_EQ(names("data", ".obop-contactdelete-"), QStringList{});
         EXPECT_FALSE(QFileInfo::exists(at("letters/gone.doc")));
       }},
  });
}

// The form catalogue's word processor, the user's own, and F1 help.
TEST_F(SharedFolderWatch, WordProcessorAndHelp) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      // It is handed a private copy of the form, under the form's name in a
      // hand-off folder of the user's runtime folder, never the shared file.
      {"word processor started from the catalogue", QString(), "DISABLED_WordProcessorFromTheCatalogue", true,
       [&] {
         const QFileInfo handed(QString::fromUtf8(readFile(outside() + "/wp.args").trimmed()));
         const QFileInfo folder(handed.absolutePath());
         EXPECT_EQ(handed.fileName(), QLatin1String(kForm));
         EXPECT_TRUE(folder.fileName().startsWith(QLatin1String(".ombrex-handoff-"))) << handed.filePath().toStdString();
         EXPECT_EQ(QFileInfo(folder.absolutePath()).fileName(), QStringLiteral("edits"));
         EXPECT_EQ(folder.permissions() & 0x0077, 0);
       }},
      {"F1 help", QString(), "DISABLED_HelpF1"},
  });
}

// A group e-mail with an attachment from the shared folder: the attachment
// is read once, through its folder.
TEST_F(SharedFolderWatch, GroupEmailWithAnAttachment) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({{"group e-mail with an attachment", QString(), "DISABLED_GroupEmailWithAttachment"}});
}

// What another program opens on its own time: a reviewed e-mail hands the
// mail program a private copy of the attachment, the alarm sound's Test
// hands the player a private copy of the sound; each file is read once,
// through its folder.
TEST_F(SharedFolderWatch, TheMailProgramAndThePlayerGetPrivateCopies) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({{"reviewed e-mail with an attachment", QString(), "DISABLED_ReviewedEmailWithAttachment"},
       {"the alarm sound's Test", QString(), "DISABLED_AlarmSoundTest"}});
}

// WPPath naming a program in the group-writable program folder: it is
// never started.
TEST_F(SharedFolderWatch, AWordProcessorInTheSharedFolder) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      {"a word processor in the shared folder (not watched)", QString(), "DISABLED_SharedWordProcessorFile", false},
      {"word processor of the shared folder", QString(), "DISABLED_SharedWordProcessorFromTheCatalogue"},
  });
}

// F1 while another member's help folder is in the program folder: its
// topics are never read.
TEST_F(SharedFolderWatch, HelpBesideAMembersHelpFolder) {
  ASSERT_NO_FATAL_FAILURE(prepared());
  run({
      {"a member's help folder (not watched)", QString(), "DISABLED_MemberHelpFolder", false},
      {"F1 help", QString(), "DISABLED_HelpF1"},
  });
}
