#pragma once
// The small shared routines every program of the system uses: message boxes,
// waits that keep the windows alive, character and text tests, category sets,
// zip-code and country tests, name capitalisation, minute and relative-date
// texts, a block file copy, path joining, the settings-file path, a machine
// setting read, and the program-wide date and time display formats.
//
// Conventions of this unit
// - Text is QString. "Letters" are the ASCII letters A-Z and a-z only; "digits"
//   are 0-9. The blank characters are backspace (8), line feed (10), carriage
//   return (13) and space (32); tab is not blank.
// - Text positions (`pos`, `start`) are 1-based, as in the texts the routines
//   read: position 1 is the first character.
// - Dates are QDate. A date field of a table holds whole days since
//   30 December 1899 (day 0); `dateOfDay` and `dayOfDate` convert. A blank date
//   is day 0: an invalid QDate and 30 December 1899 both count as blank.
//   The routines whose results leave "dates on or before day 0" unchanged also
//   exist on day numbers.
// - Times of day are QTime; an invalid QTime counts as midnight.
// - The program-wide date and time formats use Qt's format syntax ("yy",
//   "yyyy", "M", "MM", "MMM", "MMMM", "h", "mm", "ss", "AP", ...).
// - Nothing here raises: look-ups give an empty text, conversions their
//   default, the file copy its result.
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QDate;
class QTime;
class QWidget;

namespace sys {
class OpenFolder;
}

