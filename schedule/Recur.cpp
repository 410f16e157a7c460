/*
 * Builds and runs the recurrence dialog and the day grid it uses for "Days of Month". The
 * constructor lays out four pattern panels that share one grid cell, and the radio buttons choose
 * which one is visible. Every box's change signal goes to boxesChanged. Preview (goforit) reads
 * the counts and both date boxes, then runs one generator that walks the range and feeds candidate
 * dates through insertDate into the tabbed list. OK turns the remaining list lines back into dates
 * and inserts one template row per date in a bulk scope, removing each line once its row is done.
 */
#include "schedule/Recur.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/TTablist.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/NumberEntry.h"
#include "schedule/Calfuncs.h"
#include "schedule/Pickdate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Captions and messages of the window.
namespace text {
const char* const kCaption = "Recurring Event";
const char* const kWofM = "&Week of Month";
const char* const kDofM = "Da&ys of Month";
const char* const kWeekly = "W&eekly";
const char* const kDaily = "D&aily";
const char* const kEvery = "E&very";
const char* const kDays = "Days";
const char* const kWeeks = "Weeks";
const char* const kMonths = "Months";
const char* const kAvoidSat = "Avoid Saturdays?";
const char* const kAvoidSun = "Avoid Sundays?";
const char* const kOnThe = "On the";
const char* const kOn = "On";
const char* const kOrdinals[] = {"1st", "2nd", "3rd", "4th", "Last"};
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kStartDate = "&Start Date";
const char* const kEndDate = "E&nd Date";
const char* const kPreviewOf = "Preview of dates";
const char* const kCountEmpty = "Number of dates: ";
const char* const kCount = "Number of dates: %1";
const char* const kPreview = "&Preview Selection";
const char* const kOk = "OK";
const char* const kDelete = "&Delete";
const char* const kReset = "&Reset";
const char* const kCancel = "Cancel";
const char* const kHelp = "&Help";
const char* const kPop = "...";
const char* const kListFull = "Maximum capacity of listbox reached ... unable to preview all dates.";
const char* const kNoDates = "No dates were generated.  Check your starting/ending dates and selections.";
const char* const kReally = "Really add %1 events to the calendar?";
const char* const kNotADate = "'%1' is not a valid date";
}  // namespace text

// Captions are kept as UTF-8 literals and converted at each use.
QString tr8(const char* s) { return QString::fromUtf8(s); }

constexpr int kHelpContext = 4330;
constexpr int kListTabWidth = 30;

// The short date format with a four-digit year.
QString fourDigitYearFormat(QString format) {
  if (!format.contains(QLatin1String("yyyy"))) {
    const int at = format.indexOf(QLatin1String("yy"));
    if (at >= 0) format.insert(at, QLatin1String("yy"));
  }
  return format;
}

// The range starts at 1, so a count never reaches the generators as zero. The callers cap it at
// 364 days, 52 weeks or 12 months.
QSpinBox* countBox(QWidget* parent, int max) {
  auto* box = new ui::NumberEntry(parent);
  box->setRange(1, max);
  box->setValue(1);
  return box;
}

// "Every [n] <unit>" row of a pattern panel.
QHBoxLayout* everyRow(QSpinBox* count, const char* unit) {
  // The label is the count's buddy, so its "&" mnemonic moves focus into the count box.
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(tr8(text::kEvery));
  label->setBuddy(count);
  row->addWidget(label);
  row->addWidget(count);
  row->addWidget(new QLabel(tr8(unit)));
  row->addStretch();
  return row;
}

// Passes the time as milliseconds since midnight.
dbe::Time timeValue(const QTime& t) { return dbe::Time{t.msecsSinceStartOfDay()}; }

}  // namespace

// ---- the day grid -----------------------------------------------------------

TDayGrid::TDayGrid(QWidget* parent) : QWidget(parent) {
  // The extra pixel on each side leaves room for the right and bottom borders of the last cells.
  setFixedSize(kCols * kCellWidth + 1, kRows * kCellHeight + 1);
  setFocusPolicy(Qt::StrongFocus);
}

QString TDayGrid::cellText(int col, int row) const {
  // Out-of-range cells read as empty, and moveTo treats empty as "cannot go there". This covers
  // arrow keys at the edges and clicks past the grid.
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return QString();
  return texts_[row * kCols + col];
}

void TDayGrid::setCellText(int col, int row, const QString& text) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  texts_[row * kCols + col] = text;
  update();
}

