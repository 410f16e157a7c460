#include "platform/ui/print/ReportCanvas.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace ui::print {

QFont reportFont(const QString& family, qreal points, int style) {
  QFont font = printerFont(family, 10);
  font.setPointSizeF(points > 0 ? points : 10);
  font.setBold(style & Bold);
  font.setItalic(style & Italic);
  font.setUnderline(style & Underline);
  return font;
}

QStringList wrapText(const QString& text, const QFont& font, qreal width, QPaintDevice* device) {
  QString all = text;
  all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList out;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& paragraph : all.split(QLatin1Char('\n'))) {
    if (paragraph.isEmpty()) {
      out.append(QString());
      continue;
    }
    QTextLayout layout(paragraph, font, device);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max<qreal>(1, width));
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
      out.append(piece);
    }
    layout.endLayout();
  }
  return out;
}

// ---- canvas ----------------------------------------------------------------------

struct ReportCanvas::Metrics {
  Metrics(const QFont& f, QPaintDevice* d) : fm(f, d) {}
  QFontMetricsF fm;
  QFont painterFont;
  bool painterFontSet = false;
};

// Where the canvas draws: the page recorder, or a paged device such as a PDF writer.
struct ReportCanvas::Target {
  virtual ~Target() = default;
  virtual QPainter& painter() = 0;
  virtual void newPage() = 0;
  virtual void finish() = 0;
  virtual const QPageLayout& layout() const = 0;
  virtual int resolution() const = 0;
  virtual QPaintDevice* device() const = 0;
};

namespace {

struct RecorderTarget : ReportCanvas::Target {
  explicit RecorderTarget(PageRecorder& r) : rec(r) {}
  QPainter& painter() override { return rec.painter(); }
  void newPage() override { rec.newPage(); }
  void finish() override { rec.finish(); }
  const QPageLayout& layout() const override { return rec.layout(); }
  int resolution() const override { return rec.resolution(); }
  QPaintDevice* device() const override { return rec.device(); }
  PageRecorder& rec;
};

struct DeviceTarget : ReportCanvas::Target {
  explicit DeviceTarget(QPagedPaintDevice& d) : dev(d), pageLayout(d.pageLayout()) {}
  QPainter& painter() override {
    if (!p.isActive()) p.begin(&dev);
    return p;
  }
  void newPage() override { dev.newPage(); }
  void finish() override {
    if (p.isActive()) p.end();
  }
  const QPageLayout& layout() const override { return pageLayout; }
  int resolution() const override { return dev.logicalDpiY(); }
  QPaintDevice* device() const override { return &dev; }
  QPagedPaintDevice& dev;
  QPageLayout pageLayout;
  QPainter p;
};

}  // namespace

ReportCanvas::ReportCanvas(PageRecorder& pages) : t_(std::make_unique<RecorderTarget>(pages)) {
  setFont(reportFont(QStringLiteral("Arial"), 10));
}

ReportCanvas::ReportCanvas(QPagedPaintDevice& device) : t_(std::make_unique<DeviceTarget>(device)) {
  setFont(reportFont(QStringLiteral("Arial"), 10));
}

ReportCanvas::~ReportCanvas() = default;

void ReportCanvas::setMargins(qreal left, qreal top, qreal right, qreal bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  if (page_ == 0) y_ = top_;
}

qreal ReportCanvas::pageWidth() const { return t_->layout().fullRect(QPageLayout::Inch).width(); }
qreal ReportCanvas::pageHeight() const { return t_->layout().fullRect(QPageLayout::Inch).height(); }
qreal ReportCanvas::bodyBottom() const { return bodyBottom_ > 0 ? bodyBottom_ : pageHeight() - bottom_; }

void ReportCanvas::setFont(const QFont& font) {
  font_ = font;
  const bool keep = m_ && m_->painterFontSet;
  QFont painterFont = keep ? m_->painterFont : QFont();
  m_ = std::make_unique<Metrics>(font_, t_->device());
  m_->painterFont = painterFont;
  m_->painterFontSet = keep;
}

