/*
 * Holds the program's general helpers: message boxes, waits that keep the event loop running,
 * ASCII character tests and text filters, word and field scanning with 1-based positions, 32-bit
 * category sets written as the letters A–Z and the digits 0–5, and date arithmetic on day numbers
 * counted from 30 December 1899. The short date and long time formats live in one lazily built
 * Formats object. Each setter and NormalizeDateTimeFormats passes them to the dbe::Session, so the
 * engine converts text the same way the windows do. The file copies first check that the source is
 * a regular file, then write the whole copy through sys::SaveFile before it gets its name.
 */
#include "core/Utility.h"

#include "core/Globals.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/MachineStore.h"
#include "platform/sys/Paths.h"
#include "platform/sys/SaveFile.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

namespace utility {

namespace {

// All of these are printable ASCII, which lets IsPunctuation look them up in a 128-entry table.
const QString kPunctuation = QStringLiteral("!~@#$%^&*()_-=+\\|{}][?><:;.,\"'");

// The longest of these has four letters, and IsSmallWord uses that as a quick length cut-off.
const char* const kSmallWords[] = {"and", "of", "the", "with", "is", "a", "an", "for"};

const char* const kUsNames[] = {"US", "USA", "United States", "United States of America", "America", "U.S.", "U.S.A."};
const char* const kCanadaNames[] = {"Canada", "CAN"};
const char* const kUkNames[] = {"UK", "United Kingdom", "England", "GB", "G.B.", "Great Britain", "Wales", "Ireland", "Scotland"};
const char* const kProvinces[] = {"ON", "PQ", "AB", "NF", "NS", "PE", "NB", "MB", "SK", "BC", "NT", "YT"};

template <size_t N>
bool isOneOf(const QString& text, const char* const (&names)[N], Qt::CaseSensitivity cs) {
  // The whole text is compared, with no trimming, so " USA" matches nothing.
  for (const char* name : names) {
    if (text.compare(QLatin1String(name), cs) == 0) return true;
  }
  return false;
}

QString upperAsciiText(const QString& text) {
  QString out = text;
  for (QChar& ch : out) ch = UpperAscii(ch);
  return out;
}

// Day 0 of the table dates.
QDate epoch() { return QDate(1899, 12, 30); }

// An invalid date and day 0 both count as no date.
bool isBlankDate(const QDate& date) { return !date.isValid() || date == epoch(); }

// Weekday counted 1 (Sunday) to 7 (Saturday).
int weekdaySundayFirst(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

// Whole years and remaining months (0-11) from the earlier to the later month.
void yearsAndMonths(const QDate& earlier, const QDate& later, int& years, int& months) {
  // The day of the month plays no part. For example, from 2020-11 to 2023-02: yearDiff is 3;
  // February comes before November, so years is 2; months is 27 - 24 = 3.
  const int yearDiff = later.year() - earlier.year();
  years = later.month() >= earlier.month() ? yearDiff : yearDiff - 1;
  months = (later.year() * 12 + later.month()) - (earlier.year() * 12 + earlier.month()) - years * 12;
}

QString nthField(const QString& text, int n, QChar separator) {
  // n counts from 1. The split keeps empty fields, so field 2 of "a,,b" is empty. A field past the
  // last one also gives empty.
  if (n < 1 || text.isEmpty()) return QString();
  const QStringList fields = text.split(separator);
  return n <= fields.size() ? fields.at(n - 1) : QString();
}

// The locale's long time format ends in a time-zone designator ("t"); the program's
// long time is the clock time alone.
QString withoutTimeZone(const QString& format) {
  // Quoted text is copied unchanged. An unquoted run of 't' is dropped together with the blanks
  // before it, so "h:mm:ss AP t" becomes "h:mm:ss AP".
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar ch = format.at(i);
    if (ch == QLatin1Char('\'')) {
      quoted = !quoted;
      out += ch;
    } else if (!quoted && ch == QLatin1Char('t')) {
      while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t')) ++i;
      while (out.endsWith(QLatin1Char(' '))) out.chop(1);
    } else {
      out += ch;
    }
  }
  return out.trimmed();
}

struct Formats {
  QString shortDate;
  QString longTime;
  bool normalized = false;   // NormalizeDateTimeFormats ran since they were set
  // The formats are built from the system locale on the first call to formats().
  Formats()
      : shortDate(QLocale().dateFormat(QLocale::ShortFormat)),
        longTime(withoutTimeZone(QLocale().timeFormat(QLocale::LongFormat))) {}
};

Formats& formats() {
  static Formats f;
  return f;
}

}  // namespace

// ---- message boxes ------------------------------------------------------------

void ShowErrorBox(const QString& text, QWidget* parent) {
  ui::messageBox(text, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, parent);
}

void ShowWarningBox(const QString& text, QWidget* parent) {
  ui::messageBox(text, QString(), ui::Icon::Warning, ui::Buttons::Ok, ui::Sound::Hand, parent);
}

void ShowInfoBox(const QString& text, QWidget* parent) {
  ui::messageBox(text, QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, parent);
}


// ---- waits --------------------------------------------------------------------

namespace {
// When a hook is set, waits hand their milliseconds to it instead of running the event loop, so
// they take no real time.
std::function<void(int)> g_waitHook;

// Keeps processing events until ms have passed, so windows stay responsive. Handlers can therefore
// run during the wait. Sleeps at most 5 ms between passes. A zero or negative wait returns at
// once.
void waitFor(qint64 ms) {
  if (ms <= 0) return;
  if (g_waitHook) {
    g_waitHook(static_cast<int>(ms));
    return;
  }
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const qint64 left = ms - timer.elapsed();
    if (left <= 0) break;
    // Rest a little between passes instead of spinning a core.
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 5)));
  }
}
}  // namespace

