/*
 * Lays out two child widgets on either side of a draggable bar inside a QFrame, keeping the bar's
 * place as a percentage from 0 to 100. The rects helpers do the integer geometry: barRectIn turns
 * a percentage into the bar's rectangle, and positionAt turns a mouse coordinate back into a
 * percentage. Each setter that changes geometry ends in layoutChildren, which sizes both children
 * around the bar and repaints. During a drag only position_ and a rubber band follow the mouse;
 * the children are laid out again on release.
 */
#include "schedule/Split2.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <cstdlib>

namespace rects {

int MulDiv(int number, int numerator, int denominator) {
  // A zero denominator returns -1 instead of dividing.
  if (denominator == 0) return -1;
  // The product is taken in 64 bits so number * numerator cannot overflow int before the division.
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  // Adding half the divisor rounds to nearest. For example, MulDiv(50, 495, 100) is (24750 + 50) /
  // 100 = 248, and MulDiv(1, -3, 2) gives (3 + 1) / 2 = 2, negated to -2.
  const long long q = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int>(negative ? -q : q);
}

TRect NormalizeRect(const TRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

TRect IntersectRects(const TRect& a, const TRect& b) {
  const TRect x = NormalizeRect(a), y = NormalizeRect(b);
  const TRect r{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right), std::min(x.bottom, y.bottom)};
  // Disjoint rectangles give the all-zero rectangle. Rectangles that only share an edge still give
  // a zero-width overlap.
  if (r.right < r.left || r.bottom < r.top) return {};
  return r;
}

bool PointInRect(int x, int y, const TRect& r) { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; }

}  // namespace rects

using rects::TRect;

// The bar starts in the palette's button colour. Mouse tracking delivers moves with no button
// held, so the cursor can change whenever the pointer is over the bar.
TTwoWaySplitter::TTwoWaySplitter(QWidget* parent) : QFrame(parent), barColor_(palette().color(QPalette::Button)) {
  resize(100, 100);
  setMouseTracking(true);
  setAutoFillBackground(true);
}

void TTwoWaySplitter::setSplitDirection(TSplitDirection d) {
  if (d == direction_) return;
  direction_ = d;
  // The drag cursor is swapped only when it is the standard shape of the other direction. A
  // different shape set through setDragCursor is kept.
  if (d == sdVertical && dragCursor_ == Qt::SplitVCursor) dragCursor_ = Qt::SplitHCursor;
  if (d == sdHorizontal && dragCursor_ == Qt::SplitHCursor) dragCursor_ = Qt::SplitVCursor;
  layoutChildren();
}

void TTwoWaySplitter::setBarPosition(int percent) {
  // Out-of-range values are clamped, so 150 is stored as 100 and -5 as 0.
  percent = std::clamp(percent, 0, 100);
  if (percent == position_) return;
  position_ = percent;
  layoutChildren();
}

void TTwoWaySplitter::setBarWidth(int pixels) {
  pixels = std::max(1, pixels);
  if (pixels == barWidth_) return;
  barWidth_ = pixels;
  layoutChildren();
}

void TTwoWaySplitter::setBarColor(const QColor& c) {
  barColor_ = c;
  update();
}

void TTwoWaySplitter::setControls(QWidget* first, QWidget* second) {
  first_ = first;
  second_ = second;
  for (QWidget* w : {first, second}) {
    // Reparenting puts the controls in the splitter's coordinates for setGeometry. A null control
    // leaves that side empty.
    if (w && w->parentWidget() != this) w->setParent(this);
  }
  layoutChildren();
}

TRect TTwoWaySplitter::innerRect() const {
  const int a = frameWidth();
  // With a 100 x 100 widget and a 1-pixel frame, this is (1, 1, 99, 99).
  return {a, a, width() - a, height() - a};
}

TRect TTwoWaySplitter::barRectIn(const TRect& inner, TSplitDirection d, int position, int barWidth) {
  TRect bar;
  if (d == sdVertical) {
    // Example: inner (0, 0, 100, 100), position 50, width 5 gives x = 50 + 0 - 2 = 48 and a bar of
    // (48, 0, 53, 100). At position 0, x is -2, and the intersection below clips the bar to start
    // at 0.
    const int x = rects::MulDiv(position, inner.right - inner.left, 100) + inner.left - barWidth / 2;
    bar = {x, inner.top, x + barWidth, inner.bottom};
  } else {
    const int y = rects::MulDiv(position, inner.bottom - inner.top, 100) + inner.top - barWidth / 2;
    bar = {inner.left, y, inner.right, y + barWidth};
  }
  return rects::IntersectRects(bar, inner);
}

