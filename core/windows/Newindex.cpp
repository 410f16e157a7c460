/*
 * Builds a user-defined index of CONTACT.DB from fields the user moves between two lists.
 * SelectableFields sets the candidate fields and labels user fields with their captions from the
 * DATABASE.DB row; FieldOfEntry strips those labels when the definition is built. moveSelected
 * carries the selected entries from one list to the other, and each move button is enabled only
 * while the list it takes from has entries. btOKClick requires at least one field and a name, asks
 * the engine to add an index on "DB" followed by the chosen fields, reports a refusal, and closes
 * in either case.
 */
#include "core/windows/Newindex.h"

#include "core/Alias.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These fixed contact fields come first in the source list, in this order.
const char* const kFixedFields[] = {"FirstName", "LastName", "Dear",      "Salut",     "Honor",   "Title",
                                    "Company",   "Addr1",    "Addr2",     "City",      "State",   "Zip",
                                    "Country",   "Assistant"};

}  // namespace

// With no database passed, db_ binds to the session's database for globals::kAlias, the same
// default TfrmIndex uses.
TfrmNewIndex::TfrmNewIndex(QWidget* parent, dbe::Database* db, const dbe::Cursor* databaseRow)
    : QDialog(parent),
      db_(db ? *db : dbe::Session::instance().database(globals::kAlias)),
      databaseRow_(databaseRow) {
  setWindowTitle(QStringLiteral("Add new index"));
  SrcList = new QListWidget(this);
  SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DstList = new QListWidget(this);
  DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  IncludeBtn = new QPushButton(QStringLiteral(">"), this);
  ExcludeBtn = new QPushButton(QStringLiteral("<"), this);
  ExcludeBtn->setEnabled(false);
  edName = new QLineEdit(this);
  edName->setMaxLength(20);
  cbCase = new QCheckBox(QStringLiteral("Case sensitive (upper/lowercase unique)"), this);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* moves = new QVBoxLayout;
  moves->addStretch(1);
  moves->addWidget(IncludeBtn);
  moves->addWidget(ExcludeBtn);
  moves->addStretch(1);
  auto* lists = new QHBoxLayout;
  lists->addWidget(SrcList);
  lists->addLayout(moves);
  lists->addWidget(DstList);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addWidget(new QLabel(QStringLiteral("The order of the chosen fields is the order of the index."), this));
  auto* name = new QHBoxLayout;
  auto* nameLabel = new QLabel(QStringLiteral("Index &name:"), this);
  nameLabel->setBuddy(edName);
  name->addWidget(nameLabel);
  name->addWidget(edName, 1);
  layout->addLayout(name);
  layout->addWidget(cbCase);
  layout->addLayout(buttons);

  connect(IncludeBtn, &QPushButton::clicked, this, &TfrmNewIndex::IncludeBtnClick);
  connect(ExcludeBtn, &QPushButton::clicked, this, &TfrmNewIndex::ExcludeBtnClick);
  connect(SrcList, &QListWidget::itemDoubleClicked, this, [this] { IncludeBtnClick(); });
  connect(DstList, &QListWidget::itemDoubleClicked, this, [this] { ExcludeBtnClick(); });
  connect(edName, &QLineEdit::editingFinished, this, &TfrmNewIndex::edNameExit);
  connect(btOK, &QPushButton::clicked, this, &TfrmNewIndex::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The source list is filled here, once, at construction, instead of on show.
  FormShow();
}

// Order: the fixed fields, Phone1–8, Fax1–2, Email1–3, User, Date, Num and Money fields, then the
// four change and add stamps. Example: if User3's caption is "Birthday", its entry is "User3
// (Birthday)"; an empty caption, or one equal to the field name, gives plain "User3".
QStringList TfrmNewIndex::SelectableFields(const dbe::Cursor* databaseRow) {
  QStringList fields;
  for (const char* f : kFixedFields) fields << QLatin1String(f);
  for (int i = 1; i <= 8; ++i) fields << QStringLiteral("Phone%1").arg(i);
  fields << QStringLiteral("Fax1") << QStringLiteral("Fax2");
  for (int i = 1; i <= 3; ++i) fields << QStringLiteral("Email%1").arg(i);
  const auto user = [&](const char* stem, int count) {
    for (int i = 1; i <= count; ++i) {
      const QString f = QLatin1String(stem) + QString::number(i);
      const QString caption = alias::FieldCaption(f, databaseRow, nullptr);
      fields << (caption.isEmpty() || caption == f ? f : f + QStringLiteral(" (") + caption + QLatin1Char(')'));
    }
  };
  user("User", 10);
  user("Date", 10);
  user("Num", 5);
  user("Money", 5);
  fields << QStringLiteral("DateChanged") << QStringLiteral("TimeChanged") << QStringLiteral("DateAdded")
         << QStringLiteral("TimeAdded");
  return fields;
}

// Cuts at the first " (": "User3 (Birthday)" becomes "User3". None of the listed field names
// contains a space, so the cut always falls at the caption, and an entry without one is returned
// unchanged.
QString TfrmNewIndex::FieldOfEntry(const QString& entry) {
  const int cut = entry.indexOf(QStringLiteral(" ("));
  return cut < 0 ? entry : entry.left(cut);
}

void TfrmNewIndex::FormShow() {
  SrcList->clear();
  SrcList->addItems(SelectableFields(databaseRow_));
  setButtons();
}

void TfrmNewIndex::setButtons() {
  IncludeBtn->setEnabled(SrcList->count() > 0);
  ExcludeBtn->setEnabled(DstList->count() > 0);
}

void TfrmNewIndex::moveSelected(QListWidget* from, QListWidget* to) {
  // Taken from the bottom of the list upwards, so entries selected together
  // arrive in reverse list order.
  int firstMoved = -1;
  for (int i = from->count() - 1; i >= 0; --i) {
    if (!from->item(i)->isSelected()) continue;
    // Because the scan goes from the bottom up, this records the lowest selected entry, which has
    // the highest row number.
    if (firstMoved < 0) firstMoved = i;
    QListWidgetItem* item = from->takeItem(i);
    item->setSelected(false);
    to->addItem(item);
  }
  // Each moved item was deselected before it was added; clearing here leaves nothing selected
  // before one row is picked below.
  from->clearSelection();
  if (from->count() > 0) {
    // The current row goes to where the lowest moved entry was, clamped to the new end. Example:
    // from five entries with rows 1 and 3 selected, three remain, and the row is min(3, 2) = 2.
    const int row = firstMoved < 0 ? 0 : std::min(firstMoved, from->count() - 1);
    // ClearAndSelect also selects the new current row, so pressing the button again moves the next
    // entry.
    from->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    from->setFocus();
  }
  to->clearSelection();
  setButtons();
}

void TfrmNewIndex::IncludeBtnClick() { moveSelected(SrcList, DstList); }
void TfrmNewIndex::ExcludeBtnClick() { moveSelected(DstList, SrcList); }

// Strips every character the name may not hold from the edit; the text is replaced only when
// something was removed.
void TfrmNewIndex::edNameExit() {
  const QString kept = utility::LettersAndDigitsOnly(edName->text());
  if (kept != edName->text()) edName->setText(kept);
}

void TfrmNewIndex::btOKClick() {
  if (DstList->count() == 0) {
    utility::ShowErrorBox(QStringLiteral("Select one or more fields to use as a part of the index."), this);
    return;
  }
  edNameExit();   // OK may come without the name edit losing the focus
  const QString name = edName->text().trimmed();
  if (name.isEmpty()) {
    utility::ShowErrorBox(
        QStringLiteral("The index name cannot be blank.  Type in a unique index name of your choosing."), this);
    return;
  }
  dbe::IndexDef def;
  def.name = name.toStdString();
  // "DB" always leads the definition; the index list in TfrmIndex hides this leading part.
  def.fields.push_back("DB");
  for (int i = 0; i < DstList->count(); ++i) def.fields.push_back(FieldOfEntry(DstList->item(i)->text()).toStdString());
  // The check box asks for case sensitivity, while the engine flag means the opposite, hence the
  // negation.
  def.caseInsensitive = !cbCase->isChecked();

  // The engine error is caught inside, so the wait cursor is restored on both the success and the
  // failure path.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool added = true;
  try {
    db_.addIndex("CONTACT.DB", def);
  } catch (const dbe::Error&) {
    added = false;
  }
  QApplication::restoreOverrideCursor();
  // Every engine error gets this message, which names others being logged in as the cause.
  if (!added)
    utility::ShowErrorBox(QStringLiteral("You cannot create new indexes when others are logged into the system. "
                                         "Couldn't create index - %1")
                              .arg(name),
                          this);
  // The dialog closes even when adding failed, and TfrmIndex rebuilds its list either way.
  accept();
}
