#pragma once
// TfrmNewDB: creates a logical database, one new DATABASE.DB row with the
// standard labels, fonts and slots. The caller sets FirstDatabase when
// DATABASE.DB holds no row, runs it modally and, on OK, compares the current
// database before and after.
//
// Hand-over from the main window: the DATABASE.DB cursor to insert into (its
// tblDatabase), and enterDatabase, which makes a database current on the
// main window (entering it as logutil::EnterDatabase does); it is called only
// for the first database, before CurrentDB is set to the new name.
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace dbe {
class Cursor;
}

class TfrmNewDB : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNewDB(dbe::Cursor& tblDatabase, QWidget* parent = nullptr);

  // In: DATABASE.DB is empty, so OK also makes the new database current.
  // Cleared once a database has been created.
  bool FirstDatabase = false;
  std::function<void(const QString& name)> enterDatabase;

  // The name no logical database may take: every note pick list is kept
  // under this group of POPUP.DB, which deleting a database of that name
  // would empty.
  static constexpr const char* kReservedName = "CONTACT";

  QLineEdit* edName;
  QLineEdit* edDesc;
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btHelp;

  void OKBtnClick();

 private:
  // Writes the new row's fields (the cursor in insert mode).
  void writeDefaults(const QString& name, const QString& description);
  dbe::Cursor& tblDatabase_;
};
