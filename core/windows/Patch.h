#pragma once
// The start-up index repair: makes sure the secondary indexes the program
// relies on exist with the right fields, on the main window's open event and
// contact cursors.
//
// - EVENT.DB `iRecno` on "Recno;EventDate;EventTime" (re-made, without
//   options, when missing or on other fields);
// - CITIES.DB `cityzip` on (City, Zip) (added when missing);
// - CONTACT.DB `LastFirst` on "DB;Lastname;Firstname" and `LastFirstname` on
//   "Lastname;Firstname", case-insensitive (added when missing).
//
// Changing an index needs the table exclusively, so a repair fails with
// dbe::TableBusy while another program has the table open; that and any
// other engine error reaches the caller, and the two cursors are left open
// shared in every case. Nothing is changed when the indexes are right.
namespace dbe {
class Cursor;
}

namespace patch {

void PatchIndexes(dbe::Cursor& tblEvent, dbe::Cursor& tblContact);

// Whether the contact cursor's table lists an index of that name.
bool HasLastFirstIndex(dbe::Cursor& tblContact);
bool HasLastFirstnameIndex(dbe::Cursor& tblContact);

}  // namespace patch
