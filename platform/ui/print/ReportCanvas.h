#pragma once
// A report written line by line onto a page recorder. Positions and sizes are
// inches measured from the page's top-left edge; the current line's top is
// `y()`, and its height is the current font's line height.
//
// Pages: the first line printed starts page 1 and runs `onHeader`; a line
// that no longer fits above the body's end starts a new page (`onFooter` for
// the old page, then `onHeader`); `finish()` runs the last page's footer.
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class QPaintDevice;
class QPagedPaintDevice;

namespace ui::print {

class PageRecorder;

// Style bits of a report font.
enum ReportStyle : int { Plain = 0, Bold = 1, Italic = 2, Underline = 4 };

// A report font by its printer name ("Times New Roman", "Arial", "Courier"
// take the matching Liberation face) in points.
QFont reportFont(const QString& family, qreal points, int style = Plain);

// The text's lines as they wrap at `width` (device pixels of `device`, the
// screen when none) in `font`: at word boundaries, a word longer than the
// width anywhere; every line end of the text starts a line.
QStringList wrapText(const QString& text, const QFont& font, qreal width, QPaintDevice* device = nullptr);

// One column of a tab layout, in inches.
struct ReportColumn {
  qreal left = 0;
  qreal width = 0;      // 0: open to the right margin
  bool boxed = false;   // outlined
  int shade = 0;        // percent of grey behind the text; 0 none
  Qt::Alignment align = Qt::AlignLeft;
  bool sides = false;   // lines on its left and right sides only
  qreal inset = -1;     // the text's inner margin; -1: 0.04 when boxed or shaded, else 0
  bool wrap = false;    // a text wider than the column goes on in further lines of the row
};

class ReportCanvas;

// A memo laid out between two edges in a canvas's font and printed some
// lines at a time, each in the next line slot. Loading the same text between
// the same edges again keeps the lines already laid out.
class ReportMemo {
 public:
  // Tabs stand for blanks up to the next multiple of eight characters.
  void load(const ReportCanvas& canvas, const QString& text, qreal start, qreal end);
  int lineCount() const { return int(lines_.size()); }
  int remaining() const { return int(lines_.size()) - next_; }
  // Prints the next `count` lines (0: all that remain) from slot `slot` on;
  // gives the number printed.
  int print(ReportCanvas& canvas, int count, int slot);

 private:
  QString text_;
  QFont font_;
  qreal start_ = 0, end_ = 0;
  QStringList lines_;
  int next_ = 0;
};

class ReportCanvas {
 public:
  explicit ReportCanvas(PageRecorder& pages);
  // Straight onto a paged device (a PDF writer, a printer) with its page.
  explicit ReportCanvas(QPagedPaintDevice& device);
  ~ReportCanvas();
  ReportCanvas(const ReportCanvas&) = delete;
  ReportCanvas& operator=(const ReportCanvas&) = delete;

  // ---- page frame ----
  void setMargins(qreal left, qreal top, qreal right, qreal bottom);
  qreal marginLeft() const { return left_; }
  qreal marginRight() const { return right_; }
  qreal pageWidth() const;
  qreal pageHeight() const;
  // Where the body ends, from the page's top; the bottom margin's edge unless set.
  void setBodyBottom(qreal inches) { bodyBottom_ = inches; }
  qreal bodyBottom() const;
  std::function<void()> onHeader;   // at the top of every page
  std::function<void()> onFooter;   // at the end of every page
  int pageNumber() const { return page_; }

  // ---- lines ----
  void setFont(const QFont& font);
  const QFont& font() const { return font_; }
  qreal lineHeight() const;         // inches, in the current font
  qreal y() const { return y_; }
  void setY(qreal inches) { y_ = inches; }
  // Whole lines of the current font left before the body's end.
  int linesLeft() const;
  // On to the next line; one that no longer fits starts a new page.
  void newLine(int count = 1);
  void newPage();
  // Runs the last page's footer and ends the recording.
  void finish();

