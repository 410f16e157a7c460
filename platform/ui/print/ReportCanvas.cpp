/*
 * Lays out report text, rules, pictures and table rows in inch coordinates and draws them through
 * a Target, which is either a PageRecorder or a paged device whose painter begins on first use.
 * Every drawing call goes through ensurePage, which starts page 1 and runs its header; newLine and
 * newPage move the current line down and run the footer and header around each page break, while
 * inHeader_ keeps those callbacks from breaking pages themselves. Widths are measured per font in
 * a Metrics cache that setFont replaces, and drawIfItFits lets recorded text be measured as it is
 * drawn. ReportMemo wraps text once and then prints it into line slots.
 */
#include "platform/ui/print/ReportCanvas.h"

#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace ui::print {

// Starts from printerFont's face for the family; a point size of zero or less gives 10 points, and
// each ReportStyle bit turns on its attribute.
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
  // CRLF is folded before any lone CR is, so "a\r\nb" becomes two paragraphs rather than three
  // with an empty one between them.
  all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList out;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QFontMetricsF fm(font, device);
  for (const QString& paragraph : all.split(QLatin1Char('\n'))) {
    // An empty paragraph, such as a blank line, still keeps its place as an empty line.
    if (paragraph.isEmpty()) {
      out.append(QString());
      continue;
    }
    // A paragraph that fits is one line, without a layout.
    QString whole = paragraph;
    while (whole.endsWith(QLatin1Char(' '))) whole.chop(1);
    // The fit test ignores trailing blanks, so "Total   " fits whenever "Total" does.
    if (fm.horizontalAdvance(whole) <= width) {
      out.append(whole);
      continue;
    }
    QTextLayout layout(paragraph, font, device);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width is clamped to at least one pixel, so a zero or negative column width still lays
      // out lines.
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
  // fm must stay declared before lineSpacing and ascent, which are read from it during
  // construction.
  Metrics(const QFont& f, QPaintDevice* d) : fm(f, d), lineSpacing(fm.lineSpacing()), ascent(fm.ascent()) {}
  QFontMetricsF fm;
  // Asked for every text drawn; the font engine answers under a lock.
  qreal lineSpacing, ascent;
  // Widths of the texts measured in this font: a report measures the same
  // names, kinds and dates over and over, and measuring shapes the text.
  QHash<QString, qreal> widths;
  // The lengths (modulo 64) of texts found too wide for their column while
  // drawn: only a text of such a length may be known not to fit.
  quint64 tooWideLengths = 0;
  // Holds the font last set on the painter, so draw calls QPainter::setFont only when the canvas
  // font differs; painterFontSet is false until the first set.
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
  // The recorder drawn on, whose items can be measured and taken back; none
  // for a paged device.
  virtual PageRecorder* recorder() { return nullptr; }
  // The layout's margins in inches, worked out once: every text drawn asks.
  const QMarginsF& marginsInInches() {
    // Read from the layout on first use and never refreshed afterwards.
    if (!inches) inches = layout().margins(QPageLayout::Inch);
    return *inches;
  }
  std::optional<QMarginsF> inches;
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
  PageRecorder* recorder() override { return &rec; }
  PageRecorder& rec;
};

