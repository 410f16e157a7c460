#pragma once
// Edits whose text is kept in upper case as the user types.
class QLineEdit;

namespace ui {

// From now on what the user types into `edit` turns upper case at once; the
// text cursor stays where it was.
void keepUpperCase(QLineEdit* edit);

}  // namespace ui
