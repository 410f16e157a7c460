/*
 * Implements the Range of Dates dialog and its helpers. PresetDates turns a preset index and
 * today's date into a first and last day; TfrmDateRange fills its list from PresetText. FormShow
 * loads dateFrom and dateTo into two date boxes. The change handlers keep start not after end,
 * moving the other box, while adjusting_ silences handlers during programmatic setDate calls so
 * that no handler triggers the opposite adjustment. setDays shows the inclusive day count, and
 * btOKClick commits both boxes before copying them back. ChooseRange wraps the round trip for
 * callers.
 */
#include "schedule/Datrange.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/Refusal.h"
#include "schedule/Calfuncs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Array positions equal the item numbers PresetDates understands.
const char* const kPresets[datrange::kPresetCount] = {
    "Date range", "This month", "Next month",  "Last month",  "This week",   "Next week",   "Last week",
    "This year",  "Next year",  "Last year",   "1st quarter", "2nd quarter", "3rd quarter", "4th quarter"};

// The day of `first` is ignored; only its year and month count.
QDate lastOfMonth(const QDate& first) {
  return QDate(first.year(), first.month(), calfuncs::DaysInMonth(first.month(), first.year()));
}

// Weekday 1 for Sunday .. 7 for Saturday.
int sundayWeekday(const QDate& d) { return d.dayOfWeek() % 7 + 1; }

}  // namespace

namespace datrange {

// Out-of-range items give an empty string.
const char* PresetText(int item) { return item >= 0 && item < kPresetCount ? kPresets[item] : ""; }

bool PresetDates(int item, const QDate& today, QDate& from, QDate& to) {
  const int y = today.year();
  switch (item) {
    case 1:
      from = QDate(y, today.month(), 1);
      to = lastOfMonth(from);
      return true;
    case 2:
      from = common::FirstOfNextMonth(today);
      to = lastOfMonth(from);
      return true;
    case 3:
      from = common::FirstOfPreviousMonth(today);
      to = lastOfMonth(from);
      return true;
    case 4: case 5: case 6: {
      // Next and last week shift today by seven days, then take that day's week. Example: on a
      // Wednesday, Qt's dayOfWeek 3 maps to 4, so from is three days back (Sunday) and to is three
      // days ahead (Saturday).
      const QDate day = today.addDays(item == 5 ? 7 : item == 6 ? -7 : 0);
      from = day.addDays(-(sundayWeekday(day) - 1));
      to = day.addDays(7 - sundayWeekday(day));
      return true;
    }
    case 7: case 8: case 9: {
      // Item 7 is this year, item 8 next year and item 9 last year.
      const int year = y + (item == 8 ? 1 : item == 9 ? -1 : 0);
      from = QDate(year, 1, 1);
      to = QDate(year, 12, 31);
      return true;
    }
    case 10: case 11: case 12: case 13: {
      // Items 10..13 give first months 1, 4, 7, 10. Item 12 runs from month 7 day 1 to the last
      // day of month 9, always in today's year.
      const int firstMonth = (item - 10) * 3 + 1;
      from = QDate(y, firstMonth, 1);
      to = lastOfMonth(QDate(y, firstMonth + 2, 1));
      return true;
    }
    // Item 0 and unknown items leave `from` and `to` untouched.
    default: return false;
  }
}

QString DayCountText(const QDate& from, const QDate& to) {
  // Both ends count: equal dates give "1 days". A `to` before `from` would give zero or less,
  // which setDays avoids with std::max.
  return QStringLiteral("%1 days").arg(from.daysTo(to) + 1);
}

bool ChooseRange(QWidget* parent, QDate& from, QDate& to, const std::function<void(QWidget*)>& prepare) {
  TfrmDateRange dlg(parent);
  // `prepare` runs before the dates are set, so it cannot override them.
  if (prepare) prepare(&dlg);
  dlg.dateFrom = from;
  dlg.dateTo = to;
  // Only Accepted writes back; any other exit leaves the caller's dates as they were.
  if (dlg.exec() != QDialog::Accepted) return false;
  from = dlg.dateFrom;
  to = dlg.dateTo;
  return true;
}

}  // namespace datrange

