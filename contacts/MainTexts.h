/*
 * Collects the main window's user-visible strings: the caption and message texts, the notebook
 * page names, the hint and caption for each speed button, the navigator hints and the mark hints.
 * Entries holding %1, %2 or %3 are templates for QString::arg, and the arrays follow the order of
 * the controls they label.
 */
#pragma once
// The main window's captions, hints and messages, in one place.
namespace maintext {

inline constexpr const char* kCaption = "Ombrex";
// One argument: the database named in the message.
inline constexpr const char* kFatalOpen =
    "Fatal error occurred in opening up the %1 database.  Try running the repair program or going to a backup.";
inline constexpr const char* kNullContact = "The contact record is empty.  Cannot perform requested operation.";
// One argument: the record number that could not be reached.
inline constexpr const char* kNoRecno = "Could not go to recno %1.  Contact was possibly deleted.";
inline constexpr const char* kNotInFilter =
    "Contact was not found in the current filter.  Click YES to deactivate filter and go to contact.";
inline constexpr const char* kNothingToEdit = "There is nothing selected to edit.";
inline constexpr const char* kNoFilter = "No filter selected";
inline constexpr const char* kNoCategories = "No categories defined";
inline constexpr const char* kIndexSearchOn = "Index search on ";
inline constexpr const char* kBackupReset = "Backup parameters reset to default";
// One argument: the time text that follows the words.
inline constexpr const char* kTodayAt = "Today at %1";

// Notebook pages, in order.
inline constexpr const char* kPageCaptions[] = {"Category", "Phone",   "E-mail", "Description", "Address",
                                                 "User1",    "Dates",   "Num",    "Summary",     "Events"};
// Three default user tab names.
inline constexpr const char* kUserTabDefaults[] = {"UserTab1", "UserTab2", "UserTab3"};

// The two banks of speed buttons: hint and the short caption on the button.
struct SpeedButtonText {
  // Tooltip text for the button.
  const char* hint;
  // Text on the button face: the function key, a line break, then a short word.
  const char* caption;
};
// Twenty-four entries in two banks of twelve, F1 to F12 each. The last entry of each bank names
// the button that shows the other bank.
inline constexpr SpeedButtonText kSpeedButtons[24] = {
    {"Help", "F1\nHelp"},
    {"Calendar", "F2\nCalendar"},
    {"Place call", "F3\nCall"},
    {"View events", "F4\nEvents"},
    {"Schedule an event", "F5\nSchedule"},
    {"Quick letter", "F6\nLetter"},
    {"Take a note", "F7\nNote"},
    {"Search", "F8\nSearch"},
    {"Browse contacts", "F9\nBrowse"},
    {"Change active sort index", "F10\nIndex"},
    {"Turn filter on/off", "F11\nFilter"},
    {"More buttons (also right click)", "F12\nMore"},
    {"Reports", "F1\nReports"},
    {"Transfer contact to another database", "F2\nTransfer"},
    {"Receive call", "F3\nAnswer"},
    {"Print mailing labels", "F4\nLabels"},
    {"Print a single envelope", "F5\nEnvelope"},
    {"Mail/merge (one letter to many contacts)", "F6\nMerge"},
    {"Setup", "F7\nSetup"},
    {"Charts", "F8\nCharts"},
    {"Log completed events", "F9\nLog"},
    {"Send an e-mail message", "F10\nE-mail"},
    {"Map of the Continental US", "F11\nUS map"},
    {"More buttons (also right click)", "F12\nMore"},
};

// Four hints in navigator order: first, prior, next, last.
inline constexpr const char* kNavHints[] = {"First contact (Ctrl-PgUp key)", "Prior contact (PgUp key)",
                                             "Next contact (PgDn key)", "Last contact (Ctrl-PgDn key)"};

// Event status pictures: hints with and without pending items.
inline constexpr const char* kMarked = "Contact is marked";
// The hint shown when the current contact carries no mark.
inline constexpr const char* kNotMarked = "Contact is NOT marked";

}  // namespace maintext
