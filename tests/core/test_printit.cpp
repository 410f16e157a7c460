// The grid printed as text: the row layout, the lines of the printout, page
// breaks and printer failures.
#include "core/Printit.h"

#include "core/Common.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"

#include "PdfText.h"
#include "TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFontInfo>
#include <QHeaderView>
#include <QProcess>
#include <QFileInfo>
#include <QTableWidget>

#include <gtest/gtest.h>

using ui::print::PrintChoice;
using ui::print::RecordedPage;

namespace {

PrintChoice pdf(const char* name) {
  PrintChoice c;
  c.pdfPath = QDir(testenv::scratchDir()).filePath(QLatin1String(name));
  return c;
}

// A grid with the header labels and column widths given, and `rows` rows of
// "r<row>c<col>" cells.
void fill(QTableWidget& grid, const QStringList& header, const QList<int>& widths, int rows) {
  grid.setColumnCount(int(header.size()));
  grid.horizontalHeader()->setMinimumSectionSize(0);
  grid.setHorizontalHeaderLabels(header);
  for (int c = 0; c < widths.size(); ++c) grid.setColumnWidth(c, widths[c]);
  grid.setRowCount(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < grid.columnCount(); ++c)
      grid.setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r + 1).arg(c + 1)));
}

// The printed lines of a page by their place: line n is the one whose
// baseline lies in the n-th line slot (empty lines stay empty).
QStringList lineSlots(const RecordedPage& page, qreal lineHeight) {
  QStringList out;
  for (const auto& item : page.items) {
    const int slot = int(page.placeOf(item).y() / lineHeight);
    while (out.size() <= slot) out.append(QString());
    out[slot] += page.textOf(item);
  }
  return out;
}

qreal lineHeightOf(const RecordedPage& page) {
  return page.placeOf(page.items.value(1)).y() - page.placeOf(page.items.value(0)).y();
}

}  // namespace

TEST(Printit, RowTextCutsAndPadsEachCellToItsColumn) {
  struct Case {
    QStringList cells;
    QList<int> widths;
    QString line;
  } cases[] = {
      {{"Database"}, {74}, "Database     "},                 // 74 px: 12 characters and a blank
      {{"A very long name indeed"}, {74}, "A very long  "},  // cut to 12
      {{"x", "y"}, {5, 12}, " y  "},                         // under 6 px: the blank alone
      {{"", "Field"}, {0, 30}, " Field "},
      {{"abc"}, {36, 18}, "abc        "},                    // a missing cell prints as blanks
  };
  for (const Case& c : cases) EXPECT_EQ(printit::GridRowText(c.cells, c.widths), c.line) << c.line.toStdString();
}

TEST(Printit, PrintsTitleDateLineTwoEmptyLinesAndTheRows) {
  QTableWidget grid;
  fill(grid, {"Database", "Who", "X"}, {74, 66, 4}, 2);   // 12, 11 and 0 characters
  grid.item(0, 1)->setText(QStringLiteral("Albright, Megan Louise"));
  common::SetClock([] { return QDateTime(QDate(2024, 3, 4), QTime(14, 5, 9)); });
  printit::PrintGridAsText(grid, QStringLiteral("Contacts  matching"), QStringLiteral("Courier"), 10, pdf("grid.pdf"));
  common::SetClock(nullptr);

  const QList<RecordedPage>& pages = ui::print::testing::lastPrinted();
  ASSERT_EQ(pages.size(), 1);
  const RecordedPage& page = pages[0];
  EXPECT_EQ(QFontInfo(page.styleOf(page.items[0]).font).family(), QStringLiteral("Liberation Mono"));
  const QStringList lines = lineSlots(page, lineHeightOf(page));
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], QStringLiteral("Contacts  matching"));
  EXPECT_EQ(lines[1], QStringLiteral("Printed : 3/4/2024  2:05:09 PM"));
  EXPECT_EQ(lines[2], QString());
  EXPECT_EQ(lines[3], QString());
  const auto row = [](const char* a, const char* b) {
    return QString::fromLatin1(a).leftJustified(12) + QLatin1Char(' ') + QString::fromLatin1(b).leftJustified(11) +
           QStringLiteral("  ");
  };
  EXPECT_EQ(lines[4], row("Database", "Who"));
  EXPECT_EQ(lines[5], row("r1c1", "Albright, M"));
  EXPECT_EQ(lines[6], row("r2c1", "r2c2"));
  EXPECT_TRUE(testenv::pdfPages(pdf("grid.pdf").pdfPath).value(0).contains(QStringLiteral("Albright, M")));
}

TEST(Printit, AGridOfItsHeaderAloneGivesFiveLines) {
  // Once with the header showing, once with the header as the grid's row 0.
  QTableWidget shown, asRow;
  fill(shown, {"DB", "Name"}, {36, 48}, 0);
  fill(asRow, {"", ""}, {36, 48}, 1);
  asRow.horizontalHeader()->hide();
  asRow.item(0, 0)->setText(QStringLiteral("DB"));
  asRow.item(0, 1)->setText(QStringLiteral("Name"));
  for (QTableWidget* grid : {&shown, &asRow}) {
    printit::PrintGridAsText(*grid, QStringLiteral("Title"), QStringLiteral("Courier"), 10, pdf("header.pdf"));
    ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
    const RecordedPage& page = ui::print::testing::lastPrinted()[0];
    const QStringList lines = lineSlots(page, lineHeightOf(page));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[4], QStringLiteral("DB     Name     "));
  }
}

