#pragma once
// TfrmLetterDirectory ("Letter directory for %s database."): the current
// logical database's form folder (DATABASE.DB FormPath) and generated-letter
// folder (LetterPath). OK stores both without a trailing "/" (the root "/"
// keeps it), cleans FILES.DB Path the same way for every logical database,
// offers to create a missing folder with its parents, and then says what is
// still wrong (a blank folder, a relative one). The folders are stored
// whatever was reported.
#include "core/windows/SetRows.h"

#include <QString>

class QToolButton;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DbEdit;
}

namespace ltrdirs {

// The folder without its trailing "/" (all of them), except the root "/".
QString WithoutTrailingSlash(const QString& folder);
// Every FILES.DB row whose Path ends in "/" loses it (WithoutTrailingSlash).
// A row whose cleaned key another row already holds is left as it is.
// Returns the number of rows changed; engine errors are raised.
int CleanFormRowPaths(dbe::Cursor& files);
// A part of the folder between two "/" is longer than 8 characters.
bool HasLongFolderPart(const QString& folder);
// What makes the pair of folders unusable for letters, FormPath first (a
// blank one, a relative one); the LETTERS folder is looked at only when the
// FORMS folder passes. Empty when both pass.
QString FolderProblem(const QString& formPath, const QString& letterPath);

}  // namespace ltrdirs

class TfrmLetterDirectory : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmLetterDirectory(QWidget* parent = nullptr);

  ui::data::DataSource* dsDatabase;   // bound by the caller to the main window's tblDatabase
  ui::data::DbEdit* edForms;          // FormPath
  ui::data::DbEdit* edLetters;        // LetterPath
  QToolButton* sbForm;
  QToolButton* sbLetter;

  void sbFormClick();
  void sbLetterClick();
  void btOKClick() override;

 private:
  void chooseFolder(ui::data::DbEdit* edit, const char* field, const QString& caption);
  // The backslash, long-part and create steps for one folder.
  void checkFolder(const QString& folder, bool forms);
};
