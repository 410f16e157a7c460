#pragma once
// The import wizard's choice between assigning the fields by hand and using
// a saved import specification (.IMP) file; and, after the assignment, the
// offer to save the assignment as one.
#include <QDialog>

class QLabel;
class QPushButton;

namespace obimport {

class TfrmAdvanced : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAdvanced(QWidget* parent = nullptr);

  QPushButton* btStart = nullptr;   // "S&tart assigning fields"
  QPushButton* btSelect = nullptr;  // "&Select an *.IMP file"
  QPushButton* btHelp = nullptr;

  // Asks for the .IMP file: SpecFilePath becomes the file picked, or empty.
  void btSelectClick();
  void btHelpClick();
};

class TFrmSaveImp : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmSaveImp(QWidget* parent = nullptr);

  QPushButton* btAccept = nullptr;  // "&Start accepting records"
  QPushButton* btSave = nullptr;    // "S&ave this configuration"
  QPushButton* btHelp = nullptr;

  // Asks for the name of the .IMP file, written when the import ends:
  // SpecFilePath becomes the name chosen.
  void btSaveClick();
  void btHelpClick();
};

// Where the save dialog starts: the program folder's "import" folder when
// there is one, else the program folder.
QString SpecFileFolder();

}  // namespace obimport
