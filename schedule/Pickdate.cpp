/*
 * Builds a borderless date-picker dialog and runs it for a combo or an edit. The dialog holds a
 * month calendar, labels for the month, the year and the relative date, month and year spinners, a
 * today button and OK/Cancel buttons. The caller sets initialDate and showHints, then execs the
 * dialog; the first non-spontaneous show applies the hints, moves the calendar to the start date
 * and fills the labels. After that, the calendar's changed signal refreshes the labels. Key events
 * from every child pass through eventFilter, so Return or Enter accepts and releasing Home jumps
 * to today, whichever child has focus. The two routines at the end create the form, seed its start
 * date, place it under the control and read Calendar->date() once a date is accepted.
 */
#include "schedule/Pickdate.h"

#include "core/Utility.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/Refusal.h"
#include "schedule/PickerCombo.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <qdrawutil.h>

#include <memory>

namespace {

// Captions and hints of the window.
namespace text {
const char* const kCaption = "Calendar";
const char* const kOkCaption = "OK";
const char* const kCancelCaption = "Cancel";
const char* const kMonthHint = "Change the displayed month";
const char* const kYearHint = "Change the displayed year";
const char* const kNowHint = "Go to today";
const char* const kOkHint = "Select date";
const char* const kCancelHint = "Cancel";
}  // namespace text

// Every caption and hint is passed through here, so the literals are read as UTF-8.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// A blank date (invalid or 30 December 1899) or one before it.
bool isPositiveDate(const QDate& date) { return utility::dayOfDate(date) > 0; }

// Whitespace-only text gives an invalid date. Otherwise the short date format is tried first, then
// ISO yyyy-MM-dd; if neither parses, the date is invalid.
QDate readDateText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QDate();
  // Read as a date box reads what is typed (leading zeros or not, two-digit years).
  const QDate date = ui::DateEntry::dateOf(t, utility::ShortDateFormat());
  return date.isValid() ? date : QDate::fromString(t, Qt::ISODate);
}

// The glyph of "go to today": a calendar leaf with one day marked.
QIcon todayGlyph() {
  // Draws a 16x16 icon on a transparent background, so only the painted leaf shows on the tool
  // button.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  p.drawRect(1, 2, 13, 12);
  p.fillRect(2, 3, 12, 3, QColor(160, 0, 0));
  p.fillRect(9, 9, 3, 3, Qt::black);
  return QIcon(pm);
}

// Placed and shown the way both routines do it; true when a date was accepted.
bool runPicker(TfrmPickDate& form, const QWidget* control) {
  // With centre false, the form opens just below the control, or above it when it would pass the
  // screen's bottom.
  form.move(pickers::placeNextTo(control, form.size(), false));
  // Runs a nested event loop until accept() (OK, double click, Return) or reject() (Cancel,
  // Escape).
  return form.exec() == QDialog::Accepted;
}

TfrmPickDate* createPicker() {
  // The wait cursor covers only construction. With no parent the form is a top-level window, and
  // the routine's unique_ptr owns it.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto* form = new TfrmPickDate(nullptr);
  QApplication::restoreOverrideCursor();
  return form;
}

}  // namespace

