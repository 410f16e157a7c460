// The shared text, date, file and message routines.
#include "core/Utility.h"

#include "Child.h"
#include "PlantedLink.h"
#include "TestEnv.h"
#include "platform/ui/MessageBox.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace utility;

namespace {

// Returns the marker text "<missing>" when the file cannot be opened, so a missing file never
// compares equal to real content, not even to an empty file (as checked after the empty copy
// below).
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ASSERTs here end only this helper, not the calling test. Opening a QFile WriteOnly truncates
// it, so each call replaces the whole previous content, as the "keep" rewrite after the copies
// relies on.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(data), data.size());
}

// Each byte depends on its position, and i / 2048 shifts the values for each 2048-byte stretch, so
// a copy that repeated or skipped a stretch would not match. For example, byte 0 is 0 and byte
// 2048 is 14337 kept modulo 256, which is 1.
QByteArray pattern(int size) {
  QByteArray data(size, '\0');
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 2048);
  return data;
}

}  // namespace

// Blanks are space, CR, LF and backspace but not tab, and empty text counts as blank. A memo is
// blank only when every line is blank.
TEST(Utility, BlankAndCharacterSets) {
  EXPECT_FALSE(IsBlankText(QStringLiteral("\t\t")));  // tab is not blank
  EXPECT_TRUE(IsBlankText(QStringLiteral("\r\n \b")));
  EXPECT_TRUE(IsBlankText(QString()));
  EXPECT_TRUE(IsBlankMemo(QStringList{QStringLiteral(" "), QString()}));
  EXPECT_FALSE(IsBlankMemo(QStringList{QStringLiteral(" "), QStringLiteral("x")}));
  // The tab survives because it is not a blank: " a\tb\r\nc " loses the spaces, CR and LF and
  // gives "a\tbc".
  EXPECT_EQ(RemoveBlanks(QStringLiteral(" a\tb\r\nc ")), QStringLiteral("a\tbc"));
  EXPECT_EQ(CollapseDoubleBlanks(QStringLiteral("a   b  c")), QStringLiteral("a b c"));
  EXPECT_EQ(TrimLeftText(QStringLiteral("\t x ")), QStringLiteral("x "));
  EXPECT_EQ(TrimRightText(QStringLiteral(" x \t\n")), QStringLiteral(" x"));

  // The whole text must be one punctuation character: "/" is not punctuation, and both empty text
  // and "!!" fail.
  EXPECT_TRUE(IsPunctuation(QStringLiteral("'")));
  EXPECT_TRUE(IsPunctuation(QStringLiteral("\\")));
  EXPECT_FALSE(IsPunctuation(QStringLiteral("/")));
  EXPECT_FALSE(IsPunctuation(QString()));
  EXPECT_FALSE(IsPunctuation(QStringLiteral("!!")));
  // Only a to z are raised. Letters outside ASCII, such as é, are left as they are and are not
  // counted as letters.
  EXPECT_EQ(UpperAscii(QChar(u'q')), QChar(u'Q'));
  EXPECT_EQ(UpperAscii(QChar(u'\u00e9')), QChar(u'\u00e9'));  // only a-z move
  EXPECT_FALSE(IsAsciiLetter(QChar(u'\u00e9')));

  // Returns the tail of the text starting at its first digit, or empty text when there is none.
  EXPECT_EQ(FromFirstDigit(QStringLiteral("Suite 12b")), QStringLiteral("12b"));
  EXPECT_EQ(FromFirstDigit(QStringLiteral("none")), QString());
  EXPECT_EQ(DigitsAndDecimalOnly(QStringLiteral("$1,234.50")), QStringLiteral("1234.50"));
  EXPECT_EQ(LettersAndDigitsOnly(QStringLiteral("(555) 12-AB")), QStringLiteral("55512AB"));
  // Commas and a decimal point are accepted but a minus sign is not. An empty string counts as all
  // digits because it has no non-digit.
  EXPECT_TRUE(IsNumericText(QStringLiteral("1,234.5")));
  EXPECT_FALSE(IsNumericText(QStringLiteral("-1")));
  EXPECT_TRUE(IsAllDigits(QString()));
  // Adjacent commas each count, so "a,b,,c" has 3.
  EXPECT_EQ(CountChar(QStringLiteral("a,b,,c"), QLatin1Char(',')), 3);
}

