#pragma once
// Data-aware controls: each shows one field of its data source's cursor and
// writes the user's change back. Typing (or a click) puts the cursor in edit
// mode; moving to another row or a post writes the pending content and posts
// it; Escape cancels the edit. Entry controls take the window colour while
// they have the focus and the button-face colour otherwise.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>

#include "platform/ui/DateEntry.h"

#include <string>
#include <vector>

class QButtonGroup;

namespace dbe {
class Cursor;
}

namespace ui::data {

class DataSource;
class FieldLink;

// The binding calls every control below has.
class DataBinding {
 public:
  void setDataSource(DataSource* ds);
  DataSource* dataSource() const;
  void setDataField(const QString& name);
  QString dataField() const;
  FieldLink& link() const { return *link_; }

 protected:
  explicit DataBinding(QWidget* control);
  ~DataBinding() = default;
  FieldLink* link_;
};

// A line edit on a text, number, date or time field (its text form). Text
// fields limit the length to their width.
class DbEdit : public QLineEdit, public DataBinding {
  Q_OBJECT
 public:
  explicit DbEdit(QWidget* parent = nullptr);
  void setReadOnly(bool ro);
  // Shows a field's text (for loads that format the value): an unchanged text
  // keeps caret and selection; text selected whole stays selected whole; the
  // control being typed in keeps its caret (at the end when it was there);
  // any other shows the text from the start.
  void showText(const QString& text);
};

// A multi-line edit on a memo or text field; lines are stored with CR LF.
class DbMemo : public QPlainTextEdit, public DataBinding {
  Q_OBJECT
 public:
  explicit DbMemo(QWidget* parent = nullptr);
  void setReadOnly(bool ro);
};

// A check box on a logical field, or on a text field holding valueChecked /
// valueUnchecked (compared without regard to case). A click writes at once.
class DbCheckBox : public QCheckBox, public DataBinding {
  Q_OBJECT
 public:
  explicit DbCheckBox(QWidget* parent = nullptr);
  void setValueChecked(const QString& v) { valueChecked_ = v; }
  void setValueUnchecked(const QString& v) { valueUnchecked_ = v; }
  void setReadOnly(bool ro);

 private:
  QString valueChecked_ = QStringLiteral("T"), valueUnchecked_ = QStringLiteral("F");
};

// A group of radio buttons; the field holds the value of the chosen item
// (its caption when no values are given). A click writes at once; a value
// matching no item checks none.
class DbRadioGroup : public QGroupBox, public DataBinding {
  Q_OBJECT
 public:
  explicit DbRadioGroup(QWidget* parent = nullptr);
  void setItems(const QStringList& captions);
  void setValues(const QStringList& values);
  // The checked item, -1 for none.
  int itemIndex() const;
  void setReadOnly(bool ro);

 private:
  void rebuild();
  QString valueOf(int i) const;
  QStringList items_, values_;
  QButtonGroup* group_;
  bool readOnly_ = false;
};

// A read-only label showing the field's text.
class DbText : public QLabel, public DataBinding {
  Q_OBJECT
 public:
  explicit DbText(QWidget* parent = nullptr);
};

// A picture field (PNG or BMP bytes), shown unscaled unless stretched.
class DbImage : public QLabel, public DataBinding {
  Q_OBJECT
 public:
  explicit DbImage(QWidget* parent = nullptr);
  void setStretch(bool on) { setScaledContents(on); }
  // True when the field held a picture that could be read.
  bool hasPicture() const { return hasPicture_; }

 private:
  bool hasPicture_ = false;
};

// A date field typed as text in the short date format, with a drop-down
// calendar (DateEntry). The typed text reaches the field when the box is left
// or the row is posted: a possible date is stored and shown as stored, an
// empty box stores a blank, anything else is refused with a message (the
// field keeps its value, the post is refused, the focus stays in the box).
class DbDateEdit : public ui::DateEntry, public DataBinding {
  Q_OBJECT
 public:
  explicit DbDateEdit(QWidget* parent = nullptr);
  void setReadOnly(bool ro);
  // Empties the date (as the user's change).
  void clearDate();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void takePicked(const QDate& date) override;
};

// A combo box listing `listField` of another cursor's rows; choosing an item
// writes that row's `keyField` value into the bound field. The list is read
// when the source is set and each time the list drops down.
class DbLookupCombo : public QComboBox, public DataBinding {
  Q_OBJECT
 public:
  explicit DbLookupCombo(QWidget* parent = nullptr);
  void setListSource(dbe::Cursor* list, const QString& keyField, const QString& listField);
  void refreshList();
  void setReadOnly(bool ro);
  void showPopup() override;

 private:
  void showValue();
  dbe::Cursor* list_ = nullptr;
  QString keyField_, listField_;
  std::vector<std::string> keys_;
  bool readOnly_ = false;
};

}  // namespace ui::data