struct DeviceTarget : ReportCanvas::Target {
  // The device's page layout is copied here, so later changes to the device's layout do not reach
  // the canvas.
  explicit DeviceTarget(QPagedPaintDevice& d) : dev(d), pageLayout(d.pageLayout()) {}
  QPainter& painter() override {
    // The painter begins on the device only when first asked for, which ensurePage does when page
    // 1 starts.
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
  // Setting a font here creates the Metrics that every measurement reads, so no later call finds
  // m_ null.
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
  // Margins set before the first page also move the starting line; set later, they leave the
  // current line where it is.
  if (page_ == 0) y_ = top_;
}

qreal ReportCanvas::pageWidth() const { return t_->layout().fullRect(QPageLayout::Inch).width(); }
qreal ReportCanvas::pageHeight() const { return t_->layout().fullRect(QPageLayout::Inch).height(); }
// Example: with an 11-inch page, a 1-inch bottom margin and no body bottom set, the body ends 10
// inches down.
qreal ReportCanvas::bodyBottom() const { return bodyBottom_ > 0 ? bodyBottom_ : pageHeight() - bottom_; }

void ReportCanvas::setFont(const QFont& font) {
  if (m_ && font == font_) return;   // the same font again (every page header sets it)
  font_ = font;
  // The record of the painter's font survives the switch, since the painter keeps whatever font it
  // was last given.
  const bool keep = m_ && m_->painterFontSet;
  QFont painterFont = keep ? m_->painterFont : QFont();
  // A new Metrics drops the cached widths and too-wide lengths, which hold for one font only.
  m_ = std::make_unique<Metrics>(font_, t_->device());
  m_->painterFont = painterFont;
  m_->painterFontSet = keep;
}

// Device pixels divided by pixels per inch: a line spacing of 50 pixels at 300 dpi gives about
// 0.167 inch.
qreal ReportCanvas::lineHeight() const { return m_->lineSpacing / t_->resolution(); }
qreal ReportCanvas::ascent() const { return m_->ascent / t_->resolution(); }
qreal ReportCanvas::advance(const QString& text) const {
  const auto found = m_->widths.constFind(text);
  // A text not yet cached is shaped and measured once, then kept by remember.
  const qreal px = found != m_->widths.cend() ? *found : remember(text, m_->fm.horizontalAdvance(text));
  return px / t_->resolution();
}

qreal ReportCanvas::remember(const QString& text, qreal px) const {
  // At 8192 cached texts the cache starts over, and the too-wide lengths are cleared with it
  // because drawIfItFits reads both together.
  if (m_->widths.size() >= 8192) {
    m_->widths.clear();
    m_->tooWideLengths = 0;
  }
  m_->widths.insert(text, px);
  return px;
}

int ReportCanvas::linesLeft() const {
  const qreal lh = lineHeight();
  // The small epsilon keeps a rounding error from losing a line: 0.5 inch left with 1/6-inch lines
  // gives 3, not 2; a zero line height gives 0.
  return lh > 0 ? int(std::floor((bodyBottom() - y_) / lh + 1e-6)) : 0;
}

void ReportCanvas::ensurePage() {
  // Calls made from the header or footer come back here; inHeader_ stops them from starting a page
  // themselves.
  if (page_ > 0 || inHeader_) return;
  // The page number is set before the header runs, so the header's own print calls find the page
  // already started.
  page_ = 1;
  finished_ = false;
  // Asking for the painter begins painting on a paged device.
  t_->painter();
  y_ = top_;
  if (onHeader) {
    const QFont keep = font_;
    inHeader_ = true;
    onHeader();
    inHeader_ = false;
    // The header may change the font; the body's font is put back afterwards.
    setFont(keep);
  }
}

void ReportCanvas::newPage() {
  // Before any page exists, only page 1 starts, with its header and no footer.
  if (page_ == 0) {
    ensurePage();
    return;
  }
  const QFont keep = font_;
  // inHeader_ stays set through footer and header, so newLine inside them never breaks a page and
  // ensurePage does not run the header again.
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
    // The line moves first and is checked afterwards: the page breaks once a full line would no
    // longer end above the body's end, e.g. y at 9.9 inches with 0.167-inch lines passes a 10-inch
    // body end.
    if (!inHeader_ && y_ + lineHeight() > bodyBottom() + 1e-6) newPage();
  }
}

void ReportCanvas::finish() {
  // A canvas that never started a page, or was already finished, does nothing, so a second call
  // runs no second footer.
  if (page_ == 0 || finished_) return;
  finished_ = true;
  inHeader_ = true;
  if (onFooter) onFooter();
  inHeader_ = false;
  t_->finish();
}

// ---- drawing ----

