/*
 * Implements the building blocks of the pickers. SpinButton reports clicks of its two
 * auto-repeating halves as Up or Down. MonthCalendar keeps one date, date_, and every change goes
 * through setDate, which repaints and emits changed. Painting, cellRect and dateAt share one 7 × 6
 * grid that starts at firstShownDay and sits under a header row, so what is drawn and what is
 * hit-tested agree. Each cell is drawn either by drawItem receivers or by the calendar itself. The
 * pickers helpers place a picker window, give a form key preview and build weekday headings.
 */
#include "schedule/PickerControls.h"

#include "core/Utility.h"
#include "schedule/Calfuncs.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

// ---- SpinButton -------------------------------------------------------------------

SpinButton::SpinButton(QWidget* parent, const QString& upCaption, const QString& downCaption)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  const auto setUp = [](QToolButton* button, const QString& caption, Qt::ArrowType arrow) {
    button->setFocusPolicy(Qt::NoFocus);
    // Holding a half down repeats clicked, so a spinner keeps stepping the month or year.
    button->setAutoRepeat(true);
    if (caption.isEmpty()) {
      button->setArrowType(arrow);
    } else {
      button->setText(caption);
      QFont small = button->font();
      // Captioned buttons use a font 80% of the normal size to fit the narrow halves.
      small.setPointSizeF(small.pointSizeF() * 0.8);
      button->setFont(small);
    }
  };
  setUp(up_, upCaption, Qt::UpArrow);
  setUp(down_, downCaption, Qt::DownArrow);
  connect(up_, &QToolButton::clicked, this, [this] { emit clicked(Up); });
  connect(down_, &QToolButton::clicked, this, [this] { emit clicked(Down); });
}

void SpinButton::resizeEvent(QResizeEvent*) {
  // The lower half takes the spare pixel of an odd height; for example, 29 splits into 14 and 15.
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

// ---- MonthCalendar ----------------------------------------------------------------

namespace {
constexpr int kColumns = 7;
constexpr int kRows = 6;
}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent) : QWidget(parent), date_(QDate::currentDate()) {
  setFocusPolicy(Qt::StrongFocus);
}

void MonthCalendar::setDate(const QDate& date) {
  // Invalid dates, such as dateAt outside the grid, leave the calendar unchanged. Setting the same
  // date emits nothing.
  if (!date.isValid() || date == date_) return;
  date_ = date;
  update();
  emit changed();
}

QDate MonthCalendar::firstShownDay() const {
  const QDate first = calfuncs::FirstDayOfMonth(date_);
  // Painting, cellRect and dateAt all count their 42 cells from this day.
  return first.addDays(1 - calfuncs::DayOfWeek(first));
}

// One seventh of the height less 3, at least 16. For the picker's 158 px calendar that is 22 − 3 =
// 19.
int MonthCalendar::headerHeight() const { return qMax(16, height() / (kRows + 1) - 3); }

