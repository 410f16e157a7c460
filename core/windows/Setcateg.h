#pragma once
// TfrmSetCategory: names the 32 categories of the current logical database
// (DATABASE.DB Cat1..Cat32, codes 'A'..'Z' and '0'..'5'), in place in the
// main window's row. A category with an empty name is not offered on the main
// window. The caller binds DataSource1 to the main window's tblDatabase and,
// after OK, rebuilds the category boxes. OK posts; Cancel (Escape, the title
// bar) cancels the row's edits.
#include "core/windows/SetRows.h"

class QLabel;
namespace ui::data {
class DbEdit;
}

class TfrmSetCategory : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmSetCategory(QWidget* parent = nullptr);

  ui::data::DataSource* DataSource1;
  QLabel* lblCode[32];              // "A -" .. "5 -"
  ui::data::DbEdit* DBEdit[32];     // DBEdit1..DBEdit32 on Cat1..Cat32
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;
};
