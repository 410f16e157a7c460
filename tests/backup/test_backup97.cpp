// The older backup program: its start-up check, three archives restored into
// the folders configured now, its end messages and stamp, exclusive use for
// restores only, and hostile archives.
#include "BackupFixture.h"
#include "backup/Backgen97.h"
#include "core/noDBfind.h"
#include "platform/dbe/Alias.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <sys/stat.h>

using backuptest::boxTexts;
using backuptest::readFile;
using backuptest::tableRows;
using backuptest::tree;
using backuptest::writeFile;

namespace {

// The end messages a finished or empty run shows; tests compare them with the texts of the boxes
// that were shown.
const QString kComplete = QStringLiteral("Process complete.");
const QString kNothing = QStringLiteral("Nothing to do.");
// Filled by arg with the data folder first and the engine's configuration path second, as in the
// expectation of the first test.
const QString kLatLong = QStringLiteral(
    "Could not find the LATLONG.DB database in the %1 folder. Check the OMBRX alias in %2: its PATH names the data "
    "folder.");

// The engine's configuration file, which kLatLong names as the place to check the OMBRX alias.
QString engineConfig() { return QString::fromStdString(dbe::AliasRegistry::configPath()); }

QString aliasFolder() {
  // Reloaded before reading, so the path returned is the one the checks saved rather than what
  // this process last held in memory.
  dbe::AliasRegistry::reload();
  return QString::fromStdString(dbe::AliasRegistry::path("OMBRX"));
}

// Runs `act` on the data-folder dialog the first time it is up and cancels
// it any later time; counts the times. Deleting the timer ends the watch.
QTimer* whenFolderDialogOpens(int* count, std::function<void(TfrmDBNotFound&)> act) {
  // Parented to the application so it lives until deleted. It polls because the dialog is modal:
  // the test's own code is blocked until it closes, but timers still fire in the dialog's event
  // loop.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [count, act] {
    if (auto* dialog = qobject_cast<TfrmDBNotFound*>(QApplication::activeModalWidget())) {
      // A dialog stays up across many 10 ms ticks; the property marks it so that one showing is
      // counted once.
      if (dialog->property("seen").toBool()) return;
      dialog->setProperty("seen", true);
      // Only the first showing runs `act`. Any later one is cancelled and still counted, so a
      // second question shows up as a count of 2, not as a hang.
      if (++*count == 1) act(*dialog);
      else dialog->btCancel->click();
    }
  });
  timer->start();
  return timer;
}

// Names in the order the archive lists them. A listing that fails records a test failure and
// returns an empty list, so any comparison made with it fails too.
QStringList memberNames(const QString& zipPath) {
  std::vector<archive::Member> members;
  EXPECT_TRUE(archive::listMembers(zipPath, members).ok());
  QStringList names;
  for (const auto& m : members) names << m.name;
  return names;
}

TEST(OlderStartup, AMissingAliasIsMadeOnTheProgramsDataFolderAndLatLongOnlyWarns) {
  const QString data = testenv::makeDataFolder();
  ASSERT_TRUE(QFile::remove(data + "/LATLONG.DB"));
  // Two OK answers are queued, one for each pass of the check. Each box takes the next queued
  // answer in order.
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_TRUE(backgen97::RunStartupChecks97());
  // With no alias defined, the check creates OMBRX on the folder that makeDataFolder made.
  EXPECT_EQ(aliasFolder(), data);
  // Two passes, one warning each.
  EXPECT_EQ(boxTexts(), (QStringList{kLatLong.arg(data, engineConfig()), kLatLong.arg(data, engineConfig())}));
}

