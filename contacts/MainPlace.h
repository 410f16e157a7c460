#pragma once
// Design geometry of the main window's controls: each control is placed in
// design pixels of its parent (the client area is 639 x 538 at design size)
// and keeps that rectangle; the window scales every placed control from its
// design rectangle, so repeated resizing never drifts.
#include <QRect>

class QWidget;

namespace mainplace {

inline constexpr int kDesignWidth = 639;
inline constexpr int kDesignHeight = 538;

// Places `w` at the design rectangle, scaled by the window's current factors.
void place(QWidget* w, int x, int y, int width, int height);
void place(QWidget* w, const QRect& design);
// The design rectangle of a placed control (an empty one for others).
QRect designRect(const QWidget* w);
// Sets the window's factors and re-places every placed control below `root`.
void rescale(QWidget* root, double sx, double sy);
double scaleX(const QWidget* anyControl);
double scaleY(const QWidget* anyControl);

}  // namespace mainplace
