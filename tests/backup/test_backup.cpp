// The backup program: what goes into the archives, round trips through the
// window, failed and aborted runs, exclusive use, and hostile archives.
#include "BackupFixture.h"
#include "Child.h"
#include "DataFolder.h"
#include "FullFolder.h"
#include "Tables.h"
#include "backup/Backgen.h"
#include "backup/Backgen97.h"
#include "backup/Backmain.h"
#include "backup/Progress.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using backuptest::readFile;
using backuptest::tableRows;
using backuptest::tree;
using backuptest::writeFile;

namespace {

using backuptest::backedUpTo;
using backuptest::boxTexts;
using backuptest::holdTable;
using backuptest::otherProgramOpens;
using BackupRun = backuptest::BackupRun;

// The texts of the message boxes, compared exactly or by prefix against what the window shows.
const QString kComplete = QStringLiteral("Process complete.");
const QString kWriteError = QStringLiteral("Zip file write error!  Possible hardware problem.");
const QString kReadError = QStringLiteral("Zip file read error!  Backup files are corrupt.");
const QString kAborting = QStringLiteral("Aborting at next opportunity. The backup/restore will be unusable.");
const QString kExclusive = QStringLiteral("Exclusive access to the database files is needed in order to make a good backup/restore.");

TEST(BackupMembers, PartialAndWholeFolderLists) {
  const QString folder = testenv::scratchDir() + "/members";
  for (const char* name : {"Contact.DB", "EVENT.db", "contact.PX", "CITIES.DB", "LATLONG.DB", "bitmaps.db",
                           "user.ini", "USERS.TXT", "notes.txt", "Sales.RPT", "letter.Dot", "qbe", "files2.dat",
                           "OMBRX.LCK", "EVENT.db-journal", "SAFE/CONTACT.DB", "SAFE/user.ini"})
    writeFile(folder + "/" + name, name);
  // Without the whole-folder switch, CITIES.DB, LATLONG.DB, bitmaps.db and notes.txt are left out.
  // In both lists the lock file, the journal and anything in a subfolder are left out. Sorting is
  // case-sensitive, so "Sales.RPT" and "USERS.TXT" come before "contact.PX".
  EXPECT_EQ(backgen::DataFilesToBackUp(folder, false),
            (QStringList{"Contact.DB", "EVENT.db", "Sales.RPT", "USERS.TXT", "contact.PX", "files2.dat", "letter.Dot",
                         "qbe", "user.ini"}));
  EXPECT_EQ(backgen::DataFilesToBackUp(folder, true),
            (QStringList{"CITIES.DB", "Contact.DB", "EVENT.db", "LATLONG.DB", "Sales.RPT", "USERS.TXT", "bitmaps.db",
                         "contact.PX", "files2.dat", "letter.Dot", "notes.txt", "qbe", "user.ini"}));
  // The pattern count is pinned, so adding or dropping a pattern fails here.
  EXPECT_EQ(backgen::PartialPatterns().size(), 42);

  // Two databases sharing a letter folder: one copy, under the first.
  writeFile(folder + "/shared/a.doc", "a");
  writeFile(folder + "/Forms1/f.frm", "f");
  // "forms1" differs in case from the existing "Forms1", so on a case-sensitive disk TWO has no
  // forms. The shared letter folder is taken once, under ONE. THREE has no forms folder and a
  // missing letters folder and adds nothing. ONE's letters come before its forms.
  const auto items = backgen::FormsAndLettersItems({{"ONE", folder + "/Forms1", folder + "/shared"},
                                                    {"TWO", folder + "/forms1", folder + "/shared"},
                                                    {"THREE", "", folder + "/missing"}});
  QStringList members;
  for (const auto& item : items) members << item.member;
  EXPECT_EQ(members, (QStringList{"letters/ONE/a.doc", "forms/ONE/f.frm"}));
}

// A folder typed as a person types it: "~/obk" is in the user's home,
// whatever folder the program runs in, for both backup programs; a relative
// folder is refused naming the full folder it would have meant.
TEST_F(BackupRun, ATypedHomeFolderIsTheUsersHomeAndARelativeOneIsRefused) {
  const QString home = scratch + "/home";
  const QString obk = home + "/obk";
  QDir().mkpath(home);
  for (const char* work : {"work1", "work2"}) QDir().mkpath(scratch + "/" + work);
  // HOME points at scratch/home, so "~" means that folder. The Restore guard puts HOME and the
  // working folder back, even when an ASSERT leaves the test early.
  const QByteArray oldHome = qgetenv("HOME");
  const QString oldCurrent = QDir::currentPath();
  qputenv("HOME", QFile::encodeName(home));
  struct Restore {
    QByteArray home;
    QString current;
    ~Restore() {
      qputenv("HOME", home);
      QDir::setCurrent(current);
    }
  } restore{oldHome, oldCurrent};
  // Ctrl+A selects the whole text so the typed folder replaces it rather than adding to it.
  const auto typeFolder = [](Tfrmbackmain& w, const QString& folder) {
    w.edFolder->setFocus();
    QTest::keyClick(w.edFolder, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.edFolder, folder);
  };

  ASSERT_TRUE(QDir::setCurrent(scratch + "/work1"));
  for (BackupProgram program : {ObbackupProgram(), backgen97::Obbackup97Program()}) {
    SCOPED_TRACE(program.title);
    auto w = window(program);
    typeFolder(*w, "~/obk");
    EXPECT_EQ(pressOK(*w, 1), QStringList{backedUpTo(obk)});
    // After the run the edit box shows the expanded full folder, not "~/obk".
    EXPECT_EQ(w->edFolder->text(), obk);
  }
  QStringList written = QDir(obk).entryList(QDir::Files | QDir::Hidden);
  written.sort();
  EXPECT_EQ(written, (QStringList{"forms97.zip", "letter97.zip", "oback97.zip", "obback.zip", "obfrms.zip"}));
  // The empty working folder shows that "~" was not taken as a folder name relative to it.
  EXPECT_TRUE(QDir(scratch + "/work1").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

  // Restored from another working folder, typed the same way.
  const QStringList contacts = tableRows(*db, "CONTACT.DB");
  {
    auto c = testenv::openTable(*db, "CONTACT.DB");
    c->first();
    c->deleteRecord();
  }
  ASSERT_TRUE(QDir::setCurrent(scratch + "/work2"));
  {
    auto w = window();
    w->RBRestoreAllClick();
    // Typed as two runs of keys, "~" then "/obk", and still expanded as one folder.
    typeFolder(*w, "~");
    QTest::keyClicks(w->edFolder, "/obk");
    EXPECT_EQ(pressOK(*w, 1), QStringList{kComplete});
  }
  EXPECT_EQ(tableRows(*db, "CONTACT.DB"), contacts);

  // A relative folder: refused, with the folder it would have been; nothing
  // is written and the typed text is selected for the correction.
  for (bool backup : {true, false}) {
    auto w = window();
    if (!backup) w->RBRestoreAllClick();
    typeFolder(*w, "obk");
    // The box names the current working folder, work2, joined with the typed text.
    EXPECT_EQ(pressOK(*w, 1),
              QStringList{"'obk' is not a full folder: here it would mean " + scratch +
                          "/work2/obk.  Type the folder from \"/\", or from \"~/\" for a folder in your home folder."});
    // Pending events are processed first, so focus and selection are checked after they take
    // effect.
    QApplication::processEvents();
    EXPECT_EQ(w->focusWidget(), w->edFolder);
    EXPECT_EQ(w->edFolder->selectedText(), "obk");
  }
  EXPECT_TRUE(QDir(scratch + "/work2").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(BackupRun, BackupAllThenRestoreAllBringsEverythingBack) {
  const QStringList contacts = tableRows(*db, "CONTACT.DB");
  const QStringList events = tableRows(*db, "EVENT.DB");
  const auto letters = tree(scratch + "/letters");
  const auto forms = tree(scratch + "/forms");
  {
    auto w = window();
    EXPECT_TRUE(w->btOK->isEnabled());
    // The remembered folder is selected: typing replaces it.
    EXPECT_EQ(w->edFolder->selectedText(), target);
    EXPECT_EQ(pressOK(*w, 1), QStringList{backedUpTo(target)});
  }
  // A successful backup stamps DateBackup in SETTINGS.DB with today's date.
  EXPECT_EQ(dateBackup(), QDate::currentDate());
  EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), (QStringList{"obback.zip", "obfrms.zip"}));
  std::vector<archive::Member> members;
  ASSERT_TRUE(archive::listMembers(target + "/obback.zip", members).ok());
  QStringList names;
  for (const auto& m : members) names << m.name;
  EXPECT_TRUE(names.contains("CONTACT.DB") && names.contains("user.ini") && names.contains("sales.rpt"));
  // CITIES.DB is one of the files a partial backup leaves out, and the lock file is never
  // archived.
  EXPECT_FALSE(names.contains("CITIES.DB") || names.contains("OMBRX.LCK"));

  // Changes, deletions and additions.
  {
    auto c = testenv::openTable(*db, "CONTACT.DB");
    c->first();
    c->deleteRecord();
    // The edit applies to whichever record the cursor is on after the delete.
    c->edit();
    c->fieldByName("LastName").setAsString("Changed");
    c->post();
  }
  writeFile(data + "/user.ini", "changed");
  QFile::remove(data + "/sales.rpt");
  writeFile(scratch + "/letters/fit/Albright.doc", "changed");
  QFile::remove(scratch + "/letters/leads/Harbor.doc");
  QFile::remove(scratch + "/forms/fit/intro.frm");
  ASSERT_NE(tableRows(*db, "CONTACT.DB"), contacts);

  auto w = window();
  w->RBRestoreAllClick();
  // Choosing Restore all ticks both the data and the forms boxes.
  EXPECT_TRUE(w->CBrdata->isChecked() && w->CBrforms->isChecked());
  EXPECT_EQ(pressOK(*w, 1), QStringList{kComplete});
  EXPECT_EQ(tableRows(*db, "CONTACT.DB"), contacts);
  EXPECT_EQ(tableRows(*db, "EVENT.DB"), events);
  EXPECT_EQ(readFile(data + "/user.ini"), "[Main]\nx=1\n");
  EXPECT_EQ(readFile(data + "/sales.rpt"), "report");
  EXPECT_EQ(tree(scratch + "/letters"), letters);
  EXPECT_EQ(tree(scratch + "/forms"), forms);
  // No staging folder or journal is left in the data folder.
  EXPECT_TRUE(QDir(data).entryList(QStringList{".ob*", "*-journal"}, QDir::AllEntries | QDir::Hidden).isEmpty());

  // The contact table stays held until the backup program has ended.
  EXPECT_EQ(otherProgramOpens(data, "CONTACT.DB"), 1);
  w.reset();
  EXPECT_EQ(otherProgramOpens(data, "CONTACT.DB"), 0);
}

// A backup folder on a full disk: each step that fails says the disk is full
// and names the folder, not a hardware problem nor the data folder's disk:
// whether nothing fits, or the copy of a table fills it partway.
TEST_F(BackupRun, AFullDiskIsNamedWithItsFolder) {
  // Two cases: no room at all, and 48 KiB of room.
  for (const qint64 room : {qint64(0), qint64(48 * 1024)}) {
    SCOPED_TRACE(room);
    testenv::FullFolder disk(QString(), room);
    SKIP_WITHOUT_FULL_FOLDER(disk);
    auto w = window();
    w->edFolder->setText(disk.path());
    // With some room the small forms archive fits once the data step has let go of its copies.
    const QStringList shown = pressOK(*w, room == 0 ? 3 : 2);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), room == 0 ? QStringLiteral("Not completed: data files, letters/forms.")
                                      : QStringLiteral("Not completed: data files."));
    // Every box except the final summary must be a disk-full box naming the test folder.
    for (const QString& box : shown.mid(0, shown.size() - 1))
      EXPECT_TRUE(box.startsWith(QStringLiteral("The disk is full: the folder ") + disk.path() +
                                 QStringLiteral(" takes nothing more, and the work on the backup file ")))
          << box.toStdString();
  }
}

