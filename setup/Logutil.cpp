#include "setup/Logutil.h"

#include "core/ContactScreen.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QDateTime>

namespace logutil {
namespace {

const char* const kDefaultIndex = "LastFirst";
const char* const kAllDatabasesIndex = "LastFirstname";

QString text(const dbe::Cursor& c, const char* field) {
  return QString::fromStdString(c.fieldByName(field).asString());
}

bool editing(const dbe::Cursor& c) { return c.state() == dbe::State::Edit || c.state() == dbe::State::Insert; }

// The contact order of a logical database: its stored index, or "LastFirst"
// when none is stored, when it is the one index not limited to a database,
// or when it can no longer be set.
void setContactIndex(dbe::Cursor& contact, const QString& stored) {
  if (!stored.isEmpty() && stored != QLatin1String(kAllDatabasesIndex)) {
    try {
      contact.setIndexName(stored.toStdString());
      return;
    } catch (const dbe::Error&) {
      // The index was deleted since: the default order below.
    }
  }
  contact.setIndexName(kDefaultIndex);
}

}  // namespace

bool FindDatabaseRow(dbe::Cursor& table, const QString& name) {
  if (!table.isOpen()) return false;
  return table.findKey({dbe::Value(name.toStdString())});
}

void EnterDatabase(const DatabaseCursors& c, const QString& name) {
  const bool found = c.database && FindDatabaseRow(*c.database, name);
  const QString indexName = found ? text(*c.database, "IndexName") : QString();
  const QString lastRecno = found ? text(*c.database, "LastRecno") : QString();

  if (c.contact && c.contact->isOpen()) setContactIndex(*c.contact, indexName);
  if (!lastRecno.isEmpty() && c.gotoRecno) c.gotoRecno(lastRecno, false);

  // The login stamp goes only into the database's own row.
  if (!found || !c.database->isOpen()) return;
  dbe::Cursor& db = *c.database;
  if (!editing(db)) db.edit();
  const QDateTime now = common::Now();
  db.fieldByName("DateLastLogin").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
  db.fieldByName("TimeLastLogin").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
  dbe::Field& times = db.fieldByName("Ntimes");
  times.setAsInteger(times.asInteger() + 1);
  db.post();
}

void LeaveDatabase(const DatabaseCursors& c, const QString& name) {
  if (c.database && c.database->isOpen()) {
    dbe::Cursor& db = *c.database;
    const bool found = FindDatabaseRow(db, name);
    int seqNo = 0;
    int count = 0;
    if (!common::GetSeqNoAndCount(db, seqNo, count) || count == 0) return;   // nothing at all is stored
    if (found && c.contact && c.contact->isOpen()) {
      try {
        if (!editing(db)) db.edit();
      } catch (const dbe::Error&) {
        return;   // a row that cannot be edited is left alone, and so is LastDB
      }
      dbe::Cursor& contact = *c.contact;
      db.fieldByName("IndexName").setAsString(contact.indexName());
      if (contact.isOpen() && !contact.isEmpty()) {
        const std::string recno = contact.fieldByName("Recno").asString();
        if (!recno.empty()) db.fieldByName("LastRecno").setAsString(recno);
      }
      db.post();
    }
  }
  if (c.settings && c.settings->isOpen()) {
    dbe::Cursor& settings = *c.settings;
    if (!editing(settings)) settings.edit();
    settings.fieldByName("LastDB").setAsString(name.toStdString());
    settings.post();
  }
}

void EnterDatabase(const QString& name) {
  if (contactScreen) EnterDatabase(contactScreen->databaseCursors(), name);
}

void LeaveDatabase(const QString& name) {
  if (contactScreen) LeaveDatabase(contactScreen->databaseCursors(), name);
}

}  // namespace logutil
