#pragma once
// Placing a fixed-size window in the middle of the primary screen.
class QWidget;

// Gives `window` its laid-out size and moves its frame to the centre of the
// primary screen's full area. Without a screen the window stays where it is.
void centreOnScreen(QWidget* window);
