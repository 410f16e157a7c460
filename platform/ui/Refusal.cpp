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
  if (!leaving) {
    focusAndSelect(box);
    return;
  }
  QPointer<QWidget> p(box);
  QTimer::singleShot(0, box, [p] {
    if (p && p->isVisible()) focusAndSelect(p);
  });
}

}  // namespace ui