TRect TTwoWaySplitter::barRect(int position) const { return barRectIn(innerRect(), direction_, position, barWidth_); }

int TTwoWaySplitter::positionAt(const TRect& inner, TSplitDirection d, int barWidth, int coordinate) {
  const int start = d == sdVertical ? inner.left : inner.top;
  const int end = d == sdVertical ? inner.right : inner.bottom;
  // The clamp keeps the bar's centre far enough from both ends for the whole bar to fit, and
  // std::max stops low exceeding high when the area is narrower than the bar. Example: inner 0 to
  // 100, width 5 gives low 1 and high 98. Coordinate 60 then yields MulDiv(61, 100, 101) = 6150 /
  // 101 = 60.
  const int low = start + barWidth / 2 - 1;
  const int high = end - barWidth / 2;
  const int held = std::clamp(coordinate, low, std::max(low, high));
  return rects::MulDiv(held - start + 1, 100, end - start + 1);
}

void TTwoWaySplitter::layoutChildren() {
  const TRect in = innerRect();
  const TRect bar = barRect(position_);
  if (first_) {
    // In the example bar (48..53) in (0..100), the first control is 49 pixels wide from 0, and the
    // second starts at 53 and is 48 wide.
    if (direction_ == sdVertical)
      first_->setGeometry(in.left, in.top, bar.left - in.left + 1, in.bottom - in.top);
    else
      first_->setGeometry(in.left, in.top, in.right - in.left, bar.top - in.top + 1);
  }
  if (second_) {
    if (direction_ == sdVertical)
      second_->setGeometry(bar.right, in.top, in.right - bar.right + 1, in.bottom - in.top);
    else
      second_->setGeometry(in.left, bar.bottom, in.right - in.left, in.bottom - bar.bottom + 1);
  }
  update();
}

void TTwoWaySplitter::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  layoutChildren();
}

void TTwoWaySplitter::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  const TRect bar = barRect(position_);
  // A QRect built from two points includes both corners, so 1 is taken off the bar's right and
  // bottom edges.
  p.fillRect(QRect(QPoint(bar.left, bar.top), QPoint(bar.right - 1, bar.bottom - 1)), barColor_);
}

void TTwoWaySplitter::showBand() {
  // The rubber band is created on the first drag and is a child of the splitter.
  if (!band_) band_ = new QRubberBand(QRubberBand::Line, this);
  const TRect bar = barRect(position_);
  band_->setGeometry(QRect(QPoint(bar.left, bar.top), QPoint(bar.right - 1, bar.bottom - 1)));
  band_->show();
}

void TTwoWaySplitter::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Only a left press on the bar starts a drag. Other presses, and any press during a drag, go to
  // QFrame.
  if (event->button() != Qt::LeftButton || dragging_ || !rects::PointInRect(pos.x(), pos.y(), barRect(position_))) {
    QFrame::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  setCursor(dragCursor_);
  showBand();
}

void TTwoWaySplitter::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!dragging_) {
    if (rects::PointInRect(pos.x(), pos.y(), barRect(position_)))
      setCursor(dragCursor_);
    else
      unsetCursor();
    return;
  }
  const int p = positionAt(innerRect(), direction_, barWidth_, direction_ == sdVertical ? pos.x() : pos.y());
  if (p == position_) return;
  position_ = p;   // the controls move when the bar is let go
  showBand();
  // OnSplitMove fires once for each change of percentage during the drag; OnBarPosition fires once
  // on release.
  emit OnSplitMove(p);
}

void TTwoWaySplitter::mouseReleaseEvent(QMouseEvent* event) {
  unsetCursor();
  if (!dragging_) {
    QFrame::mouseReleaseEvent(event);
    return;
  }
  if (band_) band_->hide();
  // The children are laid out at the final percentage before dragging_ is cleared and the release
  // is signalled.
  layoutChildren();
  dragging_ = false;
  emit OnBarPosition();
}
