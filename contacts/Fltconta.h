#pragma once
// TfrmFilterContact, "Set contact filter": edits one saved filter of
// SELECT.DB as up to ten criterion lines (open parentheses, field, relation,
// value, close parentheses, And/Or). Opened by the filter picker on the
// table's current row (inserted for Add); OK checks the lines, writes them as
// saved lines and posts the row, Cancel cancels the row's changes.
#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
namespace dbe {
class Cursor;
}

class TfrmFilterContact : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kLines = 10;
  TfrmFilterContact(dbe::Cursor& selectTable, QWidget* parent = nullptr);

  QLineEdit* edDescript = nullptr;
  std::array<QComboBox*, kLines> cbOpen{}, cbField{}, cbRel{}, cbClose{};
  std::array<QLineEdit*, kLines> Edit{};
  std::array<QComboBox*, kLines - 1> cbAnd{};
  QCheckBox* cbPunct = nullptr;
  QCheckBox* cbCase = nullptr;
  QCheckBox* cbAdvanced = nullptr;
  QPushButton* btOK = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btHelp = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Generate description
  QPushButton* btPrint = nullptr;

  // The field list's entries, with the user's labels.
  static QStringList fieldEntries();
  // "Dat" date, "Num"/"Mon" number, "Mark" logical, "Cat" category, else text.
  enum class Kind { Text, Date, Number, Logical, Category };
  static Kind kindOfEntry(const QString& entry);
  static QStringList relationsFor(Kind kind);

  // The saved line of line n (0-based), as OK writes it.
  QString outputLine(int n) const;
  void loadfromMemo(const QString& selection);
  bool lineShown(int n) const;
  void BitBtn1Click();
  void btOKClick();

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showLine(int n);
  void hideLine(int n);
  void layOutParentheses();
  void fillRelations(int n);
  void valueEntered(int n);
  void setWhite(bool white);

  dbe::Cursor& table_;
};
