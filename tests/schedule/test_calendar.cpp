// The calendar screen on a pinned clock: what the day page paints in its
// slots, the lists behind a slot and a day, moving between the pages, the
// year page's marks, the planning grid hand-over and the printouts.
#include "CalendarFixture.h"
#include "PdfText.h"

#include "Modal.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "schedule/Calfuncs.h"
#include "schedule/Grtask.h"
#include "schedule/Picklist.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>


TEST_F(CalendarTest, DayPagePaintsEachEventInItsSlots) {
  struct Case {
    const char* what;
    QList<Ev> events;
    QList<int> painted;       // slots in the kind's colour (or red)
    QColor colour;
    int textSlot;
    QString text, glyph;
    QString counts;           // calls, meetings, letters, to-dos
    bool untickCalls = false;
  };
  const QDate d = QDate(2025, 3, 10);
  // Slot 1 starts at midnight and each slot is a quarter hour, so 9:00 is slot 37 and 23:45 is
  // slot 96. Traced: 60 minutes paints 37 to 40, 30 paints 37 and 38, 20 paints only 37, and the
  // late hour stops at 96. 8:52 lands on 9:00. Two kinds in one slot paint red with a count text;
  // unticking calls leaves the meeting green. Notes and done rows paint and count nothing.
  const Case cases[] = {
      {"60 minutes", {{d, QTime(9, 0), "MEETING", 60}}, {37, 38, 39, 40}, kGreen, 37,
       "Meet with Ann Lee of Acme (MAIN)", "TIMMEETING", "0,1,0,0"},
      {"30 minutes", {{d, QTime(9, 0), "MEETING", 30}}, {37, 38}, kGreen, 37, "Meet with Ann Lee of Acme (MAIN)",
       "TIMMEETING", "0,1,0,0"},
      {"20 minutes", {{d, QTime(9, 0), "MEETING", 20}}, {37}, kGreen, 37, "Meet with Ann Lee of Acme (MAIN)",
       "TIMMEETING", "0,1,0,0"},
      {"late hour", {{d, QTime(23, 45), "MEETING", 60}}, {96}, kGreen, 96, "Meet with Ann Lee of Acme (MAIN)",
       "TIMMEETING", "0,1,0,0"},
      {"nearest quarter", {{d, QTime(8, 52), "CALL", 15, kBob}}, {37}, kBlue, 37, "Call to Bob Ray (LEADS)",
       "TIMCALL", "1,0,0,0"},
      {"two kinds", {{d, QTime(9, 0), "CALL"}, {d, QTime(9, 0), "MEETING", 15, kBob}}, {37}, kRed, 37,
       "Multiple events.  (1 calls) (1 mtgs)", "TIMREMIND", "1,1,0,0"},
      {"unticked call", {{d, QTime(9, 0), "CALL"}, {d, QTime(9, 0), "MEETING", 15, kBob}}, {37}, kGreen, 37,
       "Meet with Bob Ray (LEADS)", "TIMMEETING", "1,1,0,0", true},
      {"notes and done", {{d, QTime(9, 0), "NOTE"}, {d, QTime(9, 0), "CALL", 15, kAnn, true}}, {}, kWhite, 37, "",
       "", "0,0,0,0"},
  };
  // Each case uses a day one more week on, on the same weekday, so no case sees the events added
  // for an earlier one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QDate day = d.addDays(n++ * 7);
    for (Ev e : c.events) {
      e.date = day;
      add(e);
    }
    auto w = open();
    if (c.untickCalls) w->cbCall->click();
    showDay(*w, day);
    for (int slot = 1; slot <= 96; ++slot) {
      // Free slots before 8:00 (1 to 32) and from 17:15 (70 on) are silver; working hours are
      // white.
      const QColor free = slot <= 32 || slot >= 70 ? kSilver : kWhite;
      EXPECT_EQ(w->slotColor(slot), c.painted.contains(slot) ? c.colour : free) << slot;
    }
    EXPECT_EQ(w->Edit[c.textSlot]->text(), c.text);
    EXPECT_EQ(w->slotGlyph(c.textSlot), c.glyph);
    EXPECT_EQ(captions(*w), c.counts);
  }
}

