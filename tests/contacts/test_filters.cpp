// The contact filters' rules: category expressions, relative dates,
// sounds-like keys, the saved lines of SELECT.DB and the row test.
#include "core/Filterrec.h"
#include "core/Filtexpr.h"
#include "core/Fltdates.h"
#include "core/Utility.h"
#include "Modal.h"
#include "Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Each case compiles the expression and evaluates it on a category text, and a letter holds when
// the text contains it ("A" holds on "XA"). "A AND B OR G" is false on "G" but true on "AG", so it
// is not read as (A AND B) OR G. Words are taken in either case, and "!" and "NOT" both
// complement.
TEST(CategoryExpr, EvaluatesAndRefusesAsWritten) {
  struct Case {
    const char* expr;
    const char* text;
    bool expected;
  };
  // Trace of the first expression: on "AC", A holds and C makes B+C true, so the group holds. On
  // "B", A is missing and D is absent, so the result is false.
  const Case cases[] = {
      {"(A*(B+C))+D", "AC", true},  {"(A*(B+C))+D", "AB", true},  {"(A*(B+C))+D", "D", true},
      {"(A*(B+C))+D", "B", false},  {"A AND B OR G", "G", false}, {"A AND B OR G", "AG", true},
      {"!A", "", true},             {"NOT A", "", true},          {"!!A", "A", false},
      {"a and b", "AB", true},      {"A & B", "A", false},        {"A", "XA", true},
      {"A", "BC", false},           {"A B", "AB", false},         {"\\A", "B", true},
      // Groups longer than 30 characters are evaluated whole.
      {"A or B or C or D or E or F or G or H or I or J or K or L or M or N or O or P", "P", true},
  };
  for (const Case& c : cases) {
    filtexpr::CategoryExpr e;
    // A case that fails to compile stops the loop with the compiler's own message, since
    // evaluating an uncompiled expression would say nothing.
    ASSERT_TRUE(e.compile(QString::fromLatin1(c.expr))) << c.expr << ": " << e.error().toStdString();
    EXPECT_EQ(e.eval(QString::fromLatin1(c.text)), c.expected) << c.expr << " on " << c.text;
  }

  // The compiled form names each parenthesised group by a lower-case letter, innermost last. 'c'
  // is B+C, 'b' is A*c, and the outer 'a' is b+D, so lower-case letters refer to other nodes and
  // upper-case ones to categories.
  filtexpr::CategoryExpr nodes;
  ASSERT_TRUE(nodes.compile(QStringLiteral("(A*(B+C))+D")));
  EXPECT_EQ(nodes.node('a'), "b+D");
  EXPECT_EQ(nodes.node('b'), "A*c");
  EXPECT_EQ(nodes.node('c'), "B+C");

  // Each pair is a text compile must refuse and the exact error() text it must leave. Sixteen
  // nested groups exceed the limit named by kTooManyGroups.
  const std::pair<const char*, const char*> refusals[] = {
      {"A(B)", "A was unexpected in A(B)"},  {"6", "6 was unexpected in 6"},
      {"*A", "Syntax error, check expression"}, {"A*", "Missing final variable"},
      {"(A", "Parenthesis are not balanced"}, {"A)", "Parenthesis are not balanced"},
      {")A", ") out of place"},               {"A!B", "Complement out of place"},
      {"((((((((((((((((A))))))))))))))))", filtexpr::kTooManyGroups},
  };
  for (const auto& [expr, message] : refusals) {
    filtexpr::CategoryExpr e;
    ASSERT_TRUE(e.compile(QStringLiteral("B")));
    EXPECT_FALSE(e.compile(QString::fromLatin1(expr))) << expr;
    EXPECT_EQ(e.error().toStdString(), message) << expr;
    EXPECT_TRUE(e.eval(QStringLiteral("B"))) << "a refused text keeps the compiled expression";
  }
  // A blank text is refused with no error message, and an expression that never compiled evaluates
  // false on any text.
  filtexpr::CategoryExpr blank;
  EXPECT_FALSE(blank.compile(QStringLiteral("   ")));
  EXPECT_TRUE(blank.error().isEmpty());
  EXPECT_FALSE(blank.eval(QStringLiteral("A")));
}

