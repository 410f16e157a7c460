// The recurrence window: the dates each pattern previews, removing lines, and
// inserting one row per listed date at a time made free for its key.
#include "schedule/Recur.h"

#include "DataFolder.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/TTablist.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The contact key that every row in these tests is written under; insertedCalls keeps only rows
// carrying it.
constexpr const char* kRecno = "ALBRIGHT2206205032060";
// The frozen clock's 123 ms matter: insertedCalls compares each TimeAdded stamp with this exact
// time of day. Rows from addCall are stamped 08:00, so they never count as rows the window added.
const QDateTime kNow(QDate(2024, 3, 4), QTime(10, 20, 0, 123));

// Each test runs with the clock frozen and the OMBRX alias pointing at a fresh data folder.
// TearDown removes the clock hook so code run afterwards sees real time again.
struct RecurTest : ::testing::Test {
  void SetUp() override {
    common::SetClock([] { return kNow; });
    dbe::AliasRegistry::add("OMBRX", "PARADOX", testenv::makeDataFolder().toStdString());
  }
  void TearDown() override { common::SetClock(nullptr); }

  static dbe::Database& db() { return dbe::Session::instance().database("OMBRX"); }

  // A row of the contact's kind at that key, added at 08:00.
  static void addCall(const QDate& date, const QTime& time) {
    // Writes the four key fields the window's inserts collide with: date, time, this contact and
    // CALL.
    auto t = db().table("EVENT.DB");
    t->open();
    t->append();
    t->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    t->fieldByName("EventTime").setAsTime(dbe::Time{time.msecsSinceStartOfDay()});
    t->fieldByName("Recno").setAsString(kRecno);
    t->fieldByName("Type").setAsString("CALL");
    // The 08:00 stamp keeps this row out of insertedCalls, so only the window's own inserts are
    // compared.
    t->fieldByName("TimeAdded").setAsTime(dbe::Time{QTime(8, 0).msecsSinceStartOfDay()});
    t->post();
  }

  // The contact's CALL rows on or after 6 March 2024 added by the window.
  static QList<QPair<QDate, QTime>> insertedCalls() {
    QList<QPair<QDate, QTime>> out;
    auto t = db().table("EVENT.DB");
    t->open();
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Recno").asString() != kRecno || t->fieldByName("Type").asString() != "CALL") continue;
      // The TimeAdded filter is what separates the window's rows from rows planted by addCall,
      // which share the key fields.
      if (t->fieldByName("TimeAdded").asTime().ms != kNow.time().msecsSinceStartOfDay()) continue;
      out.append({utility::dateOfDay(t->fieldByName("EventDate").asDate().day),
                  QTime::fromMSecsSinceStartOfDay(t->fieldByName("EventTime").asTime().ms)});
    }
    return out;
  }

  // A window on a CALL template at `time`, showing, with a weekly pattern on
  // Wednesdays from 6 to 27 March 2024 previewed.
  static void weeklyOnWednesdays(TfrmRecur& form, const QTime& time) {
    // startDate is assigned before init; nothing here types a start date, yet the preview below
    // begins on 6 March.
    form.startDate = QDate(2024, 3, 6);
    form.init("CALL", "(614) 555-0100", "H", 15, QTime(8, 45), true, kRecno, 15, {"line one", "line two"}, time,
              "Invite to member social");
    form.show();
    // Weekly with only Wednesday ticked, from 6 to 27 March 2024, gives four lines: 6, 13, 20 and
    // 27 March.
    form.rbWeekly->click();
    form.cbWWed->setChecked(true);
    form.Date2->setText("3/27/2024");
    form.btPreview->click();
  }
};

// A preview line holds tab-separated fields. Only the text before the first tab is kept, so
// "3/25/2024\tMon\t..." yields "3/25/2024".
QStringList previewDates(const TfrmRecur& form) {
  QStringList out;
  for (int i = 0; i < form.ListBox1->count(); ++i) out << form.ListBox1->item(i)->text().section('\t', 0, 0);
  return out;
}

