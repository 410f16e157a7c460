#pragma once
// Number boxes that keep what the user types. A plain spin box drops the
// keystroke that would take its text past the maximum (400 typed into a box
// of -365 to 365 becomes 40) and silently puts its old value back when the
// text is left incomplete. These boxes take any digits (a sign, and for the
// decimal box one decimal point) while the user types; on leaving the box,
// on Return, on a step of the +/- buttons and when the window's OK asks
// (commitNumberEntries), the text is read: a value inside the range is taken
// as typed; anything else (out of range, blank, a lone sign, too many
// decimals) is refused with a message naming what was typed and what the box
// expects, the old value is shown again and the focus goes back to the box.
// The value the box reports (value()) is always the last value taken, never a
// half-typed text.
#include <QDoubleSpinBox>
#include <QSpinBox>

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

// How a box's text reads as its value.
enum class NumberReading { Taken, Blank, OutOfRange, TooManyDecimals, NotRead };

// The typing rules both boxes share over their spin box: the text is read
// on leaving, Return, a step and the window's OK, never fixed up silently.
template <class Box, class Value>
class TypedBox : public Box, public TypedNumber {
 public:
  explicit TypedBox(QWidget* parent);
  bool commit() override;
  bool refusedOnLeaving() const override { return refused_; }

 protected:
  // Reads `typed` (without prefix and suffix, trimmed) into `value`.
  virtual NumberReading read(const QString& typed, Value& value) const = 0;
  void fixup(QString& text) const override { Q_UNUSED(text); }
  void stepBy(int steps) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool refused_ = false;
};

class NumberEntry : public TypedBox<QSpinBox, int> {
 public:
  explicit NumberEntry(QWidget* parent = nullptr) : TypedBox(parent) {}

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  NumberReading read(const QString& typed, int& value) const override;
};

class DecimalEntry : public TypedBox<QDoubleSpinBox, double> {
 public:
  explicit DecimalEntry(QWidget* parent = nullptr) : TypedBox(parent) {}

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  NumberReading read(const QString& typed, double& value) const override;
};

extern template class TypedBox<QSpinBox, int>;
extern template class TypedBox<QDoubleSpinBox, double>;

// Reads every number box inside `window` (OK of a dialog calls it first).
// False when one refused its text: its message was shown and it has the
// focus; the window should stay open.
bool commitNumberEntries(QWidget* window);

// What a box expects, as its refusals say it: "a whole number from 1 to 52".
QString expectedNumberText(const QAbstractSpinBox* box);

}  // namespace ui
