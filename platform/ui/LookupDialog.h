#pragma once
// The lookup dialog: a grid over a cursor's rows with an incremental search
// on the active index, a choice of index, OK and Cancel, and buttons of the
// caller's own. The grid's row is the cursor's row, so when the dialog ends
// with OK the caller reads the chosen row from the cursor.
//
// Tests answer it through the hook below: run() then gives the dialog, set
// up and initialised, to the hook instead of showing it.
#include <QDialog>
#include <QList>

#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/ui/data/CursorModel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QHBoxLayout;

namespace dbe {
class Cursor;
}

namespace ui {

namespace data {
class DataSource;
class DbGrid;
class IncrementalSearch;
}  // namespace data

class LookupDialog : public QDialog {
  Q_OBJECT
 public:
  // A dialog on `cursor` (open, positioned by the caller).
  explicit LookupDialog(dbe::Cursor& cursor, QWidget* parent = nullptr);
  ~LookupDialog() override;

  // The grid's columns (default: the cursor's fields).
  void setColumns(const QList<data::GridColumn>& columns);
  // The same from field names and widths in characters (0: the field's own).
  void setColumns(std::initializer_list<std::pair<const char*, int>> columns);
  // Shows a choice of the cursor's indexes; choosing one orders the rows by it.
  void setIndexChoice(bool on);
  // A status line "Record n of m" under the grid.
  void setStatusBar(bool on);
  // The grid's list is at most this many pixels high.
  void setMaxGridHeight(int pixels);
  // A button of the caller's, placed before OK.
  QPushButton* addUserButton(const QString& caption);
  // The field the search box searches: a field of the active index
  // (default: its first field not fixed by the cursor's range).
  void setSearchField(const QString& field);

  // Sets the index chosen in the index choice ("" the primary order); by
  // default the cursor's setIndexName. A caller whose cursor has a range
  // tied to the index sets it again here.
  std::function<void(const QString& index)> changeIndex;

  // Called once before the dialog is first shown (the caption, fonts).
  std::function<void(LookupDialog&)> onInitDialog;

  // Shows the dialog modally (or hands it to the test hook); the result code.
  int run();

  dbe::Cursor& cursor() const { return cursor_; }

  data::DataSource* dataSource;
  data::DbGrid* grid;
  QComboBox* cbIndex;
  QLabel* lblSearch;
  data::IncrementalSearch* edSearch;
  QLabel* statusBar;
  QPushButton *btOK, *btCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void chooseIndex(int item);
  void updateSearchField();
  void updateStatus();
  dbe::Cursor& cursor_;
  QHBoxLayout* buttons_;
  QString searchField_;
  bool initialised_ = false;
  bool statusOn_ = false;
};

namespace testing {
// From now on LookupDialog::run hands the dialog to `hook` (after its
// initialisation) and gives the hook's result; an empty function removes it.
void setLookupHook(std::function<int(LookupDialog&)> hook);
}  // namespace testing

}  // namespace ui
