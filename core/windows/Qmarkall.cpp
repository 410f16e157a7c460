/*
 * Builds the mark-all question: two radio choices with OK and Cancel. OK stores the choice in
 * ClearMarks and accepts; Cancel rejects and leaves ClearMarks alone. showEvent sets ClearMarks to
 * 0 on every show, so after a cancelled run the caller reads 0.
 */
#include "core/windows/Qmarkall.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kCaption = "Mark contact records ";
constexpr const char* kMarkClear = "M&ark all contact records (clearing previous marks)";
constexpr const char* kMarkAdd = "&Mark all contact records (retaining previous marks)";

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TfrmQMarkAll::TfrmQMarkAll(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmQMarkAll"));
  setWindowTitle(tr8(kCaption));
  auto* outer = new QVBoxLayout(this);
  rbMarkClear = new QRadioButton(tr8(kMarkClear), this);
  rbMarkClear->setObjectName(QStringLiteral("rbMarkClear"));
  rbMarkAdd = new QRadioButton(tr8(kMarkAdd), this);
  rbMarkAdd->setObjectName(QStringLiteral("rbMarkAdd"));
  // Keeping earlier marks is the starting choice. Nothing resets the radio buttons on later shows,
  // so a reused dialog still shows the last pick.
  rbMarkAdd->setChecked(true);
  outer->addWidget(rbMarkClear);
  outer->addWidget(rbMarkAdd);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton(tr8("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(tr8("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &TfrmQMarkAll::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmQMarkAll::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Reset before any click, so the value from an earlier OK cannot carry into a run that ends with
  // Cancel.
  ClearMarks = 0;
  OKBtn->setFocus();
}

void TfrmQMarkAll::OKBtnClick() {
  // Only the clearing button gives 1; the other choice, or neither checked, gives 0.
  ClearMarks = rbMarkClear->isChecked() ? 1 : 0;
  accept();
}
