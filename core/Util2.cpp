/*
 * Hands typed text, a click or the End key to a widget through the Qt event queue, so each is
 * handled only after the current handler returns. A null control means the widget that has the
 * focus at the time of the call. Text becomes one key press per character or surrogate pair. A
 * click posts a focus request to a shared FocusGiver first, then the press and release to the
 * widget or its scroll viewport. Posted events are delivered in the order they were posted, so the
 * focus change comes before the press.
 */
#include "core/Util2.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace util2 {

namespace {

QWidget* targetOf(QWidget* control) { return control ? control : QApplication::focusWidget(); }

// The key a typed character travels with.
int keyOfChar(char32_t ch) {
  // Carriage return and line feed both map to Return; 27 is the Escape character.
  switch (ch) {
    case U'\r':
    case U'\n': return Qt::Key_Return;
    case U'\t': return Qt::Key_Tab;
    case U'\b': return Qt::Key_Backspace;
    case 27: return Qt::Key_Escape;
    default: break;
  }
  // Other control characters and anything beyond 16 bits get Key_unknown. Qt numbers a printable
  // key by its upper-case character, so 'a' gives Qt::Key_A (0x41).
  if (ch < 32 || ch > 0xFFFF) return Qt::Key_unknown;
  // Printable keys are numbered as their upper-case character.
  return QChar(static_cast<char16_t>(ch)).toUpper().unicode();
}

// Gives a control the focus when its turn in the event queue comes, before
// the posted press that goes with it.
class FocusGiver : public QObject {
 public:
  static QEvent::Type requestType() {
    // The type is registered once, on the first call, so every Request and the check in event()
    // share the same value.
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
  }

  struct Request : QEvent {
    explicit Request(QWidget* w) : QEvent(requestType()), widget(w) {}
    QPointer<QWidget> widget;
  };

  static FocusGiver* instance() {
    // The QPointer turns null if the giver is destroyed with the application, and a new one is
    // then made on the next call.
    static QPointer<FocusGiver> giver;
    if (!giver) giver = new FocusGiver(qApp);
    return giver;
  }

  bool event(QEvent* e) override {
    if (e->type() != requestType()) return QObject::event(e);
    QWidget* w = static_cast<Request*>(e)->widget;
    // A widget that has gone (the QPointer is null), is disabled or does not take focus by
    // clicking is left alone. The request still counts as handled.
    if (w && w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) w->setFocus(Qt::MouseFocusReason);
    return true;
  }

 private:
  using QObject::QObject;
};

}  // namespace

void PostText(const QString& text, QWidget* control) {
  QWidget* target = targetOf(control);
  if (!target) return;
  for (qsizetype i = 0; i < text.size();) {
    // A character outside the basic plane travels as one press with both halves.
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const QString one = text.mid(i, pair ? 2 : 1);
    const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
    const int key = keyOfChar(code);
    // A line feed also carries "\r", so editors see a single kind of line end.
    const QString carried = key == Qt::Key_Return ? QStringLiteral("\r") : one;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, carried, false, 1));
    i += one.size();
  }
}

void PostClick(QWidget* control, int x, int y) {
  QWidget* target = targetOf(control);
  if (!target) return;
  QWidget* receiver = target;
  // A scroll area takes mouse input on its viewport, so (x, y) are taken as viewport coordinates.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) receiver = area->viewport();
  const QPointF local(x, y);
  const QPointF global = receiver->mapToGlobal(local);
  QCoreApplication::postEvent(FocusGiver::instance(), new FocusGiver::Request(target));
  QCoreApplication::postEvent(receiver, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(receiver, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

void PostEndKey(QWidget* control) {
  QWidget* target = targetOf(control);
  if (!target) return;
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier, QString(), false, 1));
}

}  // namespace util2
