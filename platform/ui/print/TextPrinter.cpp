#include "platform/ui/print/TextPrinter.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ui::print {

TextPrinter::TextPrinter(const PrintChoice& choice, const QFont& font)
    : job_(std::make_unique<PrintJob>(choice)),
      pages_(std::make_unique<PageRecorder>(job_->pageLayout(), job_->resolution())) {
  QPainter& painter = pages_->painter();
  painter.setFont(font);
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
  pages_->painter().drawText(QPointF(0, y_ + ascent_), line);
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
