#include "platform/ui/print/PageRecorder.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace ui::print {

QPageLayout defaultPageLayout(QPageLayout::Orientation orientation) {
  return QPageLayout(QPageSize(QPageSize::Letter), orientation, QMarginsF(0.25, 0.25, 0.25, 0.25),
                     QPageLayout::Inch);
}

// ---- reading and replaying a page ---------------------------------------------

static_assert(sizeof(PageItem) <= 48, "a page item stays small: a long report holds millions");

QString RecordedPage::textOf(const PageItem& item) const {
  if (item.kind != PageItem::Kind::Text) return {};
  return texts.mid(item.data, item.length);
}

const QPainterPath& RecordedPage::pathOf(const PageItem& item) const {
  static const QPainterPath none;
  return item.kind == PageItem::Kind::Path ? paths.at(item.data) : none;
}

const QImage& RecordedPage::imageOf(const PageItem& item) const {
  static const QImage none;
  return item.kind == PageItem::Kind::Image ? images.at(item.data) : none;
}

QStringList RecordedPage::lines() const {
  // Baselines within a tenth of a point count as one line.
  const qreal tolerance = std::max<qreal>(1.0, resolution / 720.0);
  struct Piece {
    qreal y, x;
    int order;
    QStringView text;
  };
  QList<Piece> pieces;
  for (int i = 0; i < items.size(); ++i) {
    const PageItem& item = items[i];
    if (item.kind != PageItem::Kind::Text) continue;
    const QPointF at = placeOf(item);
    pieces.append({at.y(), at.x(), i, QStringView(texts).mid(item.data, item.length)});
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.y < b.y; });
  QStringList out;
  for (int i = 0; i < pieces.size();) {
    int j = i;
    while (j < pieces.size() && pieces[j].y - pieces[i].y <= tolerance) ++j;
    std::stable_sort(pieces.begin() + i, pieces.begin() + j,
                     [](const Piece& a, const Piece& b) { return a.x < b.x; });
    QString line;
    for (int k = i; k < j; ++k) line += pieces[k].text;
    out.append(line);
    i = j;
  }
  return out;
}

void RecordedPage::replay(QPainter& painter) const {
  const int target = painter.device() ? painter.device()->logicalDpiY() : resolution;
  const qreal scale = resolution > 0 ? qreal(target) / resolution : 1.0;
  // The painter's own transform (a preview's zoom and offset) stays outermost.
  const QTransform base = QTransform::fromScale(scale, scale) * painter.worldTransform();
  painter.save();
  int current = -1;
  for (const PageItem& item : items) {
    if (item.style != current) {
      current = item.style;
      const PageStyle& s = styles.at(current);
      painter.setWorldTransform(base);
      if (s.clipped)
        painter.setClipPath(s.clip);
      else
        painter.setClipping(false);
      painter.setWorldTransform(s.transform * base);
      QFont font = s.font;
      // Point sizes were turned into pixels at the recorder's resolution; the
      // target turns them at its own, so they are rescaled to come out alike.
      if (font.pointSizeF() > 0 && target > 0) font.setPointSizeF(font.pointSizeF() * resolution / target);
      painter.setFont(font);
      painter.setPen(s.pen);
      painter.setBrush(s.brush);
      painter.setOpacity(s.opacity);
    }
    switch (item.kind) {
      case PageItem::Kind::Text:
        // Drawn from the page's pool without a copy: the page stays as it is
        // while it is drawn, and the painter keeps no text afterwards.
        painter.drawText(item.rect.topLeft(), QString::fromRawData(texts.constData() + item.data, item.length));
        break;
      case PageItem::Kind::Line: painter.drawLine(QLineF(item.rect.topLeft(), item.rect.bottomRight())); break;
      case PageItem::Kind::Box: painter.drawRect(item.rect); break;
      case PageItem::Kind::Path: painter.drawPath(paths.at(item.data)); break;
      case PageItem::Kind::Image: painter.drawImage(item.rect, images.at(item.data)); break;
    }
  }
  painter.restore();
}

// ---- the recording device ------------------------------------------------------

namespace {

class RecordEngine : public QPaintEngine {
 public:
  explicit RecordEngine(QList<RecordedPage>& pages) : QPaintEngine(QPaintEngine::AllFeatures), pages_(pages) {}

  bool begin(QPaintDevice*) override {
    dirty_ = true;
    return true;
  }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState&) override { dirty_ = true; }

