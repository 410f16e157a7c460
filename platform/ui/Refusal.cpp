#include "platform/ui/Refusal.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

void focusAndSelect(QWidget* box) {
  box->setFocus(Qt::OtherFocusReason);
  if (auto* line = qobject_cast<QLineEdit*>(box))
    line->selectAll();
  else if (auto* spin = qobject_cast<QAbstractSpinBox*>(box))
    spin->selectAll();
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
    memo->selectAll();
}

}  // namespace

void takeFocusBack(QWidget* box, bool leaving) {
  if (!box) return;
  if (!leaving) focusAndSelect(box);
  // Again once the focus change under way is done: leaving takes the
  // selection away, and under a window manager the window gets the focus
  // back only after a message has gone, so the box may not have it yet
  // (a correction typed then would be appended to the refused text).
  QPointer<QWidget> p(box);
  QTimer::singleShot(0, box, [p, leaving] {
    if (!p || !p->isVisible()) return;
    if (leaving || p->hasFocus() || p->window()->focusWidget() == p) focusAndSelect(p);
  });
}

}  // namespace ui
