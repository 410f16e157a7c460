/*
 * Builds the random-selection dialog, where the user first counts the source's records and then
 * asks to accept either a percentage of them or a fixed number X. The OK handler writes the choice
 * into the shared globals AcceptProbability, AcceptTarget and RandomByPercent, which the
 * accept-records window reads when it starts its loop. Help requests go out through a signal for
 * the caller to handle.
 */
#include "import/Frandom.h"

#include "core/Utility.h"
#include "import/Accept.h"
#include "import/Count.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace obimport {

TfrmRandom::TfrmRandom(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Random percentage"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Label3 = new QLabel(QStringLiteral("Advanced Features"), this);
  Label1 = new QLabel(QStringLiteral("Source File Record Count :"), this);
  lblCount = new QLabel(this);
  BtCount = new QPushButton(QStringLiteral("&Count Records"), this);
  rbRandomPct = new QRadioButton(QStringLiteral("&Accept random percentage"), this);
  SEPercent = new ui::NumberEntry(this);
  // A percentage from 1 to 100; the default of 1 accepts about one record in a hundred.
  SEPercent->setRange(1, 100);
  SEPercent->setValue(1);
  rbAcceptX = new QRadioButton(QStringLiteral("Accept &X at random"), this);
  Label2 = new QLabel(QStringLiteral("Where X is "), this);
  SEx = new ui::NumberEntry(this);
  // A provisional range; btCountClick raises the maximum to the record count.
  SEx->setRange(0, 100);
  SEx->setValue(100);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(CancelBtn);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);

  rbRandomPct->setChecked(true);
  // Every choice and OK stay disabled until the records have been counted, since the X choice
  // needs RecordTotal.
  for (QWidget* w : {static_cast<QWidget*>(rbRandomPct), static_cast<QWidget*>(SEPercent),
                     static_cast<QWidget*>(rbAcceptX), static_cast<QWidget*>(Label2), static_cast<QWidget*>(SEx),
                     static_cast<QWidget*>(OKBtn)}) {
    w->setEnabled(false);
  }
  for (QWidget* w : findChildren<QWidget*>()) w->setProperty("helpContext", 2355);
  // Set after the loop over all children, so the Help button alone carries 2310, which btHelpClick
  // emits.
  btHelp->setProperty("helpContext", 2310);

  auto* grid = new QGridLayout;
  grid->addWidget(Label3, 0, 0, 1, 3);
  grid->addWidget(Label1, 1, 0);
  grid->addWidget(lblCount, 1, 1);
  grid->addWidget(BtCount, 1, 2);
  grid->addWidget(rbRandomPct, 2, 0);
  grid->addWidget(SEPercent, 2, 1);
  grid->addWidget(rbAcceptX, 3, 0);
  grid->addWidget(Label2, 4, 0, Qt::AlignRight);
  grid->addWidget(SEx, 4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(btHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(BtCount, &QPushButton::clicked, this, &TfrmRandom::btCountClick);
  connect(OKBtn, &QPushButton::clicked, this, &TfrmRandom::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TfrmRandom::CancelBtnClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmRandom::btHelpClick);
  connect(rbRandomPct, &QRadioButton::clicked, this, &TfrmRandom::rbRandomPctClick);
  connect(rbAcceptX, &QRadioButton::clicked, this, &TfrmRandom::rbAcceptXClick);
}

void TfrmRandom::btCountClick() {
  // Showing the counting window runs the count.
  auto* frm = new TfrmCount(this);
  frm->show();
  // RecordTotal is read after show() returns, when the count has run.
  lblCount->setText(QString::number(RecordTotal));
  for (QWidget* w : {static_cast<QWidget*>(rbRandomPct), static_cast<QWidget*>(rbAcceptX),
                     static_cast<QWidget*>(SEPercent), static_cast<QWidget*>(OKBtn)}) {
    w->setEnabled(true);
  }
  BtCount->setEnabled(false);
  // Example: a count of 250 lets X run from 0 to 250 and starts it at 250, that is all records.
  SEx->setMaximum(RecordTotal);
  SEx->setValue(RecordTotal);
  // SEx stays disabled until the accept-X choice is clicked, since the percentage choice is the
  // one checked.
  SEx->setEnabled(false);
  delete frm;
}

void TfrmRandom::rbRandomPctClick() {
  SEPercent->setEnabled(true);
  Label2->setEnabled(false);
  SEx->setEnabled(false);
}

void TfrmRandom::rbAcceptXClick() {
  SEPercent->setEnabled(false);
  Label2->setEnabled(true);
  SEx->setEnabled(true);
}

void TfrmRandom::OKBtnClick() {
  // An entry that cannot be committed keeps the dialog open with nothing changed.
  if (!ui::commitNumberEntries(this)) return;
  if (rbRandomPct->isChecked()) {
    // Example: 25 percent gives AcceptProbability 0.25 with the target marked as a percentage.
    AcceptProbability = SEPercent->value() / 100.0;
    AcceptTarget = kPercentTarget;
    RandomByPercent = true;
  }
  if (!rbAcceptX->isChecked()) {
    accept();
    return;
  }
  // With X chosen but a count of 0 the dialog stays open and explains that the records must be
  // counted first.
  if (RecordTotal > 0) {
    RandomByPercent = false;
    AcceptTarget = SEx->value();  // X records, all of them
    accept();
    return;
  }
  utility::ShowErrorBox(QStringLiteral("In order to accurately select a random") +
                        QStringLiteral(" number of records you need first to count the total") +
                        QStringLiteral(" number of records in the import file using the COUNT button") +
                        QStringLiteral("\n\n") + QStringLiteral(" This may be a lengthy operation."));
}

void TfrmRandom::CancelBtnClick() { reject(); }

void TfrmRandom::btHelpClick() { emit helpRequested(btHelp->property("helpContext").toInt()); }

}  // namespace obimport