TEST(Utility, SmallConversions) {
  // A single digit gets a leading zero.
  EXPECT_EQ(TwoDigitText(0), QStringLiteral("00"));
  EXPECT_EQ(TwoDigitText(9), QStringLiteral("09"));
  EXPECT_EQ(TwoDigitText(10), QStringLiteral("10"));
  EXPECT_EQ(IntOrDefault(QStringLiteral("42"), 5), 42);
  EXPECT_EQ(IntOrDefault(QStringLiteral("-3"), 5), -3);
  // Trailing junk, empty text and values beyond int range (99999999999 is more than 2147483647)
  // all give the default.
  EXPECT_EQ(IntOrDefault(QStringLiteral("4x"), 5), 5);
  EXPECT_EQ(IntOrDefault(QString(), 5), 5);
  EXPECT_EQ(IntOrDefault(QStringLiteral("99999999999"), 5), 5);
  EXPECT_EQ(PluralS(1), QString());
  EXPECT_EQ(PluralS(2), QStringLiteral("s"));
  // Returns the text's UTF-8 bytes, so non-ASCII letters survive.
  EXPECT_EQ(AsPChar(QStringLiteral("Ünïcode")), QStringLiteral("Ünïcode").toUtf8());
}

TEST(Utility, CompareAndSearch) {
  struct Case { const char* text; const char* prefix; int n; int result; };
  // The cases show 0 when the first n characters match ignoring case, 255 when the text's first
  // differing character is lower ("abc" against "ABD" with n 3), and 1 when it is higher or when
  // either string is shorter than n, even when both are empty with n 1. n 0 always gives 0.
  const Case cases[] = {
      {"abc", "ABD", 2, 0},   {"abc", "ABD", 3, 255}, {"abd", "abc", 3, 1}, {"ab", "abc", 3, 1},
      {"abc", "ab", 3, 1},    {"abc", "ab", 2, 0},    {"x", "y", 0, 0},     {"", "", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareFirstChars(QString::fromUtf8(c.text), QString::fromUtf8(c.prefix), c.n), c.result)
        << c.text << " / " << c.prefix << " / " << c.n;
  }
  // The first argument is searched for in the second, and the third turns on case sensitivity:
  // "AB" is found in "xaby" only when it is false. An empty needle is never found.
  EXPECT_TRUE(ContainsText(QStringLiteral("AB"), QStringLiteral("xaby"), false));
  EXPECT_FALSE(ContainsText(QStringLiteral("AB"), QStringLiteral("xaby"), true));
  EXPECT_FALSE(ContainsText(QString(), QStringLiteral("xaby"), false));
  // The suffix test is case-sensitive, and a suffix longer than the text fails.
  EXPECT_TRUE(TextEndsWith(QStringLiteral(".DB"), QStringLiteral("CONTACT.DB")));
  EXPECT_FALSE(TextEndsWith(QStringLiteral(".db"), QStringLiteral("CONTACT.DB")));
  EXPECT_FALSE(TextEndsWith(QStringLiteral("LONGER.DB"), QStringLiteral("A.DB")));
  EXPECT_TRUE(TextStartsWith(QStringLiteral("CON"), QStringLiteral("CONTACT")));
}

TEST(Utility, WordsFromPositions) {
  // A tab counts as a word character here, unlike a blank.
  EXPECT_TRUE(HasWordFrom(QStringLiteral("a"), 0));
  EXPECT_FALSE(HasWordFrom(QStringLiteral("  "), 1));
  EXPECT_FALSE(HasWordFrom(QStringLiteral("ab  "), 3));
  EXPECT_TRUE(HasWordFrom(QStringLiteral("ab \tc"), 3));  // tab is a word character

  struct Case { const char* text; int pos; bool stop; const char* word; int after; };
  // Positions are 1-based, and only 1 to the length are read: 0 and 4 on "abc" return empty text
  // and leave pos unchanged. On success pos ends on the character that stopped the word, or at the
  // length. With stop set, punctuation such as the apostrophe ends the word.
  const Case cases[] = {
      {"ab  ", 3, false, "", 4},        // only blanks left: pos at the length
      {"ab cd", 1, false, "ab", 3},     // pos on the stopping blank
      {"ab cd", 4, false, "cd", 5},     // runs to the end: pos at the length
      {"o'neil", 1, true, "o", 2},      // stops on the apostrophe
      {"o'neil", 2, true, "", 2},       // punctuation first: empty word, pos on it
      {"o'neil", 1, false, "o'neil", 6},
      {"abc", 0, false, "", 0},         // out of range: unchanged
      {"abc", 4, false, "", 4},
      {"a\tb c", 1, false, "a\tb", 4},
  };
  for (const Case& c : cases) {
    int pos = c.pos;
    EXPECT_EQ(NextWord(QString::fromUtf8(c.text), pos, c.stop), QString::fromUtf8(c.word)) << c.text << " @" << c.pos;
    EXPECT_EQ(pos, c.after) << c.text << " @" << c.pos;
  }

  const QString text = QStringLiteral("  12 hr ");
  // A position before the start is read from the beginning. After "hr" pos is 8, the trailing
  // blank. Once nothing is left, pos steps to 9, one past the length, unlike NextWord, which stops
  // at the length.
  int pos = -3;
  EXPECT_EQ(NextBlankWord(text, pos), QStringLiteral("12"));
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(NextBlankWord(text, pos), QStringLiteral("hr"));
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(NextBlankWord(text, pos), QString());
  EXPECT_EQ(pos, 9);
}