QRect TDayGrid::cellRect(int col, int row) const {
  return QRect(col * kCellWidth, row * kCellHeight, kCellWidth, kCellHeight);
}

void TDayGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const QRect r = cellRect(col, row);
      // Without an isMarked callback nothing is drawn inverted. In a marked cell the fill and text
      // colours swap.
      const bool marked = isMarked && isMarked(col, row);
      p.fillRect(r, marked ? pal.color(QPalette::WindowText) : pal.color(QPalette::Base));
      p.setPen(pal.color(QPalette::Mid));
      p.drawRect(r.adjusted(0, 0, 0, 0));
      p.setPen(marked ? pal.color(QPalette::Window) : pal.color(QPalette::WindowText));
      p.drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, cellText(col, row));
    }
  }
  // The dotted focus frame marks the current cell only while the grid has keyboard focus.
  if (hasFocus()) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    p.drawRect(cellRect(col_, row_).adjusted(1, 1, -1, -1));
  }
}

bool TDayGrid::moveTo(int col, int row) {
  // Blank cells, including the four after day 31, cannot become current, so the grid never emits
  // selectCell for them.
  if (cellText(col, row).isEmpty()) return false;
  col_ = col;
  row_ = row;
  update();
  emit selectCell(col, row);
  return true;
}

void TDayGrid::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const QPoint at = event->position().toPoint();
  // Negative coordinates are refused first because integer division truncates toward zero.
  // Otherwise -5 / 37 would give column 0 and a click left of the grid would land in it.
  if (at.x() < 0 || at.y() < 0) return;
  moveTo(at.x() / kCellWidth, at.y() / kCellHeight);
}

void TDayGrid::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: moveTo(col_ - 1, row_); break;
    case Qt::Key_Right: moveTo(col_ + 1, row_); break;
    case Qt::Key_Up: moveTo(col_, row_ - 1); break;
    case Qt::Key_Down: moveTo(col_, row_ + 1); break;
    // Space re-emits selectCell for the current cell, which the window uses to toggle that day
    // again.
    case Qt::Key_Space: moveTo(col_, row_); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- the window -------------------------------------------------------------

