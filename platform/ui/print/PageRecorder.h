#pragma once
// Pages drawn once and kept as display lists. A printout paints on the
// recorder's painter as it would on a printer; the recorded pages are then
// replayed onto a printer, into a PDF or on screen, and tests read them.
//
// Coordinates are device pixels at the recorder's resolution, with the
// origin at the top-left of the page's printable area, as on a printer.
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <memory>

class QPainter;
class QPaintDevice;

namespace ui::print {

// The painter's state an item was drawn with.
struct PageStyle {
  QFont font;
  QPen pen;
  QBrush brush;
  QTransform transform;     // logical to device coordinates
  QPainterPath clip;        // in device coordinates; used when `clipped`
  bool clipped = false;
  qreal opacity = 1.0;
};

// One drawn item, kept small: a report page holds a hundred or more, and a
// report thousands of pages. What only some kinds need (texts, paths,
// images) lives in the page's pools; read it through the page's textOf,
// pathOf and imageOf.
struct PageItem {
  enum class Kind : quint8 { Text, Line, Box, Path, Image };
  Kind kind = Kind::Text;
  int style = 0;            // index into RecordedPage::styles
  // Text: the baseline's left end in rect.topLeft(), its advance in the
  // rect's width (-1 for a text recorded by PageRecorder::drawText, which
  // measures nothing). Line: from topLeft to
  // bottomRight. Box: the rectangle (outlined with the pen, filled with the
  // brush: shading is a box with a brush). Image: where the image goes.
  QRectF rect;
  // Text: where its characters start in RecordedPage::texts. Path, Image:
  // its index in RecordedPage::paths or RecordedPage::images.
  int data = 0;
  int length = 0;           // Text: its number of characters
};

struct RecordedPage {
  QList<PageStyle> styles;  // each recent state once, however often it returns
  QList<PageItem> items;
  QString texts;            // the text items' characters, one after another
  QList<QPainterPath> paths;   // Path (ellipses, polygons, curves)
  QList<QImage> images;     // Image
  int resolution = 0;       // dots per inch of the coordinates
  QPageLayout layout;       // the paper, its margins and its orientation

  const PageStyle& styleOf(const PageItem& item) const { return styles.at(item.style); }
  // A text item's text; empty for the other kinds.
  QString textOf(const PageItem& item) const;
  // A path item's path, an image item's image; empty for the other kinds.
  const QPainterPath& pathOf(const PageItem& item) const;
  const QImage& imageOf(const PageItem& item) const;
  // Where an item's first point lands on the page, in device pixels.
  QPointF placeOf(const PageItem& item) const { return styleOf(item).transform.map(item.rect.topLeft()); }
  // The page's text lines, top to bottom: the text items sharing a baseline,
  // left to right, joined as they were drawn.
  QStringList lines() const;
  // Draws the page on `painter`, whose origin is the printable area's
  // top-left, scaled from this page's resolution to the painter's device.
  void replay(QPainter& painter) const;
};

// Letter with quarter-inch margins: the page of a PDF and of a printer that
// names none; portrait unless asked otherwise.
QPageLayout defaultPageLayout(QPageLayout::Orientation orientation = QPageLayout::Portrait);

class PageRecorder {
 public:
  explicit PageRecorder(const QPageLayout& layout = defaultPageLayout(), int resolution = 600);
  ~PageRecorder();
  PageRecorder(const PageRecorder&) = delete;
  PageRecorder& operator=(const PageRecorder&) = delete;

  // The painter on the current page; the first call starts page 1.
  QPainter& painter();
  // Goes on to a new page; the painter keeps its font, pens and transform.
  void newPage();
  // Records one line of text with the painter's state, its baseline's left
  // end at `baselineLeft`, as painter().drawText would, but without laying it
  // out: it is laid out once, when the page is replayed. For printouts of
  // many plain lines, where laying each out twice is most of the work.
  void drawText(const QPointF& baselineLeft, const QString& text);
  // Ends painting; the pages stay readable. Further painting starts anew
  // after the last page.
  void finish();

  int pageCount() const;
  const RecordedPage& page(int index) const;   // 0-based
  const QList<RecordedPage>& pages() const;

  const QPageLayout& layout() const;
  int resolution() const;
  // The printable area in device pixels, origin (0, 0).
  QRect paintRect() const;
  // Where the paper's top-left corner lies in the page's coordinates: the
  // unprintable border taken off ((0, 0) on a page printed to its edges).
  // Stock placed from the paper's edges (labels, envelopes) draws from here.
  QPoint paperOrigin() const;
  QSize paperSize() const;   // the whole sheet in device pixels
  // For font metrics at the recorder's resolution.
  QPaintDevice* device() const;

  // A place in the recording: what the current page holds so far. What is
  // drawn after it can be measured and taken back, as long as the page stays
  // the current one.
  struct Mark {
    qsizetype page = -1, items = 0, texts = 0, paths = 0, images = 0;
  };
  Mark mark() const;
  // The summed advance, in device pixels, of the texts drawn since `mark`;
  // -1 when nothing or anything but text was drawn since, or another page
  // started.
  qreal textAdvanceSince(const Mark& mark) const;
  // Takes back every item drawn since `mark` (nothing when another page
  // started since). The painter's states recorded since stay named.
  void takeBack(const Mark& mark);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace ui::print
