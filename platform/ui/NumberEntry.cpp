#include "platform/ui/NumberEntry.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

#include <cmath>

namespace ui {

namespace {

namespace text {
const char* const kOutOfRange = "'%1' is out of range.  Type %2.";
const char* const kNotRead = "'%1' is not a number.  Type %2.";
const char* const kTooManyDecimals = "'%1' has too many decimals.  Type %2.";
const char* const kBlank = "A number is needed here.  Type %1.";
const char* const kOtherMark =
    "'%1' is not read: here the decimal mark is %2, and no thousands mark is written.  Type %3.";
const char* const kNotWhole = "'%1' is not a whole number: no decimal or thousands mark is taken here.  Type %2.";
const char* const kWhole = "a whole number from %1 to %2";
const char* const kDecimal = "a number from %1 to %2";
const char* const kDecimals = "a number from %1 to %2 with at most %3 decimals";
const char* const kTenths = "a number from %1 to %2 with at most one decimal";
const char* const kComma = "a comma (%1)";
const char* const kPoint = "a point (%1)";
const char* const kMark = "'%1'";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// The text without the box's prefix and suffix, trimmed.
QString coreText(QString text, const QString& prefix, const QString& suffix) {
  if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
  if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
  return text.trimmed();
}

using Reading = NumberReading;

// The mark a locale does not use as its decimal mark, of the two people type.
QChar otherMark(const QString& decimalMark) {
  return decimalMark == QLatin1String(",") ? QLatin1Char('.') : QLatin1Char(',');
}

bool isMinus(QChar c, const QLocale& locale) { return c == QLatin1Char('-') || QString(c) == locale.negativeSign(); }

// Digits before and after the decimal mark, as the C form reads them.
struct NumberParts {
  bool negative = false;
  QString whole, fraction;
  bool mark = false;
};

Reading splitNumber(const QString& t, const QLocale& locale, NumberParts& parts) {
  const QString mark = locale.decimalPoint();
  const QChar other = otherMark(mark);
  const QString group = locale.groupSeparator();
  qsizetype i = 0;
  if (i < t.size() && (t[i] == QLatin1Char('+') || isMinus(t[i], locale))) parts.negative = isMinus(t[i++], locale);
  bool otherSeen = false, badSeen = false, twoMarks = false;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      (parts.mark ? parts.fraction : parts.whole) += c;
    } else if (QStringView(t).mid(i).startsWith(mark)) {
      twoMarks = twoMarks || parts.mark;
      parts.mark = true;
      i += mark.size() - 1;
    } else if (c == other || (!group.isEmpty() && QStringView(t).mid(i).startsWith(group))) {
      otherSeen = true;
    } else {
      badSeen = true;
    }
  }
  if (badSeen || (parts.whole.isEmpty() && parts.fraction.isEmpty())) return Reading::NotRead;
  if (otherSeen) return Reading::OtherMark;
  if (twoMarks) return Reading::NotRead;
  return Reading::Taken;
}

void refuse(QAbstractSpinBox* box, Reading r, const QString& typed) {
  const QString message = numberRefusal(r, typed, expectedNumberText(box), box->locale());
  messageBox(message, QString(), Icon::Error, Buttons::Ok, Sound::Exclamation, box->window());
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Every key typed stays: the text is whole while it reads as a number of
// the box, and one the user is still typing otherwise. A text that does not
// read is refused with a message when it is read, never cut down to a number
// the user did not type.
QValidator::State typingState(bool taken) { return taken ? QValidator::Acceptable : QValidator::Intermediate; }

}  // namespace

NumberReading readNumber(const QString& typed, const QLocale& locale, int decimals, double low, double high,
                         double& value) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) return Reading::Blank;
  NumberParts parts;
  const Reading form = splitNumber(t, locale, parts);
  if (form == Reading::OtherMark && decimals == 0) return Reading::NotWhole;
  if (form != Reading::Taken) return form;
  if (parts.mark && decimals == 0) return Reading::NotWhole;
  // Judged by its value: zeros at the end of the fraction add no decimal
  // ("0.50" in a box of tenths is 0.5).
  while (parts.fraction.endsWith(QLatin1Char('0'))) parts.fraction.chop(1);
  if (decimals > 0 && parts.fraction.size() > decimals) return Reading::TooManyDecimals;
  const QString plain = (parts.negative ? QStringLiteral("-") : QString()) +
                        (parts.whole.isEmpty() ? QStringLiteral("0") : parts.whole) + QLatin1Char('.') +
                        (parts.fraction.isEmpty() ? QStringLiteral("0") : parts.fraction);
  bool ok = false;
  const double v = QLocale::c().toDouble(plain, &ok);
  if (!ok || !std::isfinite(v)) return Reading::OutOfRange;   // too many digits is out of range too
  if (decimals >= 0) {
    // The value and the limits compared as the box keeps them.
    const double scale = std::pow(10.0, decimals);
    const double lowR = std::round(low * scale), highR = std::round(high * scale), vR = std::round(v * scale);
    if (vR < lowR || vR > highR) return Reading::OutOfRange;
    value = vR / scale;
    return Reading::Taken;
  }
  if (v < low || v > high) return Reading::OutOfRange;
  value = v;
  return Reading::Taken;
}

