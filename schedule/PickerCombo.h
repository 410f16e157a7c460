#pragma once
// What the date and time pickers need of the combo that opened them: the
// control (to place the picker next to it), its text, and, when the combo is
// bound to a field of a table, the field's value and a way to store a new one.
#include <QDate>
#include <QString>
#include <QTime>

class QLineEdit;
class QWidget;
namespace ui::data {
class DbEdit;
}

class PickerCombo {
 public:
  virtual ~PickerCombo();

  virtual QWidget* control() const = 0;
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;

  // True when the combo has a data source and names a data field.
  virtual bool isDataBound() const { return false; }
  // The bound field's value; an invalid value for a blank field.
  virtual QDate fieldDate() const { return QDate(); }
  virtual QTime fieldTime() const { return QTime(); }
  // Puts the field's dataset into edit mode and stores the value. A dataset
  // that cannot be edited raises the table layer's error; nothing is stored.
  virtual void setFieldDate(const QDate& date) {}
  virtual void setFieldTime(const QTime& time) {}
};

// A combo that is not bound to a field: the picker reads and writes the text
// of a line edit.
class TextPickerCombo : public PickerCombo {
 public:
  explicit TextPickerCombo(QLineEdit* edit) : edit_(edit) {}
  QWidget* control() const override;
  QString text() const override;
  void setText(const QString& text) override;

 private:
  QLineEdit* edit_;
};

// A combo made of a data-aware edit on a date, time or date-time field: the
// picker reads the field and writes the chosen value into it (a date keeps
// the field's time of day, a time keeps its date).
class DbEditPickerCombo : public PickerCombo {
 public:
  explicit DbEditPickerCombo(ui::data::DbEdit* edit) : edit_(edit) {}
  QWidget* control() const override;
  QString text() const override;
  void setText(const QString& text) override;
  bool isDataBound() const override;
  QDate fieldDate() const override;
  QTime fieldTime() const override;
  void setFieldDate(const QDate& date) override;
  void setFieldTime(const QTime& time) override;

 private:
  ui::data::DbEdit* edit_;
};
