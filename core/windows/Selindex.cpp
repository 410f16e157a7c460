/*
 * Lists the contact indexes of one database and lets the user pick one. The database is the
 * explicit argument, else the contact cursor's database, else the session's database for the
 * program alias. The list is filled on the first show and again after Add/Delete. OK or a double
 * click copies the current row to SelectedIndex and sets it on the contact cursor when one was
 * given, then accepts. With no current row, OK still accepts and leaves SelectedIndex unchanged.
 */
#include "core/windows/Selindex.h"

#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Indexes.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Help.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHelpContext = 5155;
}

TfrmSelectIndex::TfrmSelectIndex(dbe::Cursor* contactTable, QWidget* parent, dbe::Database* db)
    : QDialog(parent),
      contactTable_(contactTable),
      db_(db ? *db : contactTable ? contactTable->database() : dbe::Session::instance().database(globals::kAlias)) {
  setWindowTitle(QStringLiteral("Select active index"));
  setProperty("helpContext", kHelpContext);
  ListBox1 = new QListWidget(this);
  ListBox1->setToolTip(QStringLiteral("Double click to select"));
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btEdit = new QPushButton(QStringLiteral("&Add/Delete"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btEdit);
  buttons->addWidget(btHelp);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(ListBox1, 1);
  layout->addLayout(buttons);

  connect(btOK, &QPushButton::clicked, this, &TfrmSelectIndex::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(btEdit, &QPushButton::clicked, this, &TfrmSelectIndex::btEditClick);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { btOKClick(); });
}

void TfrmSelectIndex::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmSelectIndex::FormShow() {
  ListBox1->clear();
  ListBox1->addItems(indexes::ContactIndexNames(db_));
  if (!contactTable_) return;
  const QString current = QString::fromStdString(contactTable_->indexName());
  // The cursor's index is matched ignoring letter case. No match leaves no row selected, and when
  // several rows match, the loop leaves the last one current.
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->text().compare(current, Qt::CaseInsensitive) == 0) ListBox1->setCurrentRow(i);
}

void TfrmSelectIndex::btOKClick() {
  if (const QListWidgetItem* item = ListBox1->currentItem()) {
    SelectedIndex = item->text();
    if (contactTable_) contactTable_->setIndexName(SelectedIndex.toStdString());
  }
  accept();
}

void TfrmSelectIndex::btEditClick() {
  {
    TfrmIndex maintain(this, &db_, databaseRow);
    maintain.exec();
  }
  if (refreshContacts) refreshContacts();
  FormShow();
}
