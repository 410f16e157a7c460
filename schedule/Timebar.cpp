/*
 * Builds a fixed-size time picker around a 24-hour bar drawn in code, two pointer labels marking a
 * time on it, a time entry with a spin button, a button showing the running clock, and OK/Cancel.
 * TimetoX and Xtotime map between time and bar pixels at three minutes per pixel. Clicks and drags
 * on the bar, arrow and page keys, Home, and the spin button all change the entry, and
 * ovcTimeChange redraws the pointers from it. Key and mouse input is handled in eventFilter.
 * PickTimeForCombo seeds the dialog from a PickerCombo, runs it modally and writes back the
 * accepted time.
 */
#include "schedule/Timebar.h"

#include "core/Utility.h"
#include "platform/dbe/TimeText.h"
#include "platform/ui/Application.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/Refusal.h"
#include "schedule/PickerCombo.h"
#include "schedule/PickerControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <stdexcept>

namespace {

// Captions, hints and messages of the window.
namespace text {
const char* const kCaption = "Time Entry";
const char* const kBarHint = "Click to select time";
const char* const kNowHint = "Click to go to now";
const char* const kOk = "OK";
const char* const kCancel = "Cancel";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Bar and pointer sizes.
constexpr int kBarLeft = 8;
constexpr int kBarTop = 8;
// TimetoX(24, 0) is 1440 / 3 + 7 = 487, so 495 pixels leave room for the last tick and the frame.
constexpr int kBarWidth = 495;
constexpr int kBarHeight = 42;
constexpr int kPointerWidth = 11;
constexpr int kPointerHeight = 6;

// Milliseconds are dropped so the entry always holds whole seconds.
QTime wholeSeconds(const QTime& t) { return QTime(t.hour(), t.minute(), t.second()); }

// The time in the run's time format, as every time the program shows.
QString shortTimeText(const QTime& t) { return t.toString(utility::LongTimeFormat()); }

// The 24-hour bar: night shading at both ends, a tick per hour at the
// hour's x, and a label every three hours in the run's time format.
QPixmap barPicture() {
  QPixmap pm(kBarWidth, kBarHeight);
  QPainter p(&pm);
  QLinearGradient sky(0, 0, kBarWidth, 0);
  sky.setColorAt(0.0, QColor(25, 35, 90));
  sky.setColorAt(0.27, QColor(120, 170, 230));
  sky.setColorAt(0.5, QColor(255, 245, 190));
  sky.setColorAt(0.75, QColor(120, 170, 230));
  sky.setColorAt(1.0, QColor(25, 35, 90));
  p.fillRect(pm.rect(), sky);
  p.setPen(Qt::black);
  p.drawRect(0, 0, kBarWidth - 1, kBarHeight - 1);
  QFont small = p.font();
  small.setPixelSize(10);
  p.setFont(small);
  // Hours 0 to 24 inclusive each get a tick. For example, hour 3 is at x = 180 / 3 + 7 = 67. Every
  // third hour gets a 12-pixel tick and a label, except 24, which has no label.
  for (int hour = 0; hour <= 24; ++hour) {
    const int x = TfrmTimePopup::TimetoX(hour, 0);
    const bool major = hour % 3 == 0;
    p.setPen(Qt::black);
    p.drawLine(x, kBarHeight - 1, x, kBarHeight - (major ? 12 : 7));
    if (major && hour < 24) {
      const QString label = TfrmTimePopup::hourLabel(hour);
      // Labels are white where the gradient is dark at both ends of the bar and black in the
      // bright middle.
      p.setPen(hour < 6 || hour > 19 ? Qt::white : Qt::black);
      p.drawText(QRect(x - 14, 6, 28, 14), Qt::AlignCenter, label);
    }
  }
  return pm;
}

QPixmap pointerPicture(bool pointsDown) {
  QPixmap pm(kPointerWidth, kPointerHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 0, 0));
  const QPolygon down({QPoint(0, 0), QPoint(kPointerWidth, 0), QPoint(kPointerWidth / 2 + 1, kPointerHeight)});
  const QPolygon up({QPoint(0, kPointerHeight), QPoint(kPointerWidth, kPointerHeight), QPoint(kPointerWidth / 2 + 1, 0)});
  p.drawPolygon(pointsDown ? down : up);
  return pm;
}

QPixmap iconPicture(bool sun) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  if (sun) {
    p.setBrush(QColor(250, 200, 0));
    p.drawEllipse(3, 3, 10, 10);
  } else {
    p.setBrush(QColor(90, 90, 140));
    p.drawEllipse(2, 2, 12, 12);
    // Clear mode erases a second, offset circle from the disc, leaving a crescent.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(6, 0, 12, 12);
  }
  return pm;
}

}  // namespace