qreal ReportCanvas::lineHeight() const { return m_->fm.lineSpacing() / t_->resolution(); }
qreal ReportCanvas::ascent() const { return m_->fm.ascent() / t_->resolution(); }
qreal ReportCanvas::advance(const QString& text) const {
  return m_->fm.horizontalAdvance(text) / t_->resolution();
}

int ReportCanvas::linesLeft() const {
  const qreal lh = lineHeight();
  return lh > 0 ? int(std::floor((bodyBottom() - y_) / lh + 1e-6)) : 0;
}

void ReportCanvas::ensurePage() {
  if (page_ > 0 || inHeader_) return;
  page_ = 1;
  finished_ = false;
  t_->painter();
  y_ = top_;
  if (onHeader) {
    const QFont keep = font_;
    inHeader_ = true;
    onHeader();
    inHeader_ = false;
    setFont(keep);
  }
}

void ReportCanvas::newPage() {
  if (page_ == 0) {
    ensurePage();
    return;
  }
  const QFont keep = font_;
  inHeader_ = true;
  if (onFooter) onFooter();
  t_->newPage();
  ++page_;
  y_ = top_;
  if (onHeader) onHeader();
  inHeader_ = false;
  setFont(keep);
}

void ReportCanvas::newLine(int count) {
  ensurePage();
  for (int i = 0; i < count; ++i) {
    y_ += lineHeight();
    if (!inHeader_ && y_ + lineHeight() > bodyBottom() + 1e-6) newPage();
  }
}

void ReportCanvas::finish() {
  if (page_ == 0 || finished_) return;
  finished_ = true;
  inHeader_ = true;
  if (onFooter) onFooter();
  inHeader_ = false;
  t_->finish();
}

// ---- drawing ----

void ReportCanvas::draw(const QString& text, qreal x, qreal baseline) {
  if (text.isEmpty()) return;
  ensurePage();
  QPainter& p = t_->painter();
  if (!m_->painterFontSet || !(m_->painterFont == font_)) {
    p.setFont(font_);
    m_->painterFont = font_;
    m_->painterFontSet = true;
  }
  const QMarginsF margins = t_->layout().margins(QPageLayout::Inch);
  const int res = t_->resolution();
  p.setPen(Qt::black);
  p.drawText(QPointF((x - margins.left()) * res, (baseline - margins.top()) * res), text);
}

void ReportCanvas::printLeft(const QString& text, qreal x) {
  ensurePage();
  draw(text, x, y_ + ascent());
}
void ReportCanvas::printCenter(const QString& text, qreal x) { printLeft(text, x - advance(text) / 2); }
void ReportCanvas::printRight(const QString& text, qreal x) { printLeft(text, x - advance(text)); }

void ReportCanvas::printAt(const QString& text, qreal x, qreal baseline, Qt::Alignment align) {
  if (align & Qt::AlignHCenter)
    x -= advance(text) / 2;
  else if (align & Qt::AlignRight)
    x -= advance(text);
  draw(text, x, baseline);
}

void ReportCanvas::println(const QString& text) {
  printLeft(text, left_);
  newLine();
}

void ReportCanvas::printCentered(const QString& text) {
  printCenter(text, pageWidth() / 2);
  newLine();
}

void ReportCanvas::rule(qreal fromX, qreal toX) {
  ensurePage();
  const QMarginsF margins = t_->layout().margins(QPageLayout::Inch);
  const int res = t_->resolution();
  const qreal mid = (y_ + lineHeight() / 2 - margins.top()) * res;
  QPainter& p = t_->painter();
  p.setPen(QPen(Qt::black, res / 100.0));
  p.drawLine(QPointF((fromX - margins.left()) * res, mid), QPointF((toX - margins.left()) * res, mid));
}