TfrmPickDate::TfrmPickDate(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowTitle(tr8(text::kCaption));
  // The size matches Panel1's geometry, so the sunken panel covers the whole frameless window.
  setFixedSize(348, 203);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(0, 0, 348, 203);

  Calendar = new MonthCalendar(Panel1);
  Calendar->setGeometry(9, 4, 329, 158);

  // All bottom-row controls share y 168 and height 28; only x and width vary.
  const auto makePanel = [this](int x, int width) {
    auto* panel = new QLabel(Panel1);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setGeometry(x, 168, width, 28);
    return panel;
  };
  pnlMonth = makePanel(6, 76);
  MonthSpinner = new SpinButton(Panel1);
  MonthSpinner->setGeometry(84, 168, 14, 28);
  pnlYear = makePanel(102, 42);
  YearSpinner = new SpinButton(Panel1);
  YearSpinner->setGeometry(146, 168, 14, 28);
  pnlWhen = makePanel(164, 92);

  sbNow = new QToolButton(Panel1);
  sbNow->setIcon(todayGlyph());
  sbNow->setAutoRaise(true);
  // Without focus the today button cannot take focus from the calendar when clicked, so the arrow
  // keys keep moving the day.
  sbNow->setFocusPolicy(Qt::NoFocus);
  sbNow->setGeometry(260, 168, 26, 28);

  const auto makeGlyphButton = [this](int x, const char* caption, QStyle::StandardPixmap glyph) {
    auto* button = new QPushButton(tr8(caption), Panel1);
    button->setIcon(style()->standardIcon(glyph));
    // No button becomes the dialog's default on focus, so Enter is left to FormKeyPress, which
    // accepts with the calendar's date.
    button->setAutoDefault(false);
    button->setGeometry(x, 168, 26, 28);
    return button;
  };
  btnOk = makeGlyphButton(288, text::kOkCaption, QStyle::SP_DialogOkButton);
  btnCancel = makeGlyphButton(316, text::kCancelCaption, QStyle::SP_DialogCancelButton);
  ui::setDropsEdits(btnCancel);

  // setDate emits changed, so clicks, keys and spinners all refresh the labels through this one
  // connection.
  connect(Calendar, &MonthCalendar::changed, this, &TfrmPickDate::CalendarChange);
  // Connecting drawItem switches the calendar to owner drawing, because MonthCalendar checks
  // whether this signal has a receiver.
  connect(Calendar, &MonthCalendar::drawItem, this, &TfrmPickDate::CalendarDrawItem);
  connect(Calendar, &MonthCalendar::doubleClicked, this, &TfrmPickDate::CalendarDblClick);
  connect(MonthSpinner, &SpinButton::clicked, this, &TfrmPickDate::MonthSpinnerClick);
  connect(YearSpinner, &SpinButton::clicked, this, &TfrmPickDate::YearSpinnerClick);
  connect(sbNow, &QToolButton::clicked, this, &TfrmPickDate::sbNowClick);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Filters go only on the children that exist now, so this must follow the creation of every
  // control.
  pickers::installKeyPreview(this);
  Calendar->setFocus();
}

void TfrmPickDate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows, such as a restore by the window system, do not re-run FormShow, so the
  // selected date is not reset to initialDate.
  if (!event->spontaneous()) FormShow();
}

void TfrmPickDate::FormShow() {
  // An empty tooltip shows nothing, so with showHints off every hint is cleared.
  const auto hint = [this](const char* s) { return showHints ? tr8(s) : QString(); };
  MonthSpinner->setToolTip(hint(text::kMonthHint));
  YearSpinner->setToolTip(hint(text::kYearHint));
  sbNow->setToolTip(hint(text::kNowHint));
  btnOk->setToolTip(hint(text::kOkHint));
  btnCancel->setToolTip(hint(text::kCancelHint));
  btnOk->setText(QString());
  btnCancel->setText(QString());
  // setDate emits changed only when the date differs. When the start date equals the calendar's
  // current date, no signal fires, so updatePanels is called explicitly.
  Calendar->setDate(initialDate.isValid() ? initialDate : QDate::currentDate());
  updatePanels();
  Calendar->setFocus();
}

void TfrmPickDate::updatePanels() {
  const QDate date = Calendar->date();
  const QLocale locale = utility::NamesLocale();
  pnlMonth->setText(locale.toString(date, QStringLiteral("MMMM")));
  pnlYear->setText(locale.toString(date, QStringLiteral("yyyy")));
  pnlWhen->setText(utility::RelativeDateText(date));
}

void TfrmPickDate::CalendarChange() { updatePanels(); }

