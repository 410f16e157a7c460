#pragma once
// TfrmContactList: the contacts of the current logical database in one
// editable grid, under the main window's index and contact filter, with the
// column layout the logical database keeps (DATABASE.DB GridContact1-3).
// From it the user goes to a contact, rearranges the columns, re-formats
// every listed contact's mailing address, deletes contacts (Ctrl+Delete) and
// prints the list as plain text. The list works on a cursor of its own; the
// main window's cursor follows the list's row when the list closes.
//
// Deleting a contact deletes its events first (and, when chosen, the letter
// files of its letters inside the letter folder); a contact whose events
// could not all be deleted is kept.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QPushButton;
class QSpinBox;
class QLabel;
class TfrmMain;
struct filterstruct;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbGrid;
}  // namespace ui::data

namespace contlist {

// The columns shown without a stored layout, with their widths in characters.
struct DefaultColumn {
  const char* field;
  int width;
};
QList<DefaultColumn> DefaultColumns();
// Puts the default columns first, in their order and widths; every other
// field is hidden.
void ApplyDefaultColumns(dbe::Cursor& table);
// One printed line: each cell left-aligned and padded to its column's pixel
// width div 5 characters, then a blank; a longer text is not cut.
QString ListPrintLine(const QStringList& cells, const QList<int>& pixelWidths);

}  // namespace contlist

class TfrmContactList : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmContactList(TfrmMain& main, QWidget* parent = nullptr);
  ~TfrmContactList() override;

  std::unique_ptr<dbe::Cursor> tblContact;
  ui::data::DataSource* dsContact;
  ui::data::DbGrid* grid;
  QPushButton *btPrint, *btUpdate, *btGotoContact, *btArrange, *btClose;

  bool updatingAddresses = false;
  bool reformatting = false;
  int printColumns = 0;

  void FormShow();
  void FormClose();
  void btGotoContactClick();
  void btArrangeClick();
  void btUpdateClick();
  void btPrintClick();
  // Ctrl+Delete in the grid.
  void deleteContact();
  // Renders the current row's mailing address into MailAddr (the row in edit).
  void MakeAddress1(bool askFormat);

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing stores the layout and moves the main window first.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void prepareFilter();
  TfrmMain& main_;
  std::unique_ptr<filterstruct> filter_;
  bool shown_ = false;
  bool closed_ = false;
  bool gotoWithMessages_ = false;
};

// TfrmContListPrint, "Number of columns to print".
class TfrmContListPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmContListPrint(int columnCount, QWidget* parent = nullptr);
  QLabel* Label1;
  QSpinBox* SpinEdit1;
  QPushButton *btOK, *btCancel;
};

// View > Contact List.
void ContactList1Click(TfrmMain& main);
