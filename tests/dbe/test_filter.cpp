// Filter expressions: compiled SQL run against a small SQLite table holding
// blanks (NULL and ''), compared with the rows each expression must select.
#include "platform/dbe/FilterExpr.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

using namespace dbe;

namespace {

const std::vector<FieldDef> kFields = {
    {"Id", FieldType::Integer},  {"Type", FieldType::Alpha, 10},   {"Completed", FieldType::Logical},
    {"Alarm", FieldType::Logical}, {"EventDate", FieldType::Date}, {"EventTime", FieldType::Time},
    {"DB", FieldType::Alpha, 8}, {"Amount", FieldType::Number},   {"Kind", FieldType::Short},
};

// Days: 45352 = 1 Mar 2024, 45366 = 15 Mar 2024, 45350 = 28 Feb 2024, 45382 = 31 Mar 2024.
const char* kRows =
    "INSERT INTO t VALUES"
    " (1, 'NOTE',    1, 0,    45352, 32400000, 'SALES',   10.5, 1),"
    " (2, 'CALL',    0, 1,    45366, 48600000, 'sales',   NULL, 2),"
    " (3, 'CALL',    NULL, 1, NULL,  NULL,     'SALES',   -3,   NULL),"
    " (4, '',        NULL, NULL, 45350, 0,     'DB',      0,    0),"
    " (5, 'MEETING', 1, 1,    45382, 86399500, '',        100,  3),"
    " (6, 'note',    0, 0,    0,     43200000, 'FITNESS', 2.25, -1)";

// Each test gets a fresh in-memory database holding table t with the six rows above, so no case
// sees another case's writes.
class Filter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ":memory:" name gives a private database that disappears when TearDown closes the
    // connection.
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    exec("CREATE TABLE t (Id INTEGER, Type TEXT, Completed INTEGER, Alarm INTEGER, EventDate INTEGER,"
         " EventTime INTEGER, DB TEXT, Amount REAL, Kind INTEGER)");
    // The rows must be inserted after the CREATE, since the INSERT names table t.
    exec(kRows);
  }
  void TearDown() override { sqlite3_close(db_); }

  // A failed statement is reported together with its SQL text; the ASSERT returns only from exec,
  // not from the caller.
  void exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  // Compiles the expression against kFields and runs it as a WHERE clause. It binds the compiled
  // literals in order and returns the Ids of the matching rows, so each case is checked by what
  // SQLite actually selects.
  std::set<int> select(const std::string& expression, const DateFormats& fmt = {}) {
    const CompiledFilter f = compileFilter(expression, kFields, fmt);
    // An empty filter adds no WHERE, so "" selects all six rows.
    const std::string sql = "SELECT Id FROM t" + (f.empty() ? std::string() : " WHERE " + f.sql);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db_);
    // Each entry in params fills one placeholder, taken in the order compileFilter produced them.
    for (size_t i = 0; i < f.params.size(); ++i) {
      // SQLite numbers its parameters from 1, so params[0] binds to parameter 1.
      const int n = static_cast<int>(i + 1);
      // Dates and times arrive as int64 (a date as its day number, as 45366 for 3/15/2024),
      // decimals as double and text as string; any other alternative fails the case.
      if (auto* v = std::get_if<int64_t>(&f.params[i])) sqlite3_bind_int64(st, n, *v);
      else if (auto* d = std::get_if<double>(&f.params[i])) sqlite3_bind_double(st, n, *d);
      else if (auto* s = std::get_if<std::string>(&f.params[i])) sqlite3_bind_text(st, n, s->c_str(), -1, SQLITE_TRANSIENT);
      else ADD_FAILURE() << "unexpected parameter type in " << expression;
    }
    // A set makes the comparison ignore the order in which rows come back.
    std::set<int> ids;
    while (sqlite3_step(st) == SQLITE_ROW) ids.insert(sqlite3_column_int(st, 0));
    // Finalizing releases the prepared statement before the next case prepares another.
    sqlite3_finalize(st);
    return ids;
  }

  sqlite3* db_ = nullptr;
};

