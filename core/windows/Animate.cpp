/*
 * TAnimated shows one frame of a horizontal strip bitmap, taking each frame as wide as the widget
 * and as high as the strip. A timer, which exists only while playing with a positive interval,
 * moves the frame forward or backward. It wraps at either end and stops at the last frame reached
 * when looping is off. All state sits in the private Data, and the setters keep the timer in step
 * with play and interval. PlayOrStopOnClick toggles play on mouse presses. The strip functions
 * draw strips of 32-pixel square frames (envelope, letter, phone, hands, check mark, printer) for
 * such widgets.
 */
#include "core/windows/Animate.h"

#include <QEvent>

#include <QBitmap>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kInitialSize = 30;
}

struct TAnimated::Data {
  QPixmap bitmap;
  // Kept at 1 or more by setFrameCount, so the modulo in setFrame never divides by zero.
  int frameCount = 1;
  int frame = 0;
  int interval = 0;
  bool play = false;
  bool reverse = false;
  bool loop = true;
  QColor transparentColor;  // invalid: none
  QTimer* timer = nullptr;  // exists while playing with a positive interval
};

TAnimated::TAnimated(QWidget* parent) : QWidget(parent), d(std::make_unique<Data>()) {
  // paintEvent fills the whole widget every time, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(kInitialSize, kInitialSize);
}

TAnimated::~TAnimated() = default;

const QPixmap& TAnimated::BitMap() const { return d->bitmap; }

void TAnimated::setBitMap(const QPixmap& picture) {
  d->bitmap = picture;
  // Only the height follows the picture. The width, and so each frame's width, stays as the caller
  // sets it, and a null picture falls back to 30.
  resize(width(), picture.isNull() ? kInitialSize : picture.height());
  update();
}

int TAnimated::FrameCount() const { return d->frameCount; }

void TAnimated::setFrameCount(int count) {
  // A count of 0 or less becomes 1. The current frame is not re-wrapped here; the next setFrame
  // does that.
  d->frameCount = std::max(1, count);
  update();
}

int TAnimated::Frame() const { return d->frame; }

void TAnimated::setFrame(int frame) {
  // Any negative frame goes to the last frame, and others wrap. With 4 frames, -1 gives 3 and 5
  // gives 1.
  const int next = frame < 0 ? d->frameCount - 1 : frame % d->frameCount;
  // An unchanged frame emits no OnChangeFrame and causes no repaint.
  if (next == d->frame) return;
  d->frame = next;
  emit OnChangeFrame();
  update();
}

int TAnimated::Interval() const { return d->interval; }

void TAnimated::setInterval(int milliseconds) {
  // A new interval replaces the timer, so the next tick counts from now, not from the old timer's
  // start.
  if (milliseconds == d->interval) return;
  d->interval = milliseconds;
  freeTimer();
  // An interval of 0 or less while playing leaves play true with no timer until a positive
  // interval is set.
  if (d->play && milliseconds > 0) createTimer();
}

bool TAnimated::Play() const { return d->play; }

void TAnimated::setPlay(bool play) {
  if (play == d->play) return;
  d->play = play;
  if (play && d->interval > 0) {
    createTimer();
  } else if (!play) {
    freeTimer();
  }
}

bool TAnimated::Reverse() const { return d->reverse; }
void TAnimated::setReverse(bool reverse) { d->reverse = reverse; }
bool TAnimated::Loop() const { return d->loop; }
void TAnimated::setLoop(bool loop) { d->loop = loop; }

QColor TAnimated::TransparentColor() const { return d->transparentColor; }

void TAnimated::setTransparentColor(const QColor& color) {
  d->transparentColor = color;
  update();
}

void TAnimated::createTimer() {
  // Any old timer goes first, so there is never more than one ticking.
  freeTimer();
  d->timer = new QTimer(this);
  connect(d->timer, &QTimer::timeout, this, &TAnimated::timerTick);
  d->timer->start(d->interval);
}

void TAnimated::freeTimer() {
  if (!d->timer) return;
  // The timer may be the one whose tick is running now.
  d->timer->stop();
  // deleteLater defers the deletion to the event loop, so a tick that ends up here does not delete
  // its own timer while it runs.
  d->timer->deleteLater();
  d->timer = nullptr;
}

