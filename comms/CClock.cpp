// The analog clock: layout, face, hands with shadows, the offset and the tick.
#include "comms/CClock.h"

#include "comms/MapGeo.h"
#include "core/Common.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// An invalid time counts as midnight.
int MinutesOfDay(const QTime& t) { return t.isValid() ? t.hour() * 60 + t.minute() : 0; }
double SecondAngle(int v) { return v * kTwoPi / 60; }
// The hour hand moves with the minutes. At 3:30 it is at 3·2π/12 + (π)/12 = 7π/12, halfway between
// the 3 and the 4.
double HourAngle(int h, int m) { return SecondAngle(m) / 12 + (h % 12) * kTwoPi / 12; }

}  // namespace

// The face takes the palette's button colour. The timer starts at once with the default interval
// of 60000 ms, so by default it ticks once a minute.
TClock::TClock(QWidget* parent) : QWidget(parent), faceColor_(QApplication::palette().color(QPalette::Button)) {
  resize(66, 66);
  timer_ = new QTimer(this);
  timer_->setInterval(timerInterval_);
  connect(timer_, &QTimer::timeout, this, [this] { ClockTick(); });
  timer_->start();
}

void TClock::Invalidate() {
  faceDirty_ = true;
  update();
}

void TClock::setHourArrowColor(const QColor& c) { hourColor_ = c; Invalidate(); }
void TClock::setMinArrowColor(const QColor& c) { minColor_ = c; Invalidate(); }
void TClock::setSecArrowColor(const QColor& c) { secColor_ = c; Invalidate(); }
void TClock::setClkFaceColor(const QColor& c) { faceColor_ = c; Invalidate(); }
void TClock::setThickHour(int v) { thickHour_ = v; Invalidate(); }
void TClock::setThickMin(int v) { thickMin_ = v; Invalidate(); }
void TClock::setThickSec(int v) { thickSec_ = v; Invalidate(); }
void TClock::setShadow3d(bool on) { shadow3d_ = on; Invalidate(); }

void TClock::setSecArrow(bool on) {
  secArrow_ = on;
  lastTick_ = QTime(0, 0);
  Invalidate();
}

void TClock::setTimerInterval(int ms) {
  timerInterval_ = ms;
  if (timer_) timer_->setInterval(ms);
  Invalidate();
}

void TClock::setDifHour(int v) {
  // C++ % keeps the sign of the value: 25 gives 1 and -13 gives -1. Only the hands are redrawn,
  // because the face is unchanged.
  difHour_ = v % 12;
  DrawHands();
}

void TClock::setDifMinute(int v) {
  difMinute_ = v % 60;
  DrawHands();
}

TClock::Shown TClock::GetDisplayedTime(const QTime& t) const {
  int total = difHour_ * 60 + difMinute_ + MinutesOfDay(t);
  // One wrap is enough: the offset stays within ±719 minutes and the time of day within 0..1439.
  // With difHour -3 at 01:30, the total is -90, which becomes 1350, shown as 22:30.
  if (total < 0) total += 1440;
  else if (total >= 1440) total -= 1440;
  return {total / 60, total % 60, t.isValid() ? t.second() : 0};
}

TClock::Shown TClock::GetDisplayedNow() const { return GetDisplayedTime(common::Now().time()); }

void TClock::SetTimeOffset(const QTime& x) {
  // At 10:00 with x = 08:15, diff is -105, giving difHour -1 and difMinute -45.
  const int diff = MinutesOfDay(x) - MinutesOfDay(common::Now().time());
  difHour_ = diff / 60;     // toward zero
  difMinute_ = diff % 60;   // with the sign of diff
  Invalidate();
}

// This is an eighth of the smaller half side, at least 6. At the default 66×66 it is 6, and
// handRadius is 33-6-2 = 25.
int TClock::markSize() const { return std::max(std::min(width() / 2, height() / 2) / 8, 6); }
int TClock::handRadius() const { return std::min(width() / 2, height() / 2) - markSize() - 2; }

