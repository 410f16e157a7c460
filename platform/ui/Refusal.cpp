#include "platform/ui/Refusal.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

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

// The property by which a button says that it drops its window's edits.
constexpr char kDropsEdits[] = "ombrxDropsEdits";

// A button of the box's own window that drops its edits.
bool dropsEditsOf(const QWidget* to, const QWidget* box) {
  return to && to->window() == box->window() && dropsEdits(to);
}

// The leaving of a box put off while the focus is on a button that drops
// its window's edits (see putOffLeaving). It lives as a child of the box
// and goes once it has run or the box has the focus again. It follows the focus as the
// application reports it, not by event filters: it is made while the box's
// own filters see the focus leave.
class PutOffLeaving : public QObject {
 public:
  PutOffLeaving(QWidget* box, QWidget* button, std::function<void()> leave)
      : QObject(box), box_(box), button_(button), leave_(std::move(leave)) {
    connect(qApp, &QApplication::focusChanged, this, &PutOffLeaving::focusChanged);
  }

 private:
  void focusChanged(QWidget* from, QWidget* to) {
    if (done_) return;
    if (to == box_ || !button_) {
      finish();
      return;
    }
    // The window's messages and questions (No to "Cancel changes?") take
    // the focus for a while and give it back to the button; only a move
    // from the button to another control of the window counts.
    if (from != button_ || !to || !box_ || to->window() != box_->window()) return;
    if (!box_->isVisible() || !box_->window()->isVisible()) return;
    // From Cancel to another button that drops the edits: still on the way out.
    if (dropsEditsOf(to, box_)) {
      button_ = to;
      return;
    }
    finish();
    leave_();
  }

  void finish() {
    done_ = true;
    deleteLater();
  }

  QPointer<QWidget> box_, button_;
  std::function<void()> leave_;
  bool done_ = false;
};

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

bool userLeaves(const QFocusEvent* e) {
  const Qt::FocusReason why = e->reason();
  return why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && why != Qt::MenuBarFocusReason;
}

void setDropsEdits(QAbstractButton* button) {
  if (button) button->setProperty(kDropsEdits, true);
}

bool dropsEdits(const QWidget* to) {
  const auto* button = qobject_cast<const QAbstractButton*>(to);
  if (!button) return false;
  if (button->property(kDropsEdits).toBool()) return true;
  // A button box's reject button (its Cancel) drops the edits by its role.
  auto* box = qobject_cast<const QDialogButtonBox*>(button->parentWidget());
  return box && box->buttonRole(const_cast<QAbstractButton*>(button)) == QDialogButtonBox::RejectRole;
}

bool putOffLeaving(QWidget* box, std::function<void()> leave) {
  // While the focus leaves, the application's focus widget is already the
  // one it goes to.
  QWidget* to = QApplication::focusWidget();
  if (!box || to == box || !dropsEditsOf(to, box)) return false;
  new PutOffLeaving(box, to, std::move(leave));
  return true;
}

}  // namespace ui
