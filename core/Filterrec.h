#pragma once
// The contact filter record and the saved filters of SELECT.DB.
//
// A saved filter is a list of up to ten criteria (Company contains ACME;
// Date1 is on or after one month before today; Category matches A or B)
// joined by And/Or with optional parentheses. Its SELECT.DB row keeps one
// saved line per criterion in the `selection` memo:
//   field(COMPANY) condition(7) value(ACME) casebox(FALSE) yearbox(FALSE)
//   daybox(FALSE) punctbox(FALSE) openpara(0) closepara(0) and(2)
// Exactly one filter is active at a time: the main window owns the one
// filterstruct; a saved filter is loaded into it, prepared against the
// cursor whose rows are tested, checked and compiled, and then each row is
// tested with applyselection.
#include "core/Filtexpr.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class QDateTime;
namespace dbe {
class Cursor;
class RowView;
}  // namespace dbe

namespace filterrec {

inline constexpr int kMaxLines = 10;

// Relation codes as saved in condition(...); 0 = none chosen.
enum Relation : uint8_t {
  kNoRelation = 0,
  kGreater = 1,
  kGreaterEqual = 2,
  kLess = 3,
  kLessEqual = 4,
  kEquals = 5,
  kNotEquals = 6,
  kContains = 7,
  kNotContains = 8,
  kIsBlank = 9,
  kNotBlank = 10,
  kMatches = 11,
  kSoundsLike = 12,
  kNotSoundsLike = 13,
  kIsTrue = 14,
  kNotTrue = 15,
  kStartsWith = 16,
  kEndsWith = 17,
  kOnOrBefore = 18,
  kOnOrAfter = 19,
};
inline constexpr int kRelationCount = 19;
// "greater than" ... "is on or after"; empty for 0 and unknown codes.
QString relationText(int code);
// The code of a relation text; 0 when it is none of them.
int relationCode(const QString& text);
// Relations 9, 10, 14 and 15 take no value.
bool relationNeedsValue(int code);

enum class FieldKind : uint8_t { Other, Text, Logical, Number, Money, Date };

// The number a value stands for, read with the session's decimal separator;
// false when it is none (a group separator included).
bool toNumber(const QString& text, double& out);

// Messages of the check.
inline constexpr const char* kNeedFieldAndCondition = "A field and a condition are necessary for criteria %1";
inline constexpr const char* kNeedValue = "The condition for criteria %1 requires a value";
inline constexpr const char* kUnreadDate = "The condition for criteria %1, \"%2\", is not a date.";
inline constexpr const char* kAmbiguousDate =
    "The condition for criteria %1, \"%2\", can be read as %3 or as %4.";

}  // namespace filterrec

// One criterion, named after the keys of its saved line.
struct filterline {
  int openpara = 0;       // "(" written before the criterion, 0-5
  QString field;          // CONTACT.DB field name in upper case ("COMPANY", "MARKED")
  uint8_t condition = 0;  // filterrec::Relation
  QString value;          // as entered (up to 80 characters)
  bool casebox = false;   // text compares case-sensitively
  bool yearbox = false;   // date compares without the year
  bool daybox = false;    // date compares without the day
  bool punctbox = false;  // the value loses punctuation and blanks
  int connector = 0;      // how the next criterion joins: 0 none (last line), 1 And, 2 Or
  int closepara = 0;      // ")" written after the criterion, 0-5
  bool result = false;    // outcome for the row under test
};

// What preparing a criterion works out once, so testing a row does not.
struct filterlineprep {
  int fieldPos = -1;           // the field's position in the prepared cursor
  std::string text;            // the prepared text value, as bytes
  bool valueOk = false;        // the number or date value converts
  double number = 0;           // number and money value
  int day = 0;                 // date value, days since 30 December 1899
  bool unreadDate = false;     // a date criterion's value reads as no date (the check names it)
  QList<QDate> dateReadings;   // the dates an unread value could be, when more than one
  int32_t soundKey = 0;        // sounds-like key of the prepared text
  filtexpr::CategoryExpr matches;  // the "matches" criterion's expression
};

struct filterstruct {
  std::array<filterline, filterrec::kMaxLines> criteria;
  int lineCount = 0;  // criteria loaded, 1-10 (0 for a new record)
  std::array<filterrec::FieldKind, filterrec::kMaxLines> fieldKind{};
  std::array<QString, filterrec::kMaxLines> prepared;  // comparison values (up to 40 characters)
  QString filterName;   // the active saved filter's short name; empty for a new record
  bool active = false;  // a filter is active

  std::array<filterlineprep, filterrec::kMaxLines> prep;
  filtexpr::CategoryExpr combination;  // the criteria joined: letters A-J for lines 1-10
};

namespace filterrec {

// Reads the saved lines of a `selection` memo into the record's criteria.
// Malformed tokens load as far as they go (texts empty, numbers 0, options
// false); a line whose and(...) is 0 or less ends the filter.
void loadFilterLines(filterstruct& filter, const QString& selection);
// One saved line read as far as it goes.
filterline parseSavedLine(QString line);
// One saved line (no line end).
QString savedLine(const filterline& line);
// The combination text of the loaded lines: "(A*B)+C".
QString combinationText(const filterstruct& filter);
// Prepares every criterion against the fields of `dataSet`; "TODAY" is taken
// relative to `now`.
void prepareapply(filterstruct& filter, const dbe::Cursor& dataSet, const QDateTime& now);
void prepareapply(filterstruct& filter, const dbe::Cursor& dataSet);
// Checks the criteria (an error box per fault: a date criterion whose value
// the last prepare could not read included) and compiles their combination
// (a message box when it fails). False on any fault.
bool checkAndCompileFilter(filterstruct& filter, QWidget* parent = nullptr);
// Makes the record ready to test the rows of `dataSet`: prepare (so "TODAY"
// is evaluated anew), then check and compile.
void filterinit(filterstruct& filter, const dbe::Cursor& dataSet, QWidget* parent = nullptr);
// Sets the result of line n (1-based) for the row.
void testCriterion(filterstruct& filter, int n, const dbe::RowView& row);
// The row test: every row passes while no filter is active.
bool applyselection(filterstruct& filter, const dbe::RowView& row);
// The fields the prepared criteria read, named as `dataSet` names them.
std::vector<std::string> fieldsRead(const filterstruct& filter, const dbe::Cursor& dataSet);
// Counts the rows of `dataSet`, from its first, that pass the filter (as
// applyselection judges them), reading the criteria's fields only, many rows
// at a time; the cursor is left where the count ended. `more(matches,
// examined)` runs before each row: false stops the count (stopped is set).
struct Count {
  int matches = 0, examined = 0;
  bool stopped = false;
};
Count countPassing(filterstruct& filter, dbe::Cursor& dataSet, const std::function<bool(int, int)>& more = {});
// Loads the saved filter `name` from the SELECT.DB cursor (by its key),
// prepares it against `dataSet` and, when its check passes, makes it the
// active filter. False (the active state unchanged) when the name is not
// there or the check fails; the lines are replaced whenever the row is found.
bool activatethisfilter(filterstruct& filter, dbe::Cursor& selectTable, const QString& name,
                        const dbe::Cursor& dataSet, QWidget* parent = nullptr);

}  // namespace filterrec
