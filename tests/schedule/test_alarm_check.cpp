// The main window's alarm check: which clock ticks scan (also when no tick
// lands on second 0), which alarms a scan finds (also across midnight), what
// holds a scan back until the next minute, that an error in one scan does not
// stop the next, View > Alarms, and switching alarms off for the run.
#include "contacts/AlarmCheck.h"

#include "DataFolder.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbGrid.h"
#include "schedule/Alarm.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Listing = std::vector<std::string>;

// Fixed dates; yesterday's rows test scans across midnight.
const QDate kToday(2024, 3, 4);
const QDate kYesterday(2024, 3, 3);
const char* const kContact = "ALBRIGHT2206205032060";

QDateTime at(const QDate& d, int h, int m, int s) { return QDateTime(d, QTime(h, m, s)); }

// One EVENT row to seed. An invalid alarmTime leaves AlarmTime unset.
struct EventRow {
  QDate date;
  QTime eventTime;
  const char* type;
  bool alarm;
  QTime alarmTime;   // invalid: blank
  bool completed;
};

// Today's alarms at 00:00:00, 00:00:01, 14:03:27 and 14:04:00; a completed
// one, one without alarm and one with a blank alarm time; two of yesterday.
const EventRow kRows[] = {
    {kToday, QTime(0, 0, 0), "CALL", true, QTime(0, 0, 0), false},
    {kToday, QTime(0, 30, 0), "CALL", true, QTime(0, 0, 1), false},
    {kToday, QTime(14, 10, 0), "MEETING", true, QTime(14, 3, 27), false},
    {kToday, QTime(14, 30, 0), "TO-DO", true, QTime(14, 4, 0), false},
    {kToday, QTime(10, 0, 0), "CALL", true, QTime(10, 0, 0), true},
    {kToday, QTime(9, 0, 0), "CALL", false, QTime(9, 0, 0), false},
    {kToday, QTime(8, 0, 0), "CALL", true, QTime(), false},
    {kYesterday, QTime(13, 0, 0), "CALL", true, QTime(13, 0, 0), false},
    {kYesterday, QTime(23, 59, 30), "CALL", true, QTime(23, 59, 30), false},
};

// The alarms a window lists, as "MM-dd HH:mm:ss" of date and alarm time.
Listing listed(TfrmAlarm& form) {
  // Walks the form's own cursor from first to end, so the cursor is left at eof.
  Listing out;
  dbe::Cursor& c = *form.tblEventAlarm;
  for (c.first(); !c.isEmpty() && !c.eof(); c.next()) {
    const QDate d = utility::dateOfDay(c.fieldByName("EventDate").asDate().day);
    const QTime t = QTime::fromMSecsSinceStartOfDay(c.fieldByName("AlarmTime").asTime().ms);
    out.push_back((d.toString(QStringLiteral("MM-dd ")) + t.toString(QStringLiteral("HH:mm:ss"))).toStdString());
  }
  return out;
}

// Each test seeds kRows, fixes the clock to `now` and shows the main window that the checks are
// given.
class AlarmCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString folder = testenv::makeDataFolder();
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    // Adds the main table password to the session before the database is opened.
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    db = &dbe::Session::instance().database("OMBRX");
    db->emptyTable(tables::kEvent);
    auto events = db->table(tables::kEvent);
    events->open();
    for (const EventRow& r : kRows) {
      events->append();
      events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(r.date)});
      events->fieldByName("EventTime").setAsTime(dbe::Time{r.eventTime.msecsSinceStartOfDay()});
      events->fieldByName("Recno").setAsString(kContact);
      events->fieldByName("Type").setAsString(r.type);
      events->fieldByName("Alarm").setAsBoolean(r.alarm);
      if (r.alarmTime.isValid()) events->fieldByName("AlarmTime").setAsTime(dbe::Time{r.alarmTime.msecsSinceStartOfDay()});
      events->fieldByName("Completed").setAsBoolean(r.completed);
      events->post();
    }
    common::SetClock([this] { return now; });
    main.show();
  }
  void TearDown() override { common::SetClock(nullptr); }

  // A check as the main window sets it up, on the main window's flags; every
  // alarm window it opens is listed and closed.
  std::unique_ptr<AlarmCheck> makeCheck() {
    // The flags are reset because one test can make several checks. The check is built on these
    // fixture fields, and DisablingAlarms expects `disabled` to change through the window.
    ready = true;
    checking = disabled = false;
    auto check = std::make_unique<AlarmCheck>(&main, ready, checking, disabled);
    check->prepareAlarmWindow = [this](TfrmAlarm& form) {
      // Runs once the alarm window is running its event loop. It records what the window lists,
      // runs onWindow, then closes the window if still open so the scan can return.
      QTimer::singleShot(0, &form, [this, &form] {
        windows.push_back(listed(form));
        if (onWindow) onWindow(form);
        if (form.isVisible()) form.reject();
      });
    };
    return check;
  }
  void tick(AlarmCheck& check, const QDateTime& t) {
    // Sets the clock first, because clockTick reads the time through the clock.
    now = t;
    check.clockTick();
  }

  dbe::Database* db = nullptr;
  QDateTime now = at(kToday, 12, 0, 0);
  QWidget main;
  bool ready = false, checking = false, disabled = false;
  std::vector<Listing> windows;
  std::function<void(TfrmAlarm&)> onWindow;
};

