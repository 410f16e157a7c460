#pragma once
// The random dialog of the accept-records window: accept a random percentage
// of the source records, or X records at random once the records are counted.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace obimport {

class TfrmRandom : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRandom(QWidget* parent = nullptr);

  QLabel* Label3 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* lblCount = nullptr;
  QPushButton* BtCount = nullptr;
  QRadioButton* rbRandomPct = nullptr;
  QSpinBox* SEPercent = nullptr;
  QRadioButton* rbAcceptX = nullptr;
  QLabel* Label2 = nullptr;
  QSpinBox* SEx = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* btHelp = nullptr;

  void btCountClick();
  void OKBtnClick();
  void rbRandomPctClick();
  void rbAcceptXClick();
  void CancelBtnClick();
  void btHelpClick();

 signals:
  // The help topic of a context, for the program's help window.
  void helpRequested(int context);
};

}  // namespace obimport
