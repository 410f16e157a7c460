#pragma once
// TfrmInsertLine, "Insert a comment line": asks the mailing labels window for
// a comment line and where on the label it goes. The comment and its place
// are kept in [Labels] of the settings file from one run to the next.
#include <QDialog>

class QComboBox;
class QLineEdit;

class TfrmInsertLine : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmInsertLine(QWidget* parent = nullptr);

  QLineEdit* Edit1;     // at most 80 characters; double click: the quick pick
  QComboBox* cbWhere;   // the seven comment positions
  // Set from cbWhere by OK.
  int commentPosition = 0;

  void FormShow();
  void Edit1DblClick();
  void btOKClick();
  void FormClose();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  bool shown_ = false;
};
