#pragma once
// The time picker: a 24-hour bar to click or drag on, a time entry and a
// button with a running clock, opened below the time combo that asked.
#include <QDialog>
#include <QTime>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class PickerCombo;
class SpinButton;
namespace ui {
class TimeEntry;
}

class TfrmTimePopup : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTimePopup(QWidget* parent = nullptr);

  // Result: true only when the user accepted the time.
  bool okPressed = false;

  // Puts `time` into the entry; an invalid time (blank) puts the current time.
  void settime(const QTime& time);
  QTime returnedTime() const;
  // The time typed when the text reads as one, else the time held.
  QTime shownTime() const;

  // The bar's label of `hour` (0-23), in the run's time format.
  static QString hourLabel(int hour);
  // Bar geometry, in the bar picture's pixels: one pixel is three minutes.
  static int TimetoX(int hour, int minute);
  static void Xtotime(int x, int& hour, int& minute);
  // Rounds a minute that is a multiple of 3 to the 5-minute mark the bar
  // shows; 60 carries into the next hour, and hour 24 wraps to 0.
  static void adjustTo5Minutes(int& hour, int& minute);
  // Moves both pointers to x (nothing when x is off the bar) and, when asked,
  // sets the entry to the time at x.
  void drawPointer(int x, bool setTime);

  QLabel* Image1;
  QLabel* imTop;
  QLabel* imBot;
  QLabel* Image2;
  QLabel* Image3;
  ui::TimeEntry* ovcTime;
  SpinButton* OvcFourWaySpinner1;
  QToolButton* sbNow;
  QPushButton* btOK;
  QPushButton* btCancel;
  QTimer* Timer1;

 public slots:
  void FormShow();
  void ovcTimeChange();
  void sbNowClick();
  void Timer1Timer();
  void btOKClick();
  void btCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Image1MouseDown(int x);
  void Image1MouseMove(int x);
  void Image1MouseUp();
  bool FormKeyDown(QKeyEvent* event);
  void stepTime(int minutes);

  // A mouse button went down on the bar and has not come up yet.
  bool draggingPointer = false;
};

// Opens the time window below the combo on the field's time (or the time its
// text holds, or now) and stores the accepted time into the field (when it
// differs from the time shown at opening, or the field was blank) or else
// into the text, in the long time format. True when a time was accepted. A
// text that is not a time is reported (what is wrong and how to type a time,
// as every time box says it) and nothing is opened.
bool PickTimeForCombo(PickerCombo& combo);
