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
class TAnimated;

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
  // The page's animation plays (the main window's animation setting).
  bool animations = false;

  QRadioButton *rbDeleteOne, *rbDeleteAll;
  QFrame *Panel1, *Panel2;
  QLabel *Label1, *Label2, *Label3;   // the event, its contact, the displayed events
  QCheckBox* cbLetters;
  QPushButton *btOK, *btCancel, *btHelp;
  // One animation per kind page, on one spot; none for the All page.
  TAnimated *anPhone, *anLetter, *anHands, *anCheck;
  // The animation shown for the page (nullptr for the All page).
  TAnimated* pageAnimation() const;

  void FormShow();
  void rbDeleteOneClick();
  void btOKClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool selectedIsLetter() const;
};
