// The calendar screen's active side: moving events by drag and drop on the
// day and month pages, scheduling new events and opening existing ones.
// Drags are driven through the screen's drag-over and drop operations, with
// the stepping timer's ticks called directly.
#include "CalendarFixture.h"

#include "Modal.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Addevent.h"
#include "schedule/Calpick1.h"
#include "schedule/Picklist.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

namespace {

// One call of the openEvent handover, recorded in place of opening an event editor.
struct Opened {
  QDate date;
  QTime time;
  QString recno, type;
};

struct CalendarMovesTest : CalendarTest {
  void SetUp() override {
    CalendarTest::SetUp();
    settings = dbe::Session::instance().database("OMBRX").table("SETTINGS.DB");
    settings->open();
  }
  // Opens the screen with its handovers replaced. The current contact is always Ann, defaults are
  // read from SETTINGS.DB, and opening an event only records it and then runs whileOpen. whileOpen
  // lets a test change the table while the event is "open".
  std::unique_ptr<TfrmShowCals> screen() {
    auto w = open();
    w->handovers.currentContactRecno = [] { return QString::fromLatin1(kAnn); };
    w->handovers.tblSettings = settings.get();
    w->handovers.openEvent = [this](QWidget*, const QDate& d, const QTime& t, const QString& r, const QString& k) {
      opened.append({d, t, r, k});
      if (whileOpen) whileOpen();
    };
    return w;
  }
  // A drag of the slot's events to another slot, having left the slot first.
  static void dragSlot(TfrmShowCals& w, int from, int to, bool leave = true) {
    clickSlot(w, from);
    w.dragBegins(w.Edit[from]);
    // Passing over the next slot first makes a drop back on the starting slot count as a move.
    // With leave false the drag never leaves its slot.
    if (leave) w.Edit1DragOver(w.Edit[from + 1]);
    w.Edit1DragOver(w.Edit[to]);
    w.Edit1DragDrop(w.Edit[to]);
    w.endDrag();
  }
  // Owned by the fixture for the screen's whole life; the screen is only handed its pointer.
  std::unique_ptr<dbe::Cursor> settings;
  QList<Opened> opened;
  std::function<void()> whileOpen;
};

const QDate kDay(2025, 3, 11);

}  // namespace

TEST_F(CalendarMovesTest, DayPageMovesTheTickedEventsOfTheDraggedSlot) {
  struct Case {
    const char* what;
    QList<Ev> events;   // Ann's call at 09:10 first
    int to;
    bool leave;
    QTime time, alarm;
  };
  // The call at 09:10 sits in slot 38 (09:15), which every case drags. Moved to 14:00, it keeps
  // its 10-minute alarm lead: 14:00 gives 13:50. If 14:00 is taken, it goes one second later, to
  // 14:00:01 with alarm 13:50:01. Dropped back on slot 38 after leaving, it snaps to the slot's
  // 09:15. If it never left the slot, nothing moves and the alarm stays empty.
  const Case cases[] = {
      {"to 14:00", {{kDay, QTime(9, 10), "CALL", 15, kAnn, false, "", 10}}, 57, true, QTime(14, 0), QTime(13, 50)},
      {"a call there already",
       {{kDay, QTime(9, 10), "CALL", 15, kAnn, false, "", 10}, {kDay, QTime(14, 0), "CALL", 15, kAnn}},
       57, true, QTime(14, 0, 1), QTime(13, 50, 1)},
      {"back on itself", {{kDay, QTime(9, 10), "CALL", 15, kAnn, false, "", 10}}, 38, true, QTime(9, 15),
       QTime(9, 5)},
      {"never left", {{kDay, QTime(9, 10), "CALL", 15, kAnn, false, "", 10}}, 38, false, QTime(9, 10), QTime()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses a day one week later. Rows from earlier cases are not removed, so this keeps
    // them off this case's day.
    const QDate day = kDay.addDays(7 * n++);
    for (Ev e : c.events) {
      e.date = day;
      add(e);
    }
    auto w = screen();
    showDay(*w, day);
    dragSlot(*w, 38, c.to, c.leave);
    const QList<Row> rows = rowsOf(kAnn);
    // The moved row is found by its expected date and time. If the move did not happen, no row
    // matches and the assert ends the case.
    const auto moved = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.date == day && r.time == c.time; });
    ASSERT_NE(moved, rows.end());
    EXPECT_EQ(moved->alarm, c.alarm);
    EXPECT_EQ(w->shownDate(), day);
    // The slot dropped on is listed.
    EXPECT_TRUE(items(w->PickListDay).join(' ').contains(QLocale().toString(c.time, QLocale::ShortFormat)));
  }
}