// A table of expressions paired with the exact Ids each must select. The Ids are read against
// kRows: for example, Completed = "FALSE" also picks rows 3 and 4, whose Completed is NULL.
TEST_F(Filter, SelectsTheRowsEachExpressionNames) {
  struct Case {
    const char* expression;
    std::set<int> rows;
  } cases[] = {
      // The texts the programs build.
      {R"(Completed = "TRUE")", {1, 5}},
      {R"(Completed = "FALSE")", {2, 3, 4, 6}},  // a blank logical counts as false
      {R"(Type = "NOTE" OR Type = "CALL")", {1, 2, 3}},  // case-sensitive: 'note' is not NOTE
      {R"((Type = "NOTE" OR Type = "CALL") AND (Completed = "T"))", {1}},
      {R"(Type = "CONTACT")", {}},
      {R"(DB = "SALES")", {1, 3}},
      {R"(DB = "DB")", {4}},  // the quoted text is a value, never the column
      {R"((Alarm = "T") AND (Completed <> "T"))", {2, 3}},
      {R"(Completed <> "T")", {2, 3, 4, 6}},
      {R"(Completed <> "T" and Type <> "NOTE")", {2, 3, 4, 6}},
      {R"(Type = "booga")", {}},
      {R"((Type <> "NOTE" AND Completed = "T"))", {5}},
      {"Type <> 'NOTE'", {2, 3, 4, 5, 6}},
      {"COMPLETED AND (Type <> 'NOTE')", {5}},
      {"(Not COMPLETED) AND (Type <> 'NOTE')", {2, 3, 4, 6}},
      {"(TYPE = 'CALL')", {2, 3}},
      {"(EVENTDATE < '3/15/2024')", {1, 3, 4, 6}},  // a blank date is the smallest
      {"(EVENTDATE >= '3/1/2024') AND (EVENTDATE <= '3/31/2024')", {1, 2, 5}},
      // Blanks, NOT and precedence.
      {"EventDate = ''", {3}},
      {"EventDate <> '3/1/2024'", {2, 3, 4, 5, 6}},
      {"NOT (EventDate = '3/1/2024')", {2, 3, 4, 5, 6}},
      {"EventDate = '12/30/1899'", {6}},  // day 0 is not blank
      {"EventDate > ''", {1, 2, 4, 5, 6}},
      {"EventDate < ''", {}},
      {"EventTime > '11:59:59 PM'", {5}},
      {"EventTime <= '9:00:00 AM'", {1, 3, 4}},
      {"EventTime = '12:00:00 PM'", {6}},
      {"Amount < 1", {2, 3, 4}},
      {"Amount >= \"2.25\"", {1, 5, 6}},
      {"Kind > -1", {1, 2, 4, 5}},
      {"Kind <> '0'", {1, 2, 3, 5, 6}},
      {"Alarm", {2, 3, 5}},
      {"not Alarm or Type = \"\"", {1, 4, 6}},
      {"Type > ''", {1, 2, 3, 5, 6}},
      {"Type = \"CALL\" OR Type = \"NOTE\" AND Completed = \"T\"", {1, 2, 3}},
      {"DB < 'S'", {4, 5, 6}},  // binary order: 'sales' sorts after 'S'
      {"Completed = ''", {3, 4}},
      {"", {1, 2, 3, 4, 5, 6}},
  };
  // Streaming the expression names the failing case in the gtest output.
  for (const auto& c : cases) EXPECT_EQ(select(c.expression), c.rows) << c.expression;
}

