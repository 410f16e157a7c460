#pragma once
// TfrmColumnOrder, "Rearrange Column Order": the visible fields of a table
// cursor, one line each (the field name, a tab, the caption when it differs),
// moved with Move Up / Move Down or by dragging. OK gives line i's field
// position i among the cursor's fields.
#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
namespace dbe {
class Cursor;
}

class TfrmColumnOrder : public QDialog {
  Q_OBJECT
 public:
  // `captionOf` gives a field's caption; the dialog changes the cursor's
  // field order only on OK.
  TfrmColumnOrder(dbe::Cursor& table, const std::function<QString(const QString&)>& captionOf,
                  QWidget* parent = nullptr);

  QListWidget* ListBox1;
  QLabel* Label1;   // hidden
  QPushButton *btUp, *btDown, *btOK, *btCancel;

  // The field names in the order the lines stand.
  QStringList fieldOrder() const;
  void btUpClick();
  void btDownClick();
  void btOKClick();

 private:
  dbe::Cursor& table_;
};

// Gives field i of `order` position i among the cursor's fields.
void ApplyColumnOrder(dbe::Cursor& table, const QStringList& order);
