/*
 * Checks and rebuilds the secondary indexes on the event, cities and contact tables. PatchIndexes
 * compares the event table's iRecno field list with a fixed text, and drops and re-adds the index
 * when the two differ. It adds cityzip, LastFirst and LastFirstname only when no index of that
 * name is listed. Index names are matched without regard to case. Each rebuild shows the wait
 * cursor and closes the affected cursor first. ReopenShared then reopens that cursor shared on
 * scope exit, including while an engine error propagates.
 */
#include "core/windows/Patch.h"

#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <string>
#include <vector>

namespace patch {
namespace {

const char* const kRecnoIndex = "iRecno";
// Compared as text with what fieldsText() gives for the existing index; the field list passed to
// addIndex below spells the same three fields.
const char* const kRecnoFields = "Recno;EventDate;EventTime";

// The hourglass while an index is made.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Whatever happens in between, the cursor ends up open shared.
struct ReopenShared {
  explicit ReopenShared(dbe::Cursor& c) : c_(c) {}
  // Runs on normal exit and during unwinding alike. A cursor still open in another mode, such as
  // Exclusive, is closed first. Engine errors are swallowed because a throw escaping a destructor
  // during unwinding would terminate the program.
  ~ReopenShared() {
    try {
      if (c_.isOpen() && c_.openMode() != dbe::OpenMode::Shared) c_.close();
      c_.open(dbe::OpenMode::Shared);
    } catch (const dbe::Error&) {
      // The caller's next use of the cursor reports it.
    }
  }
  dbe::Cursor& c_;
};

// Lengths must match before each byte is compared through std::tolower, so "LASTFIRST" equals
// "LastFirst" but "LastFirst" does not match "LastFirstname".
bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

bool hasIndex(dbe::Cursor& table, const char* name) {
  const auto names = table.database().indexNames(table.tableName());
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equalNoCase(n, name); });
}

dbe::IndexDef indexDef(const char* name, std::vector<std::string> fields, bool caseInsensitive) {
  dbe::IndexDef def;
  def.name = name;
  def.fields = std::move(fields);
  def.caseInsensitive = caseInsensitive;
  return def;
}

// The field list of the event table's iRecno, or "" without one.
std::string recnoIndexFields(dbe::Cursor& tblEvent) {
  // The schema is read through the table's database rather than the open cursor.
  const dbe::TableSchema schema = tblEvent.database().schema(tblEvent.tableName());
  for (const dbe::IndexDef& ix : schema.indexes) {
    if (equalNoCase(ix.name, kRecnoIndex)) return ix.fieldsText();
  }
  return std::string();
}

void addContactIndex(dbe::Cursor& tblContact, const dbe::IndexDef& def) {
  WaitCursor wait;
  ReopenShared reopen(tblContact);
  // The cursor is closed so its own handle does not hold the table while the index is added; the
  // ReopenShared above brings it back shared afterwards.
  tblContact.close();
  tblContact.database().addIndex(tblContact.tableName(), def);
}

}  // namespace

bool HasLastFirstIndex(dbe::Cursor& tblContact) { return hasIndex(tblContact, "LastFirst"); }
bool HasLastFirstnameIndex(dbe::Cursor& tblContact) { return hasIndex(tblContact, "LastFirstname"); }

void PatchIndexes(dbe::Cursor& tblEvent, dbe::Cursor& tblContact) {
  // A missing index gives "", which never equals kRecnoFields, so one test covers both the missing
  // case and the wrong-fields case.
  if (recnoIndexFields(tblEvent) != kRecnoFields) {
    WaitCursor wait;
    ReopenShared reopen(tblEvent);
    tblEvent.close();
    // The old index is dropped while the table is held exclusively.
    tblEvent.open(dbe::OpenMode::Exclusive);
    dbe::Database& db = tblEvent.database();
    try {
      db.deleteIndex(tblEvent.tableName(), kRecnoIndex);
    } catch (const dbe::Error&) {
      // No old index to drop.
    }
    // Closed again before addIndex, the same as addContactIndex does.
    tblEvent.close();
    db.addIndex(tblEvent.tableName(), indexDef(kRecnoIndex, {"Recno", "EventDate", "EventTime"}, false));
  }

  dbe::Database& db = tblContact.database();
  // The cities table has no cursor here, so its index names are read through the contact cursor's
  // database.
  const auto cityIndexes = db.indexNames(tables::kCities);
  if (std::none_of(cityIndexes.begin(), cityIndexes.end(),
                   [](const std::string& n) { return equalNoCase(n, "cityzip"); })) {
    WaitCursor wait;
    db.addIndex(tables::kCities, indexDef("cityzip", {"City", "Zip"}, false));
  }

  if (!HasLastFirstIndex(tblContact)) {
    // LastFirst leads with DB so that contacts of one logical database are grouped together; it
    // compares without regard to case.
    addContactIndex(tblContact, indexDef("LastFirst", {"DB", "Lastname", "Firstname"}, true));
  }
  if (!HasLastFirstnameIndex(tblContact)) {
    addContactIndex(tblContact, indexDef("LastFirstname", {"Lastname", "Firstname"}, true));
  }
}

}  // namespace patch
