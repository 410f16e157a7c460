/*
 * Lays out and draws sheets of mailing labels. The free functions turn a label definition and a
 * device resolution into label rectangles, scroll limits and line placements. TMailLabel uses them
 * both to paint a scrollable, true-size preview of one sheet and to print every label of a run,
 * page by page. Line placement is computed at kLayoutDpi and only then scaled to the target
 * device, so the preview and the printout leave off the same lines. When the label rows are open,
 * drawing and printing rewind them with first() and advance them with next(), and leave them past
 * the last label handled.
 */
#include "letters/Maillbl.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/TextPlacement.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <cmath>

namespace maillbl {

int Nearest(double value) {
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction > 0.5) return static_cast<int>(down) + 1;
  if (fraction < 0.5) return static_cast<int>(down);
  const int d = static_cast<int>(down);
  return d % 2 == 0 ? d : d + 1;
}

// Each label's origin steps by the label's size plus the gap for every column or row, then adds
// the sheet margin; multiplying by dpi gives pixels. Position and size are rounded separately.
// Example at 96 dpi with width 2.5, gap 0.125, left margin 0.25 and column 1: x = Nearest(96 *
// 2.875) = 276 and width 240.
QRect LabelRect(const TLabelDefinition& def, double dpiX, double dpiY, int row, int column) {
  // The arithmetic of the stored single-precision values, widened once.
  const double w = def.LabelWidth(), h = def.LabelHeight();
  const int x = Nearest(dpiX * ((w + double(def.HorizontalGap())) * column + double(def.LeftMargin())));
  const int y = Nearest(dpiY * ((h + double(def.VerticalGap())) * row + double(def.TopMargin())));
  return QRect(x, y, Nearest(dpiX * w), Nearest(dpiY * h));
}

// Gives the left edge of the last column plus the left margin counted twice. With one label
// across, the label term vanishes and only the margins count. Example at 96 dpi with three across,
// width 2.5, gap 0.125 and margin 0.25: Nearest(96 * 5.75) = 552.
int ScrollMaxX(const TLabelDefinition& def, double dpiX) {
  return Nearest(dpiX * ((double(def.LabelWidth()) + def.HorizontalGap()) * (def.LabelsAcross() - 1) +
                         double(def.LeftMargin()) * 2));
}

int ScrollMaxY(const TLabelDefinition& def, double dpiY) {
  return Nearest(dpiY * ((double(def.LabelHeight()) + def.VerticalGap()) * (def.LabelsDown() - 1) +
                         double(def.TopMargin()) * 2));
}

QList<PlacedLine> PlaceLabelLines(const QStringList& lines, int y, int h, int textHeight) {
  QList<PlacedLine> out;
  int top = y + kInset;
  out.append({0, top});
  top += textHeight + kLineGap;
  const int bottom = y + kInset + h;
  // Entries past kLines are ignored even when the list holds more.
  for (int i = 1; i < lines.size() && i < kLines; ++i) {
    if (lines[i].isEmpty()) continue;
    if (top + textHeight + kLineGap > bottom) continue;
    out.append({i, top});
    top += textHeight + kLineGap;
  }
  return out;
}

QList<PlacedLine> LabelLines(const QStringList& lines, const TLabelDefinition& def, const QFont& font, double dpiY) {
  // The font's line height on a device of the layout's resolution.
  QImage layoutDevice(1, 1, QImage::Format_Mono);
  // Converts 96 dots per inch to about 3780 dots per meter, so the font metrics below see a 96 dpi
  // device.
  const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
  layoutDevice.setDotsPerMeterX(dotsPerMeter);
  layoutDevice.setDotsPerMeterY(dotsPerMeter);
  const int textHeight = ui::print::textCellHeight(font, &layoutDevice);
  // With y = 0 the tops come out relative to the label's top edge.
  QList<PlacedLine> placed = PlaceLabelLines(lines, 0, Nearest(kLayoutDpi * double(def.LabelHeight())), textHeight);
  // Scales each top from layout pixels to device pixels. For example, 23 at dpiY 600 becomes
  // Nearest(143.75) = 144.
  for (PlacedLine& p : placed) p.top = Nearest(p.top * dpiY / kLayoutDpi);
  return placed;
}