  // ---- text on the current line (the line does not advance) ----
  void printLeft(const QString& text, qreal x);
  void printCenter(const QString& text, qreal x);
  void printRight(const QString& text, qreal x);
  // Text whose baseline stands `baseline` inches from the page's top
  // (footers); it does not touch the current line.
  void printAt(const QString& text, qreal x, qreal baseline, Qt::Alignment align = Qt::AlignLeft);
  // Left at the left margin, then on to the next line.
  void println(const QString& text = QString());
  // Centred between the page's edges, then on to the next line.
  void printCentered(const QString& text);
  // A horizontal rule through the middle of the current line.
  void rule(qreal fromX, qreal toX);
  // A picture `size` inches square at `x` on the current line, vertically
  // centred on it, outlined when `boxed`.
  void printImage(const QImage& image, qreal x, qreal size, bool boxed = false);
  // A horizontal rule `y` inches from the page's top.
  void ruleAt(qreal fromX, qreal toX, qreal y);
  // The text's width in the current font, inches.
  qreal textWidth(const QString& text) const { return advance(text); }
  // Text starting at `x` on the baseline `baseline` inches from the page's
  // top, cut to the characters that lie wholly between `clipLeft` and
  // `clipRight`.
  void printClipped(const QString& text, qreal x, qreal baseline, qreal clipLeft, qreal clipRight);

  // ---- line slots ----
  // Reports that place their lines in slots of the current font: text in
  // slot n has its baseline n line heights below the page's top.
  qreal slotBaseline(int slot) const { return slot * lineHeight(); }
  // Whole line heights between the top and the bottom margin.
  int slotsPerPage() const;
  // Slots from `slot` to the last one of the page, both counted.
  int slotsLeft(int slot) const { return slotsPerPage() - slot + 1; }

  // ---- tab layouts ----
  void setColumns(const QList<ReportColumn>& columns) { columns_ = columns; }
  const QList<ReportColumn>& columns() const { return columns_; }
  // One line of cells in the layout's columns (extra cells are dropped), each
  // cut to its column, or wrapped within it for a wrapping column (the row
  // then takes as many lines as its tallest cell, starting a new page first
  // when they do not fit); then on to the line below the row.
  void printRow(const QStringList& cells);

  // ---- headings and text blocks ----
  // When `linesNeeded` or fewer lines are left, a new page first; an empty
  // line; the text in `headingFont`; then `bodyFont` for what follows.
  void printHeading(const QString& text, int linesNeeded, const QFont& headingFont, const QFont& bodyFont);
  // The text's lines as they wrap at `width` inches in the current font.
  QStringList wrap(const QString& text, qreal width) const;
  // Lines one under another at `x`; before each line after the first, when
  // `keepLines` or fewer lines are left, a new page starts and `continued`
  // runs (it prints the "(continued)" heading).
  void printLines(const QStringList& lines, qreal x, int keepLines, const std::function<void()>& continued);
  // A memo block: the text wrapped in [x, x + width], printed as above.
  void printMemo(const QString& text, qreal x, qreal width, int keepLines, const std::function<void()>& continued);

 private:
  void ensurePage();
  void draw(const QString& text, qreal x, qreal baseline);
  qreal advance(const QString& text) const;   // inches
  // Keeps a text's width in device pixels among those measured in this font; the width.
  qreal remember(const QString& text, qreal px) const;
  // Draws a text at `x` when its right end stays left of `right` (inches),
  // measured as it is drawn; false when it was not drawn (it reaches further,
  // or only measuring can tell).
  bool drawIfItFits(const QString& text, qreal x, qreal baseline, qreal right);
  QString fit(const QString& text, qreal width) const;
  qreal ascent() const;


 public:
  struct Target;

 private:
  std::unique_ptr<Target> t_;
  QFont font_;
  QList<ReportColumn> columns_;
  qreal left_ = 1, top_ = 1, right_ = 1, bottom_ = 1;
  qreal bodyBottom_ = 0;
  qreal y_ = 0;
  int page_ = 0;
  bool inHeader_ = false;
  bool finished_ = false;
  struct Metrics;
  std::unique_ptr<Metrics> m_;
};

}  // namespace ui::print
