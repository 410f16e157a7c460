#pragma once
// TfrmSelectIndex: picks the order of the main window's contacts among the
// indexes of CONTACT.DB (never LastFirstname, which is not limited to one
// logical database). OK sets the index on the contact cursor the caller
// hands over (the main window's tblContact); the caller then ranges it on
// the current database again and refreshes.
//
// Hand-over: contactTable (tblContact, may be null: the choice is then only
// read back from SelectedIndex), databaseRow (tblDatabase, for captions in
// the add dialog), refreshContacts (called after the index maintenance
// window closes: the main window refreshes its contact cursor).
#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

class TfrmSelectIndex : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSelectIndex(dbe::Cursor* contactTable, QWidget* parent = nullptr, dbe::Database* db = nullptr);

  const dbe::Cursor* databaseRow = nullptr;
  std::function<void()> refreshContacts;
  // Out: the index chosen with OK.
  QString SelectedIndex;

  QListWidget* ListBox1;
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btEdit;
  QPushButton* btHelp;

  void FormShow();
  void btOKClick();
  void btEditClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  dbe::Cursor* contactTable_;
  dbe::Database& db_;
  bool shown_ = false;
};