void TAnimated::timerTick() {
  if (!d->reverse) {
    // The end test comes after the move. With 4 frames and looping off, a tick from frame 2
    // reaches 3 and stops. Starting from frame 3, a tick wraps to 0 and play goes on.
    setFrame(d->frame + 1);
    if (d->frame == d->frameCount - 1 && !d->loop) setPlay(false);
  } else {
    // Backward from frame 0, setFrame(-1) wraps to the last frame.
    setFrame(d->frame - 1);
    if (d->frame == 0 && !d->loop) setPlay(false);
  }
}

void TAnimated::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (d->bitmap.isNull()) {
    // Without a bitmap the widget is plain white.
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // The background is painted first, so pixels masked out below show the widget's background
  // colour.
  painter.fillRect(rect(), palette().color(backgroundRole()));
  // Frame n starts at x = width × n; a 32-pixel-wide widget on frame 3 copies from x 96.
  QPixmap part = d->bitmap.copy(width() * d->frame, 0, width(), height());
  // MaskInColor masks out exactly the pixels of the transparent colour.
  if (d->transparentColor.isValid()) part.setMask(part.createMaskFromColor(d->transparentColor, Qt::MaskInColor));
  painter.drawPixmap(0, 0, part);
}

namespace {

class ClickToggle : public QObject {
 public:
  using QObject::QObject;
  // Only mouse presses are taken. Returning true keeps each press from the widget, and every other
  // event passes on untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    // The cast relies on the filter being installed only on the TAnimated it was made for, as
    // PlayOrStopOnClick does.
    auto* a = static_cast<TAnimated*>(watched);
    a->setPlay(!a->Play());
    return true;
  }
};

}  // namespace

// The filter's parent is the animation, so it is freed with it.
void PlayOrStopOnClick(TAnimated* animation) { animation->installEventFilter(new ClickToggle(animation)); }

namespace {

constexpr int kStripFrameSize = 32;

// A white strip of `frames` frames 32 pixels square.
QPixmap blankStrip(int frames) {
  QPixmap strip(kStripFrameSize * frames, kStripFrameSize);
  strip.fill(Qt::white);
  return strip;
}

}  // namespace

// An envelope whose flap opens and closes.
QPixmap EnvelopeStrip() {
  constexpr int frames = kEnvelopeFrames;
  QPixmap strip = blankStrip(frames);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < frames; ++i) {
    const int x = i * kStripFrameSize;
    p.setPen(QPen(QColor(90, 70, 40), 1.2));
    p.setBrush(QColor(245, 232, 200));
    p.drawRect(QRectF(x + 3, 10, 26, 17));
    // Lift is 1 at both ends of the strip and 10 in the middle frame. The flap tip's y, 18 − 1.6 ×
    // lift, runs from 16.4 (closed) up to 2 (open), for example over 8 frames.
    const double lift = 10 - 9.0 * std::abs(i - frames / 2) / (frames / 2);
    const QPointF flap[] = {{x + 3.0, 10.0}, {x + 16.0, 10.0 + 8 - lift * 1.6}, {x + 29.0, 10.0}};
    p.drawPolyline(flap, 3);
  }
  return strip;
}

// A sheet filling with lines while a pen moves along them.
QPixmap LetterStrip() {
  constexpr int frames = kLetterFrames;
  QPixmap strip = blankStrip(frames);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < frames; ++i) {
    const int x = i * kStripFrameSize;
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(QRectF(x + 6, 3, 20, 26));
    // Lines visible grow from 1 to 4 across the strip. With 8 frames, frames 0–1 show 1 line and
    // frames 6–7 show 4.
    const int lines = i * 4 / frames + 1;
    // The pen tip alternates between halfway along the last line (x+16) on even frames and its end
    // (x+23) on odd ones. Earlier lines are always drawn full.
    const double tipX = x + 9.0 + 14.0 * (i % 2 + 1) / 2, tipY = 8.0 + 5 * (lines - 1);
    p.setPen(QPen(QColor(40, 60, 140), 1));
    for (int l = 0; l < lines; ++l)
      p.drawLine(QPointF(x + 9.0, 8.0 + 5 * l), QPointF(l + 1 < lines ? x + 23.0 : tipX, 8.0 + 5 * l));
    p.setPen(QPen(QColor(120, 60, 20), 2));
    p.drawLine(QPointF(tipX, tipY), QPointF(tipX + 6, tipY - 7));
  }
  return strip;
}

