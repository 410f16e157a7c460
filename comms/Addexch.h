#pragma once
// One exchange of the exchange list, added or modified: three characters,
// two digits and a digit or the wildcard "?" ("77?" stands for 770-779),
// local or special. The dialog works on the row of its data source's cursor
// (EXCHANGE.DB): adding inserts a new row, special at first; modifying edits
// the current one. OK posts; a blank or incomplete exchange, or one already
// in the list, keeps the dialog open with its message. Cancel, or any other
// way out, drops the row's edit.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
namespace ui::data {
class DataSource;
}

class TfrmAddExchange : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAddExchange(QWidget* parent = nullptr);

  // ---- inputs ----
  bool adding = false;
  ui::data::DataSource* dsExchange = nullptr;

  QLineEdit* exchange;
  QRadioButton *rbLocal, *rbSpecial;
  QPushButton *btOK, *btCancel, *btHelp;

  void FormShow();
  void exchangeExit();
  void btOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void setSpecial(bool special);
};