namespace utility {

// ---- message boxes (modal, OK only; return when closed) ----------------------
void ShowErrorBox(const QString& text, QWidget* parent = nullptr);    // exclamation sound, error icon
void ShowWarningBox(const QString& text, QWidget* parent = nullptr);  // stop sound, warning icon
void ShowInfoBox(const QString& text, QWidget* parent = nullptr);     // no sound, information icon

// ---- waits --------------------------------------------------------------------
// Return after n seconds (milliseconds), running pending events all the while so
// windows keep painting and answering. n <= 0 returns at once.
void WaitSeconds(int n);
void WaitMilliseconds(int n);
namespace testing {
// From now on the waits hand their length in milliseconds to `hook` instead of
// waiting (tests record them and go on at once); an empty function removes it.
void setWaitHook(std::function<void(int ms)> hook);
}  // namespace testing

// ---- conversions ------------------------------------------------------------
// The text as a null-terminated UTF-8 byte string (constData() of the result),
// for calls that want one.
QByteArray AsPChar(const QString& text);
// Decimal text of n with "0" in front when n <= 9 ("07", "12").
QString TwoDigitText(int n);
// The text's integer value (surrounding white space allowed), else `def`.
int IntOrDefault(const QString& text, int def);
// "s" when n > 1, else empty.
QString PluralS(int n);

// ---- character tests ----------------------------------------------------------
bool IsAsciiLetter(QChar ch);
bool IsDigitChar(QChar ch);
bool IsLowerAscii(QChar ch);  // a-z
bool IsLetterOrDigit(QChar ch);
bool IsBlankChar(QChar ch);
// True when the one-character text is one of the 30 punctuation characters
//   ! ~ @ # $ % ^ & * ( ) _ - = + \ | { } ] [ ? > < : ; . , " '
// An empty (or longer) text is not punctuation.
bool IsPunctuation(const QString& text);
bool IsPunctuation(QChar ch);
// Upper-cases a-z only; every other character is returned as it is.
QChar UpperAscii(QChar ch);

// ---- text filters and counts --------------------------------------------------
// Without leading (trailing) characters of code 32 and below.
QString TrimLeftText(const QString& text);
QString TrimRightText(const QString& text);
// From the first digit to the end; empty when the text holds no digit.
QString FromFirstDigit(const QString& text);
// Only the digits and the locale's decimal separator, in order.
QString DigitsAndDecimalOnly(const QString& text);
QString LettersAndDigitsOnly(const QString& text);
QString RemoveBlanks(const QString& text);
// Every run of spaces reduced to one space.
QString CollapseDoubleBlanks(const QString& text);
int CountDigits(const QString& text);
int CountLetters(const QString& text);
int CountChar(const QString& text, QChar ch);
// Empty or blank characters only.
bool IsBlankText(const QString& text);
// No lines, or every line blank text.
bool IsBlankMemo(const QStringList& lines);
bool IsBlankMemo(const QString& memo);
// Every character a digit (true for an empty text).
bool IsAllDigits(const QString& text);
// Every character a digit or the locale's group or decimal separator (true for
// an empty text).
bool IsNumericText(const QString& text);

// ---- comparisons and searches -------------------------------------------------
// Compares the first n positions of both texts, upper-cased: 0 when they agree,
// 1 when either text ends before position n or `text` has the greater
// character at the first difference, 255 when `text` has the smaller one.
int CompareFirstChars(const QString& text, const QString& prefix, int n);
bool TextStartsWith(const QString& prefix, const QString& text);  // case-sensitive
bool TextEndsWith(const QString& suffix, const QString& text);    // case-sensitive
// `sub` occurs in `text`; without regard to case unless caseSensitive. An empty
// `sub` is never found.
bool ContainsText(const QString& sub, const QString& text, bool caseSensitive);

// ---- words and fields ---------------------------------------------------------
// A non-blank character stands at some position from max(start, 1) on.
bool HasWordFrom(const QString& text, int start);
// Skips blanks from pos (raised to 1 when lower) and returns the characters up
// to the next blank or the end; pos ends just after the word.
QString NextBlankWord(const QString& text, int& pos);
// The next word from pos, ending at a blank, or at a punctuation character when
// stopAtPunctuation. pos <= 0 or past the end: empty word, pos unchanged. Only
// blanks left: empty word, pos = length. Otherwise pos ends on the character
// that stopped the word (the length when the word runs to the end); a
// punctuation character at the start, when stopping at punctuation, gives an
// empty word with pos on it.
QString NextWord(const QString& text, int& pos, bool stopAtPunctuation);
// "and", "of", "the", "with", "is", "a", "an", "for", without regard to case.
bool IsSmallWord(QStringView word);
// The n-th comma (tab) separated field, from 1, no quoting rules; empty when
// n < 1 or the text has fewer fields.
QString NthCommaField(const QString& text, int n);
QString NthTabField(const QString& text, int n);
// Reads "name(value)" parts: `inner` gets what stands between the first "(" and
// its matching ")" (nested parentheses stay inside), `text` keeps what follows
// that ")". Without a matching ")", inner is the rest and text becomes empty;
// without any "(", inner and text both become empty.
void TakeParenthesized(QString& text, QString& inner);

// ---- bits and category sets ---------------------------------------------------
// A category set has bit 0-25 for the codes 'A'-'Z' and bit 26-31 for '0'-'5'.
// Bit numbers outside 0-31 leave the value unchanged (test false).
uint32_t SetBit(uint32_t value, int bit);
uint32_t ClearBit(uint32_t value, int bit);
bool IsBitSet(uint32_t value, int bit);
// The codes of the set bits in bit order ("ABZ012").
QString CategorySetToText(uint32_t set);
// Each code A-Z (either case) or 0-5 sets its bit; other characters are ignored.
uint32_t CategoryTextToSet(const QString& text);
// Cleans category codes as typed: a code typed in front of the same code
// removes both; every code kept once, in set order ("BAB" -> "A", "zA1" -> "AZ1").
QString NormalizeCategoryText(const QString& text);

// ---- addresses and names ------------------------------------------------------
// "12345"; 9 digits with "-" 6th ("12345-6789"); 11 digits with "-" 6th and 11th.
bool IsUsZipCode(const QString& text);
// Exactly 3 digits and exactly 3 letters, in any order among other characters.
bool IsCanadianPostalCode(const QString& text);
// One of ON PQ AB NF NS PE NB MB SK BC NT YT (exact, upper case).
bool IsCanadianProvince(const QString& code);
// The whole text is one of the country's names, without regard to case.
bool IsUsCountryName(const QString& text);
bool IsCanadaCountryName(const QString& text);
bool IsUkCountryName(const QString& text);
// Capitalises the first letter of each word except the small words (the very
// first character is always capitalised); words end at blanks and punctuation;
// nothing is lowered. "o'neil smith-jones of the firm" -> "O'Neil Smith-Jones of the Firm".
QString ProperCaseName(const QString& text);

// ---- dates, times and durations -----------------------------------------------
// Days since 30 December 1899 and back. dayOfDate of an invalid date is 0.
QDate dateOfDay(int day);
int dayOfDate(const QDate& date);

// "1 hr 30 min", "2 hrs " (trailing blank kept), "45 min", "0 min"; a negative length as the same text after a minus sign ("-5 min").
QString MinutesToText(int m);
// Reads back what MinutesToText wrote; 0 for parts not found.
int TextToMinutes(const QString& text);
// Seconds as "hh:mm:ss", each part of at least two digits; hours are not
// wrapped at 24 (360000 gives "100:00:00"). A negative count gives
// "00:00:00".
QString SecondsToClockText(int64_t seconds);
// "Today", "Yesterday", "Tomorrow", "This week", "Last week", "Next week",
// "3 wks ago", "3 wks", "5 mos ago", "5 mos", "3 yrs 4 mos ago", "3 yrs 4 mos";
// empty for a blank date (or an invalid reference).
QString RelativeDateTextFrom(const QDate& date, const QDate& reference);
QString RelativeDateText(const QDate& date);  // from today
// MinutesToText of the distance between the two times in whole minutes
// (seconds ignored), with " ago" appended when withAgo and time < reference.
QString TimeDifferenceText(bool withAgo, const QTime& time, const QTime& reference);
// Whole years from birth to today: 0 for a blank birth date or one not before
// today; one less while this year's birthday is still to come.
int AgeInYears(const QDate& birth);
int AgeInYears(const QDate& birth, const QDate& today);
// The same month and day in 1900 (29 February becomes 28 February); blank dates
// and days <= 0 unchanged.
QDate DateIn1900(const QDate& date);
int DateIn1900(int day);
// The first day of the date's month; blank dates and days <= 0 unchanged.
QDate FirstOfMonth(const QDate& date);
int FirstOfMonth(int day);

// The program-wide short date and long time formats every date and time display
// reads. They start as the locale's short date format and its long time format
// (without a time-zone part); the setters pin them (tests, start-up; a
// time-zone part given is dropped). The formats set or normalised here are
// also the engine's: date and time fields read and set as text, the date and
// time boxes and the filters use them.
QString ShortDateFormat();
QString LongTimeFormat();
void SetShortDateFormat(const QString& format);
void SetLongTimeFormat(const QString& format);
// Run once at start before any date is shown: the short date shows four-digit
// years ("yy" becomes "yyyy" when no "yyyy" is there) and no month names
// ("MMMM" becomes "MM", a second "MMMM" "MMM"); the long time loses its seconds
// (the first ":ss", else ".ss", else "ss" is removed). A second call changes
// nothing until a setter pins other formats.
void NormalizeDateTimeFormats();
// The names of days and months the program shows ("Monday", "December"): the
// program's own language, the language of its captions and messages, so that
// no line mixes two ("Monday  This week", "Grid of all events for December
// 2026" over "S M T W T F S"). The formats above decide how a date or time
// is written (order, separators, 12 or 24 hours); the names are the
// program's, as the month names of the short date format already are.
QLocale NamesLocale();

// ---- files, paths and settings ------------------------------------------------
// Copies source over destination in 2048-byte blocks. False when the source
// cannot be opened (destination untouched), when the destination cannot be
// created, or when a read or write fails; the destination is replaced only by
// a complete copy. Only a regular file is copied, and the copy gets no more
// rights than the source has.
// The copy is saved as sys::SaveFile saves: a link another user put at the
// destination is replaced, never written through. The source is opened as
// OpenSharedFile opens it; when it is refused or missing, `why` gets the
// reason and errno is left as the open set it (it stays empty when the
// source was read and the copy failed).
bool CopyFileBlocks(const QString& source, const QString& destination, QString* why = nullptr);
// The same for the file `name` of the open folder `from` (not reached
// through a link) copied as `toName` into the open folder `to`.
bool CopyFileBlocks(const sys::OpenFolder& from, const QString& name, const sys::OpenFolder& to, const QString& toName);
// Copies a file to a name that nothing has: the copy is written under a work
// name beside the destination and takes its name only when complete, and
// never replaces a file or a link. False when it could not be made; *taken
// is set when the name is taken (another program may have made it since the
// name was chosen), so the caller can try the next one. The source is read
// and `why` set as CopyFileBlocks does.
bool CopyFileToNewName(const QString& source, const QString& destination, bool* taken = nullptr,
                       QString* why = nullptr);
// Opens for reading the file `path` of a folder other users may write (a
// form, a letter, a template the programs read without the user picking it
// then): its folder is opened by the link rule of sys::OpenFolder, the file
// itself is opened without following another user's link (the user's own is
// followed by the same rule) and only when it is a regular file. -1 with
// errno set and the reason in `why` when it cannot be.
int OpenSharedFile(const QString& path, QString* why = nullptr);
// The whole of the file `path`, opened as OpenSharedFile opens it. False
// with the reason in `why` when it cannot be opened or read.
bool ReadSharedFile(const QString& path, QByteArray& bytes, QString* why = nullptr);
// The reason, for a message, that OpenSharedFile refused `path` with `err`
// (another user's link named as such).
QString NotReadReason(const QString& path, int err);
// Removes from `folder` the work files of CopyFileToNewName() (written as
// sys::SaveFile writes) and of the letter copies (where a file without a
// name cannot be made) left by programs that ended before their copy took
// its name (this user's regular
// files, never through a link; the folder is not opened through a link put
// in its place). Returns how many went.
int RemoveLeftCopies(const QString& folder);
// True when a process of that id exists (another user's too).
bool ProcessRunning(qint64 pid);
// name alone when folder is empty; folder + name when folder ends in "/";
// else folder + "/" + name.
QString PathAndName(const QString& folder, const QString& name);
// The settings file obwin97.ini in the program folder.
QString SettingsFilePath();
// The application's help file obwin97.hlp in the program folder.
QString ProgramHelpFile();
// While it lives, help comes from the application's help file; the help
// file in use before comes back when it ends.
class ProgramHelpScope {
 public:
  ProgramHelpScope();
  ~ProgramHelpScope();
  ProgramHelpScope(const ProgramHelpScope&) = delete;
  ProgramHelpScope& operator=(const ProgramHelpScope&) = delete;

 private:
  QString kept_;
};
// Shows a topic of the application's help file, whichever help file the
// window in front uses.
void ShowProgramHelpTopic(int context);
// A machine-wide setting from the read-only machine store: the value
// `valueName` under `key` (a path such as "SOFTWARE\\Vendor\\App"; an empty
// valueName reads the key's default value). Empty when the key or value is
// missing.
QString ReadMachineRegString(const QString& key, const QString& valueName);
// The first of a table's index names other than "LastFirstname"; empty when
// none remains.
QString FirstOtherIndexName(const QStringList& indexNames);

}  // namespace utility
