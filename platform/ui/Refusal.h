#pragma once
// After a box refused what was typed into it: the focus goes back to the box
// and its whole text is selected, so that the next keys replace the refused
// text instead of going elsewhere or being appended to it.
class QWidget;

namespace ui {

// `leaving`: the refusal came while the user was moving the focus away (Tab,
// a click elsewhere); the box takes the focus back once that move is done.
// Otherwise at once, and its text is selected again once the focus change
// under way is done.
void takeFocusBack(QWidget* box, bool leaving);

}  // namespace ui
