/*
 * Compiles a filter expression into one parenthesised SQL predicate with ? placeholders, and
 * provides the date, time, number and logical parsers it uses. The Compiler reads tokens one at a
 * time: next() puts the current token in tok_ and moves pos_ past it. A recursive descent (expr,
 * term, factor) builds the SQL text. compare() chooses the SQL form by the field's type and
 * appends each converted literal to params_ in placeholder order. Dates are read by scan() along
 * the short date format and stored as day counts from 1899-12-30.
 */
#include "platform/dbe/FilterExpr.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/TextUtil.h"
#include "platform/dbe/TimeText.h"

#include <charconv>
#include <optional>

namespace dbe {

namespace {

using detail::equalNoCase;
using detail::isSpace;
using detail::readQuoted;

// Any byte of 0x80 or above counts as a letter, so identifiers with multi-byte UTF-8 names stay
// whole.
bool isAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// ---- literal conversions ------------------------------------------------------

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Returns a day count from a fixed epoch for a Gregorian date. Callers only subtract two
  // results, so the epoch cancels out. Moving January and February to the end of the previous year
  // puts the leap day last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Callers must pass m in 1..12, because it indexes the table. parseDateOrThrow checks the month
  // before it calls this. 1900 is not a leap year; 2000 is.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// Each part starts at -1, so a format without a year, month or day leaves it out of range, and
// parseDateOrThrow rejects it.
struct Stamp {
  int year = -1, month = -1, day = -1;
};

// 1-12 for an English month name or its start of three letters or more,
// without regard to case; 0 for none.
int monthOfName(std::string_view word) {
  static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                      "july",    "august",   "september", "october", "november", "december"};
  // Fewer than three letters never match. Months are tried in order, so "jun" gives 6 and "jul"
  // gives 7; the OR with 0x20 lowercases the ASCII letters the caller passes.
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::string_view name(names[m]);
    if (word.size() > name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k) same = (word[k] | 0x20) == name[k];
    if (same) return m + 1;
  }
  return 0;
}

// Reads `text` along a Qt-like date format; false when it does not fit.
bool scan(std::string_view text, std::string_view format, char dateSep, Stamp& p) {
  // A run of one format letter (n of them) is one field. A number takes up to two digits, or four
  // for a year, whatever the run length: with "d", "15" is read whole.
  size_t i = 0, j = 0;
  auto skipSpaces = [&] {
    while (j < text.size() && text[j] == ' ') ++j;
  };
  while (i < format.size()) {
    const char f = format[i];
    size_t n = 1;
    while (i + n < format.size() && format[i + n] == f) ++n;
    // Text that ends before the format ends fails, even if only separators or blanks are left in
    // the format.
    if (j >= text.size()) return false;
    if (f == 'M' && n >= 3 && j < text.size() && !isDigit(text[j])) {
      // A month by its English name or its first three letters or more, as
      // the formats with MMM and MMMM write it.
      size_t k = 0;
      while (j + k < text.size() && ((text[j + k] >= 'A' && text[j + k] <= 'Z') || (text[j + k] >= 'a' && text[j + k] <= 'z')))
        ++k;
      p.month = monthOfName(text.substr(j, k));
      if (p.month < 1) return false;
      j += k;
      // An optional '.' after a month name, as in "Dec.".
      if (j < text.size() && text[j] == '.') ++j;
      i += n;
    } else if (f == 'd' || f == 'M' || f == 'y') {
      const size_t maxDigits = f == 'y' ? 4 : 2;
      size_t k = 0;
      int v = 0;
      while (k < maxDigits && j + k < text.size() && isDigit(text[j + k])) v = v * 10 + (text[j + k++] - '0');
      if (k == 0) return false;
      j += k;
      switch (f) {
        case 'd': p.day = v; break;
        case 'M': p.month = v; break;
        // One or two digits go through expandTwoDigitYear: "26" becomes 2026. Three or four digits
        // are kept as typed: "026" becomes year 26.
        default: p.year = k <= 2 ? expandTwoDigitYear(v) : v; break;
      }
      i += n;
    } else if (f == ' ') {
      skipSpaces();
      i += 1;
    } else if (text[j] == f || (f == '/' && text[j] == dateSep)) {
      ++j;
      i += 1;
    } else {
      return false;
    }
  }
  // Blanks may follow the date; any other leftover text fails.
  skipSpaces();
  return j == text.size();
}