// Column names come out quoted with the schema's spelling whatever case was typed. Literals never
// appear in the SQL but travel as parameters, so a quote inside one cannot change the statement.
TEST_F(Filter, ColumnsAreTheSchemaNamesAndLiteralsAreParameters) {
  // The doubled quote in 'x''y' is one escaped quote, giving the text x'y.
  const CompiledFilter f = compileFilter("(EVENTDATE < '3/15/2024') and type = 'x''y'", kFields, {});
  EXPECT_NE(f.sql.find("\"EventDate\""), std::string::npos) << f.sql;
  EXPECT_NE(f.sql.find("\"Type\""), std::string::npos) << f.sql;
  // Finding no x'y in the SQL shows the literal went only to params.
  EXPECT_EQ(f.sql.find("x'y"), std::string::npos) << f.sql;
  ASSERT_EQ(f.params.size(), 2u);
  // Parameters follow the order of the expression: the date comes first, converted to day 45366
  // (15 Mar 2024).
  EXPECT_EQ(std::get<int64_t>(f.params[0]), 45366);
  EXPECT_EQ(std::get<std::string>(f.params[1]), "x'y");
  // An expression of only spaces compiles to an empty filter, the same as "".
  EXPECT_TRUE(compileFilter("  ", kFields, {}).empty());
}

// The decimal separator comes from DateFormats, not from a fixed '.'.
TEST_F(Filter, DecimalSeparatorFromTheFormats) {
  DateFormats fmt;
  fmt.decimalSep = ',';
  // With ',' as separator, "2,25" becomes 2.25 and matches row 6 only.
  EXPECT_EQ(select("Amount = \"2,25\"", fmt), std::set<int>{6});
  // Under ',' the text "2.25" is no longer a number and is refused.
  EXPECT_THROW(select("Amount = \"2.25\"", fmt), ConversionError);
}

// Every bad expression must throw an Error whose code tells the kind of fault. Unknown names give
// FieldNotFound, literals that do not fit the field's type give ConversionError, and malformed
// syntax gives SqlError.
TEST_F(Filter, ErrorsAreTyped) {
  struct Case {
    const char* expression;
    Code code;
  } cases[] = {
      {"Nope = 'x'", Code::FieldNotFound},
      {"EventDate < '31/12/2024'", Code::ConversionError},
      {"Completed = 'yes'", Code::ConversionError},
      {"Kind = '1.5'", Code::ConversionError},
      {"Amount = 'abc'", Code::ConversionError},
      {"EventTime = '25:00:00'", Code::ConversionError},
      {"Type = 'x' AND", Code::SqlError},
      {"(Type = 'x'", Code::SqlError},
      {"Type 'x'", Code::SqlError},
      {"Type =", Code::SqlError},
      {"Type", Code::SqlError},  // a bare field must be logical
      {"Type = 'x", Code::SqlError},
      {"'x' = Type", Code::SqlError},
      {"Type == 'x'", Code::SqlError},
      {"Type = 'x' Completed", Code::SqlError},
      {"Type ! 'x'", Code::SqlError},
  };
  for (const auto& c : cases) {
    try {
      compileFilter(c.expression, kFields, {});
      // This line runs only if compileFilter returned without throwing.
      ADD_FAILURE() << "no error for " << c.expression;
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), c.code) << c.expression << ": " << e.what();
    }
  }
  try {
    compileFilter("EventDate = 'xyz'", kFields, {});
  } catch (const ConversionError& e) {
    // The message quotes the rejected text and names the expected kind of value.
    EXPECT_STREQ(e.what(), "'xyz' is not a valid date");
  }
}