bool LabelCut(const QStringList& lines, const TLabelDefinition& def, const QFont& font) {
  qsizetype withText = 1;   // line 1 is always placed
  for (qsizetype i = 1; i < lines.size() && i < kLines; ++i)
    if (!lines[i].isEmpty()) ++withText;
  return LabelLines(lines, def, font, kLayoutDpi).size() < withText;
}

}  // namespace maillbl

using namespace maillbl;

// The label font starts as the widget's own font. The bars' ranges are provisional until drawSheet
// sets their maxima. Scrolling and changes to the definition both trigger a repaint.
TMailLabel::TMailLabel(QWidget* parent) : QWidget(parent), labelFont_(font()) {
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  hbar_->setObjectName(QStringLiteral("hbar"));
  vbar_->setObjectName(QStringLiteral("vbar"));
  hbar_->setRange(0, 100);
  hbar_->setSingleStep(3);
  hbar_->setPageStep(20);
  vbar_->setRange(0, 100);
  vbar_->setSingleStep(5);
  vbar_->setPageStep(20);
  for (QScrollBar* bar : {hbar_, vbar_})
    connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
  definition_.OnDefinitionChange = [this] { update(); };
  // drawSheet fills the whole widget with white, so Qt does not need to erase the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TMailLabel::~TMailLabel() = default;

void TMailLabel::setLabelFont(const QFont& font) {
  labelFont_ = font;
  update();
}

// The line-1 handler takes precedence over the rows. With a handler, an empty text ends the run.
// With open rows, only eof ends it, and an empty field still counts as a label. With no source,
// the preview draws every label empty, while printing stops at once.
bool TMailLabel::firstLine(QString& text) const {
  text.clear();
  if (OnRetrieveLine[0]) {
    text = OnRetrieveLine[0]();
    return !text.isEmpty();
  }
  if (rows && rows->isOpen()) {
    if (rows->eof()) return false;
    text = rows->line(0);
    return true;
  }
  return !printing;
}

// Always returns kLines entries. A line without a handler reads the current row only while the
// rows are open and not at eof; otherwise it is empty.
QStringList TMailLabel::labelLines(const QString& first) const {
  QStringList lines{first};
  const bool fromRows = rows && rows->isOpen() && !rows->eof();
  for (int i = 1; i < kLines; ++i) {
    if (OnRetrieveLine[i])
      lines << OnRetrieveLine[i]();
    else
      lines << (fromRows ? rows->line(i) : QString());
  }
  return lines;
}

// The inset is scaled from layout pixels. At 600 dpi, 6 * 600 / 96 = 37.5 rounds to 38.
void TMailLabel::drawText(QPainter& painter, const QStringList& lines, const QRect& label, double dpiX, double dpiY) {
  const int left = label.x() + Nearest(kInset * dpiX / kLayoutDpi);
  for (const PlacedLine& placed : LabelLines(lines, definition_, labelFont_, dpiY))
    ui::print::drawTextFromTop(painter, left, label.y() + placed.top, lines[placed.line]);
}

// Draws in this order: white ground, every label's outline, the scroll maxima, then the text of
// the first sheet's labels.
void TMailLabel::drawSheet(QPainter& painter, double dpiX, double dpiY, int sx, int sy) {
  painter.fillRect(QRect(0, 0, width(), height()), Qt::white);
  if (!definition_.drawable()) return;
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  const int down = definition_.LabelsDown(), across = definition_.LabelsAcross();
  for (int r = 0; r < down; ++r)
    for (int c = 0; c < across; ++c) painter.drawRect(LabelRect(definition_, dpiX, dpiY, r, c).translated(-sx, -sy));
  // std::max keeps the maximum at zero or above when the sum is negative, for example with zero
  // labels across.
  hbar_->setMaximum(std::max(0, ScrollMaxX(definition_, dpiX)));
  vbar_->setMaximum(std::max(0, ScrollMaxY(definition_, dpiY)));

  painter.setFont(labelFont_);
  const bool open = rows && rows->isOpen();
  // Rewinding means the preview always shows the first sheet of the run.
  if (open) rows->first();
  for (int r = 0; r < down; ++r) {
    for (int c = 0; c < across; ++c) {
      QString first;
      // The break leaves only the inner loop, so each remaining sheet row calls firstLine once
      // more.
      if (!firstLine(first)) break;
      const QRect at = LabelRect(definition_, dpiX, dpiY, r, c).translated(-sx, -sy);
      drawText(painter, labelLines(first), at, dpiX, dpiY);
      if (open) rows->next();
    }
  }
}

void TMailLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Logical dpi makes the preview show the labels at their real size.
  drawSheet(painter, logicalDpiX(), logicalDpiY(), hbar_->value(), vbar_->value());
  // Paints the corner square left between the two scroll bars.
  painter.fillRect(QRect(width() - kBarSize, height() - kBarSize, kBarSize, kBarSize), palette().button());
}

