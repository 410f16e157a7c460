/*
 * Turns saved filter criteria into row tests. loadFilterLines parses the selection memo into
 * criteria. prepareapply then finds each criterion's field position and kind in the cursor and
 * converts its value once: upper-cased bytes, a number, a day count, a sounds-like key or a
 * compiled matches expression. checkAndCompileFilter reports faults and compiles the letter
 * combination, and applyselection tests every criterion on a row and evaluates the combination.
 * The row tests read the prep, fieldKind and prepared arrays, so any change to the lines or to the
 * cursor needs a fresh prepareapply.
 */
#include "core/Filterrec.h"

#include "core/Fltdates.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace filterrec {

namespace {

// Indexed by relation code, with an empty entry 0, so relationText and relationCode use the code
// directly; relationCode matches these texts exactly, case included.
constexpr const char* kRelationTexts[kRelationCount + 1] = {
    "",
    "greater than",
    "greater than or equal to",
    "less than",
    "less than or equal to",
    "equals",
    "not equals",
    "contains",
    "does not contain",
    "is blank",
    "is not blank",
    "matches",
    "sounds like",
    "does not sound like",
    "is true",
    "is not true",
    "starts with",
    "ends with",
    "is on or before",
    "is on or after",
};

const char* boolText(bool b) { return b ? "TRUE" : "FALSE"; }

// A token that is not an integer once trimmed reads as 0, so a damaged number loads as 0 instead
// of failing the line.
int intToken(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// A type outside these lists becomes Other, for which testCriterion leaves the result false.
FieldKind kindOf(const dbe::Field& f) {
  switch (f.type()) {
    case dbe::FieldType::Alpha:
    case dbe::FieldType::Memo: return FieldKind::Text;
    case dbe::FieldType::Logical: return FieldKind::Logical;
    case dbe::FieldType::Short:
    case dbe::FieldType::Integer:
    case dbe::FieldType::Number: return FieldKind::Number;
    case dbe::FieldType::Money: return FieldKind::Money;
    case dbe::FieldType::Date:
    case dbe::FieldType::DateTime: return FieldKind::Date;
    default: return FieldKind::Other;
  }
}

// Only a to z change, so the bytes of multibyte UTF-8 characters pass through untouched.
void upperAsciiInPlace(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
}

}  // namespace

bool toNumber(const QString& text, double& out) {
  QString t = text.trimmed();
  const char sep = dbe::Session::instance().dateFormats().decimalSep;
  if (sep != '.') {
    if (t.contains(QLatin1Char('.'))) return false;
    t.replace(QLatin1Char(sep), QLatin1Char('.'));
  }
  bool ok = false;
  out = t.toDouble(&ok);
  return ok && !t.isEmpty();
}

namespace {

// A null field counts as day 0; a Date field gives its day number and a DateTime field its value
// converted by int().
int dayOfField(const dbe::Field& f) {
  if (f.isNull()) return 0;
  if (f.type() == dbe::FieldType::Date) return f.asDate().day;
  return int(f.asDateTime());
}

// Any code other than the six orderings gives false; the text test passes compare()'s result
// against 0.
template <typename T>
bool compareBy(int code, const T& f, const T& v) {
  switch (code) {
    case kGreater: return f > v;
    case kGreaterEqual: return f >= v;
    case kLess: return f < v;
    case kLessEqual: return f <= v;
    case kEquals: return f == v;
    case kNotEquals: return f != v;
    default: return false;
  }
}

bool testText(const filterline& line, const filterlineprep& prep, const dbe::Field& field) {
  // The stored text is tested in place; a copy (kept from row to row) only
  // where the test ignores case.
  thread_local std::string upper;
  const std::string* stored = field.storedText();
  std::string other;
  if (!stored) {
    other = field.asString();
    stored = &other;
  }
  // Without casebox the field is upper-cased, as prepareapply upper-cased the value, so both sides
  // meet in upper case.
  if (!line.casebox) {
    upper.assign(*stored);
    upperAsciiInPlace(upper);
    stored = &upper;
  }
  const std::string& f = *stored;
  const std::string& p = prep.text;
  const int code = line.condition;
  switch (code) {
    case kGreater:
    case kGreaterEqual:
    case kLess:
    case kLessEqual:
    case kEquals:
    // compare() is bytewise. For less than or equal to, prepareapply padded the value with z's, so
    // with value SMITH the field SMITHSON also passes, being below SMITHZZZ...
    case kNotEquals: return compareBy(code, f.compare(p), 0);
    // An empty value is contained nowhere, so contains is false and does not contain is true.
    case kContains: return !p.empty() && f.find(p) != std::string::npos;
    case kNotContains: return p.empty() || f.find(p) == std::string::npos;
    case kIsBlank: return f.empty();
    case kNotBlank: return !f.empty();
    case kMatches: return prep.matches.eval(f);
    // The field's key is worked out per row from the whole, possibly upper-cased, text.
    case kSoundsLike: return fltdates::soundsLikeKey(QString::fromStdString(f)) == prep.soundKey;
    case kNotSoundsLike: return fltdates::soundsLikeKey(QString::fromStdString(f)) != prep.soundKey;
    case kStartsWith: return f.size() >= p.size() && std::memcmp(f.data(), p.data(), p.size()) == 0;
    case kEndsWith:
      return f.size() >= p.size() && std::memcmp(f.data() + (f.size() - p.size()), p.data(), p.size()) == 0;
    default: return false;
  }
}

// Blank tests look only at null; otherwise a value that did not convert makes the criterion false,
// and a null field compares as 0.
bool testNumber(const filterline& line, const filterlineprep& prep, const dbe::Field& field) {
  if (line.condition == kIsBlank) return field.isNull();
  if (line.condition == kNotBlank) return !field.isNull();
  if (!prep.valueOk) return false;
  const double f = field.isNull() ? 0.0 : field.asFloat();
  return compareBy<double>(line.condition, f, prep.number);
}

// The field's day is reduced as prepareapply reduced the value. With daybox, a field of 17 March
// and a value of 2 March in the same year both become 1 March, so equals holds. On or after and on
// or before compare as >= and <=.
bool testDate(const filterline& line, const filterlineprep& prep, const dbe::Field& field) {
  if (line.condition == kIsBlank) return field.isNull();
  if (line.condition == kNotBlank) return !field.isNull();
  if (!prep.valueOk) return false;
  int f = dayOfField(field);
  if (line.yearbox) f = utility::DateIn1900(f);
  if (line.daybox) f = utility::FirstOfMonth(f);
  int code = line.condition;
  if (code == kOnOrAfter) code = kGreaterEqual;
  if (code == kOnOrBefore) code = kLessEqual;
  return compareBy(code, f, prep.day);
}

}  // namespace

QString relationText(int code) {
  return code >= 1 && code <= kRelationCount ? QString::fromLatin1(kRelationTexts[code]) : QString();
}

int relationCode(const QString& text) {
  for (int code = 1; code <= kRelationCount; ++code)
    if (text == QLatin1String(kRelationTexts[code])) return code;
  return 0;
}

bool relationNeedsValue(int code) {
  return code != kIsBlank && code != kNotBlank && code != kIsTrue && code != kNotTrue;
}

// A trailing CR from CR LF memo lines is dropped, then ten parenthesised tokens are taken in the
// order savedLine writes them. The condition is clamped to 0-255 to fit its byte; a code above 19
// matches no relation, so its criterion tests false.
filterline parseSavedLine(QString rest) {
  if (rest.endsWith(QLatin1Char('\r'))) rest.chop(1);
  QString tokens[10];
  for (QString& token : tokens) utility::TakeParenthesized(rest, token);
  filterline line;
  line.field = tokens[0].left(20);
  line.condition = uint8_t(std::clamp(intToken(tokens[1]), 0, 255));
  line.value = tokens[2].left(80);
  line.casebox = tokens[3] == QLatin1String("TRUE");
  line.yearbox = tokens[4] == QLatin1String("TRUE");
  line.daybox = tokens[5] == QLatin1String("TRUE");
  line.punctbox = tokens[6] == QLatin1String("TRUE");
  line.openpara = intToken(tokens[7]);
  line.closepara = intToken(tokens[8]);
  line.connector = intToken(tokens[9]);
  return line;
}

// At least one line is always loaded, even from an empty memo. Past the memo's last line an empty
// line is parsed, whose connector 0 ends the filter. Example: saved lines with and(1), and(2),
// and(0) give lineCount 3.
void loadFilterLines(filterstruct& filter, const QString& selection) {
  const QStringList lines = selection.split(QLatin1Char('\n'));
  int n = 0;
  for (;;) {
    const filterline& line = filter.criteria[size_t(n)] = parseSavedLine(n < lines.size() ? lines[n] : QString());
    ++n;
    if (n >= kMaxLines || line.connector <= 0) break;
  }
  filter.lineCount = n;
}

// The four-string arg fills the lowest markers left, %4 to %7, before %8, %9 and %10 are filled.
QString savedLine(const filterline& line) {
  return QStringLiteral("field(%1) condition(%2) value(%3) casebox(%4) yearbox(%5) daybox(%6) punctbox(%7) "
                        "openpara(%8) closepara(%9) and(%10)")
      .arg(line.field)
      .arg(int(line.condition))
      .arg(line.value.left(80))
      .arg(QLatin1String(boolText(line.casebox)), QLatin1String(boolText(line.yearbox)),
           QLatin1String(boolText(line.daybox)), QLatin1String(boolText(line.punctbox)))
      .arg(line.openpara)
      .arg(line.closepara)
      .arg(line.connector);
}

// Connector 1 adds *, 2 adds + and any other value, such as the last line's 0, adds nothing.
// Example: A with openpara 1 and And, B with closepara 1 and Or, then C, give (A*B)+C.
QString combinationText(const filterstruct& filter) {
  QString text;
  for (int i = 0; i < filter.lineCount; ++i) {
    const filterline& line = filter.criteria[size_t(i)];
    text += QString(std::max(0, line.openpara), QLatin1Char('('));
    text += QChar(QLatin1Char(char('A' + i)));
    text += QString(std::max(0, line.closepara), QLatin1Char(')'));
    if (line.connector == 1) text += QLatin1Char('*');
    if (line.connector == 2) text += QLatin1Char('+');
  }
  return text;
}

void prepareapply(filterstruct& filter, const dbe::Cursor& dataSet) {
  prepareapply(filter, dataSet, QDateTime::currentDateTime());
}

void prepareapply(filterstruct& filter, const dbe::Cursor& dataSet, const QDateTime& now) {
  for (int i = 0; i < filter.lineCount; ++i) {
    const filterline& line = filter.criteria[size_t(i)];
    filterlineprep& prep = filter.prep[size_t(i)];
    FieldKind& kind = filter.fieldKind[size_t(i)];
    QString& prepared = filter.prepared[size_t(i)];
    // A line with no field keeps its earlier preparation; testCriterion passes it without reading
    // prep.
    if (line.field.isEmpty()) continue;
    const dbe::Field* field = dataSet.findField(line.field.toStdString());
    // A field the cursor lacks gives position -1 and kind Other, so the criterion tests false on
    // every row.
    prep.fieldPos = field ? field->position() : -1;
    kind = field ? kindOf(*field) : FieldKind::Other;
    prep.valueOk = false;
    prep.unreadDate = false;
    prep.dateReadings.clear();
    prepared = line.value.left(40);

    // A failed compile keeps the previous expression, so it is replaced by an empty one, which is
    // false for every row.
    if (line.condition == kMatches) {
      // Each "matches" criterion keeps its own expression.
      if (!prep.matches.compile(line.value)) prep.matches = filtexpr::CategoryExpr{};
      continue;
    }
    // MARKED is tested as a logical, whatever type the cursor gives it.
    if (line.field == QLatin1String("MARKED")) {
      kind = FieldKind::Logical;
      continue;
    }
    switch (kind) {
      case FieldKind::Text:
        if (line.condition == kLessEqual) prepared = (prepared + QString(20, QLatin1Char('z'))).left(40);
        if (!line.casebox) {
          for (QChar& ch : prepared) ch = utility::UpperAscii(ch);
        }
        if (line.punctbox) prepared = utility::LettersAndDigitsOnly(prepared);
        prep.text = prepared.toStdString();
        prep.soundKey = fltdates::soundsLikeKey(prepared);
        break;
      case FieldKind::Number:
      case FieldKind::Money: prep.valueOk = toNumber(prepared, prep.number); break;
      case FieldKind::Date: {
        if (prepared.isEmpty()) break;
        std::optional<QDate> date;
        const QString trimmed = utility::TrimLeftText(prepared);
        const int blank = int(trimmed.indexOf(QLatin1Char(' ')));
        // Only an exact upper-case TODAY as the first word counts; the text after the first blank
        // is read relative to now's date, and TODAY alone passes an empty text.
        if ((blank < 0 ? trimmed : trimmed.left(blank)) == QLatin1String("TODAY")) {
          const QDate d = fltdates::parseFilterDate(blank < 0 ? QString() : trimmed.mid(blank + 1), now.date());
          if (d.isValid()) date = d;
        } else {
          date = fltdates::shortDateOf(prepared, &prep.dateReadings);
        }
        if (!date) {
          // The criterion is false; the check names the value.
          prep.unreadDate = relationNeedsValue(line.condition);
          break;
        }
        // The value is reduced as testDate reduces the field, then rewritten in the short date
        // format.
        if (line.yearbox) date = utility::DateIn1900(*date);
        if (line.daybox) date = utility::FirstOfMonth(*date);
        prepared = date->toString(utility::ShortDateFormat());
        prep.day = utility::dayOfDate(*date);
        prep.valueOk = true;
        break;
      }
      default: break;
    }
  }
}

// Every line is checked, so each fault gets its own box before false is returned. For an unread
// date with two or more readings, the first two are named.
bool checkAndCompileFilter(filterstruct& filter, QWidget* parent) {
  bool ok = true;
  for (int i = 0; i < filter.lineCount; ++i) {
    const filterline& line = filter.criteria[size_t(i)];
    if (line.field.isEmpty()) continue;
    if (line.condition == kNoRelation) {
      utility::ShowErrorBox(QString::fromLatin1(kNeedFieldAndCondition).arg(i + 1), parent);
      ok = false;
    } else if (line.value.isEmpty() && relationNeedsValue(line.condition)) {
      utility::ShowErrorBox(QString::fromLatin1(kNeedValue).arg(i + 1), parent);
      ok = false;
    } else if (filter.prep[size_t(i)].unreadDate) {
      const QList<QDate>& could = filter.prep[size_t(i)].dateReadings;
      auto longDate = [](const QDate& d) { return QLocale::c().toString(d, QStringLiteral("d MMMM yyyy")); };
      const QString text = could.size() >= 2 ? QString::fromLatin1(kAmbiguousDate)
                                                   .arg(QString::number(i + 1), line.value, longDate(could[0]),
                                                        longDate(could[1]))
                                             : QString::fromLatin1(kUnreadDate).arg(QString::number(i + 1), line.value);
      utility::ShowErrorBox(text + ui::DateEntry::expectedText(utility::ShortDateFormat()), parent);
      ok = false;
    }
  }
  // A failed compile keeps the earlier combination, so false is returned at once, whatever the
  // line checks found.
  if (!filter.combination.compile(combinationText(filter))) {
    ui::messageBox(filter.combination.error(), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, parent);
    return false;
  }
  return ok;
}

void filterinit(filterstruct& filter, const dbe::Cursor& dataSet, QWidget* parent) {
  prepareapply(filter, dataSet);
  checkAndCompileFilter(filter, parent);
}

// The result starts false, so each early return leaves it false. A line with no field or no
// relation passes and never restricts the combination. A logical criterion with a relation other
// than is true or is not true stays false.
void testCriterion(filterstruct& filter, int n, const dbe::RowView& row) {
  filterline& line = filter.criteria[size_t(n - 1)];
  line.result = false;
  if (line.field.isEmpty() || line.condition == kNoRelation) {
    line.result = true;
    return;
  }
  const filterlineprep& prep = filter.prep[size_t(n - 1)];
  if (prep.fieldPos < 0 || prep.fieldPos >= row.fieldCount()) return;
  const dbe::Field& field = row.field(prep.fieldPos);
  switch (filter.fieldKind[size_t(n - 1)]) {
    case FieldKind::Text: line.result = testText(line, prep, field); break;
    case FieldKind::Number:
    case FieldKind::Money: line.result = testNumber(line, prep, field); break;
    case FieldKind::Date: line.result = testDate(line, prep, field); break;
    case FieldKind::Logical:
      if (line.condition == kIsTrue) line.result = !field.isNull() && field.asBoolean();
      if (line.condition == kNotTrue) line.result = field.isNull() || !field.asBoolean();
      break;
    default: break;
  }
}

bool applyselection(filterstruct& filter, const dbe::RowView& row) {
  if (!filter.active) return true;
  char letters[kMaxLines];
  int count = 0;
  for (int i = 1; i <= filter.lineCount; ++i) {
    testCriterion(filter, i, row);
    if (filter.criteria[size_t(i - 1)].result) letters[count++] = char('A' + i - 1);
  }
  return filter.combination.eval(letters, count);
}

// Positions come from the last prepare and are checked against this cursor's field count; a
// repeated field is listed once.
std::vector<std::string> fieldsRead(const filterstruct& filter, const dbe::Cursor& dataSet) {
  std::vector<std::string> names;
  for (int i = 0; i < filter.lineCount; ++i) {
    const int pos = filter.prep[size_t(i)].fieldPos;
    if (filter.criteria[size_t(i)].field.isEmpty() || pos < 0 || pos >= dataSet.fieldCount()) continue;
    if (dataSet.field(pos).kind() != dbe::Field::Kind::Data) return {};   // read on the whole row
    const std::string& name = dataSet.field(pos).name();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// more sees the counts so far and runs before a row is examined: returning false at (3, 10) stops
// with examined 10 and stopped set.
Count countPassing(filterstruct& filter, dbe::Cursor& dataSet, const std::function<bool(int, int)>& more) {
  // Rows are read 256 at a time with the criteria's fields alone; the
  // cursor reads as before afterwards.
  const dbe::ReadAheadScope readAhead(dataSet, 256);
  const dbe::WalkFieldsScope walk(dataSet, fieldsRead(filter, dataSet));
  Count count;
  for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
    if (more && !more(count.matches, count.examined)) {
      count.stopped = true;
      break;
    }
    if (applyselection(filter, dbe::RowView(dataSet))) ++count.matches;
    ++count.examined;
  }
  return count;
}

bool activatethisfilter(filterstruct& filter, dbe::Cursor& selectTable, const QString& name,
                        const dbe::Cursor& dataSet, QWidget* parent) {
  if (!selectTable.isOpen()) selectTable.open();
  if (!selectTable.locate("shortname", {dbe::Value{name.toStdString()}})) return false;
  loadFilterLines(filter, QString::fromStdString(selectTable.fieldByName("selection").asString()));
  prepareapply(filter, dataSet);
  // The lines are already replaced here, but active and filterName change only when the check
  // passes.
  if (!checkAndCompileFilter(filter, parent)) return false;
  filter.active = true;
  filter.filterName = name;
  return true;
}

}  // namespace filterrec