TfrmTimePopup::TfrmTimePopup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(tr8(text::kCaption));
  setFixedSize(512, 125);

  Image1 = new QLabel(this);
  Image1->setPixmap(barPicture());
  Image1->setGeometry(kBarLeft, kBarTop, kBarWidth, kBarHeight);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->setToolTip(tr8(text::kBarHint));

  imTop = new QLabel(this);
  imTop->setPixmap(pointerPicture(true));
  imTop->resize(kPointerWidth, kPointerHeight);
  imBot = new QLabel(this);
  imBot->setPixmap(pointerPicture(false));
  imBot->resize(kPointerWidth, kPointerHeight);

  Image2 = new QLabel(this);
  Image2->setPixmap(iconPicture(true));
  // The sun sits over the bar's midpoint at noon, and the moon at its left end at midnight.
  Image2->setGeometry(kBarLeft + kBarWidth / 2 - 8, 56, 16, 16);
  Image3 = new QLabel(this);
  Image3->setPixmap(iconPicture(false));
  Image3->setGeometry(kBarLeft, 56, 16, 16);

  ovcTime = new ui::TimeEntry(this);
  ovcTime->setObjectName(QStringLiteral("ovcTime"));
  // Shown and read in the time format of the run, as every time box.
  ovcTime->setBlankAllowed(false);
  // OK takes the typed time; leaving for the window's buttons does not.
  ovcTime->setCommitOnLeave(false);
  ovcTime->setGeometry(130, 84, 90, 26);

  OvcFourWaySpinner1 = new SpinButton(this);
  OvcFourWaySpinner1->setGeometry(222, 84, 16, 26);

  sbNow = new QToolButton(this);
  sbNow->setGeometry(246, 83, 89, 28);
  sbNow->setToolTip(tr8(text::kNowHint));

  btOK = new QPushButton(tr8(text::kOk), this);
  btOK->setDefault(true);
  btOK->setGeometry(343, 84, 75, 26);
  btCancel = new QPushButton(tr8(text::kCancel), this);
  ui::setDropsEdits(btCancel);
  btCancel->setAutoDefault(false);
  btCancel->setGeometry(426, 84, 75, 26);

  Timer1 = new QTimer(this);
  // Ticking every second keeps sbNow's caption on the current time.
  Timer1->setInterval(1000);

  // Raising the pointers keeps them drawn above the bar label they overlap.
  imTop->raise();
  imBot->raise();

  connect(ovcTime, &ui::TimeEntry::timeChanged, this, &TfrmTimePopup::ovcTimeChange);
  // Both entry signals go to ovcTimeChange so the pointers follow the entry.
  connect(ovcTime, &ui::TimeEntry::typedTime, this, &TfrmTimePopup::ovcTimeChange);
  connect(OvcFourWaySpinner1, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    // Each spin click moves the time by one minute.
    stepTime(d == SpinButton::Up ? 1 : -1);
    ovcTimeChange();
  });
  connect(sbNow, &QToolButton::clicked, this, &TfrmTimePopup::sbNowClick);
  connect(btOK, &QPushButton::clicked, this, &TfrmTimePopup::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmTimePopup::btCancelClick);
  connect(Timer1, &QTimer::timeout, this, &TfrmTimePopup::Timer1Timer);
  Timer1->start();

  pickers::installKeyPreview(this);
  ovcTime->setFocus();
}

void TfrmTimePopup::settime(const QTime& time) {
  // An invalid time counts as blank, and so does exactly 00:00:00.000, so settime(QTime(0, 0))
  // also shows the current time.
  const bool blank = !time.isValid() || time.msecsSinceStartOfDay() == 0;
  ovcTime->setTime(wholeSeconds(blank ? QTime::currentTime() : time));
}

QTime TfrmTimePopup::returnedTime() const { return ovcTime->time(); }

QTime TfrmTimePopup::shownTime() const {
  QTime typed;
  // Text that parses as a time wins over the committed time, so the pointers and the steps follow
  // typing before it is committed.
  return ovcTime->read(&typed).state == ui::EntryReading::Valid ? typed : ovcTime->time();
}

