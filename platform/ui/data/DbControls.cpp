/*
 * Implements the data-aware controls. Each one derives from a Qt widget and from DataBinding, and
 * its constructor fills the FieldLink's callbacks: load shows a field's value (or nothing without
 * a field), store writes the control's content into a field, and activeChanged adjusts read-only
 * or enabled state. Typing only marks the link changed through userChanged. Clicks, combo choices
 * and picked dates also call updateRecord, so they reach the field at once. Dates are kept in
 * fields as whole days counted from kDayZero.
 */
#include "platform/ui/data/DbControls.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/RowWindow.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::data {

namespace {

QString fieldText(const dbe::Field& f) { return QString::fromStdString(f.asString()); }

// Dates: whole days since 30 December 1899.
const QDate kDayZero(1899, 12, 30);

}  // namespace

// ---- DataBinding ----

DataBinding::DataBinding(QWidget* control) : link_(new FieldLink(control)) {}
void DataBinding::setDataSource(DataSource* ds) { link_->setDataSource(ds); }
DataSource* DataBinding::dataSource() const { return link_->dataSource(); }
void DataBinding::setDataField(const QString& name) { link_->setFieldName(name); }
QString DataBinding::dataField() const { return link_->fieldName(); }

// ---- DbEdit ----

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), DataBinding(this) {
  applyFocusColours(this);
  link_->load = [this](dbe::Field* f) {
    // Setting the length sets the text again (losing the selection): only on a change.
    const int length = f && f->type() == dbe::FieldType::Alpha && f->size() > 0 ? f->size() : 32767;
    if (maxLength() != length) setMaxLength(length);
    showText(f ? shownFieldText(*f) : QString());
  };
  link_->store = [this](dbe::Field& f) { setTypedFieldText(f, QLineEdit::text()); };
  link_->activeChanged = [this] { QLineEdit::setReadOnly(!link_->canModify()); };
  connect(this, &QLineEdit::textEdited, this, [this] { link_->userChanged(); });
}

void DbEdit::setReadOnly(bool ro) { link_->setReadOnly(ro); }

void DbEdit::showText(const QString& t) {
  if (t == QLineEdit::text()) return;
  // Keeps the user's place when a load replaces the text. A fully selected text stays fully
  // selected, and a focused caret at the end moves to the new end. Otherwise the caret keeps its
  // old position, or 0 without focus.
  const bool allSelected = hasSelectedText() && selectedText() == QLineEdit::text();
  const bool atEnd = cursorPosition() == QLineEdit::text().size();
  const int caret = hasFocus() ? cursorPosition() : 0;
  setText(t);
  if (allSelected)
    selectAll();
  else
    setCursorPosition(hasFocus() && atEnd ? static_cast<int>(t.size()) : caret);
}

// ---- DbMemo ----

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), DataBinding(this) {
  applyFocusColours(this);
  link_->load = [this](dbe::Field* f) {
    QString t = f ? fieldText(*f) : QString();
    // Line breaks are normalised to \n so that \r\n from the field does not make the comparison
    // with the editor fail. Store turns \n back into \r\n.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Equal text returns early, leaving the caret and selection alone during a reload.
    if (t == toPlainText()) return;
    const int caret = hasFocus() ? textCursor().position() : 0;
    setPlainText(t);
    QTextCursor c = textCursor();
    // Clamped because the new text may be shorter than the old caret position.
    c.setPosition(std::min(caret, static_cast<int>(t.size())));
    setTextCursor(c);
  };
  link_->store = [this](dbe::Field& f) {
    QString t = toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    f.setText(t.toStdString());
  };
  link_->activeChanged = [this] { QPlainTextEdit::setReadOnly(!link_->canModify()); };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged also fires for setPlainText inside load, and those changes are not the user's.
    if (!link_->loading()) link_->userChanged();
  });
}

void DbMemo::setReadOnly(bool ro) { link_->setReadOnly(ro); }

// ---- DbCheckBox ----

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent), DataBinding(this) {
  link_->load = [this](dbe::Field* f) {
    bool on = false;
    if (f && f->type() == dbe::FieldType::Logical) on = f->asBoolean();
    else if (f) on = fieldText(*f).compare(valueChecked_, Qt::CaseInsensitive) == 0;
    setChecked(on);
  };
  link_->store = [this](dbe::Field& f) {
    if (f.type() == dbe::FieldType::Logical) f.setAsBoolean(isChecked());
    else f.setText((isChecked() ? valueChecked_ : valueUnchecked_).toStdString());
  };
  // Enabled whenever a field is bound, without the canModify test the text controls use.
  link_->activeChanged = [this] { setEnabled(link_->field() != nullptr); };
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A click is written to the field at once, but only when userChanged accepts the change.
    if (link_->userChanged()) link_->updateRecord();
  });
}

