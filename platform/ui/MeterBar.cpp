/*
 * Paints a 0–100 meter as a one-pixel divider frame around an inner area. The inner area is filled
 * with the unused colour, then from the bottom or left with the used part that usedRect computes
 * from value_. Every setter stores its value and calls update(), so each paint reads the current
 * state.
 */
#include "platform/ui/MeterBar.h"

#include <QPainter>

MeterBar::MeterBar(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
  // The bar stretches only along its length.
  setSizePolicy(orientation == Qt::Vertical ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding)
                                            : QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
}

void MeterBar::setValue(qreal value) {
  // Clamps first, so 150 stores 100; an unchanged value triggers no repaint.
  value = qBound(qreal(0), value, qreal(100));
  if (value == value_) return;
  value_ = value;
  update();
}

void MeterBar::setUsedColor(const QColor& c) {
  used_ = c;
  update();
}

void MeterBar::setShadowColor(const QColor& c) {
  shadow_ = c;
  update();
}

void MeterBar::setUnusedColor(const QColor& c) {
  unused_ = c;
  update();
}

QColor MeterBar::unusedColor() const { return unused_.isValid() ? unused_ : palette().color(QPalette::Window); }

void MeterBar::setDividerColor(const QColor& c) {
  divider_ = c;
  update();
}

void MeterBar::setColors(const QColor& used, const QColor& shadow, const QColor& divider) {
  used_ = used;
  shadow_ = shadow;
  divider_ = divider;
  update();
}

QRect MeterBar::usedRect() const {
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  if (orientation_ == Qt::Vertical) {
    // Height 120 gives an inner height of 118; value 25 fills qRound(29.5) = 30 rows, from y 89
    // down to the inner bottom at 118.
    const int h = qRound(inner.height() * value_ / 100);
    return QRect(inner.left(), inner.bottom() - h + 1, inner.width(), h);
  }
  const int w = qRound(inner.width() * value_ / 100);
  return QRect(inner.left(), inner.top(), w, inner.height());
}

QSize MeterBar::sizeHint() const { return orientation_ == Qt::Vertical ? QSize(16, 120) : QSize(160, 16); }

QSize MeterBar::minimumSizeHint() const { return orientation_ == Qt::Vertical ? QSize(6, 20) : QSize(20, 6); }

void MeterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), divider_);
  // The divider colour stays visible only as the one-pixel ring this inner fill leaves.
  p.fillRect(rect().adjusted(1, 1, -1, -1), unusedColor());
  const QRect used = usedRect();
  if (used.isEmpty()) return;
  p.fillRect(used, used_);
  // Used parts thinner than 3 pixels in either direction skip the top and right shadow lines.
  if (used.width() < 3 || used.height() < 3) return;
  p.fillRect(QRect(used.left(), used.top(), used.width(), 1), shadow_);
  p.fillRect(QRect(used.right(), used.top(), 1, used.height()), shadow_);
}
