/*
 * Builds a modal dialog with one radio button per entry of kChoices and, on OK, turns the checked
 * button into a snooze length. The constructor fills choices in kChoices order, so btOKClick can
 * use a button's index to find its minutes. An entry with 0 minutes sets snoozeDays instead.
 * FormShow and btOKClick both clear the results before anything is chosen.
 */
#include "schedule/Snooze.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Snooze";
const char* const kOk = "OK";
const char* const kCancel = "Cancel";
}  // namespace text

// The choices in the order shown; minutes 0 stands for one day.
struct Choice {
  const char* caption;
  int minutes;
};
// A button's index in choices is its index here, so reordering this table reorders the buttons and
// their meanings together.
constexpr Choice kChoices[] = {{"5 minutes", 5},  {"10 minutes", 10}, {"20 minutes", 20}, {"30 minutes", 30},
                               {"1 hour", 60},    {"90 minutes", 90}, {"2 hours", 120},   {"1 day", 0}};

QString tr8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TfrmSnooze::TfrmSnooze(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));

  auto* group = new QGroupBox(this);
  auto* groupLayout = new QVBoxLayout(group);
  for (const Choice& c : kChoices) {
    auto* b = new QRadioButton(tr8(c.caption), group);
    groupLayout->addWidget(b);
    choices.append(b);
  }
  // Checking the first button means OK always finds a selection, so it never returns with both
  // results 0.
  choices.first()->setChecked(true);

  btOK = new QPushButton(tr8(text::kOk), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(tr8(text::kCancel), this);
  btCancel->setAutoDefault(false);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  connect(btOK, &QPushButton::clicked, this, &TfrmSnooze::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSnooze::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as restoring a minimised window. Only a
  // show() call from the program resets the results.
  if (!event->spontaneous()) FormShow();
}

void TfrmSnooze::FormShow() {
  snoozeMinutes = 0;
  snoozeDays = 0;
}

void TfrmSnooze::btOKClick() {
  snoozeMinutes = 0;
  snoozeDays = 0;
  // The buttons share one parent and are auto-exclusive, so at most one passes the check. For
  // example, "90 minutes" is at index 5 and yields snoozeMinutes 90.
  for (int i = 0; i < choices.size(); ++i) {
    if (!choices[i]->isChecked()) continue;
    if (kChoices[i].minutes > 0) {
      snoozeMinutes = kChoices[i].minutes;
    } else {
      snoozeDays = 1;
    }
  }
  accept();
}
