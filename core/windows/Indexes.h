#pragma once
// TfrmIndex: lists the indexes of CONTACT.DB (all but LastFirstname, which
// the user never sees) with the fields of the selected one, adds new ones
// through TfrmNewIndex and deletes user indexes. LastFirst and
// LastFirstname cannot be deleted. Every index serves every logical
// database.
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

namespace indexes {
// The index names of CONTACT.DB in the engine's order, without LastFirstname.
QStringList ContactIndexNames(dbe::Database& db);
// The fields of an index as the dialog lists them: the "DB" parts are left
// out, except when one is the last part.
QStringList ShownIndexFields(const QString& fieldList);
// True for the two indexes the program needs.
bool IsProtectedIndex(const QString& name);
}  // namespace indexes

class TfrmIndex : public QDialog {
  Q_OBJECT

 public:
  // The tables are those of `db`, by default the data folder of alias OMBRX.
  // `databaseRow` (the main window's DATABASE.DB cursor, optional) gives the
  // user fields' captions to the add dialog.
  explicit TfrmIndex(QWidget* parent = nullptr, dbe::Database* db = nullptr,
                     const dbe::Cursor* databaseRow = nullptr);

  QListWidget* ListBox1;   // the indexes
  QListWidget* ListBox2;   // fields of the selected index
  QLabel* Label1;          // "Index is Case Sensitive"
  QLabel* lblNote;
  QPushButton* btAdd;
  QPushButton* btDelete;
  QPushButton* btClose;

  void FormShow();
  void ListBox1Click();
  void btAddClick();
  void btDeleteClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  dbe::Database& db_;
  const dbe::Cursor* databaseRow_;
  bool shown_ = false;
};
