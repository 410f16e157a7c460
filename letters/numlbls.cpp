/*
 * A dialog that asks how many labels of one contact to print and remembers the answer between
 * uses. The constructor builds the grid, reads the starting count from the [Labels] "Num" entry of
 * the settings file, and connects OK and Cancel. The two format labels are created empty for the
 * caller to fill. Every way of ending the dialog passes through done(), which calls FormClose to
 * write the current count back before the dialog closes.
 */
#include "letters/numlbls.h"

#include "core/Utility.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {

namespace text {
const char* const kCaption = "How many labels of the same contact?";
const char* const kHowMany = "How many labels do you want to print?";
const char* const kFormat = "You selected this label format:";
const char* const kOk = "OK";
const char* const kCancel = "Cancel";
const char* const kSection = "Labels";
const char* const kNumKey = "Num";
}  // namespace text

// Converts a UTF-8 literal to a QString; every caption, the settings section and the settings key
// go through it.
QString tr8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TfrmNumLabels::TfrmNumLabels(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNumLabels"));
  setWindowTitle(tr8(text::kCaption));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(tr8(text::kFormat), this), 0, 0, 1, 2);
  lblFormat = new QLabel(this);
  lblFormat->setObjectName(QStringLiteral("lblFormat"));
  grid->addWidget(lblFormat, 1, 0, 1, 2);
  lblsPerSheet = new QLabel(this);
  lblsPerSheet->setObjectName(QStringLiteral("lblsPerSheet"));
  grid->addWidget(lblsPerSheet, 2, 0, 1, 2);
  grid->addWidget(new QLabel(tr8(text::kHowMany), this), 3, 0);
  num = new ui::NumberEntry(this);
  num->setObjectName(QStringLiteral("num"));
  // Zero is accepted as a count, so the caller sees 0 when the user asks for no labels.
  num->setRange(0, 999999999);   // the ten-digit picture
  num->setSingleStep(1);
  grid->addWidget(num, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(tr8(text::kOk), this);
  ok->setObjectName(QStringLiteral("btOK"));
  // OK is the default button, so Enter triggers it; Cancel is kept from becoming the default when
  // it has focus.
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr8(text::kCancel), this);
  ui::setDropsEdits(cancel);
  cancel->setObjectName(QStringLiteral("btCancel"));
  cancel->setAutoDefault(false);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 4, 0, 1, 2);
  connect(ok, &QPushButton::clicked, this, [this] {
    // The dialog is accepted only when commitNumberEntries reports success; otherwise it stays
    // open with the typed text still in place.
    if (ui::commitNumberEntries(this)) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  const sys::WinIniFile ini(utility::SettingsFilePath());
  // The starting count comes from the settings file, with 1 passed as the value to use when the
  // key is missing.
  num->setValue(ini.readInteger(tr8(text::kSection), tr8(text::kNumKey), 1));
}

// Any std::exception thrown while opening or writing the settings file is swallowed, so a failed
// write never stops the dialog from closing.
void TfrmNumLabels::FormClose() {
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger(tr8(text::kSection), tr8(text::kNumKey), num->value());
  } catch (const std::exception&) {
  }
}

// Qt routes accept, reject and the window's close button through done(), so the count is saved
// however the dialog ends, Cancel included.
void TfrmNumLabels::done(int result) {
  FormClose();
  QDialog::done(result);
}
