#include "platform/ui/print/TextPrinter.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ui::print {

namespace {

QString withoutTrailingBlanks(const QString& line) {
  qsizetype n = line.size();
  while (n > 0 && line.at(n - 1).isSpace()) --n;
  return line.left(n);
}

}  // namespace

// The page and font that fit `widest` across: the page as it is, else turned
// landscape, else landscape with the font made smaller, down to the smallest
// readable size. Trailing blanks print nothing and take no room.
bool TextPrinter::fitWidest(const QString& line, QPageLayout& layout, int resolution, QPaintDevice* device) {
  const QString widest = withoutTrailingBlanks(line);
  auto need = [&](const QFont& f) { return QFontMetricsF(f, device).horizontalAdvance(widest); };
  if (widest.isEmpty() || need(font_) <= layout.paintRectPixels(resolution).width()) return true;
  if (layout.orientation() == QPageLayout::Portrait) layout.setOrientation(QPageLayout::Landscape);
  const qreal room = layout.paintRectPixels(resolution).width();
  const qreal width = need(font_);
  if (width <= room || font_.pointSizeF() <= 0) return width <= room;
  // Glyph widths do not scale exactly with the size: step down to a fit.
  qreal size = std::max(kSmallestPointSize, std::floor(font_.pointSizeF() * room / width * 10) / 10);
  for (font_.setPointSizeF(size); size > kSmallestPointSize && need(font_) > room; font_.setPointSizeF(size))
    size = std::max(kSmallestPointSize, size - 0.1);
  return need(font_) <= room;
}

TextPrinter::TextPrinter(const PrintChoice& choice, const QFont& font, const QString& widest)
    : job_(std::make_unique<PrintJob>(choice)),
      pages_(std::make_unique<PageRecorder>(job_->pageLayout(), job_->resolution())),
      font_(font) {
  QPageLayout layout = job_->pageLayout();
  wrap_ = !fitWidest(widest, layout, job_->resolution(), pages_->device());
  if (layout.orientation() != job_->pageLayout().orientation())
    pages_ = std::make_unique<PageRecorder>(layout, job_->resolution());
  QPainter& painter = pages_->painter();
  painter.setFont(font_);
  const QFontMetricsF metrics(painter.font(), pages_->device());
  lineHeight_ = metrics.lineSpacing();
  ascent_ = metrics.ascent();
}

TextPrinter::~TextPrinter() = default;

void TextPrinter::writeLine(const QString& line) {
  if (closed_) return;
  if (!wrap_) {
    putLine(line);
    return;
  }
  // Wider than the page even in the smallest readable size: the line goes on
  // over the next lines, broken after a blank where there is one.
  const QFontMetricsF metrics(font_, pages_->device());
  const qreal room = pages_->paintRect().width();
  QString rest = withoutTrailingBlanks(line);
  while (metrics.horizontalAdvance(rest) > room) {
    qsizetype fits = std::max<qsizetype>(1, qsizetype(rest.size() * room / metrics.horizontalAdvance(rest)));
    while (fits > 1 && metrics.horizontalAdvance(rest.left(fits)) > room) --fits;
    const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '), fits);
    const qsizetype cut = blank > fits / 2 ? blank + 1 : fits;
    putLine(rest.left(cut));
    rest = rest.mid(cut);
  }
  putLine(rest);
}

void TextPrinter::putLine(const QString& line) {
  if (linesOnPage_ > 0 && y_ + lineHeight_ > pages_->paintRect().height()) {
    pages_->newPage();
    y_ = 0;
    linesOnPage_ = 0;
  }
  pages_->drawText(QPointF(0, y_ + ascent_), line);
  y_ += lineHeight_;
  ++linesOnPage_;
}

void TextPrinter::close() {
  if (closed_) return;
  closed_ = true;
  pages_->finish();
  job_->print(*pages_);
}

const PageRecorder& TextPrinter::pages() const { return *pages_; }
qreal TextPrinter::lineHeight() const { return lineHeight_; }

}  // namespace ui::print