// A full disk is told by the system's error number, whatever the detail
// says: named with the folder holding what could not be written (a work
// folder of the programs standing for the folder it is in), else with the
// archive's folder.
TEST(BackupMessages, AFullDiskIsToldByItsErrorNumber) {
  const QString full = QStringLiteral(
      "The disk is full: the folder %1 takes nothing more, and the work on the backup file obback.zip could not be "
      "finished.  Make room on that disk and try again.");
  const QString detail = QStringLiteral("Cannot write it: words of any kind.");
  // ENOSPC with no path names the archive's folder, /backup. EDQUOT counts as full too. A path
  // inside a work folder (.obbackup-… or .obrestore-…) names the folder that holds the work
  // folder. Another path names its own folder. EIO falls back to the hardware text. No error
  // number shows the detail unchanged.
  const struct {
    archive::Status status;
    int err;
    QString where;
    QString shown;
  } cases[] = {
      {archive::Status::WriteError, ENOSPC, QString(), full.arg("/backup")},
      {archive::Status::Failed, EDQUOT, "/backup/.obbackup-7-Ab12Cd/.installation", full.arg("/backup")},
      {archive::Status::Failed, ENOSPC, "/data/.obrestore-7-Ab12Cd/letters", full.arg("/data")},
      {archive::Status::Failed, ENOSPC, "/data/letters/fit/a.doc", full.arg("/data/letters/fit")},
      {archive::Status::WriteError, EIO, "/data/letters/fit/a.doc", kWriteError},
      {archive::Status::Failed, 0, QString(), detail},
  };
  for (const auto& c : cases) {
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    backgen::ShowZipFailure(archive::Result::failure(c.status, detail, c.err, c.where), "/backup/obback.zip");
    EXPECT_EQ(boxTexts(), QStringList{c.shown}) << c.err << " " << c.where.toStdString();
  }
}

