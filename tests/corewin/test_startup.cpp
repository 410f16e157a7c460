// Start-up of the main program: the splash texts, the alias and data-folder
// checks with the data-folder dialog, the contact table and engine checks,
// the exit status of a failed start, the long-lived windows, and a start of
// the built program itself.
#include "core/windows/Startup.h"

#include "DataFolder.h"
#include "Modal.h"
#include "PlantedLink.h"
#include "TestEnv.h"
#include "core/DataFolder.h"
#include "core/Login.h"
#include "platform/sys/Paths.h"
#include "core/windows/Splash.h"
#include "core/noDBfind.h"
#include "platform/dbe/Alias.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// First line of the box shown when the contact table does not open; the damaged-table cases expect
// each box to start with it, then a blank line, then the engine's reason.
const QString kNotOpen = QStringLiteral("Could not open the CONTACT.DB file ... quitting.");

// Every full start in these tests sets quitAfterFirstShow, so ProgramStartup returns once the main
// window has first been shown instead of staying in the message loop.
startup::StartupPieces quickStart() {
  startup::StartupPieces p;
  p.quitAfterFirstShow = true;
  return p;
}

// Collects the texts of the message boxes recorded by the ui testing hooks, in the order they were
// shown, so a test can compare all of them in one expectation.
QStringList shownTexts() {
  QStringList out;
  for (const auto& box : ui::testing::shownBoxes()) out << box.text;
  return out;
}

// Reloads the registry before reading, so the path reflects what the start wrote to the engine
// configuration rather than an entry read earlier.
QString aliasFolder() {
  dbe::AliasRegistry::reload();
  return QString::fromStdString(dbe::AliasRegistry::path("OMBRX"));
}

// ASSERT_TRUE in a void helper only returns from the helper; the calling test records the failure
// and goes on.
void removeTable(const QString& folder, const char* name) { ASSERT_TRUE(QFile::remove(folder + "/" + name)); }

}  // namespace

// Runs the whole start on a prepared data folder. It checks that the alias points at the program's
// data folder, that the three long-lived windows are made in order after the main window, that
// nothing is left behind on return, and that the splash texts follow the order of the backup
// groups.
TEST(Startup, FirstStartCreatesAliasShowsSplashTextsAndLongLivedWindows) {
  const QString data = testenv::makeDataFolder();
  ASSERT_FALSE(data.isEmpty());

  // The splash is shown and painted before the checks run, so a zero timer
  // fires while it is up.
  QStringList texts;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(frmSplash, nullptr);
    EXPECT_EQ(frmSplash->windowTitle(), QStringLiteral("Ombrex Solo"));
    texts << frmSplash->pnlSafe->text();
    // The panel's first text is taken directly; each later text arrives through
    // progressTextChanged, so texts ends up holding the loading text followed by every progress
    // message in order.
    QObject::connect(frmSplash, &TfrmSplash::progressTextChanged, [&](const QString& t) { texts << t; });
  });

  QStringList made;
  startup::StartupPieces pieces = quickStart();
  // Each factory captures the name by value and the list by reference. When called, it checks that
  // the main window already exists, records its name and hands back a fresh widget for the start
  // to own.
  auto maker = [&](const char* name) {
    return [&made, name] {
      EXPECT_NE(startup::mainWindow(), nullptr) << "the main window comes first";
      made << QString::fromLatin1(name);
      return new QWidget;
    };
  };
  pieces.makeFilterPicker = maker("filter picker");
  pieces.makePopup = maker("quick pick");
  pieces.makeElapse = maker("call timer");

  // A zero return is the exit status of a successful start.
  EXPECT_EQ(startup::ProgramStartup(pieces), 0);

  EXPECT_EQ(aliasFolder(), QDir(testenv::programDir()).filePath("data"));
  EXPECT_EQ(made, QStringList({"filter picker", "quick pick", "call timer"}));
  EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Ombrex"));
  // Both the splash and the main window are freed before ProgramStartup returns, so each pointer
  // reads null afterwards.
  EXPECT_EQ(frmSplash, nullptr);
  EXPECT_EQ(startup::mainWindow(), nullptr);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());

  // Ten texts: the loading line, one line for each of the eight backup groups, and the closing
  // line.
  const QStringList expected = {
      "Loading Ombrex Solo version 2.7b ... standby",  "Making daily safe backup of database.db",
      "Making daily safe backup of settings.*",        "Making daily safe backup of inet.*",
      "Making daily safe backup of select.*",          "Making daily safe backup of files.db",
      "Making daily safe backup of popup.db",          "Making daily safe backup of contact.db",
      "Making daily safe backup of event.*",           "Finished safe mode backup",
  };
  EXPECT_EQ(texts, expected);
}