TEST(OlderStartup, AMissingContactTableAsksForTheFolderOnce) {
  const QString data = testenv::makeDataFolder();
  const QString elsewhere = testenv::makeDataFolder(testenv::scratchDir() + "/elsewhere");
  dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
  dbe::AliasRegistry::save();
  ASSERT_TRUE(QFile::remove(data + "/CONTACT.DB"));

  int shown = 0;
  // Cancelling the folder question makes the start-up check fail. The count shows it was asked
  // once, not again on a later pass.
  QTimer* watch = whenFolderDialogOpens(&shown, [](TfrmDBNotFound& d) { d.btCancel->click(); });
  EXPECT_FALSE(backgen97::RunStartupChecks97());
  EXPECT_EQ(shown, 1);
  // Deleting the first watch leaves the second one alone to count the showings of the next run.
  delete watch;

  // A folder chosen there is kept; the second pass asks nothing.
  shown = 0;
  whenFolderDialogOpens(&shown, [&elsewhere](TfrmDBNotFound& d) {
    d.Edit1->setText(elsewhere);
    d.btOK->click();
  });
  // Choosing `elsewhere` and pressing OK lets the check pass, and the alias is then saved on that
  // folder.
  EXPECT_TRUE(backgen97::RunStartupChecks97());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(aliasFolder(), elsewhere);
}

class OlderBackup : public backuptest::BackupRun {
 protected:
  // The shared window of the fixture, built for the older program.
  std::unique_ptr<Tfrmbackmain> window97() { return window(backgen97::Obbackup97Program()); }
  // Answers the boxes in order with the given buttons; the texts shown.
  QStringList pressOKAnswering(Tfrmbackmain& w, const QList<int>& answers) {
    // Boxes are cleared first, so the list returned holds only those shown by this OK. The answers
    // must be queued before the click, because each box blocks until it is answered.
    ui::testing::clearShownBoxes();
    for (int a : answers) ui::testing::setNextAnswer(a);
    w.btOKClick();
    return boxTexts();
  }
};

