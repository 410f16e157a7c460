// The accept-records window: the record on show, accepting and rejecting one
// at a time, all at once, a random selection after a count, cancelling the
// window or a running import, and the end of the source.
#include "WizardFixture.h"

#include "import/Count.h"
#include "import/Frandom.h"

#include <QSpinBox>

#include <set>

using namespace obimport;

namespace {

// Gathers the last names into a set, so order and duplicates vanish; the optional row count
// reveals a duplicate the set hides.
std::set<QString> lastNamesOf(dbe::Cursor& contact, const QString& logicalDb, int* rows = nullptr) {
  std::set<QString> out;
  int n = 0;
  for (contact.first(); !contact.eof(); contact.next()) {
    if (QString::fromStdString(contact.fieldByName("DB").asString()) != logicalDb) continue;
    out.insert(QString::fromStdString(contact.fieldByName("LastName").asString()));
    ++n;
  }
  if (rows) *rows = n;
  return out;
}

}  // namespace

class AcceptRecords : public ImportWizard {
 protected:
  // ImportWizard's SetUp already listed ABC, so setTarget only switches TargetDB to it.
  void SetUp() override {
    ImportWizard::SetUp();
    setTarget(QStringLiteral("ABC"));
  }

  // A comma-delimited source whose first two fields go to LastName and City.
  void source(const QByteArray& csv) {
    // The third column stays unassigned, so the accept window's list shows two entries per record.
    int type = -1, count = -1;
    ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("people.csv"), csv), type, count));
    AssignSourceField(1, QStringLiteral("LastName"));
    AssignSourceField(2, QStringLiteral("City"));
  }

  int numImport() { return int(databaseRow("ABC")->fieldByName("NumImport").asInteger()); }
};

TEST_F(AcceptRecords, CancelAtOnceStampsNothingImportedAndWritesNoSpecification) {
  source("Lee,Boston,x\r\nStone,Ottawa,x\r\n");
  // A scratch path lets the test show that cancelling writes nothing there and clears the path.
  SpecFilePath = testenv::scratchDir() + QStringLiteral("/never.imp");
  {
    auto row = databaseRow("ABC");
    row->edit();
    // A nonzero stamp beforehand makes the reset to 0 on cancel visible.
    row->fieldByName("NumImport").setAsInteger(7);
    row->post();
  }
  TfrmDoimp frm(*contact);
  EXPECT_EQ(frm.datalist->count(), 2);
  EXPECT_EQ(frm.datalist->item(0)->text(), QStringLiteral("LastName: Lee"));
  frm.btCancel->click();
  EXPECT_EQ(frm.result(), QDialog::Rejected);
  EXPECT_EQ(numImport(), 0);
  EXPECT_FALSE(QFile::exists(testenv::scratchDir() + QStringLiteral("/never.imp")));
  EXPECT_FALSE(QFile::exists(DefaultSpecFilePath()));
  EXPECT_TRUE(SpecFilePath.isEmpty());
  EXPECT_EQ(rowsOf(QStringLiteral("ABC")), 0);
}

TEST_F(AcceptRecords, OneAtATimeToTheEndOfTheSource) {
  // A record with no value sets no field: neither accepted nor rejected.
  source("Lee,Boston,\r\nStone,Ottawa,\r\n,,\r\nYoung,Chicago,\r\n");
  TfrmDoimp frm(*contact);
  frm.BtAcceptOne->click();
  EXPECT_EQ(frm.datalist->item(0)->text(), QStringLiteral("LastName: Stone"));
  EXPECT_EQ(frm.lblAccepted->text(), QStringLiteral("1"));
  frm.BtReject->click();
  EXPECT_EQ(frm.lblRejected->text(), QStringLiteral("1"));
  frm.BtAcceptOne->click();  // the empty record
  EXPECT_EQ(frm.datalist->item(0)->text(), QStringLiteral("LastName: Young"));
  EXPECT_EQ(AcceptedCount, 1);
  // Accepting the last record: the end of the source, then the end message.
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  frm.BtAcceptOne->click();
  EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("The record is empty"),
                                       QStringLiteral("Finished. Imported 2 records.")}));
  EXPECT_TRUE(frm.ended());
  EXPECT_EQ(frm.result(), QDialog::Accepted);
  EXPECT_EQ(lastNamesOf(*contact, QStringLiteral("ABC")), (std::set<QString>{"Lee", "Young"}));
  // NumImport counts the accepted rows, here Lee and Young.
  EXPECT_EQ(numImport(), 2);
  EXPECT_TRUE(QFile::exists(DefaultSpecFilePath()));
}

