#pragma once
// TfrmSplash: the window on the screen while the program starts. It shows a
// picture above the panel pnlSafe, which carries the progress line (the
// loading text, then the daily safe copy's texts). It lives from the first
// step of start-up until the main window's first show frees it, and hides
// while any other window of the start-up is shown.
#include <QDialog>
#include <QPointer>
#include <QList>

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
  // Steps aside while another window of the start-up is up (a message box,
  // the data-folder dialog, the first-run setup), so it never covers a window
  // that asks something; comes back when the last of them is gone.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<QPointer<QWidget>> askers_;
  bool loadingShown_ = false;
};

// The program's splash window while it exists, else nullptr.
extern TfrmSplash* frmSplash;
