/*
 * Builds the address-format question. Six radio buttons sit in one group, with USA checked, and a
 * grid pairs four caption labels with the contact's values. Each show made by the program fills
 * the captions from the settings row, or from the default label set 1 when there is none. It fills
 * the values from dataCity to dataCountry and sets an arrow override cursor, which hideEvent
 * removes. getvalue turns the checked button into 0 to 5, and a double click on a choice checks it
 * and accepts.
 */
#include "core/windows/Selctry.h"

#include "core/windows/Setctry.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const char* const kCaption = "Select Country Address Format";
}

TfrmSelectCountryFormat::TfrmSelectCountryFormat(const dbe::Cursor* settingsRow, QWidget* parent)
    : QDialog(parent), settings_(settingsRow) {
  setWindowTitle(QString::fromUtf8(kCaption));
  auto* formats = new QGroupBox(QStringLiteral("Address format"), this);
  auto* formatsLayout = new QVBoxLayout(formats);
  // Every choice gets this dialog as its event filter, so eventFilter can turn a double click on
  // it into OK.
  auto radio = [&](const char* caption) {
    auto* rb = new QRadioButton(QString::fromUtf8(caption), formats);
    rb->installEventFilter(this);
    formatsLayout->addWidget(rb);
    return rb;
  };
  rbUS = radio("&USA");
  rbCanada = radio("&Canada");
  rbUK = radio("United &Kingdom");
  rbLatin = radio("&Latin America");
  rbEurope = radio("&Europe");
  rbSpecial = radio("&Special");
  rbUS->setChecked(true);

  auto* contact = new QGroupBox(QStringLiteral("Contact"), this);
  auto* grid = new QGridLayout(contact);
  QLabel** labels[] = {&lblCity, &lblState, &lblZip, &lblCountry};
  QLabel** values[] = {&lblDataCity, &lblDataState, &lblDataZip, &lblDataCountry};
  // Row i holds one pair: 0 city, 1 state, 2 zip, 3 country. The arrays of member addresses let
  // one loop create both columns and place them.
  for (int i = 0; i < 4; ++i) {
    *labels[i] = new QLabel(contact);
    *values[i] = new QLabel(contact);
    grid->addWidget(*labels[i], i, 0);
    grid->addWidget(*values[i], i, 1);
  }
  grid->setColumnMinimumWidth(1, 160);

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btOK->setDefault(true);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(formats);
  top->addWidget(contact);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

int TfrmSelectCountryFormat::getvalue() const {
  // Tested from Special down. Europe checked gives 4, and with none of the five checked the result
  // is 0, the USA format.
  if (rbSpecial->isChecked()) return 5;
  if (rbEurope->isChecked()) return 4;
  if (rbLatin->isChecked()) return 3;
  if (rbUK->isChecked()) return 2;
  if (rbCanada->isChecked()) return 1;
  return 0;
}

void TfrmSelectCountryFormat::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shows that come from the window system, such as a restore, neither refill the labels nor touch
  // the cursor. Only show() or exec() reads the data fields again.
  if (event->spontaneous()) return;
  // cursorPushed_ pairs each override with one restore in hideEvent, so a second show without a
  // hide does not stack another cursor.
  if (!cursorPushed_) {
    // The run that asks may hold the wait cursor.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    cursorPushed_ = true;
  }
  const setctry::CountryLabels l =
      settings_ ? setctry::RowLabels(*settings_) : setctry::DefaultLabelSet(1);
  lblCity->setText(l.city);
  lblState->setText(l.state);
  lblZip->setText(l.zip);
  lblCountry->setText(l.country);
  lblDataCity->setText(dataCity);
  lblDataState->setText(dataState);
  lblDataZip->setText(dataZip);
  lblDataCountry->setText(dataCountry);
}

void TfrmSelectCountryFormat::hideEvent(QHideEvent* event) {
  if (cursorPushed_) {
    QApplication::restoreOverrideCursor();
    cursorPushed_ = false;
  }
  QDialog::hideEvent(event);
}

bool TfrmSelectCountryFormat::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (auto* rb = qobject_cast<QRadioButton*>(watched)) {
      rb->setChecked(true);
      // Returning true consumes the double click, so the button does not also handle it after the
      // dialog has accepted.
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
