/*
 * Implements the calendar's date, time-slot and text helpers on QDate and QTime, each computed
 * from its arguments alone with no state kept between calls. Weekdays are renumbered from Qt's
 * Monday-first count to Sunday = 1, and the slot routines map a time of day to one of 96 quarter
 * hours, then back to "hh:nn AM/PM" text and a scroll offset. Month routines build day-1 and
 * month-end dates, and the text helpers fold case, pick a tab column and pad to two characters.
 */
#include "schedule/Calfuncs.h"

#include "core/Utility.h"

#include <QDate>
#include <QTime>

namespace calfuncs {

namespace {

// Only the 26 ASCII capitals are lowered, by adding 32 to the code; any other character, accented
// capitals included, comes back unchanged.
QChar lowerAscii(QChar ch) {
  return ch >= QLatin1Char('A') && ch <= QLatin1Char('Z') ? QChar(ch.unicode() + 32) : ch;
}

}  // namespace

int DayOfWeek(const QDate& date) {
  if (!date.isValid()) return 0;
  // Worked: Qt gives Sunday 7, so 7 % 7 + 1 = 1; Saturday is 6, so 6 % 7 + 1 = 7; Monday 1 becomes
  // 2.
  return date.dayOfWeek() % 7 + 1;  // Qt counts Monday = 1 .. Sunday = 7
}

QTime AddMinutesCapped(std::int16_t minutes, const QTime& time) {
  const QTime t = time.isValid() ? time : QTime(0, 0);
  // The sum is an unsigned 16-bit number: a sum below zero becomes a large
  // one and so lands past the end of the day.
  const auto total = static_cast<std::uint16_t>(t.hour() * 60 + t.minute() + minutes);
  // Worked: 23:50 plus 20 is 1450 minutes, hour 24, so 23:59 comes back; 00:10 minus 30 is -20,
  // which as an unsigned 16-bit sum is 65516, hour 1091, also 23:59.
  const int hour = total / 60;
  if (hour >= 24) return QTime(23, 59, t.second());
  return QTime(hour, total % 60, t.second());
}

QDate FirstDayOfMonth(const QDate& date) { return QDate(date.year(), date.month(), 1); }

QDate FirstDayOfNextMonth(const QDate& date) {
  if (date.month() == 12) return QDate(date.year() + 1, 1, 1);
  return QDate(date.year(), date.month() + 1, 1);
}

QDate FirstDayOfPreviousMonth(const QDate& date) {
  if (date.month() == 1) return QDate(date.year() - 1, 12, 1);
  return QDate(date.year(), date.month() - 1, 1);
}

QDate MonthEndDate(const QDate& date) {
  int day = 31;
  switch (date.month()) {
    case 4:
    case 6:
    case 9:
    case 11: day = 30; break;
    case 2: day = IsLeapYearMod4(date.year()) ? 29 : 28; break;
    default: break;
  }
  // The mod-4 rule names a 29 February that some century years lack.
  if (!QDate::isValid(date.year(), date.month(), day)) day = 28;
  return QDate(date.year(), date.month(), day);
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYearMod4(year) ? 1 : 0);
}

bool IsLeapYearMod4(int year) { return year % 4 == 0; }

bool IsSaturday(const QDate& date) { return DayOfWeek(date) == 7; }

bool IsSunday(const QDate& date) { return DayOfWeek(date) == 1; }

int TimeSlotOf(const QTime& time) {
  const QTime t = time.isValid() ? time : QTime(0, 0);
  int m = t.hour() * 60 + t.minute();
  // The cap keeps the slot at most 96: without it 23:59 (minute 1439) would give (1439 + 8) / 15 +
  // 1 = 97.
  if (m > 1430) m = 1430;
  // Adding 8 before the division rounds to the nearest quarter. For example 07:06 is minute 426,
  // (434) / 15 = 28, slot 29 (the 07:00 slot). 07:07 gives 435 / 15 = 29, slot 30.
  return (m + 8) / 15 + 1;
}

QString SlotTimeText(int n) {
  int minutes = (n * 15) % 1440;
  // A negative n wraps into the day: n = -1 gives -15 % 1440 = -15, plus 1440 is 1425, "11:45 PM".
  if (minutes < 0) minutes += 1440;
  const int hour24 = minutes / 60;
  int hour12 = hour24 % 12;
  // Hours 0 and 12 both print as 12, so minute 0 reads "12:00 AM" and minute 720 reads "12:00 PM".
  if (hour12 == 0) hour12 = 12;
  return utility::TwoDigitText(hour12) + QLatin1Char(':') + utility::TwoDigitText(minutes % 60) +
         (hour24 < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

int ScrollPositionOfTime(const QTime& time) {
  const int slot = TimeSlotOf(time);
  // 15.9 pixels per slot, in tenths so the cut to whole pixels is exact.
  return slot > 8 ? (slot - 8) * 159 / 10 : 0;
}

QString CapitalizeFirstLetter(const QString& text) {
  QString out = text;
  // Every character is lowered first and only the first is raised afterwards, so "mcDONALD"
  // becomes "Mcdonald".
  for (QChar& ch : out) ch = lowerAscii(ch);
  if (!out.isEmpty()) out[0] = utility::UpperAscii(out.at(0));
  return out;
}

QString GetTabColumn(const QString& text, int n) { return utility::NthTabField(text, n); }

QString PadToTwoChars(const QString& text) {
  // Only the length is checked: "7" becomes "07", while "", "12" and "123" pass unchanged.
  return text.size() == 1 ? QLatin1Char('0') + text : text;
}

}  // namespace calfuncs