QString TfrmTimePopup::hourLabel(int hour) {
  const QString format = utility::LongTimeFormat();
  // The hour as the run's format shows it: "3p" on a 12-hour clock, "15" (or
  // "03") on a 24-hour one.
  if (dbe::twelveHourClock(format.toStdString())) {
    // For example, hour 0 gives "12a", 12 gives "12p" and 13 gives "1p".
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(h12) + (hour < 12 ? QLatin1Char('a') : QLatin1Char('p'));
  }
  // With "HH" in the format, hour 9 becomes "09"; otherwise it becomes "9".
  return format.contains(QLatin1String("HH")) ? QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'))
                                              : QString::number(hour);
}

// For example, 00:00 maps to 7 and 12:00 to 720 / 3 + 7 = 247.
int TfrmTimePopup::TimetoX(int hour, int minute) { return (hour * 60 + minute) / 3 + 7; }

void TfrmTimePopup::Xtotime(int x, int& hour, int& minute) {
  // The offset here is 8, one more than in TimetoX, and the rounding makes up for it. For example,
  // x = 247 gives 239 * 3 = 717 minutes, which is 11:57 and rounds to 12:00.
  const int minutes = (x - 8) * 3;
  if (minutes <= 0) {
    hour = 0;
    minute = 0;
  } else if (minutes > 1440) {
    hour = 24;
    minute = 0;
  } else {
    hour = minutes / 60;
    minute = minutes % 60;
    adjustTo5Minutes(hour, minute);
  }
}

// Xtotime only passes multiples of 3 from 0 to 57. Any other minute falls to the default and
// becomes 0. For example, 23:57 rounds to 60, carries to 24:00 and wraps to 00:00.
void TfrmTimePopup::adjustTo5Minutes(int& hour, int& minute) {
  switch (minute) {
    case 0: minute = 0; break;
    case 3: case 6: minute = 5; break;
    case 9: case 12: minute = 10; break;
    case 15: case 18: minute = 15; break;
    case 21: minute = 20; break;
    case 24: minute = 25; break;
    case 27: case 30: minute = 30; break;
    case 33: case 36: minute = 35; break;
    case 39: minute = 40; break;
    case 42: case 45: minute = 45; break;
    case 48: case 51: minute = 50; break;
    case 54: minute = 55; break;
    case 57: case 60: minute = 60; break;
    default: minute = 0; break;
  }
  if (minute == 60) {
    minute = 0;
    ++hour;
  }
  if (hour >= 24) hour = 0;
}

void TfrmTimePopup::drawPointer(int x, bool setTime) {
  if (!(x >= Image1->x() - 1 && Image1->width() - 3 >= x + imTop->width() / 2)) return;
  imTop->move(x + 3, Image1->y());
  imBot->move(x + 3, Image1->y() + Image1->height() - imBot->height());
  if (!setTime) return;
  int hour = 0;
  int minute = 0;
  Xtotime(x, hour, minute);
  // Hour 24, past the bar's end, is not a valid QTime, so the entry keeps its time there while the
  // pointers still move.
  if (hour < 24) ovcTime->setTime(QTime(hour, minute, 0));
  ovcTime->selectAll();
  // The bar's tooltip follows the entry text, so hovering shows the picked time.
  Image1->setToolTip(ovcTime->text());
}

void TfrmTimePopup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmTimePopup::FormShow() {
  Image1->resize(kBarWidth, kBarHeight);
  draggingPointer = false;
  const QTime t = ovcTime->time();
  // setTime is false so that opening the dialog only draws the time already in the entry and does
  // not overwrite it.
  drawPointer(TimetoX(t.hour(), t.minute()), false);
  sbNow->setText(shortTimeText(QTime::currentTime()));
  ovcTime->setFocus();
  // Typing replaces the time shown.
  ovcTime->selectAll();
}

void TfrmTimePopup::ovcTimeChange() {
  // What the opener puts in before the window shows is drawn by FormShow.
  if (!isVisible()) return;
  const QTime t = shownTime();
  drawPointer(TimetoX(t.hour(), t.minute()), false);
  Image1->setToolTip(ovcTime->text());
}

void TfrmTimePopup::sbNowClick() {
  // An invalid QTime makes settime show the current time.
  settime(QTime());
  ovcTimeChange();
  sbNow->setText(shortTimeText(QTime::currentTime()));
}

