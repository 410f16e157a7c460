/*
 * Settles clashes between button access keys and a main window's menu bar by taking the access key
 * away from each button whose shortcut the menu bar already claims. menuClaims looks at the
 * mnemonic of each menu-bar title, then at the shortcuts of items at any submenu depth through
 * itemsClaim.
 */
#include "platform/ui/AccessKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace ui {
namespace {

// Recurses into submenus, so a shortcut at any depth counts.
bool itemsClaim(const QList<QAction*>& actions, const QKeySequence& key) {
  for (const QAction* a : actions) {
    if (a->shortcuts().contains(key)) return true;
    if (a->menu() && itemsClaim(a->menu()->actions(), key)) return true;
  }
  return false;
}

}  // namespace

QString withoutAccessKey(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (int i = 0; i < caption.size(); ++i) {
    // A lone '&' is dropped and a doubled one kept as "&&": "Save && &Quit" gives "Save && Quit".
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
        out += QLatin1String("&&");
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

void yieldAccessKey(QAbstractButton* button) {
  button->setText(withoutAccessKey(button->text()));
  button->setShortcut(QKeySequence());
}

bool menuClaims(const QMainWindow& window, const QKeySequence& key) {
  if (key.isEmpty()) return false;
  const auto* bar = qobject_cast<const QMenuBar*>(window.menuWidget());
  if (!bar) return false;
  for (const QAction* title : bar->actions())
    if (QKeySequence::mnemonic(title->text()) == key) return true;
  return itemsClaim(bar->actions(), key);
}

void yieldAccessKeysToMenus(QMainWindow& window) {
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    // Only buttons whose own top-level window is this one yield; buttons in separate child windows
    // such as dialogs keep their keys.
    if (b->window() == &window && menuClaims(window, b->shortcut())) yieldAccessKey(b);
  }
}

}  // namespace ui
