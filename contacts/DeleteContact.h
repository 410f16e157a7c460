#pragma once
// Deleting one contact with its events, as the main window and the contact
// list do it: the contact is locked and read again first, its database held
// for writing, and its letter files looked up in the letter folder of the
// database it is in now; nothing goes unless all of it can go.
class QWidget;

namespace dbe {
class Cursor;
}

namespace contactdelete {

// Deletes the contact the cursor stands on, every event of it and, with
// `withLetterFiles`, the letter files its LETTER events name. Before anything
// is deleted the contact's database is held for writing (so it is not
// deleted meanwhile), the contact locked and read again, and each event
// looked at and locked: a contact another program deleted, moved to another
// database or is editing, a database deleted meanwhile, an event another
// program holds and a letter file outside the database's letter folder are
// said, and nothing is deleted. A letter file that cannot be removed keeps
// its event and the contact (said). Events another program wrote for the
// contact while it went are deleted after it. True when the contact was
// deleted. The cursor ends in browse mode.
bool DeleteContact(dbe::Cursor& contact, bool withLetterFiles, QWidget* parent = nullptr);

}  // namespace contactdelete