void TfrmTimePopup::Timer1Timer() { sbNow->setText(shortTimeText(QTime::currentTime())); }

void TfrmTimePopup::btOKClick() {
  // The time as typed; a text that is no time keeps the window open.
  if (!ovcTime->commit()) return;
  okPressed = true;
  accept();
}

void TfrmTimePopup::btCancelClick() {
  // okPressed is cleared so a dialog reused after an earlier OK does not report acceptance.
  okPressed = false;
  reject();
}

void TfrmTimePopup::Image1MouseDown(int x) {
  draggingPointer = true;
  // A press sets the time at once; later moves update it only while draggingPointer is set.
  drawPointer(x, true);
}

void TfrmTimePopup::Image1MouseMove(int x) {
  if (draggingPointer) drawPointer(x, true);
}

void TfrmTimePopup::Image1MouseUp() { draggingPointer = false; }

// Steps the entry by whole minutes within the day (seconds set to 0); a step
// that would leave the day changes nothing.
void TfrmTimePopup::stepTime(int minutes) {
  const QTime t = shownTime();
  const int target = t.hour() * 60 + t.minute() + minutes;
  // For example, 23:30 plus PageUp is 1470 minutes, which is not below 1440, so nothing changes.
  if (target < 0 || target >= 24 * 60) return;
  ovcTime->setTime(QTime(target / 60, target % 60, 0));
  ovcTime->selectAll();
}

// Returning true marks the key as used so eventFilter stops it. Other keys reach the focused
// widget unchanged.
bool TfrmTimePopup::FormKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: stepTime(1); break;
    case Qt::Key_Down: stepTime(-1); break;
    case Qt::Key_PageUp: stepTime(60); break;
    case Qt::Key_PageDown: stepTime(-60); break;
    // Home puts the current time into the entry.
    case Qt::Key_Home: settime(QTime()); break;
    default: return false;
  }
  ovcTimeChange();
  return true;
}

bool TfrmTimePopup::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (FormKeyDown(static_cast<QKeyEvent*>(event))) return true;
      break;
    case QEvent::MouseButtonPress:
      // The x passed on is in Image1's own coordinates.
      if (watched == Image1) Image1MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint().x());
      break;
    case QEvent::MouseMove:
      if (watched == Image1) Image1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint().x());
      break;
    case QEvent::MouseButtonRelease:
      if (watched == Image1) Image1MouseUp();
      break;
    case QEvent::MouseButtonDblClick:
      if (watched == Image1) {
        // Double-clicking the bar acts like OK, and the event is consumed.
        btOKClick();
        return true;
      }
      break;
    default: break;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- the routine --------------------------------------------------------------------

bool PickTimeForCombo(PickerCombo& combo) {
  // The wait cursor covers only the construction of the dialog.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto form = std::make_unique<TfrmTimePopup>(nullptr);
  QApplication::restoreOverrideCursor();

  QTime start(0, 0);
  bool blankField = false;
  if (combo.isDataBound()) {
    const QTime value = combo.fieldTime();
    blankField = !value.isValid();
    // A blank field shows midnight through setTime, not settime, so it does not show now. start
    // records the time shown, for comparison after OK.
    form->ovcTime->setTime(blankField ? QTime(0, 0) : wholeSeconds(value));
    start = form->ovcTime->time();
  } else if (!combo.text().isEmpty()) {
    QTime typed;
    const ui::EntryReading r = ui::TimeEntry::read(combo.text(), utility::LongTimeFormat(), false, &typed);
    if (r.state != ui::EntryReading::Valid) {
      // The dialog is destroyed before the message appears, so only the message is on screen.
      form.reset();
      ui::showException(std::runtime_error(r.message.toStdString()));
      return false;
    }
    form->ovcTime->setTime(typed);
  } else {
    form->settime(QTime());
  }

  form->move(pickers::placeNextTo(combo.control(), form->size(), true));
  form->exec();
  if (!form->okPressed) return false;

  // For an unbound combo, start stays 00:00 but is never compared, and the time is written to the
  // text.
  const QTime chosen = form->returnedTime();
  if (combo.isDataBound() && (blankField || chosen != start)) {
    combo.setFieldTime(chosen);
  } else {
    combo.setText(chosen.toString(utility::LongTimeFormat()));
  }
  return true;
}