void ReportCanvas::draw(const QString& text, qreal x, qreal baseline) {
  // Empty text draws nothing, and it does not start the first page.
  if (text.isEmpty()) return;
  ensurePage();
  QPainter& p = t_->painter();
  if (!m_->painterFontSet || !(m_->painterFont == font_)) {
    p.setFont(font_);
    m_->painterFont = font_;
    m_->painterFontSet = true;
  }
  // The page's layout stays as it was when the canvas was made.
  const QMarginsF& margins = t_->marginsInInches();
  const int res = t_->resolution();
  static const QPen textPen(Qt::black);
  p.setPen(textPen);
  // Page positions in inches become device pixels relative to the layout's margin corner: x = 1.5
  // with a 0.5-inch left margin at 300 dpi draws at 300 pixels.
  p.drawText(QPointF((x - margins.left()) * res, (baseline - margins.top()) * res), text);
}

void ReportCanvas::printLeft(const QString& text, qreal x) {
  ensurePage();
  draw(text, x, y_ + ascent());
}
void ReportCanvas::printCenter(const QString& text, qreal x) { printLeft(text, x - advance(text) / 2); }
void ReportCanvas::printRight(const QString& text, qreal x) { printLeft(text, x - advance(text)); }

void ReportCanvas::printAt(const QString& text, qreal x, qreal baseline, Qt::Alignment align) {
  // Centring is checked before right alignment, so a value carrying both bits centres the text.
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
  // The pen is a hundredth of an inch wide, and the rule runs at half the line's height.
  const qreal mid = (y_ + lineHeight() / 2 - margins.top()) * res;
  QPainter& p = t_->painter();
  p.setPen(QPen(Qt::black, res / 100.0));
  p.drawLine(QPointF((fromX - margins.left()) * res, mid), QPointF((toX - margins.left()) * res, mid));
}

void ReportCanvas::ruleAt(qreal fromX, qreal toX, qreal y) {
  ensurePage();
  const QMarginsF margins = t_->layout().margins(QPageLayout::Inch);
  const int res = t_->resolution();
  const qreal at = (y - margins.top()) * res;
  QPainter& p = t_->painter();
  p.setPen(QPen(Qt::black, res / 100.0));
  p.drawLine(QPointF((fromX - margins.left()) * res, at), QPointF((toX - margins.left()) * res, at));
}

namespace {

// Text whose characters are drawn as one run of glyphs, measured as they are
// drawn: printable Latin-1 (no tabs, line ends or other control characters).
bool plainLatin1(const QString& text) {
  for (const QChar ch : text) {
    const char16_t u = ch.unicode();
    // Rejects C0 controls, DEL and the C1 range 0x7F–0x9F, and anything above 0xFF.
    if (u < 0x20 || (u > 0x7e && u < 0xa0) || u > 0xff) return false;
  }
  return true;
}

}  // namespace

bool ReportCanvas::drawIfItFits(const QString& text, qreal x, qreal baseline, qreal right) {
  PageRecorder* rec = t_->recorder();
  // Only a recorder can report a drawn text's width; with no recorder, with underline, strike-out
  // or overline, or with other characters, false sends the text to be measured instead.
  if (!rec || font_.underline() || font_.strikeOut() || font_.overline() || !plainLatin1(text)) return false;
  // Lengths share bits modulo 64, so texts of 6 and 70 characters both use bit 6; a set bit only
  // means some text of such a length may have been too wide.
  const quint64 lengthBit = quint64(1) << (text.size() % 64);
  // A text found too wide before is measured (its width is known), not drawn again.
  if ((m_->tooWideLengths & lengthBit) && m_->widths.contains(text)) return false;
  ensurePage();
  // The mark lets the recorder report the width of what was drawn after it, and take exactly that
  // back.
  const PageRecorder::Mark mark = rec->mark();
  draw(text, x, baseline);
  const qreal px = rec->textAdvanceSince(mark);
  if (px < 0) {   // the drawing could not tell: measured
    rec->takeBack(mark);
    return false;
  }
  if (x + px / t_->resolution() <= right) return true;
  rec->takeBack(mark);
  remember(text, px);   // it is measured next, and may come again
  m_->tooWideLengths |= lengthBit;
  return false;
}

