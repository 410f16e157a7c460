#pragma once
// TfrmClearCustomPage: which user tab's slots to clear. Its OK asks "Really
// clear out ...?" and gives the chosen item (0-2 one tab, 3 all tabs, 4 the
// slots of undefined fields only) in `result` only on Yes; otherwise, and on
// Cancel, `result` is -1.
#include <QDialog>

class QPushButton;
class QRadioButton;
class QGroupBox;

class TfrmClearCustomPage : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmClearCustomPage(QWidget* parent = nullptr);

  QGroupBox* rgClear;
  QRadioButton* rgItems[5];   // "Tab &1", "Tab &2", "Tab &3", "&All tabs", "&Undefined fields only"
  QPushButton* btOK;
  QPushButton* btCancel;
  int result = -1;

  // The checked item, -1 for none.
  int itemIndex() const;
  void btOKClick();
};