TEST_F(CalendarTest, OpensOnTodayAtTheCurrentSlot) {
  add({kToday, QTime(9, 0), "CALL"});
  add({kToday.addDays(1), QTime(9, 0), "CALL"});
  auto w = open();
  EXPECT_EQ(w->windowTitle(), "Calendar");
  EXPECT_EQ(w->shownDate(), kToday);
  EXPECT_EQ(w->KLDay->text(), "Monday");
  EXPECT_EQ(w->KLFull->text(), "3/3/2025");   // the run's short date
  // 10:20 lies in the slot of 10:15 (42).
  EXPECT_EQ(w->slotLabelColor(42), kLime);
  EXPECT_NE(w->slotLabelColor(41), kLime);
  // The box of the current time's slot is the current slot.
  EXPECT_EQ(w->currentSlot(), w->Edit[42]);
  EXPECT_EQ(w->Label[37]->text(), "9:00 AM");
  // The small calendar marks the days with open events of ticked kinds.
  EXPECT_TRUE(w->KingCalendar1->marked(3));
  // Days 3 and 4 hold the two calls added above; day 5 has none.
  EXPECT_TRUE(w->KingCalendar1->marked(4));
  EXPECT_FALSE(w->KingCalendar1->marked(5));
  // Unticking calls unmarks today, yet the calls box still counts today's 1 call.
  w->cbCall->click();
  EXPECT_FALSE(w->KingCalendar1->marked(3));
  EXPECT_EQ(w->cbCall->text(), "1");
}

// A day is marked by any open row of a ticked kind, whatever comes before it
// that day; done rows and notes mark nothing, nor do days of other months.
TEST_F(CalendarTest, SmallCalendarMarksEachDayWithAnOpenRowOfATickedKind) {
  const QDate d(2025, 3, 10);
  add({d, QTime(8, 0), "NOTE"});
  add({d, QTime(9, 0), "CALL", 15, kAnn, true});
  add({d, QTime(10, 0), "CALL"});
  add({d.addDays(1), QTime(9, 0), "MEETING", 15, kAnn, true});
  add({d.addDays(1), QTime(10, 0), "NOTE"});
  add({d.addDays(2), QTime(9, 0), "LETTER"});
  add({d.addDays(2), QTime(10, 0), "TO-DO", 15, kAnn, std::nullopt});   // a blank Completed is open
  add({QDate(2025, 2, 28), QTime(9, 0), "CALL"});
  add({QDate(2025, 4, 1), QTime(9, 0), "CALL"});
  auto w = open();
  showDay(*w, d);
  auto marked = [&w] {
    QList<int> days;
    for (int day = 1; day <= 31; ++day)
      if (w->KingCalendar1->marked(day)) days << day;
    return days;
  };
  // Day 10 is marked by its open call after a note and a done call. Day 11 holds only a done
  // meeting and a note. Day 12 is marked by its letter and its to-do. February 28 and April 1 lie
  // outside March.
  EXPECT_EQ(marked(), QList<int>({10, 12}));
  w->cbLetter->click();
  EXPECT_EQ(marked(), QList<int>({10, 12}));
  // Day 12 stayed marked after the letter was unticked because its to-do still counted; unticking
  // to-dos too clears it.
  w->cbTodo->click();
  EXPECT_EQ(marked(), QList<int>({10}));
  w->cbCall->click();
  EXPECT_EQ(marked(), QList<int>());
  // Ticking to-dos again brings back day 12 alone.
  w->cbTodo->click();
  EXPECT_EQ(marked(), QList<int>({12}));
}

TEST_F(CalendarTest, ArrowsShowEventsOutOfViewAndKeysScrollTheDay) {
  add({kToday, QTime(9, 0), "CALL"});
  add({kToday, QTime(22, 0), "MEETING"});
  auto w = open();
  // The day opens at its first event; the later one lies below the view.
  EXPECT_EQ(w->scrollPosition(), calfuncs::ScrollPositionOfTime(QTime(9, 0)));
  EXPECT_FALSE(w->imUp->isVisibleTo(w.get()));
  EXPECT_TRUE(w->imDown->isVisibleTo(w.get()));
  QScrollBar* bar = w->ScrollBox1->verticalScrollBar();
  struct Step {
    Qt::Key key;
    int position;
  };
  // Home moves to 330, each page key moves by 64, and End moves to the scroll bar's maximum.
  const Step steps[] = {{Qt::Key_Home, 330}, {Qt::Key_PageDown, 394}, {Qt::Key_PageUp, 330},
                        {Qt::Key_End, bar->maximum()}, {Qt::Key_PageUp, bar->maximum() - 64}};
  for (const Step& s : steps) {
    QTest::keyClick(w->Edit[1], s.key);
    EXPECT_EQ(w->scrollPosition(), s.position) << s.key;
  }
  QTest::keyClick(w->Edit[1], Qt::Key_End);
  // Recomputes the arrows for the scrolled position: at the end, the 9:00 call lies above the
  // view.
  w->UpDownArrows(false);
  EXPECT_TRUE(w->imUp->isVisibleTo(w.get()));
  // With no event the day opens at the current time.
  showDay(*w, kToday.addDays(1));
  EXPECT_EQ(w->scrollPosition(), calfuncs::ScrollPositionOfTime(QTime(10, 20)));
  EXPECT_FALSE(w->imUp->isVisibleTo(w.get()) || w->imDown->isVisibleTo(w.get()));
}

