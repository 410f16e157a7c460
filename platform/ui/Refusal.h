#pragma once
// What every box that refuses a typed text shares: the focus back in the box
// after a refusal, and when leaving the box reads its text at all.
#include <functional>

class QAbstractButton;
class QFocusEvent;
class QWidget;

namespace ui {

// After a box refused what was typed into it: the focus goes back to the box
// and its whole text is selected, so that the next keys replace the refused
// text instead of going elsewhere or being appended to it.
//
// `leaving`: the refusal came while the user was moving the focus away (Tab,
// a click elsewhere); the box takes the focus back once that move is done.
// Otherwise at once, and its text is selected again once the focus change
// under way is done.
void takeFocusBack(QWidget* box, bool leaving);

// The focus leaves by the user (a click, a key), not because another window
// (a message box, a menu) took it for a moment.
bool userLeaves(const QFocusEvent* e);

// Says that `button` drops the edits of its window: a Cancel, or a close
// that keeps nothing typed. Each window says so of such buttons where it
// makes them; a button of the reject role of a button box needs no word.
// Every other button (a Close that keeps what its window edits among them)
// reads a box the focus leaves for it, as any other control does.
void setDropsEdits(QAbstractButton* button);

// True when `to` is a button that drops the edits of its window
// (setDropsEdits, or the reject role of its button box), whatever its caption.
bool dropsEdits(const QWidget* to);

// Called by a box the user is leaving (its focus-out), with what leaving
// does (`leave`: read the text, refuse it with a message). When the focus
// goes to a button of the box's window that drops the window's edits (its
// Cancel, by a click, Tab or its key; see dropsEdits), nothing is read nor
// refused then: the window goes without what was typed, as with Escape,
// asking its own question about changes if it asks one. Should the window
// stay (the click let go off the button, the question answered No, a Cancel
// that only drops the edits) and the focus then move on from that button to
// anything but the box, `leave` runs then, as it would have on leaving the
// box: the refusal still stands for OK and for moving to another box. The
// focus back in the box forgets it. A button that keeps the edits (a Close
// that saves what its window edits) is left for as any control: `leave` runs
// at once.
// True when leaving is put off so (the box reads nothing now); false when
// the box is to do what leaving does now.
bool putOffLeaving(QWidget* box, std::function<void()> leave);

}  // namespace ui
