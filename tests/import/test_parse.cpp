// Name splitting, place splitting, date and time parsing of imported texts.
#include "import/Parse.h"
#include "import/Utility.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

using namespace obimport;

namespace {

// The name parts may carry blanks at either end, so comparisons ignore them. Inner spacing still
// counts.
QString trimmed(const QString& s) { return s.trimmed(); }

// One name case: the input, which splitter to use, and the five expected parts after trimming.
struct NameCase {
  const char* text;
  bool lastFirst;
  const char* title;
  const char* first;
  const char* middle;
  const char* last;
  const char* suffix;
};

}  // namespace

TEST(ImportParse, NameSplitting) {
  // A missing last name comes back as "-", both for empty input and for ",John". "Smith,John" is
  // not split at all: the whole text becomes the last name. The rows record SplitLastFirst's
  // output as it is, including how "de la Cruz, Maria" divides.
  const NameCase cases[] = {
      {"Dr. John Q. Public Jr.", false, "Dr.", "John", "Q.", "Public", "Jr."},
      {"Mr. and Mrs. John Smith", false, "Mr. and Mrs.", "John", "", "Smith", ""},
      {"Madonna", false, "", "Madonna", "", "", ""},
      {"", false, "", "", "", "-", ""},
      {"Jean de la Fontaine", false, "", "Jean", "", "de la Fontaine", ""},
      {"John Smith MD", false, "", "John", "", "Smith", "MD"},
      {"John Smith Jr. MD", false, "", "John", "", "Smith", "Jr. MD"},
      // Suffixes are whole words only: these names keep every letter.
      {"Bernard Olivia Smith", false, "", "Bernard Olivia", "", "Smith", ""},
      {"John Esqueda", false, "", "John", "", "Esqueda", ""},
      {"Smith, John", true, "", "John", "", "Smith", ""},
      {"Smith, Bernard", true, "", "Bernard", "", "Smith", ""},
      {"Smith, Olivia", true, "", "Olivia", "", "Smith", ""},
      {"Smith, Dr. John J.", true, "Dr.", "John", "J.", "Smith", ""},
      {"Smith, John Jr.", true, "", "John", "", "Smith", "Jr."},
      {"de Soto, Maria", true, "", "Maria", "", "de Soto", ""},
      {"de la Cruz, Maria", true, "", "Cruz  Maria", "", "de la", ""},
      {"Smith,", true, "", "", "", "Smith", ""},
      {",John", true, "", "John", "", "-", ""},
      {"Smith,John", true, "", "", "", "Smith,John", ""},
      {"", true, "", "", "", "-", ""},
  };
  for (const NameCase& c : cases) {
    // lastFirst selects SplitLastFirst for "Last, First" inputs; otherwise SplitFirstLast handles
    // natural order.
    const NameParts p = c.lastFirst ? SplitLastFirst(QString::fromUtf8(c.text)) : SplitFirstLast(QString::fromUtf8(c.text));
    // The trace is set before the expectations, so a failure names the input that caused it.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trimmed(p.title), QString::fromUtf8(c.title));
    EXPECT_EQ(trimmed(p.first), QString::fromUtf8(c.first));
    EXPECT_EQ(trimmed(p.middle), QString::fromUtf8(c.middle));
    EXPECT_EQ(trimmed(p.last), QString::fromUtf8(c.last));
    EXPECT_EQ(trimmed(p.suffix), QString::fromUtf8(c.suffix));
  }
}

