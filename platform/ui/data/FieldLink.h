#pragma once
// One control's link to one field of a data source.
//
// The control shows the field when `load` is called (a new row, the field
// changed, the source switched), tells the link when the user changes its
// content (`userChanged`: the first change puts the cursor in edit mode; a
// refusal reloads the field), and writes its content back in `store`, which
// the link calls before a post and when the control loses the focus. A key
// that changes the content starts the edit before it is applied
// (`beginEdit`): the row is read again and every control shows what another
// program may have saved meanwhile, so the key changes what the user sees.
// Escape in the control cancels the cursor's edit.
//
// Data-aware entry controls take the window colour while they have the focus
// and the button-face colour otherwise (applyFocusColours).
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace dbe {
class Field;
}

namespace ui::data {

class DataSource;

class FieldLink : public QObject {
  Q_OBJECT
 public:
  explicit FieldLink(QWidget* control);
  ~FieldLink() override;

  void setDataSource(DataSource* ds);
  DataSource* dataSource() const { return ds_; }
  // The field by name (without regard to case); may be set at any time.
  void setFieldName(const QString& name);
  const QString& fieldName() const { return name_; }
  // The bound field: nullptr without an active source or without such a field.
  dbe::Field* field() const;

  void setReadOnly(bool ro);
  bool readOnly() const { return readOnly_; }
  // The field can be written through this control now or after edit().
  bool canModify() const;
  bool editing() const;

  // The control's content changed by the user. Puts the cursor in edit mode
  // (when the source allows it) and returns true; on refusal the control is
  // reloaded from the field and the result is false.
  bool userChanged();
  // Puts the cursor in edit mode before a change is applied; the re-read row
  // reaches every control of the source, this one too. False (the change is
  // to be dropped) when the edit cannot start.
  bool beginEdit();
  bool modified() const { return modified_; }
  // Writes a modified content back now (errors reach the exception box;
  // false then, with the focus back in the control and its text selected:
  // once the focus change under way is done when `leaving`). Runs `store`.
  bool updateRecord(bool leaving = false);
  // Reloads the control from the field, dropping its change.
  void reset();
  // Cancels the cursor's edit (Escape).
  void cancel();

  // The control's side: show the field (nullptr: unbound) and write it back.
  std::function<void(dbe::Field*)> load;
  std::function<void(dbe::Field&)> store;
  // The link's state changed (source active or not, editable or not).
  std::function<void()> activeChanged;

  // Before a post (called by the data source): writes a modified content to
  // the field; a value the field refuses throws, which refuses the post.
  void writeBack();

  // True while `load` runs: changes the control reports then are not the user's.
  bool loading() const { return loading_; }

 private:
  void onDataChanged(dbe::Field* f);
  void refreshState();
  QWidget* control_;
  DataSource* ds_ = nullptr;
  QString name_;
  bool readOnly_ = false;
  bool modified_ = false;
  bool loading_ = false;
  bool storing_ = false;
  bool entering_ = false;
};

// Window colour with the focus, button face without it.
void applyFocusColours(QWidget* w);

// A field's value as its box shows it: a number field's in the locale's form
// (no thousands mark, as few decimals as give the value, a money amount with
// its cents), read back by setTypedFieldText as the same value; other fields
// as their text.
QString shownFieldText(const dbe::Field& f);

// Stores what the user typed into the box of `f`. A number field reads the
// text as every number box does (ui::readNumber); a text it does not read
// throws dbe::ConversionError with a message naming what to type, and the
// field keeps its value. Other fields take the text (setText).
void setTypedFieldText(dbe::Field& f, const QString& typed);

}  // namespace ui::data
