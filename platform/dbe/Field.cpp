// Field access and conversions.
#include "platform/dbe/Field.h"

#include "platform/dbe/CursorState.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Session.h"

#include <algorithm>
#include <cmath>

namespace dbe {

using detail::fromStorage;

namespace {

[[noreturn]] void badCast(const Field& f, const char* what) {
  throw ConversionError("Field '" + f.name() + "' cannot be read as " + what + ".");
}

}  // namespace

// The display label starts out as the field's name.
Field::Field(Cursor* cursor, FieldDef def, Kind kind, int slot)
    : displayLabel(def.name), cursor_(cursor), def_(std::move(def)), kind_(kind), slot_(slot) {}

// Finds this field by a linear search of the cursor state's field list; -1 when the field is not
// in it.
int Field::position() const {
  const auto& list = cursor_->s_->list;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Takes the field out of the list and puts it back at `pos`, clamped to the list's size after
// removal. With three fields, pos 10 moves it to index 2, the end, and -1 moves it to the front. A
// field not in the list is left alone.
void Field::setPosition(int pos) {
  auto& list = cursor_->s_->list;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  pos = std::clamp(pos, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + pos, this);
}

bool Field::isNull() const { return isBlank(cursor_->s_->stored(*this)); }

Value Field::value() const { return fromStorage(cursor_->s_->stored(*this), def_.type); }

// toStorage converts with the session's date formats but does not cut text, so Alpha fields with a
// positive size are cut here. A size of 5 turns "Müller!" into "Mülle", counting characters, not
// bytes. Only a text storage value is cut.
void Field::setValue(const Value& v) {
  auto& s = *cursor_->s_;
  Value st = detail::toStorage(v, def_, Session::instance().dateFormats());
  if (def_.type == FieldType::Alpha && def_.size > 0 && st.index() == 3)
    st = detail::cutToChars(std::get<std::string>(st), def_.size);
  s.store(*this, std::move(st));
}

void Field::clear() { setValue(Value()); }

// Points into the cursor's stored value, with no copy. It is null for non-text fields and for a
// text field whose stored value is not a string.
const std::string* Field::storedText() const {
  if (!detail::isTextType(def_.type)) return nullptr;
  return std::get_if<std::string>(&cursor_->s_->stored(*this));
}

std::string Field::asString() const {
  // Stored text is returned as is, skipping the copy that value() would make.
  if (detail::isTextType(def_.type)) {
    const Value& st = cursor_->s_->stored(*this);
    if (st.index() == 3) return std::get<std::string>(st);
  }
  const Value v = value();
  switch (v.index()) {
    case 0: return {};
    case 1: return std::to_string(std::get<int64_t>(v));
    case 2: {
      const double d = std::get<double>(v);
      const auto& fmt = Session::instance().dateFormats();
      // Number and Money values use the session's decimal separator, whatever the C library's
      // locale.
      if (def_.type != FieldType::DateTime) return detail::numberText(d, fmt.decimalSep);
      // For DateTime, the whole part is the day and the fraction is the time of day. For example,
      // 45000.5 gives the date of day 45000 plus a time of 43,200,000 ms. No time is added when
      // the fraction is zero.
      std::string out = detail::formatDate(Date{static_cast<int32_t>(std::trunc(d))}, fmt);
      const double frac = std::fabs(d - std::trunc(d));
      if (frac > 0) out += " " + detail::formatTime(Time{static_cast<int32_t>(std::llround(frac * 86400000.0))}, fmt);
      return out;
    }
    case 3: return std::get<std::string>(v);
    case 4: return std::get<bool>(v) ? "True" : "False";
    case 5: return detail::formatDate(std::get<Date>(v), Session::instance().dateFormats());
    case 6: return detail::formatTime(std::get<Time>(v), Session::instance().dateFormats());
    // Any other kind, the Blob one, is returned as its raw bytes.
    default: {
      const auto& b = std::get<Blob>(v);
      return std::string(b.begin(), b.end());
    }
  }
}

void Field::setAsString(std::string_view text) {
  if (detail::isTextType(def_.type)) {
    // Text needs no conversion: copied once, cut as setValue would cut it
    // (a text of no more bytes than the width has no more characters).
    const bool cut = def_.type == FieldType::Alpha && def_.size > 0 && text.size() > static_cast<size_t>(def_.size);
    if (cut) cursor_->s_->store(*this, detail::cutToChars(text, def_.size));
    else cursor_->s_->storeText(*this, text);
    return;
  }
  // Non-text fields parse the text through setValue, using the session's formats.
  setValue(std::string(text));
}

int64_t Field::asInteger() const {
  const Value v = value();
  switch (v.index()) {
    case 0: return 0;
    case 1: return std::get<int64_t>(v);
    case 2: {
      const double d = std::get<double>(v);
      // llround is only defined within int64's range, so NaN, infinities and magnitudes beyond
      // about 9.2e18 throw. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
      if (!std::isfinite(d) || std::fabs(d) > 9.2e18) badCast(*this, "an integer");
      return std::llround(d);
    }
    case 3: {
      // Text is parsed as if the field were a plain Integer. A result that is not an integer, such
      // as a blank one, gives 0.
      FieldDef wide{def_.name, FieldType::Integer, 0, false};
      const Value st = detail::toStorage(v, wide, Session::instance().dateFormats());
      return st.index() == 1 ? std::get<int64_t>(st) : 0;
    }
    case 4: return std::get<bool>(v) ? 1 : 0;
    // Dates give their day count and times their milliseconds.
    case 5: return std::get<Date>(v).day;
    case 6: return std::get<Time>(v).ms;
    default: badCast(*this, "an integer");
  }
}

void Field::setAsInteger(int64_t v) { setValue(Value(v)); }

double Field::asFloat() const {
  const Value v = value();
  switch (v.index()) {
    case 0: return 0;
    case 1: return static_cast<double>(std::get<int64_t>(v));
    case 2: return std::get<double>(v);
    case 3: {
      FieldDef num{def_.name, FieldType::Number, 0, false};
      const Value st = detail::toStorage(v, num, Session::instance().dateFormats());
      return st.index() == 2 ? std::get<double>(st) : 0;
    }
    case 4: return std::get<bool>(v) ? 1 : 0;
    case 5: return std::get<Date>(v).day;
    // A time becomes a fraction of a day, so 43,200,000 ms gives 0.5.
    case 6: return std::get<Time>(v).ms / 86400000.0;
    default: badCast(*this, "a number");
  }
}

void Field::setAsFloat(double v) { setValue(Value(v)); }

bool Field::asBoolean() const {
  const Value v = value();
  switch (v.index()) {
    case 0: return false;
    case 1: return std::get<int64_t>(v) != 0;
    case 2: return std::get<double>(v) != 0;
    case 3: {
      // Text is parsed as a Logical field, and it is true only when that gives a nonzero integer.
      // Dates, times and blobs throw.
      FieldDef lg{def_.name, FieldType::Logical, 0, false};
      const Value st = detail::toStorage(v, lg, Session::instance().dateFormats());
      return st.index() == 1 && std::get<int64_t>(st) != 0;
    }
    case 4: return std::get<bool>(v);
    default: badCast(*this, "a logical value");
  }
}

void Field::setAsBoolean(bool v) { setValue(Value(v)); }

Date Field::asDate() const {
  if (def_.type == FieldType::Date) {
    // Days as stored, read in place: the same as through value(), without its copy.
    const Value& st = cursor_->s_->stored(*this);
    if (st.index() == 1) return Date{static_cast<int32_t>(std::get<int64_t>(st))};
    // A stored double is truncated toward zero by the cast. A blank value gives day 0, the
    // calendar's epoch.
    if (st.index() == 2) return Date{static_cast<int32_t>(std::get<double>(st))};
    return Date{0};
  }
  const Value v = value();
  switch (v.index()) {
    case 0: return Date{0};
    case 1: return Date{static_cast<int32_t>(std::get<int64_t>(v))};
    case 2: return Date{static_cast<int32_t>(std::trunc(std::get<double>(v)))};
    case 3: {
      FieldDef d{def_.name, FieldType::Date, 0, false};
      const Value st = detail::toStorage(v, d, Session::instance().dateFormats());
      return Date{st.index() == 1 ? static_cast<int32_t>(std::get<int64_t>(st)) : 0};
    }
    case 5: return std::get<Date>(v);
    default: badCast(*this, "a date");
  }
}

void Field::setAsDate(Date d) { setValue(Value(d)); }

Time Field::asTime() const {
  const Value v = value();
  switch (v.index()) {
    case 0: return Time{0};
    case 2: {
      const double d = std::get<double>(v);
      // Only the fraction of the day counts, capped at 86,399,999 ms. This way a fraction that
      // rounds up to a whole day, such as 0.9999999999, does not give 24:00. Integers and dates
      // throw.
      auto ms = static_cast<int32_t>(std::llround(std::fabs(d - std::trunc(d)) * 86400000.0));
      return Time{std::min(ms, 86399999)};
    }
    case 3: {
      FieldDef t{def_.name, FieldType::Time, 0, false};
      const Value st = detail::toStorage(v, t, Session::instance().dateFormats());
      return Time{st.index() == 1 ? static_cast<int32_t>(std::get<int64_t>(st)) : 0};
    }
    case 6: return std::get<Time>(v);
    default: badCast(*this, "a time");
  }
}

void Field::setAsTime(Time t) { setValue(Value(t)); }

double Field::asDateTime() const {
  const Value v = value();
  switch (v.index()) {
    case 0: return 0;
    case 2: return std::get<double>(v);
    case 3: {
      FieldDef dt{def_.name, FieldType::DateTime, 0, false};
      const Value st = detail::toStorage(v, dt, Session::instance().dateFormats());
      return st.index() == 2 ? std::get<double>(st) : 0;
    }
    // A date gives its whole day count, and a time gives a fraction with day 0.
    case 5: return std::get<Date>(v).day;
    case 6: return std::get<Time>(v).ms / 86400000.0;
    default: badCast(*this, "a date and time");
  }
}

void Field::setAsDateTime(double dt) { setValue(Value(dt)); }

Blob Field::asBlob() const {
  const Value v = value();
  // Text gives a copy of its bytes and blank gives an empty blob. Every other kind throws.
  if (v.index() == 7) return std::get<Blob>(v);
  if (v.index() == 3) return Blob(std::get<std::string>(v).begin(), std::get<std::string>(v).end());
  if (v.index() == 0) return {};
  badCast(*this, "binary data");
}

void Field::setAsBlob(Blob b) { setValue(Value(std::move(b))); }

void Field::setText(std::string_view text) {
  // A set onSetText handler replaces the default conversion entirely. It receives the text and
  // decides what, if anything, is stored.
  if (onSetText) onSetText(*this, text);
  else setAsString(text);
}

}  // namespace dbe
