#pragma once
// TfrmAbort: the small window that lets the user stop a long loop. It lives
// for the whole run, reached through `frmAbort`.
//
// A long loop
//   1. sets Panel1's text to its starting text and shows the window (showing
//      clears the abort flag),
//   2. on each step (or every tenth) writes its progress into Panel1 and lets
//      pending events run, so a click on Abort can arrive,
//   3. leaves when abortRequested() is true,
//   4. hides the window, finished or stopped.
// The Abort button only sets the flag; hiding the window leaves it as it is,
// so the loop's owner can still read it. The flag is the program's one abort
// flag of long loops (ui::abortRequested).
//
// The user cannot close the window (no title-bar buttons; Escape and close
// requests are ignored); only the loop's owner hides it.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbort : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbort(QWidget* parent = nullptr);

  QLabel* Panel1;  // progress text
  QPushButton* btAbort;

  static bool abortRequested();
  static void setAbortRequested(bool requested);

  void FormShow();
  void btAbortClick();

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

// The program's abort window, made at start-up after the main window.
extern TfrmAbort* frmAbort;

// frmAbort, or one window of the caller's own where start-up made none.
TfrmAbort* AbortWindow(QWidget* owner);