TEST_F(OlderBackup, ThreeArchivesRestoreIntoTheFoldersConfiguredNow) {
  // The text file sits in a form folder but is no form; the member list of forms97.zip below shows
  // it is left out.
  writeFile(scratch + "/forms/fit/notes.txt", "not a form");
  const QStringList contacts = tableRows(*db, "CONTACT.DB");
  const auto letters = tree(scratch + "/letters");
  {
    auto w = window97();
    EXPECT_EQ(w->windowTitle(), "Ombrex Solo 97 Backup and Restore");
    ASSERT_NE(w->CBSLetters, nullptr);
    // Every box starts ticked; the restore side is disabled until Restore is chosen.
    EXPECT_TRUE(w->CBSdata->isChecked() && w->CBSforms->isChecked() && w->CBSLetters->isChecked());
    EXPECT_TRUE(w->CBrdata->isChecked() && w->CBrforms->isChecked() && w->CBRletters->isChecked());
    EXPECT_FALSE(w->GroupBox1->isEnabled());
    EXPECT_EQ(pressOK(*w, 1), QStringList{backuptest::backedUpTo(target)});
  }
  // A full backup stamps today's date.
  EXPECT_EQ(dateBackup(), QDate::currentDate());
  // Every archive names the installation it was written in.
  EXPECT_EQ(memberNames(target + "/forms97.zip"),
            (QStringList{".installation", "forms/FITNESS/intro.frm", "forms/LEADS/offer.frm"}));
  EXPECT_EQ(memberNames(target + "/letter97.zip"), (QStringList{".installation", "letters/FITNESS/Albright.doc",
                                                                "letters/FITNESS/Bell.doc", "letters/LEADS/Harbor.doc"}));
  const QStringList data97 = memberNames(target + "/oback97.zip");
  EXPECT_TRUE(data97.contains("data/CONTACT.DB") && data97.contains("data/user.ini"));
  // Every member of the data archive is either under data/ or is the installation record.
  for (const QString& m : data97) EXPECT_TRUE(m.startsWith("data/") || m == ".installation") << m.toStdString();

  // The alias moves to an empty folder: the data restore lands there.
  const QString moved = scratch + "/moved";
  QDir().mkpath(moved);
  // The alias is moved to an empty folder. The restore must follow it there and leave the old data
  // folder, captured just below, unchanged.
  dbe::AliasRegistry::add("OMBRX", "PARADOX", moved.toStdString());
  const auto oldData = tree(data);
  {
    auto w = window97();
    w->RestoreallradioClick();
    w->CBrdata->setChecked(true);
    EXPECT_EQ(pressOK(*w, 1), QStringList{kComplete});
  }
  dbe::Database& movedDb = dbe::Session::instance().databaseAt(moved.toStdString());
  EXPECT_EQ(tableRows(movedDb, "CONTACT.DB"), contacts);
  EXPECT_EQ(readFile(moved + "/user.ini"), "[Main]\nx=1\n");
  EXPECT_EQ(tree(data), oldData);

  // The databases' folders change: forms and letters land in the new ones.
  {
    // DATABASE.DB of the moved data is rewritten, so each database names new form and letter
    // folders. The old folders are deleted next, so files can only reach the new folders through
    // these rows.
    auto c = movedDb.table("DATABASE.DB");
    c->open();
    for (c->first(); !c->eof(); c->next()) {
      const QString name = QString::fromStdString(c->fieldByName("DB").asString());
      c->edit();
      c->fieldByName("FormPath").setAsString((scratch + "/new/forms/" + name).toStdString());
      c->fieldByName("LetterPath").setAsString((scratch + "/new/letters/" + name).toStdString());
      c->post();
    }
  }
  QDir(scratch + "/letters").removeRecursively();
  QDir(scratch + "/forms").removeRecursively();
  {
    auto w = window97();
    w->RestoreallradioClick();
    w->CBrforms->setChecked(true);
    w->CBRletters->setChecked(true);
    EXPECT_EQ(pressOK(*w, 1), QStringList{kComplete});
  }
  EXPECT_FALSE(QFileInfo::exists(scratch + "/letters") || QFileInfo::exists(scratch + "/forms"));
  EXPECT_EQ(readFile(scratch + "/new/letters/FITNESS/Albright.doc"), letters["fit/Albright.doc"]);
  EXPECT_EQ(readFile(scratch + "/new/letters/LEADS/Harbor.doc"), letters["leads/Harbor.doc"]);
  // Only intro.frm comes back: notes.txt was never archived.
  EXPECT_EQ(tree(scratch + "/new/forms/FITNESS").keys(), QStringList{"intro.frm"});
  EXPECT_EQ(readFile(scratch + "/new/forms/LEADS/offer.frm"), "leads form");
}

TEST_F(OlderBackup, FormsOfTheBuiltInWordProcessorGoInAndASharedFolderGoesInOnce) {
  writeFile(scratch + "/forms/fit/welcome.rtf", "built-in form");
  // LEADS now names FITNESS's folders. The archive holds their files once, under FITNESS, and has
  // no LEADS members.
  setFolders("LEADS", scratch + "/forms/fit", scratch + "/letters/fit");   // shares FITNESS's folders
  {
    auto w = window97();
    EXPECT_EQ(pressOK(*w, 1), QStringList{backuptest::backedUpTo(target)});
  }
  EXPECT_EQ(memberNames(target + "/forms97.zip"),
            (QStringList{".installation", "forms/FITNESS/intro.frm", "forms/FITNESS/welcome.rtf"}));
  EXPECT_EQ(memberNames(target + "/letter97.zip"),
            (QStringList{".installation", "letters/FITNESS/Albright.doc", "letters/FITNESS/Bell.doc"}));

  // Deleted so the restore has to bring the .rtf form back from forms97.zip.
  QFile::remove(scratch + "/forms/fit/welcome.rtf");
  auto w = window97();
  w->RestoreallradioClick();
  w->CBrforms->setChecked(true);
  EXPECT_EQ(pressOK(*w, 1), QStringList{kComplete});
  EXPECT_EQ(readFile(scratch + "/forms/fit/welcome.rtf"), "built-in form");
}