TEST(ImportParse, MixedCase) {
  // The rows show the rules. Each word gets a capital except the small words "of", "the" and "and"
  // after the first word. Letters after an apostrophe, a hyphen or other punctuation go to lower
  // case. A tab does not separate words. Letters outside ASCII are handled the same way.
  const std::pair<const char*, const char*> cases[] = {
      {"JOHN SMITH OF THE HILL", "John Smith of the Hill"},
      {"the end", "The End"},
      {"o'brien smith-jones", "O'brien Smith-jones"},
      {"  ACME WIDGETS", "  Acme Widgets"},
      {"'quoted word", "'quoted Word"},
      {"\xC3\x89MILE ZOLA", "\xC3\x89mile Zola"},  // letters beyond ASCII get their capital back
      {"AND OF THE", "And of the"},                  // the first letter in any case
      {"ANDY FORD WITHERS", "Andy Ford Withers"},    // longer than a small word it begins with
      {"MR. A. SMITH", "Mr. a. Smith"},              // a small word ends at punctuation
      {"(ACME) THE CO", "(acme) the Co"},            // no capital after punctuation
      {"WITH\tTAB", "With\ttab"},                    // a tab does not part words
      {"an ASCII-ONLY mix", "An Ascii-only Mix"},
      {"\xC3\x89LAN \xC3\x80ND ZO\xC3\x8B", "\xC3\x89lan \xC3\x80nd Zo\xC3\xAB"},  // words of any alphabet
      {"caf\xC3\xA9 AND (THE) \xC2\xBFQU\xC3\x89?", "Caf\xC3\xA9 and (the) \xC2\xBFqu\xC3\xA9?"},
  };
  // With true, each input must come out exactly as its expected text.
  for (const auto& [in, out] : cases) EXPECT_EQ(ApplyMixedCase(true, QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // With false, the text is returned untouched, even if it is all capitals.
  EXPECT_EQ(ApplyMixedCase(false, QStringLiteral("JOHN")), QStringLiteral("JOHN"));
  // Texts already in mixed case, and texts longer than most.
  EXPECT_EQ(ApplyMixedCase(true, QStringLiteral("Acme Widgets, Inc.")), QStringLiteral("Acme Widgets, Inc."));
  EXPECT_EQ(ApplyMixedCase(true, QStringLiteral("555-0100")), QStringLiteral("555-0100"));
  // Worked: "AB OF " repeated 60 times is 360 characters. Every "AB" becomes "Ab" and every "OF"
  // stays "of", so a long text gets the same rule all the way through.
  EXPECT_EQ(ApplyMixedCase(true, QStringLiteral("AB OF ").repeated(60)),
            QStringLiteral("Ab of ") + QStringLiteral("Ab of ").repeated(59));
}

TEST(ImportParse, PlaceSplitting) {
  // One place case: the input, whether a zip is expected, and the exact city, state and zip parts.
  struct Case {
    const char* text;
    bool withZip;
    const char* city;
    const char* state;
    const char* zip;
  };
  // These comparisons are not trimmed, so the exact spacing is part of each expectation. State and
  // zip keep a leading blank, and two-word parts come back with two blanks between the words, as
  // in " New  Hampshire" and " K1A  0B1".
  const Case cases[] = {
      {"Boston, MA", false, "Boston", " MA", ""},
      {"Boston MA", false, "Boston", " MA", ""},
      {"Boston", false, "Boston", "", ""},
      {"Manchester New Hampshire", false, "Manchester", " New  Hampshire", ""},
      // The prefix word must stand alone: "Newton" is no "New".
      {"West Newton MA", false, "West Newton", " MA", ""},
      {"", false, "", "", ""},
      {"St. Louis MO 63101", true, "St. Louis", " MO", " 63101"},
      {"Ottawa ON K1A 0B1", true, "Ottawa", " ON", " K1A  0B1"},
      {"Springfield", true, "Springfield", "", ""},
      {"Boston, MA 02101-1234", true, "Boston", " MA", " 02101-1234"},
  };
  for (const Case& c : cases) {
    // withZip selects SplitCityStateZip; otherwise SplitCityState is used and the zip must stay
    // empty.
    const PlaceParts p = c.withZip ? SplitCityStateZip(QString::fromUtf8(c.text)) : SplitCityState(QString::fromUtf8(c.text));
    SCOPED_TRACE(c.text);
    EXPECT_EQ(p.city, QString::fromUtf8(c.city));
    EXPECT_EQ(p.state, QString::fromUtf8(c.state));
    EXPECT_EQ(p.zip, QString::fromUtf8(c.zip));
  }

  // An address of 50 characters whose last blank within 40 is the 37th.
  const QString address = QStringLiteral("1234 Very Long Street Name Apartment ") + QString(13, QLatin1Char('x'));
  ASSERT_EQ(address.size(), 50);
  QString l1, l2;
  SplitAddressLines(address, 40, l1, l2);
  EXPECT_EQ(l1.size(), 36);
  EXPECT_EQ(l2, QStringLiteral(" ") + QString(13, QLatin1Char('x')));
  // Text that fits in the limit stays whole on line one, and line two is left empty.
  SplitAddressLines(QStringLiteral("short"), 40, l1, l2);
  EXPECT_EQ(l1, QStringLiteral("short"));
  EXPECT_TRUE(l2.isEmpty());
  // With no blank to cut at, the text is cut hard at 40 characters, leaving 5 for line two.
  SplitAddressLines(QString(45, QLatin1Char('a')), 40, l1, l2);
  EXPECT_EQ(l1.size(), 40);
  EXPECT_EQ(l2.size(), 5);

  EXPECT_EQ(ReplaceChar(QString(), QLatin1Char(','), QLatin1Char(' ')), QString());
  // The position counts from 1: the last blank in "a b c" is at zero-based index 3, which is
  // reported as 4.
  EXPECT_EQ(LastBlankPos(QStringLiteral("a b c")), 4);
}

TEST(ImportParse, Dates) {
  struct Case {
    const char* text;
    int code;
    int pivot;
    QDate expected;  // invalid: no date
  };
  // An invalid QDate means no date. The pivot decides the century of two-digit years: "19/01/01"
  // gives 2019 because 19 is below 20, while "20/01/01" gives 1920 because 20 is at the pivot. A
  // code of -1 or empty text gives no date.
  const Case cases[] = {
      {"991203", 1, 20, QDate(1999, 12, 3)},
      {"19991203", 2, 20, QDate(1999, 12, 3)},
      {"1999-12-03", 2, 20, QDate(1999, 12, 3)},
      {"1/3/99", 3, 20, QDate(1999, 1, 3)},
      {"12/03/1999", 4, 20, QDate(1999, 12, 3)},
      {"03/12/05", 5, 20, QDate(2005, 12, 3)},
      {"03.12.1999", 6, 20, QDate(1999, 12, 3)},
      {"19/01/01", 1, 20, QDate(2019, 1, 1)},  // below the pivot: 20xx
      {"20/01/01", 1, 20, QDate(1920, 1, 1)},  // at the pivot: 19xx
      {"12/30/99", 3, 20, QDate()},
      {"12/30/99", 1, 20, QDate()},
      {"13/01/99", 3, 20, QDate()},             // month 13
      {"04/31/99", 3, 20, QDate()},             // 31 April
      {"00/00/00", 3, 20, QDate()},
      {"12/03/99", -1, 20, QDate()},            // no code
      {"", 2, 20, QDate()},
      {"99 Dec 03", 7, 20, QDate(1999, 12, 3)},
      {"1999-Dec-03", 8, 20, QDate(1999, 12, 3)},
      {"Dec 3 99", 9, 20, QDate(1999, 12, 3)},
      {"December 3, 1999", 10, 20, QDate(1999, 12, 3)},
      {"3-Apr-05", 11, 20, QDate(2005, 4, 3)},
      {"03 sept 1999", 12, 20, QDate(1999, 9, 3)},
      {"03 1999", 12, 20, QDate()},             // no month word
  };
  for (const Case& c : cases) {
    // The message names the text and code, so a failing row can be found among the repeated
    // inputs.
    EXPECT_EQ(ParseDate(QString::fromUtf8(c.text), c.code, c.pivot), c.expected) << c.text << " code " << c.code;
  }
}

TEST(ImportParse, Times) {
  // Text that cannot be read as a time, including empty text, gives midnight rather than an
  // invalid QTime. "12:15 am" gives 0:15 and "12:15 pm" stays 12:15. Digits without a colon, as in
  // "930", are read as hours and minutes, and a leading word such as "at" is skipped.
  const std::pair<const char*, QTime> cases[] = {
      {"930", QTime(9, 30)},          {"0930 pm", QTime(21, 30)},      {"10:30", QTime(10, 30)},
      {"10:30:45", QTime(10, 30, 45)}, {"12:15 pm", QTime(12, 15)},      {"12:15 am", QTime(0, 15)},
      {"1:05 PM", QTime(13, 5)},       {"9 pm", QTime(21, 0)},           {"at 7:45", QTime(7, 45)},
      {"25:70:99", QTime(0, 0)},       {"123456", QTime(0, 0)},          {"", QTime(0, 0)},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseTime(QString::fromUtf8(text)), expected) << text;
}