// What ends with the program (the outside edits' watch) runs once its
// message loop is over (the main window made, not freed yet), and what it
// says is shown then.
TEST(Startup, WorkEndedAtTheCloseRunsAfterTheMessageLoopAndIsSaid) {
  ASSERT_FALSE(testenv::makeDataFolder().isEmpty());
  startup::StartupPieces pieces = quickStart();
  bool afterShow = false;
  // Records whether the main window still existed when the end-of-run work was called. The two
  // strings it returns are expected in a single box, joined by a blank line.
  pieces.finishAtEnd = [&afterShow] {
    afterShow = startup::mainWindow() != nullptr;
    return QStringList{QStringLiteral("first"), QStringLiteral("second")};
  };
  // Answers the one box that the end-of-run text raises.
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(startup::ProgramStartup(pieces), 0);
  EXPECT_TRUE(afterShow);
  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("first\n\nsecond")});
}

TEST(Startup, MissingCoreFileOpensFolderDialogAndCancelEndsQuietlyWithFailure) {
  const QString data = testenv::makeDataFolder();
  // With BITMAPS.DB renamed, the folder no longer counts as a data folder even though CONTACT.DB
  // is still there, so the start opens the folder dialog.
  ASSERT_TRUE(QFile::rename(data + "/BITMAPS.DB", data + "/BITMAPS.OLD"));
  // A folder that exists but holds no contact.db, used as a wrong choice in the dialog.
  const QString empty = testenv::scratchDir() + "/empty";
  QDir().mkpath(empty);

  QString caption, shownFolder;
  bool stayedOpen = false;
  // Drives the dialog. It first reads the caption and the folder it proposes, then presses OK on
  // the empty folder, then presses Cancel.
  testenv::whenModal<TfrmDBNotFound>([&](TfrmDBNotFound& d) {
    caption = d.windowTitle();
    shownFolder = d.Edit1->text();
    d.Edit1->setText(empty);
    // Queued for the box that OK raises when contact.db is missing from the typed folder.
    ui::testing::setNextAnswer(ui::IdOk);
    d.btOK->click();
    // After the refused OK the dialog must still be showing and must not yet have a result.
    stayedOpen = d.isVisible() && d.result() == 0;
    d.btCancel->click();
  });

  // Cancelling the dialog ends the start with a non-zero status.
  EXPECT_NE(startup::ProgramStartup(quickStart()), 0);
  EXPECT_EQ(caption, QStringLiteral("Contact database not found"));
  EXPECT_EQ(shownFolder, data);
  EXPECT_TRUE(stayedOpen);
  // Only the dialog's own message; cancelling says nothing more.
  EXPECT_EQ(shownTexts(), QStringList({"The file " + empty + "/contact.db does not exist."}));
  // The cancelled dialog leaves the alias on the original folder.
  EXPECT_EQ(aliasFolder(), data);
}

