/*
 * Tests of the inch-based report canvas, which draws onto a PageRecorder that keeps each page's
 * text, box, line and image items with their styles so a test can read back what landed where.
 * Each canvas test builds a recorder, wraps a ReportCanvas around it, sets margins and fonts,
 * prints, then calls finish() before reading the pages. Positions are turned back into inches from
 * the sheet's edge with the helper below. The last tests cover wrapText on its own, a landscape
 * page written to PDF through PrintJob and measured by pdfinfo, and the RTF escaper with its font
 * and colour tables.
 */
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/ReportCanvas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ui::print;

namespace {

// Where an item stands on the page, in inches from the page's edges.
QPointF inches(const PageRecorder& rec, const RecordedPage& page, const PageItem& item) {
  const QMarginsF m = rec.layout().margins(QPageLayout::Inch);
  // placeOf is in device pixels from the corner of the layout's margins, so dividing by the
  // resolution and adding those margins gives inches from the sheet's edge. For example, 300 px at
  // 300 dpi with a 1-inch left margin gives x = 2.
  const QPointF at = page.placeOf(item) / rec.resolution();
  return at + QPointF(m.left(), m.top());
}

// Returns the first text item whose whole text matches, or nullptr, so callers ASSERT_TRUE before
// dereferencing.
const PageItem* textItem(const RecordedPage& page, const QString& text) {
  for (const PageItem& item : page.items)
    if (item.kind == PageItem::Kind::Text && page.textOf(item) == text) return &item;
  return nullptr;
}

}  // namespace

TEST(ReportCanvas, PlacesTextInInchesWithHeadersAndFootersOnEveryPage) {
  PageRecorder rec;
  ReportCanvas c(rec);
  // With the body ending at 10.5 inches and a 0.5-inch top margin, the body is 10 inches tall,
  // which is what perPage divides.
  c.setMargins(1, 0.5, 1, 0.5);
  c.setBodyBottom(10.5);
  c.onHeader = [&] { c.printCentered(QStringLiteral("Head")); };
  c.onFooter = [&] {
    c.setFont(reportFont(QStringLiteral("Times New Roman"), 8));
    // The footer's two texts share the baseline at pageHeight - 0.5, so lines() joins them into
    // one line, "Page 1R", with no space between.
    c.printAt(QStringLiteral("Page %1").arg(c.pageNumber()), c.marginLeft(), c.pageHeight() - 0.5);
    c.printAt(QStringLiteral("R"), c.pageWidth() - c.marginRight(), c.pageHeight() - 0.5, Qt::AlignRight);
  };
  c.setFont(reportFont(QStringLiteral("Arial"), 10));
  // Printing five lines more than fit spills onto exactly one more page, hence the two pages
  // checked below.
  const int perPage = int((10.5 - 0.5) / c.lineHeight());
  for (int i = 0; i < perPage + 5; ++i) c.println(QStringLiteral("line %1").arg(i));
  c.finish();

  ASSERT_EQ(rec.pageCount(), 2);
  for (int p = 0; p < 2; ++p) {
    const QStringList lines = rec.page(p).lines();
    EXPECT_EQ(lines.first(), "Head");
    EXPECT_EQ(lines.last(), QStringLiteral("Page %1R").arg(p + 1));
  }
  // The body font comes back after the footer: the lines on page 2 are Arial 10.
  const RecordedPage& two = rec.page(1);
  const PageItem* body = nullptr;
  // The loop keeps the last matching item, a body line printed after page 1's footer changed the
  // font to Times 8.
  for (const PageItem& item : two.items)
    if (item.kind == PageItem::Kind::Text && two.textOf(item).startsWith(QLatin1String("line"))) body = &item;
  ASSERT_TRUE(body);
  EXPECT_EQ(two.styleOf(*body).font.pointSize(), 10);
  // The first body line stands at the left margin, 1 inch in; the footer's
  // right text ends at the right margin.
  const PageItem* first = textItem(rec.page(0), QStringLiteral("line 0"));
  ASSERT_TRUE(first);
  EXPECT_NEAR(inches(rec, rec.page(0), *first).x(), 1.0, 0.01);
  const PageItem* r = textItem(rec.page(0), QStringLiteral("R"));
  ASSERT_TRUE(r);
  // The left edge plus the width in inches gives the right end; AlignRight puts it at 8.5 - 1 =
  // 7.5 inches.
  EXPECT_NEAR(inches(rec, rec.page(0), *r).x() + r->rect.width() / rec.resolution(), 7.5, 0.02);
  EXPECT_NEAR(inches(rec, rec.page(0), *r).y(), 10.5, 0.01);
}