TfrmRecur::TfrmRecur(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));

  rbWofM = new QRadioButton(tr8(text::kWofM));
  rbDofM = new QRadioButton(tr8(text::kDofM));
  rbWeekly = new QRadioButton(tr8(text::kWeekly));
  rbDaily = new QRadioButton(tr8(text::kDaily));
  auto* patterns = new QVBoxLayout;
  // All four buttons run the same slot, which shows the panel of whichever button is checked.
  for (QRadioButton* rb : {rbWofM, rbDofM, rbWeekly, rbDaily}) {
    patterns->addWidget(rb);
    connect(rb, &QRadioButton::clicked, this, &TfrmRecur::rbWofMClick);
  }
  patterns->addStretch();

  // Daily.
  pnlDaily = new QWidget;
  cntDaily = countBox(pnlDaily, 364);
  cbDailyAvoidSat = new QCheckBox(tr8(text::kAvoidSat));
  cbDailyAvoidSun = new QCheckBox(tr8(text::kAvoidSun));
  {
    auto* v = new QVBoxLayout(pnlDaily);
    v->addLayout(everyRow(cntDaily, text::kDays));
    v->addWidget(cbDailyAvoidSat);
    v->addWidget(cbDailyAvoidSun);
    v->addStretch();
  }

  // Weekly.
  pnlWeekly = new QWidget;
  cntWeekly = countBox(pnlWeekly, 52);
  // The boxes are created Monday first, so label index (i + 1) % 7 runs Mon…Sat and then wraps to
  // 0 for Sun. doWeekly reads them back Sunday first.
  QCheckBox** weekBoxes[] = {&cbWMon, &cbWTue, &cbWWed, &cbWThu, &cbWFri, &cbWSat, &cbWSun};
  {
    auto* v = new QVBoxLayout(pnlWeekly);
    v->addLayout(everyRow(cntWeekly, text::kWeeks));
    auto* days = new QHBoxLayout;
    for (int i = 0; i < 7; ++i) {
      *weekBoxes[i] = new QCheckBox(tr8(text::kDayNames[(i + 1) % 7]));
      days->addWidget(*weekBoxes[i]);
    }
    v->addLayout(days);
    v->addStretch();
  }

  // Days of month.
  pnlDofM = new QWidget;
  cntDofM = countBox(pnlDofM, 12);
  sgMonth = new TDayGrid(pnlDofM);
  // Cells past day 31 are never drawn marked, even though daySelection_ has 36 entries.
  sgMonth->isMarked = [this](int col, int row) {
    const int i = rcIndex(row, col);
    return i < 31 && daySelection_[i];
  };
  // This connection is made before the boxesChanged one further down, so the day is toggled first
  // and a stale preview is cleared after.
  connect(sgMonth, &TDayGrid::selectCell, this, &TfrmRecur::sgMonthSelectCell);
  cbDofMAvoidSat = new QCheckBox(tr8(text::kAvoidSat));
  cbDofMAvoidSun = new QCheckBox(tr8(text::kAvoidSun));
  {
    auto* v = new QVBoxLayout(pnlDofM);
    v->addLayout(everyRow(cntDofM, text::kMonths));
    v->addWidget(sgMonth);
    v->addWidget(cbDofMAvoidSat);
    v->addWidget(cbDofMAvoidSun);
    v->addStretch();
  }

  // Week of month.
  pnlWofM = new QWidget;
  cntWofM = countBox(pnlWofM, 12);
  QCheckBox** ordinalBoxes[] = {&cb1st, &cb2nd, &cb3rd, &cb4th, &cbLast};
  QCheckBox** dayBoxes[] = {&cbSun, &cbMon, &cbTue, &cbWed, &cbThu, &cbFri, &cbSat};
  {
    auto* v = new QVBoxLayout(pnlWofM);
    v->addLayout(everyRow(cntWofM, text::kMonths));
    auto* ordinals = new QHBoxLayout;
    ordinals->addWidget(new QLabel(tr8(text::kOnThe)));
    for (int i = 0; i < 5; ++i) {
      *ordinalBoxes[i] = new QCheckBox(tr8(text::kOrdinals[i]));
      ordinals->addWidget(*ordinalBoxes[i]);
    }
    ordinals->addStretch();
    v->addLayout(ordinals);
    auto* days = new QHBoxLayout;
    days->addWidget(new QLabel(tr8(text::kOn)));
    for (int i = 0; i < 7; ++i) {
      *dayBoxes[i] = new QCheckBox(tr8(text::kDayNames[i]));
      days->addWidget(*dayBoxes[i]);
    }
    days->addStretch();
    v->addLayout(days);
    v->addStretch();
  }
  // Each slot undoes its own box when the other is already ticked, so the box ticked second is the
  // one refused.
  connect(cb4th, &QCheckBox::toggled, this, &TfrmRecur::cb4thClick);
  connect(cbLast, &QCheckBox::toggled, this, &TfrmRecur::cbLastClick);

  auto* panels = new QGridLayout;
  // All four panels occupy cell (0, 0). Only the one made visible by rbWofMClick shows.
  for (QWidget* panel : {pnlDaily, pnlWeekly, pnlDofM, pnlWofM}) panels->addWidget(panel, 0, 0);

  // Dates.
  Date1 = new ui::DateEntry;
  Date2 = new ui::DateEntry;
  for (ui::DateEntry* box : {Date1, Date2}) box->setBlankAllowed(false);
  popStartDate = new QToolButton;
  popStartDate->setText(tr8(text::kPop));
  popEndDate = new QToolButton;
  popEndDate->setText(tr8(text::kPop));
  auto* dates = new QGridLayout;
  auto* startLabel = new QLabel(tr8(text::kStartDate));
  startLabel->setBuddy(Date1);
  auto* endLabel = new QLabel(tr8(text::kEndDate));
  endLabel->setBuddy(Date2);
  dates->addWidget(startLabel, 0, 0);
  dates->addWidget(Date1, 0, 1);
  dates->addWidget(popStartDate, 0, 2);
  dates->addWidget(endLabel, 1, 0);
  dates->addWidget(Date2, 1, 1);
  dates->addWidget(popEndDate, 1, 2);
  // The filter makes Ctrl+Enter in a date box open its picker.
  Date1->installEventFilter(this);
  Date2->installEventFilter(this);
  connect(popStartDate, &QToolButton::clicked, this, &TfrmRecur::popStartDateClick);
  connect(popEndDate, &QToolButton::clicked, this, &TfrmRecur::popEndDateClick);

  // Preview.
  ListBox1 = new TTabListBox;
  ListBox1->setTabWidth(kListTabWidth);
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The filter makes the Delete key in the preview remove the selected lines.
  ListBox1->installEventFilter(this);
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmRecur::ListBox1Click);
  Label12 = new QLabel(tr8(text::kCountEmpty));
  Memo1 = new QPlainTextEdit(this);
  Memo1->hide();

  btPreview = new QPushButton(tr8(text::kPreview));
  btOK = new QPushButton(tr8(text::kOk));
  btDelete = new QPushButton(tr8(text::kDelete));
  btReset = new QPushButton(tr8(text::kReset));
  btCancel = new QPushButton(tr8(text::kCancel));
  // This is done for the Cancel button alone.
  ui::setDropsEdits(btCancel);
  btHelp = new QPushButton(tr8(text::kHelp));
  // Only Preview reacts to Enter as the default button, so Enter never confirms the insertion by
  // itself.
  for (QPushButton* b : {btOK, btDelete, btReset, btCancel, btHelp}) b->setAutoDefault(false);
  btPreview->setDefault(true);
  btOK->setEnabled(false);
  btDelete->setEnabled(false);
  connect(btPreview, &QPushButton::clicked, this, &TfrmRecur::btPreviewClick);
  connect(btOK, &QPushButton::clicked, this, &TfrmRecur::btOKClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmRecur::btDeleteClick);
  connect(btReset, &QPushButton::clicked, this, &TfrmRecur::btResetClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmRecur::btHelpClick);

  auto* left = new QVBoxLayout;
  auto* choice = new QHBoxLayout;
  choice->addLayout(patterns);
  choice->addLayout(panels, 1);
  left->addLayout(choice);
  left->addLayout(dates);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(tr8(text::kPreviewOf)));
  right->addWidget(ListBox1, 1);
  right->addWidget(Label12);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btPreview, btOK, btDelete, btReset, btCancel, btHelp}) buttons->addWidget(b);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 3);
  top->addLayout(right, 2);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addLayout(buttons);
  resize(720, 380);

  // Any change of a box after a preview makes the preview stale: it is
  // cleared, and OK generates the dates from the boxes again.
  for (QRadioButton* rb : {rbWofM, rbDofM, rbWeekly, rbDaily})
    connect(rb, &QRadioButton::toggled, this, &TfrmRecur::boxesChanged);
  // (A count's own text, as it is typed: the box reads its value later.)
  for (QSpinBox* count : {cntDaily, cntWeekly, cntDofM, cntWofM})
    connect(count->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, &TfrmRecur::boxesChanged);
  // This runs after the layouts are set on the window, so findChildren reaches the check boxes of
  // every panel.
  for (QCheckBox* box : findChildren<QCheckBox*>()) connect(box, &QCheckBox::toggled, this, &TfrmRecur::boxesChanged);
  for (QLineEdit* box : {Date1, Date2}) connect(box, &QLineEdit::textChanged, this, &TfrmRecur::boxesChanged);
  connect(sgMonth, &TDayGrid::selectCell, this, &TfrmRecur::boxesChanged);

  // The cursor is only obtained here. FormShow, and btOKClick failing that, opens it.
  tblEvent = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
  initMiniCalendar();
  listOpen_ = true;
  dateFormat_ = fourDigitYearFormat(utility::ShortDateFormat());
  for (ui::DateEntry* box : {Date1, Date2}) box->setDisplayFormat(dateFormat_);
  // setChecked does not emit clicked, so the panel choice is applied by calling the slot directly.
  rbWofM->setChecked(true);
  rbWofMClick();
}