TEST(Printit, AGridLongerThanAPageGoesOnWithNoLineLost) {
  QTableWidget grid;
  fill(grid, {"Row"}, {60}, 150);
  printit::PrintGridAsText(grid, QStringLiteral("Long"), QStringLiteral("Courier"), 10, pdf("long.pdf"));
  const QList<RecordedPage>& pages = ui::print::testing::lastPrinted();
  ASSERT_GE(pages.size(), 2);
  QStringList all;
  for (const RecordedPage& p : pages) all += p.lines();
  // Title, date line, header, then every row in order (empty lines leave no text).
  ASSERT_EQ(all.size(), 3 + 150);
  for (int r = 0; r < 150; ++r) EXPECT_EQ(all[3 + r].trimmed(), QStringLiteral("r%1c1").arg(r + 1));
  EXPECT_EQ(testenv::pdfPages(pdf("long.pdf").pdfPath).size(), pages.size());
  testenv::expectPrintedPages(pdf("long.pdf").pdfPath, testenv::jobPage());
}

TEST(Printit, APrinterThatFailsSaysSoAndEndsTheJob) {
  QTableWidget grid;
  fill(grid, {"Row"}, {60}, 150);
  struct Case {
    const char* file;
    int failAtSheet;
    const char* reason;
  } cases[] = {{"missing/fail.pdf", 0, "cannot be written"}, {"stopped.pdf", 2, "stopped"}};
  for (const Case& c : cases) {
    ui::testing::clearShownBoxes();
    ui::print::testing::failAtSheet(c.failAtSheet);
    ui::testing::setNextAnswer(ui::IdOk);
    printit::PrintGridAsText(grid, QStringLiteral("Title"), QStringLiteral("Courier"), 10, pdf(c.file));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    // The box says why on its second line.
    const QStringList said = ui::testing::shownBoxes()[0].text.split(QLatin1Char('\n'));
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], QStringLiteral("Error printing report ... quitting"));
    EXPECT_TRUE(said[1].contains(QLatin1String(c.reason))) << said[1].toStdString();
    EXPECT_EQ(ui::testing::shownBoxes()[0].icon, ui::Icon::Error);
    // A PDF that was not finished is not left behind.
    EXPECT_FALSE(QFileInfo::exists(pdf(c.file).pdfPath));
  }
  ui::print::testing::failAtSheet(0);
}

TEST(Printit, RowsWiderThanThePageTurnItOrShrinkTheFontAndLoseNoCharacter) {
  struct Case {
    int columns;
    int width;   // pixels: 102 are 17 characters and a blank
    QPageLayout::Orientation orientation;
    bool smaller;
    int sheets;
  };
  // 108 characters: more than a portrait page holds in 10-point Courier, as
  // the search window's default columns are; 288: more than a landscape one,
  // even in the smallest type, so the rows take a second sheet across, cut
  // between two columns; 100, of which the last column's padding prints
  // nothing: the 93 left fit across a portrait page.
  for (const Case& c : {Case{6, 102, QPageLayout::Landscape, false, 1}, Case{16, 102, QPageLayout::Landscape, true, 2},
                        Case{3, 102, QPageLayout::Portrait, false, 1}, Case{4, 144, QPageLayout::Portrait, false, 1}}) {
    QTableWidget grid;
    QStringList header;
    for (int i = 0; i < c.columns; ++i) header << QStringLiteral("Column%1").arg(i + 1);
    fill(grid, header, QList<int>(c.columns, c.width), 3);
    grid.setItem(2, c.columns - 1, new QTableWidgetItem(QStringLiteral("Matched-to-the-end")));
    const PrintChoice to = pdf("wide.pdf");
    printit::PrintGridAsText(grid, QStringLiteral("Wide"), QStringLiteral("Courier"), 10, to);
    const QList<RecordedPage>& pages = ui::print::testing::lastPrinted();
    ASSERT_EQ(pages.size(), c.sheets) << c.columns;
    const QFont used = pages[0].styleOf(pages[0].items.last()).font;
    EXPECT_EQ(used.pointSizeF() < 10, c.smaller) << c.columns << " " << used.pointSizeF();
    EXPECT_GE(used.pointSizeF(), ui::print::TextPrinter::kSmallestPointSize) << c.columns;
    testenv::expectPrintedPages(to.pdfPath, testenv::jobPage(), QStringLiteral("%1 columns").arg(c.columns));
    // Every cell whole in the PDF, the last one cut to its column's characters only.
    QString printed;
    for (const testenv::PdfWord& w : testenv::pdfWords(to.pdfPath)) printed += w.text + QLatin1Char(' ');
    for (int r = 1; r <= 2; ++r)
      for (int col = 1; col <= c.columns; ++col)
        EXPECT_TRUE(printed.contains(QStringLiteral("r%1c%2 ").arg(r).arg(col))) << c.columns << " r" << r << "c" << col;
    EXPECT_TRUE(printed.contains(QStringLiteral("Matched-to-the-end").left(c.width / 6) + QLatin1Char(' '))) << c.columns;
    EXPECT_TRUE(printed.contains(QStringLiteral("Column%1 ").arg(c.columns))) << c.columns;
    const QStringList pdfText = testenv::pdfPages(to.pdfPath);
    ASSERT_EQ(pdfText.size(), c.sheets);
    EXPECT_EQ(ui::print::testing::lastChoice().pdfPath, to.pdfPath);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {to.pdfPath});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString size = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(size.contains(c.orientation == QPageLayout::Landscape ? QStringLiteral("792 x 612")
                                                                       : QStringLiteral("612 x 792")))
        << c.columns << size.toStdString();
  }
}