// Outlines every cell in the button colour. Days of the shown month are drawn as raised buttons,
// sunken with a focus frame 3 px inside when selected; days of other months are flat with grey
// numbers. The calendar saves and restores the painter around each call, so pen and brush changes
// here stay in this cell.
void TfrmPickDate::CalendarDrawItem(QPainter* painter, const QRect& cell, const QDate& day, bool selected,
                                    bool inMonth) {
  const QPalette& pal = palette();
  painter->setPen(pal.color(QPalette::Button));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(cell.adjusted(0, 0, -1, -1));
  painter->setPen(pal.color(QPalette::WindowText));
  if (inMonth) {
    // A raised button, pressed and focused for the selected day.
    const QRect face = cell.adjusted(1, 1, -1, -1);
    const QBrush fill = pal.brush(QPalette::Button);
    qDrawWinButton(painter, face, pal, selected, &fill);
    if (selected) {
      QStyleOptionFocusRect focus;
      focus.rect = face.adjusted(3, 3, -3, -3);
      focus.palette = pal;
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
  } else {
    painter->fillRect(cell, pal.color(QPalette::Button));
    painter->setPen(Qt::gray);
  }
  painter->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, QString::number(day.day()));
}

// The calendar sets the double-clicked day before emitting, so the accepted date is that day.
void TfrmPickDate::CalendarDblClick() { accept(); }

// The upper button shows the previous month, the lower one the next; the day
// is kept, cut to the new month's last day.
void TfrmPickDate::MonthSpinnerClick(SpinButton::Direction direction) {
  Calendar->setDate(Calendar->date().addMonths(direction == SpinButton::Up ? -1 : 1));
}

// The upper button shows the next year, the lower one the previous year.
void TfrmPickDate::YearSpinnerClick(SpinButton::Direction direction) {
  Calendar->setDate(Calendar->date().addYears(direction == SpinButton::Up ? 1 : -1));
}

// updatePanels also runs when today is already selected, where setDate emits nothing.
void TfrmPickDate::sbNowClick() {
  Calendar->setDate(QDate::currentDate());
  updatePanels();
}

// Returns true when the key was handled; both main Return and keypad Enter accept.
bool TfrmPickDate::FormKeyPress(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  accept();
  return true;
}

// Home acts on key release; the calendar's changed signal then refreshes the labels.
bool TfrmPickDate::FormKeyUp(QKeyEvent* event) {
  if (event->key() != Qt::Key_Home) return false;
  Calendar->setDate(QDate::currentDate());
  return true;
}

bool TfrmPickDate::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the child, such as the calendar, from ever seeing the key.
  if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(event))) return true;
  if (event->type() == QEvent::KeyRelease && FormKeyUp(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

// Covers keys sent to the dialog itself rather than a filtered child. Other keys go to QDialog,
// which rejects on Escape.
void TfrmPickDate::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyPress(event)) QDialog::keyPressEvent(event);
}

void TfrmPickDate::keyReleaseEvent(QKeyEvent* event) {
  if (!FormKeyUp(event)) QDialog::keyReleaseEvent(event);
}

// ---- the routines ------------------------------------------------------------------

bool PickDateForCombo(PickerCombo& combo, bool showHints) {
  // The unique_ptr deletes the form on every return path.
  std::unique_ptr<TfrmPickDate> form(createPicker());
  QDate start;
  // A bound combo starts from the field, which is invalid when the field is null. An unbound combo
  // parses its text, and today is used when the text does not parse.
  if (combo.isDataBound()) {
    start = combo.fieldDate();
  } else {
    start = readDateText(combo.text());
    if (!start.isValid()) start = QDate::currentDate();
  }
  // Both invalid dates and dates whose day number is not positive fall back to today.
  form->initialDate = isPositiveDate(start) ? start : QDate::currentDate();
  form->showHints = showHints;
  if (!runPicker(*form, combo.control())) return false;

  const QDate chosen = form->Calendar->date();
  // The field is written only when the combo is bound and the date changed. An unchanged bound
  // date, or any unbound combo, only has its text rewritten, so the record is not put into edit
  // mode.
  if (combo.isDataBound() && chosen != start) {
    combo.setFieldDate(chosen);
  } else {
    combo.setText(chosen.toString(utility::ShortDateFormat()));
  }
  return true;
}

QDate PickDateForEdit(QWidget* edit, const QDate& date, bool showHints) {
  std::unique_ptr<TfrmPickDate> form(createPicker());
  form->initialDate = isPositiveDate(date) ? date : QDate::currentDate();
  form->showHints = showHints;
  form->Calendar->setDate(form->initialDate);
  // On cancel, the caller's own date comes back, not initialDate, so a blank date stays blank.
  return runPicker(*form, edit) ? form->Calendar->date() : date;
}
