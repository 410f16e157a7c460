#pragma once
// Tfrmprogress: the progress of a backup or restore step (the current file
// and the whole run) with an Abort button. Made once per program, shown
// modeless by each step with its own caption and hidden when the step ends.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class Tfrmprogress : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrmprogress(QWidget* parent = nullptr);

  QLabel* Label2;
  QLabel* minorlabel;
  QProgressBar* minor;
  QLabel* Label1;
  QProgressBar* major;
  QPushButton* BitBtn1;   // Abort

  // Shows the window with the step's caption and the gauges at 0.
  void start(const QString& caption);
  // The library's reports: they update the window, let pending events run
  // (so Abort can be clicked) and answer false once an abort was asked for.
  bool majorReport(int percent);
  bool minorReport(const QString& file, int percent);

  // Abort: warns that the archive will be unusable, then asks the running
  // step to stop at its next report.
  void BitBtn1Click();

 protected:
  void reject() override;
};
