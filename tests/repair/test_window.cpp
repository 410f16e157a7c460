// The repair window: its start, the probe for other programs, the run over
// all tables with Abort, the log page, and its backdrop and progress bars.
#include "RepairFixture.h"

#include "PdfText.h"
#include "PlantedLink.h"
#include "core/Utility.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/dbe/Maintenance.h"
#include "repair/Bdeutil.h"
#include "repair/DpGrdBck.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>

#include <algorithm>

using namespace repairtest;

TEST_F(RepairTest, OpensOnTheFirstTableWithItsFactsAndSizes) {
  // A table named in lower case, a file that is no table, and work tables in the work folder.
  ASSERT_TRUE(QFile::copy(path("SELECT.DB"), path("aardvark.db")));
  QFile(path("notes.txt")).open(QIODevice::WriteOnly);
  QDir().mkpath(path("REPAIR"));
  ASSERT_TRUE(QFile::copy(path("CITIES.DB"), path("REPAIR/KEYVIOL.DB")));

  repair::TfrmMain& f = window();
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  QStringList listed;
  for (int i = 0; i < f.tableCombo->count(); ++i) listed << f.tableCombo->itemText(i);
  QStringList expected = QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files);   // any case
  std::sort(expected.begin(), expected.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(listed.first(), QStringLiteral("aardvark.db"));
  EXPECT_FALSE(listed.contains(QStringLiteral("KEYVIOL.DB")));
  EXPECT_EQ(f.tableCombo->currentIndex(), 0);

  choose(QStringLiteral("CONTACT.DB"));
  EXPECT_EQ(f.TableLocEdit->text(), path("CONTACT.DB"));
  EXPECT_EQ(f.lblName->text(), QStringLiteral("CONTACT.* size:"));
  EXPECT_EQ(f.lblFileSize->text(), QString::number(QFileInfo(path("CONTACT.DB")).size()));
  const dbe::TableFacts facts = dbe::Maintenance::facts(path("CONTACT.DB").toStdString());
  EXPECT_EQ(f.FieldsLB->text(), QString::number(facts.fieldCount));
  EXPECT_EQ(f.RecSizeLB->text(), QString::number(facts.recordSize));
  EXPECT_EQ(f.CodePageLB->text(), QStringLiteral("65001"));
  EXPECT_EQ(f.BlockSizeLB->text(), QString::number(facts.blockSize));
  EXPECT_EQ(f.TabLvlLB->text(), QString::number(facts.formatVersion));

  const QStringList log = f.logLines();
  ASSERT_GE(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("Rebuild program started at ")));
  EXPECT_EQ(log[1], QStringLiteral("Tables are located at %1/").arg(folder));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ombrex Solo Repair Program"));
  for (QPushButton* b : {f.VerifyBtn, f.RebuildBtn, f.btPack, f.btNormalize, f.btDetails}) EXPECT_TRUE(b->isEnabled());
  EXPECT_FALSE(f.btAbort->isVisible());
  EXPECT_FALSE(f.btClearMarks->isVisible());

  // The engine's version.
  ui::testing::setNextAnswer(ui::IdOk);
  QTest::mouseClick(f.Label28, Qt::LeftButton);
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith(QStringLiteral("ENGINE VERSION=")));
  EXPECT_EQ(ui::testing::shownBoxes().last().text.count(QLatin1Char('\n')), 4);

  // The log page and back.
  f.btDetails->click();
  EXPECT_TRUE(f.Panel2->isVisible());
  EXPECT_FALSE(f.Panel1->isVisible());
  ui::testing::setNextAnswer(ui::IdOk);
  f.btClipBoard->click();
  EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("Details copied to the clipboard"));
  f.btDetails->click();
  EXPECT_TRUE(f.Panel1->isVisible());
  EXPECT_FALSE(f.Panel2->isVisible());

  // The log printed: cancelling the print choice prints nothing.
  ui::testing::setNextFileName(QString());
  f.btPrint->click();
  EXPECT_EQ(ui::print::testing::printJobs(), 0);
  const QString pdf = testenv::scratchDir() + QStringLiteral("/log.pdf");
  ui::testing::setNextFileName(pdf);
  f.btPrint->click();
  ASSERT_EQ(ui::print::testing::printJobs(), 1);
  testenv::expectPrintedPages(pdf, testenv::jobPage());
  ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
  const QStringList printed = ui::print::testing::lastPrinted().first().lines();
  ASSERT_GE(printed.size(), 3);
  EXPECT_EQ(printed[0], QStringLiteral("   Ombrex Repair Detail Report"));
  EXPECT_TRUE(printed[1].startsWith(QStringLiteral("   Printed : ")));
  QStringList expectedLines;
  for (const QString& line : f.logLines())
    if (!line.isEmpty()) expectedLines << QStringLiteral("   ") + line;
  EXPECT_EQ(printed.mid(2), expectedLines);
  EXPECT_TRUE(testenv::pdfPages(pdf).join(QString()).contains(QStringLiteral("Ombrex Repair Detail Report")));
}

