/*
 * Turns the main window's clock ticks into at most one alarm scan per minute. A scan, guarded by
 * checkingAlarms, checks the front window and AlarmEnabled, asks EVENT.DB through SetAlarmRange
 * for due rows, and opens a modal TfrmAlarm. Cursors come from the main window when set and open;
 * otherwise they are opened here on first use. clockTick records carriedFrom_ when midnight
 * passes, and the next scan that gets past the front-window and enabled checks uses it and clears
 * it.
 */
#include "contacts/AlarmCheck.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "schedule/Alarm.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// Clears a flag when the scope ends, however it ends.
struct ClearOnExit {
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

// The minute a moment falls in, comparable across days.
qint64 minuteOf(const QDateTime& t) {
  // Minutes counted from the start of the Julian day count. Example: 23:59 on day J gives J * 1440
  // + 1439 and 00:00 on day J + 1 gives (J + 1) * 1440, one apart.
  return qint64(t.date().toJulianDay()) * 24 * 60 + t.time().hour() * 60 + t.time().minute();
}

}  // namespace

QString ClockText(const QDateTime& now) { return now.time().toString(utility::LongTimeFormat()); }

AlarmCheck::AlarmCheck(QWidget* mainWindow)
    : AlarmCheck(mainWindow, ownReady_, ownChecking_, ownDisabled_) {}

AlarmCheck::AlarmCheck(QWidget* mainWindow, bool& ready, bool& checking, bool& disabled)
    : alarmsReady(ready), checkingAlarms(checking), alarmsDisabled(disabled), main_(mainWindow) {}

AlarmCheck::~AlarmCheck() = default;

void AlarmCheck::closeTables() {
  ownEvents_.reset();
  ownSettings_.reset();
}

void AlarmCheck::clockTick() {
  const QDateTime now = common::Now();
  // With no earlier tick, only second 0 scans; afterwards any change of minute does. Example:
  // ticks at 10:04:59 and 10:05:01 scan at 10:05:01.
  bool scan = now.time().second() == 0;
  if (lastTick_.isValid()) {
    scan = minuteOf(now) != minuteOf(lastTick_);
    // Midnight passed since the tick before: the rest of the day before,
    // from that tick's minute on, is owed to the next scan that runs.
    if (lastTick_.date().addDays(1) == now.date())
      carriedFrom_ = QDateTime(lastTick_.date(), QTime(lastTick_.time().hour(), lastTick_.time().minute()));
  }
  lastTick_ = now;
  if (scan) CheckForAlarms();
}

bool AlarmCheck::CheckForAlarms() {
  // Not ready or editing also resets checkingAlarms, even when it was set.
  if (!alarmsReady || (contactBeingEdited && contactBeingEdited())) {
    checkingAlarms = false;
    return false;
  }
  if (checkingAlarms) return false;   // a scan or its alarm window is still running
  checkingAlarms = true;
  const ClearOnExit clear{checkingAlarms};
  try {
    const bool inFront = mainWindowInFront ? mainWindowInFront() : [this] {
      if (QApplication::activeModalWidget()) return false;
      const QWidget* active = QApplication::activeWindow();
      return !active || (main_ && active == main_->window());
    }();
    if (!inFront || alarmsDisabled || !alarmEnabled()) return false;
    const QDateTime now = common::Now();
    // A carry is used only on the day right after it; otherwise it is dropped.
    const QDateTime carried =
        carriedFrom_.isValid() && carriedFrom_.date().addDays(1) == now.date() ? carriedFrom_ : QDateTime();
    const bool due = dueAlarmExists(now, carried);
    carriedFrom_ = QDateTime();
    if (!due) return false;
    showAlarmWindow(false, carried);
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
  } catch (...) {
    ui::showUnknownException();
  }
  return false;
}

bool AlarmCheck::alarmEnabled() {
  dbe::Cursor* settings = tblSettings && tblSettings->isOpen() ? tblSettings : nullptr;
  if (!settings) {
    // The check's own settings cursor is refreshed at each scan, so a change to AlarmEnabled is
    // seen; an empty table means off.
    if (!ownSettings_) {
      ownSettings_ = dbe::Session::instance().database(globals::kAlias).table(tables::kSettings);
      ownSettings_->open();
    } else {
      ownSettings_->refresh();
    }
    settings = ownSettings_.get();
  }
  return !settings->isEmpty() && settings->fieldByName("AlarmEnabled").asBoolean();
}

bool AlarmCheck::dueAlarmExists(const QDateTime& now, const QDateTime& carriedFrom) {
  dbe::Cursor* events = tblEventAlarm && tblEventAlarm->isOpen() ? tblEventAlarm : nullptr;
  if (!events) {
    if (!ownEvents_) {
      ownEvents_ = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
      ownEvents_->open();
    }
    events = ownEvents_.get();
  }
  // Range and filter leave only due alarms, so the first row answers.
  events->disableControls();
  struct Enable {
    dbe::Cursor* c;
    ~Enable() { c->enableControls(); }
  } enable{events};
  SetAlarmRange(*events, now, false, carriedFrom);
  return !events->isEmpty();
}

void AlarmCheck::showAlarmWindow(bool allOfToday, const QDateTime& carriedFrom) {
  // Held by a guard: the owner may go away while the window is open.
  QPointer<TfrmAlarm> form = new TfrmAlarm(main_);
  struct Free {
    QPointer<TfrmAlarm>& f;
    // Deletes the window only if it still exists.
    ~Free() { delete f.data(); }
  } free{form};
  form->allOfToday = allOfToday;
  form->carriedFrom = carriedFrom;
  form->gotoContact = gotoContact;
  form->openEvent = openEvent;
  form->showHelp = showHelp;
  form->disableAlarms = [this] { alarmsDisabled = true; };
  if (prepareAlarmWindow) prepareAlarmWindow(*form);
  form->exec();
}

void AlarmCheck::Alarms1Click() {
  alarmsReady = false;
  struct Ready {
    bool& flag;
    // alarmsReady is set to true on exit whatever it was before the call.
    ~Ready() { flag = true; }
  } ready{alarmsReady};
  try {
    showAlarmWindow(true, QDateTime());
  } catch (const std::exception& e) {
    ui::showException(e);
  } catch (...) {
    ui::showUnknownException();
  }
}