// Tests parseDate and parseTime directly, with formats set per case instead of the defaults.
TEST(FilterFormats, DatesAndTimesFollowTheFormats) {
  struct DateCase {
    const char* format;
    char sep;
    const char* text;
    int day;  // days since 30 Dec 1899; INT32_MIN = invalid
  } dates[] = {
      {"M/d/yyyy", '/', "3/1/2024", 45352},     {"MM/dd/yyyy", '/', "03/01/2024", 45352},
      {"dd.MM.yyyy", '.', "31.12.2024", 45657}, {"M/d/yyyy", '-', "3-1-2024", 45352},
      {"yyyy-MM-dd", '-', "2024-02-29", 45351}, {"M/d/yy", '/', "3/1/24", 45352},
      {"M/d/yyyy", '/', " 12/30/1899 ", 0},     {"M/d/yyyy", '/', "12/29/1899", -1},
      {"M/d/yyyy", '/', "1/1/1800", -36522},    {"M/d/yyyy", '/', "2/30/2024", INT32_MIN},
      {"M/d/yyyy", '/', "13/1/2024", INT32_MIN}, {"M/d/yyyy", '/', "3/1", INT32_MIN},
      {"M/d/yyyy", '/', "3/1/2024x", INT32_MIN},
      {"d MMM yyyy", '/', "1 Aug 1970", 25781}, {"d MMM yyyy", '/', "1 august 1970", 25781},
      {"d MMMM yyyy", '/', "1 Aug. 1970", 25781},
      {"d MMM yyyy", '/', "1 Agu 1970", INT32_MIN}, {"d MMM yyyy", '/', "1 Au 1970", INT32_MIN},
  };
  for (const auto& c : dates) {
    // A fresh DateFormats for each case keeps one case's format and separator from reaching the
    // next.
    DateFormats fmt;
    fmt.shortDate = c.format;
    // The separator is set apart from the format, so "3-1-2024" under M/d/yyyy with '-' still
    // parses to 45352.
    fmt.dateSep = c.sep;
    // INT32_MIN marks a text that must be refused, since no valid day uses it.
    if (c.day == INT32_MIN) EXPECT_THROW(parseDate(c.text, fmt), ConversionError) << c.text;
    else EXPECT_EQ(parseDate(c.text, fmt).day, c.day) << c.format << " " << c.text;
  }

  struct TimeCase {
    const char* format;
    const char* text;
    int ms;  // -1 = invalid
  } times[] = {
      {"h:mm:ss AP", "12:00:00 AM", 0},          {"h:mm:ss AP", "12:30:15 PM", 45015000},
      {"h:mm:ss AP", "1:05 pm", 47100000},       {"h:mm:ss AP", "13:05:00", 47100000},
      {"HH:mm:ss.zzz", "23:59:59.500", 86399500}, {"H:mm", "7:30", 27000000},
      {"h:mm:ss AP", "13:00:00 PM", -1},         {"h:mm:ss AP", "10", -1},
      {"HH:mm:ss", "10:60:00", -1},
      // A format without seconds (the run's) takes none but ":00": the time
      // kept is the time shown.
      {"h:mm AP", "9:09:30 PM", -1},             {"h:mm AP", "9:09 PM", 76140000},
      {"h:mm AP", "9:09:00 PM", 76140000},       {"HH:mm", "21:09:30", -1},
      {"HH:mm", "21:09:00.000", 76140000},       {"HH:mm:ss", "21:09:30.25", -1},
      {"H.mm", "21.09.30", -1},                  {"HH:mm", "21:09:60", -1},
      {"HH:mm", "21:09:", -1},
      // The other clock's form where it cannot be mistaken; ':' and '.' alike.
      {"HH:mm", "9:09 PM", 76140000},            {"HH:mm", "21.09", 76140000},
      {"H.mm", "21:09", 76140000},               {"h:mm AP", "0:15", 900000},
      {"h:mm AP", "9:09", -1},                   {"h:mm AP", "12:30", -1},
      {"HH:mm", "9:5", -1},                      {"HH:mm", "noon", -1},
  };
  for (const auto& c : times) {
    DateFormats fmt;
    fmt.longTime = c.format;
    // Valid texts must give their milliseconds since midnight. For example, "1:05 pm" gives
    // 13×3600000 + 5×60000 = 47100000.
    if (c.ms >= 0) {
      EXPECT_EQ(parseTime(c.text, fmt).ms, c.ms) << c.format << " " << c.text;
      continue;
    }
    // A refusal names the text and says how to type a time in the format.
    try {
      parseTime(c.text, fmt);
      ADD_FAILURE() << c.format << " " << c.text << " was taken";
    } catch (const ConversionError& e) {
      const std::string why = e.what();
      // rfind with a start of 0 tests that the message begins with the quoted text and a space.
      EXPECT_EQ(why.rfind("\"" + std::string(c.text) + "\" ", 0), 0u) << why;
      // The message must also say how to type a time in the given format.
      EXPECT_NE(why.find(". Type the time as hours"), std::string::npos) << why;
    }
  }
}

}  // namespace
