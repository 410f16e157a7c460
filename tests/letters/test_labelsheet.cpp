// The label sheet: where labels and their lines go, the sheets a run prints,
// and the preview's sheet.
#include "letters/Lbldef.h"
#include "letters/Maillbl.h"

#include "platform/ui/print/PageRecorder.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using maillbl::PlacedLine;

TLabelDefinition sheet(float height, float width, float left, float top, int across, int down, float hgap = 0,
                       float vgap = 0) {
  TLabelDefinition d;
  d.setLabelHeight(height);
  d.setLabelWidth(width);
  d.setLeftMargin(left);
  d.setTopMargin(top);
  d.setLabelsAcross(across);
  d.setLabelsDown(down);
  d.setHorizontalGap(hgap);
  d.setVerticalGap(vgap);
  return d;
}

// Label rows held in memory.
class Rows : public LabelRows {
 public:
  explicit Rows(QList<QStringList> rows) : rows_(std::move(rows)) {}
  bool isOpen() const override { return true; }
  void first() override { at_ = 0; }
  void next() override { ++at_; }
  bool eof() const override { return at_ >= rows_.size(); }
  QString line(int index) const override { return rows_.value(at_).value(index); }

 private:
  QList<QStringList> rows_;
  qsizetype at_ = 0;
};

QList<QStringList> numberedRows(int n) {
  QList<QStringList> rows;
  for (int i = 1; i <= n; ++i) rows << QStringList{QStringLiteral("Name %1").arg(i), QStringLiteral("Street %1").arg(i)};
  return rows;
}

int texts(const ui::print::RecordedPage& page) {
  return static_cast<int>(std::count_if(page.items.begin(), page.items.end(),
                                        [](const auto& i) { return i.kind == ui::print::PageItem::Kind::Text; }));
}

}  // namespace

TEST(LabelSheet, NearestRoundsHalvesToEven) {
  const std::pair<double, int> cases[] = {{15.36, 15}, {417.6, 418}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {47.5, 48}, {-0.5, 0}, {-1.5, -2}};
  for (const auto& [value, nearest] : cases) EXPECT_EQ(maillbl::Nearest(value), nearest) << value;
}

TEST(LabelSheet, LabelsSitWhereTheDefinitionPutsThemAtTheDevicesResolution) {
  const TLabelDefinition d = sheet(1, 4, 0.16f, 0.5f, 2, 10, 0.19f, 0);
  EXPECT_EQ(maillbl::LabelRect(d, 96, 96, 0, 0), QRect(15, 48, 384, 96));
  EXPECT_EQ(maillbl::LabelRect(d, 96, 96, 1, 1), QRect(418, 144, 384, 96));
  // A printer's resolution, and a vertical gap.
  const TLabelDefinition g = sheet(1, 2.625f, 0.1875f, 0.5f, 3, 10, 0.125f, 0.25f);
  EXPECT_EQ(maillbl::LabelRect(g, 600, 600, 2, 2), QRect(3412, 1800, 1575, 600));
  EXPECT_EQ(maillbl::ScrollMaxX(d, 96), maillbl::Nearest(96 * (4.19 + 0.32)));
  EXPECT_EQ(maillbl::ScrollMaxY(d, 96), 96 * 9 + 96);
}

TEST(LabelSheet, LinesFitTheLabelAndEmptyLinesLeaveNoGap) {
  const QStringList six{"1", "2", "3", "4", "5", "6"};
  // A one-inch label at 96 dpi with 16-pixel lines holds line 1 and four more.
  EXPECT_EQ(maillbl::PlaceLabelLines(six, 0, 96, 16),
            (QList<PlacedLine>{{0, 6}, {1, 24}, {2, 42}, {3, 60}, {4, 78}}));
  // Empty lines take no room; an empty first line still does.
  EXPECT_EQ(maillbl::PlaceLabelLines({"", "2", "", "", "5"}, 100, 96, 16),
            (QList<PlacedLine>{{0, 106}, {1, 124}, {4, 142}}));
  // A second line that does not fit is left out.
  EXPECT_EQ(maillbl::PlaceLabelLines({"1", "2", "3"}, 0, 20, 16), (QList<PlacedLine>{{0, 6}}));
  // A line that ends exactly at the label's inset bottom is printed; one
  // pixel less and it is left out.
  struct Fit {
    int h;
    QList<PlacedLine> placed;
  };
  for (const Fit& f : {Fit{36, {{0, 6}, {1, 24}}}, Fit{35, {{0, 6}}}, Fit{54, {{0, 6}, {1, 24}, {2, 42}}}})
    EXPECT_EQ(maillbl::PlaceLabelLines({"1", "2", "3"}, 0, f.h, 16), f.placed) << f.h;
}

TEST(LabelSheet, ADefinitionReportsRealChangesOnly) {
  TLabelDefinition d;
  int changes = 0;
  d.OnDefinitionChange = [&] { ++changes; };
  d.setLabelsAcross(0);
  d.setLeftMargin(0);
  EXPECT_EQ(changes, 0);
  d.setLabelsAcross(3);
  d.setLeftMargin(0.25f);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(d.drawable());
  d.setLabelHeight(1);
  d.setLabelWidth(2);
  d.setLabelsDown(1);
  EXPECT_TRUE(d.drawable());
}