void TClock::DrawFace() {
  face_ = QImage(size(), QImage::Format_RGB32);
  face_.fill(faceColor_);
  QPainter p(&face_);
  const QPoint c = centre();
  const int m = markSize();
  // The marks sit outside the hand circle. At 66 px they lie 25 + 3 = 28 px from the centre.
  const double d = handRadius() + m / 2;
  for (int v = 0; v < 60; v += 5) {
    const double a = SecondAngle(v);
    // Screen y grows downward, hence the negated cosine. Both offsets are truncated toward zero.
    const int x = c.x() + static_cast<int>(std::trunc(d * std::sin(a)));
    const int y = c.y() + static_cast<int>(std::trunc(-d * std::cos(a)));
    // The marks at 12, 3, 6 and 9 are larger. With m = 6 they are 5×5 px, and the other marks are
    // 3×3 px.
    const int half = v % 15 == 0 ? m / 2 : 2;
    // The square shrunk by one pixel on every side.
    usmap::DrawRaisedFrame(p, QRect(QPoint(x - half + 1, y - half + 1), QPoint(x + half - 1, y + half - 1)));
  }
}

void TClock::DrawHand(QPainter& p, int thickness, const QColor& colour, double length, double angle) const {
  const QPoint c = centre();
  const double r = handRadius();
  p.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c, QPoint(c.x() + static_cast<int>(std::trunc(length * r * std::sin(angle))),
                       c.y() + static_cast<int>(std::trunc(-length * r * std::cos(angle)))));
}

void TClock::DrawHands() {
  // Before the face has been drawn at this size (for example an offset set before the first paint,
  // or after a resize), this only schedules a paint. paintEvent then rebuilds the face and calls
  // back here.
  if (face_.size() != size()) {
    update();
    return;
  }
  // The hands are drawn on a copy, so the cached face stays bare for the next redraw.
  QImage img = face_;
  const Shown t = GetDisplayedNow();
  QPainter p(&img);
  // The shadows are drawn first so the coloured hands cover them.
  if (shadow3d_) {
    const QColor grey(128, 128, 128);
    auto shadow = [&](int thickness, double a, double k, double l0, double j) {
      const double s = a + k * std::sin(a - 20 / 3.82);
      DrawHand(p, thickness, grey, l0 + j * std::sin(s - 2 / 3.82), s);
    };
    shadow(thickMin_, SecondAngle(t.minute), 1 / 3.82, 0.95, 0.1425);
    shadow(thickHour_, HourAngle(t.hour, t.minute), 1 / 3.82, 0.6, 0.09);
    if (secArrow_) shadow(thickSec_, SecondAngle(t.second), 0.8 / 3.82, 1.0, 0.15);
  }
  DrawHand(p, thickMin_, minColor_, 0.9, SecondAngle(t.minute));
  DrawHand(p, thickHour_, hourColor_, 0.6, HourAngle(t.hour, t.minute));
  if (secArrow_) DrawHand(p, thickSec_, secColor_, 1.0, SecondAngle(t.second));
  const QPoint c = centre();
  // A tiny raised square covers where the hands meet.
  usmap::DrawRaisedFrame(p, QRect(c - QPoint(1, 1), c + QPoint(1, 1)));
  p.end();
  shown_ = img;
  update();
}

void TClock::paintEvent(QPaintEvent*) {
  if (faceDirty_ || face_.size() != size()) {
    DrawFace();
    faceDirty_ = false;
    // The next tick compares against the offset applied to 00:00, so it normally sees a moved
    // minute.
    lastTick_ = QTime(0, 0);
    DrawHands();
  }
  QPainter p(this);
  p.drawImage(0, 0, shown_);
}

void TClock::resizeEvent(QResizeEvent*) { Invalidate(); }

void TClock::ClockTick() {
  const Shown now = GetDisplayedNow();
  const Shown old = GetDisplayedTime(lastTick_);
  // OnSecond fires on every tick, whatever the interval.
  if (OnSecond) OnSecond(this);
  const bool minuteMoved = now.hour != old.hour || now.minute != old.minute;
  if (minuteMoved && OnMinute) OnMinute(this);
  if (now.hour != old.hour && OnHour) OnHour(this);
  // The raw PC time is stored. The offset is applied only when it is compared on the next tick.
  lastTick_ = common::Now().time();
  // Without a second hand, nothing is redrawn until the shown minute changes.
  if (secArrow_ || minuteMoved) DrawHands();
}
