#include "core/windows/Deldb.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Opendb.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr int kHelpContext = 2600;

std::string fieldText(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

// The rows of the cursor's current range whose `field` equals `value`
// exactly (the indexes compare without regard to case, the deletion must not).
std::vector<dbe::Bookmark> exactRows(dbe::Cursor& c, const char* field, const std::string& value) {
  std::vector<dbe::Bookmark> rows;
  if (c.isEmpty()) return rows;
  for (c.first(); !c.eof(); c.next())
    if (fieldText(c, field) == value) rows.push_back(c.bookmark());
  return rows;
}

}  // namespace

TfrmDelDB::TfrmDelDB(QWidget* parent, dbe::Database* db)
    : QDialog(parent), db_(db ? *db : dbe::Session::instance().database(globals::kAlias)) {
  setWindowTitle(QStringLiteral("Delete Database"));
  setProperty("helpContext", kHelpContext);
  Panel1 = new QLabel(this);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  pnlAction = new QLabel(this);
  Gauge1 = new QProgressBar(this);
  Gauge1->setRange(0, 100);
  Gauge1->hide();
  btSelect = new QPushButton(QStringLiteral("&Select Database"), this);
  btDelete = new QPushButton(QStringLiteral("&Delete Database"), this);
  btDelete->setEnabled(false);
  btCancel = new QPushButton(QStringLiteral("Close"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btSelect);
  buttons->addWidget(btDelete);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addWidget(pnlAction);
  layout->addWidget(Gauge1);
  layout->addStretch(1);   // a taller window keeps the panel one line high
  layout->addLayout(buttons);

  selectDatabase = [this] {
    TfrmSelectDatabase select(this, &db_);
    return select.exec() == QDialog::Accepted ? select.SelectedDB : QString();
  };
  connect(btSelect, &QPushButton::clicked, this, &TfrmDelDB::btSelectClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmDelDB::btDeleteClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

TfrmDelDB::~TfrmDelDB() = default;

void TfrmDelDB::btSelectClick() {
  chosenName = selectDatabase ? selectDatabase() : QString();
  Panel1->setText(chosenName);
  btDelete->setEnabled(!Panel1->text().isEmpty());
}

void TfrmDelDB::btDeleteClick() {
  if (chosenName.isEmpty()) {
    utility::ShowErrorBox(QStringLiteral("First select a database to delete."), this);
    return;
  }
  const int answer =
      ui::messageBox(QStringLiteral("Really delete the %1 database?  You cannot interrupt this operation.").arg(chosenName),
                     QString(), ui::Icon::Information, ui::Buttons::YesNo, ui::Sound::None, this);
  if (answer != ui::IdYes) return;
  const QString deleted = chosenName.toUpper();
  const bool complete = deleteAllDatabase();

  if (tblDatabase && tblDatabase->isOpen()) {
    tblDatabase->refresh();
    if (common::TableRecordCount(*tblDatabase) == 0) {
      if (noDatabaseLeft) noDatabaseLeft();
    } else if (complete && deleted == globals::CurrentDB) {
      if (fieldText(*tblDatabase, "DB").empty()) tblDatabase->first();
      globals::CurrentDB = QString::fromStdString(fieldText(*tblDatabase, "DB"));
      if (enterDatabase) enterDatabase(globals::CurrentDB);
      if (switchDatabase) switchDatabase(globals::CurrentDB);
    }
  }
  if (complete) accept();
}

void TfrmDelDB::announce(const QString& text) {
  pnlAction->setText(text);
  QApplication::processEvents();
}

void TfrmDelDB::setBusy(bool busy) {
  btCancel->setEnabled(!busy);
  btSelect->setEnabled(!busy);
  btDelete->setEnabled(!busy);
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool TfrmDelDB::deleteAllDatabase() {
  const QString name = chosenName.toUpper();
  refusedLetterFiles.clear();
  setBusy(true);
  bool complete = true;
  try {
    // The letter folder is read before anything goes: the letter files are
    // looked up only inside it.
    QString letterFolder;
    {
      auto row = db_.table("DATABASE.DB");
      row->open();
      if (row->findKey({name.toStdString()}) && fieldText(*row, "DB") == name.toStdString())
        letterFolder = QString::fromStdString(fieldText(*row, "LetterPath"));
    }
    announce(QStringLiteral("Deleting contacts"));
    deleteContactEvents(name, letterFolder);
    announce(QStringLiteral("Deleting database popups"));
    deleteGroupRows("POPUP.DB", name);
    announce(QStringLiteral("Deleting database settings"));
    deleteGroupRows("DATABASE.DB", name);
    announce(QStringLiteral("Finished"));
  } catch (const dbe::Error& e) {
    complete = false;
    Gauge1->hide();
    announce(QString());
    setBusy(false);
    // The letter files refused before the stop belong to events that are
    // gone now: this is the only report of them.
    utility::ShowErrorBox(
        QStringLiteral("The %1 database could not be deleted completely: %2\nWhat was deleted stays deleted; "
                       "delete the database again to finish.")
                .arg(name, QString::fromStdString(e.what())) +
            refusedLetterReport(),
        this);
    return false;
  }
  setBusy(false);
  Panel1->clear();
  btDelete->setEnabled(false);

  if (!refusedLetterFiles.isEmpty()) utility::ShowErrorBox(refusedLetterReport().mid(2), this);
  return complete;
}

QString TfrmDelDB::refusedLetterReport() const {
  if (refusedLetterFiles.isEmpty()) return QString();
  QStringList shown = refusedLetterFiles.mid(0, 10);
  if (refusedLetterFiles.size() > 10) shown << QStringLiteral("... and %1 more").arg(refusedLetterFiles.size() - 10);
  return QStringLiteral("\n\nThese letter files were not deleted:\n") + shown.join(QLatin1Char('\n'));
}

void TfrmDelDB::deleteContactEvents(const QString& name, const QString& letterFolder) {
  const std::string key = name.toStdString();
  auto contacts = db_.table("CONTACT.DB");
  contacts->setIndexName("LastFirst");
  contacts->open();
  contacts->setRange({key}, {key});
  // Only rows whose DB is exactly the name; the index would also give
  // another case of it.
  const std::vector<dbe::Bookmark> rows = exactRows(*contacts, "DB", key);
  std::vector<std::string> recnos;
  for (const auto& b : rows) {
    contacts->gotoBookmark(b);
    recnos.push_back(fieldText(*contacts, "Recno"));
  }
  const size_t total = rows.size();

  announce(QStringLiteral("Deleting events"));
  Gauge1->setValue(0);
  Gauge1->show();
  {
    auto events = db_.table("EVENT.DB");
    events->setIndexName("iRecno");
    events->open();
    for (size_t k = 0; k < recnos.size(); ++k) {
      deleteEvents(*events, QString::fromStdString(recnos[k]), letterFolder);
      Gauge1->setValue(int((k + 1) * 100 / total));
    }
  }

  announce(QStringLiteral("Deleting contacts"));
  Gauge1->setValue(0);
  for (size_t k = 0; k < rows.size(); ++k) {
    contacts->gotoBookmark(rows[k]);
    contacts->deleteRecord();
    Gauge1->setValue(int((k + 1) * 100 / total));
  }
  Gauge1->hide();
}

void TfrmDelDB::deleteEvents(dbe::Cursor& events, const QString& recno, const QString& letterFolder) {
  const std::string key = recno.toStdString();
  events.setRange({key}, {key});
  for (const auto& b : exactRows(events, "Recno", key)) {
    events.gotoBookmark(b);
    if (fieldText(events, "Type") == "LETTER") {
      const QString file = QString::fromStdString(fieldText(events, "Summary")).trimmed();
      if (!file.isEmpty()) deleteLetterFile(file, letterFolder);
    }
    events.deleteRecord();
  }
}

void TfrmDelDB::deleteLetterFile(const QString& fileName, const QString& letterFolder) {
  // Only inside the letter folder: any path that leads out of it (absolute
  // elsewhere, "..", a link pointing outside) is refused.
  QString path;
  switch (common::FindLetterFile(fileName, letterFolder, path)) {
    case common::LetterFile::Missing: return;   // already gone: nothing to delete, nothing to report
    case common::LetterFile::Outside:
      refusedLetterFiles << QStringLiteral("%1 (outside the database's letter folder)").arg(fileName);
      return;
    case common::LetterFile::Inside:
      if (!QFile::remove(path)) refusedLetterFiles << QStringLiteral("%1 (could not be removed)").arg(fileName);
      return;
  }
}

void TfrmDelDB::deleteGroupRows(const char* table, const QString& name) {
  const std::string key = name.toStdString();
  auto rows = db_.table(table);
  rows->open();
  rows->setRange({key}, {key});   // DB leads the primary key of both tables
  for (const auto& b : exactRows(*rows, "DB", key)) {
    rows->gotoBookmark(b);
    rows->deleteRecord();
  }
}

void TfrmDelDB::closeEvent(QCloseEvent* event) {
  if (!btCancel->isEnabled()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmDelDB::reject() {
  if (btCancel->isEnabled()) QDialog::reject();
}