TEST_F(CalendarMovesTest, OnlyTheTickedItemMovesAndNothingToMoveSaysSo) {
  add({kDay, QTime(9, 0), "CALL"});
  add({kDay, QTime(9, 0), "MEETING", 15, kBob});
  auto w = screen();
  showDay(*w, kDay);
  // Slot 37 (09:00) lists Ann's call and Bob's meeting. Unticking the first leaves only the
  // meeting to move, to slot 45 at 11:00.
  clickSlot(*w, 37);
  ASSERT_EQ(w->PickListDay->count(), 2);
  w->PickListDay->item(0)->setSelected(false);   // the call stays
  w->dragBegins(w->Edit[37]);
  w->Edit1DragOver(w->Edit[45]);
  w->Edit1DragDrop(w->Edit[45]);
  w->endDrag();
  EXPECT_EQ(rowsOf(kAnn)[0].time, QTime(9, 0));
  EXPECT_EQ(rowsOf(kBob)[0].time, QTime(11, 0));

  // An empty slot with no listed events has nothing to move.
  clickSlot(*w, 20);
  // Slot 20 is empty, so the drop on slot 21 shows a message box instead of moving anything. The
  // box's OK answer is queued before the drop.
  w->dragBegins(w->Edit[20]);
  w->Edit1DragOver(w->Edit[21]);
  ui::testing::setNextAnswer(ui::IdOk);
  w->Edit1DragDrop(w->Edit[21]);
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "No events to move");
  w->endDrag();

  // Dropped on the small calendar: a warning, and nothing moves.
  clickSlot(*w, 37);
  w->dragBegins(w->Edit[37]);
  // Dragging over the small calendar and dropping there is refused with a warning. The day list is
  // empty afterwards.
  w->Label1DragOver(w->KingCalendar1, w->KingCalendar1->mapToGlobal(QPoint(5, 5)));
  ui::testing::setNextAnswer(ui::IdOk);
  w->Panel1DragDrop(w->KingCalendar1);
  w->endDrag();
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith("Event(s) not rescheduled."));
  EXPECT_EQ(rowsOf(kAnn)[0].time, QTime(9, 0));
  EXPECT_EQ(w->PickListDay->count(), 0);
}

TEST_F(CalendarMovesTest, HeldOutsideTheSlotsTheDragSteps) {
  add({kDay, QTime(9, 0), "CALL", 15, kAnn, false, "", 5});
  auto w = screen();
  showDay(*w, kDay);
  clickSlot(*w, 37);
  w->dragBegins(w->Edit[37]);
  // The zones give the day grid's left and top edges and its size. The points below lie one pixel
  // outside each edge, or inside the grid.
  const TfrmShowCals::DragZones z = w->dragZones();
  struct Zone {
    QPoint at;
    TfrmShowCals::DragMode mode;
    int interval;   // 0: the timer is off
  };
  // Left and right of the grid step a day every 800 ms, and above and below scroll every 200 ms.
  // Inside the grid the timer is stopped.
  const Zone zones[] = {
      {{z.L - 1, z.T + 10}, TfrmShowCals::dmPrevDay, 800},
      {{z.L + z.dayWidth, z.T + 10}, TfrmShowCals::dmNextDay, 800},
      {{z.L + 5, z.T - 1}, TfrmShowCals::dmScrollUp, 200},
      {{z.L + 5, z.T + z.dayHeight}, TfrmShowCals::dmScrollDown, 200},
      {{z.L + 5, z.T + 5}, TfrmShowCals::dmNoneDay, 0},
  };
  for (const Zone& zone : zones) {
    w->Label1DragOver(w->KLFull, zone.at);
    EXPECT_EQ(w->dragMode(), zone.mode);
    EXPECT_EQ(w->Timer1->isActive(), zone.interval > 0);
    if (zone.interval) {
      EXPECT_EQ(w->Timer1->interval(), zone.interval);
    }
  }
  // Having been held outside the slots counts as having left the starting slot.
  EXPECT_TRUE(w->draggedAway());
  // Held left of the slots: each tick steps back a day, and the drop lands there.
  w->Label1DragOver(w->KLFull, zones[0].at);
  // The ticks are called directly. Two ticks from kDay show kDay minus 2 days on both the page and
  // the small calendar.
  w->Timer1Timer();
  w->Timer1Timer();
  EXPECT_EQ(w->shownDate(), kDay.addDays(-2));
  EXPECT_EQ(w->KingCalendar1->date(), kDay.addDays(-2));
  // Coming back over a slot stops the stepping, and the drop lands on that slot of the day now
  // shown. With the 5-minute lead, 14:00 gives an alarm of 13:55.
  w->Edit1DragOver(w->Edit[57]);
  EXPECT_EQ(w->dragMode(), TfrmShowCals::dmNoneDay);
  w->Edit1DragDrop(w->Edit[57]);
  w->endDrag();
  EXPECT_EQ(rowsOf(kAnn)[0].date, kDay.addDays(-2));
  EXPECT_EQ(rowsOf(kAnn)[0].time, QTime(14, 0));
  EXPECT_EQ(rowsOf(kAnn)[0].alarm, QTime(13, 55));
}