// Maps a day number onto the month grid in rows of seven, cell (i % 7, i / 7) with i = day - 1.
// Day 31 gives i = 30, cell (2, 4); day 15 gives cell (0, 2).
void clickDay(TfrmRecur& form, int day) {
  const int i = day - 1;
  QTest::mouseClick(form.sgMonth, Qt::LeftButton, {}, form.sgMonth->cellRect(i % 7, i / 7).center());
}

}  // namespace

TEST_F(RecurTest, PatternsPreviewTheirDates) {
  struct Case {
    const char* name;
    std::function<void(TfrmRecur&)> pick;
    QString start, end;
    QStringList want;   // empty: "No dates were generated"
  };
  // Shared by the February 2000 and 2100 cases. In 2100, not a leap year, 1 February is a Monday,
  // so the last Sunday is the 28th and the last Tuesday the 23rd. The expected list puts Sunday
  // first, in weekday order rather than date order. cbLast is clicked, not set, so the same
  // handler as a user's click runs.
  const auto lastSundayAndTuesday = [](TfrmRecur& f) {
    f.cbLast->click();
    f.cbSun->setChecked(true);
    f.cbTue->setChecked(true);
  };
  // 1 January 2024 is a Monday, so every 2 days gives 1, 3, 5, 7, 9, 11 and 13. The 7th (Sunday)
  // and the 13th (Saturday) are dropped rather than moved, so 9 follows 5.
  const Case cases[] = {
      {"daily every 2 days avoiding weekends",
       [](TfrmRecur& f) {
         f.rbDaily->click();
         f.cntDaily->setValue(2);
         f.cbDailyAvoidSat->setChecked(true);
         f.cbDailyAvoidSun->setChecked(true);
       },
       "1/1/2024", "1/14/2024", {"1/1/2024", "1/3/2024", "1/5/2024", "1/9/2024", "1/11/2024"}},
      {"every 2 weeks on Mon and Fri from a Wednesday",
       [](TfrmRecur& f) {
         // Counted from Wednesday 3 January, the first week yields only Friday 5 (Monday 1 lies
         // before the start). The week of the 8th is skipped, the next gives 15 and 19, then 29,
         // and Friday 2 February lies past the end.
         f.rbWeekly->click();
         f.cntWeekly->setValue(2);
         f.cbWMon->setChecked(true);
         f.cbWFri->setChecked(true);
       },
       "1/3/2024", "1/31/2024", {"1/5/2024", "1/15/2024", "1/19/2024", "1/29/2024"}},
      {"the 31st of every month",
       [](TfrmRecur& f) {
         // Only months with 31 days yield a date; February, April, June, September and November
         // give nothing rather than their last day.
         f.rbDofM->click();
         clickDay(f, 31);
       },
       "1/1/2024", "12/31/2024",
       {"1/31/2024", "3/31/2024", "5/31/2024", "7/31/2024", "8/31/2024", "10/31/2024", "12/31/2024"}},
      {"the 15th every 2 months across the year's end, Saturdays avoided",
       [](TfrmRecur& f) {
         // Every second month from November 2024 lands on the 15th of November, January, March and
         // May. 15 March 2025 is a Saturday and is dropped without being replaced, leaving three
         // dates.
         f.rbDofM->click();
         f.cntDofM->setValue(2);
         clickDay(f, 15);
         clickDay(f, 20);
         clickDay(f, 20);   // a second click clears the day again
         f.cbDofMAvoidSat->setChecked(true);
       },
       "11/1/2024", "5/31/2025", {"11/15/2024", "1/15/2025", "5/15/2025"}},   // 15 March 2025 is a Saturday
      {"the last Friday of February 2024",
       [](TfrmRecur& f) {
         // 29 February 2024 is a Thursday, so the last Friday of that month is the 23rd.
         f.cbLast->click();
         f.cbFri->setChecked(true);
       },
       "2/1/2024", "2/29/2024", {"2/23/2024"}},
      {"1st and 3rd Mon and Wed: ordinal first, then weekday",
       [](TfrmRecur& f) {
         // In March 2024 the Mondays fall on 4, 11, 18, 25 and the Wednesdays on 6, 13, 20, 27.
         // The 1st and 3rd give 4 and 18, and 6 and 20, listed as 4, 6, 18, 20.
         f.cb1st->setChecked(true);
         f.cb3rd->setChecked(true);
         f.cbMon->setChecked(true);
         f.cbWed->setChecked(true);
       },
       "3/1/2024", "3/31/2024", {"3/4/2024", "3/6/2024", "3/18/2024", "3/20/2024"}},
      {"the 29th every 12 months: 29 February in leap years only, never moved",
       [](TfrmRecur& f) {
         // Of February 2023 to 2029, only 2024 and 2028 have a 29th. The other years yield
         // nothing, neither the 28th nor 1 March.
         f.rbDofM->click();
         f.cntDofM->setValue(12);
         clickDay(f, 29);
       },
       "2/1/2023", "3/31/2029", {"2/29/2024", "2/29/2028"}},
      {"the last Thursday of every 12th month from February 2023",
       [](TfrmRecur& f) {
         // rbWofM is never clicked here because the window starts on that pattern, as the Reset
         // check confirms. The last Thursdays are 23 February 2023, 29 February 2024 and 27
         // February 2025.
         f.cntWofM->setValue(12);
         f.cbLast->click();
         f.cbThu->setChecked(true);
       },
       "2/1/2023", "2/28/2025", {"2/23/2023", "2/29/2024", "2/27/2025"}},
      {"the last Sunday and Tuesday of February 2000, a leap year", lastSundayAndTuesday, "2/1/2000", "2/29/2000",
       {"2/27/2000", "2/29/2000"}},
      {"the last Sunday and Tuesday of February 2100, no leap year", lastSundayAndTuesday, "2/1/2100", "3/1/2100",
       {"2/28/2100", "2/23/2100"}},
      {"an end before the start",
       [](TfrmRecur& f) {
         // An end of 9 March before a start of 10 March yields no dates. A message box appears, so
         // an OK must be queued, the count reads 0 and OK stays disabled.
         f.rbDaily->click();
       },
       "3/10/2024", "3/9/2024", {}},
  };
  // Each case gets a fresh window, so choices from one case never leak into the next; the pattern
  // is picked before the dates are typed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmRecur form;
    form.show();
    c.pick(form);
    form.Date1->setText(c.start);
    form.Date2->setText(c.end);
    // The answer is queued before the click because the box is modal and would otherwise wait for
    // input.
    if (c.want.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    form.btPreview->click();
    EXPECT_EQ(previewDates(form), c.want);
    // The count label follows the number of lines, e.g. "Number of dates: 5" for the first case.
    EXPECT_EQ(form.Label12->text(), QStringLiteral("Number of dates: %1").arg(c.want.size()));
    EXPECT_EQ(form.btOK->isEnabled(), !c.want.isEmpty());
    if (c.want.isEmpty()) {
      ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
      EXPECT_EQ(ui::testing::shownBoxes().last().text,
                "No dates were generated.  Check your starting/ending dates and selections.");
    }
  }

  // "4th" and "Last" exclude each other; a line shows date, weekday, distance.
  TfrmRecur form;
  // Whichever of 4th and Last is checked first wins: a click on the other leaves it unchecked.
  // After 4th is cleared, Last can be checked and then blocks 4th.
  form.show();
  form.cb4th->click();
  form.cbLast->click();
  EXPECT_TRUE(form.cb4th->isChecked());
  EXPECT_FALSE(form.cbLast->isChecked());
  form.cb4th->click();
  form.cbLast->click();
  form.cb4th->click();
  EXPECT_TRUE(form.cbLast->isChecked());
  EXPECT_FALSE(form.cb4th->isChecked());
  // With Last and Monday, March 2024 yields only the 25th, whose line carries the weekday after
  // the first tab.
  form.cbMon->setChecked(true);
  form.Date1->setText("3/1/2024");
  form.Date2->setText("3/31/2024");
  form.btPreview->click();
  ASSERT_EQ(form.ListBox1->count(), 1);
  EXPECT_TRUE(form.ListBox1->item(0)->text().startsWith("3/25/2024\tMon\t"));

  // Reset clears the choices and the list.
  form.btResetClick();
  // Reset empties the list, clears the ordinal boxes, selects the month-week pattern and disables
  // OK until another preview.
  EXPECT_EQ(form.ListBox1->count(), 0);
  EXPECT_FALSE(form.cbLast->isChecked());
  EXPECT_TRUE(form.rbWofM->isChecked());
  EXPECT_FALSE(form.btOK->isEnabled());
}