void TMailLabel::resizeEvent(QResizeEvent*) {
  // The bars run along the bottom and right edges, each stopping short of the corner square, and
  // every resize scrolls back to the origin.
  hbar_->setGeometry(0, height() - kBarSize, width() - kBarSize, kBarSize);
  vbar_->setGeometry(width() - kBarSize, 0, kBarSize, height() - kBarSize);
  hbar_->setValue(0);
  vbar_->setValue(0);
}

// Setting printing makes firstLine report no label when there is no source. sheetFull is set after
// the last label of a sheet, and a page is added only when another label follows, so no blank page
// trails. Example: with 3 across and 10 down, label 31 starts page 2.
int TMailLabel::PrintLabels(ui::print::PageRecorder& pages) {
  if (!definition_.drawable()) return 0;
  printing = true;
  const bool open = rows && rows->isOpen();
  if (open) rows->first();
  const double dpi = pages.resolution();
  int row = 0, column = 0, printed = 0;
  bool sheetFull = false;
  QString first;
  while (firstLine(first)) {
    if (sheetFull) pages.newPage();
    sheetFull = false;
    QPainter& painter = pages.painter();
    if (printed == 0) {
      painter.setFont(labelFont_);
      // The definition measures from the sheet's edges; the page from its
      // printable area.
      painter.setWorldTransform(QTransform::fromTranslate(pages.paperOrigin().x(), pages.paperOrigin().y()));
    }
    const QRect at = LabelRect(definition_, dpi, dpi, row, column);
    // The handler paints before the text, in the same page coordinates as LabelRect.
    if (OnPaintLabel) OnPaintLabel(at, painter);
    drawText(painter, labelLines(first), at, dpi, dpi);
    ++printed;
    if (++column == definition_.LabelsAcross()) {
      column = 0;
      if (++row == definition_.LabelsDown()) {
        row = 0;
        sheetFull = true;
      }
    }
    if (open) rows->next();
    // Called after the rows have advanced to the next label.
    if (OnNextLabel) OnNextLabel();
  }
  // finish is called only when at least one label was printed.
  if (printed > 0) pages.finish();
  printing = false;
  return printed;
}

QStringList TMailLabel::CutLabels(int nameLine) {
  QStringList cut;
  if (!definition_.drawable() || !rows || !rows->isOpen()) return cut;
  for (rows->first(); !rows->eof(); rows->next()) {
    const QStringList lines = labelLines(rows->line(0));
    if (LabelCut(lines, definition_, labelFont_)) cut << lines.value(nameLine);
  }
  return cut;
}