TEST(LabelSheet, ARunPrintsASheetPerPageWithoutAnEmptyPageAfterAFullSheet) {
  struct Case {
    int rows;
    int pages;
    int onLastPage;
  };
  for (const Case& c : {Case{21, 2, 1}, Case{20, 1, 20}, Case{40, 2, 20}, Case{1, 1, 1}, Case{0, 0, 0}}) {
    TMailLabel control;
    control.LabelDefinition() = sheet(1, 4, 0.16f, 0.5f, 2, 10, 0.19f, 0);
    Rows rows(numberedRows(c.rows));
    control.rows = &rows;
    int next = 0;
    control.OnNextLabel = [&] { ++next; };
    ui::print::PageRecorder pages;
    EXPECT_EQ(control.PrintLabels(pages), c.rows);
    EXPECT_EQ(next, c.rows);
    ASSERT_EQ(pages.pageCount(), c.pages) << c.rows;
    if (c.pages == 0) continue;
    EXPECT_EQ(texts(pages.page(c.pages - 1)), 2 * c.onLastPage) << c.rows;
    EXPECT_FALSE(control.printing);
  }
}

TEST(LabelSheet, PrintedLinesStandAtTheirTopsByTheFontsAscent) {
  TMailLabel control;
  control.LabelDefinition() = sheet(1, 4, 0.16f, 0.5f, 2, 10, 0.19f, 0);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(10);
  control.setLabelFont(font);
  Rows rows({{"Ann Smith", "", "12 Elm St"}, {"Bob Jones", "3 Oak Rd"}});
  control.rows = &rows;
  ui::print::PageRecorder pages(ui::print::defaultPageLayout(), 600);
  ASSERT_EQ(control.PrintLabels(pages), 2);
  const ui::print::RecordedPage& page = pages.page(0);
  const QFontMetricsF metrics(font, pages.device());
  // The inset and the line step are a 96-dpi screen's pixels, at 600 dpi.
  QImage screen(1, 1, QImage::Format_Mono);
  screen.setDotsPerMeterX(qRound(96 / 0.0254));
  screen.setDotsPerMeterY(qRound(96 / 0.0254));
  const int inset = maillbl::Nearest(6 * 600 / 96.0);
  const int secondTop = maillbl::Nearest((6 + std::ceil(QFontMetricsF(font, &screen).height()) + 2) * 600 / 96.0);
  // The definition measures from the sheet's edges, the page from its
  // quarter-inch printable border.
  const QPoint paper = pages.paperOrigin();
  EXPECT_EQ(paper, QPoint(-150, -150));
  const QRect first = maillbl::LabelRect(control.LabelDefinition(), 600, 600, 0, 0).translated(paper);
  const QRect second = maillbl::LabelRect(control.LabelDefinition(), 600, 600, 0, 1).translated(paper);
  struct Expected {
    const char* text;
    QPointF at;
  };
  const Expected expected[] = {{"Ann Smith", QPointF(first.x() + inset, first.y() + inset + metrics.ascent())},
                               {"12 Elm St", QPointF(first.x() + inset, first.y() + secondTop + metrics.ascent())},
                               {"Bob Jones", QPointF(second.x() + inset, second.y() + inset + metrics.ascent())},
                               {"3 Oak Rd", QPointF(second.x() + inset, second.y() + secondTop + metrics.ascent())}};
  ASSERT_EQ(texts(page), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(page.textOf(page.items[i]), QString::fromUtf8(expected[i].text));
    EXPECT_NEAR(page.placeOf(page.items[i]).x(), expected[i].at.x(), 0.5) << i;
    EXPECT_NEAR(page.placeOf(page.items[i]).y(), expected[i].at.y(), 0.5) << i;
  }
}

