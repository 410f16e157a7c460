#pragma once
// TfrmDeleteEvent ("Delete events"): asks the history window whether to
// delete the selected event or all displayed events, and whether the letter
// files of deleted letter events go too. Deleting all asks "Really delete
// %s?" first; any answer but Yes cancels.
#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace delevent {
// The page word: "event", "call", "letter", "meeting", "to-do".
QString PageWord(int page);
}  // namespace delevent

class TfrmDeleteEvent : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDeleteEvent(QWidget* parent = nullptr);

  // The history page that asks (history::Page).
  int fromPage = 0;

  QRadioButton *rbDeleteOne, *rbDeleteAll;
  QFrame *Panel1, *Panel2;
  QLabel *Label1, *Label2, *Label3;   // the event, its contact, the displayed events
  QCheckBox* cbLetters;
  QPushButton *btOK, *btCancel, *btHelp;

  void FormShow();
  void rbDeleteOneClick();
  void btOKClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool selectedIsLetter() const;
};
