/*
 * Shows one recorded page at a time as a pixmap in a centered label inside the scroll area.
 * setPages, setPage and setZoom change the view's state and then call render, which repaints the
 * whole sheet at the screen's resolution scaled by the zoom. zoomPageWidth and zoomWholePage work
 * out a zoom from the viewport's size and the paper's size in inches, and apply it through setZoom
 * so it stays clamped. The recorder is only read, never owned, so it must outlive its use here.
 */
#include "platform/ui/print/PreviewView.h"

#include "platform/ui/print/PageRecorder.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>

namespace ui::print {

class PreviewView::Sheet : public QLabel {
 public:
  using QLabel::QLabel;
};

PreviewView::PreviewView(QWidget* parent) : QScrollArea(parent), sheet_(new Sheet) {
  sheet_->setAlignment(Qt::AlignCenter);
  setWidget(sheet_);
  setAlignment(Qt::AlignCenter);
  setBackgroundRole(QPalette::Dark);
  verticalScrollBar()->setSingleStep(1);
}

PreviewView::~PreviewView() = default;

void PreviewView::setPages(const PageRecorder* pages) {
  pages_ = pages;
  // Starts at page 1 when there are pages, else 0, and emits pageChanged even when the number has
  // not changed.
  page_ = pageCount() > 0 ? 1 : 0;
  render();
  emit pageChanged(page_);
}

int PreviewView::pageCount() const { return pages_ ? pages_->pageCount() : 0; }

bool PreviewView::setPage(int n) {
  if (n < 1 || n > pageCount()) return false;
  if (n != page_) {
    page_ = n;
    render();
    verticalScrollBar()->setValue(0);
    emit pageChanged(page_);
  }
  return true;
}

void PreviewView::setZoom(double percent) {
  const double z = std::clamp(percent, kMinZoom, kMaxZoom);
  if (qFuzzyCompare(z, zoom_)) return;
  zoom_ = z;
  render();
  emit zoomChanged(zoom_);
}

QSizeF PreviewView::pageInches() const {
  return pages_ ? pages_->layout().fullRect(QPageLayout::Inch).size() : QSizeF(8.5, 11);
}

void PreviewView::zoomPageWidth() {
  const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
  // Leaves 20 pixels of room around the sheet: a viewport 836 pixels wide at 96 dpi fits Letter's
  // 8.5 inches at 100 * 816 / 816 = 100 percent.
  const int room = viewport()->width() - 20;
  setZoom(100.0 * room / (pageInches().width() * dpi));
}

void PreviewView::zoomWholePage() {
  const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
  const QSizeF in = pageInches();
  const double byWidth = 100.0 * (viewport()->width() - 20) / (in.width() * dpi);
  const double byHeight = 100.0 * (viewport()->height() - 20) / (in.height() * dpi);
  // The smaller of the two zooms, so both the width and the height fit.
  setZoom(std::min(byWidth, byHeight));
}

void PreviewView::scrollLines(int units) {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + units * std::max(1, bar->singleStep()));
}

void PreviewView::render() {
  // The sheet's dots per inch on screen: at 96 dpi and 150 percent this is 144, which makes a
  // Letter sheet 1224 by 1584 pixels.
  const double dpi = (logicalDpiX() > 0 ? logicalDpiX() : 96) * zoom_ / 100.0;
  const QSizeF in = pageInches();
  // At least one pixel each way, so the pixmap is never null.
  QPixmap sheet(std::max(1, qRound(in.width() * dpi)), std::max(1, qRound(in.height() * dpi)));
  sheet.fill(Qt::white);
  if (pages_ && page_ >= 1 && page_ <= pages_->pageCount()) {
    const RecordedPage& page = pages_->page(page_ - 1);
    const QMarginsF m = pages_->layout().margins(QPageLayout::Inch);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The sheet's device resolution is the screen's; the zoom scales it.
    const double screen = sheet.logicalDpiX() > 0 ? sheet.logicalDpiX() : 96;
    // replay draws from the printable area's top-left, so the margins, given in inches, are turned
    // into sheet pixels first.
    p.translate(m.left() * dpi, m.top() * dpi);
    p.scale(dpi / screen, dpi / screen);
    page.replay(p);
  }
  sheet_->setPixmap(sheet);
  sheet_->resize(sheet.size());
}

}  // namespace ui::print
