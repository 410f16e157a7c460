/*
 * Adapts two kinds of controls to what the pickers need. One reads and writes a plain line edit's
 * text; the other reads and writes a data-aware edit bound to a date, time or date-time field. For
 * the bound edit, splitField turns the field into a day number plus milliseconds of the day, and
 * storeField puts such a pair back according to the field type. This lets setFieldDate replace
 * only the day and setFieldTime only the time. Both setters first obtain the field through
 * editableField, which puts its cursor into edit mode.
 */
#include "schedule/PickerCombo.h"

#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"

#include <QLineEdit>

#include <cmath>

PickerCombo::~PickerCombo() = default;

QWidget* TextPickerCombo::control() const { return edit_; }
QString TextPickerCombo::text() const { return edit_->text(); }
void TextPickerCombo::setText(const QString& text) { edit_->setText(text); }

// ---- DbEditPickerCombo ---------------------------------------------------------------

namespace {

// Milliseconds in a day: 24 × 60 × 60 × 1000.
constexpr double kMsPerDay = 86400000.0;

// The field as days since 30 December 1899 and milliseconds of the day.
void splitField(const dbe::Field& f, int& day, int& ms) {
  day = 0;
  ms = 0;
  switch (f.type()) {
    case dbe::FieldType::Date: day = f.asDate().day; break;
    case dbe::FieldType::Time: ms = f.asTime().ms; break;
    default: {
      const double dt = f.asDateTime();
      // A date-time is a day count with the time as its fraction. For example, 2.25 gives day 2
      // and ms 0.25 × 86400000 = 21600000, which is 6 h. floor rounds negative values down rather
      // than toward zero.
      day = static_cast<int>(std::floor(dt));
      ms = static_cast<int>(std::lround((dt - day) * kMsPerDay));
      // Rounding a fraction just below 1 can reach a full day, so the value is capped at the last
      // millisecond to keep QTime valid.
      if (ms >= 86400000) ms = 86399999;
    }
  }
}

void storeField(dbe::Field& f, int day, int ms) {
  switch (f.type()) {
    case dbe::FieldType::Date: f.setAsDate(dbe::Date{day}); break;
    case dbe::FieldType::Time: f.setAsTime(dbe::Time{ms}); break;
    default: f.setAsDateTime(day + ms / kMsPerDay);
  }
}

}  // namespace

QWidget* DbEditPickerCombo::control() const { return edit_; }
QString DbEditPickerCombo::text() const { return edit_->text(); }
void DbEditPickerCombo::setText(const QString& text) { edit_->setText(text); }

bool DbEditPickerCombo::isDataBound() const { return edit_->dataSource() && !edit_->dataField().isEmpty(); }

QDate DbEditPickerCombo::fieldDate() const {
  const dbe::Field* f = edit_->link().field();
  // Both a missing field and a null field give an invalid date; the date picker then starts on
  // today.
  if (!f || f->isNull()) return QDate();
  int day, ms;
  splitField(*f, day, ms);
  return utility::dateOfDay(day);
}

QTime DbEditPickerCombo::fieldTime() const {
  const dbe::Field* f = edit_->link().field();
  if (!f || f->isNull()) return QTime();
  int day, ms;
  splitField(*f, day, ms);
  return QTime::fromMSecsSinceStartOfDay(ms);
}

namespace {

// The bound field with its cursor in edit mode; the engine's error passes on.
dbe::Field* editableField(ui::data::DbEdit* edit) {
  dbe::Field* f = edit->link().field();
  if (!f) return nullptr;
  dbe::Cursor& c = f->cursor();
  // edit() is called only outside Edit and Insert, so a row being inserted stays in insert mode.
  if (c.state() != dbe::State::Edit && c.state() != dbe::State::Insert) c.edit();
  // Entering edit mode re-reads the row; the field object stays the same.
  return edit->link().field();
}

}  // namespace

void DbEditPickerCombo::setFieldDate(const QDate& date) {
  dbe::Field* f = editableField(edit_);
  if (!f) return;
  int day, ms;
  splitField(*f, day, ms);
  // A null field has no time to keep, so the stored time becomes midnight.
  if (f->isNull()) ms = 0;
  storeField(*f, utility::dayOfDate(date), ms);
}

void DbEditPickerCombo::setFieldTime(const QTime& time) {
  dbe::Field* f = editableField(edit_);
  if (!f) return;
  int day, ms;
  splitField(*f, day, ms);
  // A null field has no date to keep, so day 0 is stored with the new time.
  if (f->isNull()) day = 0;
  storeField(*f, day, time.msecsSinceStartOfDay());
}