TEST(ReportCanvas, RowsOfBoxedAndShadedCellsCutTheirText) {
  PageRecorder rec;
  ReportCanvas c(rec);
  c.setMargins(0.75, 0.5, 0.75, 0.5);
  // The third column, flagged true, is the one checked as the outlined box 1.2 inches wide. The
  // second column is only 0.3 inch wide, too narrow for its text.
  c.setColumns({{0.75, 1, false, 5}, {1.75, 0.3, false, 0}, {2.05, 1.2, true, 0}});
  c.printRow({QStringLiteral("Label"), QStringLiteral("A value far too wide"), QStringLiteral("Boxed")});
  c.finish();
  const RecordedPage& page = rec.page(0);
  int shaded = 0, outlined = 0;
  for (const PageItem& item : page.items) {
    if (item.kind != PageItem::Kind::Box) continue;
    const PageStyle& s = page.styleOf(item);
    // The boxes are told apart by their brush: the shaded one is filled light grey with no pen,
    // the outlined one has a pen and no fill.
    if (s.brush.style() != Qt::NoBrush) {
      ++shaded;
      EXPECT_EQ(s.brush.color(), QColor(242, 242, 242));
      EXPECT_EQ(s.pen.style(), Qt::NoPen);
    } else {
      ++outlined;
      EXPECT_NE(s.pen.style(), Qt::NoPen);
      EXPECT_NEAR(item.rect.width() / rec.resolution(), 1.2, 0.01);
    }
  }
  EXPECT_EQ(shaded, 1);
  EXPECT_EQ(outlined, 1);
  const QStringList lines = page.lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QLatin1String("Label")));
  EXPECT_TRUE(lines[0].endsWith(QLatin1String("Boxed")));
  // Cut to 0.3 inch, the middle cell loses "wide" near its end, while all three cells still sit on
  // one line.
  EXPECT_FALSE(lines[0].contains(QLatin1String("wide")));   // cut at 0.3 inch
}

TEST(ReportCanvas, HeadingsAndMemosKeepTheirLinesTogether) {
  PageRecorder rec;
  ReportCanvas c(rec);
  c.setMargins(1, 0.5, 1, 0.5);
  const QFont body = reportFont(QStringLiteral("Arial"), 10);
  const QFont head = reportFont(QStringLiteral("Times New Roman"), 12, Bold | Italic | Underline);
  c.setFont(body);
  // Fill the page to three lines left: a heading needing 4 goes on a new page.
  while (c.linesLeft() > 3) c.println(QStringLiteral("x"));
  // The 4 is the number of lines the heading needs kept together. Only three are left, so it
  // starts page 2, and afterwards the body font is current again.
  c.printHeading(QStringLiteral("Section"), 4, head, body);
  EXPECT_EQ(c.pageNumber(), 2);
  EXPECT_EQ(c.font(), body);
  const PageItem* h = textItem(rec.page(1), QStringLiteral("Section"));
  ASSERT_TRUE(h);
  const QFont f = rec.page(1).styleOf(*h).font;
  EXPECT_TRUE(f.bold() && f.italic() && f.underline());

  // A memo of many lines runs on with a continued heading on every new page.
  QStringList words;
  for (int i = 0; i < 1500; ++i) words << QStringLiteral("word%1").arg(i);
  int continued = 0;
  // The callback runs each time the 1500-word memo breaks onto a new page. Counting it gives the
  // pages beyond the first two.
  c.printMemo(words.join(QLatin1Char(' ')), 1, 6, 2, [&] {
    ++continued;
    c.printHeading(QStringLiteral("Section (continued)"), 0, head, body);
  });
  c.finish();
  ASSERT_GE(continued, 1);
  EXPECT_EQ(rec.pageCount(), 2 + continued);
  EXPECT_EQ(rec.page(2).lines().first(), "Section (continued)");
  // Every word printed once, in order, none cut.
  QStringList printed;
  // Reading starts at page index 1, where the memo begins. Splitting each word line back into
  // words and comparing with the input shows none was dropped, repeated or split at a wrap.
  for (int p = 1; p < rec.pageCount(); ++p)
    for (const QString& line : rec.page(p).lines())
      if (line.startsWith(QLatin1String("word"))) printed << line.split(QLatin1Char(' '));
  EXPECT_EQ(printed, words);
}