TfrmDateRange::TfrmDateRange(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDateRange"));
  setWindowTitle(tr8("Range of Dates"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  cbDates = new QComboBox(this);
  cbDates->setObjectName(QStringLiteral("cbDates"));
  cbDates->setToolTip(tr8("Select dates"));
  // Fourteen rows show every preset without scrolling.
  cbDates->setMaxVisibleItems(14);
  for (int i = 0; i < datrange::kPresetCount; ++i) cbDates->addItem(tr8(datrange::PresetText(i)));
  auto picker = [this](const char* name) {
    auto* d = new ui::DateEntry(this);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(utility::ShortDateFormat());
    d->setBlankAllowed(false);
    return d;
  };
  dtStart = picker("dtStart");
  dtEnd = picker("dtEnd");
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  btOK = new QPushButton(tr8("OK"), this);
  btOK->setDefault(true);
  btOK->setToolTip(tr8("Save changes and exit"));
  btCancel = new QPushButton(tr8("Cancel"), this);
  ui::setDropsEdits(btCancel);
  btCancel->setToolTip(tr8("Cancel changes and exit"));

  auto* grid = new QGridLayout;
  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(tr8(text), this);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("Date range:", cbDates), 0, 0);
  grid->addWidget(cbDates, 0, 1);
  grid->addWidget(label("&Start date:", dtStart), 1, 0);
  grid->addWidget(dtStart, 1, 1);
  grid->addWidget(label("&End date:", dtEnd), 2, 0);
  grid->addWidget(dtEnd, 2, 1);
  grid->addWidget(Label1, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addStretch();
  outer->addLayout(buttons);

  connect(cbDates, &QComboBox::currentIndexChanged, this, [this] { cbDatesChange(); });
  connect(dtStart, &ui::DateEntry::dateChanged, this, [this] { dtStartChange(); });
  connect(dtEnd, &ui::DateEntry::dateChanged, this, [this] { dtEndChange(); });
  // The count follows a date as it is typed, before its box is left.
  for (ui::DateEntry* box : {dtStart, dtEnd}) connect(box, &QLineEdit::textEdited, this, [this] { setDays(); });
  connect(btOK, &QPushButton::clicked, this, &TfrmDateRange::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDateRange::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The base show runs first; FormShow then loads the dates on each programmatic show.
  if (!e->spontaneous()) FormShow();
}

void TfrmDateRange::FormShow() {
  // Handlers are silenced while the list is reset to item 0, which sets no dates, and while both
  // boxes are loaded.
  adjusting_ = true;
  cbDates->setCurrentIndex(0);
  // An invalid date from the caller opens as today.
  dtStart->setDate(dateFrom.isValid() ? dateFrom : common::Today());
  dtEnd->setDate(dateTo.isValid() ? dateTo : common::Today());
  adjusting_ = false;
  // Run after loading, so a caller's start later than its end pulls the end up to the start.
  adjustEndDate();
}

bool TfrmDateRange::bothDates() const { return dtStart->date().isValid() && dtEnd->date().isValid(); }

void TfrmDateRange::setDays() {
  // The dates as their boxes show them: a date typed counts at once, a
  // half-typed one leaves its box's date counted. A start typed past the end
  // (or an end before the start) moves the other date to it once taken: one
  // day, as then.
  const QDate from = dtStart->typedDate(), to = dtEnd->typedDate();
  Label1->setText(from.isValid() && to.isValid() ? datrange::DayCountText(from, std::max(from, to)) : QString());
}

void TfrmDateRange::adjustEndDate() {
  adjusting_ = true;
  // A changed start drags the end along, never the other way round.
  if (bothDates() && dtStart->date() > dtEnd->date()) dtEnd->setDate(dtStart->date());
  adjusting_ = false;
  setDays();
}

void TfrmDateRange::adjustStartDate() {
  adjusting_ = true;
  if (bothDates() && dtStart->date() > dtEnd->date()) dtStart->setDate(dtEnd->date());
  adjusting_ = false;
  setDays();
}

void TfrmDateRange::dtStartChange() {
  // adjusting_ stops the dateChanged from adjustEndDate's own setDate from moving the start back.
  if (!adjusting_) adjustEndDate();
}

void TfrmDateRange::dtEndChange() {
  if (!adjusting_) adjustStartDate();
}

void TfrmDateRange::cbDatesChange() {
  QDate from, to;
  // Item 0 and changes made while adjusting set nothing.
  if (adjusting_ || !datrange::PresetDates(cbDates->currentIndex(), common::Today(), from, to)) return;
  adjusting_ = true;
  dtStart->setDate(from);
  dtEnd->setDate(to);
  adjusting_ = false;
  // Also refreshes the day count for the preset's dates.
  adjustEndDate();
}

void TfrmDateRange::btOKClick() {
  // The dates as typed: a box whose text is no date keeps the dialog open.
  if (!dtStart->commit() || !dtEnd->commit()) return;
  dateFrom = dtStart->date();
  dateTo = dtEnd->date();
  accept();
}
