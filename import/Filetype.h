#pragma once
// The source file type dialog of the import wizard: which kind of file the
// open dialog lists first. The source's kind itself is detected from the file.
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace obimport {

class Tfrmfiletype : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrmfiletype(QWidget* parent = nullptr);

  // The choices, in the order of the open dialog's filter entries they pick.
  enum Choice { kAll, kText, kCsv, kDBase, kParadox };

  QRadioButton* rbAll = nullptr;
  QRadioButton* rbTXT = nullptr;
  QRadioButton* RBFixed = nullptr;
  QRadioButton* rbDBF = nullptr;
  QRadioButton* rbDB = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* btHelp = nullptr;

  // The choice: the button clicked last, "Pick from all files" until then.
  Choice choice() const { return choice_; }

  void btHelpClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Choice choice_ = kAll;
};

// What a choice sets before the file is picked: the source type and the
// entry (from 1) of the open dialog's filter that lists its files.
struct SourceFileChoice {
  int sourceType;
  int filterIndex;
};
SourceFileChoice SourceFileChoiceOf(Tfrmfiletype::Choice choice);

// The open dialog's filter.
inline constexpr const char* kSourceFileFilter =
    "All files (*.*)|*.*|Text files (*.txt)|*.txt|Comma-delimited (*.csv)|*.csv|Dbase files (*.dbf)|*.dbf|"
    "Paradox files (*.db)|*.db";

}  // namespace obimport
