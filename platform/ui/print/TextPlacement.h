#pragma once
// Texts placed as printer canvases place them: by the top-left corner of the
// text's cell. Our painters place text by its baseline; this is the one place
// that turns the one into the other (the baseline stands the font's ascent
// below the top).
#include <QString>

class QFont;
class QPainter;
class QPaintDevice;

namespace ui::print {

// Draws `text` in the painter's font with its cell's top-left at (left, top).
void drawTextFromTop(QPainter& painter, qreal left, qreal top, const QString& text);
// The height of a line of text in `font` on `device` (the screen when none).
int textCellHeight(const QFont& font, QPaintDevice* device = nullptr);

}  // namespace ui::print
