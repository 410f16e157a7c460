#pragma once
// Choosing one of several events of a calendar slot: the slot's events, one
// line each, the first selected when the window shows.
#include <QDialog>

class QListWidget;
class QPushButton;
class QShowEvent;

class TfrmCalPickFromMultiple : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCalPickFromMultiple(QWidget* parent = nullptr);

  QListWidget* ListBox1;
  QPushButton* btOK;
  QPushButton* btCancel;

 public slots:
  void FormShow();
  void ListBox1DblClick();

 protected:
  void showEvent(QShowEvent* event) override;
};