void ReportCanvas::printClipped(const QString& text, qreal x, qreal baseline, qreal clipLeft, qreal clipRight) {
  if (text.isEmpty()) return;
  const qreal eps = 1e-6;
  // Most texts fit: drawn straight away, they are shaped once instead of
  // once to be measured and once more to be drawn.
  if (x >= clipLeft - eps && drawIfItFits(text, x, baseline, clipRight + eps)) return;
  // Past the fast path the width is measured, from the cache when drawIfItFits has just remembered
  // it.
  const qreal w = advance(text);
  if (x >= clipLeft - eps && x + w <= clipRight + eps) {
    draw(text, x, baseline);
    return;
  }
  // Characters standing left of the rectangle go first, then those reaching
  // past its right edge.
  qsizetype from = 0;
  qreal left = x;
  // Leading characters are dropped until the text starts inside the rectangle: from x = 0.8 with a
  // left clip at 1.0 and 0.1-inch characters, two are dropped and the text starts at 1.0.
  while (from < text.size() && left < clipLeft - eps) {
    left = x + advance(text.left(++from));
  }
  const QString rest = text.mid(from);
  // The rest keeps only the characters that end before the right edge; an empty result draws
  // nothing.
  const QString shown = fit(rest, clipRight - left);
  draw(shown, left, baseline);
}

int ReportCanvas::slotsPerPage() const {
  const qreal lh = lineHeight();
  // Example: an 11-inch page with 1-inch top and bottom margins and 1/6-inch lines holds 54 slots.
  return lh > 0 ? int(std::floor((pageHeight() - (bottom_ + top_)) / lh + 1e-9)) : 0;
}

void ReportCanvas::printImage(const QImage& image, qreal x, qreal size, bool boxed) {
  ensurePage();
  const QMarginsF margins = t_->layout().margins(QPageLayout::Inch);
  const int res = t_->resolution();
  // The picture's top is placed so its middle meets the middle of the current line; a null image
  // still gets its outline when boxed.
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
  // A binary search finds the longest prefix no wider than `width`, relying on a longer prefix
  // never measuring narrower; mid rounds up so lo always moves: for six characters, mid is 3
  // first.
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
  const qsizetype count = std::min(cells.size(), qsizetype(columns_.size()));
  // An open column runs from its left edge to the page's right margin.
  auto widthOf = [this](const ReportColumn& c) { return c.width > 0 ? c.width : pageWidth() - right_ - c.left; };
  // Any negative inset takes the default: 0.04 inch when boxed or shaded, otherwise none.
  auto padOf = [inset](const ReportColumn& c) { return c.inset >= 0 ? c.inset : c.boxed || c.shade > 0 ? inset : 0; };
  // Each cell's lines: cut to its column, or wrapped within it.
  QList<QStringList> texts;
  // A row with no cells or no columns still takes one line.
  int rowLines = 1;
  for (qsizetype i = 0; i < count; ++i) {
    const ReportColumn& c = columns_[i];
    const qreal room = widthOf(c) - 2 * padOf(c);
    QStringList lines = c.wrap ? wrap(cells[i], room) : QStringList{fit(cells[i], room)};
    // A cell that wraps to nothing still keeps one empty line.
    if (lines.isEmpty()) lines.append(QString());
    rowLines = std::max(rowLines, int(lines.size()));
    texts.append(lines);
  }
  // A row of several lines stays on one page when a page can hold it.
  if (rowLines > 1 && !inHeader_ && linesLeft() < rowLines && y_ > top_ + 1e-6) newPage();
  for (qsizetype i = 0; i < count; ++i) {
    const ReportColumn& c = columns_[i];
    const qreal width = widthOf(c);
    const qreal height = lh * rowLines;
    if (c.sides) {
      QPainter& p = t_->painter();
      p.setPen(QPen(Qt::black, res / 100.0));
      const qreal top = (y_ - margins.top()) * res, bottom = (y_ + height - margins.top()) * res;
      for (const qreal edge : {c.left, c.left + width}) {
        const qreal x = (edge - margins.left()) * res;
        p.drawLine(QPointF(x, top), QPointF(x, bottom));
      }
    }
    if (c.boxed || c.shade > 0) {
      QPainter& p = t_->painter();
      const QRectF box((c.left - margins.left()) * res, (y_ - margins.top()) * res, width * res, height * res);
      // The shade percent is clamped to 0–100 and mapped to a grey: 25 gives 255 − 64 = 191.
      const int grey = 255 - qRound(255 * std::clamp(c.shade, 0, 100) / 100.0);
      p.setBrush(c.shade > 0 ? QBrush(QColor(grey, grey, grey)) : QBrush(Qt::NoBrush));
      p.setPen(c.boxed ? QPen(Qt::black, res / 100.0) : QPen(Qt::NoPen));
      p.drawRect(box);
      // The brush is cleared so that later rectangles, such as the next box outline, are not
      // filled.
      p.setBrush(Qt::NoBrush);
    }
    const qreal pad = padOf(c);
    for (qsizetype k = 0; k < texts[i].size(); ++k) {
      const QString& text = texts[i][k];
      qreal x = c.left + pad;
      // Right-aligned text ends `pad` before the column's right edge; centred text ignores the
      // pad.
      if (c.align & Qt::AlignRight)
        x = c.left + width - pad - advance(text);
      else if (c.align & Qt::AlignHCenter)
        x = c.left + (width - advance(text)) / 2;
      draw(text, x, y_ + k * lh + ascent());
    }
  }
  // The row's lines were drawn at offsets from the unchanged y_, so the line advances by the whole
  // row only now, possibly onto a new page.
  newLine(rowLines);
}