  // A new page starts with the painter's state as it is.
  void pageStarted() { dirty_ = true; }

  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) add(PageItem::Kind::Box, rects[i]);
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) add(PageItem::Kind::Box, QRectF(rects[i]));
  }
  void drawLines(const QLineF* lines, int count) override {
    for (int i = 0; i < count; ++i) add(PageItem::Kind::Line, QRectF(lines[i].p1(), lines[i].p2()));
  }
  void drawLines(const QLine* lines, int count) override {
    for (int i = 0; i < count; ++i) add(PageItem::Kind::Line, QRectF(QPointF(lines[i].p1()), QPointF(lines[i].p2())));
  }
  void drawPath(const QPainterPath& path) override {
    RecordedPage& page = add(PageItem::Kind::Path, path.boundingRect());
    page.items.last().data = int(page.paths.size());
    page.paths.append(path);
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (mode == PolylineMode) {
      for (int i = 0; i + 1 < count; ++i) add(PageItem::Kind::Line, QRectF(points[i], points[i + 1]));
      return;
    }
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
    path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    drawPath(path);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    const QRect source = sr.toAlignedRect();
    RecordedPage& page = add(PageItem::Kind::Image, r);
    page.items.last().data = int(page.images.size());
    page.images.append(source == image.rect() ? image : image.copy(source));
  }
  // A text recorded as the painter would record it, without laying it out
  // (see PageRecorder::drawText); its advance is left unmeasured (-1). The
  // painter has not told the engine of state changes since its last drawing
  // (it does so only when it draws), so the state is compared here.
  void addText(const QPointF& p, const QString& text) {
    if (outsideClip(p, -1, painter()->font(), text)) return;
    const RecordedPage& page = pages_.last();
    if (!page.styles.isEmpty() && !isPaintersState(page.styles[style_])) dirty_ = true;
    addTextItem(p, -1, text);
  }

  // A text item carries the font it was laid out in: a document's lines are
  // drawn in their formats' fonts, whatever the painter's font is.
  void drawTextItem(const QPointF& p, const QTextItem& textItem) override {
    const QFont font = textItem.font();
    if (outsideClip(p, textItem.width(), font, textItem.text())) return;
    const RecordedPage& page = pages_.last();
    if (!page.styles.isEmpty() && !(page.styles[style_].font == font)) dirty_ = true;
    textFont_ = &font;
    addTextItem(p, textItem.width(), textItem.text());
    textFont_ = nullptr;
  }

 private:
  // A text wholly outside the painter's clip shows nothing; recorded, it
  // would still be in a PDF of the page for search, copy and text readers
  // (a document's line on the edge of the page before, drawn again and
  // clipped away). `advance` -1: measured here.
  bool outsideClip(const QPointF& p, qreal advance, const QFont& font, const QString& text) const {
    const QPainter* painter = this->painter();
    if (!painter->hasClipping()) return false;
    const QFontMetricsF m(font, paintDevice());
    const qreal width = advance >= 0 ? advance : m.horizontalAdvance(text);
    const QRectF box(p.x(), p.y() - m.ascent(), std::max<qreal>(width, 1), m.ascent() + m.descent());
    return !painter->clipBoundingRect().intersects(box);
  }

  void addTextItem(const QPointF& p, qreal advance, const QString& text) {
    RecordedPage& page = add(PageItem::Kind::Text, QRectF(p, QSizeF(advance, 0)));
    PageItem& item = page.items.last();
    item.data = int(page.texts.size());
    item.length = int(text.size());
    page.texts += text;
  }

  // Appends an item to the current page and gives the page (the item is
  // its last) for the pools the item's kind fills.
  RecordedPage& add(PageItem::Kind kind, const QRectF& rect) {
    RecordedPage& page = pages_.last();
    if (dirty_ || page.styles.isEmpty()) captureStyle(page);
    page.items.append(PageItem{kind, style_, rect, 0, 0});
    return page;
  }

  // The painter's state is this one (one with a clip is never taken as the
  // same here: captureStyle looks it up).
  bool isPaintersState(const PageStyle& s) const {
    const QPainter* p = painter();
    return !s.clipped && !p->hasClipping() && s.font == p->font() && s.pen == p->pen() && s.brush == p->brush() &&
           s.opacity == p->opacity() && s.transform == p->combinedTransform();
  }

  void captureStyle(RecordedPage& page) {
    dirty_ = false;
    const QPainter* p = painter();
    PageStyle s;
    s.font = textFont_ ? *textFont_ : p->font();
    s.pen = p->pen();
    s.brush = p->brush();
    s.transform = p->combinedTransform();
    s.clipped = p->hasClipping();
    if (s.clipped) s.clip = s.transform.map(p->clipPath());
    s.opacity = p->opacity();
    // A recent state of the page is named again (a report's label cells and
    // texts take turns), newest first.
    const qsizetype oldest = std::max<qsizetype>(0, page.styles.size() - 32);
    for (qsizetype i = page.styles.size() - 1; i >= oldest; --i) {
      const PageStyle& old = page.styles[i];
      if (old.font == s.font && old.pen == s.pen && old.brush == s.brush && old.transform == s.transform &&
          old.clipped == s.clipped && (!s.clipped || old.clip == s.clip) && old.opacity == s.opacity) {
        style_ = int(i);
        return;
      }
    }
    page.styles.append(s);
    style_ = int(page.styles.size()) - 1;
  }

  QList<RecordedPage>& pages_;
  const QFont* textFont_ = nullptr;   // the font of the text item being added
  bool dirty_ = true;
  int style_ = 0;   // the current state's index in the page's styles
};