TEST(ReportCanvas, LineSlotsClippedTextAndMemos) {
  PageRecorder rec;
  ReportCanvas c(rec);
  c.setMargins(0.5, 0.5, 0.5, 0.5);
  const qreal lh = c.lineHeight();
  // With half-inch top and bottom margins the body is 10 inches, so the slot count is 10 divided
  // by the line height, truncated.
  EXPECT_EQ(c.slotsPerPage(), int(10.0 / lh));
  EXPECT_EQ(c.slotsLeft(c.slotsPerPage()), 1);

  // Cut to the whole characters inside the rectangle, on either side.
  const QString text = QStringLiteral("abcdefghij");
  // The first call's right edge lies just past "abcde", so the text is cut to those five letters.
  // The second call's left edge falls just inside "b", so "ab" goes and "cdefghij" is drawn from
  // the end of "ab". The third call fits whole.
  c.printClipped(text, 1, c.slotBaseline(3), 0.95, 1 + c.textWidth(QStringLiteral("abcde")) + 1e-4);
  c.printClipped(text, 1, c.slotBaseline(4), 1 + c.textWidth(QStringLiteral("ab")) - 1e-4, 5);
  c.printClipped(text, 1, c.slotBaseline(5), 0.95, 5);

  // A memo laid out between two edges, printed a few lines at a time.
  QStringList words;
  for (int i = 0; i < 60; ++i) words << QStringLiteral("word%1").arg(i);
  ReportMemo memo;
  // The memo's edges are 2 and 4 inches. Its lines must equal wrapText's at the 2-inch width, with
  // the tab given as spaces and CRLF as one break.
  memo.load(c, QStringLiteral("tab\there\r\n") + words.join(QLatin1Char(' ')), 2, 4);
  const QStringList lines = c.wrap(QStringLiteral("tab     here\n") + words.join(QLatin1Char(' ')), 2);
  ASSERT_EQ(memo.lineCount(), lines.size());
  ASSERT_GT(memo.lineCount(), 4);
  // The second argument is the starting slot and the first the most lines to print; 0 prints all
  // that remain. This is why the expected slots run 10, 11 and then 20 onward.
  EXPECT_EQ(memo.print(c, 2, 10), 2);
  EXPECT_EQ(memo.remaining(), lines.size() - 2);
  EXPECT_EQ(memo.print(c, 0, 20), lines.size() - 2);
  EXPECT_EQ(memo.remaining(), 0);
  // The rule is drawn from x = 1 to 3, a quarter line below slot 6's baseline, and is checked as
  // the only Line item.
  c.ruleAt(1, 3, c.slotBaseline(6) + lh / 4);
  c.finish();

  const RecordedPage& page = rec.page(0);
  QStringList shown;
  QList<int> slotsShown;
  for (const PageItem& item : page.items) {
    if (item.kind != PageItem::Kind::Text) continue;
    shown << page.textOf(item);
    // Dividing the baseline's inch height by the line height and rounding recovers the slot each
    // text was printed in.
    slotsShown << qRound(inches(rec, page, item).y() / lh);
  }
  EXPECT_EQ(shown.mid(0, 3), (QStringList{"abcde", "cdefghij", "abcdefghij"}));
  EXPECT_EQ(shown.mid(3), lines);
  QList<int> expected{3, 4, 5, 10, 11};
  for (int i = 2; i < lines.size(); ++i) expected << 20 + i - 2;
  EXPECT_EQ(slotsShown, expected);
  const PageItem* cut = textItem(page, QStringLiteral("cdefghij"));
  ASSERT_TRUE(cut);
  EXPECT_NEAR(inches(rec, page, *cut).x(), 1 + c.textWidth(QStringLiteral("ab")), 1e-3);
  const PageItem* memoLine = textItem(page, lines[0]);
  ASSERT_TRUE(memoLine);
  EXPECT_NEAR(inches(rec, page, *memoLine).x(), 2, 1e-3);
  int rules = 0;
  for (const PageItem& item : page.items)
    if (item.kind == PageItem::Kind::Line) {
      ++rules;
      EXPECT_NEAR(inches(rec, page, item).y(), c.slotBaseline(6) + lh / 4, 1e-3);
    }
  EXPECT_EQ(rules, 1);
}

