#pragma once
// Deleting one contact with its events, as the main window and the contact
// list do it: the contact is locked and read again first, its database held
// for writing and the contact held against a move or copy, and its letter
// files looked up in the letter folder of the database it is in now; nothing
// goes unless all of it can go, and a deletion a kill interrupted is finished
// by the next start.
#include "core/Interrupted.h"

class QWidget;

namespace dbe {
class Cursor;
}

namespace contactdelete {

// Deletes the contact the cursor stands on, every event of it and, with
// `withLetterFiles`, the letter files its LETTER events name. Before anything
// is read the contact's database is held for writing (so it is not deleted
// meanwhile) and the contact held (so another program does not move or copy
// it while its files are looked for and go); then the contact is locked and
// read again, and each event looked at and locked: a contact another program
// moves, copies, deleted, moved to another database or is editing, a
// database deleted meanwhile, an event another program holds and a letter
// file outside the database's letter folder are said, and nothing is
// deleted. What goes is written down first (a record in the data folder);
// the events go in one bulk scope, the letter files once their events'
// deletion is committed, then the record. Events another program wrote for
// the contact while it went are deleted after it. A letter file that cannot
// be removed is said. True when the contact was deleted. The cursor ends in
// browse mode.
bool DeleteContact(dbe::Cursor& contact, bool withLetterFiles, QWidget* parent = nullptr);

inline constexpr const char* kRecordKind = "contactdelete";
// The next start's routine for a deletion a kill interrupted: the contact's
// remaining events go (with the letter files they name when the deletion
// took them), then the contact, then the recorded letter files that no event
// names any more; the start says so. While the contact's database is being
// deleted or another program holds the contact or one of its events, the
// record stays for the next start.
interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir);

}  // namespace contactdelete
