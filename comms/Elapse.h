#pragma once
// The call timer: the small long-lived window that times a telephone call
// while the user talks, takes a note, and on Finish records the call as a
// completed CALL event of the call's contact. It is made once at start-up,
// kept hidden until a call is timed and shown modelessly on top of the main
// window, so the user can go on working; while it is visible a call is in
// progress and no other call may start.
//
// A call reaches it through the call state of comms/Dial.h (whose call, the
// result, the number dialled) and three steps of the caller:
// startTheClockNow when the connection is made, initializeElapsedTimer for
// the main window's current contact, then show().
//
// Counting: every second (while not paused) the seconds since the last tick
// are added; paused time is never counted, and a call over midnight counts
// its real time.
//
// Finish records one CALL row (EventDate the day the call started, the first
// free second from its start, ElapsedTime, Where the number and the phone's
// description or "Incoming call", Status the result, Completed, Summary from
// callSummary, else the note's first line, else "SUCCESS hh:mm:ss" and the
// like, Memo the note) and, unless the call was incoming, stamps DateAttempt
// (and DateCall for a successful call) on the call's contact, which need not
// be the one on screen. A CALL row that cannot be posted is reported and the
// call goes on; a contact that cannot be stamped after the row was posted is
// reported and the call ends.
#include "schedule/Complete.h"

#include <QDateTime>
#include <QDialog>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;
class TAnimated;
class ContactScreen;
namespace ui::data {
class DataSource;
}

// What the call timer takes from the main window.
struct ElapseHandovers {
  // The contact cursor (its current contact is the one a call is prepared
  // for), CurrentDB, switching the logical database and going to a contact
  // ("Contact").
  MarkDoneHandovers markDone;
  // The main window's event cursor (a detail of its contact cursor) and its
  // data source; the event grid's cursor is refreshed after a call.
  dbe::Cursor* tblEvent = nullptr;
  ui::data::DataSource* dsEvent = nullptr;
  std::function<void()> refreshEventGrid;
  // The main window holds unsaved edits of its contact (its Save is enabled).
  std::function<bool()> contactBeingEdited;
  // The main window's notebook on the screen, where the shrunk timer goes.
  std::function<QRect()> notebookFrame;
  // Applies the screen fonts and the hint setting to the window.
  std::function<void(QWidget*)> applyFonts;
  bool animations = false;
};

class TfrmElapse : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmElapse(QWidget* parent = nullptr);
  ~TfrmElapse() override;

  ElapseHandovers handovers;

  // ---- the call ----
  int64_t ElapsedTotal = 0;        // seconds counted
  bool ElapseNoteVisible = false;  // the note is shown
  bool ElapseClockArmed = false;   // ticks count (set when the window is activated)
  QDateTime callStart;             // from where the next tick measures
  QDateTime startTime;             // the call's start, shown as "Start Time"
  QDateTime startDate;             // the day and time the call started
  QString callDB;                  // the logical database of the call's contact
  QString callSummary;             // the recorded call's Summary when set
  bool closeConfirmed = false;
  QRect savedBounds;

  // ---- components ----
  QWidget* Panel1;
  QWidget* Panel3;
  QLabel *lblContact, *lblCompany, *lblDB;
  QLabel *pnlStarting, *pnlCurrentTime, *pnlClock;
  QLabel* lblStartTime;
  TAnimated* anClock1;
  QPushButton *btCancel, *btReset, *btNote, *btFinish, *btPause, *btStart, *btShrink, *btContact;
  QPlainTextEdit* memElapse;
  QWidget* pnlShrink;
  QLabel* lblClockShrink;
  QPushButton* btRestore;
  QTimer* tiClock;

  // ---- what callers use ----
  void startTheClockNow();
  void initializeElapsedTimer();
  void msgElapsedActive();
  // Ends the call, recording it when `record`; true when the call ended
  // (false: the CALL row could not be posted and the call goes on).
  bool closedown(bool record, bool closeWindow);
  void resizeForm();
  bool queryCloseConfirm();

  // ---- handlers ----
  void FormShow();
  void FormActivate();
  void tiClockTimer();
  void btStartClick();
  void btPauseClick();
  void btResetClick();
  void btNoteClick();
  void btShrinkClick();
  void btRestoreClick();
  void btContactClick();
  void btCancelClick();
  void btFinishClick();
  void SpellCheck1Click();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stayOnTop(bool on);
  void playAnimation();
  void openQuickPick(bool atClick, QPoint at);
  bool recordCall();
  void stampContact();
  bool restyling_ = false;
};

// The call timer while it exists.
TfrmElapse* frmElapse();

// The timer's hand-overs from the main window.
ElapseHandovers ElapseHandoversFor(ContactScreen& main);