TEST_F(CalendarMovesTest, MonthPageMovesTheTickedEventsToTheDayDroppedOn) {
  add({kDay, QTime(9, 0), "CALL"});
  add({kDay, QTime(10, 0), "MEETING"});
  add({kDay, QTime(11, 0), "TO-DO"});
  add({QDate(2025, 3, 20), QTime(9, 0), "CALL"});   // taken: the moved call goes one second on
  add({kDay, QTime(12, 0), "LETTER", 15, kBob});
  auto w = screen();
  // On the month page, clicking kDay on the big calendar lists its four events: three of Ann's and
  // Bob's letter.
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vMonth);
  w->KingCalendar2->setDate(kDay);
  w->KingCalendar2Click();
  ASSERT_EQ(w->PickList1->count(), 4);
  // Ticks the first two listed items; unticked items stay where they are.
  w->PickList1->item(0)->setSelected(true);   // the to-do and Bob's letter stay
  w->PickList1->item(1)->setSelected(true);
  w->dragBegins(w->PickList1);
  w->KingCalendar2DragOver();
  // On 20 March, 09:00 is already taken, so the moved call goes to 09:00:01. Ann's rows are then
  // checked as the to-do, the old call, the moved call and the meeting. The page follows the drop
  // date and lists its three events.
  w->KingCalendar2DroppedCell(QDate(2025, 3, 20));
  w->endDrag();
  QList<Row> ann = rowsOf(kAnn);
  ASSERT_EQ(ann.size(), 4);
  EXPECT_EQ(ann[0].date, kDay);   // the to-do, unticked
  EXPECT_EQ(ann[0].type, "TO-DO");
  EXPECT_EQ(ann[1].date, QDate(2025, 3, 20));
  EXPECT_EQ(ann[1].time, QTime(9, 0));
  EXPECT_EQ(ann[2].time, QTime(9, 0, 1));
  EXPECT_EQ(ann[2].type, "CALL");
  EXPECT_EQ(ann[3].time, QTime(10, 0));
  EXPECT_EQ(rowsOf(kBob)[0].date, kDay);
  EXPECT_EQ(w->shownDate(), QDate(2025, 3, 20));
  EXPECT_EQ(w->KingCalendar2->date(), QDate(2025, 3, 20));
  EXPECT_EQ(w->PickList1->count(), 3);

  // Held right of the grid, the month steps on; a greyed day of the next
  // month shown on the grid receives the events on that very date.
  w->dragBegins(w->PickList1);
  // MR and ML are the grid's right and left edges. One pixel beyond them steps the month every
  // 1000 ms, landing on the first of the next month.
  const TfrmShowCals::DragZones z = w->dragZones();
  w->Label1DragOver(w->LblTtlEvents, QPoint(z.MR + 1, 10));
  EXPECT_EQ(w->dragMode(), TfrmShowCals::dmNextMonth);
  EXPECT_EQ(w->Timer1->interval(), 1000);
  w->Timer1Timer();
  EXPECT_EQ(w->shownDate(), QDate(2025, 4, 1));
  EXPECT_EQ(w->KingLabel1->text(), "April 2025");
  EXPECT_EQ(w->PickList1->count(), 3);   // the dragged list stays while stepping
  w->Label1DragOver(w->LblTtlEvents, QPoint(z.ML - 1, 10));
  EXPECT_EQ(w->dragMode(), TfrmShowCals::dmPrevMonth);
  w->Timer1Timer();
  EXPECT_EQ(w->KingLabel1->text(), "March 2025");
  // Back on March, 2 April is shown greyed at the end of the grid. A drop there moves the ticked
  // item to that very date, not to a March day.
  w->KingCalendar2DragOver();
  w->PickList1->item(0)->setSelected(true);
  w->KingCalendar2DroppedCell(QDate(2025, 4, 2));
  w->endDrag();
  ann = rowsOf(kAnn);
  EXPECT_EQ(std::count_if(ann.begin(), ann.end(), [](const Row& r) { return r.date == QDate(2025, 4, 2); }), 1);
  EXPECT_EQ(w->shownDate(), QDate(2025, 4, 2));
}