TEST_F(AcceptRecords, CancellingARunningImportAsksFirst) {
  struct Case {
    int answer;
    int rows;
  };
  // With No the import runs on through all five records; with Yes it stops after the first, the
  // record being imported when the click lands.
  for (const Case c : {Case{ui::IdNo, 5}, Case{ui::IdYes, 1}}) {
    SCOPED_TRACE(c.answer == ui::IdYes ? "Yes" : "No");
    // Each answer imports into its own logical database, so rowsOf counts that case alone.
    setTarget(c.answer == ui::IdYes ? QStringLiteral("ABC") : QStringLiteral("IMPTEST"));
    source("A,x,x\r\nB,x,x\r\nC,x,x\r\nD,x,x\r\nE,x,x\r\n");
    ui::testing::clearShownBoxes();
    TfrmDoimp frm(*contact);
    // Pressed while the first record is imported.
    QTimer::singleShot(0, &frm, [&frm] { frm.bt2Cancel->click(); });
    // The first answer is for the cancel question and the second is OK for the finish box.
    ui::testing::setNextAnswer(c.answer);
    ui::testing::setNextAnswer(ui::IdOk);
    frm.BtAll->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
    EXPECT_EQ(ui::testing::shownBoxes()[0].caption, QStringLiteral("Cancel operation?"));
    EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("Do you really wish to cancel the operation? "));
    EXPECT_EQ(ui::testing::shownBoxes()[1].text, QStringLiteral("Finished. Imported %1 records.").arg(c.rows));
    EXPECT_EQ(rowsOf(TargetDB), c.rows);
    // Panel1 is hidden once the run ends, whichever answer was given.
    EXPECT_TRUE(frm.Panel1->isHidden());
  }
}

TEST_F(AcceptRecords, OneFieldPerLineSourceEndsWithTheLastRecord) {
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("lines.txt"), "Lee\r\nBoston\r\nStone\r\nOttawa\r\n"),
                               type, count));
  ASSERT_EQ(type, kOneFieldPerLine);
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("City"));
  // A one-field-per-line file cannot tell where a record ends, so the test sets two lines per
  // record itself.
  SourceFieldCount = 2;
  TfrmDoimp frm(*contact);
  EXPECT_EQ(frm.datalist->item(1)->text(), QStringLiteral("City: Boston"));
  frm.BtAcceptOne->click();
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  // The second record is the last one, so accepting it shows the end-of-source box, then the
  // finish box.
  frm.BtAcceptOne->click();
  EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("That was the last record"),
                                       QStringLiteral("Finished. Imported 2 records.")}));
  EXPECT_EQ(lastNamesOf(*contact, QStringLiteral("ABC")), (std::set<QString>{"Lee", "Stone"}));
}

TEST_F(AcceptRecords, RandomSelectionAfterACountGoesOnFromTheRecordOnShow) {
  QByteArray csv;
  // Thirty records, each with its own last name, so the name set exposes any record imported
  // twice.
  for (int i = 1; i <= 30; ++i) csv += "Person" + QByteArray::number(i) + ",Town,x\r\n";
  source(csv);
  TfrmDoimp frm(*contact);
  frm.BtReject->click();
  frm.BtReject->click();
  EXPECT_EQ(frm.datalist->item(0)->text(), QStringLiteral("LastName: Person3"));
  // A fixed seed makes the random draw the same on each run.
  SeedRandom(11);
  whenModal<TfrmRandom>([](TfrmRandom& d) {
    d.BtCount->click();
    d.rbAcceptX->click();
    d.SEx->setValue(10);
    d.OKBtn->click();
  });
  ui::testing::setNextAnswer(ui::IdOk);
  frm.BtnRandom->click();
  // The count covers the whole file, including the two records rejected before it.
  EXPECT_EQ(RecordTotal, 30);
  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Finished. Imported 10 records.")});
  int rows = 0;
  const auto names = lastNamesOf(*contact, QStringLiteral("ABC"), &rows);
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(names.size(), 10u);  // none twice
  // Records rejected before the count stay out of the draw.
  EXPECT_FALSE(names.count(QStringLiteral("Person1")) || names.count(QStringLiteral("Person2")));
  // Every record was drawn once: none read again after the count.
  EXPECT_EQ(AcceptedCount + RejectedCount, 30);
  EXPECT_EQ(numImport(), 10);
}
