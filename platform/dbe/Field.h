#pragma once
// A field of a cursor: a table column, a calculated field or a lookup field.
//
// Reads give the value of the cursor's current row (during a record filter:
// of the row under test; in edit and insert mode: of the edit buffer).
// Writes need the cursor in edit or insert mode (calculated fields may be set
// at any time, normally from onCalcFields). Conversions follow the field's
// type; text for dates, times and numbers uses the session's formats; text
// longer than an Alpha field is cut to its width (in characters); a value
// that does not fit the type raises ConversionError.
#include "platform/dbe/Types.h"

#include <functional>
#include <string>
#include <string_view>

namespace dbe {

class Cursor;
namespace detail {
struct CursorState;
}

class Field {
 public:
  enum class Kind { Data, Calculated, Lookup };

  const std::string& name() const { return def_.name; }
  FieldType type() const { return def_.type; }
  int size() const { return def_.size; }
  bool required() const { return def_.required; }
  const FieldDef& def() const { return def_; }
  Kind kind() const { return kind_; }
  bool isCalculated() const { return kind_ == Kind::Calculated; }
  bool isLookup() const { return kind_ == Kind::Lookup; }
  // Position in the cursor's field list.
  int position() const;
  void setPosition(int pos);
  Cursor& cursor() const { return *cursor_; }

  // Blank: NULL, or '' for text.
  bool isNull() const;
  // The value: monostate (blank, not for text), std::string, int64_t (Short,
  // Integer), double (Number, Money, DateTime), Date, Time, bool, Blob.
  Value value() const;
  void setValue(const Value& v);
  void clear();

  std::string asString() const;
  // The text of a text field that holds one, as stored, without a copy
  // (valid until the row or the field changes); nullptr otherwise.
  const std::string* storedText() const;
  void setAsString(std::string_view text);
  int64_t asInteger() const;
  void setAsInteger(int64_t v);
  double asFloat() const;
  void setAsFloat(double v);
  bool asBoolean() const;
  void setAsBoolean(bool v);
  Date asDate() const;
  void setAsDate(Date d);
  Time asTime() const;
  void setAsTime(Time t);
  // Days since 30 December 1899 with the time of day as the fraction.
  double asDateTime() const;
  void setAsDateTime(double dt);
  Blob asBlob() const;
  void setAsBlob(Blob b);

  // Assignment through the display text: runs onSetText when set, else setAsString.
  void setText(std::string_view text);
  std::function<void(Field&, std::string_view)> onSetText;

  // Display metadata (not stored in the table).
  std::string displayLabel;
  int displayWidth = 0;
  bool visible = true;

  Field(Cursor* cursor, FieldDef def, Kind kind, int slot);

 private:
  friend class Cursor;
  friend struct detail::CursorState;
  Cursor* cursor_;
  FieldDef def_;
  Kind kind_;
  int slot_;   // column for data fields, calculated slot otherwise
};

}  // namespace dbe
