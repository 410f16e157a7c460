#pragma once
// Printing a window as it looks: after the print choice the window's
// controls turn white (the owner's whitening hook), the window's image is
// scaled onto one page, and a moment later the controls get their colours
// back.
#include <functional>

class QWidget;

namespace ui::print {

// Asks for the printer or PDF file; a cancelled choice prints nothing and
// gives false. A job that fails says so in an error box. whiten(true) runs
// before the image is taken and whiten(false) `restoreMs` later, while the
// window is still there.
bool printWindowImage(QWidget* window, const std::function<void(bool white)>& whiten, int restoreMs = 2000);

}  // namespace ui::print