QRect MonthCalendar::cellRect(const QDate& day) const {
  const qint64 index = firstShownDay().daysTo(day);
  if (!day.isValid() || index < 0 || index >= kColumns * kRows) return QRect();
  const int col = static_cast<int>(index % kColumns);
  const int row = static_cast<int>(index / kColumns);
  const int top = headerHeight();
  const int bodyHeight = height() - top;
  // Multiplying before dividing makes neighbouring cells share edges and the last cell end exactly
  // at the width. At width 329, column 0 spans 0–47 and column 6 spans 282–329.
  const int x0 = col * width() / kColumns;
  const int x1 = (col + 1) * width() / kColumns;
  const int y0 = top + row * bodyHeight / kRows;
  const int y1 = top + (row + 1) * bodyHeight / kRows;
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QDate MonthCalendar::dateAt(const QPoint& point) const {
  const int top = headerHeight();
  if (!rect().contains(point) || point.y() < top) return QDate();
  // qMin puts points on the right or bottom edge into the last column or row. qMax(1, …) prevents
  // division by zero for a zero-sized widget.
  const int col = qMin(kColumns - 1, point.x() * kColumns / qMax(1, width()));
  const int row = qMin(kRows - 1, (point.y() - top) * kRows / qMax(1, height() - top));
  return firstShownDay().addDays(row * kColumns + col);
}

void MonthCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  // Weekday names: window text on button face.
  const int top = headerHeight();
  p.fillRect(0, 0, width(), top, pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::WindowText));
  const QLocale locale = utility::NamesLocale();
  for (int col = 0; col < kColumns; ++col) {
    const QRect cell(col * width() / kColumns, 0, width() / kColumns, top);
    // Column 0 is Qt day 7 (Sunday); columns 1 to 6 map directly to Monday through Saturday.
    const int qtDay = col == 0 ? 7 : col;  // column 0 is Sunday
    p.drawText(cell, Qt::AlignCenter, pickers::WeekdayHeading(locale, qtDay, narrowNames_));
  }
  p.fillRect(0, top, width(), height() - top, pal.color(QPalette::Base));

  // Checked on every paint, so connecting or disconnecting drawItem switches the drawing mode at
  // the next repaint.
  const bool ownerDraws = isSignalConnected(QMetaMethod::fromSignal(&MonthCalendar::drawItem));
  QDate day = firstShownDay();
  for (int i = 0; i < kColumns * kRows; ++i, day = day.addDays(1)) {
    const QRect cell = cellRect(day);
    const bool selected = day == date_;
    // Only the month is compared, since the six shown weeks never span more than three months.
    const bool inMonth = day.month() == date_.month();
    if (ownerDraws) {
      // save and restore keep one receiver's pen, brush or font from affecting the next cell.
      p.save();
      emit drawItem(&p, cell, day, selected, inMonth);
      p.restore();
      continue;
    }
    if (selected) p.fillRect(cell, pal.color(QPalette::Highlight));
    p.setPen(selected ? pal.color(QPalette::HighlightedText)
                      : inMonth ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
    p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
  }
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A click on a neighbouring month's day selects it and turns the page. A click on the header
  // gives an invalid date, which setDate ignores.
  setDate(dateAt(event->position().toPoint()));
}

void MonthCalendar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QDate day = dateAt(event->position().toPoint());
  if (!day.isValid()) return;
  setDate(day);
  // Emitted after setDate, so receivers read the double-clicked day.
  emit doubleClicked();
}

void MonthCalendar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left: setDate(date_.addDays(-1)); break;
    case Qt::Key_Right: setDate(date_.addDays(1)); break;
    case Qt::Key_Up: setDate(date_.addDays(-7)); break;
    case Qt::Key_Down: setDate(date_.addDays(7)); break;
    case Qt::Key_PageUp: setDate(date_.addMonths(-1)); break;
    case Qt::Key_PageDown: setDate(date_.addMonths(1)); break;
    // QWidget ignores unhandled keys, so they propagate to the parent, such as the picker dialog.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// ---- helpers ---------------------------------------------------------------------

namespace pickers {

void installKeyPreview(QWidget* form) {
  // Only descendants present now get the filter; widgets added later are not previewed.
  for (QWidget* child : form->findChildren<QWidget*>()) child->installEventFilter(form);
}

QPoint placeNextTo(const QWidget* control, const QSize& size, bool centre) {
  const QScreen* screen = control ? control->screen() : QGuiApplication::primaryScreen();
  // The fallback area is used only when no screen is found.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  if (!control) {
    return QPoint(area.left() + (area.width() - size.width()) / 2,
                  area.top() + (area.height() - size.height()) / 2);
  }
  const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
  const int controlBottom = topLeft.y() + control->height();
  int left = topLeft.x() + 1;
  if (centre) {
    left = area.left() + (area.width() - size.width()) / 2;
  } else if (area.right() + 1 < left + size.width()) {
    // area.right() + 1 is the screen's exclusive right edge. For example, on a 1024 px screen with
    // a 348 px window and the control at x 900, left starts at 901, and 901 + 348 passes 1024, so
    // left becomes 1024 − 348 − 1 = 675.
    left = area.right() + 1 - size.width() - 1;
  }
  int top = controlBottom + 1;
  // Above the control, the window's bottom touches the control's top. That position is not clamped
  // to the screen's top.
  if (area.bottom() + 1 < top + size.height()) top = topLeft.y() - size.height();
  return QPoint(left, top);
}

QString WeekdayHeading(const QLocale& locale, int qtDay, bool narrow) {
  const QString shortName = locale.dayName(qtDay, QLocale::ShortFormat);
  if (!narrow) return shortName;
  const QString narrowName = locale.dayName(qtDay, QLocale::NarrowFormat);
  // The narrow name is used only when it starts with a letter; otherwise the first character of
  // the short name is used.
  if (!narrowName.isEmpty() && narrowName.at(0).isLetter()) return narrowName;
  return shortName.left(1);
}

}  // namespace pickers
