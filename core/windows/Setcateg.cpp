/*
 * Builds the category-naming dialog: 32 data-aware edits, each bound through one source to a Cat
 * field and labelled with its category's code, set out in two label-and-edit column pairs.
 * Posting, cancelling and the caption come from TSettingsDialog.
 */
#include "core/windows/Setcateg.h"

#include "core/Utility.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Set Categories for database: %1";
constexpr int kHelpContext = 2205;
constexpr int kRows = 16;


}  // namespace

TfrmSetCategory::TfrmSetCategory(QWidget* parent) : TSettingsDialog(parent, kHelpContext) {
  OKBtn = btOK;
  CancelBtn = btCancel;
  HelpBtn = btHelp;
  DataSource1 = newSource();
  auto* grid = new QGridLayout;
  for (int n = 1; n <= 32; ++n) {
    auto* edit = new ui::data::DbEdit(this);
    edit->setObjectName(QStringLiteral("DBEdit%1").arg(n));
    edit->setDataSource(DataSource1);
    edit->setDataField(QStringLiteral("Cat%1").arg(n));
    // SetBit(0, n - 1) is a set holding only category n, so each label shows that one category's
    // code.
    auto* label = new QLabel(utility::CategorySetToText(utility::SetBit(0, n - 1)) + QStringLiteral(" -"), this);
    label->setBuddy(edit);
    lblCode[n - 1] = label;
    DBEdit[n - 1] = edit;
    // Categories 1..16 fill columns 0 and 1, 17..32 columns 2 and 3; e.g. n = 20 gives row 19 % 16
    // = 3 and column 19 / 16 * 2 = 2.
    const int column = (n - 1) / kRows * 2;
    grid->addWidget(label, (n - 1) % kRows, column);
    grid->addWidget(edit, (n - 1) % kRows, column + 1);
  }
  grid->setColumnMinimumWidth(1, 200);
  grid->setColumnMinimumWidth(3, 200);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttonRow());
  // The %1 is filled with the current logical database at each show.
  setDatabaseCaption(QString::fromUtf8(kCaption));
}