// ---- headings and blocks ----

void ReportCanvas::printHeading(const QString& text, int linesNeeded, const QFont& headingFont,
                                const QFont& bodyFont) {
  ensurePage();
  // A heading with only `linesNeeded` lines or fewer left after it moves to the next page.
  if (linesLeft() <= linesNeeded) newPage();
  newLine();
  setFont(headingFont);
  println(text);
  setFont(bodyFont);
}

QStringList ReportCanvas::wrap(const QString& text, qreal width) const {
  // The width in inches becomes device pixels of the target before wrapping.
  return wrapText(text, font_, width * t_->resolution(), t_->device());
}

void ReportCanvas::printLines(const QStringList& lines, qreal x, int keepLines,
                              const std::function<void()>& continued) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    // No break is checked before the first line here; newLine can still break after any line on
    // its own.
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

// ---- memos ----

void ReportMemo::load(const ReportCanvas& canvas, const QString& text, qreal start, qreal end) {
  // Loading always restarts printing from the first line, even when the existing layout is kept.
  next_ = 0;
  if (text == text_ && canvas.font() == font_ && start == start_ && end == end_ && !lines_.isEmpty()) return;
  text_ = text;
  font_ = canvas.font();
  start_ = start;
  end_ = end;
  QString plain;
  if (text.contains(QLatin1Char('\t'))) {
    int column = 0;
    for (const QChar ch : text) {
      if (ch == QLatin1Char('\t')) {
        // Each tab fills at least one blank, up to the next multiple of eight: at column 3 it adds
        // five, at column 0 eight.
        do {
          plain += QLatin1Char(' ');
        } while (++column % 8 != 0);
      } else {
        plain += ch;
        column = ch == QLatin1Char('\n') || ch == QLatin1Char('\r') ? 0 : column + 1;
      }
    }
  } else {
    plain = text;
  }
  // A memo of blank lines only takes none.
  lines_ = plain.trimmed().isEmpty() ? QStringList() : canvas.wrap(plain, end - start);
  while (!lines_.isEmpty() && lines_.last().trimmed().isEmpty()) lines_.removeLast();
}

int ReportMemo::print(ReportCanvas& canvas, int count, int slot) {
  // A zero or negative count prints all remaining lines; a count above the remainder is cut to it.
  const int n = count <= 0 ? remaining() : std::min(count, remaining());
  // Every line starts at start_; end_ only bounds the wrapping.
  for (int i = 0; i < n; ++i) canvas.printAt(lines_[next_++], start_, canvas.slotBaseline(slot + i));
  return n;
}

}  // namespace ui::print
