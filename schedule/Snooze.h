#pragma once
// The snooze dialog: how long to put an alarm off. On OK either
// snoozeMinutes is 5, 10, 20, 30, 60, 90 or 120 and snoozeDays 0, or
// snoozeMinutes is 0 and snoozeDays 1 ("1 day"); after Cancel both stay 0.
#include <QDialog>
#include <QList>

class QPushButton;
class QRadioButton;
class QShowEvent;

class TfrmSnooze : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSnooze(QWidget* parent = nullptr);

  // Results; both are set to 0 when the window is shown.
  int snoozeMinutes = 0;
  int snoozeDays = 0;

  // "5 minutes" ... "2 hours", then "1 day", in that order.
  QList<QRadioButton*> choices;
  QPushButton* btOK;
  QPushButton* btCancel;

 public slots:
  void FormShow();
  void btOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