TEST_F(OlderBackup, EachProgramKeepsItsTargetFolderInItsOwnSettingsFile) {
  const struct {
    BackupProgram program;
    QString ini;
  } cases[] = {{ObbackupProgram(), testenv::programDir() + "/OBBACKUP.INI"},
               {backgen97::Obbackup97Program(), testenv::configDir() + "/ombrex/OBBACKUP.INI"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini.toStdString());
    {
      auto w = window(c.program);
      w->edFolder->setText(scratch + "/kept");
      // Closing the window writes the folder to the [Drive] section; the inner scope then destroys
      // the window.
      w->close();
    }
    EXPECT_TRUE(readFile(c.ini).contains("[Drive]\nFolder=" + (scratch + "/kept").toUtf8())) << readFile(c.ini).constData();
    // A window built afresh reads the folder back from that file.
    auto again = std::make_unique<Tfrmbackmain>(c.program);
    EXPECT_EQ(again->edFolder->text(), scratch + "/kept");
    // Removed so no remembered folder carries over into later tests.
    QFile::remove(c.ini);
  }
}

TEST_F(OlderBackup, EndMessagesAndTheStampFollowWhatWasDone) {
  // A known old stamp, so each step below can show whether it changed the stamp.
  ASSERT_TRUE(backgen::StampBackup(*db, QDateTime(QDate(2020, 1, 2), QTime(10, 0))));
  auto w = window97();
  // Forms only: written, not stamped.
  w->BackallRadioClick();
  w->CBSforms->setChecked(true);
  // A backup of forms only writes forms97.zip but leaves the stamp at 2020-01-02.
  EXPECT_EQ(pressOKAnswering(*w, {ui::IdOk}), QStringList{backuptest::backedUpTo(target)});
  EXPECT_TRUE(QFileInfo::exists(target + "/forms97.zip"));
  EXPECT_EQ(dateBackup(), QDate(2020, 1, 2));
  // Nothing ticked.
  w->BackallRadioClick();
  // Pressing Backall again leaves no box ticked, so OK has nothing to do.
  EXPECT_EQ(pressOKAnswering(*w, {ui::IdOk}), QStringList{kNothing});
  // Nothing there to archive.
  setFolders("FITNESS", "", "");
  setFolders("LEADS", "", "");
  w->CBSLetters->setChecked(true);
  EXPECT_EQ(pressOKAnswering(*w, {ui::IdOk}), QStringList{kNothing});
  // A data backup to a folder that cannot be written.
  w->RBBackupAllClick();
  w->edFolder->setText(backuptest::unwritableFolder(scratch + "/ro", "old"));
  // The write error is the only box shown, and the stamp stays at 2020-01-02.
  EXPECT_EQ(pressOKAnswering(*w, {ui::IdOk}), QStringList{"Zip file write error!  Possible hardware problem."});
  EXPECT_EQ(dateBackup(), QDate(2020, 1, 2));

  // A missing data archive: Cancel skips that step only.
  w->edFolder->setText(target);
  w->RBRestoreAllClick();
  QFile::remove(scratch + "/forms/fit/intro.frm");
  setFolders("FITNESS", scratch + "/forms/fit", scratch + "/letters/fit");
  // No data or letters archive was written in this test (the data backup failed, and only forms
  // were backed up). Cancel answers each missing-disk prompt, and OK answers the summary naming
  // both steps left undone.
  const QStringList shown = pressOKAnswering(*w, {ui::IdCancel, ui::IdCancel, ui::IdOk});
  EXPECT_EQ(shown, (QStringList{"Backup file OBACK97.ZIP not found.\nPlease insert the backup data disk.",
                                "Backup letters (letter97.zip) not found on this disk.\nPlease put in the backup letters disk.",
                                "Not completed: data, letters."}));
  // intro.frm was deleted above and is back from forms97.zip, so the forms step ran between the
  // two skipped steps.
  EXPECT_EQ(readFile(scratch + "/forms/fit/intro.frm"), "fitness form");   // the forms step ran
}