TEST_F(BackupRun, AFailedOrAbortedRunKeepsThePreviousArchiveAndStampsNothing) {
  {
    auto w = window();
    ASSERT_EQ(pressOK(*w, 1), QStringList{backedUpTo(target)});
  }
  // A fixed stamp, so the later checks can show that failed or aborted runs leave it alone.
  ASSERT_TRUE(backgen::StampBackup(*db, QDateTime(QDate(2020, 1, 2), QTime(10, 0))));
  const QByteArray oldData = readFile(target + "/obback.zip");

  {
    SCOPED_TRACE("a write failing midway");
    // Makes the archive writer fail partway. The hook is reset to -1 at once so the runs after it
    // are not affected.
    archive::testing::failWriteAfter(1000);
    auto w = window();
    EXPECT_EQ(pressOK(*w, 2), (QStringList{kWriteError, "Not completed: data files."}));
    archive::testing::failWriteAfter(-1);
  }
  {
    SCOPED_TRACE("abort in the data step");
    QFile::remove(target + "/obfrms.zip");
    auto w = window();
    // Queued for the event loop, so the click on the progress window's BitBtn1 lands while the run
    // is under way. The only box is kAborting.
    QTimer::singleShot(0, w.get(), [&w] { w->frmprogress->BitBtn1->click(); });
    EXPECT_EQ(pressOK(*w, 1), QStringList{kAborting});
    // After the abort the window and its OK button are usable again.
    EXPECT_TRUE(w->btOK->isEnabled() && w->isEnabled());
  }
  EXPECT_EQ(readFile(target + "/obback.zip"), oldData);
  // The letters step did not run after the abort.
  EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"obback.zip"});
  EXPECT_EQ(dateBackup(), QDate(2020, 1, 2));

  {
    SCOPED_TRACE("a target that cannot be written");
    const QString ro = backuptest::unwritableFolder(scratch + "/ro", oldData);
    auto w = window();
    w->edFolder->setText(ro);
    EXPECT_EQ(pressOK(*w, 1), QStringList{kWriteError});
    // Under root the folder is the /proc path, which holds no archives to compare.
    if (ro.startsWith(scratch)) {
      EXPECT_EQ(readFile(ro + "/obback.zip"), oldData);
      EXPECT_EQ(QDir(ro).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                (QStringList{"a.zip", "obback.zip"}));
    }
  }
  EXPECT_EQ(dateBackup(), QDate(2020, 1, 2));

  // Nothing ticked: nothing happens.
  auto w = window();
  w->BackallRadioClick();
  // No boxes expected, and the stamp is unchanged.
  EXPECT_TRUE(pressOK(*w, 0).isEmpty());
  EXPECT_EQ(dateBackup(), QDate(2020, 1, 2));
}

