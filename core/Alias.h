#pragma once
// Field captions: the name under which a contact field is shown to the user
// (field lists, grid columns, report headings), taking the user's own labels
// into account.
#include <QString>

namespace dbe {
class Cursor;
}

namespace alias {

// The caption of a field:
// - a user field (User1-User10, Date1-Date10, Num1-Num5, Money1-Money5,
//   Category) takes the label of the same name in the logical database's
//   DATABASE.DB row, cut to 40 characters, when that label is not blank;
//   otherwise, or when the row has no such field, the field's own name;
// - "Zip", "State", "City", "Country" and "Assistant" take lblZip, lblState,
//   lblCity, lblCountry or lblAssistant of the SETTINGS.DB row, trimmed on the
//   right, even when that is empty (empty as well when it cannot be read);
// - "Memo" gives "Description", "customid" "Contacts", "eventdatetime"
//   "Date/Time";
// - any other name is its own caption.
// Names compare case-sensitively. The rows are the ones the cursors stand on;
// a null cursor counts as a row that cannot be read. Never raises.
QString FieldCaption(const QString& fieldName, const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow);

// The contact fields the programs fill themselves, each with a level: DB,
// Recno, MailAddr, SecondAddr, Category and the letter fields at 0; Marked
// and the added and changed stamps at 1. True when `name` (compared
// case-sensitively) is one of them and its level is below `level`; field
// lists that the user picks from ask with 2, which hides all of them.
bool IsHiddenField(const QString& name, int level);

}  // namespace alias