// A clipped text is drawn whole exactly when its width, as the font measures
// it, fits; otherwise it is cut to the longest beginning that fits, and
// nothing of the whole text stays behind. Kerning pairs, ligatures, accents
// and characters outside Latin-1, in plain and decorated fonts.
TEST(ReportCanvas, ClippedTextIsWholeExactlyWhenItsMeasuredWidthFits) {
  const QFont fonts[] = {reportFont(QStringLiteral("Arial"), 10),
                         reportFont(QStringLiteral("Times New Roman"), 12, Bold | Italic),
                         reportFont(QStringLiteral("Arial"), 10, Underline)};
  const QString texts[] = {QStringLiteral("AVATAR To Wa"), QStringLiteral("office ffi fl"),
                           QString::fromUtf8("M\u00fcller, Zo\u00eb \u00c5\u00c6"),
                           QString::fromUtf8("a\u00a0b\u00adc  "), QString::fromUtf8("\u0141\u00f3d\u017a"),
                           QStringLiteral("(614) 555-1234")};
  for (const QFont& font : fonts) {
    for (const QString& text : texts) {
      SCOPED_TRACE(font.family().toStdString() + " " + text.toStdString());
      PageRecorder rec;
      ReportCanvas c(rec);
      c.setMargins(0.5, 0.5, 0.5, 0.5);
      c.setFont(font);
      const QFontMetricsF fm(c.font(), rec.device());
      const qreal res = rec.resolution();
      // Mirrors the rule under test: characters are dropped from the end until the text, measured
      // from x = 1, fits the right edge within 1e-6 inch.
      auto longestFitting = [&](qreal right) {
        qsizetype n = text.size();
        while (n > 0 && 1 + fm.horizontalAdvance(text.left(n)) / res > right + 1e-6) --n;
        return text.left(n);
      };
      const qreal w = fm.horizontalAdvance(text) / res;
      const qreal rights[] = {1 + w, 1 + w - 1e-5, 1 + w / 2, 1 + w, 5};
      for (int i = 0; i < 5; ++i) c.printClipped(text, 1, c.slotBaseline(i + 2), 0.95, rights[i]);
      c.finish();

      const RecordedPage& page = rec.page(0);
      QStringList shown;
      for (const PageItem& item : page.items) {
        if (item.kind != PageItem::Kind::Text) continue;
        shown << page.textOf(item);
        EXPECT_NEAR(inches(rec, page, item).x(), 1, 1e-6);
      }
      QStringList expected;
      for (const qreal right : rights) expected << longestFitting(right);
      EXPECT_EQ(shown, expected);
      EXPECT_LT(expected[1].size(), text.size());
      // The width the drawing gave is the one the font measures.
      const PageItem* whole = textItem(page, text);
      ASSERT_TRUE(whole);
      // The recorded width must equal the font's measured advance exactly, in device units.
      EXPECT_EQ(whole->rect.width(), fm.horizontalAdvance(text));
    }
  }
}