TEST_F(RepairTest, AContactTableHeldElsewhereDisablesTheActionsAndChangesNothing) {
  testenv::TableHolder holder(folder.toStdString(), tables::kContact);
  ASSERT_TRUE(holder.ready());
  const QString noAccess =
      QStringLiteral("Error: the repair program cannot get exclusive access to the Contact database. ");
  const QString causes = QStringLiteral(
      "Possible causes: (1) a user is running Ombrex somewhere on the network, (2) the network thinks that a Ombrex "
      "file is open (reboot the network to fix) or (3) another app has the files open.");
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  repair::TfrmMain& f = window();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, noAccess);
  EXPECT_EQ(ui::testing::shownBoxes()[1].text, causes);
  EXPECT_EQ(f.logLines().mid(2), (QStringList{noAccess, causes}));
  for (QPushButton* b : {f.VerifyBtn, f.RebuildBtn, f.btPack, f.btNormalize}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(f.btDetails->isEnabled());

  // Another table: Verify and Rebuild come back, Pack and Normalize stay off.
  choose(QStringLiteral("CONTACT.DB"));
  EXPECT_TRUE(f.VerifyBtn->isEnabled());
  EXPECT_TRUE(f.RebuildBtn->isEnabled());
  EXPECT_FALSE(f.btPack->isEnabled());
  EXPECT_FALSE(f.btNormalize->isEnabled());

  const QByteArray before = bytesOf(path("CONTACT.DB"));
  const int first = f.logLines().size();
  f.RebuildBtn->click();
  EXPECT_TRUE(f.MessageLB->text().startsWith(QStringLiteral("Rebuild was not successful. ")));
  EXPECT_GT(f.MessageLB->text().size(), QStringLiteral("Rebuild was not successful. ").size());   // the reason
  EXPECT_EQ(logFrom(first).last(), QStringLiteral("  ") + f.MessageLB->text());
  EXPECT_EQ(bytesOf(path("CONTACT.DB")), before);
  EXPECT_FALSE(QFileInfo::exists(path("REPAIR/Backup.Db")));
  EXPECT_TRUE(f.RebuildBtn->isEnabled());
}

// A contact table whose file is damaged is not one another program holds:
// the start names the damage and leaves Verify and Rebuild on.
TEST_F(RepairTest, AContactTableThatCannotBeReadIsNamedAsDamaged) {
  {
    QFile file(path("CONTACT.DB"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);   // the list of the file's tables, after the file's header
    file.write(QByteArray(4096 - 100, '\x5a'));
  }
  ui::testing::setNextAnswer(ui::IdOk);
  repair::TfrmMain& f = window();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString text = ui::testing::shownBoxes()[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Error: the repair program cannot open the Contact database: ")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(
      "  Its file is damaged; no other program is to blame.  Choose CONTACT.DB, run Verify to see what is wrong and "
      "then Rebuild to mend it.  Pack and Normalize stay off until it opens.")));
  EXPECT_EQ(f.logLines().mid(2), QStringList{text});
  EXPECT_TRUE(f.VerifyBtn->isEnabled());
  EXPECT_TRUE(f.RebuildBtn->isEnabled());
  EXPECT_FALSE(f.btPack->isEnabled());
  EXPECT_FALSE(f.btNormalize->isEnabled());
}