TEST_F(CalendarTest, SlotAndDayListsNameTheContacts) {
  const QDate day(2025, 3, 11);
  add({day, QTime(9, 0), "CALL"});
  // kGone's contact is found in no database, so the day list says Orphaned and the slot text has a
  // blank name and database.
  add({day, QTime(10, 0), "TO-DO", 15, kGone});
  auto w = open();
  showDay(*w, day);
  clickSlot(*w, 37);
  EXPECT_EQ(items(w->PickListDay), QStringList{"9:00 AM - Call: Ann Lee of Acme in database MAIN"});
  EXPECT_TRUE(w->PickListDay->allSelected());
  EXPECT_EQ(w->currentSlot(), w->Edit[37]);
  EXPECT_EQ(w->slotDragLines().size(), 1);
  clickSlot(*w, 41);
  EXPECT_EQ(items(w->PickListDay), QStringList{"10:00 AM - To-do: Orphaned in database Orphaned"});
  EXPECT_EQ(w->Edit[41]->text(), "To-do for  ()");

  // The month page lists the shown day's events and puts one glyph per event on day 11.
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vMonth);
  EXPECT_EQ(w->KingLabel1->text(), "March 2025");
  EXPECT_EQ(items(w->PickList1),
            (QStringList{"9:00 AM -  Call: Ann Lee of Acme in MAIN database", "10:00 AM -  To-do: - in - database"}));
  EXPECT_EQ(w->LblTtlEvents->text(), "Total events for this day: 2");
  EXPECT_EQ(w->KingCalendar2->glyphs(11), (QStringList{"TIMCALL", "TIMTODO"}));
  EXPECT_EQ(captions(*w), "1,0,0,1");
  // A day of the grid picked on screen becomes the day page's day.
  add({QDate(2025, 3, 20), QTime(14, 0), "LETTER", 15, kBob});
  // The redraw picks up the letter added after the window opened.
  w->RedrawMonthCalendar(day);
  QTest::mouseClick(w->KingCalendar2, Qt::LeftButton, {}, w->KingCalendar2->cellRect(QDate(2025, 3, 20)).center());
  EXPECT_EQ(items(w->PickList1), QStringList{"2:00 PM -  Letter: Bob Ray in LEADS database"});
  EXPECT_EQ(w->LblTtlEvents->text(), "Total events for this day: 1");
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vDay);
  EXPECT_EQ(w->KingCalendar1->date(), QDate(2025, 3, 20));
  EXPECT_EQ(w->KLDate->text(), "20");
  EXPECT_EQ(w->Edit[57]->text(), "Send to Bob Ray (LEADS)");
}