void DbCheckBox::setReadOnly(bool ro) { link_->setReadOnly(ro); }

// ---- DbRadioGroup ----

DbRadioGroup::DbRadioGroup(QWidget* parent) : QGroupBox(parent), DataBinding(this), group_(new QButtonGroup(this)) {
  new QVBoxLayout(this);
  link_->load = [this](dbe::Field* f) {
    const QString v = f ? fieldText(*f) : QString();
    // Exclusivity is off while states are set so that every button can end up unchecked, for a
    // value matching no item or for no field. An exclusive group would not let the checked button
    // be unchecked.
    group_->setExclusive(false);
    for (int i = 0; i < items_.size(); ++i) group_->button(i)->setChecked(f && valueOf(i) == v);
    group_->setExclusive(true);
  };
  link_->store = [this](dbe::Field& f) {
    const int i = itemIndex();
    // With no checked button, checkedId is -1 and the field is left untouched.
    if (i >= 0) f.setText(valueOf(i).toStdString());
  };
  link_->activeChanged = [this] {
    // Buttons are disabled without a field or while the group's own readOnly_ is set.
    for (auto* b : group_->buttons()) b->setEnabled(link_->field() && !readOnly_);
  };
  connect(group_, &QButtonGroup::idClicked, this, [this] {
    if (link_->userChanged()) link_->updateRecord();
  });
}

void DbRadioGroup::setItems(const QStringList& captions) {
  items_ = captions;
  rebuild();
}

void DbRadioGroup::setValues(const QStringList& values) {
  values_ = values;
  link_->reset();
}

// A button's value is its entry in values_, or its caption when values_ is shorter. For example,
// captions {Yes, No} with values {Y} give Y and No.
QString DbRadioGroup::valueOf(int i) const { return i < values_.size() ? values_[i] : items_.value(i); }

int DbRadioGroup::itemIndex() const { return group_->checkedId(); }

void DbRadioGroup::setReadOnly(bool ro) {
  readOnly_ = ro;
  link_->setReadOnly(ro);
}

void DbRadioGroup::rebuild() {
  // Old buttons are removed from the group and deleted. Each new button's id is its item index,
  // which valueOf and itemIndex rely on.
  for (auto* b : group_->buttons()) {
    group_->removeButton(b);
    delete b;
  }
  for (int i = 0; i < items_.size(); ++i) {
    auto* b = new QRadioButton(items_[i], this);
    layout()->addWidget(b);
    group_->addButton(b, i);
  }
  link_->reset();
  // New buttons start enabled, so activeChanged is run to apply the bound state to them.
  if (link_->activeChanged) link_->activeChanged();
}

// ---- DbText ----

DbText::DbText(QWidget* parent) : QLabel(parent), DataBinding(this) {
  // Display only: no store callback is set, so this control never writes its field.
  link_->setReadOnly(true);
  link_->load = [this](dbe::Field* f) { setText(f ? fieldText(*f) : QString()); };
}

// ---- DbImage ----