TEST(ReportCanvas, LandscapePagesPrintAcrossTheSheet) {
  PageRecorder rec(defaultPageLayout(QPageLayout::Landscape));
  ReportCanvas c(rec);
  EXPECT_NEAR(c.pageWidth(), 11, 1e-6);
  EXPECT_NEAR(c.pageHeight(), 8.5, 1e-6);
  c.printAt(QStringLiteral("Across"), 9, 1);
  c.finish();
  // The process id in the name keeps concurrent runs from sharing a file.
  const QString pdf = QDir::temp().filePath(QStringLiteral("ombrex-landscape-%1.pdf").arg(QCoreApplication::applicationPid()));
  PrintChoice choice;
  choice.pdfPath = pdf;
  PrintJob(choice).print(rec);
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_TRUE(info.waitForFinished(10000));
  // pdfinfo reports points: 11 × 72 = 792 by 8.5 × 72 = 612, with the width first for a landscape
  // sheet.
  EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QLatin1String("792 x 612")));
  QFile::remove(pdf);
}

TEST(ReportCanvas, WrapsAtWordsAndLineEnds) {
  const QFont font = reportFont(QStringLiteral("Courier"), 10);
  const QFontMetricsF fm(font);
  // Courier is monospaced, so this is the width of exactly ten characters.
  const qreal tenChars = fm.horizontalAdvance(QStringLiteral("0123456789"));
  // Lines break at spaces, a blank line stays as an empty string, and a word longer than the width
  // is cut after ten characters.
  EXPECT_EQ(wrapText(QStringLiteral("aaa bbb ccc\n\nddd"), font, tenChars),
            (QStringList{"aaa bbb", "ccc", "", "ddd"}));
  EXPECT_EQ(wrapText(QStringLiteral("abcdefghijklmno"), font, tenChars), (QStringList{"abcdefghij", "klmno"}));
  EXPECT_EQ(wrapText(QStringLiteral("a\r\nb"), font, tenChars), (QStringList{"a", "b"}));
}

#include "platform/ui/rtf/RtfEncoder.h"

TEST(RtfEncoder, EscapesTextAndKeepsItsTables) {
  EXPECT_EQ(ui::rtf::escape(QStringLiteral("a\\b{c}\td\ne é€")),
            QByteArray("a\\\\b\\{c\\}\\tab d\\line e \\u233?\\u8364?"));
  ui::rtf::RtfEncoder enc;
  // Font indices are given from 0 in order of first use, and a repeated name gets its old index
  // back.
  EXPECT_EQ(enc.font(QStringLiteral("Arial")), 0);
  EXPECT_EQ(enc.font(QStringLiteral("Times New Roman")), 1);
  EXPECT_EQ(enc.font(QStringLiteral("Arial")), 0);
  // Colours start at 1 because the colour table's first entry is left empty, as the ";" after
  // colortbl shows. The same colour built two ways shares one entry.
  EXPECT_EQ(enc.color(Qt::red), 1);
  EXPECT_EQ(enc.color(QColor(255, 0, 0)), 1);
  // document() wraps the given body in the RTF header and the font and colour tables, and closes
  // the group after it.
  const QByteArray doc = enc.document("\\pard body\\par");
  EXPECT_TRUE(doc.startsWith("{\\rtf1\\ansi"));
  EXPECT_TRUE(doc.contains("{\\f1\\fnil Times New Roman;}"));
  EXPECT_TRUE(doc.contains("{\\colortbl;\\red255\\green0\\blue0;}"));
  EXPECT_TRUE(doc.trimmed().endsWith("\\pard body\\par}"));
}
