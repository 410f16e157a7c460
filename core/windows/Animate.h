#pragma once
// TAnimated: a small picture that plays the frames of a horizontal strip on a
// timer (the ringing telephone, the turning clock, the writing letter).
//
// - BitMap: the strip; every frame is as wide as the control. Setting it makes
//   the control as high as the picture (30 without one).
// - Frame: the frame shown, 0 to FrameCount - 1. A negative value selects the
//   last frame, others are taken modulo FrameCount; a change fires
//   OnChangeFrame and repaints.
// - Play with a positive Interval runs a timer; each tick moves one frame on
//   (back with Reverse). Without Loop the animation stops on the last frame
//   (on frame 0 when reversed) and Play turns false. Play set while Interval
//   is 0 marks the control as playing; a positive Interval set later starts it.
// - TransparentColor: strip pixels of this colour show the control's own
//   background; an invalid colour (the initial value) means none. Without a
//   picture the control is white.
#include <QWidget>

#include <memory>

class QColor;
class QPixmap;

class TAnimated : public QWidget {
  Q_OBJECT

 public:
  explicit TAnimated(QWidget* parent = nullptr);
  ~TAnimated() override;

  const QPixmap& BitMap() const;
  void setBitMap(const QPixmap& picture);
  int FrameCount() const;
  void setFrameCount(int count);  // at least 1
  int Frame() const;
  void setFrame(int frame);
  int Interval() const;
  void setInterval(int milliseconds);
  bool Play() const;
  void setPlay(bool play);
  bool Reverse() const;
  void setReverse(bool reverse);
  bool Loop() const;
  void setLoop(bool loop);
  QColor TransparentColor() const;
  void setTransparentColor(const QColor& color);

 signals:
  void OnChangeFrame();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void createTimer();
  void freeTimer();
  void timerTick();

  struct Data;
  std::unique_ptr<Data> d;
};

// Makes a mouse click on the animation start or stop it.
void PlayOrStopOnClick(TAnimated* animation);

// The strip of the mailing windows' envelope (its flap opening and closing):
// kEnvelopeFrames frames of 32 x 32 on white.
inline constexpr int kEnvelopeFrames = 8;
QPixmap EnvelopeStrip();
// The strip of the mail-merge window's letter being written: kLetterFrames
// frames of 32 x 32 on white.
inline constexpr int kLetterFrames = 9;
QPixmap LetterStrip();
// A handset with rings growing around it, `frames` frames of 32 x 32.
QPixmap PhoneStrip(int frames);
// Two hands shaking (meetings), kHandsFrames frames.
inline constexpr int kHandsFrames = 4;
QPixmap HandsStrip();
// A check mark being drawn in a box (to-dos), kCheckFrames frames.
inline constexpr int kCheckFrames = 4;
QPixmap CheckStrip();
// The Reports window's printer feeding a sheet out: kPrinterFrames frames of
// 32 x 32 on white.
inline constexpr int kPrinterFrames = 8;
QPixmap PrinterStrip();
