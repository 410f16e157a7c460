#pragma once
// TfrmQMarkAll: asks, before a window marks every contact it found, whether
// the marks already set are cleared first or kept. The dialog only gives the
// choice; the caller marks.
//
//   TfrmQMarkAll ask(this);
//   ask.setWindowTitle(...);            // optional caption of the caller's own
//   if (ask.exec() != QDialog::Accepted) return;   // Cancel: mark nothing
//   const bool clear = ask.ClearMarks == 1;
#include <QDialog>

class QPushButton;
class QRadioButton;

class TfrmQMarkAll : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmQMarkAll(QWidget* parent = nullptr);

  // 1: clear every previous mark before marking; 0: keep them. Set to 0
  // whenever the dialog is shown.
  unsigned char ClearMarks = 0;

  QRadioButton* rbMarkClear;
  QRadioButton* rbMarkAdd;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void OKBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
