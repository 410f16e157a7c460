#pragma once
// TfrmScreenAppear ("Screen Appearance"): the current logical database's
// label, data and grid fonts (DATABASE.DB FontLabel*, FontData*, FontGrid*)
// and the program-wide switches ShowHint and QAnimation of SETTINGS.DB, in
// place in the main window's rows.
//
// A label or data font chosen is applied at once to the main window and the
// other long-lived windows; a grid font shows in windows prepared after OK.
// OK posts the rows and reloads the main window's fonts. Cancel (Escape, the
// title bar) asks "Cancel changes?" when something changed; Yes restores the
// rows and puts the stored fonts back on screen, No keeps the dialog open.
// The caller then sets the main window's show-hints switch from ShowHint.
#include "core/windows/SetRows.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class ContactScreen;
namespace ui::data {
class DbCheckBox;
}

class TfrmScreenAppear : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmScreenAppear(ContactScreen& main, QWidget* parent = nullptr);

  ui::data::DataSource* dsSettings;    // on the main window's tblSettings
  ui::data::DataSource* ds2Database;   // on the main window's tblDatabase
  QGroupBox* pnlSample;                // "SAMPLE"
  QLabel* lbllbl[6];                   // lbllbl1..6
  QLineEdit* lbldat[9];                // lbldat1..9
  QPushButton* btLabel;
  QPushButton* btData;
  QPushButton* btGrid;
  ui::data::DbCheckBox* cbShowHint;
  ui::data::DbCheckBox* cbAnimation;
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;

  void btLabelClick();
  void btDataClick();
  void btGridClick();
  void btOKClick() override;
  // The sample's captions in the label font, its edits in the data font.
  void refreshSample();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeCancelled() override;

 private:
  // Runs the font dialog on one of the main window's fonts; on OK writes it to
  // the <prefix> fields of the row. True when chosen.
  bool chooseFont(int which, const char* prefix);
  void reapply(bool showHint);
  ContactScreen& main_;
};
