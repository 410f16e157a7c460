#pragma once
// TfrmDBNotFound: asks for the data folder when the alias's folder lacks one
// of the core table files. The caller sets DataFolder, runs the dialog
// modally and, when it closes with OK, reads the chosen folder back from
// DataFolder.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfrmDBNotFound : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDBNotFound(QWidget* parent = nullptr);

  // In: the folder shown when the dialog opens. Out (on OK): the folder
  // typed or browsed, without a trailing "/".
  QString DataFolder;

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Edit1;
  QToolButton* SpeedButton1;   // Browse
  QPushButton* btOK;
  QPushButton* btCancel;

  void FormShow();
  // Browse: picks the contact table file and puts its folder into Edit1.
  void SpeedButton1Click();
  // Closes with OK when the folder in Edit1 holds the contact table;
  // otherwise says so and stays open.
  void btOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
