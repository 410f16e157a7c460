#pragma once
// TfrmSplash: the window on the screen while the program starts. It shows a
// picture above the panel pnlSafe, which carries the progress line (the
// loading text, then the daily safe copy's texts). It lives from the first
// step of start-up until the main window's first show frees it.
#include <QDialog>

class QLabel;

class TfrmSplash : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSplash(QWidget* parent = nullptr);
  ~TfrmSplash() override;

  QLabel* Image1;
  QLabel* pnlSafe;

  // Puts a progress text into pnlSafe and paints the window at once.
  void setProgressText(const QString& text);

  // Sets the loading text.
  void FormShow();

 signals:
  // A progress text was put into pnlSafe.
  void progressTextChanged(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
};

// The program's splash window while it exists, else nullptr.
extern TfrmSplash* frmSplash;
