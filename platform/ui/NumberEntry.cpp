#include "platform/ui/NumberEntry.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace ui {

namespace {

namespace text {
const char* const kOutOfRange = "'%1' is out of range.  Type %2.";
const char* const kNotRead = "'%1' is not a number.  Type %2.";
const char* const kTooManyDecimals = "'%1' has too many decimals.  Type %2.";
const char* const kBlank = "A number is needed here.  Type %1.";
const char* const kWhole = "a whole number from %1 to %2";
const char* const kDecimal = "a number from %1 to %2";
const char* const kDecimals = "a number from %1 to %2 with at most %3 decimals";
const char* const kTenths = "a number from %1 to %2 with at most one decimal";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// The text without the box's prefix and suffix, trimmed.
QString coreText(const QAbstractSpinBox* box, QString text, const QString& prefix, const QString& suffix) {
  Q_UNUSED(box);
  if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
  if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
  return text.trimmed();
}

using Reading = NumberReading;

Reading readWhole(const QString& t, int low, int high, int& value) {
  if (t.isEmpty()) return Reading::Blank;
  static const QRegularExpression form(QStringLiteral("^[+-]?\\d+$"));
  if (!form.match(t).hasMatch()) return Reading::NotRead;
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok);
  if (!ok || v < low || v > high) return Reading::OutOfRange;   // too many digits is out of range too
  value = static_cast<int>(v);
  return Reading::Taken;
}

QRegularExpression decimalForm(const QLocale& locale, int decimals) {
  const QString point = QRegularExpression::escape(locale.decimalPoint());
  Q_UNUSED(decimals);
  return QRegularExpression(QStringLiteral("^[+-]?\\d*(?:") + point + QStringLiteral("\\d*)?$"));
}

Reading readDecimal(const QString& t, const QLocale& locale, int decimals, double low, double high, double& value) {
  if (t.isEmpty()) return Reading::Blank;
  if (!decimalForm(locale, decimals).match(t).hasMatch()) return Reading::NotRead;
  const qsizetype at = t.indexOf(locale.decimalPoint());
  if (at >= 0 && t.size() - at - locale.decimalPoint().size() > decimals) return Reading::TooManyDecimals;
  bool ok = false;
  QString plain = t;
  if (plain.startsWith(QLatin1Char('+'))) plain.remove(0, 1);
  if (plain.endsWith(locale.decimalPoint())) plain.chop(locale.decimalPoint().size());
  const double v = locale.toDouble(plain, &ok);
  if (!ok) return Reading::NotRead;
  const double scale = std::pow(10.0, decimals);
  const double lowR = std::round(low * scale), highR = std::round(high * scale), vR = std::round(v * scale);
  if (vR < lowR || vR > highR) return Reading::OutOfRange;
  value = vR / scale;
  return Reading::Taken;
}

void refuse(QAbstractSpinBox* box, Reading r, const QString& typed) {
  const QString expected = expectedNumberText(box);
  QString message;
  switch (r) {
    case Reading::Blank: message = tr8(text::kBlank).arg(expected); break;
    case Reading::OutOfRange: message = tr8(text::kOutOfRange).arg(typed, expected); break;
    case Reading::TooManyDecimals: message = tr8(text::kTooManyDecimals).arg(typed, expected); break;
    default: message = tr8(text::kNotRead).arg(typed, expected); break;
  }
  messageBox(message, QString(), Icon::Error, Buttons::Ok, Sound::Exclamation, box->window());
}

// Leaving by a click or a key, not because another window (a message box, a
// menu) took the focus for a moment.
bool userLeaves(const QFocusEvent* e) {
  const Qt::FocusReason why = e->reason();
  return why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && why != Qt::MenuBarFocusReason;
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// A text the user may hold while typing: digits with a sign and, for the
// decimal box, a decimal point. Whether it is in range is decided when it is
// read.
QValidator::State typingState(bool possible, bool taken) {
  if (!possible) return QValidator::Invalid;
  return taken ? QValidator::Acceptable : QValidator::Intermediate;
}

}  // namespace

QString expectedNumberText(const QAbstractSpinBox* box) {
  if (auto* d = qobject_cast<const QDoubleSpinBox*>(box)) {
    const QLocale l = d->locale();
    const QString low = l.toString(d->minimum(), 'f', d->decimals());
    const QString high = l.toString(d->maximum(), 'f', d->decimals());
    if (d->decimals() == 1) return tr8(text::kTenths).arg(low, high);
    if (d->decimals() > 0) return tr8(text::kDecimals).arg(low, high).arg(d->decimals());
    return tr8(text::kDecimal).arg(low, high);
  }
  if (auto* s = qobject_cast<const QSpinBox*>(box))
    return tr8(text::kWhole).arg(s->minimum()).arg(s->maximum());
  return QString();
}

// ---- what both boxes share ------------------------------------------------------

template <class Box, class Value>
TypedBox<Box, Value>::TypedBox(QWidget* parent) : Box(parent) {
  // The value changes when the text is read, not at every key.
  this->setKeyboardTracking(false);
  // A refused text is said by the box itself; the spin box never corrects it.
  this->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

template <class Box, class Value>
bool TypedBox<Box, Value>::commit() {
  const QString typed = coreText(this, this->lineEdit()->text(), this->prefix(), this->suffix());
  Value v{};
  const Reading r = read(typed, v);
  if (r == Reading::Taken) {
    refused_ = false;
    this->setValue(v);
    return true;
  }
  const Value old = this->value();
  refuse(this, r, typed);
  // setValue() of an unchanged value does not rewrite the text.
  this->lineEdit()->setText(this->textFromValue(old));
  this->setValue(old);
  return false;
}

template <class Box, class Value>
void TypedBox<Box, Value>::stepBy(int steps) {
  if (!commit()) {
    takeFocusBack(this, false);
    return;
  }
  Box::stepBy(steps);
}

template <class Box, class Value>
void TypedBox<Box, Value>::keyPressEvent(QKeyEvent* event) {
  if (isEnter(event) && !commit()) {
    takeFocusBack(this, false);
    event->accept();   // the window's default button does not run
    return;
  }
  Box::keyPressEvent(event);
}

template <class Box, class Value>
void TypedBox<Box, Value>::focusInEvent(QFocusEvent* event) {
  refused_ = false;
  Box::focusInEvent(event);
}

template <class Box, class Value>
void TypedBox<Box, Value>::focusOutEvent(QFocusEvent* event) {
  if (userLeaves(event) && !commit()) {
    refused_ = true;
    takeFocusBack(this, true);
  }
  Box::focusOutEvent(event);
}

template class TypedBox<QSpinBox, int>;
template class TypedBox<QDoubleSpinBox, double>;

// ---- whole numbers ---------------------------------------------------------------

QValidator::State NumberEntry::validate(QString& text, int& pos) const {
  Q_UNUSED(pos);
  const QString t = coreText(this, text, prefix(), suffix());
  static const QRegularExpression typing(QStringLiteral("^[+-]?\\d{0,12}$"));
  int v = 0;
  return typingState(typing.match(t).hasMatch(), readWhole(t, minimum(), maximum(), v) == Reading::Taken);
}

NumberReading NumberEntry::read(const QString& typed, int& value) const {
  return readWhole(typed, minimum(), maximum(), value);
}

// ---- decimal numbers -------------------------------------------------------------

QValidator::State DecimalEntry::validate(QString& text, int& pos) const {
  Q_UNUSED(pos);
  const QString t = coreText(this, text, prefix(), suffix());
  if (t.size() > 24) return QValidator::Invalid;
  double v = 0;
  const bool possible = decimalForm(locale(), decimals()).match(t).hasMatch();
  return typingState(possible,
                     possible && readDecimal(t, locale(), decimals(), minimum(), maximum(), v) == Reading::Taken);
}

NumberReading DecimalEntry::read(const QString& typed, double& value) const {
  return readDecimal(typed, locale(), decimals(), minimum(), maximum(), value);
}

// ---- the window's OK -------------------------------------------------------------

bool commitNumberEntries(QWidget* window) {
  if (!window) return true;
  for (QAbstractSpinBox* box : window->findChildren<QAbstractSpinBox*>()) {
    auto* entry = dynamic_cast<TypedNumber*>(box);
    if (!entry || !box->isVisibleTo(window)) continue;
    if (entry->refusedOnLeaving()) {
      takeFocusBack(box, false);
      return false;
    }
    if (!entry->commit()) {
      takeFocusBack(box, false);
      return false;
    }
  }
  return true;
}

}  // namespace ui