QString numberRefusal(NumberReading reading, const QString& typed, const QString& expected, const QLocale& locale) {
  switch (reading) {
    case Reading::Blank: return tr8(text::kBlank).arg(expected);
    case Reading::OutOfRange: return tr8(text::kOutOfRange).arg(typed, expected);
    case Reading::TooManyDecimals: return tr8(text::kTooManyDecimals).arg(typed, expected);
    case Reading::NotWhole: return tr8(text::kNotWhole).arg(typed, expected);
    case Reading::OtherMark: {
      const QString mark = locale.decimalPoint();
      const char* name = mark == QLatin1String(",") ? text::kComma : mark == QLatin1String(".") ? text::kPoint : text::kMark;
      return tr8(text::kOtherMark).arg(typed, tr8(name).arg(mark), expected);
    }
    default: return tr8(text::kNotRead).arg(typed, expected);
  }
}

QString numberText(double value, const QLocale& locale, int decimals) {
  QLocale l = locale;
  l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
  return l.toString(value, 'f', decimals >= 0 ? decimals : QLocale::FloatingPointShortest);
}

QString expectedNumberText(const QString& low, const QString& high, int decimals) {
  if (decimals == 0) return tr8(text::kWhole).arg(low, high);
  if (decimals == 1) return tr8(text::kTenths).arg(low, high);
  if (decimals > 1) return tr8(text::kDecimals).arg(low, high).arg(decimals);
  return tr8(text::kDecimal).arg(low, high);
}

QString expectedNumberText(const QAbstractSpinBox* box) {
  if (auto* d = qobject_cast<const QDoubleSpinBox*>(box)) {
    const QLocale l = d->locale();
    return expectedNumberText(numberText(d->minimum(), l, d->decimals()), numberText(d->maximum(), l, d->decimals()),
                              d->decimals());
  }
  if (auto* s = qobject_cast<const QSpinBox*>(box))
    return expectedNumberText(QString::number(s->minimum()), QString::number(s->maximum()), 0);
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
  const QString typed = coreText(this->lineEdit()->text(), this->prefix(), this->suffix());
  Value v{};
  const Reading r = read(typed, v);
  if (r == Reading::Taken) {
    refused_ = false;
    this->setValue(v);
    return true;
  }
  const Value old = this->value();
  if (r == Reading::OutOfRange && outOfRange_)
    messageBox(outOfRange_(typed, expectedNumberText(this)), QString(), Icon::Error, Buttons::Ok,
               Sound::Exclamation, this->window());
  else
    refuse(this, r, typed);
  // setValue() of an unchanged value does not rewrite the text.
  this->lineEdit()->setText(this->textFromValue(old));
  this->setValue(old);
  return false;
}

template <class Box, class Value>
Value TypedBox<Box, Value>::typedValue() const {
  Value v{};
  if (read(coreText(this->lineEdit()->text(), this->prefix(), this->suffix()), v) == Reading::Taken) return v;
  return this->value();
}

template <class Box, class Value>
void TypedBox<Box, Value>::whenTextChanges(std::function<void()> changed) {
  QObject::connect(this->lineEdit(), &QLineEdit::textChanged, this, [changed = std::move(changed)] { changed(); });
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
  const auto leave = [this] {
    if (commit()) return;
    refused_ = true;
    takeFocusBack(this, true);
  };
  if (userLeaves(event) && putOffLeaving(this, leave)) {
    // Left for a button that drops the window's edits: the text stays as
    // typed (the spin box's own leaving would put the old value's text
    // back), read only should the window stay and the focus move on.
    QObject* edit = this->lineEdit();
    edit->event(event);
    QWidget::focusOutEvent(event);
    return;
  }
  if (userLeaves(event)) leave();
  Box::focusOutEvent(event);
}

template <class Box, class Value>
QValidator::State TypedBox<Box, Value>::validate(QString& text, int& pos) const {
  Q_UNUSED(pos);
  Value v{};
  return typingState(read(coreText(text, this->prefix(), this->suffix()), v) == Reading::Taken);
}

template class TypedBox<QSpinBox, int>;
template class TypedBox<QDoubleSpinBox, double>;

// ---- whole numbers ---------------------------------------------------------------

NumberReading NumberEntry::read(const QString& typed, int& value) const {
  double v = 0;
  const Reading r = readNumber(typed, locale(), 0, minimum(), maximum(), v);
  if (r == Reading::Taken) value = static_cast<int>(v);
  return r;
}

// ---- decimal numbers -------------------------------------------------------------

NumberReading DecimalEntry::read(const QString& typed, double& value) const {
  return readNumber(typed, locale(), decimals(), minimum(), maximum(), value);
}

// ---- a line of one number ------------------------------------------------------

NumberLine::NumberLine(QWidget* parent, int decimals, double low, double high)
    : QLineEdit(parent), decimals_(decimals), low_(low), high_(high) {}

void NumberLine::showValue(double value) { setText(numberText(value, locale(), decimals_)); }

QString NumberLine::expected() const {
  const int shown = decimals_ >= 0 ? decimals_ : 0;
  return expectedNumberText(numberText(low_, locale(), shown), numberText(high_, locale(), shown), decimals_);
}

void NumberLine::focusOutEvent(QFocusEvent* event) {
  // Left for a button that drops the window's edits: the window does not read
  // the text now (editingFinished), only should the window stay and the focus
  // move on.
  if (userLeaves(event) && putOffLeaving(this, [this] { emit editingFinished(); })) {
    const QSignalBlocker quiet(this);
    QLineEdit::focusOutEvent(event);
    return;
  }
  QLineEdit::focusOutEvent(event);
}

bool NumberLine::read(double& value) {
  const QString typed = text().trimmed();
  const Reading r = readNumber(typed, locale(), decimals_, low_, high_, value);
  if (r == Reading::Taken) return true;
  const bool leaving = !hasFocus();
  showValue(value);
  messageBox(numberRefusal(r, typed, expected(), locale()), QString(), Icon::Error, Buttons::Ok, Sound::Exclamation,
             window());
  takeFocusBack(this, leaving);
  return false;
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
