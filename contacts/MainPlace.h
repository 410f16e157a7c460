#pragma once
// Design geometry of the main window's controls: each control is placed in
// design pixels of its parent (the client area is 639 x 538 at design size)
// and keeps that rectangle. Widths follow the window: every placed control is
// scaled across from its design rectangle, so repeated resizing never drifts.
// Heights do not scale: edit boxes, buttons and the other one-line controls
// keep the height their font needs, and the height the window has beyond its
// design height goes to the controls anchored to both edges (the notebook,
// its grids and memos); controls anchored to the bottom move down with it.
#include <QList>
#include <QRect>

class QLabel;
class QWidget;

namespace mainplace {

inline constexpr int kDesignWidth = 639;
inline constexpr int kDesignHeight = 538;

// Which edges of its parent a control keeps its distance to, top to bottom.
enum class Anchor {
  Top,         // keeps its top and its height (the default)
  TopBottom,   // keeps its top and takes the parent's extra height
  Bottom,      // keeps its height and its distance to the bottom
};

// Places `w` at the design rectangle, fitted to the window's current size.
void place(QWidget* w, int x, int y, int width, int height);
void place(QWidget* w, const QRect& design);
// Anchors a placed control and fits it again.
void anchor(QWidget* w, Anchor a);
// The design rectangle of a placed control (an empty one for others).
QRect designRect(const QWidget* w);
// Sets the window's width factor and the height it has beyond the design
// height, and fits every placed control below `root` again (caption columns
// included).
void rescale(QWidget* root, double sx, int extraHeight);

// A column of placed captions, one a row, and the placed fields they name to
// their right (a band of their parent, such as one half of the contact
// header). Whatever words the captions hold and whatever their font, every
// caption shows its words whole: where the placed width would cut the
// widest, the captions widen to it and each row's fields start further
// right, narrowed in proportion, so the row keeps its right edge (the
// fields keep at least half their width). Fitted after every rescale, when
// a caption's font changes and when its words change (once the event loop
// runs, or at once with fitCaptionColumns).
void captionColumn(const QList<QLabel*>& captions, const QList<QWidget*>& fields);
// Fits every caption column below `root` now.
void fitCaptionColumns(QWidget* root);

}  // namespace mainplace