// The year page marks a day by its first open event only. With calls unticked, May 6 stays
// unmarked because its 8:00 call comes first. May 7's call is done, so the 9:00 meeting marks it.
TEST_F(CalendarTest, YearPageMarksByTheFirstOpenEventOfEachDay) {
  add({QDate(2025, 5, 6), QTime(8, 0), "CALL"});
  add({QDate(2025, 5, 6), QTime(9, 0), "MEETING"});
  add({QDate(2025, 5, 7), QTime(8, 0), "CALL", 15, kAnn, true});   // done: the meeting decides
  add({QDate(2025, 5, 7), QTime(9, 0), "MEETING"});
  add({QDate(2025, 5, 8), QTime(8, 0), "NOTE"});
  add({QDate(2025, 12, 31), QTime(8, 0), "LETTER"});
  auto w = open();
  w->cbCall->click();
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vYear);
  EXPECT_EQ(w->KingLabel3->text(), "2025");
  EXPECT_FALSE(w->KingCalendarY[5]->marked(6));
  EXPECT_TRUE(w->KingCalendarY[5]->marked(7));
  EXPECT_FALSE(w->KingCalendarY[5]->marked(8));
  EXPECT_TRUE(w->KingCalendarY[12]->marked(31));
  // March, the month of the pinned today, is highlighted.
  EXPECT_TRUE(w->KingCalendarY[3]->highlighted());
  // Each month is headed by its name; the kind boxes count the shown day.
  for (int m : {1, 5, 12}) {
    auto* name = w->findChild<QLabel*>(QStringLiteral("lblMonthY%1").arg(m));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QLocale().standaloneMonthName(m));
  }
  // The shown day, today, has no events in this test, so the calls box reads 0.
  EXPECT_EQ(w->cbCall->text(), "0");

  // A day picked on a month lists its events below that month.
  QTest::mouseClick(w->KingCalendarY[5], Qt::LeftButton, {}, w->KingCalendarY[5]->cellRect(QDate(2025, 5, 7)).center());
  EXPECT_EQ(w->shownDate(), QDate(2025, 5, 7));
  EXPECT_TRUE(w->KingCalendarY[5]->highlighted());
  EXPECT_FALSE(w->KingCalendarY[3]->highlighted());
  EXPECT_EQ(items(w->lbYear), QStringList{"9:00 AM : Main Meet with Ann Lee of Acme"});
  EXPECT_TRUE(w->lbYear->isVisibleTo(w.get()));
  EXPECT_EQ(w->cbMeeting->text(), "1");
  EXPECT_EQ(w->cbCall->text(), "0");   // the call of that day is done

  // 29 February spun on by a year is 28 February.
  w->SpinYearCalDownClick();
  EXPECT_EQ(w->KingLabel3->text(), "2024");
  EXPECT_FALSE(w->KingCalendarY[12]->marked(31));
  // February 29, 2024 has no events, so the list below the month is hidden.
  QTest::mouseClick(w->KingCalendarY[2], Qt::LeftButton, {}, w->KingCalendarY[2]->cellRect(QDate(2024, 2, 29)).center());
  EXPECT_FALSE(w->lbYear->isVisibleTo(w.get()));
  // A year on from February 29 has no 29th, so the shown date becomes February 28, 2025.
  w->SpinYearCalUpClick();
  EXPECT_EQ(w->shownDate(), QDate(2025, 2, 28));
  EXPECT_EQ(w->KingLabel3->text(), "2025");
  EXPECT_TRUE(w->KingCalendarY[12]->marked(31));
  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vDay);
  EXPECT_EQ(w->KingCalendar1->date(), QDate(2025, 2, 28));
}

TEST_F(CalendarTest, PlanningGridAndHelpFollowThePage) {
  auto w = open();
  w->cbMeeting->click();
  bool shown = false;
  // Registered before the click that opens the grid modally. It checks that the grid takes the
  // calendar's tick boxes (meetings unticked) and today's month, then rejects it.
  testenv::whenModal<TfrmTaskGrid>([&](TfrmTaskGrid& g) {
    shown = true;
    EXPECT_FALSE(g.allEvents);
    EXPECT_FALSE(g.completedOnly);
    EXPECT_TRUE(g.showCalls);
    EXPECT_FALSE(g.showMeetings);
    EXPECT_TRUE(g.showLetters);
    EXPECT_TRUE(g.showTodos);
    EXPECT_EQ(g.gridMonth, kToday);
    g.reject();
  });
  w->btTasks->click();
  EXPECT_TRUE(shown);

  QList<int> asked;
  // Replaced so that the context each page asks for is recorded instead of help being opened.
  w->showHelp = [&asked](int context) { asked << context; };
  for (int page : {0, 1, 2}) {
    w->OvcNotebook1->setCurrentIndex(page);
    w->BitBtn1->click();
  }
  EXPECT_EQ(asked, (QList<int>{5110, 4353, 4354}));
}

// ---- printouts ---------------------------------------------------------------------------------

namespace {

// Counts lines that contain the text anywhere, not only at their start.
int countLines(const QStringList& lines, const QString& start) {
  int n = 0;
  for (const QString& l : lines) n += l.contains(start) ? 1 : 0;
  return n;
}

}  // namespace

