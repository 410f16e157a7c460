#pragma once
// The date format dialog of the field assignment: how the dates of a source
// field are written, and from which two-digit year on they belong to the
// 1900s.
#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace obimport {

class TFrmdateform : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmdateform(QWidget* parent = nullptr);

  std::array<QRadioButton*, 12> RadioButtons{};  // RadioButton1 ... RadioButton12
  QSpinBox* SpinEdit1 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // OK
  QPushButton* BitBtn2 = nullptr;  // Cancel

  // The date code of the button clicked last ("yyyymmdd", code 2, until one is).
  int chosenCode() const { return chosenCode_; }

  // OK: the pivot (date code 0) becomes the spin edit's value.
  void BitBtn1Click();

  // The caption and the date code of button i (0-11).
  static QString captionOf(int i);
  static int codeOf(int i);
  // The sample shown beside it: 3 December 1999 in that format.
  static QString sampleOf(int i);

 private:
  int chosenCode_ = 2;
};

}  // namespace obimport