// Multiplies in 64 bits, so a large n does not overflow int.
void WaitSeconds(int n) { waitFor(static_cast<qint64>(n) * 1000); }

void WaitMilliseconds(int n) { waitFor(n); }

void testing::setWaitHook(std::function<void(int ms)> hook) { g_waitHook = std::move(hook); }

// ---- conversions --------------------------------------------------------------

QByteArray AsPChar(const QString& text) { return text.toUtf8(); }

QString TwoDigitText(int n) {
  const QString digits = QString::number(n);
  // Only numbers up to 9 are padded: 7 gives "07" and 123 stays "123".
  return n <= 9 ? QStringLiteral("0") + digits : digits;
}

int IntOrDefault(const QString& text, int def) {
  bool ok = false;
  // Text that is not a base-10 int within range, such as "12a", gives def.
  const int value = text.toInt(&ok, 10);
  return ok ? value : def;
}

// Only counts above 1 get the "s", so 0 and 1 give an empty string.
QString PluralS(int n) { return n > 1 ? QStringLiteral("s") : QString(); }

// ---- character tests ----------------------------------------------------------

bool IsAsciiLetter(QChar ch) {
  const char16_t c = ch.unicode();
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsDigitChar(QChar ch) { return ch.unicode() >= u'0' && ch.unicode() <= u'9'; }

bool IsLowerAscii(QChar ch) { return ch.unicode() >= u'a' && ch.unicode() <= u'z'; }

bool IsLetterOrDigit(QChar ch) { return IsAsciiLetter(ch) || IsDigitChar(ch); }

bool IsBlankChar(QChar ch) {
  const char16_t c = ch.unicode();
  // Backspace, line feed, carriage return and space count as blank; tab does not.
  return c == 8 || c == 10 || c == 13 || c == 32;
}

bool IsPunctuation(QChar ch) {
  // Every punctuation character is printable ASCII: a table of those.
  static const std::array<bool, 128> table = [] {
    std::array<bool, 128> t{};
    // The table is filled once, on the first call.
    for (QChar p : kPunctuation) t[p.unicode()] = true;
    return t;
  }();
  const char16_t c = ch.unicode();
  return c < 128 && table[c];
}

bool IsPunctuation(const QString& text) { return text.size() == 1 && IsPunctuation(text.at(0)); }

// Only a–z change; accented and other letters are returned as they are.
QChar UpperAscii(QChar ch) { return IsLowerAscii(ch) ? QChar(ch.unicode() - u'a' + u'A') : ch; }

// ---- text filters and counts --------------------------------------------------

QString TrimLeftText(const QString& text) {
  // Every code unit at or below 32 is trimmed here, which covers tab and all control characters,
  // more than IsBlankChar.
  qsizetype i = 0;
  while (i < text.size() && text.at(i).unicode() <= 32) ++i;
  return text.mid(i);
}

QString TrimRightText(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1).unicode() <= 32) --n;
  return text.left(n);
}

QString FromFirstDigit(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsDigitChar(text.at(i))) return text.mid(i);
  }
  return QString();
}

QString DigitsAndDecimalOnly(const QString& text) {
  // Uses the current locale's decimal point. Group separators are dropped, so "1,234.5" in an
  // English locale gives "1234.5".
  const QString decimal = QLocale().decimalPoint();
  QString out;
  for (QChar ch : text) {
    if (IsDigitChar(ch) || decimal.contains(ch)) out += ch;
  }
  return out;
}

