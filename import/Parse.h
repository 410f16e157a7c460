#pragma once
// Pure text parsers of the import program: whole names split into title,
// first name, middle initials, last name and suffix; "City, State Zip" texts
// and long address lines split into their parts; date texts read by a date
// format code; time texts; and the mixed-case conversion.
//
// The parts may begin with blanks (they are built by appending a blank and a
// word); the record importer removes leading blanks when it writes them.
#include <QString>

class QDate;
class QTime;

namespace obimport {

// ---- names --------------------------------------------------------------------

struct NameParts {
  QString title;   // at most 30 characters; written to Salut
  QString first;   // at most 30; FirstName (with the middle part) and Dear
  QString middle;  // at most 6; FirstName, after the first part
  QString last;    // at most 30; LastName
  QString suffix;  // at most 30; Honor
};

// "First [Middle] Last [Suffix]", titles in front ("Dr. John Q. Public Jr.").
NameParts SplitFirstLast(const QString& text);
// "Last, First [Middle]" ("Smith, Dr. John J.", "de Soto, Maria").
NameParts SplitLastFirst(const QString& text);

// Moves a leading title word (or "and" / "&") into parts.title; true when a
// word moved. One word per call.
bool StripLeadingTitle(QString& text, NameParts& parts);
// Moves the last word into parts.suffix when it is a suffix ("Jr.", "PhD").
bool StripTrailingSuffix(QString& text, NameParts& parts);
// Moves the first word into parts.suffix when it is a suffix.
bool StripSuffixInFirstWord(QString& text, NameParts& parts);
// The first word (empty when the text has no blank) is a surname particle
// (von, de, del, la, le, mc, mac).
bool IsNameParticle(const QString& text);

// CapitalizeWords of the lower-cased text when `mixed` is set; else the text.
QString ApplyMixedCase(bool mixed, const QString& text);
// The same (mixed case on) in place: a text already in mixed case is left
// as it is, sharing what it shared.
void ApplyMixedCaseIn(QString& text);

// ---- places -------------------------------------------------------------------

struct PlaceParts {
  QString city;   // at most 40 characters
  QString state;  // at most 30
  QString zip;    // at most 20
};

// Splits an address line at the last blank within its first n characters;
// the second line keeps that blank at its start.
void SplitAddressLines(const QString& text, int n, QString& line1, QString& line2);
// "Boston, MA", "Boston MA", "Manchester New Hampshire", "Boston".
PlaceParts SplitCityState(const QString& text);
// "St. Louis MO 63101", "Ottawa ON K1A 0B1": the zip is the last one or two
// words holding a digit or a dot; the rest as SplitCityState.
PlaceParts SplitCityStateZip(const QString& text);
// When the last word of a city text is preceded by a state prefix word
// ("New", "North", ...), that word moves to the front of parts.state.
void MoveStatePrefixWord(QString& text, PlaceParts& parts);

// ---- dates and times ----------------------------------------------------------

// 1 to 12 from the first three letters of a month name ("Apr", "API", "dec"), else 0.
int MonthNumber(const QString& text);

// Reads a date by its format code:
//   1 yymmdd  2 yyyymmdd  3 mmddyy  4 mmddyyyy  5 ddmmyy  6 ddmmyyyy
//   7 yy mmm dd  8 yyyy mmm dd  9 mmm dd yy  10 mmm dd yyyy  11 dd mmm yy  12 dd mmm yyyy
// Separators between the numeric parts are skipped, and a one-digit part
// followed by a separator is read ("1/3/99"). A two-digit year below `pivot`
// lies in 2000-2099, else in 1900-1999. A month word is found anywhere in the
// text by its first three letters. An invalid QDate means no date: a code
// outside 1-12, a date that does not exist, or the text "12/30/99".
QDate ParseDate(const QString& text, int code, int pivot);

// Reads a time of day: "930", "0930 pm", "10:30", "10:30:45", "12:15 pm",
// "9 pm". A "p" after the first digit means afternoon, an "a" morning.
// Parts out of range become 0.
QTime ParseTime(const QString& text);

}  // namespace obimport
