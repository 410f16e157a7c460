#pragma once
// The target database dialog of the import wizard: lists the logical
// databases of DATABASE.DB and sets TargetDB to the one picked.
#include <QDialog>

class QLabel;
class QPushButton;
class TTabListBox;

namespace obimport {

// A list line: the name padded to 9 characters, a tab and the description.
QString DatabaseListItem(const QString& db, const QString& description);
// The name a list line stands for: the text before its tab without the
// padding, at most 20 characters.
QString DatabaseOfItem(const QString& item);

class TfrmGetDatabase : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmGetDatabase(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  TTabListBox* lbDatabase = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* btHelp = nullptr;

  // Fills the list from DATABASE.DB; false, after its message, when there is
  // no logical database (or the table cannot be read).
  bool FormShow();
  // FormShow, then the dialog modally when there is something to pick.
  int run();

  void OKBtnClick();
  void btHelpClick();
};

}  // namespace obimport
