#pragma once
// TfrmMMRebuild ("Rebuild list of form files") brings the catalogue of form
// letters back in line with the form folder after files were copied or
// deleted outside the program: it deletes the rows of this folder whose file
// is missing, and adds a row for each "*.frm" file of the folder that has
// none. It works on its own FILES.DB cursor, filtered to the form folder, so
// rows of other folders are never touched.
//
// A row's file is the form folder joined with its Name; a Name that is not a
// plain file name names no file of the folder and counts as missing (its
// reference is deleted; nothing on disk is touched).
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbGrid;
}  // namespace ui::data

namespace mmrebld {

// Deletes the rows of `files` (filtered to the folder) whose file is missing
// and returns how many; the cursor goes back to the row it stood on when
// that row is still there.
int DeleteMissingReferences(dbe::Cursor& files, const QString& folder);
// The "*.frm" files of the folder (matched without regard to case) that no
// row of `files` names (names compared upper-cased). A file name of 13 or
// more characters cannot be listed: it is passed to `longName` and counts as
// listed.
QStringList NewFormFiles(dbe::Cursor& files, const QString& folder, const std::function<void(const QString&)>& longName);

}  // namespace mmrebld

class TfrmMMRebuild : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMMRebuild(QWidget* parent = nullptr);
  ~TfrmMMRebuild() override;

  // The form folder; empty: the current logical database's FormPath.
  QString formPath;

  QLabel* lblPath;
  QPushButton* btDelete;
  QPushButton* btAdd;
  QPushButton* btClose;
  ui::data::DbGrid* DBGrid1;
  std::unique_ptr<dbe::Cursor> tblFiles;
  ui::data::DataSource* dsFiles;

  void btDeleteClick();
  void btAddClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString folder() const;
};
