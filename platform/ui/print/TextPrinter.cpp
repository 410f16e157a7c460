#include "platform/ui/print/TextPrinter.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ui::print {

namespace {

// The page and font that fit `widest` across: the page as it is, else turned
// landscape, else landscape with the font made smaller.
void fitWidest(const QString& widest, QPageLayout& layout, int resolution, QFont& font, QPaintDevice* device) {
  auto need = [&](const QFont& f) { return QFontMetricsF(f, device).horizontalAdvance(widest); };
  if (widest.isEmpty() || need(font) <= layout.paintRectPixels(resolution).width()) return;
  if (layout.orientation() == QPageLayout::Portrait) layout.setOrientation(QPageLayout::Landscape);
  const qreal room = layout.paintRectPixels(resolution).width();
  const qreal width = need(font);
  if (width <= room || font.pointSizeF() <= 0) return;
  // Glyph widths do not scale exactly with the size: step down to a fit.
  qreal size = std::floor(font.pointSizeF() * room / width * 10) / 10;
  for (font.setPointSizeF(size); size > 1 && need(font) > room; font.setPointSizeF(size)) size -= 0.1;
}

}  // namespace

TextPrinter::TextPrinter(const PrintChoice& choice, const QFont& font, const QString& widest)
    : job_(std::make_unique<PrintJob>(choice)),
      pages_(std::make_unique<PageRecorder>(job_->pageLayout(), job_->resolution())),
      font_(font) {
  QPageLayout layout = job_->pageLayout();
  fitWidest(widest, layout, job_->resolution(), font_, pages_->device());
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