TEST_F(AlarmCheckTest, TicksScanOncePerNewMinuteAndFindTheDueAlarms) {
  struct Case {
    const char* name;
    std::vector<QDateTime> ticks;
    std::vector<Listing> windows;
  };
  const Listing upTo1403 = {"03-04 00:00:00", "03-04 00:00:01", "03-04 14:03:27"};
  // A first tick scans only on second 0. 14:03:00 finds 00:00:00 and 00:00:01, but not 14:03:27.
  // After that, the first tick of a new minute scans, so 14:04:02 also finds 14:03:27 and
  // 14:04:00. The 00:00:00 tick still finds yesterday's 23:59:30 but not its 13:00, and 00:01:00
  // no longer does. Completed rows, rows without an alarm and rows with a blank time are never
  // listed.
  const Case cases[] = {
      {"a first tick on second 0", {at(kToday, 14, 3, 0)}, {{"03-04 00:00:00", "03-04 00:00:01"}}},
      {"no tick on second 0", {at(kToday, 14, 2, 59), at(kToday, 14, 3, 30)}, {upTo1403}},
      {"ticks within one minute", {at(kToday, 14, 3, 1), at(kToday, 14, 3, 40)}, {}},
      {"one scan per minute",
       {at(kToday, 14, 3, 0), at(kToday, 14, 3, 1), at(kToday, 14, 3, 59), at(kToday, 14, 4, 2)},
       {{"03-04 00:00:00", "03-04 00:00:01"},
        {"03-04 00:00:00", "03-04 00:00:01", "03-04 14:03:27", "03-04 14:04:00"}}},
      {"midnight keeps the last minute of the day before",
       {at(kYesterday, 23, 59, 10), at(kToday, 0, 0, 0), at(kToday, 0, 1, 0)},
       {{"03-03 23:59:30", "03-04 00:00:00"}, {"03-04 00:00:00", "03-04 00:00:01"}}},
      {"a machine busy over midnight",
       {at(kYesterday, 23, 58, 50), at(kToday, 0, 1, 5)},
       {{"03-03 23:59:30", "03-04 00:00:00", "03-04 00:00:01"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.clear();
    auto check = makeCheck();
    for (const QDateTime& t : c.ticks) tick(*check, t);
    EXPECT_EQ(windows, c.windows);
    // The in-scan flag must be back to false after every scan.
    EXPECT_FALSE(check->checkingAlarms);
  }
}

TEST_F(AlarmCheckTest, HeldBackScansOpenTheWindowAtTheNextMinute) {
  bool editing = false;
  auto settings = db->table(tables::kSettings);
  settings->open();
  const auto setEnabled = [&](bool on) {
    settings->edit();
    settings->fieldByName("AlarmEnabled").setAsBoolean(on);
    settings->post();
  };
  struct Case {
    const char* name;
    std::function<void(AlarmCheck&, const std::function<void()>&)> whileHeldBack;
  };
  const Case cases[] = {
      {"a contact is being edited",
       [&](AlarmCheck&, const std::function<void()>& scan) {
         // The flag is on only while the held-back tick runs and off again at the next tick.
         editing = true;
         scan();
         editing = false;
       }},
      {"a dialog is in front of the main window",
       [&](AlarmCheck&, const std::function<void()>& scan) {
         QDialog other(&main);
         // The tick runs inside the dialog's exec, so the dialog is in front of the main window
         // during the scan.
         QTimer::singleShot(0, &other, [&] {
           scan();
           other.reject();
         });
         other.exec();
       }},
      {"the alarms are not ready",
       [&](AlarmCheck& check, const std::function<void()>& scan) {
         check.alarmsReady = false;
         scan();
         check.alarmsReady = true;
       }},
      {"alarms are switched off in the settings",
       [&](AlarmCheck&, const std::function<void()>& scan) {
         setEnabled(false);
         scan();
         setEnabled(true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.clear();
    auto check = makeCheck();
    // The check asks this callback, and reads AlarmEnabled from the settings cursor it is given.
    check->contactBeingEdited = [&] { return editing; };
    check->tblSettings = settings.get();
    // Second 59 is not second 0, so this first tick does not scan.
    tick(*check, at(kToday, 14, 3, 59));
    // 14:04 is a new minute, but the scan is held back; no window may open.
    c.whileHeldBack(*check, [&] { tick(*check, at(kToday, 14, 4, 10)); });
    EXPECT_TRUE(windows.empty());
    // The next minute scans, and it must open exactly one window.
    tick(*check, at(kToday, 14, 5, 10));
    EXPECT_EQ(windows.size(), 1u);
  }
}

TEST_F(AlarmCheckTest, AnErrorInOneScanDoesNotStopTheNext) {
  auto check = makeCheck();
  // The fixture's hook is kept so windows after the first are still recorded and closed.
  const auto show = check->prepareAlarmWindow;
  int opened = 0;
  check->prepareAlarmWindow = [&](TfrmAlarm& form) {
    // Only the first window throws; the test expects the scan to show the message and go on.
    if (++opened == 1) throw std::runtime_error("The screen fonts could not be read.");
    show(form);
  };
  // Queued for the error box, so it does not block the tick.
  ui::testing::setNextAnswer(ui::IdOk);
  tick(*check, at(kToday, 14, 3, 0));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("The screen fonts could not be read."));
  EXPECT_FALSE(check->checkingAlarms);
  tick(*check, at(kToday, 14, 4, 0));
  EXPECT_EQ(windows.size(), 1u);
}

TEST_F(AlarmCheckTest, ViewAlarmsListsTheWholeDayOrSaysThereIsNone) {
  auto check = makeCheck();
  // At 14:03:30, 14:04:00 is not due yet, but View > Alarms lists the whole day.
  now = at(kToday, 14, 3, 30);
  bool readyWhileOpen = true;
  onWindow = [&](TfrmAlarm& form) {
    // Records the flag while the window is open: it must be off then and on again afterwards.
    readyWhileOpen = check->alarmsReady;
    EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 4);
  };
  check->Alarms1Click();
  const std::vector<Listing> wholeDay = {{"03-04 00:00:00", "03-04 00:00:01", "03-04 14:03:27", "03-04 14:04:00"}};
  EXPECT_EQ(windows, wholeDay);
  EXPECT_FALSE(readyWhileOpen);
  EXPECT_TRUE(check->alarmsReady);

  // No alarm today: the window says so and closes by itself.
  db->emptyTable(tables::kEvent);
  // Without the hook, the form's own "no alarms" box is shown and the window closes by itself.
  check->prepareAlarmWindow = nullptr;
  ui::testing::setNextAnswer(ui::IdOk);
  check->Alarms1Click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("There are no alarms set for today."));
  EXPECT_TRUE(check->alarmsReady);
}

TEST_F(AlarmCheckTest, DisablingAlarmsStopsTheScansForTheRun) {
  // No keeps the scans going, so all three ticks open a window. Yes stops them after the first and
  // sets the fixture's `disabled`.
  for (const int answer : {ui::IdNo, ui::IdYes}) {
    SCOPED_TRACE(answer == ui::IdYes ? "Yes" : "No");
    windows.clear();
    auto check = makeCheck();
    onWindow = [&](TfrmAlarm& form) {
      ui::testing::setNextAnswer(answer);
      form.btDisable->click();
      EXPECT_FALSE(form.isVisible());
    };
    tick(*check, at(kToday, 14, 3, 0));
    // Cleared so later windows are only recorded and closed.
    onWindow = nullptr;
    tick(*check, at(kToday, 14, 4, 0));
    tick(*check, at(kToday, 15, 0, 0));
    EXPECT_EQ(disabled, answer == ui::IdYes);
    EXPECT_EQ(windows.size(), answer == ui::IdYes ? 1u : 3u);
  }
}

TEST_F(AlarmCheckTest, TheWindowHandsContactAndEventToTheMainWindow) {
  auto check = makeCheck();
  std::vector<std::string> handed;
  check->gotoContact = [&](const QString& db, const QString& recno) {
    handed.push_back(("contact " + db + " " + recno).toStdString());
  };
  // Both callbacks are set on the check, and the window it opens must hand over through them.
  check->openEvent = [&](QWidget*, const QDate& d, const QTime& t, const QString& recno, const QString& type) {
    handed.push_back(("event " + d.toString(Qt::ISODate) + " " + t.toString() + " " + recno + " " + type).toStdString());
  };
  onWindow = [&](TfrmAlarm& form) {
    // Selects the 14:03:27 MEETING row. The goto-event click leaves the window open, and goto
    // contact closes it.
    ASSERT_TRUE(form.tblEventAlarm->locate("AlarmTime", {dbe::Time{QTime(14, 3, 27).msecsSinceStartOfDay()}}));
    form.btGotoEvent->click();
    form.btGotoContact->click();
    EXPECT_FALSE(form.isVisible());
  };
  now = at(kToday, 14, 3, 30);
  // Run directly rather than through a tick. It is expected to return true here, where due alarms
  // exist.
  EXPECT_TRUE(check->CheckForAlarms());
  const std::vector<std::string> want = {"event 2024-03-04 14:10:00 ALBRIGHT2206205032060 MEETING",
                                         "contact FITNESS ALBRIGHT2206205032060"};
  EXPECT_EQ(handed, want);
}

}  // namespace
