#pragma once
// The counting window: counts the records of the import source, showing the
// running count, and lets the count be cancelled.
#include <QDialog>

class QLabel;
class QFrame;
class QPushButton;

namespace obimport {

class TfrmCount : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCount(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label2 = nullptr;  // the running count
  QPushButton* CancelBtn = nullptr;

  // Counts the source's records into RecordTotal (0 when cancelled), reading
  // apart from the import: the source and the record on show stay as they are.
  void doit();

  void FormCreate();
  void FormShow();
  void FormClose();
  void CancelBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool counted_ = false;
};

}  // namespace obimport
