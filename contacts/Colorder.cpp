/*
 * Shows a dialog listing a cursor's visible fields and writes the chosen order back into the
 * cursor. The constructor fills ListBox1 with one line per visible field and keeps the bare field
 * name in each item's Qt::UserRole data, so the caption text never reaches the result. Move Up,
 * Move Down and dragging all reorder the same items. On OK, fieldOrder reads the names top to
 * bottom and ApplyColumnOrder gives each its position; Cancel leaves the cursor as it was.
 */
#include "contacts/Colorder.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {
const char* const kCaption = "Rearrange Column Order";
const char* const kPermanent = "The changes are permanent and unique to this database and to this user.";
}  // namespace

void ApplyColumnOrder(dbe::Cursor& table, const QStringList& order) {
  // The loop stops at the shorter of the list and the cursor's field count. A name the cursor
  // lacks is skipped but still uses up its index, so the next name gets i+1, not i.
  for (qsizetype i = 0; i < order.size() && i < table.fieldCount(); ++i) {
    if (dbe::Field* f = table.findField(order[i].toStdString())) f->setPosition(int(i));
  }
}

TfrmColumnOrder::TfrmColumnOrder(dbe::Cursor& table, const std::function<QString(const QString&)>& captionOf,
                                 QWidget* parent)
    : QDialog(parent), table_(table) {
  setObjectName(QStringLiteral("frmColumnOrder"));
  setWindowTitle(QString::fromUtf8(kCaption));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  // InternalMove lets a drag reorder items only within this list.
  ListBox1->setDragDropMode(QAbstractItemView::InternalMove);
  ListBox1->setDefaultDropAction(Qt::MoveAction);
  ListBox1->setAutoScroll(true);
  Label1 = new QLabel(QString::fromUtf8(kPermanent), this);
  Label1->setWordWrap(true);
  Label1->hide();
  btUp = new QPushButton(QStringLiteral("Move &Up"), this);
  btDown = new QPushButton(QStringLiteral("Move &Down"), this);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {btUp, btDown}) side->addWidget(b);
  side->addStretch(1);
  for (QPushButton* b : {btOK, btCancel}) side->addWidget(b);
  auto* row = new QHBoxLayout;
  row->addWidget(ListBox1, 1);
  row->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  layout->addWidget(Label1);

  for (int i = 0; i < table.fieldCount(); ++i) {
    const dbe::Field& f = table.field(i);
    if (!f.visible) continue;
    const QString name = QString::fromStdString(f.name());
    const QString caption = captionOf ? captionOf(name) : name;
    // The caption part is left empty when it equals the name, so a field City whose caption is
    // City shows as "City" and a tab.
    auto* item = new QListWidgetItem(name + QLatin1Char('\t') + (caption != name ? caption : QString()), ListBox1);
    item->setData(Qt::UserRole, name);
  }
  // The first row is selected so the move buttons act at once.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  resize(420, 420);

  connect(btUp, &QPushButton::clicked, this, &TfrmColumnOrder::btUpClick);
  connect(btDown, &QPushButton::clicked, this, &TfrmColumnOrder::btDownClick);
  connect(btOK, &QPushButton::clicked, this, &TfrmColumnOrder::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList TfrmColumnOrder::fieldOrder() const {
  QStringList out;
  for (int i = 0; i < ListBox1->count(); ++i) out.append(ListBox1->item(i)->data(Qt::UserRole).toString());
  return out;
}

void TfrmColumnOrder::btUpClick() {
  const int row = ListBox1->currentRow();
  // With the top row chosen, or none, there is nothing to move up.
  if (row <= 0) return;
  // The item is taken out and put back one row higher, then made current again so repeated clicks
  // keep moving it.
  ListBox1->insertItem(row - 1, ListBox1->takeItem(row));
  ListBox1->setCurrentRow(row - 1);
}

void TfrmColumnOrder::btDownClick() {
  const int row = ListBox1->currentRow();
  // With the bottom row chosen, or none, there is nothing to move down.
  if (row < 0 || row >= ListBox1->count() - 1) return;
  ListBox1->insertItem(row + 1, ListBox1->takeItem(row));
  ListBox1->setCurrentRow(row + 1);
}

void TfrmColumnOrder::btOKClick() {
  ApplyColumnOrder(table_, fieldOrder());
  accept();
}