TfrmRecur::~TfrmRecur() = default;

void TfrmRecur::init(const QString& type, const QString& where, const QString& status, int alarmLead,
                     const QTime& alarmTime, bool alarm, const QString& recno, int duration,
                     const QStringList& notes, const QTime& eventTime, const QString& summary) {
  // The template texts are cut to fixed lengths here, so every inserted row carries at most 20, 80
  // or 30 characters in these fields.
  type_ = type.left(20);
  where_ = where.left(80);
  status_ = status.left(20);
  alarmLead_ = alarmLead;
  alarmTime_ = alarmTime;
  alarm_ = alarm;
  recno_ = recno.left(30);
  duration_ = duration;
  Memo1->setPlainText(notes.join(QLatin1Char('\n')));
  // An invalid event time becomes midnight, which then serves as the first time asked for on each
  // date.
  eventTime_ = eventTime.isValid() ? eventTime : QTime(0, 0);
  summary_ = summary.left(80);
}

void TfrmRecur::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, for example on restoring a minimised window.
  // Only a show by the program resets the dates and opens the table.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmRecur::FormShow() {
  // With no startDate set, both boxes start at today.
  const QDate start = startDate.isValid() ? startDate : common::Today();
  Date1->setDate(start);
  Date2->setDate(start);
  if (!tblEvent->isOpen()) {
    try {
      tblEvent->open(dbe::OpenMode::Shared);
    } catch (const dbe::Error& e) {
      // An open failure is only reported and the window stays usable. btOKClick tries to open the
      // cursor again.
      utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    }
  }
}