TEST(Startup, FolderPickedInDialogRepointsAliasAndStartGoesOn) {
  // A complete data folder placed outside the program folder, so it can only be reached by picking
  // it in the dialog.
  const QString elsewhere = testenv::makeDataFolder(testenv::scratchDir() + "/elsewhere");
  ASSERT_FALSE(elsewhere.isEmpty());
  // A data folder that is there but empty is never filled from the delivered data.
  ASSERT_TRUE(QDir().mkpath(testenv::programDir() + "/data"));

  testenv::whenModal<TfrmDBNotFound>([&](TfrmDBNotFound& d) {
    EXPECT_EQ(d.Edit1->text(), QDir(testenv::programDir()).filePath("data"));
    // The splash steps aside while the dialog asks.
    ASSERT_NE(frmSplash, nullptr);
    EXPECT_FALSE(frmSplash->isVisible());
    // The trailing "/" is typed on purpose, to check that the alias stores the folder without it.
    d.Edit1->setText(elsewhere + "/");
    d.btOK->click();
  });

  EXPECT_EQ(startup::ProgramStartup(quickStart()), 0);
  EXPECT_EQ(aliasFolder(), elsewhere);   // stored without the trailing "/"
  // The program's own data folder stays empty: the start neither fills it nor copies anything into
  // it.
  EXPECT_TRUE(QDir(testenv::programDir() + "/data").isEmpty());
  // A safe copy in the picked folder shows that the start went on past the daily backup.
  EXPECT_TRUE(QFile::exists(elsewhere + "/SAFE/CONTACT.DB"));
}