void ReportCanvas::printImage(const QImage& image, qreal x, qreal size, bool boxed) {
  ensurePage();
  const QMarginsF margins = t_->layout().margins(QPageLayout::Inch);
  const int res = t_->resolution();
  const qreal top = y_ + (lineHeight() - size) / 2;
  const QRectF r((x - margins.left()) * res, (top - margins.top()) * res, size * res, size * res);
  QPainter& p = t_->painter();
  if (!image.isNull()) p.drawImage(r, image);
  if (boxed) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, res / 100.0));
    p.drawRect(r);
  }
}

QString ReportCanvas::fit(const QString& text, qreal width) const {
  if (advance(text) <= width) return text;
  qsizetype lo = 0, hi = text.size();
  while (lo < hi) {
    const qsizetype mid = (lo + hi + 1) / 2;
    if (advance(text.left(mid)) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return text.left(lo);
}

void ReportCanvas::printRow(const QStringList& cells) {
  ensurePage();
  const QMarginsF margins = t_->layout().margins(QPageLayout::Inch);
  const int res = t_->resolution();
  const qreal lh = lineHeight();
  const qreal inset = 0.04;
  for (qsizetype i = 0; i < cells.size() && i < columns_.size(); ++i) {
    const ReportColumn& c = columns_[i];
    const qreal width = c.width > 0 ? c.width : pageWidth() - right_ - c.left;
    if (c.sides) {
      QPainter& p = t_->painter();
      p.setPen(QPen(Qt::black, res / 100.0));
      const qreal top = (y_ - margins.top()) * res, bottom = (y_ + lh - margins.top()) * res;
      for (const qreal edge : {c.left, c.left + width}) {
        const qreal x = (edge - margins.left()) * res;
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
      }
    }
    if (c.boxed || c.shade > 0) {
      QPainter& p = t_->painter();
      const QRectF box((c.left - margins.left()) * res, (y_ - margins.top()) * res, width * res, lh * res);
      const int grey = 255 - qRound(255 * std::clamp(c.shade, 0, 100) / 100.0);
      p.setBrush(c.shade > 0 ? QBrush(QColor(grey, grey, grey)) : QBrush(Qt::NoBrush));
      p.setPen(c.boxed ? QPen(Qt::black, res / 100.0) : QPen(Qt::NoPen));
      p.drawRect(box);
      p.setBrush(Qt::NoBrush);
    }
    const qreal pad = c.inset >= 0 ? c.inset : c.boxed || c.shade > 0 ? inset : 0;
    const QString text = fit(cells[i], width - 2 * pad);
    qreal x = c.left + pad;
    if (c.align & Qt::AlignRight)
      x = c.left + width - pad - advance(text);
    else if (c.align & Qt::AlignHCenter)
      x = c.left + (width - advance(text)) / 2;
    draw(text, x, y_ + ascent());
  }
  newLine();
}

// ---- headings and blocks ----

void ReportCanvas::printHeading(const QString& text, int linesNeeded, const QFont& headingFont,
                                const QFont& bodyFont) {
  ensurePage();
  if (linesLeft() <= linesNeeded) newPage();
  newLine();
  setFont(headingFont);
  println(text);
  setFont(bodyFont);
}

QStringList ReportCanvas::wrap(const QString& text, qreal width) const {
  return wrapText(text, font_, width * t_->resolution(), t_->device());
}

void ReportCanvas::printLines(const QStringList& lines, qreal x, int keepLines,
                              const std::function<void()>& continued) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0 && linesLeft() <= keepLines) {
      newPage();
      if (continued) continued();
    }
    printLeft(lines[i], x);
    newLine();
  }
}

void ReportCanvas::printMemo(const QString& text, qreal x, qreal width, int keepLines,
                             const std::function<void()>& continued) {
  printLines(wrap(text, width), x, keepLines, continued);
}

}  // namespace ui::print
