// The Reports window: the listed definitions, type-ahead, the detail boxes,
// and runs from the main window read back from the preview's pages.
#include "../contacts/MainFixture.h"
#include "letters/Fltevent.h"
#include "letters/Preview.h"
#include "letters/Report.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PreviewView.h"
#include "platform/ui/print/ReportStatus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QStringList& lines) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const QString& l : lines) f.write(l.toUtf8() + "\r\n");
}

// Clicks OK in the status window once its report has run.
void closeStatusWhenDone() {
  whenModal<ui::print::ReportStatusDialog>([](ui::print::ReportStatusDialog& s) {
    if (s.btCancel->text() == QLatin1String("OK"))
      s.btCancel->click();
    else
      closeStatusWhenDone();
  });
}

}  // namespace

TEST(ReportList, SortedByTitleWithoutUnreadableFiles) {
  const QString folder = testenv::scratchDir() + QStringLiteral("/reports");
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  writeFile(folder + QStringLiteral("/b.rpt"), {"b", "Contact"});
  writeFile(folder + QStringLiteral("/UPPER.RPT"), {"A", "Calendar"});
  writeFile(folder + QStringLiteral("/c.rpt"), {"c", "Contact"});
  writeFile(folder + QStringLiteral("/small.rpt"), {"a", "Contact"});
  writeFile(folder + QStringLiteral("/notes.txt"), {"z", "Contact"});
  QFile::link(folder + QStringLiteral("/gone"), folder + QStringLiteral("/broken.rpt"));   // cannot be read
  ui::testing::setNextAnswer(ui::IdOk);
  const QList<report::ReportFile> files = report::ListReportFiles(folder);
  QStringList titles, names;
  for (const report::ReportFile& f : files) titles << f.title.toUpper(), names << f.name;
  EXPECT_EQ(titles, (QStringList{"A", "A", "B", "C"}));
  EXPECT_TRUE(names.contains(QStringLiteral("upper.rpt")));
  EXPECT_EQ(files.size(), 4);

  const QList<report::ReportFile> rows{{"alpha", "Contact", "a.rpt", {}}, {"Kilo", "Contact", "k.rpt", {}},
                                       {"kappa", "Contact", "kk.rpt", {}}};
  EXPECT_EQ(report::TypeAheadRow(rows, 1, QLatin1Char('K')), 2);
  EXPECT_EQ(report::TypeAheadRow(rows, 2, QLatin1Char('k')), 1);
  EXPECT_EQ(report::TypeAheadRow(rows, 0, QLatin1Char('z')), -1);
}

class ReportsWindowTest : public MainWindowTest {};

TEST_F(ReportsWindowTest, RunsAReportIntoThePreviewAndGivesTheContactBack) {
  auto w = start();
  const QString before = text(*w->tblContact, "Recno");
  const std::string index = w->tblContact->indexName();
  QStringList previewLines;
  bool listed = false;
  whenModal<TfrmReport>([&](TfrmReport& r) {
    listed = r.grid->rowCount() == 6;
    // Clearing all four detail boxes leaves the name ticked.
    for (QCheckBox* cb : {r.cbName, r.cbCompany, r.cbAddress, r.cbPhone}) {
      if (cb->isChecked()) cb->click();
    }
    EXPECT_TRUE(r.cbName->isChecked());
    int calls = -1;
    for (int row = 0; row < r.files.size(); ++row)
      if (r.files[row].name == QLatin1String("calls.rpt")) calls = row;
    ASSERT_GE(calls, 0);
    r.grid->setCurrentCell(calls, 0);
    whenModal<Tfrmfltpick1>([](Tfrmfltpick1& p) { p.btAll->click(); });
    whenModal<TfrmReportTitle>([](TfrmReportTitle& t) {
      t.Edit1->setText(QStringLiteral("Calls this month"));
      t.btOK->click();
    });
    closeStatusWhenDone();
    whenModal<TfrmRepPreview>([&](TfrmRepPreview& p) {
      const ui::print::PageRecorder* pages = p.FilePreview1->pages();
      for (const ui::print::RecordedPage& page : pages->pages()) previewLines << page.lines();
      p.close();
    });
    r.btOKClick();
    r.btQuit->click();
  });
  ReportsAction(*w);
  EXPECT_TRUE(listed);
  ASSERT_FALSE(previewLines.isEmpty());
  EXPECT_TRUE(previewLines.first().startsWith(QLatin1String("Calls this month")));
  EXPECT_TRUE(previewLines.join('\n').contains(QLatin1String("Records Counted")));
  EXPECT_TRUE(previewLines.join('\n').contains(QLatin1String("For all records")));
  // The main window stands where it stood.
  EXPECT_EQ(text(*w->tblContact, "Recno"), before);
  EXPECT_EQ(w->tblContact->indexName(), index);
  quit(w);
}

TEST_F(ReportsWindowTest, CancelInThePickerPrintsNothing) {
  auto w = start();
  bool previewed = false;
  whenModal<TfrmReport>([&](TfrmReport& r) {
    r.grid->setCurrentCell(0, 0);
    whenModal<Tfrmfltpick1>([](Tfrmfltpick1& p) { p.BitBtn1->click(); });
    whenModal<TfrmRepPreview>([&](TfrmRepPreview& p) {
      previewed = true;
      p.close();
    });
    r.btOKClick();
    r.btQuit->click();
  });
  ReportsAction(*w);
  EXPECT_FALSE(previewed);
  quit(w);
}

TEST_F(ReportsWindowTest, WithoutDefinitionsNoWindowOpens) {
  for (const QString& name : QDir(testenv::programDir() + QStringLiteral("/data")).entryList({"*.rpt"}))
    QFile::remove(testenv::programDir() + QStringLiteral("/data/") + name);
  auto w = start();
  ui::testing::setNextAnswer(ui::IdOk);
  ReportsAction(*w);
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith(
      QStringLiteral("There were no report files (*.rpt) found in the ")));
  quit(w);
}