// Another member's link at a table's journal name is no damage: the start
// names the link at the contact table's and whose it is, advising no
// Rebuild, and Verify and Rebuild of a table with one name it too. Nothing is
// read or written through the links, and the tables stay as they were.
TEST_F(RepairTest, AnotherUsersLinkAtATablesJournalIsNamedNotCalledDamage) {
  if (!testenv::PlantedLink::othersCanBePlanted()) GTEST_SKIP() << "links of other users need root to be made here";
  const QByteArray contact = bytesOf(path("CONTACT.DB")), event = bytesOf(path("EVENT.DB"));
  const testenv::PlantedLink contactLink(path("CONTACT.DB-journal"), testenv::LinkTo::AFile);
  const testenv::PlantedLink eventLink(path("EVENT.DB-journal"), testenv::LinkTo::AFile);
  ASSERT_TRUE(contactLink.ok() && eventLink.ok());
  const auto named = [this](const char* table) {
    return QStringLiteral("%1 cannot be opened: %2-journal is a link (the user ")
        .arg(QLatin1String(table), path(QLatin1String(table)));
  };
  ui::testing::setNextAnswer(ui::IdOk);
  repair::TfrmMain& f = window();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString text = ui::testing::shownBoxes()[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Error: the repair program cannot open the Contact database: ") +
                              named("CONTACT.DB")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Its file is damaged"))) << text.toStdString();
  EXPECT_FALSE(f.RebuildBtn->isEnabled());

  choose(QStringLiteral("EVENT.DB"));
  for (QPushButton* button : {f.VerifyBtn, f.RebuildBtn}) {
    const int first = f.logLines().size();
    button->click();
    EXPECT_TRUE(logFrom(first).join(QLatin1Char('\n')).contains(named("EVENT.DB")))
        << logFrom(first).join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(path("REPAIR/Backup.Db")));
  EXPECT_EQ(bytesOf(path("CONTACT.DB")), contact);
  EXPECT_EQ(bytesOf(path("EVENT.DB")), event);
  for (const auto* link : {&contactLink, &eventLink})
    EXPECT_EQ(testenv::fileBytes(link->outside()), testenv::PlantedLink::outsideText());
}

// A contact table that is missing is not called damaged: the engine's reason
// is given, and nothing that needs the table stays on.
TEST_F(RepairTest, AMissingContactTableIsNotCalledDamaged) {
  ASSERT_TRUE(QFile::remove(path("CONTACT.DB")));
  ui::testing::setNextAnswer(ui::IdOk);
  repair::TfrmMain& f = window();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString text = ui::testing::shownBoxes()[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Error: the repair program cannot open the Contact database: ")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("damaged"))) << text.toStdString();
  EXPECT_FALSE(f.btPack->isEnabled());
  EXPECT_FALSE(f.btNormalize->isEnabled());
}

// Before the main program ever ran there is no alias: one box says so and
// how to set it up, and nothing is allowed.
TEST_F(RepairTest, WithoutTheAliasOneBoxSaysHowToSetItUp) {
  dbe::AliasRegistry::remove("OMBRX");
  ui::testing::setNextAnswer(ui::IdOk);
  repair::TfrmMain& f = window();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QStringLiteral("Start ombrx once")))
      << ui::testing::shownBoxes()[0].text.toStdString();
  EXPECT_FALSE(f.VerifyBtn->isEnabled());
  EXPECT_FALSE(f.btPack->isEnabled());
}

namespace {

// Presses Abort while the last table of a run is being verified.
class AbortingWindow : public repair::TfrmMain {
 public:
  void progress(int phase, int percent) override {
    repair::TfrmMain::progress(phase, percent);
    if (tableCombo->currentIndex() == tableCombo->count() - 1 && btAbort->isVisible() && !AbortRequested) {
      EXPECT_FALSE(VerifyBtn->isEnabled());   // no second run can start inside this one
      btAbort->click();
    }
  }
};

}  // namespace