// Daily from 1 January 2000 to 31 December 2040 is 41 × 365 + 11 leap days = 14,976 dates. The
// list stops at kMaxPreviewLines, and exactly one warning is shown, not one per extra date.
TEST_F(RecurTest, ListStopsAtItsCapacityWithOneWarning) {
  TfrmRecur form;
  form.show();
  form.rbDaily->click();
  form.Date1->setText("1/1/2000");
  form.Date2->setText("12/31/2040");
  ui::testing::setNextAnswer(ui::IdOk);
  form.btPreview->click();
  EXPECT_EQ(form.ListBox1->count(), TfrmRecur::kMaxPreviewLines);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text,
            "Maximum capacity of listbox reached ... unable to preview all dates.");
}

TEST_F(RecurTest, EachListedLineBecomesOneRowAndACollisionShiftsTheRest) {
  addCall(QDate(2024, 3, 13), QTime(9, 0));   // the second date's key is taken
  TfrmRecur form;
  weeklyOnWednesdays(form, QTime(9, 0));
  // The preview does not consult existing rows: 13 March is listed even though its 9:00 key is
  // taken.
  ASSERT_EQ(previewDates(form), QStringList({"3/6/2024", "3/13/2024", "3/20/2024", "3/27/2024"}));

  // The last line removed with the Delete key.
  form.ListBox1->item(3)->setSelected(true);
  // Selecting a line enables Delete; the Delete key itself removes the line and the count label
  // follows.
  EXPECT_TRUE(form.btDelete->isEnabled());
  QTest::keyClick(form.ListBox1, Qt::Key_Delete);
  EXPECT_EQ(form.ListBox1->count(), 3);
  EXPECT_EQ(form.Label12->text(), "Number of dates: 3");

  // A No to the confirmation writes nothing and leaves the window open.
  ui::testing::setNextAnswer(ui::IdNo);
  form.btOK->click();
  EXPECT_TRUE(insertedCalls().isEmpty());
  EXPECT_TRUE(form.isVisible());

  ui::testing::setNextAnswer(ui::IdYes);
  form.btOK->click();
  // The question counts the three remaining lines, not the four first previewed.
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "Really add 3 events to the calendar?");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // 6 March at 9:00 is free and kept. 13 March at 9:00 is taken, so the row goes to 9:00:01. 20
  // March is also expected at 9:00:01 even though 9:00 is free there: once shifted, later dates
  // keep the shifted time.
  const QList<QPair<QDate, QTime>> want = {{QDate(2024, 3, 6), QTime(9, 0)},
                                           {QDate(2024, 3, 13), QTime(9, 0, 1)},
                                           {QDate(2024, 3, 20), QTime(9, 0, 1)}};
  EXPECT_EQ(insertedCalls(), want);

  // Every row is the template: alarm time as given, notes, open, stamped now.
  auto t = db().table("EVENT.DB");
  t->open();
  // The values follow the key's order: date, time, contact, type.
  ASSERT_TRUE(t->findKey({dbe::Date{utility::dayOfDate(QDate(2024, 3, 20))},
                          dbe::Time{QTime(9, 0, 1).msecsSinceStartOfDay()}, std::string(kRecno), std::string("CALL")}));
  EXPECT_EQ(t->fieldByName("AlarmTime").asTime().ms, QTime(8, 45).msecsSinceStartOfDay());
  // The template's note lines are joined with CR LF in Memo.
  EXPECT_EQ(t->fieldByName("Memo").asString(), "line one\r\nline two");
  EXPECT_EQ(t->fieldByName("Summary").asString(), "Invite to member social");
  EXPECT_EQ(t->fieldByName("Where").asString(), "(614) 555-0100");
  EXPECT_EQ(t->fieldByName("Status").asString(), "H");
  EXPECT_FALSE(t->fieldByName("Completed").asBoolean());
  EXPECT_TRUE(t->fieldByName("Alarm").asBoolean());
  EXPECT_EQ(t->fieldByName("AlarmLead").asInteger(), 15);
  EXPECT_EQ(t->fieldByName("Duration").asInteger(), 15);
  // DateAdded comes from the frozen clock, not from the event's date.
  EXPECT_EQ(t->fieldByName("DateAdded").asDate().day, utility::dayOfDate(kNow.date()));
}

