/*
 * Sizes a window to its layout, then centres its whole frame, border included, on the primary
 * screen's full geometry.
 */
#include "core/windows/Centre.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void centreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  window->adjustSize();
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->geometry().center());
  window->move(frame.topLeft());
}
