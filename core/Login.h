#pragma once
// TfrmLogin: the start-up checks of the data folder. The form is never shown;
// it carries the contact table used for the open test, which stays open until
// the form is freed.
//
// The checks: the alias OMBRX exists (it is created on the `data` folder of
// the program folder when missing) and its folder holds the core table files
// (else the data-folder dialog asks for the folder and the alias is pointed
// there); then CONTACT.DB is there and opens. Every change to the alias is
// saved in the engine configuration at once, so the companion programs see it.
#include <QDialog>

#include <memory>

class QLabel;

namespace dbe {
class Cursor;
}

class TfrmLogin : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmLogin(QWidget* parent = nullptr);
  ~TfrmLogin() override;

  QLabel* Label1;
  // CONTACT.DB of alias OMBRX once isContactTableOK opened it.
  std::unique_ptr<dbe::Cursor> tblContact;

  // The first pass of checks, run right after the form is made:
  // isOMBRXAliasOK, then (only when it succeeded) isContactTableOK. False
  // when the program must end.
  bool FormCreate();

  // Creates or re-points the alias; true when it ends up with a folder. May
  // open the data-folder dialog; false when the user cancelled it. Raises
  // dbe::Error when the engine configuration cannot be read or saved.
  bool isOMBRXAliasOK();
  // True when CONTACT.DB is in the alias folder and opens (shared); says what
  // is wrong otherwise. A missing LATLONG.DB is reported and not held against it.
  bool isContactTableOK();

  // The folder the alias gets when it does not exist: `data` in the program folder.
  static QString defaultDataFolder();
};
