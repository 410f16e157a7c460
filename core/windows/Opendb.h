#pragma once
// TfrmSelectDatabase: lists the logical databases (DATABASE.DB) with the
// number of contacts of each and lets the user pick one. The caller creates
// it, runs it modally and, when it closes with OK, reads SelectedDB.
//
// The grid's column choice is kept in the per-user store under "OpenDB" /
// "grid". A character typed anywhere in the window moves to the first
// database whose name is at or after it.
#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe
namespace ui::data {
class DataSource;
class DbGrid;
}  // namespace ui::data

class TfrmSelectDatabase : public QDialog {
  Q_OBJECT

 public:
  // The tables are those of `db`, by default the data folder of alias OMBRX.
  explicit TfrmSelectDatabase(QWidget* parent = nullptr, dbe::Database* db = nullptr);
  ~TfrmSelectDatabase() override;

  // Out: DB of the chosen row; empty unless the user confirmed a row.
  QString SelectedDB;

  std::unique_ptr<dbe::Cursor> tblDB;        // DATABASE.DB, with the calculated Count
  std::unique_ptr<dbe::Cursor> tblContact;   // CONTACT.DB on LastFirst, for the counts
  ui::data::DataSource* dsDB;
  ui::data::DbGrid* DBGrid1;
  QLabel* Label1;
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btHelp;

  void FormShow();
  void btOKClick();
  // Moves to the nearest database at or after the typed character.
  void typedCharacter(QChar ch);
  // Contacts whose DB is `name` (the index compares without regard to case).
  int contactCount(const QString& name);

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool shown_ = false;
};
