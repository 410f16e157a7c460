#pragma once
// Values, schemas and errors of the table engine. No Qt here; text is UTF-8.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace dbe {

// Whole days since 30 December 1899 (day 0); negative days lie before it.
struct Date {
  int32_t day = 0;
  friend bool operator==(Date, Date) = default;
  friend auto operator<=>(Date, Date) = default;
};

// Milliseconds since midnight.
struct Time {
  int32_t ms = 0;
  friend bool operator==(Time, Time) = default;
  friend auto operator<=>(Time, Time) = default;
};

using Blob = std::vector<uint8_t>;

// A field value. monostate is a blank (NULL); blank text is the empty string.
using Value = std::variant<std::monostate, int64_t, double, std::string, bool, Date, Time, Blob>;

inline bool isBlank(const Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return true;
  if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
  return false;
}

// Field types: A n, S, I, N, $, D, T, L, M n, picture, binary; DateTime only
// occurs in foreign files (dBase, Paradox timestamps).
enum class FieldType { Alpha, Short, Integer, Number, Money, Date, Time, Logical, Memo, Graphic, Blob, DateTime };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Alpha;
  int size = 0;           // characters for Alpha, in-row characters for Memo, else 0
  bool required = false;
};

struct IndexDef {
  std::string name;                 // empty for the primary index
  std::vector<std::string> fields;
  bool primary = false;
  bool unique = false;
  bool caseInsensitive = false;
  bool descending = false;

  // The field list as "A;B;C".
  std::string fieldsText() const {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) out += ';';
      out += fields[i];
    }
    return out;
  }
};

struct TableSchema {
  std::vector<FieldDef> fields;
  int keyFieldCount = 0;            // the first N fields form the primary key; 0 = no primary key
  std::vector<IndexDef> indexes;    // secondary indexes, in creation order
  bool passwordProtected = false;
  // For createTable: the password that protects the new table (kept only as
  // a hash). When it is empty, a protected schema read from another table
  // carries that table's hash over, so the copy takes the same password.
  std::string password;
  std::string passwordHash;
};

// ---- errors -----------------------------------------------------------------

enum class Code {
  Unknown, AliasNotFound, TableNotFound, TableBusy, PasswordRequired, RecordLocked, RecordDeleted,
  KeyViolation, RequiredFieldMissing, RecordNotFound, FieldNotFound, IndexNotFound, IndexExists,
  ConversionError, InvalidState, SqlError, CorruptTable, DiskFull, IoError, Unsupported, Aborted
};

// Every engine failure is an Error with a code, the table it concerns (may be
// empty) and a message a user can read.
class Error : public std::runtime_error {
 public:
  Error(Code code, std::string message, std::string table = {})
      : std::runtime_error(std::move(message)), code_(code), table_(std::move(table)) {}
  Code code() const { return code_; }
  const std::string& table() const { return table_; }
  // The rows written since the last commit that the failure took with it
  // (a bulk scope's pending rows when its commit failed); 0 when none.
  int64_t rowsNotSaved() const { return rowsNotSaved_; }
  void setRowsNotSaved(int64_t n) { rowsNotSaved_ = n; }

 private:
  Code code_;
  std::string table_;
  int64_t rowsNotSaved_ = 0;
};

#define DBE_ERROR_CLASS(Name)                                                          \
  class Name : public Error {                                                          \
   public:                                                                             \
    explicit Name(std::string message, std::string table = {})                         \
        : Error(Code::Name, std::move(message), std::move(table)) {}                   \
  };
DBE_ERROR_CLASS(AliasNotFound)
DBE_ERROR_CLASS(TableNotFound)
DBE_ERROR_CLASS(TableBusy)
DBE_ERROR_CLASS(PasswordRequired)
DBE_ERROR_CLASS(RecordLocked)
DBE_ERROR_CLASS(RecordDeleted)
DBE_ERROR_CLASS(KeyViolation)
DBE_ERROR_CLASS(RequiredFieldMissing)
DBE_ERROR_CLASS(RecordNotFound)
DBE_ERROR_CLASS(FieldNotFound)
DBE_ERROR_CLASS(IndexNotFound)
DBE_ERROR_CLASS(IndexExists)
DBE_ERROR_CLASS(ConversionError)
DBE_ERROR_CLASS(InvalidState)
DBE_ERROR_CLASS(SqlError)
DBE_ERROR_CLASS(CorruptTable)
DBE_ERROR_CLASS(DiskFull)
DBE_ERROR_CLASS(IoError)
DBE_ERROR_CLASS(Unsupported)
DBE_ERROR_CLASS(Aborted)
#undef DBE_ERROR_CLASS

// A RecordLocked whose row another program holds with every other row of
// its table for a long operation (Cursor::lockAllRows): the text says what
// that program does and who runs it, as far as this machine can tell.
class RowsHeld : public RecordLocked {
 public:
  explicit RowsHeld(std::string message, std::string table = {}, std::string holder = {})
      : RecordLocked(std::move(message), std::move(table)), holder_(std::move(holder)) {}
  // What keeps the rows and who runs it, without the row's advice ("A
  // database is being deleted by the program ombrx (process 12) of the user
  // ann"); empty when not known.
  const std::string& holder() const { return holder_; }

 private:
  std::string holder_;
};

}  // namespace dbe