TEST(Utility, ProperCaseName) {
  // A letter after an apostrophe, hyphen or period starts a word, but one after "/" does not.
  // Nothing is lowered: small words keep whatever case they had and are skipped only when not the
  // first character, so " a b" keeps its "a" because the first character is the blank.
  const std::pair<const char*, const char*> cases[] = {
      {"o'neil smith-jones of the firm", "O'Neil Smith-Jones of the Firm"},
      {"the end", "The End"},                      // first character always
      {"mcDONALD and SONS", "McDONALD and SONS"},  // nothing lowered
      {" a b", " a B"},                            // small word not first
      {"x.y/z", "X.Y/z"},                          // "/" is no punctuation
      {"AN Apple For you", "AN Apple For You"},    // small words keep their case
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ProperCaseName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // The small-word check ignores case ("WITH"). "in" is simply not in its list.
  EXPECT_TRUE(IsSmallWord(QStringLiteral("WITH")));
  EXPECT_FALSE(IsSmallWord(QStringLiteral("in")));
}

TEST(Utility, FieldsAndParentheses) {
  // Fields are 1-based, and the empty field between adjacent commas counts as field 3. Field 0,
  // fields past the end and empty text give empty text.
  const QString row = QStringLiteral("a,b,,c");
  EXPECT_EQ(NthCommaField(row, 1), QStringLiteral("a"));
  EXPECT_EQ(NthCommaField(row, 3), QString());
  EXPECT_EQ(NthCommaField(row, 4), QStringLiteral("c"));
  EXPECT_EQ(NthCommaField(row, 5), QString());
  EXPECT_EQ(NthCommaField(row, 0), QString());
  EXPECT_EQ(NthCommaField(QString(), 1), QString());
  // Tab fields treat quotes and commas as plain text, so the quotes come back with the field.
  EXPECT_EQ(NthTabField(QStringLiteral("x\t\"y,z\"\t"), 2), QStringLiteral("\"y,z\""));

  // Each call returns the text inside the first parentheses and cuts the line through the closing
  // ")". Repeated calls therefore walk a list of name(value) items until the line is empty.
  QString line = QStringLiteral("field(Company) condition(2)");
  QString inner;
  TakeParenthesized(line, inner);
  EXPECT_EQ(inner, QStringLiteral("Company"));
  EXPECT_EQ(line, QStringLiteral(" condition(2)"));
  TakeParenthesized(line, inner);
  EXPECT_EQ(inner, QStringLiteral("2"));
  EXPECT_EQ(line, QString());

  struct Case { const char* text; const char* inner; const char* rest; };
  // Nesting is balanced, so the inner ")" does not end the value. With no ")" the rest is taken
  // and the line emptied. With no "(" the out value is still overwritten (hence "stale") and the
  // line is emptied.
  const Case cases[] = {
      {"a(b(c)d) e", "b(c)d", " e"},  // nested parentheses stay inside
      {"x(abc", "abc", ""},           // no matching ")"
      {"plain", "", ""},              // no "(": nothing more to read
  };
  for (const Case& c : cases) {
    QString text = QString::fromUtf8(c.text);
    QString got = QStringLiteral("stale");
    TakeParenthesized(text, got);
    EXPECT_EQ(got, QString::fromUtf8(c.inner)) << c.text;
    EXPECT_EQ(text, QString::fromUtf8(c.rest)) << c.text;
  }
}

TEST(Utility, CategorySets) {
  // The set is a union, so repeats collapse and lower case maps like upper: "a" is bit 0. "5" is
  // bit 31, the top bit, so "9", blanks and "-" have no bit and are dropped. Letters come before
  // digits when the set is turned back into text.
  EXPECT_EQ(CategoryTextToSet(QStringLiteral("AA")), CategoryTextToSet(QStringLiteral("A")));
  EXPECT_EQ(CategoryTextToSet(QStringLiteral("a5")), (1u << 0) | (1u << 31));
  EXPECT_EQ(CategorySetToText(CategoryTextToSet(QStringLiteral("5zA0 9-"))), QStringLiteral("AZ05"));
  // Bit indexes outside 0 to 31 are ignored: set and clear leave the value as it was, and the test
  // reports false.
  EXPECT_EQ(SetBit(0, 32), 0u);
  EXPECT_EQ(ClearBit(0xFFFFFFFFu, -1), 0xFFFFFFFFu);
  EXPECT_FALSE(IsBitSet(0xFFFFFFFFu, 32));
  EXPECT_TRUE(IsBitSet(SetBit(0, 31), 31));

  const std::pair<const char*, const char*> cases[] = {
      {"BAB", "A"}, {"zA1", "AZ1"}, {"", ""}, {"AA", ""}, {"ab9!", "AB"}, {"CBA", "ABC"}, {"1A1", "A"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(NormalizeCategoryText(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(Utility, AddressesAndCountries) {
  // Five digits, optionally followed by "-" and four digits, are accepted, and text after that
  // form passes too ("12345-6789-01"). Nine digits without the hyphen, or a blank instead of it,
  // fail.
  const std::pair<const char*, bool> zips[] = {
      {"12345", true},      {"12345-6789", true}, {"12345-6789-01", true}, {"1234", false},
      {"123456", false},    {"1234a", false},     {"123456789", false},    {"12345 6789", false},
  };
  for (const auto& [text, ok] : zips) EXPECT_EQ(IsUsZipCode(QString::fromUtf8(text)), ok) << text;

  // The postal code must be complete: dropping the last character fails.
  EXPECT_TRUE(IsCanadianPostalCode(QStringLiteral("K1A 0B1")));
  EXPECT_FALSE(IsCanadianPostalCode(QStringLiteral("K1A 0B")));
  // "PQ" is accepted, while lower-case "on" is not.
  EXPECT_TRUE(IsCanadianProvince(QStringLiteral("PQ")));
  EXPECT_FALSE(IsCanadianProvince(QStringLiteral("on")));
  // Country names ignore case but must match the whole text, so a trailing blank fails. Short
  // forms such as "can" and "G.B." match, but "Britain" is not in the UK list.
  EXPECT_TRUE(IsUsCountryName(QStringLiteral("united states of america")));
  EXPECT_FALSE(IsUsCountryName(QStringLiteral("USA ")));  // the whole text
  EXPECT_TRUE(IsCanadaCountryName(QStringLiteral("can")));
  EXPECT_TRUE(IsUkCountryName(QStringLiteral("G.B.")));
  EXPECT_FALSE(IsUkCountryName(QStringLiteral("Britain")));
}

TEST(Utility, MinutesTextRoundTrip) {
  const std::pair<int, const char*> cases[] = {
      {0, "0 min"}, {45, "45 min"}, {60, "1 hr "}, {90, "1 hr 30 min"}, {120, "2 hrs "}, {125, "2 hrs 5 min"},
  };
  for (const auto& [m, text] : cases) {
    EXPECT_EQ(MinutesToText(m), QString::fromUtf8(text)) << m;
    EXPECT_EQ(TextToMinutes(QString::fromUtf8(text)), m) << text;
  }
  // A stored negative length is shown with its sign, never as a blank.
  EXPECT_EQ(MinutesToText(-5), QStringLiteral("-5 min"));
  // The sign goes once in front of the hours, and the minutes stay positive.
  EXPECT_EQ(MinutesToText(-90), QStringLiteral("-1 hr 30 min"));
  EXPECT_EQ(TextToMinutes(QStringLiteral("1 Hr")), 0);  // units are case-sensitive
  // An hour count that is not a number is skipped while the minutes still count.
  EXPECT_EQ(TextToMinutes(QStringLiteral("x hr 5 min")), 5);
  EXPECT_EQ(TextToMinutes(QString()), 0);

  // Seconds are dropped: 10:00:30 to 11:30:59 is 90 minutes and 29 seconds, shown as 90 minutes. "
  // ago" is added only when the first argument is true and the end is later. A start after the end
  // gives the plain length.
  EXPECT_EQ(TimeDifferenceText(true, QTime(10, 0, 30), QTime(11, 30, 59)), QStringLiteral("1 hr 30 min ago"));
  EXPECT_EQ(TimeDifferenceText(true, QTime(12, 0), QTime(11, 0)), QStringLiteral("1 hr "));
  EXPECT_EQ(TimeDifferenceText(false, QTime(10, 0), QTime(11, 0)), QStringLiteral("1 hr "));
}

TEST(Utility, RelativeDateTexts) {
  // Every case is measured against this fixed Wednesday, so the results do not depend on the real
  // date.
  const QDate wednesday(2024, 5, 15);
  ASSERT_EQ(wednesday.dayOfWeek(), Qt::Wednesday);
  // The cases show weeks running Sunday to Saturday: Monday 13 and Saturday 18 are this week,
  // Sunday 19 is next week, and Sunday 5 is last week. Months count whole calendar months and
  // ignore the day, so 2021-04-20 is 37 months back, "3 yrs 1 mo ago", even though the 20th is
  // after the 15th. Future dates have no " ago". An invalid date or day 0 gives empty text.
  const std::pair<QDate, const char*> cases[] = {
      {QDate(2024, 5, 15), "Today"},
      {QDate(2024, 5, 14), "Yesterday"},
      {QDate(2024, 5, 16), "Tomorrow"},
      {QDate(2024, 5, 13), "This week"},        // Monday of the same week
      {QDate(2024, 5, 18), "This week"},        // Saturday ahead
      {QDate(2024, 5, 5), "Last week"},         // Sunday
      {QDate(2024, 5, 1), "2 wks ago"},
      {QDate(2024, 5, 19), "Next week"},
      {QDate(2024, 5, 26), "2 wks"},
      {QDate(2024, 2, 15), "3 mos ago"},
      {QDate(2024, 4, 1), "6 wks ago"},
      {QDate(2023, 6, 1), "11 mos ago"},
      {QDate(2021, 1, 20), "3 yrs 4 mos ago"},
      {QDate(2021, 4, 20), "3 yrs 1 mo ago"},
      {QDate(2021, 5, 1), "3 yrs ago"},
      {QDate(2021, 6, 1), "2 yrs 11 mos ago"},
      {QDate(2024, 10, 15), "5 mos"},
      {QDate(2027, 5, 1), "3 yrs"},
      {QDate(2028, 6, 1), "4 yrs 1 mo"},
      {QDate(2027, 2, 1), "2 yrs 9 mos"},
      {QDate(), ""},
      {dateOfDay(0), ""},
  };
  for (const auto& [date, text] : cases)
    EXPECT_EQ(RelativeDateTextFrom(date, wednesday), QString::fromUtf8(text)) << date.toString(Qt::ISODate).toStdString();
}

TEST(Utility, DayNumbersAndAges) {
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2. An invalid date maps to 0, and negative
  // days lie before day 0.
  EXPECT_EQ(dateOfDay(0), QDate(1899, 12, 30));
  EXPECT_EQ(dayOfDate(QDate(1900, 1, 1)), 2);
  EXPECT_EQ(dayOfDate(QDate()), 0);
  EXPECT_EQ(dateOfDay(-1), QDate(1899, 12, 29));

  const QDate today(2023, 2, 28);
  struct Case { QDate birth; int age; };
  // Ages count full years only. A 29 February birthday is not reached on 28 February of a non-leap
  // year, but it is on 1 March. A future, invalid or day-0 birth date gives 0.
  const Case ages[] = {
      {QDate(1993, 2, 28), 30},  // birthday today: full years
      {QDate(1993, 3, 1), 29},   // still to come
      {QDate(2000, 2, 29), 22},  // no 29 February this year
      {today, 0},
      {QDate(2024, 1, 1), 0},
      {QDate(), 0},
      {dateOfDay(0), 0},
  };
  for (const Case& c : ages) EXPECT_EQ(AgeInYears(c.birth, today), c.age) << c.birth.toString(Qt::ISODate).toStdString();
  EXPECT_EQ(AgeInYears(QDate(2000, 2, 29), QDate(2023, 3, 1)), 23);

  // The month and day move into 1900, which has no 29 February, so that date becomes the 28th. In
  // the day-number overload, 0 and negative days come back unchanged, as does an invalid QDate.
  EXPECT_EQ(DateIn1900(QDate(2024, 2, 29)), QDate(1900, 2, 28));
  EXPECT_EQ(DateIn1900(QDate(1985, 7, 4)), QDate(1900, 7, 4));
  EXPECT_EQ(DateIn1900(0), 0);
  EXPECT_EQ(DateIn1900(-40), -40);
  EXPECT_EQ(DateIn1900(QDate()), QDate());
  EXPECT_EQ(FirstOfMonth(QDate(2024, 5, 15)), QDate(2024, 5, 1));
  EXPECT_EQ(FirstOfMonth(dayOfDate(QDate(2024, 5, 15))), dayOfDate(QDate(2024, 5, 1)));
  // A negative day number comes back unchanged instead of being moved to a month start.
  EXPECT_EQ(FirstOfMonth(-10), -10);
}

TEST(Utility, NormalizeDateTimeFormats) {
  struct Case { const char* date; const char* time; const char* dateAfter; const char* timeAfter; };
  // Two-digit years become four digits, and "MMMM" becomes "MM" in the first case shown. Seconds
  // are removed together with a ":" or "." before them, but a blank before them stays, hence the
  // "hh mm " with its trailing blank.
  const Case cases[] = {
      {"d/M/yy", "h:mm:ss", "d/M/yyyy", "h:mm"},
      {"M/d/yyyy", "h:mm:ss AP", "M/d/yyyy", "h:mm AP"},
      {"MMMM d, yy", "HH.ss", "MM d, yyyy", "HH"},
      {"dd MMMM MMMM yy", "h:mm", "dd MM MMM yyyy", "h:mm"},
      {"yy.MM.dd", "hh mm ss", "yyyy.MM.dd", "hh mm "},
  };
  for (const Case& c : cases) {
    // The formats are shared state, so each case sets both formats before normalizing and then
    // reads them back.
    SetShortDateFormat(QString::fromUtf8(c.date));
    SetLongTimeFormat(QString::fromUtf8(c.time));
    NormalizeDateTimeFormats();
    EXPECT_EQ(ShortDateFormat(), QString::fromUtf8(c.dateAfter)) << c.date;
    EXPECT_EQ(LongTimeFormat(), QString::fromUtf8(c.timeAfter)) << c.time;
  }
}

TEST(Utility, PathsAndLookups) {
  // Directory and name are joined with exactly one "/", and an empty directory gives the bare
  // name.
  EXPECT_EQ(PathAndName(QString(), QStringLiteral("a.txt")), QStringLiteral("a.txt"));
  EXPECT_EQ(PathAndName(QStringLiteral("/x/"), QStringLiteral("a.txt")), QStringLiteral("/x/a.txt"));
  EXPECT_EQ(PathAndName(QStringLiteral("/x"), QStringLiteral("a.txt")), QStringLiteral("/x/a.txt"));
  EXPECT_EQ(SettingsFilePath(), testenv::programDir() + QStringLiteral("/obwin97.ini"));

  // Returns the first name that is not exactly "LastFirstname". The match is case-sensitive, and
  // an empty list or a list holding only that name gives empty text.
  EXPECT_EQ(FirstOtherIndexName({QStringLiteral("LastFirstname"), QStringLiteral("LastFirst"), QStringLiteral("ByZip")}),
            QStringLiteral("LastFirst"));
  EXPECT_EQ(FirstOtherIndexName({QStringLiteral("LastFirstname")}), QString());
  EXPECT_EQ(FirstOtherIndexName({}), QString());
  EXPECT_EQ(FirstOtherIndexName({QStringLiteral("lastfirstname")}), QStringLiteral("lastfirstname"));  // exact name only
}

TEST(Utility, ReadMachineRegString) {
  const QString dir = testenv::scratchDir() + QStringLiteral("/machine");
  ASSERT_TRUE(QDir().mkpath(dir));
  // The machine values are read from machine.ini in the folder this variable names, and a missing
  // file gives empty text. The variable is cleared at the end so later tests do not read this
  // folder.
  qputenv("OMBREX_MACHINE_DIR", dir.toUtf8());
  EXPECT_EQ(ReadMachineRegString(QStringLiteral("SOFTWARE\\X"), QStringLiteral("Path")), QString());  // no file

  // The CRLF line endings and the ";" comment line are part of the format being read, and the
  // [Other] section holds a Path value that must not be picked up for the first key.
  writeFile(dir + QStringLiteral("/machine.ini"),
            "; machine-wide values\r\n"
            "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe]\r\n"
            "@=/usr/bin/lowriter\r\n"
            "Path = \"/usr/lib/office\"\r\n"
            "[Other]\r\n"
            "Path=/nowhere\r\n");
  const QString key = QStringLiteral("software\\microsoft\\windows\\currentversion\\app paths\\WINWORD.EXE");
  // Key and value names are matched ignoring case. An empty value name reads the "@" entry, and
  // blanks around "=" and surrounding double quotes are stripped from the value.
  EXPECT_EQ(ReadMachineRegString(key, QString()), QStringLiteral("/usr/bin/lowriter"));
  EXPECT_EQ(ReadMachineRegString(key, QStringLiteral("path")), QStringLiteral("/usr/lib/office"));
  EXPECT_EQ(ReadMachineRegString(key, QStringLiteral("Missing")), QString());
  EXPECT_EQ(ReadMachineRegString(QStringLiteral("SOFTWARE\\Nope"), QStringLiteral("Path")), QString());
  qunsetenv("OMBREX_MACHINE_DIR");
}

TEST(Utility, CopyFileBlocks) {
  const QString dir = testenv::scratchDir() + QStringLiteral("/copy");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString source = dir + QStringLiteral("/source.bin");
  const QString target = dir + QStringLiteral("/target.bin");
  // Two whole 2048-byte stretches plus 905 bytes, so a partial last block is copied too.
  const QByteArray data = pattern(2048 * 2 + 905);  // whole and partial blocks
  writeFile(source, data);
  writeFile(target, "older and longer content that must be replaced entirely, not overlaid by the copy");

  // The longer old target is replaced entirely, with no tail of the old content left behind.
  EXPECT_TRUE(CopyFileBlocks(source, target));
  EXPECT_EQ(readAll(target), data);

  writeFile(source + QStringLiteral(".empty"), QByteArray());
  EXPECT_TRUE(CopyFileBlocks(source + QStringLiteral(".empty"), target));
  EXPECT_EQ(readAll(target), QByteArray());

  // A missing source leaves the destination untouched; a destination that
  // cannot be created fails.
  writeFile(target, "keep");
  // A missing source fails before the target is touched, and a target in a folder that does not
  // exist fails.
  EXPECT_FALSE(CopyFileBlocks(dir + QStringLiteral("/missing.bin"), target));
  EXPECT_EQ(readAll(target), QByteArray("keep"));
  EXPECT_FALSE(CopyFileBlocks(source, dir + QStringLiteral("/no/such/folder/x.bin")));
}

// A copy gets no more rights than its source, under any umask and over a
// more open destination (a copy under a new name, such as a letter a
// transfer copies, gets its source's mode); a pipe is refused at once rather
// than waited on.
TEST(Utility, CopiesKeepTheSourcesModeOrStricterAndCopyOnlyFiles) {
  const QString dir = testenv::scratchDir() + QStringLiteral("/modes");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString source = dir + QStringLiteral("/private.doc");
  const QString target = dir + QStringLiteral("/copy.doc");
  writeFile(source, "private letter");
  // A umask of 002 alone would leave group write on a new file, so matching the source's mode
  // exactly shows the copy sets its own mode. The old umask is restored after the loop.
  const mode_t old = ::umask(002);
  // Both modes are checked through the overwriting copy and the copy under a new name.
  for (const mode_t mode : {mode_t(0600), mode_t(0640)}) {
    SCOPED_TRACE(QStringLiteral("source mode %1").arg(mode, 0, 8).toStdString());
    ::chmod(QFile::encodeName(source).constData(), mode);
    ASSERT_TRUE(CopyFileBlocks(source, target));
    const QString newName = dir + QStringLiteral("/new-%1.doc").arg(mode, 0, 8);
    ASSERT_TRUE(CopyFileToNewName(source, newName));
    EXPECT_EQ(readAll(newName), QByteArray("private letter"));
    for (const QString& copy : {target, newName}) {
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode) << copy.toStdString() << " has mode " << std::oct << (st.st_mode & 0777);
    }
    ::chmod(QFile::encodeName(target).constData(), 0666);   // the next copy replaces a more open file
  }
  ::umask(old);
  const QString fifo = dir + QStringLiteral("/pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // Opening a pipe for reading can block until a writer appears, so the copies run in a child, and
  // alarm(30) bounds how long that child can wait. The child returns 1 if either copy succeeded.
  EXPECT_EQ(testenv::runInChild([&] {
              ::alarm(30);
              return CopyFileBlocks(fifo, dir + QStringLiteral("/from-pipe")) ||
                             CopyFileToNewName(fifo, dir + QStringLiteral("/from-pipe"))
                         ? 1
                         : 0;
            }),
            0);
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/from-pipe")));
}

// The source of a copy is read as a file of a folder others may write:
// another user's link in its place (to a private file of the user's, or to
// nothing) is not followed and is named, nothing is written; the user's own
// link is followed.
TEST(Utility, ACopyNeverReadsThroughAnotherUsersLink) {
  const QString dir = testenv::scratchDir() + QStringLiteral("/copylinks");
  ASSERT_TRUE(QDir().mkpath(dir));
  // Each case puts a link at the form's path, owned by the user or by another user and pointing at
  // a private file or at nothing. Only the user's own link is followed.
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const QString form = dir + QStringLiteral("/form.frm");
    QFile::remove(form);
    const testenv::PlantedLink link(form, c.to, c.owner);
    ASSERT_TRUE(link.ok());
    SCOPED_TRACE(link.what());
    const bool followed = c.owner == testenv::LinkOf::TheUser;
    for (const bool newName : {false, true}) {
      const QString copy = dir + (newName ? QStringLiteral("/new.doc") : QStringLiteral("/copy.doc"));
      QFile::remove(copy);
      QString why = QStringLiteral("unset");
      // Both copy routines are checked. On success why is set to empty text, and on refusal it
      // names the link and no copy file is created.
      const bool copied = newName ? CopyFileToNewName(form, copy, nullptr, &why) : CopyFileBlocks(form, copy, &why);
      EXPECT_EQ(copied, followed);
      if (followed) {
        EXPECT_EQ(why, QString());
        EXPECT_EQ(readAll(copy), testenv::PlantedLink::outsideText());
      } else {
        EXPECT_EQ(why, QStringLiteral("the link %1 belongs to another user and is not followed").arg(form));
        EXPECT_FALSE(QFileInfo::exists(copy));
      }
    }
    // Whatever the link points at is either absent or unchanged, so nothing was written through
    // the link.
    EXPECT_TRUE(!QFileInfo::exists(link.outside()) || testenv::fileBytes(link.outside()) == testenv::PlantedLink::outsideText());
  }
}

// Copies left under their temporary names by programs that ended (where the
// file system cannot keep a file without a name while it is written) go at
// the next start; a running program's copy, a link and other names stay.
TEST(Utility, RemoveLeftCopiesTakesOnlyTheCopiesOfProgramsThatEnded) {
  const QString dir = testenv::scratchDir() + QStringLiteral("/leftcopies");
  ASSERT_TRUE(QDir().mkpath(dir));
  // The child exits at once, and waitpid reaps it, so its pid names a program that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  // Left copies are named ".copy-<pid>-<six characters>", and work files of a copy under a new
  // name are ".<name>.new-<pid>-<six characters>". Only those of ended pids are removed.
  const QString gone = QStringLiteral(".copy-%1-aB3dE6").arg(ended);
  const QString running = QStringLiteral(".copy-%1-aB3dE6").arg(::getpid());
  const QString link = QStringLiteral(".copy-%1-zzzzzz").arg(ended);
  const QString other = QStringLiteral(".copy-of-letter");
  // A copy under a new name cut short: the work file it wrote beside the name.
  const QString goneNew = QStringLiteral(".MR958.DOC.new-%1-Qx7pL2").arg(ended);
  const QString runningNew = QStringLiteral(".MR959.DOC.new-%1-Qx7pL2").arg(::getpid());
  const QString outside = testenv::scratchDir() + QStringLiteral("/kept.doc");
  for (const QString& name : {gone, running, other, goneNew, runningNew})
    writeFile(dir + QLatin1Char('/') + name, "copy");
  writeFile(outside, "kept");
  ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(dir + QLatin1Char('/') + link).constData()), 0);
  // Only gone and goneNew go. The running process's files, the link (even with an ended pid) and
  // the name without a pid stay, and the link's target outside the folder survives.
  EXPECT_EQ(RemoveLeftCopies(dir), 2);
  // Hidden and System are both needed so the dot names and the symbolic link are listed.
  QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
  left.sort();
  QStringList expected{running, link, other, runningNew};
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(QFile::exists(outside));
}

TEST(Utility, CopyFileBlocksFailsOnShortWrite) {
  // A file-size limit below the source's size makes the writes fall short, as
  // a full disk would; the copy reports failure and the old copy survives,
  // whether the writes fail on the way or only the last one as the copy
  // closes (a source smaller than the write buffer).
  const QString dir = testenv::scratchDir() + QStringLiteral("/short");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString source = dir + QStringLiteral("/big.bin");
  const QString target = dir + QStringLiteral("/safe.bin");
  for (const int size : {64 * 1024, 12 * 1024}) {
    SCOPED_TRACE(size);
    const QByteArray data = pattern(size);
    writeFile(source, data);
    writeFile(target, "previous copy");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // With a 10000-byte file-size limit, both sizes overrun it: 64 KiB fails during the copy and
    // 12 KiB only as it finishes.
    small.rlim_cur = 10000;
    // SIGXFSZ is ignored so an over-limit write returns an error instead of ending the test
    // process. The limit and handler are restored before any EXPECT runs.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = CopyFileBlocks(source, target);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(copied);
    EXPECT_EQ(readAll(target), QByteArray("previous copy"));
    // Only source and target remain, so no temporary file is left behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);  // no temporary file left behind
  }
}

TEST(Utility, WaitKeepsEventsRunning) {
  bool fired = false;
  // The 10 ms timer can fire only if the 80 ms wait keeps the event loop running.
  QTimer::singleShot(10, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  WaitMilliseconds(80);
  EXPECT_GE(clock.elapsed(), 80);
  EXPECT_TRUE(fired);

  clock.restart();
  // Zero and negative waits return almost at once, well under 20 ms together.
  WaitSeconds(0);
  WaitMilliseconds(-5);
  EXPECT_LT(clock.elapsed(), 20);
}

TEST(Utility, MessageBoxesChooseSoundAndIcon) {
  // Earlier tests also record boxes, so the list is cleared first. One answer is queued for each
  // of the three boxes.
  ui::testing::clearShownBoxes();
  for (int i = 0; i < 3; ++i) ui::testing::setNextAnswer(ui::IdOk);
  ShowErrorBox(QStringLiteral("bad"));
  ShowWarningBox(QStringLiteral("careful"));
  ShowInfoBox(QStringLiteral("done"));
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 3);
  // An error plays Exclamation, a warning plays Hand and information plays no sound. Each box
  // offers only OK.
  const struct { const char* text; ui::Icon icon; ui::Sound sound; } expected[] = {
      {"bad", ui::Icon::Error, ui::Sound::Exclamation},
      {"careful", ui::Icon::Warning, ui::Sound::Hand},
      {"done", ui::Icon::Information, ui::Sound::None},
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i].text, QString::fromUtf8(expected[i].text));
    EXPECT_EQ(boxes[i].icon, expected[i].icon) << expected[i].text;
    EXPECT_EQ(boxes[i].sound, expected[i].sound) << expected[i].text;
    EXPECT_EQ(boxes[i].buttons, ui::Buttons::Ok) << expected[i].text;
  }
}