// With no form or letter folder named, the set holds no forms or letters
// archive, and "Restore all" asks for none.
TEST_F(OlderBackup, RestoreAllAsksForNoArchiveItsSetCannotHold) {
  setFolders("FITNESS", "", "");
  setFolders("LEADS", "", "");
  auto w = window97();
  w->RBBackupAllClick();
  EXPECT_EQ(pressOKAnswering(*w, {ui::IdOk}), QStringList{backuptest::backedUpTo(target)});
  // Only the data archive is written when no forms or letters folder is named.
  EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"oback97.zip"});
  w->RBRestoreAllClick();
  // The restore then finishes with no missing-disk prompt.
  EXPECT_EQ(pressOKAnswering(*w, {ui::IdOk}), QStringList{kComplete});
}

TEST_F(OlderBackup, OnlyRestoresNeedTheTablesToThemselves) {
  const QStringList contacts = tableRows(*db, "CONTACT.DB");
  // Another process holds CONTACT.DB open. A backup is still allowed, but a restore is refused
  // before anything in the data folder changes.
  testenv::Child other = backuptest::holdTable(data, "CONTACT.DB");
  auto w = window97();
  EXPECT_TRUE(w->btOK->isEnabled());
  EXPECT_EQ(pressOK(*w, 1), QStringList{backuptest::backedUpTo(target)});   // the backup goes ahead

  w->RBRestoreAllClick();
  const auto before = tree(data);
  const QStringList shown = pressOK(*w, 1);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Cannot get exclusive access to the Ombrex database files."));
  EXPECT_EQ(tree(data), before);
  // Ending that process releases the table for the restore below.
  other.kill();

  {
    auto c = testenv::openTable(*db, "CONTACT.DB");
    c->first();
    // One contact is deleted, so the equality with `contacts` after the restore proves the rows
    // came back.
    c->deleteRecord();
  }
  w->Restoreallradio->click();
  w->CBrdata->setChecked(true);
  EXPECT_EQ(pressOK(*w, 1), QStringList{kComplete});
  EXPECT_EQ(tableRows(*db, "CONTACT.DB"), contacts);
}

TEST_F(OlderBackup, HostileArchivesAreRefused) {
  QDir().mkpath(target);
  struct Case {
    const char* archive;
    QString member;
    unsigned type;
  };
  // Each case is a one-member archive. The member has an absolute path, climbs out with "..", is a
  // link (S_IFLNK in the type), or is a script in a form folder.
  const Case cases[] = {{backgen97::kDataArchive, "/tmp/ombrex-abs.txt", 0},
                        {backgen97::kDataArchive, "data/../../x", 0},
                        {backgen97::kDataArchive, "data/CONTACT.DB", S_IFLNK},
                        {backgen97::kLettersArchive, "letters/../x", 0},
                        {backgen97::kFormsArchive, "forms/FITNESS/run.sh", 0}};
  const auto dataBefore = tree(data);
  const auto lettersBefore = tree(scratch + "/letters");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member.toStdString());
    backuptest::writeRawArchive(target + "/" + c.archive, {{c.member, "/etc/passwd", c.type}});
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    const QString name = QString::fromLatin1(c.archive);
    // The restore routine matching the archive's name is called directly. Each must fail with
    // exactly one box that starts with the archive's message.
    const auto r = name == backgen97::kDataArchive      ? backgen97::RestoreData97(*db, target, {})
                   : name == backgen97::kLettersArchive ? backgen97::RestoreLetters97(*db, target, {})
                                                        : backgen97::RestoreForms97(*db, target, {});
    EXPECT_EQ(r, backgen::StepResult::Failed);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith("The backup file ")) << boxTexts()[0].toStdString();
    // Refusal means nothing changed in the data or letter folders, and nothing was written at the
    // absolute or escaped path.
    EXPECT_EQ(tree(data), dataBefore);
    EXPECT_EQ(tree(scratch + "/letters"), lettersBefore);
    EXPECT_FALSE(QFile::exists("/tmp/ombrex-abs.txt") || QFile::exists(scratch + "/x"));
  }
}

}  // namespace
