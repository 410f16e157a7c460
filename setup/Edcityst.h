#pragma once
// TfrmEditCityStateZip ("Edit %s/%s/%s fields" with the city, state and zip
// labels): the editor of the city/state/zip quick list CITIES.DB, on the
// main window's own tblCities. Add, change and delete single rows, or empty
// the whole table ("D&elete All"), which also packs it and closes the editor.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class ContactScreen;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbEdit;
class DbNavigator;
}  // namespace ui::data

namespace edcityst {

// "Edit %s/%s/%s fields" with the three labels.
QString EditorCaption(const QString& city, const QString& state, const QString& zip);
// The engine's reason of a failed post as the editor shows it: the duplicate
// message for a key violation, else the reason itself.
QString SaveFailureText(const std::exception& e);
// Empties CITIES.DB behind `cities` (closed first, opened again shared at
// the end) and packs it. Returns the pack's failure text ("" on success); the
// table is empty in both cases. An engine error before the pack is thrown.
QString DeleteAllCities(dbe::Cursor& cities);

// The main window's "&Add/Del/Edit" of the city look-up: the editor on its
// tblCities, modally, with the owner's hints.
void ShowCityEditor(ContactScreen& main, QWidget* owner);

}  // namespace edcityst

class TfrmEditCityStateZip : public QDialog {
  Q_OBJECT
 public:
  // `settingsRow` (may be null) gives the labels.
  explicit TfrmEditCityStateZip(const dbe::Cursor* settingsRow, QWidget* parent = nullptr);

  ui::data::DataSource* dsCities;   // bound by the caller to the main window's tblCities
  ui::data::DbEdit *DBEdit1, *DBEdit2, *DBEdit3, *DBEdit4;   // City, State, Zip, Country
  QLabel *lblCity, *lblState, *lblZip, *lblCountry;
  ui::data::DbNavigator* Nav1;
  QPushButton *btAdd, *btDelete, *btSave, *btCancel1, *btEmpty, *btExit;

  void btAddClick();
  void btDeleteClick();
  void btSaveClick();
  void btCancel1Click();
  void btEmptyClick();
  void updateButtons();
  // Close, Escape and the title bar: a row being edited is cancelled first,
  // after "Really cancel changes?" (No keeps the editor open).
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool editing() const;
  const dbe::Cursor* settings_;
};
