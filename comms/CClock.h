#pragma once
// TClock: a small analog clock with twelve raised marks, hour, minute and an
// optional second hand, optional grey shadows of the hands, and an offset
// (DifHour, DifMinute) so that it shows another place's time. It keeps its
// own timer and calls OnSecond on every tick, OnMinute when the shown minute
// moved on and OnHour when the shown hour did. The time comes from
// common::Now(), so tests pin it.
#include <QColor>
#include <QImage>
#include <QTime>
#include <QWidget>

#include <functional>

class QTimer;

class TClock : public QWidget {
 public:
  explicit TClock(QWidget* parent = nullptr);

  struct Shown {
    int hour, minute, second;
  };

  void setHourArrowColor(const QColor& c);
  void setMinArrowColor(const QColor& c);
  void setSecArrowColor(const QColor& c);
  void setClkFaceColor(const QColor& c);
  void setThickHour(int v);
  void setThickMin(int v);
  void setThickSec(int v);
  void setShadow3d(bool on);
  void setSecArrow(bool on);
  void setTimerInterval(int ms);
  // Kept modulo 12 (hours) and 60 (minutes), the sign following the value.
  void setDifHour(int v);
  void setDifMinute(int v);
  int DifHour() const { return difHour_; }
  int DifMinute() const { return difMinute_; }
  bool SecArrow() const { return secArrow_; }
  int TimerInterval() const { return timerInterval_; }

  // The time shown when the PC shows `t`, and now.
  Shown GetDisplayedTime(const QTime& t) const;
  Shown GetDisplayedNow() const;
  // Makes the clock show `x` now: the offset is stored as whole hours and
  // the remaining minutes, each with the difference's sign.
  void SetTimeOffset(const QTime& x);

  // The face's layout at the current size.
  QPoint centre() const { return {width() / 2, height() / 2}; }
  int markSize() const;
  int handRadius() const;

  // One timer tick (the timer calls it; tests may too).
  void ClockTick();

  std::function<void(TClock*)> OnSecond, OnMinute, OnHour;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Invalidate();
  void DrawFace();
  void DrawHands();
  void DrawHand(QPainter& p, int thickness, const QColor& colour, double length, double angle) const;

  QColor hourColor_ = Qt::black, minColor_ = Qt::black, secColor_ = Qt::black, faceColor_;
  int difHour_ = 0, difMinute_ = 0;
  int thickHour_ = 4, thickMin_ = 2, thickSec_ = 1;
  int timerInterval_ = 60000;
  bool shadow3d_ = true, secArrow_ = true;
  QTimer* timer_ = nullptr;
  QImage face_;    // the face and its marks
  QImage shown_;   // the face with the hands, as last drawn
  bool faceDirty_ = true;
  QTime lastTick_{0, 0};
};