Date parseDateOrThrow(std::string_view raw, const DateFormats& fmt) {
  const std::string_view text = trim(raw);
  Stamp p;
  if (!scan(text, fmt.shortDate, fmt.dateSep, p) || p.year < 1 || p.year > 9999 || p.month < 1 ||
      p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month))
    throw ConversionError("'" + std::string(raw) + "' is not a valid date");
  // For example, 1900-01-01 gives Date 2, and 1899-12-30 gives 0.
  return Date{static_cast<int32_t>(daysFromCivil(p.year, p.month, p.day) - daysFromCivil(1899, 12, 30))};
}

Time parseTimeOrThrow(std::string_view raw, const DateFormats& fmt) {
  const TimeReading r = readTime(raw, fmt.longTime);
  if (!r.ok) throw ConversionError(r.refusal);
  return r.time;
}

int64_t parseInteger(std::string_view raw) {
  std::string_view t = trim(raw);
  // The '+' is dropped because from_chars takes only '-'. The whole trimmed text must be read; an
  // overflow yields an error code and so throws.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size())
    throw ConversionError("'" + std::string(raw) + "' is not a valid integer value");
  return v;
}

double parseNumber(std::string_view raw, char decimalSep) {
  std::string t(trim(raw));
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  // Only digits, one sign, the decimal separator and an exponent; a '.' is
  // no separator where the format says ','.
  bool ok = !t.empty() && (decimalSep == '.' || t.find('.') == std::string::npos);
  for (char& c : t) {
    if (c == decimalSep) c = '.';
    else if (!isDigit(c) && c != '-' && c != '+' && c != 'e' && c != 'E') ok = false;
  }
  double v = 0;
  if (ok) {
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    ok = ec == std::errc() && end == t.data() + t.size();
  }
  if (!ok) throw ConversionError("'" + std::string(raw) + "' is not a valid floating point value");
  return v;
}

bool parseLogical(std::string_view raw) {
  const std::string_view t = trim(raw);
  if (equalNoCase(t, "T") || equalNoCase(t, "TRUE")) return true;
  if (equalNoCase(t, "F") || equalNoCase(t, "FALSE")) return false;
  throw ConversionError("'" + std::string(raw) + "' is not a valid boolean value");
}

// ---- tokens -------------------------------------------------------------------

enum class Tok { End, Ident, Literal, Op, LParen, RParen };

struct Token {
  // pos is the offset where the token starts; fail() shows it 1-based.
  Tok kind = Tok::End;
  std::string text;  // identifier, literal value or operator
  size_t pos = 0;
};

class Compiler {
 public:
  Compiler(std::string_view text, const std::vector<FieldDef>& fields, const DateFormats& fmt)
      : text_(text), fields_(fields), fmt_(fmt) {
    // Reads the first token right away, so a bad first character throws from the constructor.
    next();
  }

  CompiledFilter run() {
    CompiledFilter out;
    out.sql = "(" + expr() + ")";
    // Whatever is left after the top-level expression fails here, such as a stray ')'.
    if (tok_.kind != Tok::End) fail("AND, OR or the end of the expression expected");
    out.params = std::move(params_);
    return out;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw SqlError("Invalid filter expression \"" + std::string(text_) + "\" at position " +
                   std::to_string(tok_.pos + 1) + ": " + what);
  }