// The preview and the printout show the same lines of a label, each as far
// below the label's top, at the screen's resolution and at printers'.
TEST(LabelSheet, ThePreviewAndThePrintoutShowTheSameLines) {
  QStringList ten;
  for (int i = 1; i <= 10; ++i) ten << QStringLiteral("Line%1").arg(i);
  struct Shown {
    std::string texts;
    QList<double> inches;   // each line's baseline below the label's top
  };
  const auto shown = [](const ui::print::RecordedPage& page, double labelTop, double res) {
    Shown s;
    for (const auto& item : page.items) {
      if (item.kind != ui::print::PageItem::Kind::Text) continue;
      s.texts += page.textOf(item).toStdString() + ' ';
      s.inches << (page.placeOf(item).y() - labelTop) / res;
    }
    return s;
  };
  for (const auto& [family, points] : {std::pair{"Liberation Sans", 10}, {"Liberation Serif", 12}, {"Liberation Mono", 8}})
    for (float height : {1.0f, 1.5f, 0.5f, 0.667f}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(points) + " pt, " + std::to_string(height) + " in");
      TMailLabel control;
      control.resize(900, 1100);
      control.LabelDefinition() = sheet(height, 4, 0.16f, 0.5f, 1, 1);
      control.setLabelFont(QFont(QLatin1String(family), points));
      Rows rows({ten});
      control.rows = &rows;
      ui::print::PageRecorder preview(ui::print::defaultPageLayout(), 96);
      control.drawSheet(preview.painter(), 96, 96, 0, 0);
      preview.finish();
      const Shown onScreen = shown(preview.page(0), maillbl::LabelRect(control.LabelDefinition(), 96, 96, 0, 0).y(), 96);
      ASSERT_FALSE(onScreen.inches.isEmpty());
      for (int res : {600, 1200}) {
        ui::print::PageRecorder printed(ui::print::defaultPageLayout(), res);
        ASSERT_EQ(control.PrintLabels(printed), 1);
        const double top = maillbl::LabelRect(control.LabelDefinition(), res, res, 0, 0).y() + printed.paperOrigin().y();
        const Shown onPaper = shown(printed.page(0), top, res);
        EXPECT_EQ(onPaper.texts, onScreen.texts) << res;
        for (qsizetype i = 0; i < onPaper.inches.size() && i < onScreen.inches.size(); ++i)
          EXPECT_NEAR(onPaper.inches[i], onScreen.inches[i], 1.5 / 96) << res << " line " << i + 1;
      }
    }
}

TEST(LabelSheet, ThePreviewShowsTheFirstSheetAndOutlinesOnlyWithoutRows) {
  for (int count : {0, 3, 25}) {
    TMailLabel control;
    control.resize(900, 1100);
    control.LabelDefinition() = sheet(1, 4, 0.16f, 0.5f, 2, 10, 0.19f, 0);
    Rows rows(numberedRows(count));
    control.rows = &rows;
    ui::print::PageRecorder page(ui::print::defaultPageLayout(), 96);
    control.drawSheet(page.painter(), 96, 96, 0, 0);
    page.finish();
    const ui::print::RecordedPage& drawn = page.page(0);
    const auto boxes = std::count_if(drawn.items.begin(), drawn.items.end(),
                                     [](const auto& i) { return i.kind == ui::print::PageItem::Kind::Box; });
    EXPECT_EQ(boxes, 1 + 20) << count;   // the white ground and the outlines
    EXPECT_EQ(texts(drawn), 2 * std::min(count, 20)) << count;
  }
}

// The labels named as cut are exactly those the printout leaves a line off,
// each by its first line: an eight-line address on a one-inch label, not on
// a two-inch one; empty lines count for nothing.
TEST(LabelSheet, CutLabelsAreTheLabelsPrintedWithoutALine) {
  const QStringList eight{QStringLiteral("Jane Sample"), QStringLiteral("Example Trading Co."), QStringLiteral("Building 4"), QStringLiteral("100 Main Street"),
                          QStringLiteral("Suite 200"),   QStringLiteral("Springfield IL"),      QStringLiteral("62701"),      QStringLiteral("USA")};
  const QStringList two{QStringLiteral("Bob Short"), QStringLiteral("1 Road")};
  const QStringList sparse{QStringLiteral("Ann Gap"), QString(), QString(), QString(), QStringLiteral("5 Lane"), QString(), QStringLiteral("Town")};
  struct Case {
    float height;
    int points;
    QStringList cut;
  };
  const Case cases[] = {
      {1.0f, 10, {QStringLiteral("Jane Sample")}},
      {2.0f, 10, {}},
      {0.5f, 10, {QStringLiteral("Jane Sample"), QStringLiteral("Ann Gap")}},
      {0.5f, 6, {QStringLiteral("Jane Sample")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " in, " + std::to_string(c.points) + " pt");
    TMailLabel control;
    control.LabelDefinition() = sheet(c.height, 4, 0.16f, 0.5f, 1, 1);
    control.setLabelFont(QFont(QStringLiteral("Liberation Sans"), c.points));
    const QList<QStringList> labels{two, eight, sparse};
    Rows rows(labels);
    control.rows = &rows;
    EXPECT_EQ(control.CutLabels(), c.cut);
    // One label a page: a label is cut when its page has fewer texts than
    // the label has lines with text.
    ui::print::PageRecorder pages;
    ASSERT_EQ(control.PrintLabels(pages), 3);
    QStringList printedShort;
    for (int i = 0; i < 3; ++i) {
      const auto withText = std::count_if(labels[i].begin(), labels[i].end(), [](const QString& l) { return !l.isEmpty(); });
      if (texts(pages.page(i)) < withText) printedShort << labels[i].first();
    }
    EXPECT_EQ(printedShort, c.cut);
    // Named by another line where the run put a comment before the name.
    if (c.cut == QStringList{QStringLiteral("Jane Sample")}) {
      EXPECT_EQ(control.CutLabels(1), QStringList{QStringLiteral("Example Trading Co.")});
    }
  }
}