bool TfrmRecur::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & Qt::ControlModifier)) {
      if (watched == Date1) {
        popStartDateClick();
        return true;
      }
      if (watched == Date2) {
        popEndDateClick();
        return true;
      }
    }
    // Delete is taken from the list here whatever modifiers are held.
    if (watched == ListBox1 && key->key() == Qt::Key_Delete) {
      btDeleteClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- pattern choice ---------------------------------------------------------

void TfrmRecur::rbWofMClick() {
  pnlDaily->setVisible(rbDaily->isChecked());
  pnlWeekly->setVisible(rbWeekly->isChecked());
  pnlDofM->setVisible(rbDofM->isChecked());
  pnlWofM->setVisible(rbWofM->isChecked());
}

void TfrmRecur::initMiniCalendar() {
  for (int i = 0; i < TDayGrid::kCols * TDayGrid::kRows; ++i) {
    sgMonth->setCellText(i % 7, i / 7, i < 31 ? QString::number(i + 1) : QString());
  }
  daySelection_.fill(false);
  sgMonth->update();
}

void TfrmRecur::sgMonthSelectCell(int col, int row) {
  const int i = rcIndex(row, col);
  if (i < 0 || i >= 31) return;
  daySelection_[i] = !daySelection_[i];
  sgMonth->update();
}

// "4th" and "Last" exclude each other.
void TfrmRecur::cb4thClick() {
  if (cb4th->isChecked() && cbLast->isChecked()) cb4th->setChecked(false);
}

void TfrmRecur::cbLastClick() {
  if (cbLast->isChecked() && cb4th->isChecked()) cbLast->setChecked(false);
}

// ---- dates ------------------------------------------------------------------

// A date box reads as the other typed dates do: the day, month and year in
// the order the format shows them, the month by name or number, a two-digit
// year as every date box takes it.
QDate TfrmRecur::dateBoxOr(QLineEdit* box, const QDate& fallback) const {
  // Dates outside years 100 to 9999 count as unreadable.
  const QDate first(100, 1, 1), last(9999, 12, 31);
  // The four-digit format is tried first, then the locale's own short format, so text in either
  // form is accepted.
  for (const QString& format : {dateFormat_, utility::ShortDateFormat()}) {
    QDate d;
    if (ui::DateEntry::read(box->text(), format, first, last, false, &d).state == ui::EntryReading::Valid)
      return d;
  }
  return fallback;
}

bool TfrmRecur::readDateBox(QLineEdit* box, QDate& date) {
  // An invalid fallback makes unreadable text come back invalid, which triggers the message.
  date = dateBoxOr(box, QDate());
  if (date.isValid()) return true;
  utility::ShowErrorBox(tr8(text::kNotADate).arg(box->text()), this);
  return false;
}

void TfrmRecur::popStartDateClick() {
  // When the box cannot be read, the picker opens at startDate.
  const QDate start = PickDateForEdit(Date1, dateBoxOr(Date1, startDate));
  Date1->setDate(start);
  // The end is pulled forward so the range never ends before its start. An unreadable end box
  // falls back to start and is left alone.
  if (dateBoxOr(Date2, start) < start) Date2->setDate(start);
}

void TfrmRecur::popEndDateClick() {
  const QDate end = PickDateForEdit(Date2, dateBoxOr(Date2, startDate));
  Date2->setDate(end);
  // The same rule applies the other way: a start after the new end is moved back to it.
  if (dateBoxOr(Date1, end) > end) Date1->setDate(end);
}

// ---- generating the preview -------------------------------------------------

void TfrmRecur::btPreviewClick() { goforit(); }

void TfrmRecur::boxesChanged() {
  // Before any preview there is nothing to clear, so edits made then cost nothing. OK stays
  // enabled and btOKClick regenerates.
  if (!previewed_) return;
  previewed_ = false;
  ListBox1->clear();
  Label12->setText(tr8(text::kCountEmpty));
  btDelete->setEnabled(false);
}

void TfrmRecur::goforit() {
  QDate start, end;
  // Committing first makes value() reflect what was typed. A refused count or an unreadable date
  // stops here and leaves the list as it was.
  if (!ui::commitNumberEntries(this)) return;
  if (!readDateBox(Date1, start) || !readDateBox(Date2, end)) return;
  ListBox1->clear();
  // Reopening the list lets a new run go past an earlier capacity stop.
  listOpen_ = true;
  previewed_ = true;
  if (rbDaily->isChecked()) {
    doDaily(cntDaily->value(), end, start);
  } else if (rbWeekly->isChecked()) {
    doWeekly(cntWeekly->value(), end, start);
  } else if (rbDofM->isChecked()) {
    doDayofMonth(cntDofM->value(), end, start);
  } else if (rbWofM->isChecked()) {
    doWeekOfMonth(cntWofM->value(), end, start);
  }
  showCount();
  // An empty result is reported, and setButtons then disables OK.
  if (ListBox1->count() == 0) utility::ShowErrorBox(tr8(text::kNoDates), this);
  setButtons();
}

void TfrmRecur::insertDate(const QDate& end, const QDate& start, const QDate& date) {
  // Every generator relies on this filter. Dates before start, for example earlier days of the
  // first week or month, are dropped here, and nothing is listed once the cap has been hit.
  if (!date.isValid() || date < start || date > end || !listOpen_) return;
  // When the cap is reached the list is closed, so the warning appears once and the loops stop at
  // their next check of listOpen_.
  if (ListBox1->count() >= kMaxPreviewLines) {
    listOpen_ = false;
    utility::ShowWarningBox(tr8(text::kListFull), this);
    return;
  }
  // The first column is the date in dateFormat_, which btOKClick parses back. The tabs lay out
  // weekday name and relative text as further columns.
  ListBox1->addItem(date.toString(dateFormat_) + QLatin1Char('\t') + utility::NamesLocale().toString(date, QStringLiteral("ddd")) +
                    QLatin1Char('\t') + utility::RelativeDateTextFrom(date, common::Today()));
}

void TfrmRecur::doDaily(int n, const QDate& end, const QDate& start) {
  // Skipped weekend days still use up their step. With n = 2 and Saturdays avoided, a Saturday is
  // left out rather than moved to Sunday.
  n = qMax(1, n);
  // The isValid check ends the loop if addDays runs past the last representable date.
  for (QDate d = start; d.isValid() && d <= end && listOpen_; d = d.addDays(n)) {
    if (cbDailyAvoidSat->isChecked() && calfuncs::IsSaturday(d)) continue;
    if (cbDailyAvoidSun->isChecked() && calfuncs::IsSunday(d)) continue;
    insertDate(end, start, d);
  }
}

void TfrmRecur::doWeekly(int n, const QDate& end, const QDate& start) {
  n = qMax(1, n);
  const QCheckBox* days[] = {cbWSun, cbWMon, cbWTue, cbWWed, cbWThu, cbWFri, cbWSat};
  // The walk starts at the Sunday of start's week (DayOfWeek 1 = Sunday). Example: start on a
  // Wednesday (4) gives 1 - 4 = -3, three days back. Ticked days of that first week before start
  // fall out in insertDate.
  for (QDate sunday = start.addDays(1 - calfuncs::DayOfWeek(start)); sunday.isValid() && sunday <= end && listOpen_;
       sunday = sunday.addDays(7 * n)) {
    for (int i = 0; i < 7; ++i) {
      if (days[i]->isChecked()) insertDate(end, start, sunday.addDays(i));
    }
  }
}

void TfrmRecur::doDayofMonth(int n, const QDate& end, const QDate& start) {
  int month = start.month(), year = start.year();
  // Each pass handles the month given by month and year, then steps n months. Example: start in
  // January with n = 2 visits January, March, May and so on.
  for (QDate first(year, month, 1); first.isValid() && first <= end && listOpen_; first = QDate(year, month, 1)) {
    // For a month outside 1 to 12 this returns 0, which skips every day.
    const int last = LastDayOfMonth(year, month);
    for (int day = 1; day <= 31; ++day) {
      // Days past the month's length are skipped, not moved. The 31st yields nothing in April.
      if (!daySelection_[day - 1] || day > last) continue;
      const QDate d(year, month, day);
      if (cbDofMAvoidSat->isChecked() && calfuncs::IsSaturday(d)) continue;
      if (cbDofMAvoidSun->isChecked() && calfuncs::IsSunday(d)) continue;
      insertDate(end, start, d);
    }
    incrementMonth(month, year, n);
  }
}

void TfrmRecur::doWeekOfMonth(int n, const QDate& end, const QDate& start) {
  const QCheckBox* ordinals[] = {cb1st, cb2nd, cb3rd, cb4th, cbLast};
  int month = start.month(), year = start.year();
  for (QDate first(year, month, 1); first.isValid() && first <= end && listOpen_; first = QDate(year, month, 1)) {
    for (int ordinal = 1; ordinal <= 5; ++ordinal) {
      // Slot 5 is "Last", which nthToDate takes as the month's last such weekday.
      insertNth(ordinals[ordinal - 1]->isChecked(), ordinal, end, start, first);
    }
    incrementMonth(month, year, n);
  }
}

void TfrmRecur::insertNth(bool ticked, int n, const QDate& end, const QDate& start, const QDate& monthStart) {
  // Unticked ordinals add nothing, so the caller can pass every ordinal in turn.
  if (!ticked) return;
  const QCheckBox* days[] = {cbSun, cbMon, cbTue, cbWed, cbThu, cbFri, cbSat};
  // Weekdays go 1 = Sunday to 7 = Saturday, matching the order of the boxes.
  for (int weekday = 1; weekday <= 7; ++weekday) {
    if (days[weekday - 1]->isChecked()) insertDate(end, start, nthToDate(n, weekday, monthStart));
  }
}

QDate TfrmRecur::nthToDate(int n, int weekday, const QDate& monthStart) {
  const QDate first(monthStart.year(), monthStart.month(), 1);
  // Example: the 1st falls on a Wednesday (4) and weekday is Monday (2). Then ahead = (2 - 4 + 7)
  // % 7 = 5, so the first Monday is the 6th and n = 2 gives the 13th. The 4th occurrence is at
  // most day 28 and so always within the month.
  if (n >= 1 && n <= 4) {
    const int ahead = (weekday - calfuncs::DayOfWeek(first) + 7) % 7;
    return first.addDays(ahead + 7 * (n - 1));
  }
  // Counting back from the last day: if the 31st is a Friday (6) and weekday is Monday (2), then
  // back = (6 - 2 + 7) % 7 = 4, giving the 27th.
  const QDate last(first.year(), first.month(), LastDayOfMonth(first.year(), first.month()));
  const int back = (calfuncs::DayOfWeek(last) - weekday + 7) % 7;
  return last.addDays(-back);
}

void TfrmRecur::incrementMonth(int& month, int& year, int n) {
  // Example: month 11 plus n = 3 gives 14, which becomes month 2 of the next year. The loop
  // handles any n, however many years it spans.
  month += n;
  while (month > 12) {
    month -= 12;
    ++year;
  }
}

// Years divisible by 100 are leap years only when divisible by 400, so 1900 is not and 2000 is.
bool TfrmRecur::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int TfrmRecur::LastDayOfMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // February gains its 29th day only in a leap year.
  return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// ---- the list ---------------------------------------------------------------

void TfrmRecur::showCount() { Label12->setText(tr8(text::kCount).arg(ListBox1->count())); }

void TfrmRecur::setButtons() {
  // OK needs at least one line, and Delete needs a selection.
  btDelete->setEnabled(!ListBox1->selectedItems().isEmpty());
  btOK->setEnabled(ListBox1->count() > 0);
}

void TfrmRecur::ListBox1Click() { btDelete->setEnabled(!ListBox1->selectedItems().isEmpty()); }

void TfrmRecur::btDeleteClick() {
  // Deleting the items removes them from the list, and the count and buttons then follow the
  // smaller list.
  qDeleteAll(ListBox1->selectedItems());
  showCount();
  setButtons();
}

// ---- inserting --------------------------------------------------------------

void TfrmRecur::btOKClick() {
  // A box changed after the preview: the dates are made again from the boxes
  // as they are now, shown, and counted in the question.
  if (!previewed_) {
    goforit();
    // goforit may have stopped on an unreadable date, leaving previewed_ false, or may have
    // produced nothing. Neither case asks the question.
    if (!previewed_ || ListBox1->count() == 0) return;
  }
  const int answer = ui::messageBox(tr8(text::kReally).arg(ListBox1->count()), QString(), ui::Icon::Information,
                                    ui::Buttons::YesNo, ui::Sound::None, this);
  if (answer != ui::IdYes) return;
  // Each line leaves the list once its date is done, so a stop keeps only
  // the dates still to be inserted and a second OK adds no row twice.
  insertError_.clear();
  try {
    if (!tblEvent->isOpen()) tblEvent->open(dbe::OpenMode::Shared);
    // The rows go to disk in a few transactions instead of one each; the
    // scope ends before any message is shown, so no box holds the table.
    dbe::BulkScope bulk = tblEvent->database().bulk(tables::kEvent);
    while (ListBox1->count() > 0) {
      // Only the first tab-separated column, the date in dateFormat_, is read back.
      const QString dateText = ListBox1->item(0)->text().section(QLatin1Char('\t'), 0, 0);
      const QDate date = QDate::fromString(dateText, dateFormat_);
      // A line whose date does not parse is removed without inserting a row. On a failed insert
      // its line stays at the top of the list for a second OK.
      if (date.isValid() && !insertOneEvent(date)) break;
      delete ListBox1->takeItem(0);
    }
    bulk.end();
  } catch (const dbe::Error& e) {
    // A reason already set by insertOneEvent is kept over the later exception's text.
    if (insertError_.isEmpty()) insertError_ = QString::fromStdString(e.what());
  }
  if (!insertError_.isEmpty()) {
    utility::ShowErrorBox(insertError_, this);
    showCount();
    setButtons();
    return;
  }
  // The window closes only when every line was inserted.
  accept();
}

bool TfrmRecur::insertOneEvent(const QDate& date) {
  const QDateTime now = common::Now();
  QTime t;
  try {
    // FreeEventTime looks for a time on that date, starting from eventTime_, that the key of
    // recno_ and type_ does not hold yet.
    t = common::FreeEventTime(tblEvent->database(), recno_, type_, date, eventTime_, now.time());
  } catch (const dbe::Error& e) {
    // No free second left on that day, or the table cannot be read.
    insertError_ = QString::fromStdString(e.what());
    return false;
  }
  // The next date's search starts from the time just used, not the template's original time.
  eventTime_ = t;
  try {
    dbe::Cursor& c = *tblEvent;
    c.append();
    c.fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    c.fieldByName("EventTime").setAsTime(timeValue(t));
    c.fieldByName("Recno").setAsString(recno_.toStdString());
    c.fieldByName("Type").setAsString(type_.toStdString());
    c.fieldByName("Summary").setAsString(summary_.toStdString());
    c.fieldByName("Status").setAsString(status_.toStdString());
    c.fieldByName("Where").setAsString(where_.toStdString());
    c.fieldByName("Completed").setAsBoolean(false);
    const QString notes = common::MemoToText(Memo1->toPlainText().split(QLatin1Char('\n')));
    // Blank notes leave the Memo field unset, and an invalid alarm time leaves AlarmTime unset.
    if (!utility::IsBlankMemo(notes)) c.fieldByName("Memo").setAsString(notes.toStdString());
    c.fieldByName("Alarm").setAsBoolean(alarm_);
    if (alarmTime_.isValid()) c.fieldByName("AlarmTime").setAsTime(timeValue(alarmTime_));
    c.fieldByName("AlarmLead").setAsInteger(alarmLead_);
    c.fieldByName("Duration").setAsInteger(duration_);
    c.fieldByName("DateAdded").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
    c.fieldByName("TimeAdded").setAsTime(timeValue(now.time()));
    // On a key violation the insert is cancelled and true is returned, so btOKClick removes the
    // line and goes on.
    c.post();
  } catch (const dbe::KeyViolation&) {
    // The key was taken in the same moment: that date is passed over.
    tblEvent->cancel();
  } catch (const dbe::Error& e) {
    // The pending append is cancelled only if the cursor is still inserting, so no half-filled row
    // is left for the next append.
    if (tblEvent->state() == dbe::State::Insert) tblEvent->cancel();
    insertError_ = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

// ---- reset and help ---------------------------------------------------------

void TfrmRecur::btResetClick() {
  // Unticking boxes also fires boxesChanged. The date boxes are not reset.
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->setChecked(false);
  for (QSpinBox* count : {cntDaily, cntWeekly, cntDofM, cntWofM}) count->setValue(1);
  initMiniCalendar();
  ListBox1->clear();
  // The count label is left fully empty here, unlike the "Number of dates: " text that
  // boxesChanged restores.
  Label12->clear();
  listOpen_ = true;
  rbWofM->setChecked(true);
  // As in the constructor, setChecked does not emit clicked, so the slot is called to show the
  // panel.
  rbWofMClick();
  previewed_ = false;
  btOK->setEnabled(false);
  btDelete->setEnabled(false);
}

void TfrmRecur::btHelpClick() {
  // An empty showHelp makes the Help button do nothing.
  if (showHelp) showHelp(kHelpContext);
}
