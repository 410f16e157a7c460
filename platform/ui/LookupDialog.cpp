/*
 * Builds the lookup dialog around a data source on the caller's cursor. The search box, grid and
 * status line all read through that source, so the grid's current row is the cursor's row.
 * Choosing an index reorders the cursor, then clears the search and picks its field again.
 * onInitDialog runs once, either on the first show or in run() when the test hook answers instead
 * of exec().
 */
#include "platform/ui/LookupDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dbe/Cursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/IncrementalSearch.h"

namespace ui {

namespace {

// A function-local static, so the hook exists before its first use; while it is empty, run() shows
// the dialog.
std::function<int(LookupDialog&)>& lookupHook() {
  static std::function<int(LookupDialog&)> hook;
  return hook;
}

QString primaryCaption() { return QStringLiteral("Primary"); }

}  // namespace

LookupDialog::LookupDialog(dbe::Cursor& cursor, QWidget* parent) : QDialog(parent), cursor_(cursor) {
  setObjectName(QStringLiteral("LookupDialog"));
  dataSource = new data::DataSource(this);
  dataSource->setAutoEdit(false);
  dataSource->setCursor(&cursor_);

  auto* top = new QHBoxLayout;
  lblSearch = new QLabel(QStringLiteral("&Search for:"), this);
  edSearch = new data::IncrementalSearch(this);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  edSearch->setDataSource(dataSource);
  lblSearch->setBuddy(edSearch);
  cbIndex = new QComboBox(this);
  cbIndex->setObjectName(QStringLiteral("cbIndex"));
  // Stays hidden until setIndexChoice(true) fills it.
  cbIndex->hide();
  top->addWidget(lblSearch);
  top->addWidget(edSearch, 1);
  top->addWidget(cbIndex);

  grid = new data::DbGrid(this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setDataSource(dataSource);
  grid->setReadOnly(true);

  statusBar = new QLabel(this);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar->hide();

  // The row ends with OK and Cancel; addUserButton places the caller's buttons before those two.
  buttons_ = new QHBoxLayout;
  buttons_->addStretch(1);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons_->addWidget(btOK);
  buttons_->addWidget(btCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grid, 1);
  layout->addWidget(statusBar);
  layout->addLayout(buttons_);

  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click accepts just as OK does, leaving the cursor on the clicked row.
  connect(grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  connect(cbIndex, &QComboBox::activated, this, &LookupDialog::chooseIndex);
  connect(dataSource, &data::DataSource::dataChanged, this, [this] { updateStatus(); });
  // Picks the search field from the cursor's active index when the caller has set none.
  updateSearchField();
}

LookupDialog::~LookupDialog() = default;

void LookupDialog::setColumns(const QList<data::GridColumn>& columns) { grid->setColumns(columns); }

void LookupDialog::setColumns(std::initializer_list<std::pair<const char*, int>> columns) {
  QList<data::GridColumn> list;
  for (const auto& [field, width] : columns) {
    data::GridColumn column;
    column.field = QLatin1String(field);
    column.width = width;
    list.append(column);
  }
  grid->setColumns(list);
}

void LookupDialog::setIndexChoice(bool on) {
  cbIndex->clear();
  cbIndex->setVisible(on);
  if (!on || !cursor_.isOpen()) return;
  const dbe::TableSchema schema = cursor_.schema();
  // The primary order is offered only when the table has key fields; its data is an empty name,
  // which chooseIndex passes on.
  if (schema.keyFieldCount > 0) cbIndex->addItem(primaryCaption(), QString());
  for (const dbe::IndexDef& index : schema.indexes) {
    const QString name = QString::fromStdString(index.name);
    cbIndex->addItem(name, name);
  }
  // When the active index is not listed, findData gives -1 and the first entry is selected.
  const int at = cbIndex->findData(QString::fromStdString(cursor_.indexName()));
  cbIndex->setCurrentIndex(at < 0 ? 0 : at);
}

void LookupDialog::setStatusBar(bool on) {
  statusOn_ = on;
  statusBar->setVisible(on);
  updateStatus();
}

void LookupDialog::setMaxGridHeight(int pixels) { grid->setMaximumHeight(pixels); }

QPushButton* LookupDialog::addUserButton(const QString& caption) {
  auto* b = new QPushButton(caption, this);
  b->setAutoDefault(false);
  // The stretch, OK and Cancel give count() 3, so the first user button goes at 1; a second goes
  // at 2, still before OK.
  buttons_->insertWidget(buttons_->count() - 2, b);
  return b;
}

void LookupDialog::setSearchField(const QString& field) {
  searchField_ = field;
  edSearch->setSearchField(field);
}

int LookupDialog::run() {
  if (lookupHook()) {
    // The hook path never shows the dialog, so onInitDialog runs here as showEvent would;
    // initialised_ keeps it to one call.
    if (!initialised_) {
      initialised_ = true;
      if (onInitDialog) onInitDialog(*this);
    }
    const int result = lookupHook()(*this);
    // Stored so that result() reads the same as after exec().
    setResult(result);
    return result;
  }
  return exec();
}

void LookupDialog::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    if (onInitDialog) onInitDialog(*this);
  }
  QDialog::showEvent(event);
  edSearch->setFocus();
}

void LookupDialog::chooseIndex(int item) {
  // A negative item names no entry.
  if (item < 0) return;
  // Any std::exception from the change leaves the search text, the search field and the grid as
  // they were.
  try {
    const QString name = cbIndex->itemData(item).toString();
    if (changeIndex)
      changeIndex(name);
    else
      cursor_.setIndexName(name.toStdString());
  } catch (const std::exception&) {
    return;   // the order stays as it was
  }
  // The old search text and field belong to the previous order, so both are reset before the grid
  // refreshes.
  edSearch->clear();
  updateSearchField();
  grid->refresh();
}

void LookupDialog::updateSearchField() {
  // A field set by the caller always wins; with the cursor closed, the caller's field, possibly
  // empty, is passed on.
  if (!searchField_.isEmpty() || !cursor_.isOpen()) {
    edSearch->setSearchField(searchField_);
    return;
  }
  const std::vector<std::string> fields = cursor_.indexFieldNames();
  // A range fixes the leading field (the logical database of the contact indexes).
  const size_t at = cursor_.hasRange() && fields.size() > 1 ? 1 : 0;
  // With index fields (DB, NAME) and a range, NAME is searched; with no range or a single field,
  // the first; no fields leave it empty.
  edSearch->setSearchField(fields.empty() ? QString() : QString::fromStdString(fields[at]));
}

void LookupDialog::updateStatus() {
  // Nothing is written while the line is off or the cursor is closed; setStatusBar(true) refreshes
  // it.
  if (!statusOn_ || !cursor_.isOpen()) return;
  const std::optional<int64_t> at = cursor_.sequenceNumber();
  // A row without a sequence number shows as "Record - of 120".
  statusBar->setText(QStringLiteral("Record %1 of %2").arg(at ? QString::number(*at) : QStringLiteral("-")).arg(cursor_.recordCount()));
}

namespace testing {
// Kept in lookupHook's static, which run() checks on every call.
void setLookupHook(std::function<int(LookupDialog&)> hook) { lookupHook() = std::move(hook); }
}  // namespace testing

}  // namespace ui