  void next() {
    size_t p = pos_;
    while (p < text_.size() && isSpace(text_[p])) ++p;
    tok_ = Token{Tok::End, {}, p};
    if (p >= text_.size()) {
      pos_ = p;
      return;
    }
    const char c = text_[p];
    if (c == '"' || c == '\'') {
      std::string value;
      const size_t end = readQuoted(text_, p, value);
      // An end of npos means the closing quote is missing.
      if (end == std::string_view::npos) {
        pos_ = text_.size();
        fail("closing quote missing");
      }
      tok_ = Token{Tok::Literal, std::move(value), p};
      pos_ = end;
    } else if (isAlpha(c)) {
      size_t q = p;
      while (q < text_.size() && (isAlpha(text_[q]) || isDigit(text_[q]))) ++q;
      tok_ = Token{Tok::Ident, std::string(text_.substr(p, q - p)), p};
      pos_ = q;
    } else if (isDigit(c) || ((c == '-' || c == '+' || c == fmt_.decimalSep) && p + 1 < text_.size() &&
                              (isDigit(text_[p + 1]) || text_[p + 1] == fmt_.decimalSep))) {
      size_t q = p + 1;
      while (q < text_.size() && (isDigit(text_[q]) || text_[q] == fmt_.decimalSep || text_[q] == 'e' ||
                                  text_[q] == 'E' || ((text_[q] == '-' || text_[q] == '+') && upper(text_[q - 1]) == 'E')))
        ++q;
      tok_ = Token{Tok::Literal, std::string(text_.substr(p, q - p)), p};
      pos_ = q;
    } else if (c == '(' || c == ')') {
      tok_ = Token{c == '(' ? Tok::LParen : Tok::RParen, std::string(1, c), p};
      pos_ = p + 1;
    } else if (c == '=' || c == '<' || c == '>') {
      std::string op(1, c);
      // '<' or '>' takes a following '=', and '<' takes '>'. '=' always stands alone, so "=>" is
      // read as '=' and then fails with "value expected after =".
      if (p + 1 < text_.size() && c != '=' && (text_[p + 1] == '=' || (c == '<' && text_[p + 1] == '>')))
        op += text_[p + 1];
      tok_ = Token{Tok::Op, op, p};
      pos_ = p + op.size();
    } else {
      pos_ = p;
      fail(std::string("unexpected character '") + c + "'");
    }
  }

  bool keyword(std::string_view kw) const { return tok_.kind == Tok::Ident && equalNoCase(tok_.text, kw); }

  // AND binds tighter than OR, and the SQL is emitted without extra parentheses, because SQL uses
  // the same precedence.
  std::string expr() {
    std::string sql = term();
    while (keyword("OR")) {
      next();
      sql += " OR " + term();
    }
    return sql;
  }

  std::string term() {
    std::string sql = factor();
    while (keyword("AND")) {
      next();
      sql += " AND " + factor();
    }
    return sql;
  }

  std::string factor() {
    if (keyword("NOT")) {
      next();
      // Every comparison yields 0 or 1, never NULL, so NOT gives a definite result for blanks too.
      return "(NOT " + factor() + ")";
    }
    if (tok_.kind == Tok::LParen) {
      next();
      std::string inner = expr();
      if (tok_.kind != Tok::RParen) fail("')' expected");
      next();
      return "(" + inner + ")";
    }
    // A field named AND or OR cannot be used in a filter.
    if (tok_.kind != Tok::Ident || keyword("AND") || keyword("OR")) fail("field name expected");
    const FieldDef& field = lookup(tok_.text);
    next();
    if (tok_.kind != Tok::Op) {
      if (field.type != FieldType::Logical)
        fail("field " + field.name + " is not a logical field; compare it with a value");
      // A blank (NULL) logical counts as false.
      return "(ifnull(" + column(field) + ",0) <> 0)";
    }
    const std::string op = tok_.text;
    next();
    if (tok_.kind != Tok::Literal) fail("value expected after " + op);
    // The literal is taken out before next() overwrites tok_.
    std::string literal = std::move(tok_.text);
    next();
    return compare(field, op, literal);
  }

  const FieldDef& lookup(const std::string& name) const {
    // The first field whose name matches without regard to case wins.
    for (const auto& f : fields_)
      if (equalNoCase(f.name, name)) return f;
    throw FieldNotFound("Field '" + name + "' not found");
  }

