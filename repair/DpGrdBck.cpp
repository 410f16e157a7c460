/*
 * Paints a backdrop of 256 colour bands behind its parent's controls and keeps it the parent's
 * full size through an event filter on the parent.
 */
#include "repair/DpGrdBck.h"

#include <QEvent>
#include <QPainter>

TGradientBack::TGradientBack(QWidget* owner) : QWidget(owner) {
  for (int i = 0; i < 256; ++i) {
    FBlueColors[i] = QColor(0, 0, 255 - i);
    FBlendColors[i] = QColor(i, 0, 255 - i);
  }
  // Mouse clicks pass through it, and lower() below keeps it under every sibling control.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // It fills the whole client area of its parent, behind the parent's other controls.
  if (owner) {
    setGeometry(owner->rect());
    owner->installEventFilter(this);
  }
  lower();
}

void TGradientBack::setIsAllBlue(bool value) {
  if (value != FisAllBlue) FisAllBlue = value;
}

bool TGradientBack::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void TGradientBack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const float step = static_cast<float>(height()) / 255.0f;
  // Each band is one pixel taller than step rounded down, so neighbouring bands overlap instead of
  // leaving gaps: height 510 gives step 2.0 and bands 3 tall, the last starting at 508.
  const int band = static_cast<int>(step) + 1;
  int top = 0;
  for (int i = 0; i <= 255; ++i) {
    p.fillRect(QRect(0, top, width(), band), FisAllBlue ? FBlueColors[i] : FBlendColors[i]);
    top = static_cast<int>(static_cast<float>(i) * step);
  }
}