QString LettersAndDigitsOnly(const QString& text) {
  QString out;
  for (QChar ch : text) {
    if (IsLetterOrDigit(ch)) out += ch;
  }
  return out;
}

QString RemoveBlanks(const QString& text) {
  QString out;
  for (QChar ch : text) {
    if (!IsBlankChar(ch)) out += ch;
  }
  return out;
}

QString CollapseDoubleBlanks(const QString& text) {
  QString out;
  for (QChar ch : text) {
    // Only spaces are merged, so any run of spaces becomes one space.
    if (ch == QLatin1Char(' ') && out.endsWith(QLatin1Char(' '))) continue;
    out += ch;
  }
  return out;
}

int CountDigits(const QString& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](QChar ch) { return IsDigitChar(ch); }));
}

int CountLetters(const QString& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](QChar ch) { return IsAsciiLetter(ch); }));
}

int CountChar(const QString& text, QChar ch) { return static_cast<int>(text.count(ch)); }

bool IsBlankText(const QString& text) {
  // Empty text counts as blank.
  return std::all_of(text.begin(), text.end(), [](QChar ch) { return IsBlankChar(ch); });
}

bool IsBlankMemo(const QStringList& lines) {
  return std::all_of(lines.begin(), lines.end(), [](const QString& line) { return IsBlankText(line); });
}

bool IsBlankMemo(const QString& memo) {
  // Line ends are blank characters themselves, so the memo is blank exactly
  // when its whole text is.
  return IsBlankText(memo);
}

bool IsAllDigits(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar ch) { return IsDigitChar(ch); });
}

bool IsNumericText(const QString& text) {
  const QLocale locale;
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  // Empty text counts as numeric. A minus sign is not accepted.
  return std::all_of(text.begin(), text.end(),
                     [&](QChar ch) { return IsDigitChar(ch) || decimal.contains(ch) || group.contains(ch); });
}

// ---- comparisons and searches -------------------------------------------------

int CompareFirstChars(const QString& text, const QString& prefix, int n) {
  // Compares up to n characters without regard to case. Gives 0 when they match, 1 when the text's
  // character is greater or either string ends first, and 255 when it is smaller. For ("Smith",
  // "SMY", 3), 'I' < 'Y' gives 255. An n of 0 or less gives 0.
  for (int i = 0; i < n; ++i) {
    if (i >= text.size() || i >= prefix.size()) return 1;
    const QChar a = text.at(i).toUpper();
    const QChar b = prefix.at(i).toUpper();
    if (a != b) return a > b ? 1 : 255;
  }
  return 0;
}

// The prefix comes first and the test is case-sensitive; TextEndsWith follows the same order.
bool TextStartsWith(const QString& prefix, const QString& text) { return text.startsWith(prefix, Qt::CaseSensitive); }

bool TextEndsWith(const QString& suffix, const QString& text) { return text.endsWith(suffix, Qt::CaseSensitive); }

