#pragma once
// Posted input: typed characters, a mouse click and the End key handed to a
// control as if the user had typed or clicked. The routines return at once;
// the control handles the input when the event loop next runs, after the
// current handler has returned (so a window that is just closing has gone
// and the control's own window is active again).
//
// A null control means the widget that has the keyboard focus when the
// routine is called; with no such widget nothing is posted. Input posted to a
// control that is destroyed before the event loop runs is dropped.
#include <QString>

class QWidget;

namespace util2 {

// One key press per character of the text, in order, each carrying that
// character (repeat count 1). Carriage return and line feed arrive as the
// Return key, tab as Tab, backspace as Backspace. An empty text posts nothing.
void PostText(const QString& text, QWidget* control);
// A left-button press and release at (x, y) of the control's client area, no
// keys held. For editors with a scrolling viewport (memos, lists, grids) the
// client area is the viewport. The press gives the control the focus when it
// takes focus by clicking.
void PostClick(QWidget* control, int x, int y);
// A press of the End key, which moves the caret to the end of the text of a
// one-line edit (to the end of the line in a memo).
void PostEndKey(QWidget* control);

}  // namespace util2
