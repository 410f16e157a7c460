/*
 * A modal choice among five radio buttons in a group box, with OK running btOKClick and Cancel
 * rejecting directly. btOKClick resets `result`, asks for confirmation and only on Yes stores the
 * checked index and accepts, so the caller can rely on `result` alone.
 */
#include "core/windows/Custclr.h"

#include "platform/ui/MessageBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Clear custom page";
const char* const kGroup = "User Tab to clear";
const char* const kItems[5] = {"Tab &1", "Tab &2", "Tab &3", "&All tabs", "&Undefined fields only"};
const char* const kQuestion = "Really clear out %1?";
// These texts share their indexes with kItems and rgItems, so all three must keep the same order
// and five entries each.
const char* const kWhat[5] = {"tab 1", "tab 2", "tab 3", "all tabs", "undefined fields only"};

}  // namespace

TfrmClearCustomPage::TfrmClearCustomPage(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kCaption));
  rgClear = new QGroupBox(QString::fromUtf8(kGroup), this);
  auto* items = new QVBoxLayout(rgClear);
  for (int i = 0; i < 5; ++i) {
    rgItems[i] = new QRadioButton(QString::fromUtf8(kItems[i]), rgClear);
    items->addWidget(rgItems[i]);
  }
  // Tab 1 is checked from the start, and radio buttons in one group box are exclusive, so OK
  // normally finds a choice.
  rgItems[0]->setChecked(true);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rgClear);
  layout->addLayout(buttons);
  connect(btOK, &QPushButton::clicked, this, &TfrmClearCustomPage::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmClearCustomPage::itemIndex() const {
  for (int i = 0; i < 5; ++i)
    if (rgItems[i]->isChecked()) return i;
  return -1;
}

void TfrmClearCustomPage::btOKClick() {
  const int chosen = itemIndex();
  result = -1;
  // No and Cancel in the question both end in reject, the same as the dialog's own Cancel button.
  if (chosen >= 0 && ui::messageBox(QString::fromUtf8(kQuestion).arg(QString::fromUtf8(kWhat[chosen])), QString(),
                                    ui::Icon::Question, ui::Buttons::YesNoCancel, ui::Sound::None, this) == ui::IdYes)
    result = chosen;
  if (result >= 0)
    accept();
  else
    reject();
}