TEST_F(RecurTest, ADayWithNoFreeSecondLeftStopsTheInsertion) {
  // Both of the last two seconds of 13 March are taken, so a template time of 23:59:58 has nowhere
  // to move on that day.
  addCall(QDate(2024, 3, 13), QTime(23, 59, 58));
  addCall(QDate(2024, 3, 13), QTime(23, 59, 59));
  TfrmRecur form;
  weeklyOnWednesdays(form, QTime(23, 59, 58));
  ASSERT_EQ(form.ListBox1->count(), 4);

  // Answers are queued in the order the boxes appear: Yes to "Really add ...", then OK to the
  // error.
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdOk);
  form.btOK->click();
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[1].icon, ui::Icon::Error);
  // The error names 23:59:59, the last second tried before the day ran out.
  EXPECT_TRUE(boxes[1].text.contains("23:59:59")) << boxes[1].text.toStdString();

  // The row before the full day stays; the window stays open with the dates
  // not yet inserted, so a second OK adds nothing twice.
  const QList<QPair<QDate, QTime>> want = {{QDate(2024, 3, 6), QTime(23, 59, 58)}};
  // 6 March was stored before 13 March failed; the rows already written stay.
  EXPECT_EQ(insertedCalls(), want);
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The list keeps only the dates not yet inserted, so 6 March is gone and a second OK cannot add
  // it twice.
  EXPECT_EQ(previewDates(form), QStringList({"3/13/2024", "3/20/2024", "3/27/2024"}));
  EXPECT_EQ(form.Label12->text(), "Number of dates: 3");
}

