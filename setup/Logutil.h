#pragma once
// Entering and leaving a logical database. Each logical database keeps its
// state in its DATABASE.DB row while the user is elsewhere: the contact index
// in use (IndexName) and the contact last shown (LastRecno), written on
// leaving; the time of the last entry (DateLastLogin, TimeLastLogin) and the
// number of entries (Ntimes), written on entering. Leaving also records the
// name in SETTINGS.DB LastDB, from which the next start-up picks the
// database to enter.
//
// Switching databases always runs, when the target differs from CurrentDB:
//   LeaveDatabase(CurrentDB); CurrentDB := target; EnterDatabase(CurrentDB);
//   contactScreen->switchDatabase(target)
// and then, when a contact is wanted, contactScreen->gotoRecno.
//
// A name without a DATABASE.DB row stores nothing in any row (the cursor is
// never left on another database's row and stamped instead).
#include <QString>

#include <functional>

namespace dbe {
class Cursor;
}

namespace logutil {

// Positions a DATABASE.DB cursor on the row whose DB equals `name` (an exact
// search on the primary key). When no row has that name, or the cursor is
// closed, it does not move and the result is false.
bool FindDatabaseRow(dbe::Cursor& table, const QString& name);

// The main window's cursors the routines work on, and its going to a
// contact by key (recno, showError).
struct DatabaseCursors {
  dbe::Cursor* database = nullptr;   // tblDatabase
  dbe::Cursor* contact = nullptr;    // tblContact
  dbe::Cursor* settings = nullptr;   // tblSettings
  std::function<bool(const QString&, bool)> gotoRecno;
};

// Makes the logical database current on the contact cursor: its stored index
// ("LastFirst" when it is empty, "LastFirstname" or no longer exists), its
// last contact, and the login stamp (date, time, Ntimes + 1) of its row.
// Errors of a failing post reach the caller.
void EnterDatabase(const DatabaseCursors& cursors, const QString& name);
// Stores the state of the logical database being left: IndexName and
// LastRecno in its row (nothing at all when DATABASE.DB is empty or the row
// cannot be edited), then LastDB in the settings row.
void LeaveDatabase(const DatabaseCursors& cursors, const QString& name);

// The same on the contact screen contactScreen (nothing when there is none).
void EnterDatabase(const QString& name);
void LeaveDatabase(const QString& name);

}  // namespace logutil
