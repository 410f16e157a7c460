#pragma once
// Number boxes that keep what the user types. A plain spin box drops the
// keystroke that would take its text past the maximum (400 typed into a box
// of -365 to 365 becomes 40) or that is not the locale's decimal mark (0.3
// becomes 3 under de_DE), and silently puts its old value back when the
// text is left incomplete. These boxes keep every key the user types; on
// leaving the box, on Return, on a step of the +/- buttons and when the
// window's OK asks (commitNumberEntries), the text is read by readNumber,
// the reading every number box of the program shares: a value inside the
// range is taken as typed; anything else (out of range, blank, a lone sign,
// letters, too many decimals, the other decimal mark, a fraction in a box of
// whole numbers) is refused with a message naming what was typed and what
// the box expects, the old value is shown again and the focus goes back to
// the box. Leaving the box for a button that drops the window's edits (its
// Cancel; ui::putOffLeaving) reads nothing: the window goes as with Escape.
// The value the box reports (value()) is always the last value taken, never a
// half-typed text; what the window shows beside the box follows the typing
// (typedValue()).
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <functional>

class QLocale;
class QWidget;

namespace ui {

// What both boxes offer to the window that holds them.
class TypedNumber {
 public:
  virtual ~TypedNumber() = default;
  // Reads the text as the value. True when the text is taken (or unchanged);
  // false after the refusal's message, with the old value shown again and
  // the focus in the box.
  virtual bool commit() = 0;
  // True from a refusal when the user left the box until the box has the
  // focus again: an OK clicked in that moment must not close the window.
  virtual bool refusedOnLeaving() const = 0;
};

// How a typed text reads as a number.
enum class NumberReading {
  Taken,
  Blank,
  OutOfRange,
  TooManyDecimals,
  NotRead,     // no number: letters, a lone sign, two decimal marks
  OtherMark,   // the mark the locale does not write as its decimal mark
  NotWhole,    // a decimal or thousands mark in a box of whole numbers
};

// Any number of decimals (readNumber's `decimals`).
inline constexpr int kAnyDecimals = -1;

// The one reading of a typed number, for every box of the program.
//
// A number is typed in the locale's form: an optional sign, digits and at
// most one decimal mark, the locale's own (a comma under de_DE and fr_FR, a
// point under en_US and C). No box takes a thousands mark. The other of the
// two marks, the point where the locale writes a comma and the comma where
// it writes a point, is never read and never dropped: "1.500" under de_DE
// may be fifteen hundred or one and a half, so the text is refused with a
// message naming the box's decimal mark. A box of whole numbers (`decimals`
// 0) refuses any mark with a message saying it takes whole numbers.
// `decimals` is the most decimals the box keeps (kAnyDecimals: no limit),
// counted in the value typed: zeros at the end of the fraction add none;
// the value must lie from `low` to `high`. Whatever the result, `value` is
// set only when the text is taken.
NumberReading readNumber(const QString& typed, const QLocale& locale, int decimals, double low, double high,
                         double& value);

// The message for a refused text: `expected` says what the box takes, as
// expectedNumberText does ("a whole number from 1 to 52").
QString numberRefusal(NumberReading reading, const QString& typed, const QString& expected, const QLocale& locale);

// `value` as a box shows it under `locale`, read back as the same number:
// `decimals` decimals, or with kAnyDecimals as few as give the value; no
// thousands mark.
QString numberText(double value, const QLocale& locale, int decimals = kAnyDecimals);

// The typing rules both boxes share over their spin box: the text is read
// on leaving, Return, a step and the window's OK, never fixed up silently.
template <class Box, class Value>
class TypedBox : public Box, public TypedNumber {
 public:
  explicit TypedBox(QWidget* parent);
  bool commit() override;
  bool refusedOnLeaving() const override { return refused_; }
  // The number the box shows as typed, for what a window computes from it
  // while the user types: the text's value where it reads as one the box
  // takes, else the value taken (a half-typed text, or one the box would
  // refuse, changes nothing shown).
  Value typedValue() const;
  // Calls `changed` whenever the box's text changes: at every key typed (the
  // spin box itself says nothing until the text is read), and when a value
  // is taken or set.
  void whenTextChanges(std::function<void()> changed);
  // The window's own words for a value out of the box's range, in place of
  // "'400' is out of range.  Type ...": given the text typed and what the
  // box takes, as expectedNumberText says it.
  void setOutOfRangeWords(std::function<QString(const QString& typed, const QString& expected)> words) {
    outOfRange_ = std::move(words);
  }

 protected:
  // Reads `typed` (without prefix and suffix, trimmed) into `value`.
  virtual NumberReading read(const QString& typed, Value& value) const = 0;
  // Keeps every key typed; the text is whole while read() takes it.
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override { Q_UNUSED(text); }
  void stepBy(int steps) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool refused_ = false;
  std::function<QString(const QString&, const QString&)> outOfRange_;
};

class NumberEntry : public TypedBox<QSpinBox, int> {
 public:
  explicit NumberEntry(QWidget* parent = nullptr) : TypedBox(parent) {}

 protected:
  NumberReading read(const QString& typed, int& value) const override;
};

class DecimalEntry : public TypedBox<QDoubleSpinBox, double> {
 public:
  explicit DecimalEntry(QWidget* parent = nullptr) : TypedBox(parent) {}

 protected:
  NumberReading read(const QString& typed, double& value) const override;
};

extern template class TypedBox<QSpinBox, int>;
extern template class TypedBox<QDoubleSpinBox, double>;

// A line box that holds one number, without steps (a preview's zoom or page):
// the window reads it (read) when the user leaves it or presses Return.
class NumberLine : public QLineEdit {
 public:
  // `decimals` as readNumber takes it; values from `low` to `high`.
  NumberLine(QWidget* parent, int decimals, double low, double high);
  // Shows `value` in the locale's form, with the box's decimals.
  void showValue(double value);
  void setRange(double low, double high) {
    low_ = low;
    high_ = high;
  }
  int decimals() const { return decimals_; }
  double minimum() const { return low_; }
  double maximum() const { return high_; }
  // In: the value the box holds; out: the value typed. True when the text
  // reads; otherwise false after the refusal's message, with the value held
  // shown again, selected, and the focus in the box.
  bool read(double& value);
  // What the box takes, as its refusals say it.
  QString expected() const;

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int decimals_;
  double low_, high_;
};

// Reads every number box inside `window` (OK of a dialog calls it first).
// False when one refused its text: its message was shown and it has the
// focus; the window should stay open.
bool commitNumberEntries(QWidget* window);

// What a box expects, as its refusals say it: "a whole number from 1 to 52".
QString expectedNumberText(const QAbstractSpinBox* box);
// The same for a box of numbers from `low` to `high` (written as the box
// writes them) with at most `decimals` decimals: 0 for whole numbers,
// kAnyDecimals for any.
QString expectedNumberText(const QString& low, const QString& high, int decimals);

}  // namespace ui