// OK stores the dates of the boxes as they are now: a box changed after the
// preview clears it, and OK makes the dates again (counted in its question).
TEST_F(RecurTest, OkAfterABoxChangedStoresTheDatesTheBoxesShowNow) {
  struct Case {
    const char* what;
    std::function<void(TfrmRecur&)> change;
    int want;   // rows stored
    QDate last;
  };
  // Tuesdays from 2 March to 15 June 2027: five in March, four in April, four in May and three in
  // June, 16 in all. 16 June is a Wednesday, so the last row falls on 15 June.
  const Case cases[] = {
      {"end date typed later", [](TfrmRecur& f) {
         f.Date2->setFocus();
         f.Date2->selectAll();
         QTest::keyClicks(f.Date2, "6/16/2027");
       }, 16, QDate(2027, 6, 15)},
      {"end date typed with a two-digit year", [](TfrmRecur& f) {
         // The two-digit year "27" is read as 2027 and gives the same 16 rows.
         f.Date2->setFocus();
         f.Date2->selectAll();
         QTest::keyClicks(f.Date2, "6/16/27");
       }, 16, QDate(2027, 6, 15)},
      {"start date typed later", [](TfrmRecur& f) { f.Date1->setText("3/9/2027"); }, 2, QDate(2027, 3, 16)},
      {"every 2 weeks", [](TfrmRecur& f) {
         // Every 2 weeks from Monday 1 March gives 2 and 16 March. The spin box's inner editor
         // gets real keys; Ctrl+A selects its old value so "2" replaces it.
         QLineEdit* edit = f.cntWeekly->findChild<QLineEdit*>();
         QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(edit, "2");
       }, 2, QDate(2027, 3, 16)},
      {"Thursday ticked too", [](TfrmRecur& f) { f.cbWThu->click(); }, 5, QDate(2027, 3, 16)},
      {"nothing changed", [](TfrmRecur&) {}, 3, QDate(2027, 3, 16)},
  };
  // A start of 9 March leaves 9 and 16. Ticking Thursday adds 4 and 11 March, five in all. Leaving
  // everything unchanged keeps the three previewed rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::testing::clearShownBoxes();
    {
      // Removes the CALL rows left by earlier cases so insertedCalls counts only this case. next()
      // is called only past rows that are kept.
      auto t = db().table("EVENT.DB");
      t->open();
      for (t->first(); !t->eof();) {
        if (t->fieldByName("Recno").asString() == kRecno && t->fieldByName("Type").asString() == "CALL") {
          t->deleteRecord();
        } else {
          t->next();
        }
      }
    }
    TfrmRecur form;
    form.startDate = QDate(2027, 3, 1);   // a Monday
    form.init("CALL", "", "H", 15, QTime(8, 45), true, kRecno, 15, {}, QTime(9, 0), "Weekly review");
    form.show();
    // The window is made active so focus and typed keys in the changes land in it.
    form.activateWindow();
    form.rbWeekly->click();
    form.cbWTue->setChecked(true);
    form.Date2->setText("3/16/2027");
    form.btPreview->click();
    ASSERT_EQ(previewDates(form), QStringList({"3/2/2027", "3/9/2027", "3/16/2027"}));

    c.change(form);
    // Three rows stored happens only when nothing changed; every other change must empty the list
    // and leave the count label with no number.
    if (c.want != 3) {
      EXPECT_EQ(form.ListBox1->count(), 0);   // the stale preview is gone
      EXPECT_EQ(form.Label12->text(), "Number of dates: ");
    }
    ui::testing::setNextAnswer(ui::IdYes);
    form.btOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The question counts the dates rebuilt from the boxes, not the cleared list.
    EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("Really add %1 events to the calendar?").arg(c.want));
    const auto stored = insertedCalls();
    ASSERT_EQ(stored.size(), c.want);
    EXPECT_EQ(stored.last().first, c.last);
  }
}

