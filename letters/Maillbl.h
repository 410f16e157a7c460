#pragma once
// TMailLabel: previews one sheet of mailing labels on screen at true size and
// prints a whole run of labels. Each label has up to ten lines; a line's text
// comes from its handler (OnRetrieveLine) or else from the rows of the label
// data (one row per label). The geometry is in pixels of the device drawn on,
// computed by the functions of maillbl, which tests call without a window.
#include "letters/Lbldef.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPainter;
class QScrollBar;

namespace ui::print {
class PageRecorder;
}

namespace maillbl {

inline constexpr int kLines = 10;
inline constexpr int kInset = 6;     // text inset from the label's top-left
inline constexpr int kLineGap = 2;   // pixels between two lines
// The inset, the gap and the fit test are pixels of a screen of this many
// pixels per inch, whatever the device: the preview and the printout place a
// label's lines by one measure and so show the same lines.
inline constexpr double kLayoutDpi = 96;
inline constexpr int kBarSize = 16;  // the scroll bars' thickness

// To the nearest whole number, halves to even.
int Nearest(double value);
// The label of row `row` and column `column` (both from 0), without scrolling.
QRect LabelRect(const TLabelDefinition& def, double dpiX, double dpiY, int row, int column);
// How far the preview scrolls: the sheet's width and height with the margins
// counted twice.
int ScrollMaxX(const TLabelDefinition& def, double dpiX);
int ScrollMaxY(const TLabelDefinition& def, double dpiY);

// A line placed on a label: its index (0 for line 1) and its top.
struct PlacedLine {
  int line = 0;
  int top = 0;
  friend bool operator==(const PlacedLine&, const PlacedLine&) = default;
};
// The lines of a label whose top is `y` and height `h`, with lines
// `textHeight` high: line 1 always at y + 6; each later non-empty line when
// it fits above y + 6 + h, two pixels below the line before it.
QList<PlacedLine> PlaceLabelLines(const QStringList& lines, int y, int h, int textHeight);
// The lines of a label of the definition's height in `font` as the preview
// and the printout both show them: placed by PlaceLabelLines in pixels of
// kLayoutDpi, their tops then given in pixels of a device with `dpiY` pixels
// per inch, from the label's top.
QList<PlacedLine> LabelLines(const QStringList& lines, const TLabelDefinition& def, const QFont& font, double dpiY);
// True when a line of the label with text in it has no room (LabelLines
// leaves it off).
bool LabelCut(const QStringList& lines, const TLabelDefinition& def, const QFont& font);

}  // namespace maillbl

// The rows a label sheet reads, one per label.
class LabelRows {
 public:
  virtual ~LabelRows() = default;
  virtual bool isOpen() const = 0;
  virtual void first() = 0;
  virtual void next() = 0;
  virtual bool eof() const = 0;
  // Field `index` (0 for Field_1) of the current row.
  virtual QString line(int index) const = 0;
};

class TMailLabel : public QWidget {
  Q_OBJECT

 public:
  explicit TMailLabel(QWidget* parent = nullptr);
  ~TMailLabel() override;

  TLabelDefinition& LabelDefinition() { return definition_; }
  const QFont& labelFont() const { return labelFont_; }
  void setLabelFont(const QFont& font);

  // The label rows (not owned); none: every label's lines are empty.
  LabelRows* rows = nullptr;
  // When set, gives line n + 1 instead of the rows.
  std::function<QString()> OnRetrieveLine[maillbl::kLines];
  // After each printed label.
  std::function<void()> OnNextLabel;
  // Before the text of each printed label, with its rectangle.
  std::function<void(const QRect&, QPainter&)> OnPaintLabel;

  // Prints the run onto `pages`, from the first row on, a sheet per page,
  // each label where the definition puts it from the sheet's edges (the
  // page's unprintable border taken off); a
  // new page starts only before a label that needs it. Nothing when the
  // definition is not drawable or there is no label. Gives the labels printed.
  int PrintLabels(ui::print::PageRecorder& pages);
  // Line `nameLine` + 1 of every label of the run that is cut (LabelCut),
  // in run order.
  QStringList CutLabels(int nameLine = 0);
  // The preview's sheet (white ground, outlines, the first sheet's labels)
  // on `painter`, with dpiX, dpiY pixels per inch, scrolled by (sx, sy).
  void drawSheet(QPainter& painter, double dpiX, double dpiY, int sx, int sy);

  QScrollBar* horizontalBar() const { return hbar_; }
  QScrollBar* verticalBar() const { return vbar_; }
  bool printing = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Line 1's text; false when there is no label.
  bool firstLine(QString& text) const;
  QStringList labelLines(const QString& first) const;
  void drawText(QPainter& painter, const QStringList& lines, const QRect& label, double dpiX, double dpiY);
  TLabelDefinition definition_;
  QFont labelFont_;
  QScrollBar* hbar_;
  QScrollBar* vbar_;
};