QPixmap PhoneStrip(int frames) {
  QPixmap strip = blankStrip(frames);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int f = 0; f < frames; ++f) {
    const int x = f * kStripFrameSize;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(x + 6, 18, 20, 8, 3, 3);
    p.drawRect(x + 9, 14, 3, 6);
    p.drawRect(x + 20, 14, 3, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::darkRed, 1.5));
    // Frame f draws f % 4 + 1 growing arcs, so the rings cycle every 4 frames. Qt angles are in
    // sixteenths of a degree: each arc starts at 30° and sweeps 120° over the top.
    for (int r = 0; r <= f % 4; ++r) p.drawArc(x + 10 - 3 * r, 4 - 2 * r, 12 + 6 * r, 12 + 4 * r, 30 * 16, 120 * 16);
  }
  return strip;
}

QPixmap HandsStrip() {
  constexpr int frames = kHandsFrames;
  QPixmap strip = blankStrip(frames);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < frames; ++i) {
    const int x = i * kStripFrameSize;
    // The hands move 2 pixels up and down on alternate frames.
    const double shake = (i % 2 ? 2.0 : -2.0);
    p.setPen(QPen(QColor(90, 60, 40), 1));
    p.setBrush(QColor(40, 70, 140));   // sleeves
    p.drawRect(QRectF(x + 1, 12, 7, 8));
    p.drawRect(QRectF(x + 24, 12, 7, 8));
    p.setBrush(QColor(235, 190, 150));   // the two hands meeting
    p.drawRoundedRect(QRectF(x + 8, 13 + shake, 10, 6), 2, 2);
    p.drawRoundedRect(QRectF(x + 14, 14 + shake, 10, 6), 2, 2);
  }
  return strip;
}

QPixmap CheckStrip() {
  constexpr int frames = kCheckFrames;
  QPixmap strip = blankStrip(frames);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF points[] = {{7, 17}, {13, 24}, {26, 8}};
  for (int i = 0; i < frames; ++i) {
    const int x = i * kStripFrameSize;
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x + 3, 4, 26, 24));
    // The mark is drawn a stroke at a time, then shown whole.
    p.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With 4 frames, done runs 0.5, 1, 1.5, 2: half the first stroke, the whole first stroke, half
    // the second, then the full mark.
    const double done = double(i + 1) / frames * 2;   // 0..2 strokes
    const QPointF o(x, 0);
    if (done > 0) {
      const double a = std::min(done, 1.0);
      p.drawLine(points[0] + o, points[0] + o + (points[1] - points[0]) * a);
    }
    if (done > 1) p.drawLine(points[1] + o, points[1] + o + (points[2] - points[1]) * (done - 1));
  }
  return strip;
}

// A printer feeding a sheet out, its busy light blinking.
QPixmap PrinterStrip() {
  constexpr int frames = kPrinterFrames;
  QPixmap strip = blankStrip(frames);
  QPainter p(&strip);
  for (int i = 0; i < frames; ++i) {
    const int x = i * kStripFrameSize;
    // With 10 frames, out equals the frame number, 0 to 9.
    const int out = i * 10 / frames;   // how far the sheet has come out
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(x + 9, 3, 14, 8);         // the sheet waiting at the back
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(x + 3, 10, 26, 11);       // the body
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(x + 8, 21, 16, 1 + out);  // the sheet coming out
    p.setPen(QColor(30, 60, 160));
    // A printed line is drawn every 3 pixels while it fits inside the sheet; at out = 9 that is
    // lines at offsets 0, 3 and 6.
    for (int l = 0; l + 2 < out; l += 3) p.drawLine(x + 10, 23 + l, x + 21, 23 + l);
    // The light is green on odd frames and grey on even ones.
    p.setPen(i % 2 ? QColor(40, 170, 60) : QColor(120, 120, 120));
    p.drawPoint(x + 25, 13);             // the busy light
  }
  return strip;
}