// The Every boxes take any digits; a count past a box's range is refused on
// Preview with a message, the count kept, and no preview is made from it.
TEST_F(RecurTest, EveryCountPastItsRangeIsRefusedNotCut) {
  struct Case {
    // Member pointers let one loop drive each pattern's radio button and its count box.
    QRadioButton* TfrmRecur::*pattern;
    QSpinBox* TfrmRecur::*count;
    const char* typed;
    int max;
  };
  const Case cases[] = {
      {&TfrmRecur::rbDaily, &TfrmRecur::cntDaily, "400", 364},
      {&TfrmRecur::rbWeekly, &TfrmRecur::cntWeekly, "60", 52},
      {&TfrmRecur::rbDofM, &TfrmRecur::cntDofM, "13", 12},
      {&TfrmRecur::rbWofM, &TfrmRecur::cntWofM, "24", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ui::testing::clearShownBoxes();
    TfrmRecur form;
    form.startDate = QDate(2027, 3, 1);
    form.show();
    form.activateWindow();
    (form.*c.pattern)->click();
    QSpinBox* count = form.*c.count;
    // The spin box's inner editor is typed into directly so each digit arrives as a key press; the
    // check below shows none is dropped even past the maximum.
    QLineEdit* edit = count->findChild<QLineEdit*>();
    count->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, c.typed);
    EXPECT_EQ(edit->text(), c.typed);   // no digit dropped while typing
    ui::testing::setNextAnswer(ui::IdOk);
    // Preview refuses the count with one box whose text names the typed digits and the box's
    // maximum.
    form.btPreview->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              QStringLiteral("'%1' is out of range.  Type a whole number from 1 to %2.").arg(c.typed).arg(c.max));
    // After the refusal the box holds 1, in value and text, and no preview lines were made.
    EXPECT_EQ(count->value(), 1);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(form.ListBox1->count(), 0);
  }
}
