/*
 * Builds and runs the dialog that picks the target database. run calls FormShow to fill the list
 * from the database table under the program's alias, and shows the dialog modally only when that
 * read succeeded and found rows. OK or a double click stores the chosen line's name in TargetDB
 * and accepts. DatabaseListItem and DatabaseOfItem build a list line and read the name back from
 * it.
 */
#include "import/Getdb.h"

#include "core/Companions.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "import/Forms.h"
#include "import/Impgen.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/TTablist.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace obimport {

namespace {
constexpr int kTargetChars = 20;
}

// Example: "SALES" and "Main" give "SALES", four blanks, a tab, then "Main". A name longer than 9
// characters is not cut, so the tab still ends it.
QString DatabaseListItem(const QString& db, const QString& description) {
  return db.leftJustified(9) + QLatin1Char('\t') + description;
}

QString DatabaseOfItem(const QString& item) {
  // Keeps the text before the first tab, drops the right-hand padding, then caps it at
  // kTargetChars; "SALES    \tMain" gives "SALES".
  return utility::TrimRightText(item.section(QLatin1Char('\t'), 0, 0)).left(kTargetChars);
}

TfrmGetDatabase::TfrmGetDatabase(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Target database?"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Label1 = new QLabel(QStringLiteral("Select the Ombrex target database:"), this);
  lbDatabase = new TTabListBox(this);
  lbDatabase->setProperty("helpContext", 2330);
  lbDatabase->SetTabStops({60});
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(lbDatabase, 1);
  layout->addLayout(ButtonRow({OKBtn, CancelBtn, btHelp}));
  resize(360, 260);

  connect(OKBtn, &QPushButton::clicked, this, &TfrmGetDatabase::OKBtnClick);
  // A double click takes the same path as OK, so the clicked line becomes TargetDB.
  connect(lbDatabase, &QListWidget::itemDoubleClicked, this, &TfrmGetDatabase::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmGetDatabase::btHelpClick);
}

bool TfrmGetDatabase::FormShow() {
  // Clearing first keeps a repeated FormShow from listing each database twice.
  lbDatabase->clear();
  try {
    dbe::Database& db = dbe::Session::instance().database(globals::kAlias);
    auto table = db.table(tables::kDatabase);
    table->open();
    for (table->first(); !table->eof(); table->next()) {
      lbDatabase->addItem(DatabaseListItem(QString::fromStdString(table->fieldByName("DB").asString()),
                                           QString::fromStdString(table->fieldByName("Description").asString())));
    }
  } catch (const std::exception& e) {
    ui::showException(e);
    // A failed open or read stops here, so run never shows an empty dialog.
    return false;
  }
  if (lbDatabase->count() == 0) {
    utility::ShowErrorBox(QStringLiteral("No databases could be found.  Exit import and create a database using %1.")
                              .arg(QLatin1String(companions::kProductName)));
    return false;
  }
  return true;
}

int TfrmGetDatabase::run() {
  if (!FormShow()) {
    // Sets the result as well, so result() reads Rejected although exec never ran.
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return exec();
}

void TfrmGetDatabase::OKBtnClick() {
  // With no selected current line, OK still accepts but leaves TargetDB empty.
  TargetDB.clear();
  if (QListWidgetItem* item = lbDatabase->currentItem(); item && item->isSelected()) {
    TargetDB = DatabaseOfItem(item->text());
  }
  accept();
}

void TfrmGetDatabase::btHelpClick() { ShowHelpContext(2303, this); }

}  // namespace obimport
