#pragma once
// The main window's alarm check: once a minute, driven by the main window's
// 1000 ms clock, it looks in EVENT.DB for an alarm of today that has fallen
// due and then opens the alarm window (schedule/Alarm.h); View > Alarms opens
// that window for the whole day.
//
// How the main window uses it:
// - creates one AlarmCheck with itself as the owner of the alarm windows and
//   its own alarm flags, sets tblEventAlarm, tblSettings and the hand-overs
//   below;
// - calls clockTick() from every tick of its clock (after showing the time,
//   ClockText) and Alarms1Click() from the menu item View > Alarms;
// - keeps alarmsReady as the rules of the contact screen say (false until its
//   tables are open, while the menu's alarm window is open, after the Exit
//   button), and calls closeTables() when it closes its tables.
//
// A scan runs on the first tick of every new minute, so a minute whose
// second 0 saw no tick (a busy machine) is still scanned. It is skipped,
// silently, while alarms are not ready, a contact is being edited, another
// window or dialog is in front of the main window, alarms were switched off
// for the run, or SETTINGS.DB AlarmEnabled is false; the next minute's scan
// tries again. An error during a scan shows the standard exception box and
// the scans go on. The first scan after midnight also covers the rest of the
// day before from the minute of the last tick before midnight, so alarms of
// 23:59:01 to 23:59:59 are not lost.
#include "platform/ui/Help.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QDate;
class QTime;
class QWidget;
class TfrmAlarm;
namespace dbe {
class Cursor;
}

// The clock panel's text: the time in the long time format.
QString ClockText(const QDateTime& now);

class AlarmCheck {
  // Storage of the flags when the owner keeps none of its own.
  bool ownReady_ = false, ownChecking_ = false, ownDisabled_ = false;

 public:
  // The flags live here.
  explicit AlarmCheck(QWidget* mainWindow);
  // The flags are the main window's own public fields.
  AlarmCheck(QWidget* mainWindow, bool& alarmsReady, bool& checkingAlarms, bool& alarmsDisabled);
  ~AlarmCheck();
  AlarmCheck(const AlarmCheck&) = delete;
  AlarmCheck& operator=(const AlarmCheck&) = delete;

  // ---- the main window's alarm flags ----
  bool& alarmsReady;      // a scan may run
  bool& checkingAlarms;   // a scan (or its alarm window) is running
  bool& alarmsDisabled;   // switched off in the alarm window; stays so for the run

  // The main window's EVENT.DB cursor for the scan (its index, range and
  // filter are set at every scan). When it is not set the check opens a
  // cursor of its own.
  dbe::Cursor* tblEventAlarm = nullptr;
  // The main window's SETTINGS.DB cursor; its row's AlarmEnabled is read at
  // every scan. When it is not set (or not open) the check reads the row
  // through a cursor of its own.
  dbe::Cursor* tblSettings = nullptr;

  // ---- hand-overs to the main window ----
  // True while a contact is being edited or inserted (no scan then).
  std::function<bool()> contactBeingEdited;
  // True when the main window is the active window. Left empty: true unless
  // a modal window is open or another window of the program is active.
  std::function<bool()> mainWindowInFront;
  // Prepares each alarm window before it is shown (the screen fonts and the
  // show-hints switch of the main window).
  std::function<void(TfrmAlarm&)> prepareAlarmWindow;
  // Passed on to the alarm window (see TfrmAlarm): going to a contact,
  // opening the event editor on an event, showing a help topic. Switching
  // alarms off sets alarmsDisabled here.
  std::function<void(const QString& db, const QString& recno)> gotoContact;
  std::function<void(QWidget* owner, const QDate& eventDate, const QTime& eventTime, const QString& recno,
                     const QString& type)>
      openEvent;
  std::function<void(int context)> showHelp = ui::HelpService::showContext;

  // Every tick of the main window's clock: scans when the tick falls in
  // another minute than the tick before (the first tick scans on second 0).
  void clockTick();
  // The scan (normally through clockTick). True when it showed the alarm window.
  bool CheckForAlarms();
  // View > Alarms: the alarm window for every alarm of today; no scan starts
  // while it is open.
  void Alarms1Click();
  // Closes the check's own cursors; the next scan opens them again.
  void closeTables();

 private:
  bool alarmEnabled();
  bool dueAlarmExists(const QDateTime& now, const QDateTime& carriedFrom);
  void showAlarmWindow(bool allOfToday, const QDateTime& carriedFrom);

  QWidget* main_;
  std::unique_ptr<dbe::Cursor> ownEvents_;
  std::unique_ptr<dbe::Cursor> ownSettings_;
  QDateTime lastTick_;      // the tick before
  QDateTime carriedFrom_;   // the day before, from the minute of its last tick: owed to the next scan
};
