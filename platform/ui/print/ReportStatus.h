#pragma once
// The "Print status" window every report shows while it runs: it runs the
// report once when shown, Cancel (or Escape, or the title bar) asks the run to
// stop, and at the end the button becomes OK under the last status line.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace ui::print {

class ReportStatusDialog : public QDialog {
  Q_OBJECT
 public:
  // `firstLine` is the label's text before the report starts; `separator`
  // stands between the last status line and the closing text.
  ReportStatusDialog(const QString& firstLine, int minWidth, QString separator, QWidget* parent);

  QLabel* Label1;
  QPushButton* btCancel;

  bool aborted() const { return aborted_; }
  void runReport();   // once

 protected:
  // The report itself: false when it was stopped. `closingText`, when set,
  // replaces "Report Completed!" (a saved file's name, say).
  virtual bool runBody(QString& closingText) = 0;
  // For the report's page callback: shows "Printing Page N", lets messages
  // run and answers whether to go on.
  bool keepGoing(int page);
  // The same with a status text of the report's own.
  bool keepGoing(const QString& status);
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void finishStatus(const QString& closingText);
  QString separator_;
  bool running_ = false, ran_ = false, aborted_ = false;
};

}  // namespace ui::print