TEST_F(RepairTest, ABoxTheWindowOwnsIsReadable) {
  repair::TfrmMain& f = window();
  QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("ALL tables?"), QMessageBox::Yes | QMessageBox::No, &f);
  box.show();
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  const QColor text = label->palette().color(label->foregroundRole());
  const QColor back = box.palette().color(box.backgroundRole());
  EXPECT_GT(std::abs(text.lightness() - back.lightness()), 120) << text.name().toStdString() << " on "
                                                                << back.name().toStdString();
  box.hide();
}

TEST_F(RepairTest, AnAllRunPassesOverTheSettingsTableAndStopsWhenAborted) {
  ASSERT_TRUE(QFile::copy(path("SELECT.DB"), path("settings.db")));
  ASSERT_TRUE(QFile::copy(path("SELECT.DB"), path("ZZLAST.DB")));
  AbortingWindow f;
  f.show();
  f.cbAll->setChecked(true);

  // No: nothing runs.
  ui::testing::setNextAnswer(ui::IdNo);
  int first = f.logLines().size();
  f.VerifyBtn->click();
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            QStringLiteral("You selected ALL databases. This may take a long time to complete.  Are you sure?"));
  EXPECT_EQ(f.logLines().size(), first);

  ui::testing::setNextAnswer(ui::IdYes);
  f.VerifyBtn->click();
  QStringList verified;
  const QStringList lines = f.logLines().mid(first);
  for (const QString& line : lines)
    if (line.startsWith(QStringLiteral("Verify for table "))) verified << line.section(QLatin1Char(' '), 3, 3);
  QStringList expected;
  for (int i = 0; i < f.tableCombo->count(); ++i)
    if (f.tableCombo->itemText(i) != QStringLiteral("SETTINGS.DB")) expected << f.tableCombo->itemText(i);
  EXPECT_EQ(verified, expected);
  EXPECT_TRUE(expected.contains(QStringLiteral("settings.db")));
  // The last table finished after Abort was pressed.
  const int aborted = static_cast<int>(lines.indexOf(QStringLiteral("*** Operation aborted ***")));
  ASSERT_GE(aborted, 0);
  EXPECT_EQ(lines.last(), QStringLiteral("  Verification Successful. Table has no errors."));
  EXPECT_GT(lines.size() - 1, aborted);
  EXPECT_FALSE(f.btAbort->isVisible());
  EXPECT_TRUE(f.VerifyBtn->isEnabled());
}