// Relative terms are signed amounts with units dy, wk, mo or yr, applied to the base. A bare
// number counts days, and "day month" sets both in the base's year.
TEST(FilterDates, RelativeAndPlainDates) {
  struct Case {
    QDate base;
    const char* text;
    QDate expected;
  };
  const QDate mar15(1999, 3, 15);
  // Trace: from 15 March, "+3dy" gives 18 March and "-1wk" takes 7 days off, giving 11 March. From
  // 31 Jan 2000, "+1mo" lands on 29 Feb, since 2000 is a leap year, and the following "+1dy" then
  // gives 1 March, so the terms apply in the order written.
  const Case cases[] = {
      {mar15, "+3dy -1wk", QDate(1999, 3, 11)},
      {mar15, "+1mo", QDate(1999, 4, 15)},
      {mar15, "-3mo", QDate(1998, 12, 15)},
      {mar15, "+1yr", QDate(2000, 3, 15)},
      {mar15, "", mar15},
      {mar15, "+3", QDate(1999, 3, 18)},
      {mar15, "-1mo ", QDate(1999, 2, 15)},
      {mar15, "20 6", QDate(1999, 6, 20)},
      {mar15, "20 13", mar15},  // no day makes month 13 valid: the base
      {QDate(2000, 1, 31), "+1mo", QDate(2000, 2, 29)},
      {QDate(2000, 1, 31), "+1mo +1dy", QDate(2000, 3, 1)},
      {mar15, "12/25/1997", QDate(1997, 12, 25)},
      {mar15, "+dy", QDate()},  // a sign without an amount converts to nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(fltdates::parseFilterDate(QString::fromLatin1(c.text), c.base), c.expected) << c.text;
}

// A stored date in the run's short date format is that date; any other text
// is read in the usual formats and taken only when they agree on one date.
TEST(FilterDates, StoredDatesInTheRunsFormatOrReadOneWayOnly) {
  // The short date format is global to the run, so it is saved here and put back at the end for
  // the tests that follow.
  const QString before = utility::ShortDateFormat();
  const struct Case {
    const char* format;
    const char* text;
    QDate date;       // invalid: not read
    int readings;     // when not read: the dates it could be
  } cases[] = {
      {"M/d/yyyy", "3/5/2026", {2026, 3, 5}, 0},
      {"M/d/yyyy", "03/05/2026", {}, 2},   // loosely typed: 5 March or 3 May
      {"M/d/yyyy", "25/12/1997", {1997, 12, 25}, 0},
      {"M/d/yyyy", "1 Aug 1970", {1970, 8, 1}, 0},
      {"M/d/yyyy", "1997-12-25", {1997, 12, 25}, 0},
      {"dd/MM/yyyy", "01/10/1985", {1985, 10, 1}, 0},
      {"dd/MM/yyyy", "1/10/1985", {}, 2},
      {"dd/MM/yyyy", "12/25/1997", {1997, 12, 25}, 0},
      {"dd/MM/yyyy", "01.10.1985", {}, 2},
      {"dd.MM.yyyy", "25.12.1997", {1997, 12, 25}, 0},
      {"d MMM yyyy", "1 Aug 1970", {1970, 8, 1}, 0},
      {"d MMM yyyy", "1 august 1970", {1970, 8, 1}, 0},
      {"d MMM yyyy", "1/8/1970", {}, 2},
      {"d MMM yyyy", "8/13/1970", {1970, 8, 13}, 0},
      {"dd.MM.yyyy", "31.02.2024", {}, 0},
      {"M/d/yyyy", "soon", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.text);
    utility::SetShortDateFormat(QLatin1String(c.format));
    QList<QDate> could;
    // shortDateOf fills `could` only when the text can be read as more than one date. Under
    // M/d/yyyy, "03/05/2026" is not in the run's exact form, so the other formats are tried. They
    // give 5 March and 3 May, so nothing is returned and two readings are listed. "31.02.2024"
    // reads as no date at all, and it lists none.
    const auto got = fltdates::shortDateOf(QLatin1String(c.text), &could);
    EXPECT_EQ(got.value_or(QDate()), c.date);
    EXPECT_EQ(could.size(), c.readings);
  }
  utility::SetShortDateFormat(before);
}

// Spellings expected to sound alike share a key (Smith and Smyth, Mueller and Muller, O'Brien and
// OBrien), and the empty name gives 0.
TEST(FilterDates, SoundsLikeKeys) {
  const std::pair<const char*, int32_t> cases[] = {
      {"Smith", 200},    {"Smyth", 200},   {"Lloyd", 68},    {"Mueller", 923}, {"Muller", 923},
      {"Jones", 573},    {"Johns", 573},   {"O'Brien", 723}, {"OBrien", 723},  {"Hayes", 1},
      {"", 0},           {"Schmidt", 16843}, {"RARARARARARARARARARA", 167620824},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(fltdates::soundsLikeKey(QString::fromLatin1(name)), key) << name;
}

TEST(FilterLines, SavedLinesRoundTrip) {
  // Each saved line is a run of name(value) tokens, and lines are separated by CR LF. The second
  // line ends in and(0), so loading stops there and the third line is never read.
  const QString saved = QStringLiteral(
      "field(COMPANY) condition(7) value(ACME) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(2)\r\n"
      "field(DATE1) condition(19) value(TODAY -1mo ) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(0)\r\n"
      "field(CITY) condition(5) value(never read) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(0)");
  filterstruct f;
  filterrec::loadFilterLines(f, saved);
  // Only two criteria load, because the first line's and(2) carries on to the next line and the
  // second line's and(0) ends the filter.
  ASSERT_EQ(f.lineCount, 2);
  EXPECT_EQ(f.criteria[0].field, QStringLiteral("COMPANY"));
  EXPECT_EQ(f.criteria[0].condition, filterrec::kContains);
  EXPECT_EQ(f.criteria[0].connector, 2);
  EXPECT_EQ(f.criteria[1].value, QStringLiteral("TODAY -1mo "));
  EXPECT_EQ(f.criteria[1].condition, filterrec::kOnOrAfter);
  // savedLine must reproduce the loaded text exactly, so a filter that is loaded and saved again
  // is unchanged.
  const QStringList lines = saved.split(QStringLiteral("\r\n"));
  EXPECT_EQ(filterrec::savedLine(f.criteria[0]), lines[0]);
  EXPECT_EQ(filterrec::savedLine(f.criteria[1]), lines[1]);

  // Values may hold parentheses; malformed tokens load as far as they go.
  filterrec::loadFilterLines(f, QStringLiteral("field(CATEGORY) condition(11) value(A*(B+C)) casebox(TRUE) "
                                               "yearbox(x) daybox(TRUE) punctbox(FALSE) openpara(2) closepara(z) "
                                               "and(1)\nfield(NUM1"));
  // A bare "\n" separates lines too. The trailing "field(NUM1" still gives a second criterion with
  // its field, and its missing condition loads as 0.
  ASSERT_EQ(f.lineCount, 2);
  EXPECT_EQ(f.criteria[0].value, QStringLiteral("A*(B+C)"));
  EXPECT_TRUE(f.criteria[0].casebox);
  // A boolean token other than TRUE loads as false, and a count that is not a number
  // (closepara(z)) loads as 0.
  EXPECT_FALSE(f.criteria[0].yearbox);
  EXPECT_TRUE(f.criteria[0].daybox);
  EXPECT_EQ(f.criteria[0].openpara, 2);
  EXPECT_EQ(f.criteria[0].closepara, 0);
  EXPECT_EQ(f.criteria[1].field, QStringLiteral("NUM1"));
  EXPECT_EQ(f.criteria[1].condition, 0);

  // Ten lines that all go on stop after the tenth.
  QString ten;
  // Each saved copy of this line has connector 1, so every line asks for a following one.
  filterline goesOn;
  goesOn.field = QStringLiteral("CITY");
  goesOn.condition = filterrec::kIsBlank;
  goesOn.connector = 1;
  for (int i = 0; i < 12; ++i) ten += filterrec::savedLine(goesOn) + QLatin1Char('\n');
  // Twelve lines are offered, but the criteria hold ten, so loading stops after the tenth.
  filterrec::loadFilterLines(f, ten);
  EXPECT_EQ(f.lineCount, 10);
  // Connector 1 shows as "*", and the tenth line's own connector still adds a trailing one.
  EXPECT_EQ(filterrec::combinationText(f), QStringLiteral("A*B*C*D*E*F*G*H*I*J*"));
}

// A filter made of lines, checked, compiled and prepared against CONTACT.DB.
class FilterRows : public ::testing::Test {
 protected:
  // Every test works on CONTACT.DB in the test data folder, and the fixture owns its cursor.
  void SetUp() override {
    db_ = &testenv::openDataFolder();
    contacts_ = testenv::openTable(*db_, "CONTACT.DB");
  }
  // passes() leaves an unsaved inserted row open, and cancelling it here keeps that row out of the
  // table.
  void TearDown() override {
    if (contacts_->state() != dbe::State::Browse) contacts_->cancel();
  }

  // Lines are checked and compiled, which must succeed, and then prepared at a fixed 15 March 1999
  // 10:00. Relative values such as "TODAY -1mo" therefore always prepare to the same date.
  filterstruct make(std::vector<filterline> lines) {
    filterstruct f;
    f.lineCount = int(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) f.criteria[i] = lines[i];
    EXPECT_TRUE(filterrec::checkAndCompileFilter(f));
    filterrec::prepareapply(f, *contacts_, QDateTime(QDate(1999, 3, 15), QTime(10, 0)));
    f.active = true;
    return f;
  }
  static filterline line(const char* field, int condition, const char* value, int connector = 0) {
    filterline l;
    l.field = QString::fromLatin1(field);
    l.condition = uint8_t(condition);
    l.value = QString::fromLatin1(value);
    l.connector = connector;
    return l;
  }
  // The row test on an unsaved row holding the values.
  bool passes(filterstruct& f, std::vector<std::pair<const char*, const char*>> values) {
    // The previous call's unsaved row is dropped first, so each new row starts blank and holds
    // only the given values.
    if (contacts_->state() != dbe::State::Browse) contacts_->cancel();
    contacts_->insert();
    for (const auto& [field, value] : values) contacts_->fieldByName(field).setAsString(value);
    // The row is tested through a RowView of the unposted insert, so the table's stored rows stay
    // untouched.
    return filterrec::applyselection(f, dbe::RowView(*contacts_));
  }

  dbe::Database* db_ = nullptr;
  std::unique_ptr<dbe::Cursor> contacts_;
};

TEST_F(FilterRows, CriteriaByFieldKind) {
  using namespace filterrec;
  // "Smithson" passes <= but fails <, so against "Smith" it compares as equal. "smith" passing
  // shows case is ignored.
  auto lessEq = make({line("LASTNAME", kLessEqual, "Smith")});
  EXPECT_TRUE(passes(lessEq, {{"LastName", "Smithson"}}));
  EXPECT_TRUE(passes(lessEq, {{"LastName", "smith"}}));
  auto less = make({line("LASTNAME", kLess, "Smith")});
  EXPECT_FALSE(passes(less, {{"LastName", "Smithson"}}));
  EXPECT_FALSE(passes(less, {{"LastName", "Smith"}}));
  EXPECT_TRUE(passes(less, {{"LastName", "Jones"}}));

  // With punctbox the prepared value loses its punctuation and becomes "OBRIEN". A row stored as
  // "O'Brien" then fails while "obrien" passes, so only the value is stripped.
  filterline obrien = line("LASTNAME", kEquals, "O'Brien");
  obrien.punctbox = true;
  auto punct = make({obrien});
  EXPECT_EQ(punct.prepared[0], QStringLiteral("OBRIEN"));
  EXPECT_FALSE(passes(punct, {{"LastName", "O'Brien"}}));
  EXPECT_TRUE(passes(punct, {{"LastName", "obrien"}}));

  // With case kept the stored text is compared as it stands; without, one
  // row's upper-case copy leaves nothing behind for the next (longer, then shorter).
  filterline acme = line("COMPANY", kContains, "Acme");
  acme.casebox = true;
  auto caseKept = make({acme});
  EXPECT_TRUE(passes(caseKept, {{"Company", "The Acme Co"}}));
  EXPECT_FALSE(passes(caseKept, {{"Company", "THE ACME CO"}}));
  // Without casebox, "ltd" matches the end of "Acme Widgets Ltd" and then of the shorter "A ltd",
  // after the longer row. A blank Company fails.
  auto endsLtd = make({line("COMPANY", kEndsWith, "ltd")});
  EXPECT_TRUE(passes(endsLtd, {{"Company", "Acme Widgets Ltd"}}));
  EXPECT_FALSE(passes(endsLtd, {{"Company", "Ltd Acme"}}));
  EXPECT_TRUE(passes(endsLtd, {{"Company", "A ltd"}}));
  EXPECT_FALSE(passes(endsLtd, {}));

  auto sounds = make({line("LASTNAME", kSoundsLike, "Smyth")});
  EXPECT_TRUE(passes(sounds, {{"LastName", "Smith"}}));
  EXPECT_FALSE(passes(sounds, {{"LastName", "Jones"}}));

  filterline christmas = line("DATE1", kEquals, "12/25/1960");
  // yearbox ignores the year: 12/25/1975 matches 12/25/1960 but 12/24/1960 does not.
  christmas.yearbox = true;
  auto anyYear = make({christmas});
  EXPECT_TRUE(passes(anyYear, {{"Date1", "12/25/1975"}}));
  EXPECT_FALSE(passes(anyYear, {{"Date1", "12/24/1960"}}));
  christmas.yearbox = false;
  // daybox ignores the day but keeps month and year, so 12/3/1960 passes and 12/3/1961 fails.
  christmas.daybox = true;
  auto anyDay = make({christmas});
  EXPECT_TRUE(passes(anyDay, {{"Date1", "12/3/1960"}}));
  EXPECT_FALSE(passes(anyDay, {{"Date1", "11/30/1960"}}));
  EXPECT_FALSE(passes(anyDay, {{"Date1", "12/3/1961"}}));

  auto before = make({line("DATE1", kOnOrBefore, "1/1/1990")});
  auto after = make({line("DATE1", kOnOrAfter, "1/1/1990")});
  // A blank Date1 passes on-or-before and fails on-or-after.
  EXPECT_TRUE(passes(before, {}));
  EXPECT_FALSE(passes(after, {}));
  // Both relations hold on the day itself and stop just past it.
  EXPECT_TRUE(passes(before, {{"Date1", "1/1/1990"}}));
  EXPECT_FALSE(passes(before, {{"Date1", "1/2/1990"}}));
  EXPECT_TRUE(passes(after, {{"Date1", "1/1/1990"}}));
  EXPECT_FALSE(passes(after, {{"Date1", "12/31/1989"}}));

  auto recent = make({line("DATE1", kOnOrAfter, "TODAY -1mo ")});  // prepared on 15 March 1999
  // "TODAY -1mo" prepared on 15 March 1999 gives 2/15/1999, the same step parseFilterDate takes.
  EXPECT_EQ(recent.prepared[0], QStringLiteral("2/15/1999"));
  EXPECT_TRUE(passes(recent, {{"Date1", "2/15/1999"}}));
  EXPECT_FALSE(passes(recent, {{"Date1", "2/14/1999"}}));
  // Values that do not convert make their criterion false.
  auto badDate = make({line("DATE1", kOnOrBefore, "TODAY +dy")});
  EXPECT_FALSE(passes(badDate, {{"Date1", "1/1/1950"}}));
  auto badNumber = make({line("NUM1", kLess, "12x")});
  EXPECT_FALSE(passes(badNumber, {{"Num1", "1"}}));
  auto number = make({line("NUM1", kGreaterEqual, "2.5")});
  EXPECT_TRUE(passes(number, {{"Num1", "2.5"}}));
  // A blank Num1 does not pass >= 2.5.
  EXPECT_FALSE(passes(number, {}));

  auto marked = make({line("MARKED", kIsTrue, "")});
  EXPECT_TRUE(passes(marked, {{"Marked", "TRUE"}}));
  EXPECT_FALSE(passes(marked, {}));
}

TEST_F(FilterRows, CombinationAndMatches) {
  using namespace filterrec;
  // Each "matches" line tests its own expression.
  auto both = make({line("CATEGORY", kMatches, "A", 1), line("CATEGORY", kMatches, "B")});
  EXPECT_FALSE(passes(both, {{"Category", "B"}}));
  EXPECT_FALSE(passes(both, {{"Category", "A"}}));
  EXPECT_TRUE(passes(both, {{"Category", "AB"}}));

  filterline open = line("COMPANY", kContains, "ACME", 1);
  open.openpara = 1;
  filterline close = line("CITY", kEquals, "Boston", 2);
  close.closepara = 1;
  auto grouped = make({open, close, line("STATE", kEquals, "NY")});
  EXPECT_EQ(combinationText(grouped), QStringLiteral("(A*B)+C"));
  EXPECT_TRUE(passes(grouped, {{"Company", "Acme Inc"}, {"City", "boston"}}));
  EXPECT_FALSE(passes(grouped, {{"Company", "Acme Inc"}, {"City", "Salem"}}));
  EXPECT_TRUE(passes(grouped, {{"State", "NY"}}));

  // An inactive filter passes every row, whatever its criteria.
  grouped.active = false;
  EXPECT_TRUE(passes(grouped, {{"Company", "Other"}}));
}

// The count reads the criteria's fields alone, many rows at a time, and
// agrees with the row test; the cursor's own record filter, reading another
// field, still sees it; afterwards the cursor reads one row at a time again.
TEST_F(FilterRows, CountAgreesWithTheRowTest) {
  using namespace filterrec;
  // Connector 2 makes this Company OR Category. fieldsRead lists only these two fields, in line
  // order.
  auto f = make({line("COMPANY", kContains, "A", 2), line("CATEGORY", kMatches, "A")});
  EXPECT_EQ(fieldsRead(f, *contacts_), (std::vector<std::string>{"Company", "Category"}));
  // This record filter reads LastName, a field the count does not read, so the count must still
  // bring that field to it.
  contacts_->setRecordFilter([](const dbe::RowView& row) { return row.fieldByName("LastName").asString() >= "G"; });
  contacts_->setFiltered(true);
  int expected = 0, rows = 0;
  // The expected count comes from the row test, one row at a time, over the rows this record
  // filter lets through.
  for (contacts_->first(); !contacts_->eof(); contacts_->next(), ++rows)
    if (applyselection(f, dbe::RowView(*contacts_))) ++expected;
  // The filter must pass some rows and not all, or agreement with the count would prove little.
  ASSERT_GT(expected, 0);
  ASSERT_LT(expected, rows);
  const Count all = countPassing(f, *contacts_);
  EXPECT_EQ(all.matches, expected);
  EXPECT_EQ(all.examined, rows);
  EXPECT_FALSE(all.stopped);
  // Counting reads many rows at a time, but afterwards the cursor is back to reading one row at a
  // time.
  EXPECT_EQ(contacts_->readAhead(), 1);
  // The callback returns false once examined reaches 3, so counting stops after three rows and
  // reports that it stopped.
  const Count three = countPassing(f, *contacts_, [](int, int examined) { return examined < 3; });
  EXPECT_EQ(three.examined, 3);
  EXPECT_TRUE(three.stopped);
}

TEST_F(FilterRows, CheckReportsEachFault) {
  using namespace filterrec;
  filterstruct f;
  f.lineCount = 3;
  f.criteria[0] = line("COMPANY", kContains, "", 1);
  f.criteria[1] = line("CITY", kNoRelation, "x", 1);
  f.criteria[2] = line("STATE", kIsBlank, "");
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // Each fault shows its own box, so one answer is queued for each of the two.
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(checkAndCompileFilter(f));
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0].text, QStringLiteral("The condition for criteria 1 requires a value"));
  EXPECT_EQ(boxes[1].text, QStringLiteral("A field and a condition are necessary for criteria 2"));

  f.criteria[0].value = QStringLiteral("x");
  f.criteria[1].condition = kEquals;
  f.criteria[0].closepara = 1;  // A)*B*C
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(checkAndCompileFilter(f));
  EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Parenthesis are not balanced"));
}