  static std::string column(const FieldDef& f) {
    std::string out = "\"";
    // An inner double quote is doubled: a"b becomes "a""b".
    for (char c : f.name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  }

  std::string compare(const FieldDef& field, const std::string& op, const std::string& literal) {
    const std::string col = column(field);
    switch (field.type) {
      case FieldType::Alpha:
      case FieldType::Memo:
        // Text is never NULL: the blank is '', which already sorts first.
        params_.emplace_back(literal);
        return "(" + col + " " + op + " ? COLLATE BINARY)";
      case FieldType::Logical:
        if (trim(literal).empty()) return blankCompare(col, op);
        params_.emplace_back(int64_t{parseLogical(literal)});
        // ifnull makes a blank equal to 0, so "Alarm = F" is true for a blank Alarm.
        return "(ifnull(" + col + ",0) " + op + " ?)";
      case FieldType::Short:
      case FieldType::Integer:
      case FieldType::Number:
      case FieldType::Money:
      case FieldType::Date:
      case FieldType::Time:
        if (trim(literal).empty()) return blankCompare(col, op);
        // A literal that does not convert throws ConversionError from here, which stops the
        // compilation.
        params_.push_back(convert(field.type, literal));
        return nullableCompare(col, op);
      default:
        // fail() is [[noreturn]], so this case needs no return.
        fail("field " + field.name + " cannot be compared in a filter");
    }
  }

  Value convert(FieldType type, const std::string& literal) const {
    switch (type) {
      case FieldType::Short:
      case FieldType::Integer: return parseInteger(literal);
      case FieldType::Number:
      case FieldType::Money: return parseNumber(literal, fmt_.decimalSep);
      // Dates bind as day numbers and times as milliseconds, the forms the engine stores.
      case FieldType::Date: return int64_t{parseDateOrThrow(literal, fmt_).day};
      default: return int64_t{parseTimeOrThrow(literal, fmt_).ms};
    }
  }

  // A NULL-able column against a non-blank value: NULL is the smallest value.
  static std::string nullableCompare(const std::string& col, const std::string& op) {
    // IS and IS NOT never yield NULL: a blank field gives 0 for "= 5" and 1 for "<> 5". A blank
    // counts as smallest, so "< 5" includes it and "> 5" leaves it out.
    if (op == "=") return "(" + col + " IS ?)";
    if (op == "<>") return "(" + col + " IS NOT ?)";
    if (op[0] == '<') return "(" + col + " IS NULL OR " + col + " " + op + " ?)";
    return "(" + col + " IS NOT NULL AND " + col + " " + op + " ?)";
  }

  // A NULL-able column against the blank literal.
  static std::string blankCompare(const std::string& col, const std::string& op) {
    // Nothing is smaller than a blank, so "< ''" is always false (0). Everything is at least a
    // blank, so ">= ''" is always true (1).
    if (op == "=" || op == "<=") return "(" + col + " IS NULL)";
    if (op == "<>" || op == ">") return "(" + col + " IS NOT NULL)";
    return op == "<" ? "(0)" : "(1)";
  }

  // These are views and references, not copies: the expression, the fields and the formats must
  // outlive the Compiler, which compileFilter keeps only for the call.
  std::string_view text_;
  const std::vector<FieldDef>& fields_;
  const DateFormats& fmt_;
  size_t pos_ = 0;
  Token tok_;
  std::vector<Value> params_;
};

}  // namespace

CompiledFilter compileFilter(std::string_view expression, const std::vector<FieldDef>& fields,
                             const DateFormats& formats) {
  // A blank expression gives an empty CompiledFilter, which means no filter.
  if (trim(expression).empty()) return {};
  return Compiler(expression, fields, formats).run();
}

Date parseDate(std::string_view text, const DateFormats& formats) { return parseDateOrThrow(text, formats); }

DateAndTime parseDateTime(std::string_view raw, const DateFormats& fmt) {
  const std::string_view text = trim(raw);
  // The date is the shortest start of the text, up to a blank or the end,
  // that the date format reads whole; what follows it is the time.
  for (size_t end = 1; end <= text.size(); ++end) {
    if (end < text.size() && !isSpace(text[end])) continue;
    Date date{};
    try {
      date = parseDateOrThrow(text.substr(0, end), fmt);
    } catch (const ConversionError&) {
      continue;
    }
    const std::string_view rest = trim(text.substr(end));
    return {date, rest.empty() ? std::nullopt : std::optional<Time>(parseTimeOrThrow(rest, fmt))};
  }
  throw ConversionError("'" + std::string(raw) + "' is not a valid date");
}

// For example, 49 gives 2049 and 50 gives 1950.
int expandTwoDigitYear(int yy) { return yy >= 50 ? 1900 + yy : 2000 + yy; }
Time parseTime(std::string_view text, const DateFormats& formats) { return parseTimeOrThrow(text, formats); }

}  // namespace dbe