TEST_F(CalendarMovesTest, ARowGoneBeforeTheDropIsReportedAndNoOtherRowChanges) {
  add({kDay, QTime(9, 0), "CALL"});
  add({kDay, QTime(10, 0), "MEETING"});
  add({kDay, QTime(9, 0), "CALL", 15, kBob});
  auto w = screen();
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vMonth);
  w->KingCalendar2->setDate(kDay);
  w->KingCalendar2Click();
  ASSERT_EQ(w->PickList1->count(), 3);
  for (int i = 0; i < 2; ++i) w->PickList1->item(i)->setSelected(true);   // Ann's call, Bob's call
  // Another program deletes Ann's call.
  {
    // Deletes Ann's call through a separate cursor, found by the key of date, time, Recno and
    // type. The screen's list still holds the row that no longer exists.
    auto t = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
    t->open();
    ASSERT_TRUE(t->findKey({dbe::Date{utility::dayOfDate(kDay)}, dbe::Time{9 * 3600000}, std::string(kAnn),
                            std::string("CALL")}));
    t->deleteRecord();
  }
  w->dragBegins(w->PickList1);
  ui::testing::setNextAnswer(ui::IdOk);
  // The drop reports the one missing row and still moves Bob's ticked call to 25 March.
  w->KingCalendar2DroppedCell(QDate(2025, 3, 25));
  w->endDrag();
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            "1 of the events could not be moved: another program deleted or moved them.");
  const QList<Row> ann = rowsOf(kAnn);
  ASSERT_EQ(ann.size(), 1);
  EXPECT_EQ(ann[0].date, kDay);   // the meeting was not ticked
  EXPECT_EQ(rowsOf(kBob)[0].date, QDate(2025, 3, 25));
}

