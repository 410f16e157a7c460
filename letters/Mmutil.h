#pragma once
// The catalogue of form letters. The form letters of a logical database are
// files in its form folder, each listed in FILES.DB (key Path, Name) with a
// description. TfrmMMutil ("Add/Delete/Edit form files"), opened from the
// mail-merge window on its FILES.DB cursor filtered to the form folder, adds,
// copies, renames, deletes, imports and edits them, keeping file and row in
// step: the file is changed first and the row only when that worked, so a
// failed copy or rename leaves both as they were. Each change of a file and
// its row is recorded in the data folder first (core/OpRecord.h): a program
// stopped between the two leaves the next start what it needs to bring the
// row in line with the file, and say so.
//
// A row names a file only inside the form folder: every operation acts on
// the form folder joined with the row's Name, and only when that Name is a
// plain file name (no folder part); any other row is refused with a message
// and nothing outside the folder is touched.
#include "core/Interrupted.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbEdit;
class DbNavigator;
}  // namespace ui::data

namespace mmutil {

// A file name without any folder part: not empty, not "." or "..", and
// without "/", "\" or NUL.
bool IsPlainFileName(const QString& name);
// The form file a row names: `folder` joined with `name` when the name is
// plain, else empty.
QString FormFileOf(const QString& folder, const QString& name);
// Both name the same folder, compared upper-cased (as the catalogue's
// filter compares FILES.DB Path with the form folder).
bool SameFolder(const QString& a, const QString& b);
// Shows only the rows of `files` whose Path is the folder (SameFolder).
void FilterToFolder(dbe::Cursor& files, const QString& folder);
// True when a directory entry other than a folder has that name; gives its
// last-write date-time and size in bytes.
bool FileDateAndSize(const QString& file, QDateTime& when, qint64& size);
// Renames the form `name` of the form folder `folder` to `newName` in that
// folder, opened once (sys::OpenFolder's link rule): never over anything that
// has the new name (a file, a folder, a link, even a dangling one), never by
// a copy. False with errno set (EEXIST when the new name is taken) and the
// reason in `why` when it could not be done.
bool RenameForm(const QString& folder, const QString& name, const QString& newName, QString* why = nullptr);
// Inserts and posts a FILES.DB row. Engine errors are raised; the cursor is
// then back in browse mode.
void AddFormRow(dbe::Cursor& files, const QString& folder, const QString& name, int kind,
                const QString& description, const QDateTime& created);

// A rename keeps a record of this kind in the data folder (core/OpRecord.h)
// from before the file is renamed until its row has the new name.
inline constexpr const char* kRenameRecordKind = "formrename";
// The start's routine for a rename that was cut short: when the file has
// its new name and its row still the old one, the row takes the new name
// (and description) and the start says so; otherwise nothing was renamed
// and nothing is said.
interrupted::Outcome FinishInterruptedRename(const oprecord::Record& record, const QString& dataDir);

// Add, Copy and Import keep a record of this kind from before the new form's
// file is made until its row is posted.
inline constexpr const char* kAddRecordKind = "formadd";
// The start's routine for an addition that was cut short: a file made under
// the new name that no row lists is listed (with the record's description
// and kind), and the start says so; when no file was made, or the row was
// posted, nothing is said.
interrupted::Outcome FinishInterruptedAdd(const oprecord::Record& record, const QString& dataDir);

// Delete keeps a record of this kind from before the form's file is removed
// until its row is deleted.
inline constexpr const char* kDeleteRecordKind = "formdelete";
// The start's routine for a deletion that was cut short: a row whose file
// was removed is deleted too, and the start says so; a form whose file is
// still there was not deleted, and nothing is said.
interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir);

}  // namespace mmutil

class TfrmMMutil : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMMutil(QWidget* parent = nullptr);
  ~TfrmMMutil() override;

  // ---- set by the caller ----
  QString formExt;    // ".frm" or ".rtf"
  QString formPath;   // the form folder
  // Pointed by the caller at its FILES.DB cursor (filtered to the folder).
  ui::data::DataSource* dsFiles;

  ui::data::DbNavigator* Nav1;
  QPushButton *btAdd, *btCopy, *btRename, *btDelete, *btImport, *btEdit, *btSave, *btCancel, *btRebuild, *btHelp,
      *btExit;
  ui::data::DbEdit *edDescription, *edName, *edDateCreated, *edTimeCreated;
  QLineEdit *edDateChanged, *edTimeChanged, *edSize, *edPathname;
  QLabel* pnlNotFound;

  // Shows TfrmNewFilename with that caption, the presets and this window's
  // form extension and folder; true when it closed with OK.
  bool GetFormFileName(const QString& title, const QString& name, const QString& description, QString& newName,
                       QString& newDescription);

  void btAddClick();
  void btCopyClick();
  void btRenameClick();
  void btDeleteClick();
  void btImportClick();
  void btEditClick();
  void btSaveClick();
  void btCancelClick();
  void btRebuildClick();
  void btExitClick();
  // Escape and the title bar's close take Close's path.
  void reject() override;
  // Button states and the current file's details.
  void UpdateControls();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  dbe::Cursor* files() const;
  bool hasRows() const;
  QString currentName() const;
  QString currentDescription() const;
  // Copies `source` to `name` + the form extension in the form folder and
  // lists it (Kind 1); gives the new file, or empty after saying what failed
  // (a row that cannot be added takes its copy with it).
  QString copyIntoFolder(const QString& source, const QString& name, const QString& description);
  // Writes the record of adding the form `file` (mmutil::kAddRecordKind);
  // false after saying why nothing was added.
  bool beginAdd(dbe::Cursor& c, const QString& file, int kind, const QString& description, oprecord::Record& record);
  // Lists the form `file` whose file was just made, and finishes its
  // record. When no row can be posted the file goes again (a full disk,
  // say), unless the catalogue lists a form of that name already (another
  // user's, added meanwhile): that entry and the file stay. Says what
  // happened; true when listed.
  bool listNewForm(dbe::Cursor& c, const QString& file, int kind, const QString& description,
                   const oprecord::Record& record);
  // Posts (save) or cancels the row being edited.
  void finishEdit(bool save);
  // The current row's file; empty (after the refusal message) when its Name
  // is not a plain file name.
  QString currentFile(bool refuse);
};
