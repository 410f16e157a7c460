/*
 * Converts a cell-top position into the baseline that QPainter::drawText expects by adding the
 * font's ascent, measured on the painter's device, and gives a line's height rounded up to whole
 * pixels.
 */
#include "platform/ui/print/TextPlacement.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ui::print {

void drawTextFromTop(QPainter& painter, qreal left, qreal top, const QString& text) {
  if (text.isEmpty()) return;
  const QFontMetricsF metrics(painter.font(), painter.device());
  painter.drawText(QPointF(left, top + metrics.ascent()), text);
}

int textCellHeight(const QFont& font, QPaintDevice* device) {
  const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
  return static_cast<int>(std::ceil(metrics.height()));
}

}  // namespace ui::print
