#pragma once
// Read-only, sequential access to Paradox tables of levels 3 to 7 (.DB) and
// the blobs of their memo file (.MB): field list, record count and the
// records in table order. Indexes, writing and passwords are not supported.
//
// Every size and block number the file states is checked against the file
// itself: a damaged or truncated table raises CorruptTable, a missing one
// TableNotFound, a password-protected one PasswordRequired.
#include "platform/dbe/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dbe {

class ParadoxReader {
 public:
  // Opens the table; the name is matched without regard to case when no file
  // has it exactly. The memo file must be present when a field is a blob.
  explicit ParadoxReader(const std::string& path);
  ParadoxReader(ParadoxReader&& other) noexcept;
  ParadoxReader& operator=(ParadoxReader&& other) noexcept;
  ~ParadoxReader();

  const std::string& path() const;
  // The Paradox level that wrote the table: 30, 35, 40, 50 or 70.
  int level() const;
  int fieldCount() const;
  // The field as the engine types it: A -> Alpha (size), S -> Short,
  // I and + -> Integer, N and # -> Number, $ -> Money, D -> Date, T -> Time,
  // @ -> DateTime, L -> Logical, M and F -> Memo (size: characters kept in
  // the row), G -> Graphic, B, O and Y -> Blob.
  const FieldDef& field(int i) const;
  // The field's Paradox type letter (A D S I + N $ # L T @ M F B O G Y).
  char typeCode(int i) const;
  // The position of the field with that name, compared without regard to
  // case, or -1.
  int fieldIndex(std::string_view name) const;
  uint32_t recordCount() const;

  bool first();   // false when the table is empty
  bool next();    // false at the end
  bool eof() const;
  uint32_t recordNumber() const;  // from 0
  bool goTo(uint32_t n);          // false when there is no such record

  // The current record's field: text for A, M and F; int64 for S, I and +;
  // double for N and $; Date for D and for the date part of @; Time for T;
  // bool for L; the bytes for B, O, G and Y; BCD (#) reads as monostate.
  // Blanks are monostate (text: ""). A value the file cannot hold raises
  // ConversionError; a blob pointing outside the memo file CorruptTable.
  Value value(int i) const;
  Value value(std::string_view name) const;  // FieldNotFound when absent

  // A date-time (@) field with its time of day; nullopt when blank.
  struct Timestamp {
    Date date;
    Time time;
  };
  std::optional<Timestamp> timestamp(int i) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace dbe
