/*
 * Shows the indexes of CONTACT.DB in a dialog and keeps the field list and the Delete button
 * matched to the selected index. Index names come from the engine through ContactIndexNames, and
 * the fields of the selected index come from the table schema, filtered by ShownIndexFields.
 * FormShow rebuilds the list on the first show and after every add or delete attempt, so the
 * dialog shows what the engine holds rather than a kept copy. Adding runs TfrmNewIndex modally on
 * the same database; deleting refuses the two protected indexes and asks before removing any
 * other.
 */
#include "core/windows/Indexes.h"

#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Newindex.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace indexes {

// The name is compared without regard to case, so LastFirstname stays hidden in whatever casing
// the engine reports it.
QStringList ContactIndexNames(dbe::Database& db) {
  QStringList names;
  for (const auto& n : db.indexNames("CONTACT.DB")) {
    const QString name = QString::fromStdString(n);
    if (name.compare(QLatin1String("LastFirstname"), Qt::CaseInsensitive) != 0) names << name;
  }
  return names;
}

// Example: "DB;LastName;FirstName" gives LastName, FirstName, while "Company;DB" gives Company, DB
// because the "DB" there is the last part. An empty list text splits into one empty part, which is
// kept.
QStringList ShownIndexFields(const QString& fieldList) {
  const QStringList parts = fieldList.split(QLatin1Char(';'));
  QStringList shown;
  for (int i = 0; i < parts.size(); ++i)
    if (parts[i].compare(QLatin1String("DB"), Qt::CaseInsensitive) != 0 || i == parts.size() - 1) shown << parts[i];
  return shown;
}

// Compared without regard to case, in the same way ContactIndexNames hides LastFirstname.
bool IsProtectedIndex(const QString& name) {
  return name.compare(QLatin1String("LastFirstname"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("LastFirst"), Qt::CaseInsensitive) == 0;
}

}  // namespace indexes

// db_ is a reference; with no database passed it binds to the session's database for
// globals::kAlias.
TfrmIndex::TfrmIndex(QWidget* parent, dbe::Database* db, const dbe::Cursor* databaseRow)
    : QDialog(parent),
      db_(db ? *db : dbe::Session::instance().database(globals::kAlias)),
      databaseRow_(databaseRow) {
  setWindowTitle(QStringLiteral("Maintain user defined indexes"));
  ListBox1 = new QListWidget(this);
  ListBox2 = new QListWidget(this);
  ListBox2->setSelectionMode(QAbstractItemView::NoSelection);
  Label1 = new QLabel(QStringLiteral("Index is Case Sensitive"), this);
  Label1->hide();
  lblNote = new QLabel(QStringLiteral("Each index serves all databases.  The more indexes there are, the slower "
                                      "adding, changing and deleting contacts becomes."),
                       this);
  lblNote->setWordWrap(true);
  btAdd = new QPushButton(QStringLiteral("&Add"), this);
  btDelete = new QPushButton(QStringLiteral("&Delete"), this);
  btClose = new QPushButton(QStringLiteral("&Close"), this);

  auto* lists = new QHBoxLayout;
  lists->addWidget(ListBox1);
  auto* fields = new QVBoxLayout;
  fields->addWidget(ListBox2);
  fields->addWidget(Label1);
  lists->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btAdd);
  buttons->addWidget(btDelete);
  buttons->addWidget(btClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addWidget(lblNote);
  layout->addLayout(buttons);

  // Each change of the current row refills the field list; FormShow blocks this signal while it
  // rebuilds and then makes the call itself.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
  connect(btAdd, &QPushButton::clicked, this, &TfrmIndex::btAddClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmIndex::btDeleteClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmIndex::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The list is loaded on the first show only; later shows keep what the dialog already holds.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmIndex::FormShow() {
  // Blocking stops clear, addItems and setCurrentRow from each refilling the field list from a
  // half-built list. The single call at the end covers all of them, including an empty list, where
  // it disables Delete.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  ListBox1->addItems(indexes::ContactIndexNames(db_));
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  ListBox1Click();
}

void TfrmIndex::ListBox1Click() {
  ListBox2->clear();
  Label1->hide();
  const QListWidgetItem* item = ListBox1->currentItem();
  btDelete->setEnabled(item != nullptr);
  if (!item) return;
  const std::string name = item->text().toStdString();
  // The schema is searched by the exact, case-sensitive list text; if no index matches, the field
  // list stays empty and the label stays hidden.
  for (const auto& def : db_.schema("CONTACT.DB").indexes) {
    if (def.name != name) continue;
    ListBox2->addItems(indexes::ShownIndexFields(QString::fromStdString(def.fieldsText())));
    Label1->setVisible(!def.caseInsensitive);
    break;
  }
}

void TfrmIndex::btAddClick() {
  {
    // Scoped so the add dialog is destroyed before the list is rebuilt; the rebuild runs whether
    // the user pressed OK or Cancel.
    TfrmNewIndex add(this, &db_, databaseRow_);
    add.exec();
  }
  FormShow();
}

void TfrmIndex::btDeleteClick() {
  const QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  const QString name = item->text();
  if (indexes::IsProtectedIndex(name)) {
    utility::ShowErrorBox(QStringLiteral("Cannot delete this index ... needed by program"), this);
    return;
  }
  const int answer = ui::messageBox(QStringLiteral("Delete the \"%1\" index permanently?").arg(name), QString(),
                                    ui::Icon::Information, ui::Buttons::YesNo, ui::Sound::None, this);
  if (answer == ui::IdYes) {
    try {
      db_.deleteIndex("CONTACT.DB", name.toStdString());
    } catch (const dbe::Error& e) {
      // The table is in use elsewhere, or the index went meanwhile.
      utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    }
    // Rebuilt after a failed delete as well, so the list shows what the engine still has.
    FormShow();
  }
  // Also reached on a No answer, where the list was not rebuilt.
  btDelete->setEnabled(ListBox1->currentItem() != nullptr);
}
