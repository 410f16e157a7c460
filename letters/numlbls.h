#pragma once
// TfrmNumLabels, "How many labels of the same contact?": the number of labels
// of one contact to print, kept in [Labels] "Num" of the settings file.
#include <QDialog>

class QLabel;
class QSpinBox;

class TfrmNumLabels : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNumLabels(QWidget* parent = nullptr);

  QLabel *lblFormat, *lblsPerSheet;
  QSpinBox* num;

  void FormClose();

 protected:
  void done(int result) override;
};
