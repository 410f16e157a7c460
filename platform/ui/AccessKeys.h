#pragma once
// Access keys of captions ("&Cancel": Alt+C) and the rule that a menu keeps
// a key it shares with a button of its window.
#include <QString>

class QAbstractButton;
class QKeySequence;
class QMainWindow;

namespace ui {

// The caption without its access-key mark: "&Cancel" -> "Cancel". A doubled
// ampersand, which shows one ampersand, stays.
QString withoutAccessKey(const QString& caption);

// The button gives its access key up to another that shares it: its caption
// shows without an underline and it takes no shortcut.
void yieldAccessKey(QAbstractButton* button);

// True when a title of the window's menu bar or a shortcut of one of its
// items claims the key.
bool menuClaims(const QMainWindow& window, const QKeySequence& key);

// Every button of the window whose access key its menu bar claims yields
// it, so the key opens the menu instead of only moving the focus.
void yieldAccessKeysToMenus(QMainWindow& window);

}  // namespace ui
