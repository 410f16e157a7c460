#pragma once
// dBase III and IV tables: a .DBF file and, when the table has memo fields,
// its .DBT memo file. Creates a table, appends rows field by field, and reads
// any table of those levels record by record.
//
// Text in the files is Windows-1252 (the language-driver byte says so), the
// code page other dBase programs read best; characters it lacks are written
// as '?'. A table written for our own readers may hold UTF-8 instead
// (TextEncoding::Utf8), which keeps every character. Reading keeps text that is valid UTF-8 and otherwise decodes it in
// the code page the file names (Windows-1252 when it names none).
//
// Every size the file states is checked against the file itself: a damaged
// or truncated table raises CorruptTable, a missing one TableNotFound.
#include "platform/dbe/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbe {

class DbfFile {
 public:
  enum class Level { DBase3, DBase4 };
  // How text is written: Windows-1252, or UTF-8 cut at whole characters to
  // the field's width in bytes (the language-driver byte then names no code
  // page).
  enum class TextEncoding { Windows1252, Utf8 };

  // One field as dBase stores it: a name of at most 10 letters, digits and
  // '_' (starting with a letter), a type letter (C character, N or F number,
  // D date, L logical, M memo), a width and, for numbers, decimals. Files
  // written elsewhere may carry other type letters; their values read blank.
  struct Field {
    std::string name;
    char type = 'C';
    int width = 0;
    int decimals = 0;
  };

  // The dBase fields that a copy of a table with these fields gets: names
  // upper-cased and cut to 10 characters, a number replacing the last ones
  // when two names would clash; A n -> C n (at most 254), S -> N 6,
  // I -> N 11, N and $ -> N 20.4, D and date-time -> D, T -> C 8 holding
  // "hh:nn:ss", L -> L, M -> M. Pictures and binary fields have no dBase
  // counterpart (Unsupported).
  static std::vector<Field> exportFields(const std::vector<FieldDef>& fields);

  // Creates the table at path (replacing a table of that name, whatever the
  // case of its letters) with a memo file when a field is a memo, and keeps
  // it open for appending. Unsupported when a field cannot be stored. The
  // path's folder is opened once (following links: a folder the user chose)
  // and the files are written there under work names of their own, made
  // new; they take their names together when the table is closed whole.
  static DbfFile create(const std::string& path, const std::vector<Field>& fields, Level level = Level::DBase4,
                        TextEncoding encoding = TextEncoding::Windows1252);
  // Opens an existing table for reading; the name is matched without regard
  // to case when no file has it exactly.
  static DbfFile open(const std::string& path);

  DbfFile(DbfFile&& other) noexcept;
  DbfFile& operator=(DbfFile&& other) noexcept;
  ~DbfFile();

  const std::string& path() const;
  Level level() const;
  int fieldCount() const;
  const Field& field(int i) const;
  // The field as the engine types it: C -> Alpha (width), N and F -> Short
  // (up to 4 digits), Integer (up to 9) or Number, D -> Date, L -> Logical,
  // M -> Memo, anything else -> Blob.
  FieldDef fieldDef(int i) const;
  // The position of the field with that name, compared without regard to
  // case, or -1.
  int fieldIndex(std::string_view name) const;
  // Records in the file, deleted ones included.
  uint32_t recordCount() const;

  // ---- reading: a walk over the records in file order. Records marked as
  // deleted are passed over unless setShowDeleted(true).
  void setShowDeleted(bool show);
  bool first();   // false when there is no record
  bool next();    // false at the end
  bool eof() const;
  uint32_t recordNumber() const;  // from 0
  // Makes record n current, deleted or not; false when there is no such record.
  bool goTo(uint32_t n);
  bool deleted() const;
  // The current record's field: C -> text without trailing blanks, N and F
  // -> int64 (no decimals) or double, D -> Date, L -> bool, M -> the memo
  // text; blanks are monostate (text and memo: ""). A value that cannot be
  // read raises ConversionError, a memo pointing outside the memo file
  // CorruptTable.
  Value value(int i) const;
  Value value(std::string_view name) const;  // FieldNotFound when absent

  // ---- writing (tables made by create): append() starts a blank row,
  // setValue() fills fields by position or name, post() writes it after the
  // last row. Text longer than a field is cut; a number too wide for its
  // field raises ConversionError. A row not posted is dropped by close().
  // close() puts the table and its memo file in place together, or neither
  // when a write of either failed (an earlier table of that name then stays
  // whole, memos included). A table dropped without close() is put in place
  // the same way, unless an exception drops it.
  void append();
  void setValue(int i, const Value& v);
  void setValue(std::string_view name, const Value& v);
  void post();
  void cancel();
  void close();

 private:
  struct Impl;
  explicit DbfFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d;
};

}  // namespace dbe
