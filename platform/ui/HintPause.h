#pragma once
// The pause before a control's hint (tool tip) shows. Qt asks the control's
// style for it, so a control given its own pause gets a style that answers
// with that pause and otherwise draws as the application's style does.
class QWidget;

namespace ui {

// From now on `control` shows its hint after `ms` milliseconds. The style
// made for it belongs to the control.
void setHintPause(QWidget* control, int ms);

}  // namespace ui
