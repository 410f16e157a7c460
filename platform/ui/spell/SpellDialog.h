#pragma once
// The modal spell check of a memo: each word the checker does not know is
// selected in the memo and shown with up to 10 suggestions; Change, Change
// all, Ignore, Ignore all, Add (to the user's word list) and Cancel. The
// check ends with OK when every word has been passed, Cancel when the user
// cancels; changes made before a cancel stay in the memo.
#include <QDialog>
#include <QMap>
#include <QSet>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextCursor;
class QTextDocument;
class QTextEdit;

namespace ui::data {
class DataSource;
}

namespace ui::spell {

class SpellChecker;

class SpellDialog : public QDialog {
  Q_OBJECT
 public:
  SpellDialog(QPlainTextEdit* memo, SpellChecker& checker, QWidget* parent = nullptr);
  // The check of a rich-text editor; words for which `skip`(start, length)
  // is true (protected parts) are passed over.
  SpellDialog(QTextEdit* editor, SpellChecker& checker, QWidget* parent = nullptr,
              std::function<bool(int start, int length)> skip = nullptr);

  // Moves to the next unknown word; false when there is none (the dialog
  // is then done with OK).
  bool findNext();

  QLabel* lblWord;
  QLineEdit* edChange;
  QListWidget* lbSuggestions;
  QPushButton *btChange, *btChangeAll, *btIgnore, *btIgnoreAll, *btAdd, *btCancel;

  void btChangeClick();
  void btChangeAllClick();
  void btIgnoreClick();
  void btIgnoreAllClick();
  void btAddClick();

 private:
  void replaceCurrent(const QString& with);
  void build();
  QTextDocument* doc_;
  std::function<void(const QTextCursor&)> select_;
  std::function<bool(int, int)> skip_;
  SpellChecker& checker_;
  int pos_ = 0;                        // where the search goes on
  int start_ = -1, length_ = 0;        // the word shown
  QString word_;
  QSet<QString> ignored_;
  QMap<QString, QString> changeAll_;
};

// Runs the check on a memo with the program's checker; QDialog::Accepted
// (OK) or QDialog::Rejected (Cancel). A memo without unknown words gives OK
// without showing the dialog.
int SpellCheckMemo(QPlainTextEdit* memo, QWidget* parent = nullptr);
// The same on a rich-text editor, passing over the words `skip` names.
int SpellCheckText(QTextEdit* editor, std::function<bool(int start, int length)> skip = nullptr,
                   QWidget* parent = nullptr);

// The check of a memo bound to the row of `ds`: a row not being edited is
// put into edit first; when the check ends with OK that edit is posted with
// `post`, otherwise it is cancelled without the cursor's before-cancel
// question. An edit begun before the check stays open either way. Gives the
// check's result; `check` defaults to SpellCheckMemo.
int SpellCheckRecord(ui::data::DataSource& ds, QPlainTextEdit* memo, const std::function<void()>& post,
                     QWidget* parent = nullptr,
                     const std::function<int(QPlainTextEdit*, QWidget*)>& check = nullptr);

}  // namespace ui::spell
