#pragma once
// TfrmNewFilename: asks for the name (without extension) and description of a
// form letter for the catalogue of form letters. The caller fills the four
// public fields, changes the caption, shows it modally and reads back the
// name and description after OK.
//
// OK checks, in order, that the name holds no period, that it is made of
// ASCII letters and digits only, and that the form folder holds no file of
// that name with the form extension (found without regard to case); a failing
// check says why, keeps the dialog open and puts the focus on the name.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace mmnewfil {

// Not empty, not blank, and every character an ASCII letter or digit.
bool IsValidFormFileName(const QString& text);
// The text of the first check the name fails, or empty when it passes them
// all.
QString FormFileNameProblem(const QString& name, const QString& formExt, const QString& formPath);

}  // namespace mmnewfil

class TfrmNewFilename : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNewFilename(QWidget* parent = nullptr);

  // ---- set by the caller ----
  QString formExt;    // ".frm" or ".rtf"
  QString formPath;   // the form folder
  // ---- set by the caller, read back after OK ----
  QString fileName;
  QString description;

  QLineEdit* edFilename;
  QLineEdit* edDescription;
  QPushButton* btOK;
  QPushButton* btCancel;

  void btOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