// A link at one table's journal (another member's, where one can be made),
// met in a run over all tables: that table's entry says it was not verified
// and why, with no facts of another table; the run goes on, every other
// entry has its own table's facts, and the run does not end in success.
TEST_F(RepairTest, AnAllVerifyNamesATableItCouldNotVerifyAndGivesEachItsOwnFacts) {
  const bool others = testenv::PlantedLink::othersCanBePlanted();
  const testenv::PlantedLink link(path("EVENT.DB-journal"), testenv::LinkTo::AFile,
                                  others ? testenv::LinkOf::AnotherUser : testenv::LinkOf::TheUser);
  ASSERT_TRUE(link.ok());
  repair::TfrmMain& f = window();
  f.cbAll->setChecked(true);
  ui::testing::setNextAnswer(ui::IdYes);
  const int first = f.logLines().size();
  f.VerifyBtn->click();
  const QStringList lines = logFrom(first);
  SCOPED_TRACE(lines.join(QLatin1Char('\n')).toStdString());

  // Each entry: its header, its facts, its result.
  QStringList verified;
  for (int i = 0; i + 2 < lines.size(); ++i) {
    if (!lines[i].startsWith(QStringLiteral("Verify for table "))) continue;
    const QString table = lines[i].section(QLatin1Char(' '), 3, 3);
    SCOPED_TRACE(table.toStdString());
    verified << table;
    const QString result = lines[i + 2].trimmed();
    if (table == QStringLiteral("EVENT.DB")) {
      EXPECT_EQ(lines[i + 1], QStringLiteral("  Fields : ?? Record size : ??"));
      EXPECT_TRUE(result.startsWith(QStringLiteral("Verification unsuccessful. EVENT.DB cannot be opened: %1 is a link (")
                                        .arg(path("EVENT.DB-journal"))));
      EXPECT_TRUE(result.contains(others ? QStringLiteral("(the user ") : QStringLiteral("(yours)")));
    } else {
      const dbe::TableFacts facts = dbe::Maintenance::facts(path(table).toStdString());
      EXPECT_EQ(lines[i + 1], QStringLiteral("  Fields : %1 Record size : %2")
                                  .arg(QString::number(facts.fieldCount), QString::number(facts.recordSize)));
      EXPECT_TRUE(result.startsWith(QStringLiteral("Verification Successful.")));
    }
  }
  ASSERT_TRUE(verified.contains(QStringLiteral("EVENT.DB")));
  EXPECT_NE(verified.last(), QStringLiteral("EVENT.DB"));   // the run went on past it
  const QString end = QStringLiteral("Verification unsuccessful: EVENT.DB could not be verified.  The detail log says why.");
  EXPECT_EQ(f.MessageLB->text(), end);
  EXPECT_EQ(lines.last(), QStringLiteral("  ") + end);
  EXPECT_EQ(testenv::fileBytes(link.outside()), testenv::PlantedLink::outsideText());
}

TEST(RepairPieces, GradientBandsRunFromBlueToBlack) {
  QWidget parent;
  parent.resize(40, 255);
  TGradientBack back(&parent);
  EXPECT_EQ(back.size(), QSize(40, 255));
  back.setIsAllBlue(true);
  QImage image(back.size(), QImage::Format_RGB32);
  back.render(&image);
  // Bands two pixels high, each one pixel below the last: row y shows band y + 1.
  for (int y = 0; y < 254; ++y) EXPECT_EQ(QColor(image.pixel(20, y)), QColor(0, 0, 254 - y)) << y;
  EXPECT_EQ(QColor(image.pixel(20, 254)), QColor(0, 0, 0));

  back.setIsAllBlue(false);
  back.render(&image);
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(1, 0, 254));
  EXPECT_EQ(QColor(image.pixel(0, 254)), QColor(255, 0, 0));
}

TEST(RepairPieces, ProgressReportsMoveTheBarOfTheirPhase) {
  QProgressBar header, indexes, data, rebuild;
  for (QProgressBar* b : {&header, &indexes, &data, &rebuild}) b->setValue(0);
  TBDEUtil util(&header, &indexes, &data, &rebuild);
  for (int phase : {3, 4, 9}) util.ProgressCallback(phase, 50);
  for (QProgressBar* b : {&header, &indexes, &data, &rebuild}) EXPECT_EQ(b->value(), 0);
  util.ProgressCallback(2, 40);
  EXPECT_EQ(data.value(), 40);
  EXPECT_EQ(header.value() + indexes.value() + rebuild.value(), 0);
  util.ProgressCallback(8, 100);
  EXPECT_EQ(rebuild.value(), 100);
  EXPECT_FALSE(util.FillTableProps(QStringLiteral("/no/such/TABLE.DB")));
}

TEST_F(RepairTest, BuiltProgramStartsOnTheDataFolder) {
  const QString program = testenv::buildDir() + QStringLiteral("/obrepair");
  if (!QFile::exists(program)) GTEST_SKIP() << "obrepair is not built in " << testenv::buildDir().toStdString();
  dbe::AliasRegistry::save();   // the program finds the alias in the engine configuration
  QProcess repair;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("OMBREX_QUIT_AFTER_SHOW"), QStringLiteral("1"));
  repair.setProcessEnvironment(env);
  repair.start(program, {});
  ASSERT_TRUE(repair.waitForFinished(30000));
  EXPECT_EQ(repair.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(repair.exitCode(), 0) << repair.readAllStandardError().toStdString();
}
