#pragma once
// The two small conversions of the contact filters: the date a date
// criterion's value stands for (a plain date, or amounts of days, weeks,
// months and years relative to a base date, as in "+3dy -1wk"), and the
// sounds-like key that makes names such as Smith and Smyth compare equal.
#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace fltdates {

// The date a stored text stands for. A date as the program's short date
// format writes it is that date. Any other text (typed loosely, written under
// another language's settings, or the M/d/yyyy of earlier versions) is read
// as a date box reads it, in that format and in the other usual ones (month,
// day or year first, a month by name), and taken when all that read it give
// one date: "25/12/1997" and "1 Oct 1985" everywhere, "01/10/1985" nowhere
// but where it is the format's own text. Nothing otherwise; then `readings`,
// when given, gets the different dates the text could be (none when it is no
// date at all).
std::optional<QDate> shortDateOf(const QString& text, QList<QDate>* readings = nullptr);

// The date `text` stands for relative to `base`: a plain date in the short
// date format as it is; otherwise the blank-separated words are read in turn:
// a plain number sets the day (first word), the month (second) or the year
// (third); a signed amount followed by a unit letter (Y years, M months,
// W weeks, anything else days) moves the date; other words are ignored. A day
// past the end of its month is lowered to the month's last day. An invalid
// QDate when a sign has no digits after it; the base date when the numbers
// make no valid date (a month of 13).
QDate parseFilterDate(const QString& text, const QDate& base);

// The ASCII letters of the text, in order, upper-cased.
QString lettersOnlyUpper(const QString& text);

// The sounds-like key: up to ten coded letters (doubled letters and the P of
// "PF" count once; vowels, H, W and Y are not coded) folded base 11; 0 for a
// text without coded letters. Long keys wrap around in 32 bits.
int32_t soundsLikeKey(const QString& text);

}  // namespace fltdates