TEST_F(BackupRun, AnotherProgramsTablesStopTheRun) {
  {
    testenv::Child other = holdTable(data, "CONTACT.DB");
    // The answer is queued before the window is made, because the exclusive-access box appears
    // while the window is shown.
    ui::testing::setNextAnswer(ui::IdOk);
    auto w = window();
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(kExclusive));
    EXPECT_FALSE(w->canRun());
    // OK asks again while the other program runs, and runs once it has ended.
    const QStringList again = pressOK(*w, 1);
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again[0].startsWith(kExclusive));
    other.kill();
    EXPECT_EQ(pressOK(*w, 1), QStringList{backedUpTo(target)});
    QDir(target).removeRecursively();
  }
  // Free at show, busy at OK: refused, nothing written.
  auto w = window();
  EXPECT_TRUE(w->btOK->isEnabled());
  // The table is taken only after the window passed its check at show, so the check at OK must
  // catch it.
  testenv::Child other = holdTable(data, "EVENT.DB");
  const QStringList shown = pressOK(*w, 1);
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(kExclusive));
  // The refused run left the target folder empty.
  EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  other.kill();

  // Alias missing: the look-up's box, OK disabled.
  dbe::AliasRegistry::remove("OMBRX");
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // Making the window without the alias shows the look-up's box at once.
  auto orphan = window();
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_EQ(boxTexts()[0], "Could not locate the table engine's alias \"OMBRX\". \n\nStart ombrx once: its first start sets up the "
                           "alias and the data folder.");
  EXPECT_FALSE(orphan->btOK->isEnabled());
}