bool ContainsText(const QString& sub, const QString& text, bool caseSensitive) {
  // An empty sub gives false, although QString::contains would give true.
  if (sub.isEmpty()) return false;
  return text.contains(sub, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// ---- words and fields ---------------------------------------------------------

bool HasWordFrom(const QString& text, int start) {
  // Positions count from 1, and a start below 1 is taken as 1. The result is true when any
  // character from start on is not blank.
  for (qsizetype i = std::max(start, 1); i <= text.size(); ++i) {
    if (!IsBlankChar(text.at(i - 1))) return true;
  }
  return false;
}

QString NextBlankWord(const QString& text, int& pos) {
  // Skips blanks from pos, then takes the run of non-blanks. pos ends just past the word, or at
  // size+1 at the end of the text. For "2 hrs" from 1, the result is "2" with pos 2, then "hrs"
  // with pos 6.
  qsizetype i = std::max(pos, 1);
  while (i <= text.size() && IsBlankChar(text.at(i - 1))) ++i;
  const qsizetype start = i;
  while (i <= text.size() && !IsBlankChar(text.at(i - 1))) ++i;
  pos = static_cast<int>(i);
  return text.mid(start - 1, i - start);
}

QString NextWord(const QString& text, int& pos, bool stopAtPunctuation) {
  const qsizetype len = text.size();
  // A pos outside 1..len gives empty and leaves pos unchanged. pos is set to len when the word
  // runs to the end, otherwise to the stopping character. For "Mr. Smith" from 1 with punctuation
  // stops, the result is "Mr" with pos 3, the '.'.
  if (pos <= 0 || pos > len) return QString();
  qsizetype i = pos;
  while (i <= len && IsBlankChar(text.at(i - 1))) ++i;
  if (i > len) {
    pos = static_cast<int>(len);
    return QString();
  }
  pos = static_cast<int>(len);
  const qsizetype start = i;
  for (; i <= len; ++i) {
    const QChar ch = text.at(i - 1);
    if (IsBlankChar(ch) || (stopAtPunctuation && IsPunctuation(ch))) {
      pos = static_cast<int>(i);
      break;
    }
  }
  return text.mid(start - 1, i - start);
}

bool IsSmallWord(QStringView word) {
  if (word.isEmpty() || word.size() > 4) return false;  // longer than any of them
  const char16_t first = word.front().unicode();
  for (const char* small : kSmallWords) {
    // An ASCII first letter other than the small word's rules it out.
    if (first < 128 && (first | 0x20) != small[0]) continue;
    const QLatin1String w(small);
    if (w.size() == word.size() && word.compare(w, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

QString NthCommaField(const QString& text, int n) { return nthField(text, n, QLatin1Char(',')); }

QString NthTabField(const QString& text, int n) { return nthField(text, n, QLatin1Char('\t')); }

void TakeParenthesized(QString& text, QString& inner) {
  inner.clear();
  // Takes the text between the first "(" and its matching ")", keeping nested pairs, and leaves
  // text holding what follows. "a (b (c)) d" gives inner "b (c)" and text " d". With no "(" the
  // text is cleared. With no match, inner gets the rest and text is cleared.
  const qsizetype open = text.indexOf(QLatin1Char('('));
  if (open < 0) {
    text.clear();
    return;
  }
  int depth = 0;
  for (qsizetype i = open + 1; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    if (ch == QLatin1Char('(')) {
      ++depth;
    } else if (ch == QLatin1Char(')') && --depth < 0) {
      inner = text.mid(open + 1, i - open - 1);
      text = text.mid(i + 1);
      return;
    }
  }
  inner = text.mid(open + 1);
  text.clear();
}

// ---- bits and category sets ---------------------------------------------------

uint32_t SetBit(uint32_t value, int bit) { return bit >= 0 && bit <= 31 ? value | (1u << bit) : value; }

// As with SetBit and IsBitSet, a bit outside 0..31 leaves the value unchanged.
uint32_t ClearBit(uint32_t value, int bit) { return bit >= 0 && bit <= 31 ? value & ~(1u << bit) : value; }

bool IsBitSet(uint32_t value, int bit) { return bit >= 0 && bit <= 31 && (value & (1u << bit)) != 0; }

QString CategorySetToText(uint32_t set) {
  QString out;
  for (int bit = 0; bit < 32; ++bit) {
    if (!IsBitSet(set, bit)) continue;
    // Bits 0–25 are A–Z and bits 26–31 are '0'–'5', so bits 0, 2 and 27 give "AC1".
    out += bit < 26 ? QChar(u'A' + bit) : QChar(u'0' + (bit - 26));
  }
  return out;
}

uint32_t CategoryTextToSet(const QString& text) {
  uint32_t set = 0;
  for (QChar ch : text) {
    const char16_t c = UpperAscii(ch).unicode();
    // Lower-case letters count too. Other characters are ignored, and repeats merge.
    if (c >= u'A' && c <= u'Z') set = SetBit(set, c - u'A');
    else if (c >= u'0' && c <= u'5') set = SetBit(set, 26 + (c - u'0'));
  }
  return set;
}

QString NormalizeCategoryText(const QString& text) {
  if (text.isEmpty()) return QString();
  QString codes = upperAsciiText(text);
  QString rest = codes.mid(1);
  // When the first code appears again, both it and its first repeat are removed: "ABA" gives "B".
  // The set round trip then sorts the codes, so "CBA" gives "ABC".
  const qsizetype again = rest.indexOf(codes.at(0));
  if (again >= 0) {
    rest.remove(again, 1);
    codes = rest;
  }
  return CategorySetToText(CategoryTextToSet(codes));
}

// ---- addresses and names ------------------------------------------------------

bool IsUsZipCode(const QString& text) {
  // Five characters must all be digits. Otherwise, 9 digits need a dash as the 6th character, and
  // 11 digits need dashes as the 6th and 11th. Other characters are not checked. The lambda checks
  // the length before indexing.
  if (text.size() == 5) return IsAllDigits(text);
  const int digits = CountDigits(text);
  const auto dashAt = [&](qsizetype position) {
    return text.size() >= position && text.at(position - 1) == QLatin1Char('-');
  };
  if (digits == 9) return dashAt(6);
  if (digits == 11) return dashAt(6) && dashAt(11);
  return false;
}

// Only the counts are checked, not where the characters stand, so "K1A 0B1" passes.
bool IsCanadianPostalCode(const QString& text) { return CountDigits(text) == 3 && CountLetters(text) == 3; }

// Case-sensitive, unlike the country-name tests below.
bool IsCanadianProvince(const QString& code) { return isOneOf(code, kProvinces, Qt::CaseSensitive); }

bool IsUsCountryName(const QString& text) { return isOneOf(text, kUsNames, Qt::CaseInsensitive); }

bool IsCanadaCountryName(const QString& text) { return isOneOf(text, kCanadaNames, Qt::CaseInsensitive); }

bool IsUkCountryName(const QString& text) { return isOneOf(text, kUkNames, Qt::CaseInsensitive); }

QString ProperCaseName(const QString& text) {
  QString out = text;
  // The first character is raised even when it starts a small word.
  if (!out.isEmpty() && !IsBlankChar(out.at(0))) out[0] = UpperAscii(out.at(0));
  bool inWord = false;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar ch = out.at(i);
    // Raises the first character of each word after a blank or punctuation, unless the word is one
    // of kSmallWords; later letters stay as they are. "the house of commons" gives "The House of
    // Commons", and "o'neil" gives "O'Neil".
    const bool separator = IsBlankChar(ch) || IsPunctuation(ch);
    if (inWord && separator) inWord = false;
    if (separator || inWord) continue;
    // NextWord counts from 1, hence i + 1.
    int pos = static_cast<int>(i + 1);
    if (!IsSmallWord(NextWord(out, pos, true))) out[i] = UpperAscii(ch);
    inWord = true;
  }
  return out;
}

// ---- dates, times and durations -----------------------------------------------

QDate dateOfDay(int day) { return epoch().addDays(day); }

// An invalid date gives 0, the same day number as a blank date.
int dayOfDate(const QDate& date) { return date.isValid() ? static_cast<int>(epoch().daysTo(date)) : 0; }

QString SecondsToClockText(int64_t seconds) {
  // A negative count shows as 0. Hours do not wrap at 24: 90061 gives "25:01:01".
  const int64_t s = std::max<int64_t>(seconds, 0);
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString MinutesToText(int m) {
  // A stored negative length is shown as it is, not as a blank.
  if (m < 0) return QLatin1Char('-') + MinutesToText(m == INT32_MIN ? INT32_MAX : -m);
  const int h = m / 60;
  const int r = m % 60;
  if (h == 0 && r == 0) return QStringLiteral("0 min");
  QString out;
  // 125 gives "2 hrs 5 min", 45 gives "45 min", and 60 gives "1 hr " with a trailing blank.
  if (h > 1) out = QString::number(h) + QStringLiteral(" hrs ");
  else if (h == 1) out = QStringLiteral("1 hr ");
  if (r > 0) out += QString::number(r) + QStringLiteral(" min");
  return out;
}

int TextToMinutes(const QString& text) {
  QString words[4];
  int pos = 1;
  // Reads up to four blank-separated words as number/unit pairs, so "2 hrs 5 min" gives 125, the
  // reverse of MinutesToText.
  for (QString& word : words) {
    if (HasWordFrom(text, pos)) word = NextBlankWord(text, pos);
  }
  int hours = 0;
  int minutes = 0;
  for (int i = 0; i < 4; i += 2) {
    const QString& number = words[i];
    const QString& unit = words[i + 1];
    // A pair with a non-digit number or a unit other than hr, hrs or min is skipped. A later pair
    // with the same unit replaces the earlier one.
    if (number.isEmpty() || !IsAllDigits(number)) continue;
    if (unit == QLatin1String("hr") || unit == QLatin1String("hrs")) hours = IntOrDefault(number, 0);
    else if (unit == QLatin1String("min")) minutes = IntOrDefault(number, 0);
  }
  return hours * 60 + minutes;
}

QString RelativeDateTextFrom(const QDate& date, const QDate& reference) {
  // A blank date or an invalid reference gives empty text.
  if (isBlankDate(date) || !reference.isValid()) return QString();
  const qint64 days = std::llabs(date.daysTo(reference));
  const bool future = date > reference;
  if (days == 0) return QStringLiteral("Today");
  if (days == 1) return future ? QStringLiteral("Tomorrow") : QStringLiteral("Yesterday");

  const QDate& earlier = future ? reference : date;
  const QDate& later = future ? date : reference;
  // months and yearDiff compare calendar months only. With reference 2024-03 and date 2021-12,
  // yearDiff is 3, so the text is "2 yrs 3 mos ago".
  const int months = (later.year() * 12 + later.month()) - (earlier.year() * 12 + earlier.month());
  const int yearDiff = later.year() - earlier.year();
  int years = 0;
  int restMonths = 0;
  yearsAndMonths(earlier, later, years, restMonths);

  if (!future) {
    // Weeks start on Sunday. With the date a Wednesday (4) and the reference the following Monday
    // (5 days), (5 + 4 - 1) / 7 is 1, giving "Last week".
    const qint64 weeks = (days + weekdaySundayFirst(date) - 1) / 7;
    if (weeks == 0) return QStringLiteral("This week");
    if (weeks == 1) return QStringLiteral("Last week");
    if (months < 3) return QStringLiteral("%1 wks ago").arg(weeks);
    if (yearDiff <= 2) return QString::number(months) + QStringLiteral(" mo") + PluralS(months) + QStringLiteral(" ago");
    QString out = QString::number(years) + QStringLiteral(" yrs ");
    if (restMonths > 0) out += QString::number(restMonths) + QStringLiteral(" mo") + PluralS(restMonths) + QLatin1Char(' ');
    return out + QStringLiteral("ago");
  }

  const int refWeekday = weekdaySundayFirst(reference);
  const qint64 weeks = (days + refWeekday - 1) / 7;
  // The date is in this week when it is no later than Saturday. With the reference a Thursday (5),
  // a date 2 days on gives 2 ≥ 2, "This week". A date 3 days on gives weeks (3 + 5 - 1) / 7 = 1,
  // "Next week".
  if (7 - refWeekday >= days) return QStringLiteral("This week");
  if (weeks < 2) return QStringLiteral("Next week");
  if (months < 3) return QString::number(weeks) + QStringLiteral(" wks");
  if (yearDiff <= 2) return QString::number(months) + QStringLiteral(" mo") + PluralS(months);
  QString out = QStringLiteral("%1 yrs").arg(years);
  if (restMonths > 0) out += QLatin1Char(' ') + QString::number(restMonths) + QStringLiteral(" mo") + PluralS(restMonths);
  return out;
}

QString RelativeDateText(const QDate& date) { return RelativeDateTextFrom(date, QDate::currentDate()); }

QString TimeDifferenceText(bool withAgo, const QTime& time, const QTime& reference) {
  const auto minutesOf = [](const QTime& t) { return t.isValid() ? t.hour() * 60 + t.minute() : 0; };
  const auto msOf = [](const QTime& t) { return t.isValid() ? t.msecsSinceStartOfDay() : 0; };
  // The amount counts whole minutes only, while "ago" also compares seconds and milliseconds. An
  // invalid time counts as midnight.
  QString out = MinutesToText(std::abs(minutesOf(reference) - minutesOf(time)));
  if (withAgo && msOf(time) < msOf(reference)) out += QStringLiteral(" ago");
  return out;
}

int AgeInYears(const QDate& birth, const QDate& today) {
  // A birth date that is not before today gives 0.
  if (isBlankDate(birth) || !today.isValid() || !(birth < today)) return 0;
  int years = today.year() - birth.year();
  // One year less while this year's birthday is still to come: born 2000-06-15 and today
  // 2024-06-14 gives 23.
  if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --years;
  return years;
}

int AgeInYears(const QDate& birth) { return AgeInYears(birth, QDate::currentDate()); }

int DateIn1900(int day) {
  // Moves a day number to the same month and day in 1900. 29 February becomes the 28th, because
  // 1900 has no leap day. A zero or negative day is returned unchanged.
  if (day <= 0) return day;
  const QDate date = dateOfDay(day);
  const int dayOfMonth = date.month() == 2 && date.day() == 29 ? 28 : date.day();
  return dayOfDate(QDate(1900, date.month(), dayOfMonth));
}

QDate DateIn1900(const QDate& date) {
  if (!date.isValid() || dayOfDate(date) <= 0) return date;
  return dateOfDay(DateIn1900(dayOfDate(date)));
}

int FirstOfMonth(int day) {
  // A zero or negative day is returned unchanged.
  if (day <= 0) return day;
  const QDate date = dateOfDay(day);
  return dayOfDate(QDate(date.year(), date.month(), 1));
}

QDate FirstOfMonth(const QDate& date) {
  if (!date.isValid() || dayOfDate(date) <= 0) return date;
  return QDate(date.year(), date.month(), 1);
}

namespace {
// The engine converts dates and times to and from text (date and time fields
// read or set as text, keys, filter texts) in the same short date and time
// formats as every window and box.
void tellEngine() {
  dbe::Session& session = dbe::Session::instance();
  const dbe::DateFormats now = session.dateFormats();
  // Only the two formats are replaced; the session's date and decimal separators are kept.
  session.setDateFormats(formats().shortDate.toStdString(), formats().longTime.toStdString(), now.dateSep,
                         now.decimalSep);
}
}  // namespace

// Names are compared and formatted in the C locale.
QLocale NamesLocale() { return QLocale::c(); }

QString ShortDateFormat() { return formats().shortDate; }

QString LongTimeFormat() { return formats().longTime; }

void SetShortDateFormat(const QString& format) {
  formats().shortDate = format;
  formats().normalized = false;
  tellEngine();
}

void SetLongTimeFormat(const QString& format) {
  formats().longTime = withoutTimeZone(format);
  formats().normalized = false;
  tellEngine();
}

void NormalizeDateTimeFormats() {
  Formats& f = formats();
  // The normalizing runs once per setting; each setter clears the flag.
  if (f.normalized) return;
  QString date = f.shortDate;
  if (!date.contains(QLatin1String("yyyy"))) {
    // A two-digit year becomes four digits: "d/M/yy" gives "d/M/yyyy".
    const qsizetype yy = date.indexOf(QLatin1String("yy"));
    if (yy >= 0) date.insert(yy, QLatin1String("yy"));
  }
  qsizetype month = date.indexOf(QLatin1String("MMMM"));
  if (month >= 0) {
    // The first "MMMM" becomes "MM", and a second one, if present, becomes "MMM".
    date.replace(month, 4, QLatin1String("MM"));
    month = date.indexOf(QLatin1String("MMMM"));
    if (month >= 0) date.replace(month, 4, QLatin1String("MMM"));
  }
  f.shortDate = date;

  QString time = f.longTime;
  // Only the first of these found is removed, so "h:mm:ss AP" gives "h:mm AP".
  for (const char* seconds : {":ss", ".ss", "ss"}) {
    const qsizetype at = time.indexOf(QLatin1String(seconds));
    if (at >= 0) {
      time.remove(at, static_cast<qsizetype>(qstrlen(seconds)));
      break;
    }
  }
  f.longTime = time;
  f.normalized = true;
  tellEngine();
}

// ---- files, paths and settings ------------------------------------------------

namespace {

// Takes the open file `fd` as the source of a copy: only a regular file is
// copied. Its status goes to `st`.
bool takeCopySource(int fd, QFile& in, struct stat& st) {
  // Takes ownership of fd. It is closed on any failure, and otherwise the QFile closes it.
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

// Opens `source` for a copy as a file of a folder others may write: through
// its folder opened by the link rule, the file itself never through another
// user's link, never a pipe or device. `why` gets the reason it was refused.
bool openCopySource(const QString& source, QFile& in, struct stat& st, QString* why) {
  const int fd = OpenSharedFile(source, why);
  return fd >= 0 && takeCopySource(fd, in, st);
}

bool copyBlocks(QFile& in, QFileDevice& out) {
  char block[2048];
  for (;;) {
    const qint64 got = in.read(block, sizeof block);
    if (got == 0) return true;
    // A read error or a short write ends the copy as failed.
    if (got < 0 || out.write(block, got) != got) return false;
  }
}

// Copies `in` (of status `st`) whole into `out`, which takes its name only
// when complete, so a failed copy never leaves a cut-off file behind. The
// copy is no more open than its source: a private file stays private
// wherever it is copied to; with `sourceMode` it gets the source's mode.
bool copyWhole(QFile& in, const struct stat& st, sys::SaveFile& out, bool sourceMode) {
  if (!out.open(QIODevice::WriteOnly)) return false;
  struct stat made {};
  // Without sourceMode, the copy gets the mode it was created with, narrowed to the source's
  // permissions. Masking with 0777 drops setuid, setgid and sticky bits in both cases.
  const bool ok = ::fstat(out.handle(), &made) == 0 &&
                  ::fchmod(out.handle(), (sourceMode ? st.st_mode : made.st_mode & st.st_mode) & 0777) == 0 &&
                  copyBlocks(in, out);
  if (!ok) {
    // Cancelling discards the work file, so the destination name is never given to a partial copy.
    out.cancelWriting();
    return false;
  }
  return sys::commitWhole(out);
}

}  // namespace

QString NotReadReason(const QString& path, int err) { return sys::whyNotRead(path, err); }

int OpenSharedFile(const QString& path, QString* why) {
  if (why) why->clear();
  const int fd = sys::openSavedFile(path);
  if (fd < 0) {
    // errno is saved and restored around NotReadReason, so the caller still sees the open's error.
    const int err = errno;
    if (why) *why = NotReadReason(path, err);
    errno = err;
  }
  return fd;
}

bool ReadSharedFile(const QString& path, QByteArray& bytes, QString* why) {
  // Cleared first, so the bytes are empty when the open fails.
  bytes.clear();
  const int fd = OpenSharedFile(path, why);
  if (fd < 0) return false;
  QFile in;
  // Closed here when the QFile refuses the handle, because it has not taken it over.
  if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (why) *why = in.errorString();
    return false;
  }
  bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    if (why) *why = in.errorString();
    return false;
  }
  return true;
}

bool CopyFileBlocks(const QString& source, const QString& destination, QString* why) {
  QFile in;
  struct stat st {};
  if (!openCopySource(source, in, st, why)) return false;
  sys::SaveFile out(destination);
  return copyWhole(in, st, out, false);
}

bool CopyFileBlocks(const sys::OpenFolder& from, const QString& name, const sys::OpenFolder& to, const QString& toName) {
  QFile in;
  struct stat st {};
  // The name is opened within the already open folder.
  if (!takeCopySource(from.openRegular(QFile::encodeName(name).toStdString(), O_RDONLY), in, st)) return false;
  sys::SaveFile out(to, toName);
  return copyWhole(in, st, out, false);
}

bool CopyFileToNewName(const QString& source, const QString& destination, bool* taken, QString* why) {
  if (taken) *taken = false;
  QFile in;
  struct stat st {};
  if (!openCopySource(source, in, st, why)) return false;
  // The copy takes the name only when nothing has it (not even a link).
  sys::SaveFile out(destination);
  // Unlike CopyFileBlocks, the copy keeps the source's permission bits.
  out.setNewNameOnly(true);
  const bool copied = copyWhole(in, st, out, true);
  // taken is set only when the copy failed.
  if (!copied && taken) *taken = out.nameTaken();
  return copied;
}

// Returns how many files were removed, or 0 when the folder cannot be opened.
int RemoveLeftCopies(const QString& folder) {
  // A letter copy's work file ".copy-<pid>-XXXXXX", and the one a copy
  // under a new name writes beside it ".NAME.new-<pid>-XXXXXX".
  static const QRegularExpression left(
      QStringLiteral("^(?:\\.copy|\\.[^/]+\\.new)-(\\d+)-[A-Za-z0-9]{6}$"));
  // The folder is opened once (not through a link put in its place); its
  // entries are judged and removed through it.
  QString named = folder;
  while (named.size() > 1 && named.endsWith(QLatin1Char('/'))) named.chop(1);
  // Trailing slashes are cut before opening, but a lone "/" is kept.
  const sys::OpenFolder dir = sys::OpenFolder::open(QFile::encodeName(named).toStdString());
  if (!dir.ok()) return 0;
  int removed = 0;
  for (const std::string& entry : dir.list()) {
    const QRegularExpressionMatch m = left.match(QFile::decodeName(entry.c_str()));
    if (!m.hasMatch()) continue;
    const qint64 pid = m.captured(1).toLongLong();
    // Files from this process, or from a process that is still running, are kept.
    if (pid == ::getpid() || ProcessRunning(pid)) continue;
    // Only regular files owned by this user and not marked in use are removed.
    struct stat st {};
    // A file still marked in use is another machine's run's (the name's
    // process is this machine's only).
    if (dir.entryStatus(entry, st) && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !dir.workFileInUse(entry) &&
        dir.removeFile(entry))
      ++removed;
  }
  return removed;
}

// Signal 0 only checks that the process exists. EPERM means it exists but cannot be signalled, so
// it still counts as running.
bool ProcessRunning(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

QString PathAndName(const QString& folder, const QString& name) {
  // An empty folder gives the name alone, and no second slash is added.
  if (folder.isEmpty()) return name;
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

QString SettingsFilePath() { return PathAndName(sys::programDir(), QString::fromLatin1(globals::kSettingsFileName)); }

QString ProgramHelpFile() { return PathAndName(sys::programDir(), QStringLiteral("obwin97.hlp")); }

// The help file in use is saved here and restored by the destructor. Showing the program's topic
// therefore leaves another help file in place afterwards.
ProgramHelpScope::ProgramHelpScope() : kept_(ui::HelpService::helpFile()) {
  ui::HelpService::setHelpFile(ProgramHelpFile());
}

ProgramHelpScope::~ProgramHelpScope() { ui::HelpService::setHelpFile(kept_); }

void ShowProgramHelpTopic(int context) {
  const ProgramHelpScope scope;
  ui::HelpService::showContext(context);
}

QString ReadMachineRegString(const QString& key, const QString& valueName) { return sys::readMachineString(key, valueName); }

QString FirstOtherIndexName(const QStringList& indexNames) {
  for (const QString& name : indexNames) {
    // Gives the first name other than "LastFirstname", or empty when there is none.
    if (name != QLatin1String("LastFirstname")) return name;
  }
  return QString();
}

}  // namespace utility