// The box gives the engine's reason: a damaged file is called so, another
// member's link at the table's journal is named (the file is not damaged).
TEST(Startup, ContactTableThatDoesNotOpenEndsTheProgram) {
  // One case per way of spoiling the folder: what labels the trace, spoil damages the freshly made
  // folder, and reason is the prefix expected after the box's first line.
  struct Case {
    const char* what;
    std::function<void(const QString& data)> spoil;
    QString reason;   // how the reason after the box's first line begins ("%1": the data folder)
  } cases[] = {
      {"damaged",
       [](const QString& data) {
         QFile contact(data + "/CONTACT.DB");
         ASSERT_TRUE(contact.open(QIODevice::WriteOnly | QIODevice::Truncate));
         // 4096 bytes of 'x' overwrite the table, so it is no longer a file the engine can use.
         contact.write(QByteArray(4096, 'x'));
       },
       QStringLiteral("CONTACT.DB is not a usable table file: ")},
      {"another user's link at its journal",
       [](const QString& data) {
         const testenv::PlantedLink link(data + "/CONTACT.DB-journal", testenv::LinkTo::AFile);
         ASSERT_TRUE(link.ok());
       },
       QStringLiteral("CONTACT.DB cannot be opened: %1/CONTACT.DB-journal is a link (the user ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The link case needs a link owned by another user; where none can be planted, that case is
    // skipped and the other still runs.
    if (QByteArray(c.what).contains("another") && !testenv::PlantedLink::othersCanBePlanted()) continue;
    // Cleared on each pass, so the size check below counts only this case's box.
    ui::testing::clearShownBoxes();
    const QString data = testenv::makeDataFolder();
    c.spoil(data);
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_NE(startup::ProgramStartup(quickStart()), 0);
    ASSERT_EQ(shownTexts().size(), 1);
    // Fills %1 with this pass's data folder; for example "%1/CONTACT.DB-journal" becomes the new
    // folder followed by "/CONTACT.DB-journal". A reason without %1 is used as written.
    const QString reason = c.reason.contains(QLatin1String("%1")) ? c.reason.arg(data) : c.reason;
    EXPECT_TRUE(shownTexts()[0].startsWith(kNotOpen + QStringLiteral("\n\n") + reason))
        << shownTexts()[0].toStdString();
    EXPECT_FALSE(QDir(data + "/SAFE").exists());   // ended before the safe copy
  }
}

// LATLONG.DB missing is reported by both the first and the second check pass. It is only a
// warning, so the start still returns 0.
TEST(Startup, MissingLatLongIsReportedInBothPassesAndStartGoesOn) {
  const QString data = testenv::makeDataFolder();
  removeTable(data, "LATLONG.DB");
  // The message names the data folder and the engine configuration file whose OMBRX PATH points at
  // that folder.
  const QString message = "Could not find the LATLONG.DB database in the " + data + " folder. Check the OMBRX alias in " +
                          QString::fromStdString(dbe::AliasRegistry::configPath()) + ": its PATH names the data folder.";
  // Two answers are queued, one for each pass's box, which shows the same text twice.
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(startup::ProgramStartup(quickStart()), 0);
  EXPECT_EQ(shownTexts(), QStringList({message, message}));
}

// A store another user could have written (an approval of their program
// planted in it) is named before anything is asked, and the start goes on
// without it.
TEST(Startup, AStoreOthersCouldHaveWrittenIsNamedAndTheStartGoesOn) {
  testenv::makeDataFolder();
  const QString store = sys::userConfigDir() + QStringLiteral("/userstore.json");
  {
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
  }
  // Read and write for others makes the store writable by another user, which is the condition the
  // start refuses.
  ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(startup::ProgramStartup(quickStart()), 0);
  EXPECT_EQ(shownTexts(), QStringList({QStringLiteral("The file %1 is not used: other users may write to it.").arg(store)}));
  // Removed so that later tests start without the refused store.
  QFile::remove(store);
}

TEST(Startup, OldEngineEndsTheProgramAfterTheFirstPass) {
  testenv::makeDataFolder();
  startup::StartupPieces pieces = quickStart();
  // Reports an engine version that the start rejects, so it stops after the first pass.
  pieces.engineVersion = [] { return 499; };
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_NE(startup::ProgramStartup(pieces), 0);
  EXPECT_EQ(shownTexts(), QStringList({"The BDE (Borland Database Engine) is older than 5.0.  This version of Ombrex "
                                       "requires at least BDE 5.0 or higher.  The installation program may need to "
                                       "be re-run."}));
  // The first pass had already written the alias before the engine check ended the start.
  EXPECT_EQ(aliasFolder(), QDir(testenv::programDir()).filePath("data"));   // the first pass ran
}

// Calls the login checks directly instead of a full start, so the table can be removed between the
// alias check and the contact table check.
TEST(Startup, ContactTableMissingFromChosenFolderIsReported) {
  // The contact table gone between the alias check and the table check.
  const QString data = testenv::makeDataFolder();
  TfrmLogin login;
  ASSERT_TRUE(login.isOMBRXAliasOK());
  removeTable(data, "CONTACT.DB");
  ui::testing::setNextAnswer(ui::IdOk);
  // The table check fails on its own and shows exactly one box naming the folder and the
  // configuration file.
  EXPECT_FALSE(login.isContactTableOK());
  EXPECT_EQ(shownTexts(), QStringList({"Could not find the CONTACT.DB database in the " + data +
                                       " folder. Check the OMBRX alias in " +
                                       QString::fromStdString(dbe::AliasRegistry::configPath()) +
                                       ": its PATH names the data folder."}));
}

// Starts the built binary as a separate process on a prepared home. The test is skipped when no
// binary has been built.
TEST(Startup, BuiltProgramStartsOnAFreshProgramFolder) {
  const QString program = testenv::buildDir() + "/ombrx";
  if (!QFile::exists(program)) GTEST_SKIP() << "ombrx is not built in " << testenv::buildDir().toStdString();
  const QString home = testenv::scratchDir() + "/home";
  ASSERT_FALSE(testenv::makeDataFolder(home + "/data").isEmpty());

  QProcess ombrx;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The home holds the prepared data folder, the offscreen platform needs no display, and
  // OMBREX_QUIT_AFTER_SHOW is set so the process ends by itself.
  env.insert("OMBREX_HOME", home);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("OMBREX_QUIT_AFTER_SHOW", "1");
  ombrx.setProcessEnvironment(env);
  ombrx.start(program, {});
  // The process gets up to 60 seconds; its standard error is attached to any failure.
  ASSERT_TRUE(ombrx.waitForFinished(60000)) << ombrx.readAllStandardError().toStdString();
  EXPECT_EQ(ombrx.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(ombrx.exitCode(), 0) << ombrx.readAllStandardError().toStdString();
  // aliasFolder reloads the registry, so this reads the configuration the child process wrote.
  EXPECT_EQ(aliasFolder(), home + "/data");
  EXPECT_TRUE(QFile::exists(home + "/data/SAFE/CONTACT.DB"));
}

// No data folder is prepared here, so the start has to make one from the delivered data before its
// checks pass.
TEST(Startup, FirstStartMakesTheDataFolderFromTheDeliveredData) {
  QString splashText;
  QTimer::singleShot(0, [&] {
    ASSERT_NE(frmSplash, nullptr);
    splashText = frmSplash->pnlSafe->text();
  });
  EXPECT_EQ(startup::ProgramStartup(quickStart()), 0);
  const QString data = QDir(testenv::programDir()).filePath("data");
  EXPECT_EQ(aliasFolder(), data);
  EXPECT_TRUE(QFile::exists(data + "/CONTACT.DB"));
  EXPECT_TRUE(QFile::exists(data + "/SAFE/CONTACT.DB"));
  // The sample form letters wait beside the program for the first-run setup.
  EXPECT_TRUE(QFile::exists(testenv::programDir() + "/intro.rtf"));
  // A first start that makes its data folder shows no boxes.
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  EXPECT_FALSE(splashText.isEmpty());
}

// A first start whose data folder's name is another user's link makes
// nothing behind it and says which link it refused; the user's own link is
// the user's folder.
TEST(Startup, AFirstStartNeverMakesItsDataFolderBehindAnotherUsersLink) {
  const QString theirs = testenv::scratchDir() + "/theirs";
  ASSERT_TRUE(QDir().mkpath(theirs));
  const QString data = QDir(testenv::programDir()).filePath("data");
  // The program's data folder name becomes a link to a scratch folder.
  ASSERT_TRUE(QFile::link(theirs, data));
  QString error;
  // While the link still belongs to this user, it counts as an existing data folder and is left as
  // it is.
  EXPECT_EQ(datafolder::makeFirstStartDataFolder(data, testenv::programDir(), &error),
            datafolder::FirstStart::FolderExists);
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  // Gives the link a different owner; that owner is what turns the result into Refused.
  ASSERT_EQ(::lchown(QFile::encodeName(data).constData(), 12345, 12345), 0);
  EXPECT_EQ(datafolder::makeFirstStartDataFolder(data, testenv::programDir(), &error),
            datafolder::FirstStart::Refused);
  // The refusal names the link's path, and the folder behind it stays empty.
  EXPECT_TRUE(error.contains(data)) << error.toStdString();
  EXPECT_TRUE(QDir(theirs).isEmpty());
}

// Uses a splash of its own with no start, to check how it follows other windows being shown and
// hidden.
TEST(Startup, SplashStepsAsideForEveryWindowOfTheStartUpAndComesBack) {
  TfrmSplash splash;
  splash.show();
  QDialog first, second;
  first.show();
  EXPECT_FALSE(splash.isVisible());
  second.show();
  // The second dialog is still up, so hiding the first does not bring the splash back.
  first.hide();
  EXPECT_FALSE(splash.isVisible());
  second.hide();
  // Only once the last dialog is hidden does the splash show again, with its loading text
  // unchanged.
  EXPECT_TRUE(splash.isVisible());
  EXPECT_EQ(splash.pnlSafe->text(), QStringLiteral("Loading Ombrex Solo version 2.7b ... standby"));
}

TEST(Startup, DamagedEngineConfigurationIsReportedAndEndsTheProgram) {
  testenv::makeDataFolder();
  const QString config = QString::fromStdString(dbe::AliasRegistry::configPath());
  ASSERT_EQ(QFileInfo(config).path(), sys::userConfigDir());   // made private
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A section header followed by a line that is not a setting, so the configuration cannot be
  // read.
  file.write("[Alias OMBRX]\nthis line is no setting\n");
  file.close();
  dbe::AliasRegistry::reload();

  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_NE(startup::ProgramStartup(quickStart()), 0);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().at(0).text.contains(QFileInfo(config).fileName()))
      << ui::testing::shownBoxes().at(0).text.toStdString();
  // The start reports the broken configuration without rewriting it, so its size is unchanged.
  EXPECT_EQ(file.size(), QFileInfo(config).size());   // left as it was
}

// An engine configuration that is another user's link is named with its
// owner, and the start goes on without it on the default data folder; the
// link and what it leads to stay as they were.
TEST(Startup, AnEngineConfigurationThatIsAnotherUsersLinkIsNamedAndTheStartGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const QString data = testenv::makeDataFolder();
  const QString config = QString::fromStdString(dbe::AliasRegistry::configPath());
  ASSERT_EQ(QFileInfo(config).path(), sys::userConfigDir());
  const QString outside = testenv::scratchDir() + "/theirs.cfg";
  // Their configuration sets a PATH for the OMBRX alias; that PATH must not be used.
  const QByteArray theirs = "[Alias OMBRX]\nPATH=/srv/theirs\n";
  {
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(theirs);
  }
  ASSERT_TRUE(QFile::link(outside, config));
  // Gives the link another owner, which is what makes the start refuse to follow it.
  ASSERT_EQ(::lchown(QFile::encodeName(config).constData(), 12345, 12345), 0);
  dbe::AliasRegistry::reload();

  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(startup::ProgramStartup(quickStart()), 0);
  EXPECT_EQ(shownTexts(),
            QStringList({"The file " + config +
                         " is not used: it is a link that belongs to user 12345, and another user's link is not "
                         "followed. Remove the link to keep a file of your own there.\n\nThis run goes on without "
                         "it, on the data folder " + data +
                         " with the delivered table passwords; a data folder picked now is kept for this run only."}));
  // The alias in force is the prepared data folder, not the PATH from the linked file.
  EXPECT_EQ(QString::fromStdString(dbe::AliasRegistry::path("OMBRX")), data);
  EXPECT_EQ(QFileInfo(config).symLinkTarget(), outside);
  EXPECT_EQ(testenv::fileBytes(outside), theirs);
}

TEST(Startup, BuiltProgramMakesItsDataFolderOnAFreshProgramFolder) {
  const QString program = testenv::buildDir() + "/ombrx";
  if (!QFile::exists(program)) GTEST_SKIP() << "ombrx is not built in " << testenv::buildDir().toStdString();
  const QString home = testenv::scratchDir() + "/fresh";
  ASSERT_TRUE(QDir().mkpath(home));

  QProcess ombrx;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("OMBREX_HOME", home);
  // With OMBREX_SHARE unset, the delivered data has to be found next to the built program.
  env.remove("OMBREX_SHARE");   // the delivered files beside the built program
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("OMBREX_QUIT_AFTER_SHOW", "1");
  ombrx.setProcessEnvironment(env);
  ombrx.start(program, {});
  ASSERT_TRUE(ombrx.waitForFinished(60000)) << ombrx.readAllStandardError().toStdString();
  EXPECT_EQ(ombrx.exitCode(), 0) << ombrx.readAllStandardError().toStdString();
  EXPECT_EQ(aliasFolder(), home + "/data");
  EXPECT_TRUE(QFile::exists(home + "/data/CONTACT.DB"));
  // The sample letter is placed in the fresh home next to the data folder.
  EXPECT_TRUE(QFile::exists(home + "/survey.rtf"));
}

TEST(Startup, BrowsePutsTheChosenFilesFolderIntoTheDialog) {
  const QString data = testenv::makeDataFolder();
  TfrmDBNotFound dialog;
  // DataFolder is set before show, and the edit field shows it as given.
  dialog.DataFolder = "/nowhere";
  dialog.show();
  EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("/nowhere"));
  // Queues the file name that the next file dialog returns, so pressing the button picks a table
  // inside the prepared folder.
  ui::testing::setNextFileName(data + "/CONTACT.DB");
  dialog.SpeedButton1->click();
  ASSERT_EQ(ui::testing::shownDialogs().size(), 1);
  EXPECT_EQ(ui::testing::shownDialogs().at(0).caption, QStringLiteral("Location of Ombrex Solo 97 files"));
  // The file dialog opens on the current folder with contact.db appended.
  EXPECT_EQ(ui::testing::shownDialogs().at(0).dir, QStringLiteral("/nowhere/contact.db"));
  // The edit field gets the chosen file's folder with a trailing "/". OK stores it in DataFolder
  // without the slash.
  EXPECT_EQ(dialog.Edit1->text(), data + "/");
  dialog.btOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.DataFolder, data);
}
