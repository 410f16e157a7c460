#include "platform/ui/print/TextPrinter.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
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
  across_ = !fitWidest(widest, layout, job_->resolution(), pages_->device());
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
  if (across_)
    held_.append(withoutTrailingBlanks(line));
  else
    putLine(line);
}

// The held lines in strips a page wide, each cut where every line has a
// blank (between two columns of a list) when there is such a place in the
// strip's second half. Every page's worth of lines prints strip by strip, a
// sheet each, to lie side by side.
void TextPrinter::printAcross() {
  const QFontMetricsF metrics(font_, pages_->device());
  const qreal widestCharacter = std::max({metrics.horizontalAdvance(QLatin1Char('M')),
                                          metrics.horizontalAdvance(QLatin1Char('W')),
                                          metrics.horizontalAdvance(QLatin1Char('0'))});
  const qsizetype room = std::max<qsizetype>(1, qsizetype(pages_->paintRect().width() / widestCharacter));
  qsizetype longest = 0;
  for (const QString& line : held_) longest = std::max(longest, line.size());
  const auto betweenColumns = [this](qsizetype at) {
    return std::all_of(held_.begin(), held_.end(),
                       [at](const QString& line) { return line.size() <= at || line.at(at - 1) == QLatin1Char(' '); });
  };
  QList<std::pair<qsizetype, qsizetype>> strips;
  for (qsizetype from = 0; from < longest;) {
    qsizetype to = std::min(longest, from + room);
    for (qsizetype at = to; to < longest && at > from + room / 2; --at)
      if (betweenColumns(at)) {
        to = at;
        break;
      }
    strips.append({from, to});
    from = to;
  }
  const qsizetype perPage = std::max<qsizetype>(1, qsizetype(pages_->paintRect().height() / lineHeight_));
  bool first = true;
  for (qsizetype band = 0; band < held_.size(); band += perPage)
    for (const auto& [from, to] : strips) {
      if (!first) pages_->newPage();
      first = false;
      for (qsizetype i = band; i < std::min(held_.size(), band + perPage); ++i)
        pages_->drawText(QPointF(0, (i - band) * lineHeight_ + ascent_), held_[i].mid(from, to - from));
    }
  if (first) pages_->painter();   // nothing written: one empty page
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
  if (across_) printAcross();
  pages_->finish();
  job_->print(*pages_);
}

const PageRecorder& TextPrinter::pages() const { return *pages_; }
qreal TextPrinter::lineHeight() const { return lineHeight_; }

}  // namespace ui::print