DbImage::DbImage(QWidget* parent) : QLabel(parent), DataBinding(this) {
  link_->setReadOnly(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  link_->load = [this](dbe::Field* f) {
    hasPicture_ = false;
    QPixmap pm;
    if (f && !f->isNull()) {
      const dbe::Blob b = f->asBlob();
      // A null field, or data that QPixmap cannot decode, leaves the label empty. hasPicture_
      // records which case happened.
      hasPicture_ = pm.loadFromData(b.data(), static_cast<uint>(b.size()));
    }
    if (hasPicture_) setPixmap(pm);
    else clear();
  };
}

// ---- DbDateEdit ----

DbDateEdit::DbDateEdit(QWidget* parent) : ui::DateEntry(parent), DataBinding(this) {
  applyFocusColours(this);
  setCalendarPopup(true);
  // The link takes the text when the box is left or the row posted.
  setCommitOnLeave(false);
  // Shown and read in the short date format of the run, as every date.
  link_->load = [this](dbe::Field* f) {
    // A null field or no field shows an empty date. Otherwise the day count is added to kDayZero,
    // so day 2 shows 1 January 1900.
    setDate(!f || f->isNull() ? QDate() : kDayZero.addDays(f->asDate().day));
  };
  link_->store = [this](dbe::Field& f) {
    QDate d;
    const EntryReading r = read(&d);
    if (r.state == EntryReading::Invalid) {
      // The field keeps its value; the message was the answer.
      refuse(r.message);
      throw ui::SilentAbort();
    }
    // Blank text clears the field. Any other text is stored as a day count from kDayZero, the
    // inverse of load.
    if (r.state == EntryReading::Blank) f.clear();
    else f.setAsDate(dbe::Date{static_cast<int32_t>(kDayZero.daysTo(d))});
  };
  link_->activeChanged = [this] { QLineEdit::setReadOnly(!link_->canModify()); };
  connect(this, &QLineEdit::textEdited, this, [this] { link_->userChanged(); });
  // A date set by the program (not a load) is a change to write, as typed.
  connect(this, &ui::DateEntry::dateChanged, this, [this] {
    if (!link_->loading()) link_->userChanged();
  });
}

void DbDateEdit::setReadOnly(bool ro) { link_->setReadOnly(ro); }

void DbDateEdit::clearDate() {
  // When userChanged refuses the change, the text is not cleared.
  if (!link_->userChanged()) return;
  setText(QString());
}

void DbDateEdit::takePicked(const QDate& date) {
  // Picking the date already shown does nothing. Otherwise the text is set and written to the
  // field at once, as a click does.
  if (textOf(date) == text() || !link_->userChanged()) return;
  setText(textOf(date));
  link_->updateRecord();
}

void DbDateEdit::keyPressEvent(QKeyEvent* e) {
  // Ctrl+Delete empties the date.
  if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::ControlModifier) {
    clearDate();
    return;
  }
  // Return takes the text now, as leaving the box does.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && link_->modified() && !link_->updateRecord()) {
    e->accept();
    return;
  }
  ui::DateEntry::keyPressEvent(e);
}

// ---- DbLookupCombo ----

DbLookupCombo::DbLookupCombo(QWidget* parent) : QComboBox(parent), DataBinding(this) {
  applyFocusColours(this);
  // The field argument is ignored because showValue reads link_->field() itself.
  link_->load = [this](dbe::Field*) { showValue(); };
  link_->store = [this](dbe::Field& f) {
    const int i = currentIndex();
    // An index outside keys_, such as -1 for no selection, leaves the field untouched.
    if (i >= 0 && i < static_cast<int>(keys_.size())) f.setText(keys_[static_cast<size_t>(i)]);
  };
  link_->activeChanged = [this] { setEnabled(link_->field() != nullptr && link_->canModify()); };
  connect(this, &QComboBox::activated, this, [this] {
    if (link_->userChanged()) link_->updateRecord();
  });
}

void DbLookupCombo::setListSource(dbe::Cursor* list, const QString& keyField, const QString& listField) {
  list_ = list;
  keyField_ = keyField;
  listField_ = listField;
  refreshList();
}

void DbLookupCombo::refreshList() {
  keys_.clear();
  QStringList captions;
  // A missing or closed list cursor gives an empty list.
  if (list_ && list_->isOpen()) {
    try {
      // Read through a row window: the list cursor stays where it is.
      dbe::RowWindow w(*list_);
      w.fetchAll();
      for (int64_t i = 0; i < w.rowCount(); ++i) {
        dbe::RowWindow::RowScope row(w, i);
        // Stops at the first row the window cannot position on.
        if (!row) break;
        keys_.push_back(list_->fieldByName(keyField_.toStdString()).asString());
        captions << QString::fromStdString(list_->fieldByName(listField_.toStdString()).asString());
      }
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // Signals are blocked so that clearing and refilling the items emits no index changes.
  const bool was = blockSignals(true);
  clear();
  addItems(captions);
  blockSignals(was);
  showValue();
}

void DbLookupCombo::showValue() {
  // The first key equal to the field's text selects its item. No match, or no field, shows no
  // selection (index -1).
  int at = -1;
  if (dbe::Field* f = link_->field()) {
    const std::string v = f->asString();
    for (size_t i = 0; i < keys_.size() && at < 0; ++i)
      if (keys_[i] == v) at = static_cast<int>(i);
  }
  const bool was = blockSignals(true);
  setCurrentIndex(at);
  blockSignals(was);
}

void DbLookupCombo::setReadOnly(bool ro) { link_->setReadOnly(ro); }

void DbLookupCombo::showPopup() {
  // The popup stays closed while the control cannot change its field. Otherwise the list is read
  // again each time the popup opens.
  if (link_->readOnly() || !link_->canModify()) return;
  refreshList();
  QComboBox::showPopup();
}

}  // namespace ui::data
