/*
 * Implements a modal picker holding one list and OK/Cancel buttons. The caller fills ListBox1
 * before exec() and reads its current row after an accepted close. A program-driven show selects
 * the first row and focuses the list. A double click accepts just as OK does, so either way the
 * chosen row is the current one when exec() returns.
 */
#include "schedule/Calpick1.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmCalPickFromMultiple::TfrmCalPickFromMultiple(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCalPickFromMultiple"));
  setWindowTitle(QStringLiteral("Select event to go to"));
  // Removes the title bar's context-help button, leaving only the window's own buttons.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ListBox1 = new QListWidget(this);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setToolTip(QStringLiteral("Double click to select"));
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(ListBox1, 1);
  all->addLayout(buttons);
  resize(491, 172);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmCalPickFromMultiple::ListBox1DblClick);
}

void TfrmCalPickFromMultiple::showEvent(QShowEvent* event) {
  // Only a show that the program asks for resets the selection. A spontaneous one from the window
  // system, such as restoring a minimised window, keeps the row the user was on.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmCalPickFromMultiple::FormShow() {
  // An empty list leaves no row current, so the caller then reads row -1.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  ListBox1->setFocus();
}

void TfrmCalPickFromMultiple::ListBox1DblClick() { accept(); }