TEST_F(CalendarMovesTest, SchedulingInsertsTheKindsDefaultsForTheCurrentContact) {
  // The completed call is not shown on the page, yet it still holds 14:00. A call scheduled at
  // slot 57 therefore goes to 14:00:01.
  add({kDay, QTime(14, 0), "CALL", 15, kAnn, true});   // done: not shown, but its time is taken
  auto w = screen();
  showDay(*w, kDay);
  // Cancel inserts nothing.
  bool asked = false;
  testenv::whenModal<TfrmAddEvent>([&](TfrmAddEvent& a) {
    asked = true;
    EXPECT_EQ(a.contactRecno, kAnn);
    a.reject();
  });
  // A right click on the empty slot 40 (09:45) opens the add-event dialog for the current contact.
  // Rejecting it inserts no row and opens no editor.
  QTest::mouseClick(w->Edit[40], Qt::RightButton);
  EXPECT_TRUE(asked);
  EXPECT_EQ(rowsOf(kAnn).size(), 1);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(w->Edit[40]->text().isEmpty());

  struct Case {
    int slot;
    // A pointer to the dialog's button member, so one loop can drive all four kinds.
    QPushButton* TfrmAddEvent::*button;
    QTime time;
    const char* type;
    const char* status;
    const char* summary;
    const char* where;
  };
  // Slots 57, 41, 42 and 43 are 14:00, 10:00, 10:15 and 10:30. Each kind gets its own status,
  // summary and where values, as listed here.
  const Case cases[] = {
      {57, &TfrmAddEvent::btCall, QTime(14, 0, 1), "CALL", "H", "Scheduled call", "555-0101 12"},
      {41, &TfrmAddEvent::btLetter, QTime(10, 0), "LETTER", "T", "", "Letter scheduled"},
      {42, &TfrmAddEvent::btMeeting, QTime(10, 15), "MEETING", "", "Meeting scheduled", ""},
      {43, &TfrmAddEvent::btTodo, QTime(10, 30), "TO-DO", "", "To-do scheduled", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    opened.clear();
    testenv::whenModal<TfrmAddEvent>([&c](TfrmAddEvent& a) { (a.*(c.button))->click(); });
    QTest::mouseClick(w->Edit[c.slot], Qt::RightButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].time, c.time);
    EXPECT_EQ(opened[0].date, kDay);
    EXPECT_EQ(opened[0].type, c.type);
    EXPECT_EQ(opened[0].recno, kAnn);
    const QList<Row> rows = rowsOf(kAnn);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.time == c.time; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->status, c.status);
    EXPECT_EQ(row->summary, c.summary);
    EXPECT_EQ(row->where, c.where);
    // Duration and alarm lead come from the kind's defaults in the settings table, and the alarm
    // is set that lead before the event time.
    EXPECT_EQ(row->duration, common::DefaultDuration(settings.get(), c.type));
    EXPECT_EQ(row->alarmLead, common::DefaultAlarmLead(settings.get(), c.type));
    EXPECT_EQ(row->alarm, common::AlarmTimeBefore(row->alarmLead, c.time));
    EXPECT_TRUE(row->alarmOn);
    if (QLatin1String(c.type) == QLatin1String("CALL")) {
      EXPECT_EQ(row->elapsed, 0);
    }
    // The page shows the new event and lists its slot.
    EXPECT_FALSE(w->Edit[c.slot]->text().isEmpty());
    EXPECT_EQ(w->PickListDay->count(), 1);
  }

  // On the month page "Schedule new" takes the shown date and the time now.
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vMonth);
  opened.clear();
  // The month page has no slot, so the new event takes the shown date and the clock's time,
  // expected here to be 10:20.
  testenv::whenModal<TfrmAddEvent>([](TfrmAddEvent& a) { a.btTodo->click(); });
  w->btSchedule->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].date, kDay);
  EXPECT_EQ(opened[0].time, QTime(10, 20));
}

