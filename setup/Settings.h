#pragma once
// The settings commands of the main window: the settings hub TfrmSettings
// ("Ombrex Solo Settings", F7 of the second bank) from which every settings
// dialog is reached, and the Setup menu's items for the same dialogs. Each
// command shows its dialog modally on the main window's current rows and
// then brings the main window up to date where the change shows there.
#include <QDialog>

class QGroupBox;
class QPushButton;
class ContactScreen;

namespace settings {

// Connects F7 of the second bank to the hub and the Setup menu's items
// "&Categories", "&Data entry defaults", "D&ate fields definition",
// "&Numeric fields definition", "&Screen appearance", "&User fields
// definition", "User &tabs", "Address f&ormats", "Int&ernational", "&Form
// letter locations" and "&Word Processor" to their dialogs.
void WireSettingsCommands(ContactScreen& main);

// The hub, with the help file set while it is open.
void ShowSettingsHub(ContactScreen& main);

// The dialogs, owned by `owner` and given its show-hints switch, with their
// follow-ups on the main window. True when the dialog closed with OK.
bool EditCategories(ContactScreen& main, QWidget* owner);        // OK: the category boxes
void EditDataEntry(ContactScreen& main, QWidget* owner);
bool EditUserLabels(ContactScreen& main, QWidget* owner);        // OK: the user pages
bool EditDateLabels(ContactScreen& main, QWidget* owner);        // OK: the user pages
bool EditNumericLabels(ContactScreen& main, QWidget* owner);     // OK: the user pages
bool EditUserTabs(ContactScreen& main, QWidget* owner);          // OK: the user pages
// Afterwards the main window's hints follow SETTINGS.DB ShowHint.
void EditScreenAppearance(ContactScreen& main, QWidget* owner);
// The address formats (TfrmAddress) on the SETTINGS.DB row.
void EditAddressFormats(ContactScreen& main, QWidget* owner);
// The international labels (TfrmSetCountry); afterwards, whatever the
// result, the main window's address captions follow the labels.
void EditInternational(ContactScreen& main, QWidget* owner);
// The form and letter folders (TfrmLetterDirectory) on the DATABASE.DB row.
void EditLetterFolders(ContactScreen& main, QWidget* owner);
// The word-processor setup (TfrmWPSetup) on the DATABASE.DB and SETTINGS.DB
// rows.
void EditWordProcessor(ContactScreen& main, QWidget* owner);

}  // namespace settings

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSettings(ContactScreen& main, QWidget* parent = nullptr);

  QGroupBox* gbDatabase;   // "Database settings for %s"
  QGroupBox* gbGlobal;     // "Global Settings"
  QPushButton *btDataEntry, *btCategory, *btUser, *btDate, *btNumeric, *btPages, *btPaths, *btSystem;
  QPushButton *btDialer, *btAddress, *btWordProc, *btInternational, *btIndex, *btAlarm;
  QPushButton* btOK;   // "Close"
  QPushButton* btHelp;

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ContactScreen& main_;
};
