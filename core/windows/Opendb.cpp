/*
 * Lets the user pick a logical database from a read-only grid over DATABASE.DB, whose calculated
 * Count column holds each database's number of contacts. The count is computed per row by limiting
 * the CONTACT.DB cursor's range to that row's DB name, so computing rows keeps moving that range.
 * Typed characters jump to the nearest database name, and OK or a double click stores SelectedDB
 * and accepts. The grid's column items are loaded under "OpenDB"/"grid" on the first show and
 * saved on every close.
 */
#include "core/windows/Opendb.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 2800;

// The grid's columns as the opaque items the stored selection text holds.
class GridSelection : public common::SelectedFieldsGrid {
 public:
  explicit GridSelection(ui::data::DbGrid& grid) : grid_(grid) {}
  QStringList selectedFields() const override {
    QStringList items;
    for (int i = 0; i < grid_.columnCount(); ++i) items << grid_.columnItem(i);
    return items;
  }
  void setSelectedFields(const QStringList& items) override { items_ = items; }
  void rebuildColumns() override {
    for (int i = 0; i < items_.size() && i < grid_.columnCount(); ++i) grid_.setColumnItem(i, items_[i]);
  }

 private:
  ui::data::DbGrid& grid_;
  QStringList items_;
};

}  // namespace

TfrmSelectDatabase::TfrmSelectDatabase(QWidget* parent, dbe::Database* db) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select Database"));
  setProperty("helpContext", kHelpContext);
  dbe::Database& data = db ? *db : dbe::Session::instance().database(globals::kAlias);

  tblDB = data.table("DATABASE.DB");
  tblDB->addCalculatedField("Count", dbe::FieldType::Integer);
  // This runs for each row the cursor computes, and each call moves the contact cursor's range to
  // that row's name.
  tblDB->onCalcFields = [this](dbe::Cursor& c) {
    c.fieldByName("Count").setAsInteger(contactCount(QString::fromStdString(c.fieldByName("DB").asString())));
  };
  tblContact = data.table("CONTACT.DB");
  // The index is set before opening, because the ranges set in contactCount are taken on it.
  tblContact->setIndexName("LastFirst");
  tblContact->open();

  dsDB = new ui::data::DataSource(this);
  dsDB->setCursor(tblDB.get());
  DBGrid1 = new ui::data::DbGrid(this);
  DBGrid1->setDataSource(dsDB);
  DBGrid1->setColumns({{QStringLiteral("DB"), QString(), 10, true},
                       {QStringLiteral("Description"), QString(), 30, true},
                       {QStringLiteral("Count"), QString(), 8, true},
                       {QStringLiteral("DateCreated"), QString(), 11, true}});
  DBGrid1->setReadOnly(true);
  DBGrid1->installEventFilter(this);
  Label1 = new QLabel(this);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Label1, 1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DBGrid1, 1);
  layout->addLayout(buttons);
  resize(560, 300);

  connect(btOK, &QPushButton::clicked, this, &TfrmSelectDatabase::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { btOKClick(); });
}

TfrmSelectDatabase::~TfrmSelectDatabase() {
  // The grid and its source go before the cursors they watch.
  delete DBGrid1;
  delete dsDB;
}

// Returns 0 while the contact cursor is missing or closed; otherwise the range starts and ends at
// the same name, so only that database's contacts are counted.
int TfrmSelectDatabase::contactCount(const QString& name) {
  if (!tblContact || !tblContact->isOpen()) return 0;
  tblContact->setRange({name.toStdString()}, {name.toStdString()});
  return common::TableRecordCount(*tblContact);
}

void TfrmSelectDatabase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// The stored column choice is loaded before the grid is filled.
void TfrmSelectDatabase::FormShow() {
  GridSelection selection(*DBGrid1);
  common::LoadGridSelection(QStringLiteral("OpenDB"), QStringLiteral("grid"), selection);
  if (!tblDB->isOpen()) tblDB->open();
  // Computing Count while DATABASE.DB opens leaves the contact range on the last row computed. The
  // range is cleared after the open so the total below counts every contact.
  tblContact->cancelRange();
  const int databases = common::TableRecordCount(*tblDB);
  const int contacts = common::TableRecordCount(*tblContact);
  Label1->setText(QStringLiteral("%1 databases, %2 total records").arg(databases).arg(contacts));
  tblDB->first();
  // Starts at the first row, then moves to the current database when one is set.
  if (!globals::CurrentDB.isEmpty()) tblDB->findKey({globals::CurrentDB.toStdString()});
  DBGrid1->refresh();
  DBGrid1->fitColumns();
  DBGrid1->setFocus();
}

void TfrmSelectDatabase::btOKClick() {
  // On a closed or empty table OK does nothing, and the dialog stays open.
  if (tblDB->isOpen() && !tblDB->isEmpty()) {
    SelectedDB = QString::fromStdString(tblDB->fieldByName("DB").asString());
    accept();
  }
}

// Looks up the upper-cased character, so typing "s" goes to the nearest name from "S"; TfrmNewDB
// keeps names in upper case.
void TfrmSelectDatabase::typedCharacter(QChar ch) {
  if (!tblDB->isOpen()) return;
  tblDB->findNearest({QString(ch.toUpper()).toStdString()});
}

void TfrmSelectDatabase::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Handles single printable, non-space keys that reach the dialog itself; every other key goes to
  // the default handling.
  if (text.size() == 1 && text[0].isPrint() && !text[0].isSpace()) {
    typedCharacter(text[0]);
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmSelectDatabase::eventFilter(QObject* watched, QEvent* event) {
  // Grid keys are caught here before the grid sees them. Ctrl combinations are passed on so the
  // grid's shortcuts still work.
  if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.size() == 1 && text[0].isPrint() && !text[0].isSpace() && !(key->modifiers() & Qt::ControlModifier)) {
      typedCharacter(text[0]);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// done is reached by both accept and reject, so the column choice is saved on every close.
void TfrmSelectDatabase::done(int result) {
  GridSelection selection(*DBGrid1);
  try {
    common::SaveGridSelection(QStringLiteral("OpenDB"), QStringLiteral("grid"), selection);
  } catch (const std::exception&) {
    // The column choice is a convenience; a store that cannot be written
    // must not keep the window open.
  }
  QDialog::done(result);
}
