// Calendar arithmetic: capped minute sums, quarter-hour slots, month steps
// and month ends, weekdays and the small text helpers.
#include "schedule/Calfuncs.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

using namespace calfuncs;

namespace {

// t keeps milliseconds so the cases can show AddMinutesCapped clearing them. Any sum past 23:59
// ends at 23:59 with the input's seconds kept, even a negative one that goes below 00:00. For
// example, 23:00:30 plus 120 gives 23:59:30.
QString t(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss.zzz")); }
QString d(const QDate& date) { return date.toString(Qt::ISODate); }
QString n(int value) { return QString::number(value); }
// IsLeapYearMod4 counts 1900 as a leap year by divisibility by 4 alone. MonthEndDate follows the
// full rule, so February 2100 ends on the 28th.
QString b(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// One check: the result's text, the wanted text, and what, which names the case in a failure.
struct Case {
  const char* what;
  QString got;
  QString want;
};

}  // namespace

// CapitalizeFirstLetter lowercases everything after the first character. GetTabColumn counts
// columns from 1 and returns empty text for 0 or for a column past the last. PadToTwoChars leaves
// empty input empty. DayOfWeek counts Sunday as 1, so Saturday is 7.
TEST(Calfuncs, EdgeCases) {
  // TimeSlotOf rounds to the nearest quarter hour by whole minutes: 00:06:59 stays in slot 1 and
  // 00:07 goes to slot 2. Slot n starts at (n - 1) × 15 minutes, so 08:53 and 09:06 both fall in
  // slot 37, at 09:00. From 23:37 on, times round towards 24:00 but stay in slot 96. SlotTimeText
  // counts from 0 instead: 37 reads 09:15 AM, and 96 wraps to 12:00 AM.
  const Case cases[] = {
      // Minutes added with the cap at 23:59; the input's seconds stay.
      {"120 min after 23:00:30", t(AddMinutesCapped(120, QTime(23, 0, 30))), "23:59:30.000"},
      {"30 min after 09:45:10", t(AddMinutesCapped(30, QTime(9, 45, 10))), "10:15:10.000"},
      {"-20 min from 00:10 wraps past the day", t(AddMinutesCapped(-20, QTime(0, 10))), "23:59:00.000"},
      {"-20 min from 10:10", t(AddMinutesCapped(-20, QTime(10, 10))), "09:50:00.000"},
      {"1 min after 23:58:05", t(AddMinutesCapped(1, QTime(23, 58, 5))), "23:59:05.000"},
      {"1 min after 23:59:05 stays", t(AddMinutesCapped(1, QTime(23, 59, 5))), "23:59:05.000"},
      {"milliseconds dropped", t(AddMinutesCapped(0, QTime(8, 0, 1, 500))), "08:00:01.000"},
      {"largest step", t(AddMinutesCapped(32767, QTime(0, 0))), "23:59:00.000"},

      // Quarter-hour slots and their texts.
      {"slot 00:00", n(TimeSlotOf(QTime(0, 0))), "1"},
      {"slot 00:06:59", n(TimeSlotOf(QTime(0, 6, 59))), "1"},
      {"slot 00:07", n(TimeSlotOf(QTime(0, 7))), "2"},
      {"slot 00:21", n(TimeSlotOf(QTime(0, 21))), "2"},
      {"slot 00:22", n(TimeSlotOf(QTime(0, 22))), "3"},
      {"slot 08:53", n(TimeSlotOf(QTime(8, 53))), "37"},
      {"slot 09:06", n(TimeSlotOf(QTime(9, 6))), "37"},
      {"slot 12:00", n(TimeSlotOf(QTime(12, 0))), "49"},
      {"slot 23:36", n(TimeSlotOf(QTime(23, 36))), "95"},
      {"slot 23:37", n(TimeSlotOf(QTime(23, 37))), "96"},
      {"slot 23:59", n(TimeSlotOf(QTime(23, 59))), "96"},
      {"slot text 0", SlotTimeText(0), "12:00 AM"},
      {"slot text 37", SlotTimeText(37), "09:15 AM"},
      {"slot text 48", SlotTimeText(48), "12:00 PM"},
      {"slot text 95", SlotTimeText(95), "11:45 PM"},
      {"slot text 96", SlotTimeText(96), "12:00 AM"},
      {"scroll 01:00 (slot 5)", n(ScrollPositionOfTime(QTime(1, 0))), "0"},
      {"scroll 02:00 (slot 9)", n(ScrollPositionOfTime(QTime(2, 0))), "15"},
      {"scroll 04:15 (slot 18)", n(ScrollPositionOfTime(QTime(4, 15))), "159"},
      {"scroll 23:59 (slot 96)", n(ScrollPositionOfTime(QTime(23, 59))), "1399"},

      // Month steps across the year's end, month ends and leap years.
      {"next month of 15 Dec 2001", d(FirstDayOfNextMonth(QDate(2001, 12, 15))), "2002-01-01"},
      {"next month of 31 Jan 2004", d(FirstDayOfNextMonth(QDate(2004, 1, 31))), "2004-02-01"},
      {"previous month of 31 Jan 2002", d(FirstDayOfPreviousMonth(QDate(2002, 1, 31))), "2001-12-01"},
      {"previous month of 31 Mar 2004", d(FirstDayOfPreviousMonth(QDate(2004, 3, 31))), "2004-02-01"},
      {"first day of 29 Feb 2004", d(FirstDayOfMonth(QDate(2004, 2, 29))), "2004-02-01"},
      {"month end Feb 2000", d(MonthEndDate(QDate(2000, 2, 10))), "2000-02-29"},
      {"month end Feb 2001", d(MonthEndDate(QDate(2001, 2, 1))), "2001-02-28"},
      {"month end Feb 2004", d(MonthEndDate(QDate(2004, 2, 29))), "2004-02-29"},
      {"month end Feb 2100 (no 29th)", d(MonthEndDate(QDate(2100, 2, 3))), "2100-02-28"},
      {"month end Apr 2003", d(MonthEndDate(QDate(2003, 4, 2))), "2003-04-30"},
      {"month end Dec 2003", d(MonthEndDate(QDate(2003, 12, 1))), "2003-12-31"},
      {"days Feb 2000", n(DaysInMonth(2, 2000)), "29"},
      {"days Feb 2001", n(DaysInMonth(2, 2001)), "28"},
      {"days Feb 2004", n(DaysInMonth(2, 2004)), "29"},
      {"days Sep 2001", n(DaysInMonth(9, 2001)), "30"},
      {"leap by mod 4 only: 1900", b(IsLeapYearMod4(1900)), "true"},

      // Weekdays from Sunday = 1.
      {"weekday Sun 2 Jan 2000", n(DayOfWeek(QDate(2000, 1, 2))), "1"},
      {"weekday Sat 1 Jan 2000", n(DayOfWeek(QDate(2000, 1, 1))), "7"},
      {"weekday Mon 3 Jan 2000", n(DayOfWeek(QDate(2000, 1, 3))), "2"},
      {"Sunday 2 Jan 2000", b(IsSunday(QDate(2000, 1, 2))), "true"},
      {"Saturday 1 Jan 2000", b(IsSaturday(QDate(2000, 1, 1))), "true"},
      {"Saturday 2 Jan 2000", b(IsSaturday(QDate(2000, 1, 2))), "false"},

      // Text helpers.
      {"capitalize SALES", CapitalizeFirstLetter(QStringLiteral("SALES")), "Sales"},
      {"capitalize 1ST", CapitalizeFirstLetter(QStringLiteral("1ST")), "1st"},
      {"capitalize empty", CapitalizeFirstLetter(QString()), ""},
      {"tab column 2", GetTabColumn(QStringLiteral("a\tbb\tccc"), 2), "bb"},
      {"tab column 3", GetTabColumn(QStringLiteral("a\tbb\tccc"), 3), "ccc"},
      {"tab column 4", GetTabColumn(QStringLiteral("a\tbb\tccc"), 4), ""},
      {"tab column 0", GetTabColumn(QStringLiteral("a\tbb\tccc"), 0), ""},
      {"pad 7", PadToTwoChars(QStringLiteral("7")), "07"},
      {"pad 12", PadToTwoChars(QStringLiteral("12")), "12"},
      {"pad empty", PadToTwoChars(QString()), ""},
  };
  // The texts are compared as std::string so a failure prints both values, followed by the case
  // name.
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.toStdString(), c.want.toStdString()) << c.what;
  }
}
