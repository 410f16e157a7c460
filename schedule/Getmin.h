#pragma once
// The duration picker: a number of minutes from 0 to 720, picked from a list
// of common lengths or stepped by a minute or an hour.
#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;
class SpinButton;

class TfrmGetMinutes : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGetMinutes(QWidget* parent = nullptr);

  // In and out: the minutes shown when the window opens; read it back on OK.
  int minutes = 0;

  QListWidget* ListBox1;
  QLineEdit* Edit1;
  SpinButton* SpinButton1;
  SpinButton* SpinButton2;
  QPushButton* btOK;
  QPushButton* btCancel;

 public slots:
  void FormShow();
  void ListBox1Click();
  void ListBox1DblClick();
  void SpinButton1UpClick();
  void SpinButton1DownClick();
  void SpinButton2UpClick();
  void SpinButton2DownClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void stepTo(int value);
};
