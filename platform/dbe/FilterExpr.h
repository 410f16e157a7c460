#pragma once
// Filter expressions ("(Alarm = "T") AND (Completed <> "T")") compiled to a
// parameterised SQL predicate over a table's columns.
//
// Grammar (keywords and field names without regard to case):
//   expr    := term { OR term }
//   term    := factor { AND factor }
//   factor  := NOT factor | "(" expr ")" | field op literal | field
//   op      := = | <> | < | > | <= | >=
//   literal := "text" | 'text' (a doubled quote stands for one) | unquoted number
// A bare field must be logical and is true when the field is true. Literals
// are converted to the field's type: text as is (compared case-sensitively),
// logical "T"/"TRUE"/"F"/"FALSE", dates and times in the given formats,
// numbers with the given decimal separator; "" is the blank value.
//
// Blanks: a blank field equals only a blank literal; <> a non-blank literal
// is true for it; < and > treat a blank as smaller than every value; a blank
// logical counts as false. Every compiled comparison yields 0 or 1, never
// NULL, so NOT works on blanks too.
//
// Columns are the schema's field names, double-quoted; the storage is the
// engine's: text '' when blank, logical 0/1, date as days since 1899-12-30,
// time as milliseconds since midnight, other blanks NULL.
#include "platform/dbe/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbe {

// Formats for date and time literals. Format letters: d dd M MM yy yyyy for
// dates, MMM and MMMM for the month's English name (written as three letters
// or whole; read by its first three letters or more, or as a number); h hh (12-hour with AP, else 24-hour) H HH m mm s ss z zzz AP ap for
// times; any other character stands for itself, and '/' also matches dateSep.
// The program sets the short date format of its run at start; M/d/yyyy
// until then.
struct DateFormats {
  std::string shortDate = "M/d/yyyy";
  std::string longTime = "h:mm:ss AP";
  char dateSep = '/';
  char decimalSep = '.';
};

struct CompiledFilter {
  std::string sql;            // predicate with ? placeholders; empty = no filter
  std::vector<Value> params;  // in placeholder order: int64_t, double or std::string
  bool empty() const { return sql.empty(); }
};

// Throws FieldNotFound for an unknown field, ConversionError for a literal
// that does not convert ("'xyz' is not a valid date"), SqlError for anything
// else that is not an expression of the grammar.
CompiledFilter compileFilter(std::string_view expression, const std::vector<FieldDef>& fields, const DateFormats&);

// The literal conversions the filter uses, for callers that take the same
// texts elsewhere. Throw ConversionError.
Date parseDate(std::string_view text, const DateFormats&);
Time parseTime(std::string_view text, const DateFormats&);
// A date, and a time of day when one follows it after a blank: the date read
// along the short date format (its separators, blanks and month names), the
// rest along the long time format ("16 Dec 2026 9:13 PM").
struct DateAndTime {
  Date date;
  std::optional<Time> time;
};
DateAndTime parseDateTime(std::string_view text, const DateFormats&);

// The year a date typed with a two-digit year means, the same in every box
// and filter text whatever today's date: 50 to 99 are 1950 to 1999, 00 to 49
// are 2000 to 2049. A year typed with three or four digits is taken as typed.
int expandTwoDigitYear(int yy);

}  // namespace dbe
