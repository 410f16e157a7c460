#pragma once
// What the import program's windows share: their Help buttons, and the row
// of buttons at a window's foot.
#include <initializer_list>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace obimport {

// Opens the help topic of a context.
void ShowHelpContext(int context, QWidget* parent = nullptr);

// The buttons side by side at the right.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

}  // namespace obimport