class RecordDevice : public QPaintDevice {
 public:
  RecordDevice(QList<RecordedPage>& pages, const QPageLayout& layout, int resolution)
      : engine_(pages), layout_(layout), resolution_(resolution) {}
  ~RecordDevice() override = default;

  QPaintEngine* paintEngine() const override { return const_cast<RecordEngine*>(&engine_); }
  RecordEngine& engine() { return engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return layout_.paintRectPixels(resolution_).width();
      case PdmHeight: return layout_.paintRectPixels(resolution_).height();
      case PdmWidthMM: return qRound(layout_.paintRect(QPageLayout::Millimeter).width());
      case PdmHeightMM: return qRound(layout_.paintRect(QPageLayout::Millimeter).height());
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return resolution_;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  RecordEngine engine_;
  QPageLayout layout_;
  int resolution_;
};

}  // namespace

struct PageRecorder::Impl {
  Impl(const QPageLayout& l, int r) : layout(l), resolution(r), device(pages, l, r) {}
  QList<RecordedPage> pages;
  QPageLayout layout;
  int resolution;
  RecordDevice device;
  QPainter painter;

  // A finished page gives back the room its lists kept for growing.
  void squeezeLast() {
    if (pages.isEmpty()) return;
    RecordedPage& page = pages.last();
    page.items.squeeze();
    page.styles.squeeze();
    page.texts.squeeze();
    page.paths.squeeze();
    page.images.squeeze();
  }

  void startPage() {
    squeezeLast();
    RecordedPage page;
    page.resolution = resolution;
    page.layout = layout;
    pages.append(std::move(page));
    device.engine().pageStarted();
  }
};

PageRecorder::PageRecorder(const QPageLayout& layout, int resolution)
    : d(std::make_unique<Impl>(layout, resolution > 0 ? resolution : 600)) {}

PageRecorder::~PageRecorder() { finish(); }

QPainter& PageRecorder::painter() {
  if (!d->painter.isActive()) {
    d->startPage();
    d->painter.begin(&d->device);
  }
  return d->painter;
}

void PageRecorder::newPage() {
  if (!d->painter.isActive()) {
    painter();
    return;
  }
  d->startPage();
}

void PageRecorder::drawText(const QPointF& baselineLeft, const QString& text) {
  QPainter& p = painter();
  if (text.isEmpty() || p.pen().style() == Qt::NoPen) return;
  d->device.engine().addText(baselineLeft, text);
}

void PageRecorder::finish() {
  if (d->painter.isActive()) d->painter.end();
  d->squeezeLast();
}

int PageRecorder::pageCount() const { return int(d->pages.size()); }
const RecordedPage& PageRecorder::page(int index) const { return d->pages.at(index); }
const QList<RecordedPage>& PageRecorder::pages() const { return d->pages; }
const QPageLayout& PageRecorder::layout() const { return d->layout; }
int PageRecorder::resolution() const { return d->resolution; }
QPoint PageRecorder::paperOrigin() const { return -d->layout.paintRectPixels(d->resolution).topLeft(); }
QSize PageRecorder::paperSize() const { return d->layout.fullRectPixels(d->resolution).size(); }
QRect PageRecorder::paintRect() const {
  return QRect(QPoint(0, 0), d->layout.paintRectPixels(d->resolution).size());
}
QPaintDevice* PageRecorder::device() const { return &d->device; }

PageRecorder::Mark PageRecorder::mark() const {
  if (d->pages.isEmpty()) return {};
  const RecordedPage& page = d->pages.last();
  return {d->pages.size() - 1, page.items.size(), page.texts.size(), page.paths.size(), page.images.size()};
}

qreal PageRecorder::textAdvanceSince(const Mark& mark) const {
  if (mark.page < 0 || mark.page != d->pages.size() - 1) return -1;
  const RecordedPage& page = d->pages.last();
  if (page.items.size() <= mark.items) return -1;
  qreal advance = 0;
  for (qsizetype i = mark.items; i < page.items.size(); ++i) {
    const PageItem& item = page.items[i];
    if (item.kind != PageItem::Kind::Text) return -1;
    advance += item.rect.width() >= 0 ? item.rect.width()
                                      : QFontMetricsF(page.styleOf(item).font, &d->device).horizontalAdvance(page.textOf(item));
  }
  return advance;
}

void PageRecorder::takeBack(const Mark& mark) {
  if (mark.page < 0 || mark.page != d->pages.size() - 1) return;
  RecordedPage& page = d->pages.last();
  page.items.resize(std::min(page.items.size(), mark.items));
  page.texts.truncate(mark.texts);
  page.paths.resize(std::min(page.paths.size(), mark.paths));
  page.images.resize(std::min(page.images.size(), mark.images));
}

}  // namespace ui::print