// A right click opens its window once the button is up (a window opened
// while the button is down takes its release, and the page then gave the next
// click to the right-clicked slot): the next click on another slot makes that
// slot the current one, whichever window the right click opened.
TEST_F(CalendarMovesTest, ARightClicksWindowOpensOnceTheButtonIsUpAndTheNextClickIsTheUsers) {
  add({kDay, QTime(9, 0), "CALL"});
  add({kDay, QTime(9, 0), "MEETING"});
  add({kDay, QTime(11, 0), "LETTER", 15, kBob});
  auto w = screen();
  showDay(*w, kDay);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  bool buttonDown = false;
  // Collects the name of each window opened, marked "(down)" if it opened while the button was
  // still pressed.
  QStringList windows;   // each window opened, and whether the button was down then
  const auto note = [&](const char* what) { windows << QString::fromLatin1(what) + (buttonDown ? " (down)" : ""); };
  w->handovers.openEvent = [&](QWidget*, const QDate&, const QTime&, const QString&, const QString&) {
    note("editor");
  };
  // Scrolls the slot into view, then sends a press and a release at its centre through the window
  // handle. buttonDown is true only while the press is delivered, so a window opened then is noted
  // with "(down)" and no longer matches the expected list.
  const auto press = [&](int slot, Qt::MouseButton button) {
    w->ScrollBox1->ensureWidgetVisible(w->Edit[slot]);
    const QPoint at = w->Edit[slot]->mapTo(w.get(), w->Edit[slot]->rect().center());
    buttonDown = true;
    QTest::mousePress(w->windowHandle(), button, {}, at);
    buttonDown = false;
    QTest::mouseRelease(w->windowHandle(), button, {}, at);
  };
  struct Case {
    int slot;
    const char* window;
    std::function<void()> answer;
  };
  // Slot 37 holds two events and opens the chooser, slot 45 holds one and opens the editor
  // directly, and slot 41 is empty and opens the add-event dialog. Each answer registers its
  // handler before the press.
  const Case cases[] = {
      {37, "chooser",
       [&] {
         testenv::whenModal<TfrmCalPickFromMultiple>([&](TfrmCalPickFromMultiple& pick) {
           note("chooser");
           pick.btCancel->click();
         });
       }},
      {45, "editor", [] {}},
      {41, "add event",
       [&] {
         testenv::whenModal<TfrmAddEvent>([&](TfrmAddEvent& a) {
           note("add event");
           a.reject();
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    windows.clear();
    c.answer();
    press(c.slot, Qt::RightButton);
    EXPECT_EQ(windows, QStringList{QString::fromLatin1(c.window)});
    // Slot 48 (11:45) is empty. The left click must make it current and list nothing, rather than
    // going to the right-clicked slot.
    press(48, Qt::LeftButton);
    EXPECT_EQ(w->currentSlot(), w->Edit[48]);
    EXPECT_TRUE(w->PickListDay->count() == 0);
  }
}

TEST_F(CalendarMovesTest, OpeningASlotChoosesAmongItsEvents) {
  add({kDay, QTime(9, 0), "CALL"});
  add({kDay, QTime(9, 0), "MEETING"});
  add({kDay, QTime(9, 5), "TO-DO", 15, kBob});
  add({kDay, QTime(11, 0), "LETTER", 15, kBob});
  auto w = screen();
  showDay(*w, kDay);
  // One event: opened at once.
  clickSlot(*w, 45);
  w->PickListDayDblClick();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].type, "LETTER");
  EXPECT_EQ(opened[0].time, QTime(11, 0));

  struct Case {
    const char* what;
    std::function<void(TfrmCalPickFromMultiple&)> act;
    QString type;   // empty: nothing opened
  };
  // Slot 37 holds Ann's 09:00 call and meeting and Bob's 09:05 to-do. The chooser lists them as
  // the day list does, with the first row current. Enter opens the call, a double click on the
  // third row opens the to-do, and Cancel opens nothing.
  const Case cases[] = {
      {"Enter", [](TfrmCalPickFromMultiple& c) { QTest::keyClick(c.ListBox1, Qt::Key_Return); }, "CALL"},
      {"third",
       [](TfrmCalPickFromMultiple& c) {
         QListWidget* l = c.ListBox1;
         const QPoint at = l->visualItemRect(l->item(2)).center();
         QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
       },
       "TO-DO"},
      {"Cancel", [](TfrmCalPickFromMultiple& c) { c.btCancel->click(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    clickSlot(*w, 37);
    QStringList listed;
    testenv::whenModal<TfrmCalPickFromMultiple>([&](TfrmCalPickFromMultiple& pick) {
      EXPECT_EQ(pick.windowTitle(), "Select event to go to");
      for (int i = 0; i < pick.ListBox1->count(); ++i) listed << pick.ListBox1->item(i)->text();
      EXPECT_EQ(pick.ListBox1->currentRow(), 0);
      c.act(pick);
    });
    QTest::mouseClick(w->Edit[37], Qt::RightButton);
    EXPECT_EQ(listed, items(w->PickListDay));
    EXPECT_EQ(listed.size(), 3);
    ASSERT_EQ(opened.size(), c.type.isEmpty() ? 0 : 1);
    if (!c.type.isEmpty()) {
      EXPECT_EQ(opened[0].type, c.type);
    }
  }

  // The page is drawn again after the editor: a change made there shows.
  whileOpen = [] {
    auto t = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
    t->open();
    t->findKey({dbe::Date{utility::dayOfDate(kDay)}, dbe::Time{11 * 3600000}, std::string(kBob), std::string("LETTER")});
    t->edit();
    t->fieldByName("Completed").setAsBoolean(true);
    t->post();
  };
  clickSlot(*w, 45);
  w->PickListDayDblClick();
  EXPECT_TRUE(w->Edit[45]->text().isEmpty());
  EXPECT_EQ(w->PickListDay->count(), 0);

  // On the month page a double click opens the picked item.
  whileOpen = nullptr;
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vMonth);
  w->KingCalendar2->setDate(kDay);
  w->KingCalendar2Click();
  opened.clear();
  // Row 1 of kDay's month list is Ann's meeting; the double click opens the current row.
  w->PickList1->setCurrentRow(1);
  w->PickList1DblClick();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].type, "MEETING");
}
