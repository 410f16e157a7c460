#pragma once
// The main window's keys and field helpers beyond the function keys: Escape
// to the incremental search, End and Home there, the quick pick armed on the
// data edits and memos (double click, Alt+Down, Alt+Enter), the quick pick of
// an empty phone field, the city/state/zip lookup and Alt+Z in the zip edit,
// the date picker on the user date fields, and Browse (F9). WireFieldHelpers
// is the main window's one line; the rules are functions tests call.
#include <QString>

class QWidget;
class TfrmMain;

namespace mainfields {

void WireFieldHelpers(TfrmMain& main);

// The zip the lookup searches: a valid US zip longer than five characters
// is cut to its first five.
QString LookupZip(const QString& zip);
// The country a looked-up row gives: "Canada" for a Canadian province with
// a blank country, else the row's country.
QString LookupCountry(const QString& state, const QString& country);

// The city/state/zip lookup from one of the four address edits (a double
// click, Alt+Down or Alt+Enter there). True when a row was taken.
bool CityLookup(TfrmMain& main, QWidget* from);
// Alt+Z in the zip edit: City, State and Country of the city table's row
// with exactly that zip; nothing changes when there is none. True when found.
bool ZipLookup(TfrmMain& main);

// The quick pick on the armed edit or memo; clickFirst as the pick window's.
void ShowQuickPick(TfrmMain& main, bool clickFirst);

// F9 of bank 1: the contacts in the lookup dialog.
void BrowseAction(TfrmMain& main);

}  // namespace mainfields
