#pragma once
// A panel holding two controls side by side or one above the other, with a
// bar between them that the user drags. The bar's place is a percentage of
// the panel's inner width or height.
#include <QColor>
#include <QFrame>

class QRubberBand;

namespace rects {

// A rectangle by its edges, right and bottom included in the area.
struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

int MulDiv(int number, int numerator, int denominator);   // rounded half away from zero
TRect NormalizeRect(const TRect& r);
// The overlap of both (normalised); (0, 0, 0, 0) when they do not overlap.
TRect IntersectRects(const TRect& a, const TRect& b);
bool PointInRect(int x, int y, const TRect& r);   // edges included

}  // namespace rects

class TTwoWaySplitter : public QFrame {
  Q_OBJECT
 public:
  enum TSplitDirection { sdHorizontal, sdVertical };

  explicit TTwoWaySplitter(QWidget* parent = nullptr);

  TSplitDirection splitDirection() const { return direction_; }
  void setSplitDirection(TSplitDirection d);
  int barPosition() const { return position_; }
  void setBarPosition(int percent);   // 0-100
  int barWidth() const { return barWidth_; }
  void setBarWidth(int pixels);       // 1 or more
  QColor barColor() const { return barColor_; }
  void setBarColor(const QColor& c);
  Qt::CursorShape dragCursor() const { return dragCursor_; }
  void setDragCursor(Qt::CursorShape c) { dragCursor_ = c; }

  // The two controls: the left or upper one, and the right or lower one.
  void setControls(QWidget* first, QWidget* second);

  // The area inside the frame, and the bar at a position within it.
  rects::TRect innerRect() const;
  rects::TRect barRect(int position) const;
  static rects::TRect barRectIn(const rects::TRect& inner, TSplitDirection d, int position, int barWidth);
  // The position the bar takes when dragged to `coordinate` (x for a
  // vertical bar, y for a horizontal one).
  static int positionAt(const rects::TRect& inner, TSplitDirection d, int barWidth, int coordinate);

  bool dragging() const { return dragging_; }

 signals:
  void OnSplitMove(int position);
  void OnBarPosition();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layoutChildren();
  void showBand();
  TSplitDirection direction_ = sdVertical;
  int position_ = 50;
  int barWidth_ = 5;
  QColor barColor_;
  Qt::CursorShape dragCursor_ = Qt::SplitHCursor;
  QWidget* first_ = nullptr;
  QWidget* second_ = nullptr;
  bool dragging_ = false;
  QRubberBand* band_ = nullptr;
};
