#pragma once
// The part of the main window's face that belongs to the current logical
// database, rebuilt whenever that database changes or its settings are
// edited: the category boxes of the Category page, the user fields shown in
// the thirty slots of the three user pages (with the pages' captions and
// visibility) and the captions of the country-dependent address labels.
// The routines work on frmMain and read its current DATABASE.DB and
// SETTINGS.DB rows; they write nothing to tables.
#include <QString>

class QLabel;
class QWidget;

namespace mainxtra {

// The codes of the current logical database's named categories, in code
// order ('A'..'Z', '0'..'5'); rebuilt with the category boxes.
extern QString ShownCategoryCodes;

// Lays out one box per named category (caption "code - name") in columns
// and fills ShownCategoryCodes; with none, shows "No categories defined".
void ShowCategoryBoxes();
// Hides every user-field control, places every slot and sets the user pages'
// captions (PageName1..3, else "UserTab1".."UserTab3") and visibility (a page
// whose ten slots are empty loses its tab and its menu item).
void LayOutUserPages();
// Shows the field of one slot (1-30) as FldSlot<slot> names it.
void PlaceUserFieldSlot(int slot);
// Slots 1-10 give page 5, 11-20 page 6, 21-30 page 7 (31-40 page 8); with k
// the place within the page: row = (k - 1) mod 5 + 1, column = (k - 1) div 5 + 1.
void SlotPosition(int slot, int& page, int& row, int& column);
// Puts an edit with its caption (and a date's age label, may be null) at a
// row and column of a notebook page.
void PlaceSlotControls(int page, int row, int column, QWidget* edit, QLabel* label, QWidget* ageLabel);
// "City/State:", "Zip/Country:", "Assistant:" from the SETTINGS.DB labels,
// and the display labels of the address fields.
void SetAddressLabelCaptions();

}  // namespace mainxtra
