#pragma once
// The alarm window: today's open events whose alarm is due (or, with
// allOfToday, every alarm of the day), the alarm sound, and snoozing,
// clearing, switching alarms off for the run, going to an alarm's contact or
// opening its event.
//
// An alarm is due when its EVENT.DB row has Alarm true, Completed not true, a
// non-blank AlarmTime and EventDate today with AlarmTime from 00:00:00 up to
// now. SetAlarmRange puts exactly that on a cursor; the main window's clock
// scan (contacts/AlarmCheck.h) uses it too, so the scan and the window agree
// on which alarms are due.
//
// Where the window reaches into the main window it calls the hand-overs
// below; the opener sets them. Each may be left empty.
#include "platform/ui/Help.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QDate;
class QEvent;
class QHideEvent;
class QMouseEvent;
class QPushButton;
class QShowEvent;
class QTime;
class TAnimated;
namespace dbe {
class NameHold;
class Cursor;
}
namespace ui::data {
class DataSource;
class DbGrid;
}  // namespace ui::data

// The filter of due alarms on EVENT.DB.
extern const char* const kDueAlarmFilter;

// Index iAlarmDateTime, the due-alarm filter and the range of due alarms on an
// open or closed EVENT.DB cursor (an open one goes to its first due alarm):
// from (today, 00:00:00) - or from `carriedFrom` when it lies on the day
// before - up to (today, now), or up to (today, 23:59:59.999) when
// `allOfToday`. `now` gives "today".
void SetAlarmRange(dbe::Cursor& events, const QDateTime& now, bool allOfToday, const QDateTime& carriedFrom);

class TfrmAlarm : public QDialog {
  Q_OBJECT
 public:
  // The window's cursor is on EVENT.DB of the alias OMBRX.
  explicit TfrmAlarm(QWidget* parent = nullptr);
  ~TfrmAlarm() override;

  // ---- inputs ----
  // List the alarms up to 23:59:59 instead of up to now.
  bool allOfToday = false;
  // A moment of the day before: the list also shows that day's alarms from
  // then to 23:59:59. The first clock scan after midnight sets it, so alarms
  // of the day's last minute are not lost. Invalid: today's alarms only.
  QDateTime carriedFrom;

  // ---- hand-overs to the main window ----
  // "Go to contact": make `db` the current logical database when it is not
  // (leave the current one, enter `db`, switch the main window to it) and
  // show the contact `recno`. Called before the window closes.
  std::function<void(const QString& db, const QString& recno)> gotoContact;
  // "Go to event": open the event editor, owned by `owner`, modally on the
  // event's key; return when it is closed. The window's maker gives it.
  std::function<void(QWidget* owner, const QDate& eventDate, const QTime& eventTime, const QString& recno,
                     const QString& type)>
      openEvent;
  // "Disable alarm" answered Yes: no alarm scan for the rest of the run.
  std::function<void()> disableAlarms;
  // Help: the help topic of a context number.
  std::function<void(int context)> showHelp = ui::HelpService::showContext;

  // ---- settings of the settings file's [Alarm] section, read on showing ----
  bool continuousSound = true;   // QCont: the sound repeats until stopped
  QString soundFile;             // File: the wave file to play
  // Why the sound file was last not played, as said to the user: the same
  // reason is said once a run.
  static QString soundProblemSaid;

  // ---- components ----
  std::unique_ptr<dbe::Cursor> tblEventAlarm;
  ui::data::DataSource* dsEventAlarm;
  TAnimated* anAlarm;
  ui::data::DbGrid* wwDBGrid1;
  QPushButton* btClearAll;
  QPushButton* btSnooze;
  QPushButton* btClear;
  QPushButton* btSnoozeAll;
  QPushButton* btGotoContact;
  QPushButton* btGotoEvent;
  QPushButton* btClose;
  QPushButton* btDisable;
  QPushButton* btHelp;

  // Moves an alarm on: `minutes` > 0 adds them to `time` (whole seconds);
  // false, with nothing changed, when that would pass midnight. `days` > 0
  // adds them to `date`.
  static bool addDaysMinutes(int days, int minutes, QTime& time, QDate& date);

 public slots:
  void FormShow();
  void readAlarmSetting();
  void playAlarmSound();
  void btSnoozeClick();
  void btSnoozeAllClick();
  void btClearClick();
  void btClearAllClick();
  void btDisableClick();
  void btGotoContactClick();
  void btGotoEventClick();
  void btHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stopSound();
  void snoozeCurrent(int days, int minutes);
  void refreshList();
  void closeWhenEmpty();
  // True when the alarm under the cursor is gone (another program deleted
  // it, or its database): the list is read again, and the window closes when
  // no alarm is left in it.
  bool rowGone();
  // True when the alarm under the cursor goes with its database, which
  // another program is deleting: said (`what` the box begins with), and
  // nothing is to be done with the row. Otherwise false, with that database
  // held for writing in `hold` (the deletion waits for it meanwhile).
  bool goesWithItsDatabase(const char* what, std::unique_ptr<dbe::NameHold>& hold);
  void setListEnabled(bool on);
  void loadTypePictures();
};