TEST_F(CalendarTest, DayPrintoutRepeatsItsHeaderAndKeepsBlocksWhole) {
  const QDate day(2025, 3, 12);
  add({day, QTime(8, 0), "CALL"});                                        // left out: calls unticked
  add({day, QTime(9, 0), "MEETING", 45, kAnn, false, "Board room"});      // six lines
  add({day, QTime(23, 30), "TO-DO", 60, kBob});                           // ends at 23:59
  // Twelve letters from 10:00 to 10:11 make the printout run to at least two pages.
  for (int i = 0; i < 12; ++i) add({day, QTime(10, i), "LETTER", 15, kBob});
  auto w = open();
  showDay(*w, day);
  w->cbCall->click();
  // The file name chooser will answer with this path.
  ui::testing::setNextFileName(testenv::scratchDir() + QStringLiteral("/day.pdf"));
  w->btPrint->click();
  testenv::expectPrintedPages(testenv::scratchDir() + QStringLiteral("/day.pdf"), testenv::jobPage());
  const QList<ui::print::RecordedPage>& pages = ui::print::testing::lastPrinted();
  ASSERT_GE(pages.size(), 2);
  int blocks = 0;
  for (int p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p);
    const QStringList lines = pages[p].lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Daily Calendar for Wednesday 3/12/2025");
    EXPECT_EQ(lines[1], "Events printed:  No calls  Meetings  Letters  To-dos ");
    EXPECT_EQ(lines[2], "TimeWhatWho");
    EXPECT_EQ(lines.last(), QStringLiteral("Page %1  3/3/2025 at 10:20 AM").arg(p + 1));
    // Every block that starts on a page ends on it.
    EXPECT_EQ(countLines(lines, "Name: "), countLines(lines, "Database: "));
    blocks += countLines(lines, "Name: ");
    EXPECT_EQ(countLines(lines, "CALL"), 0);
  }
  // 14 blocks: the meeting, the to-do and the twelve letters; the call is left out.
  EXPECT_EQ(blocks, 14);

  // The meeting's block has its Where line; the letters' blocks have none.
  const QStringList first = pages[0].lines();
  const qsizetype meeting = first.indexOf(QRegularExpression("^9:00 AMMEETINGName: Ann Lee$"));
  ASSERT_GE(meeting, 0);
  EXPECT_EQ(first.mid(meeting, 6),
            (QStringList{"9:00 AMMEETINGName: Ann Lee", "9:45 AMCompany: Acme",
                         "45 minAddr: 1 Main St  Springfield OH 43004", "Where: Board room",
                         "Phone1: 555-0101  Phone2:   Fax1: ", "Database: MAIN"}));
  const qsizetype letter = first.indexOf(QRegularExpression("^10:00 AMLETTERName: Bob Ray$"));
  ASSERT_GE(letter, 0);
  // A letter block has no Where line, so Database comes four lines after its first.
  EXPECT_TRUE(first[letter + 4].startsWith("Database: LEADS"));
  QStringList all;
  for (const auto& page : pages) all += page.lines();
  const qsizetype todo = all.indexOf(QRegularExpression("^11:30 PMTO-DOName: Bob Ray$"));
  ASSERT_GE(todo, 0);
  // 23:30 plus 60 minutes would pass midnight, so the printed end stops at 11:59 PM.
  EXPECT_TRUE(all[todo + 1].startsWith("11:59 PM")) << all[todo + 1].toStdString();
}

TEST_F(CalendarTest, MonthAndYearPagesPrintTheWindowImage) {
  auto w = open();
  // The restore delay is set short so the wait below outlasts it.
  w->printRestoreMs = 30;
  const QColor face = w->PickList1->palette().color(QPalette::Base);
  // The list's face must not be white, or the switch to white during printing could not be seen.
  ASSERT_NE(face, kWhite);
  // A cancelled choice prints nothing, on any page.
  for (int page : {0, 1, 2}) {
    w->OvcNotebook1->setCurrentIndex(page);
    // An empty file name cancels the print.
    ui::testing::setNextFileName(QString());
    w->btPrint->click();
  }
  EXPECT_EQ(ui::print::testing::printJobs(), 0);

  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vMonth);
  ui::testing::setNextFileName(testenv::scratchDir() + QStringLiteral("/month.pdf"));
  w->btPrint->click();
  // Right after printing the face is still white; it is put back after printRestoreMs.
  EXPECT_EQ(w->PickList1->palette().color(QPalette::Base), kWhite);
  ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
  // The month page prints as one page holding one image.
  EXPECT_EQ(ui::print::testing::lastPrinted()[0].images.size(), 1);
  // 80 ms outlasts the 30 ms restore delay.
  QTest::qWait(80);
  EXPECT_EQ(w->PickList1->palette().color(QPalette::Base), face);

  w->OvcNotebook1->setCurrentIndex(TfrmShowCals::vYear);
  ui::testing::setNextFileName(testenv::scratchDir() + QStringLiteral("/year.pdf"));
  w->btPrint->click();
  testenv::expectPrintedPages(testenv::scratchDir() + QStringLiteral("/month.pdf"), testenv::jobPage());
  testenv::expectPrintedPages(testenv::scratchDir() + QStringLiteral("/year.pdf"), testenv::jobPage());
  // Two jobs, month and year; the three cancelled prints made none.
  EXPECT_EQ(ui::print::testing::printJobs(), 2);
}
