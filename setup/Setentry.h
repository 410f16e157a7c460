#pragma once
// TfrmDataEntry ("Data Entry Defaults"): the current logical database's
// defaults for new contacts (DATABASE.DB Def*, UseAddDefaults, PromptForCopy)
// and the program-wide data-entry switches of SETTINGS.DB (automatic mixed
// case per field, Enter moves between fields, Flag1), in place in the main
// window's rows. The address captions follow the country labels of
// SETTINGS.DB. OK posts the rows; Cancel (Escape, the title bar) asks
// "Cancel changes?" when something changed, and No keeps the dialog open.
#include "core/windows/SetRows.h"

class QLabel;
class ContactScreen;
namespace ui::data {
class DbCheckBox;
class DbEdit;
}  // namespace ui::data

namespace setentry {
// "State/Zip" from the country labels (lblState, lblZip).
QString StateZipCaption(const QString& state, const QString& zip);
}  // namespace setentry

class TfrmDataEntry : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmDataEntry(ContactScreen& main, QWidget* parent = nullptr);

  ui::data::DataSource* dsSettings;    // on the main window's tblSettings
  ui::data::DataSource* ds2Database;   // on the main window's tblDatabase
  ui::data::DbEdit *defCompany, *defTitle, *defAddress1, *defAddress2, *defCity, *defState, *defZip, *defCountry;
  QLabel *lblCity, *lblStateZip, *lblCountry;
  ui::data::DbCheckBox *cbUseAddDefaults, *cbPromptForCopy;
  ui::data::DbCheckBox* cbAutoCap[7];   // Name, Company, Title, Address, City, State, Country
  ui::data::DbCheckBox *cbUseEnter, *cbFlag1;

 protected:
  void showEvent(QShowEvent* event) override;
};
