/*
 * Puts a dBase or a Paradox reader behind one interface. open fills one of two optional readers by
 * the type code, and each query is passed to whichever reader is present; with neither, the query
 * answers 0, empty, false or end of file. close empties both and resets the type, and open calls
 * it first, so a second open replaces the first table. tblsource hands out one function-local
 * instance for the whole program.
 */
#include "import/SourceTable.h"

#include "platform/dbe/foreign/DbfFile.h"
#include "platform/dbe/foreign/ParadoxReader.h"

#include <optional>

namespace obimport {

// Holds at most one reader at a time; type is 0 while closed.
struct SourceTable::Impl {
  QString path;
  int type = 0;
  std::optional<dbe::DbfFile> dbf;
  std::optional<dbe::ParadoxReader> px;
};

SourceTable::SourceTable() : d(std::make_unique<Impl>()) {}
SourceTable::~SourceTable() = default;

void SourceTable::open(const QString& path, int type) {
  close();
  const std::string p = path.toStdString();
  if (type == kDBase) {
    d->dbf.emplace(dbe::DbfFile::open(p));
  } else {
    // Any type other than kDBase opens the file as Paradox.
    d->px.emplace(p);
  }
  // path and type are set only after the reader opened, so a throwing open leaves the table closed
  // with the old path.
  d->path = path;
  d->type = type;
}

void SourceTable::close() {
  d->dbf.reset();
  d->px.reset();
  // path is kept, so path() still answers the last table after closing.
  d->type = 0;
}

bool SourceTable::isOpen() const { return d->dbf || d->px; }
int SourceTable::type() const { return d->type; }
QString SourceTable::path() const { return d->path; }

int SourceTable::fieldCount() const {
  if (d->dbf) return d->dbf->fieldCount();
  if (d->px) return d->px->fieldCount();
  return 0;
}

dbe::FieldDef SourceTable::fieldDef(int i) const {
  if (d->dbf) return d->dbf->fieldDef(i);
  if (d->px) return d->px->field(i);
  return {};
}

bool SourceTable::first() {
  if (d->dbf) return d->dbf->first();
  if (d->px) return d->px->first();
  return false;
}

bool SourceTable::next() {
  if (d->dbf) return d->dbf->next();
  if (d->px) return d->px->next();
  return false;
}

bool SourceTable::eof() const {
  if (d->dbf) return d->dbf->eof();
  if (d->px) return d->px->eof();
  return true;
}

int64_t SourceTable::recordNumber() const {
  // The reader counts records from 0; the 1 added gives the numbering from 1.
  if (d->dbf) return int64_t(d->dbf->recordNumber()) + 1;
  if (d->px) return int64_t(d->px->recordNumber()) + 1;
  return 0;
}

dbe::Value SourceTable::value(int i) const {
  if (d->dbf) return d->dbf->value(i);
  if (d->px) return d->px->value(i);
  return {};
}

int64_t SourceTable::countRecords() const {
  if (d->px) return d->px->recordCount();
  if (!d->dbf) return 0;
  // A second reader on the same file walks it, leaving the first one's position as it is.
  dbe::DbfFile walk = dbe::DbfFile::open(d->dbf->path());
  int64_t n = 0;
  for (bool more = walk.first(); more; more = walk.next()) ++n;
  return n;
}

SourceTable& tblsource() {
  static SourceTable table;
  return table;
}

}  // namespace obimport