TEST_F(BackupRun, HostileOrDamagedArchivesChangeNothing) {
  // The comma expression creates the target folder and then passes it. The steps are called
  // directly, without the window, with empty progress.
  ASSERT_EQ(backgen::BackupDataFiles(*db, (QDir().mkpath(target), target), false, {}), backgen::StepResult::Done);
  ASSERT_EQ(backgen::BackupFormsAndLetters(*db, target, {}), backgen::StepResult::Done);
  const QByteArray good = readFile(target + "/obback.zip");
  QByteArray flipped = good;
  // One byte of the good archive is altered, so its data no longer checks out.
  flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x55);

  struct Case {
    const char* what;
    bool forms;
    QList<backuptest::RawMember> members;   // empty: `bytes` is the archive
    QByteArray bytes;
    QString box;
  };
  const QString refused = QStringLiteral("The backup file ");
  // Refused archives give a box starting "The backup file ". Damaged ones give kReadError. A
  // member one level below letters/<database>/ is refused as well.
  const QList<Case> cases = {
      {"absolute", false, {{"CONTACT.DB", "x"}, {"/tmp/ombrex-abs.txt", "x"}}, {}, refused},
      {"climbing", false, {{"CONTACT.DB", "x"}, {"../x", "x"}}, {}, refused},
      {"climbing inside", false, {{"a/../../x", "x"}}, {}, refused},
      {"symlink", false, {{"CONTACT.DB", "/etc/passwd", S_IFLNK}}, {}, refused},
      {"lock file", false, {{"user.ini", "x"}, {"OMBRX.LCK", ""}}, {}, refused},
      {"journal", false, {{"CONTACT.DB-journal", "x"}}, {}, refused},
      {"forms climbing", true, {{"letters/FITNESS/a.doc", "x"}, {"letters/../../x", "x"}}, {}, refused},
      {"forms extra level", true, {{"letters/FITNESS/sub/a.doc", "x"}}, {}, refused},
      {"truncated", false, {}, good.left(good.size() / 2), kReadError},
      {"flipped byte", false, {}, flipped, kReadError},
  };
  const auto dataBefore = tree(data);
  const auto lettersBefore = tree(scratch + "/letters");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString archive = target + (c.forms ? "/obfrms.zip" : "/obback.zip");
    if (c.members.isEmpty()) writeFile(archive, c.bytes);
    else backuptest::writeRawArchive(archive, c.members);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    // Each restore step is called directly on the hand-made archive, and must fail with exactly
    // one box.
    const auto result = c.forms ? backgen::RestoreFormsAndLetters(*db, target, {})
                                : backgen::RestoreDataFiles(*db, target, {});
    EXPECT_EQ(result, backgen::StepResult::Failed);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].startsWith(c.box)) << boxTexts()[0].toStdString();
    // Neither the data folder nor the letters change, and nothing lands where a climbing or
    // absolute member points.
    EXPECT_EQ(tree(data), dataBefore);
    EXPECT_EQ(tree(scratch + "/letters"), lettersBefore);
    EXPECT_FALSE(QFile::exists(scratch + "/x") || QFile::exists(testenv::scratchDir() + "/../x") ||
                 QFile::exists("/tmp/ombrex-abs.txt"));
  }
}

TEST_F(BackupRun, TheBuiltProgramsStartWithOKEnabledOnceTheMainProgramHasClosedItsTables) {
  // Saves the alias registry so the separately started programs can find the data folder.
  dbe::AliasRegistry::save();
  { auto contact = testenv::openTable(*db, "CONTACT.DB"); }   // opened and closed, as the main program leaves it
  for (const char* name : {"obbackup", "obbackup97"}) {
    SCOPED_TRACE(name);
    const QString program = testenv::buildDir() + "/" + name;
    ASSERT_TRUE(QFileInfo::exists(program));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process so it ends by itself after showing. It must then finish within 30
    // seconds with exit code 0, and its stderr is printed on failure.
    env.insert("OMBREX_QUIT_AFTER_SHOW", "1");
    p.setProcessEnvironment(env);
    p.start(program, {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
}

}  // namespace
