#pragma once
// The import source when it is a table: a dBase (.DBF) or Paradox (.DB) file,
// read record by record in file order. One instance is the program's source
// table, open from detection until the import files are closed.
#include "platform/dbe/Types.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace obimport {

class SourceTable {
 public:
  static constexpr int kDBase = 2;
  static constexpr int kParadox = 3;

  SourceTable();
  ~SourceTable();
  SourceTable(const SourceTable&) = delete;
  SourceTable& operator=(const SourceTable&) = delete;

  // Opens the table (closing one that is open); the reader's error
  // (dbe::TableNotFound, CorruptTable, PasswordRequired, ...) reaches the caller.
  void open(const QString& path, int type);
  void close();
  bool isOpen() const;
  int type() const;
  QString path() const;

  int fieldCount() const;
  dbe::FieldDef fieldDef(int i) const;

  // A walk in file order; dBase records marked as deleted are passed over.
  bool first();
  bool next();
  bool eof() const;
  // The current record's number in the file, from 1.
  int64_t recordNumber() const;
  // The current record's field; the reader's error for a value it cannot read.
  dbe::Value value(int i) const;

  // The number of records a walk visits, counted on a second opening of the
  // file so the walk stays where it is.
  int64_t countRecords() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The program's source table.
SourceTable& tblsource();

}  // namespace obimport
