#pragma once
// Small date and time routines of the calendar screen, the planning grid, the
// recurrence and date-range dialogs, the date search and the dialer's
// follow-up call, plus three text helpers. All are pure functions of their
// arguments.
//
// Dates are QDate and times of day QTime, as in core/Utility.h; an invalid
// QTime counts as midnight. Weekdays are numbered 1 = Sunday to 7 = Saturday.
#include <QString>

#include <cstdint>

class QDate;
class QTime;

namespace calfuncs {

// The weekday of the date, 1 = Sunday to 7 = Saturday; 0 for an invalid date.
int DayOfWeek(const QDate& date);

// `minutes` added to the time's hour and minute, the sum taken as an unsigned
// 16-bit number; a result in hour 24 or later (a sum below zero wraps to one)
// is 23:59. The seconds of `time` are kept, the milliseconds dropped.
QTime AddMinutesCapped(std::int16_t minutes, const QTime& time);

QDate FirstDayOfMonth(const QDate& date);
// Day 1 of the following (preceding) month, across the year's end.
QDate FirstDayOfNextMonth(const QDate& date);
QDate FirstDayOfPreviousMonth(const QDate& date);
// The last day of the date's month: 30 for April, June, September and
// November, 29 or 28 for February by IsLeapYearMod4, else 31. In a year where
// the mod-4 rule asks for a 29 February that does not exist (2100), the 28th.
QDate MonthEndDate(const QDate& date);
// Days of month 1-12 in the year, February by IsLeapYearMod4; 0 for a month
// outside 1-12.
int DaysInMonth(int month, int year);
// year mod 4 = 0, without the century rule (exact for 1901-2099).
bool IsLeapYearMod4(int year);
bool IsSaturday(const QDate& date);
bool IsSunday(const QDate& date);

// The quarter-hour slot 1-96 nearest the time (seconds ignored): a time 7
// minutes or more past a quarter hour goes to the next slot; 23:37 and later
// are slot 96.
int TimeSlotOf(const QTime& time);
// "hh:nn AM/PM" of n quarter hours after midnight ("12:00 AM", "09:15 AM",
// "12:00 PM"); callers pass slot - 1 for the start of a slot.
QString SlotTimeText(int n);
// Vertical scroll position of the calendar's day view for the time: 0 for the
// first eight slots, then 15.9 pixels per slot, cut to whole pixels.
int ScrollPositionOfTime(const QTime& time);

// The text in lower case with its first character in upper case (ASCII
// letters only): "SALES" -> "Sales".
QString CapitalizeFirstLetter(const QString& text);
// The n-th (from 1) tab-separated column; empty when n < 1 or beyond the last.
QString GetTabColumn(const QString& text, int n);
// "0" in front of a one-character text; any other text unchanged.
QString PadToTwoChars(const QString& text);

}  // namespace calfuncs