// A date criterion whose value reads as no date, or as two, is named when the
// filter is checked, instead of being false on every row without a word.
TEST_F(FilterRows, CheckNamesADateItCannotRead) {
  using namespace filterrec;
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"2/30/1985", "The condition for criteria 1, \"2/30/1985\", is not a date."},
      {"TODAY +dy", "The condition for criteria 1, \"TODAY +dy\", is not a date."},
      {"01/10/1985", "The condition for criteria 1, \"01/10/1985\", can be read as 10 January 1985 or as 1 October 1985."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    filterstruct f;
    f.lineCount = 1;
    f.criteria[0] = line("DATE1", kOnOrBefore, c.value);
    // The value is prepared first, and the check then reports any date it cannot read as exactly
    // one date.
    prepareapply(f, *contacts_);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(checkAndCompileFilter(f));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    // Each message ends with a hint giving the current year as its example.
    EXPECT_EQ(ui::testing::shownBoxes().front().text,
              QLatin1String(c.message) + QStringLiteral(" Type the date as month/day/year, for example 3/15/%1.")
                                             .arg(QDate::currentDate().year()));
  }
  // A value it reads says nothing.
  filterstruct ok;
  ok.lineCount = 1;
  // "1/10/1985" reads as a single date, so the check passes with no box and needs no queued
  // answer.
  ok.criteria[0] = line("DATE1", kOnOrBefore, "1/10/1985");
  prepareapply(ok, *contacts_);
  ui::testing::clearShownBoxes();
  EXPECT_TRUE(checkAndCompileFilter(ok));
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
}

}  // namespace
