#include "core/windows/Xfercont.h"

#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/data/GridFit.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// ---- texts --------------------------------------------------------------------
const char* const kFormCaption = "Transfer contact to another database";
const char* const kCaption = "Transfer %1 %2 from database: %3";
const char* const kNoOtherDatabases = "No other databases exist to transfer records.";
const char* const kNoTargets = "There are no other databases available for transfer!";
const char* const kMoved = "Contact moved from %1 to new database %2";
const char* const kCopied = "Contact copied from %1 to new database %2";
const char* const kEventNotWritten = "Could not write entry to event table!";
const char* const kLettersNotTransferred = "These letter files were not transferred:";
const char* const kOutsideFolder = "%1 is not in the letter folder of database %2.";
const char* const kNotCopied = "%1 could not be copied to %2.";
const char* const kNotDeleted = "%1 was copied to %2 but could not be deleted.";
const char* const kNoTargetFolder = "%1: database %2 has no letter folder.";

const char* const kSection = "Xfer";

constexpr int kMaxEventPosts = 1000;
constexpr int kEventTimeStepMs = 864;   // 1e-5 of a day
constexpr int kMsPerDay = 86400000;

// One OK click at a time in the whole program: the event loop pumps messages
// while events are copied.
bool s_busy = false;

QString str(const dbe::Cursor& c, const char* field) {
  return QString::fromStdString(c.fieldByName(field).asString());
}

void errorBox(const QString& text, QWidget* parent) {
  ui::messageBox(text, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, parent);
}

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TfrmXferContact::TfrmXferContact(dbe::Database& db, dbe::Cursor& contact, QWidget* parent)
    : QDialog(parent), db_(db), contact_(contact) {
  setWindowTitle(QString::fromLatin1(kFormCaption));

  grid = new QTableWidget(0, 2, this);
  grid->setHorizontalHeaderLabels({QStringLiteral("DB"), QStringLiteral("Description")});
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->verticalHeader()->hide();
  const int charWidth = grid->fontMetrics().averageCharWidth();
  grid->setColumnWidth(0, 10 * charWidth + 8);
  grid->setColumnWidth(1, 49 * charWidth + 8);

  rbMove = new QRadioButton(tr("&Move contact"), this);
  rbCopy = new QRadioButton(tr("&Copy contact"), this);
  cbNotes = new QCheckBox(tr("Copy &notes?"), this);
  cbEvents = new QCheckBox(tr("Copy &scheduled events?"), this);
  cbHistory = new QCheckBox(tr("Copy h&istory?"), this);
  cbCopyLtrFiles = new QCheckBox(tr("Transfer &letter files?"), this);
  cbMoveLtrFiles = new QCheckBox(tr("T&ransfer letter files?"), this);
  btDoit = new QPushButton(tr("OK"), this);
  btClose = new QPushButton(tr("Close"), this);
  btHelp = new QPushButton(tr("Help"), this);
  btDoit->setDefault(true);

  auto* options = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(rbMove), static_cast<QWidget*>(rbCopy),
                     static_cast<QWidget*>(cbMoveLtrFiles), static_cast<QWidget*>(cbNotes),
                     static_cast<QWidget*>(cbEvents), static_cast<QWidget*>(cbHistory),
                     static_cast<QWidget*>(cbCopyLtrFiles)})
    options->addWidget(w);
  options->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btDoit);
  buttons->addWidget(btClose);
  buttons->addWidget(btHelp);
  auto* top = new QHBoxLayout;
  top->addWidget(grid, 1);
  top->addLayout(options);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);

  connect(rbMove, &QRadioButton::toggled, this, [this] { rbMoveClick(); });
  connect(cbHistory, &QCheckBox::toggled, this, [this] { cbHistoryClick(); });
  connect(btDoit, &QPushButton::clicked, this, [this] { btDoitClick(); });
  connect(btClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (showHelp) showHelp(kHelpContext);
  });

  tblDBNonFiltered_ = db_.table(tables::kDatabase);
}

TfrmXferContact::~TfrmXferContact() = default;

QStringList TfrmXferContact::targetNames() const {
  QStringList names;
  for (int r = 0; r < grid->rowCount(); ++r) names << grid->item(r, 0)->text();
  return names;
}

bool TfrmXferContact::selectTarget(const QString& name) {
  for (int r = 0; r < grid->rowCount(); ++r) {
    if (grid->item(r, 0)->text() == name) {
      grid->setCurrentCell(r, 0);
      return true;
    }
  }
  return false;
}

bool TfrmXferContact::FormShow() {
  const QString current = globals::CurrentDB;
  grid->setRowCount(0);
  {
    auto databases = db_.table(tables::kDatabase);
    databases->setRecordFilter(
        [current](const dbe::RowView& row) { return QString::fromStdString(row.fieldByName("DB").asString()) != current; });
    databases->setFiltered(true);
    databases->open();
    for (databases->first(); !databases->eof(); databases->next()) {
      const int r = grid->rowCount();
      grid->insertRow(r);
      grid->setItem(r, 0, new QTableWidgetItem(str(*databases, "DB")));
      grid->setItem(r, 1, new QTableWidgetItem(str(*databases, "Description")));
    }
  }
  if (grid->rowCount() == 0) {
    errorBox(QString::fromLatin1(kNoTargets), this);
    return false;
  }
  grid->setCurrentCell(0, 0);
  ui::data::fitColumns(*grid);
  source_ = current.left(globals::kCurrentDBRoom);

  sys::WinIniFile ini(utility::SettingsFilePath());
  const QString section = QString::fromLatin1(kSection);
  const bool move = ini.readBool(section, QStringLiteral("Move"), true);
  rbMove->setChecked(move);
  rbCopy->setChecked(!move);
  cbNotes->setChecked(ini.readBool(section, QStringLiteral("CopyNotes"), true));
  cbEvents->setChecked(ini.readBool(section, QStringLiteral("CopyEvents"), true));
  cbHistory->setChecked(ini.readBool(section, QStringLiteral("CopyHistory"), true));
  cbCopyLtrFiles->setChecked(ini.readBool(section, QStringLiteral("CopyLtrs"), true));
  cbMoveLtrFiles->setChecked(ini.readBool(section, QStringLiteral("MoveLtrs"), true));
  const QString last = ini.readString(section, QStringLiteral("SIndex"));
  if (!last.isEmpty()) selectTarget(last);
  rbMoveClick();

  setWindowTitle(QString::fromLatin1(kCaption)
                     .arg(str(contact_, "FirstName"), str(contact_, "LastName"), source_));
  shown_ = true;
  return true;
}

int TfrmXferContact::exec() {
  if (!FormShow()) {
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void TfrmXferContact::done(int r) {
  if (shown_) writeSettings();
  QDialog::done(r);
}

void TfrmXferContact::writeSettings() {
  sys::WinIniFile ini(utility::SettingsFilePath());
  const QString section = QString::fromLatin1(kSection);
  ini.writeBool(section, QStringLiteral("Move"), rbMove->isChecked());
  ini.writeBool(section, QStringLiteral("CopyNotes"), cbNotes->isChecked());
  ini.writeBool(section, QStringLiteral("CopyEvents"), cbEvents->isChecked());
  ini.writeBool(section, QStringLiteral("CopyHistory"), cbHistory->isChecked());
  ini.writeBool(section, QStringLiteral("CopyLtrs"), cbCopyLtrFiles->isChecked());
  ini.writeBool(section, QStringLiteral("MoveLtrs"), cbMoveLtrFiles->isChecked());
  const int row = grid->currentRow();
  ini.writeString(section, QStringLiteral("SIndex"), row >= 0 ? grid->item(row, 0)->text() : QString());
  ini.updateFile();
}

// A control that is not shown is also disabled.
static void showControl(QWidget* w, bool on) {
  w->setVisible(on);
  w->setEnabled(on);
}

void TfrmXferContact::rbMoveClick() {
  const bool move = rbMove->isChecked();
  showControl(cbMoveLtrFiles, move);
  showControl(cbNotes, !move);
  showControl(cbEvents, !move);
  showControl(cbHistory, !move);
  cbHistoryClick();
}

void TfrmXferContact::cbHistoryClick() {
  showControl(cbCopyLtrFiles, rbCopy->isChecked() && cbHistory->isChecked());
}

void TfrmXferContact::btDoitClick() {
  if (s_busy) return;
  const int row = grid->currentRow();
  if (row < 0) return;
  s_busy = true;
  problems_.clear();
  const QString target = grid->item(row, 0)->text().left(globals::kCurrentDBRoom);
  try {
    WaitCursor wait;
    if (rbMove->isChecked())
      doMove(target);
    else
      doCopy(target);
  } catch (...) {
    s_busy = false;
    throw;
  }
  s_busy = false;
}

void TfrmXferContact::doMove(const QString& target) {
  const QString key = str(contact_, "Recno");
  try {
    contact_.edit();
    contact_.fieldByName("DB").setAsString(target.toStdString());
    contact_.post();
  } catch (const dbe::Error& e) {
    if (contact_.state() == dbe::State::Edit) contact_.cancel();
    errorBox(QString::fromStdString(e.what()), this);
    return;
  }
  if (cbMoveLtrFiles->isChecked()) moveLetterFiles(key, target);
  if (!problems_.isEmpty()) errorBox(QString::fromLatin1(kLettersNotTransferred) + "\n\n" + problems_.join('\n'), this);
  ui::messageBox(QString::fromLatin1(kMoved).arg(source_, target), QString(), ui::Icon::None, ui::Buttons::Ok,
                 ui::Sound::None, this);
  accept();
  if (afterMove) afterMove();
}

void TfrmXferContact::doCopy(const QString& target) {
  const QString oldKey = str(contact_, "Recno");
  const QString memo = shownMemo ? shownMemo() : str(contact_, "Memo");
  copycont::CopyContactFields(contact_, memo);

  auto tblContact2 = db_.table(tables::kContact);
  QString newKey;
  try {
    tblContact2->open();
    tblContact2->insert();
    copycont::PasteContactFields(*tblContact2, false, common::Now());
    newKey = common::MakeContactRecno(str(*tblContact2, "Company"), str(*tblContact2, "LastName"));
    tblContact2->fieldByName("Recno").setAsString(newKey.toStdString());
    tblContact2->fieldByName("DB").setAsString(target.toStdString());
    tblContact2->post();
  } catch (const dbe::Error& e) {
    if (tblContact2->isOpen() && tblContact2->state() == dbe::State::Insert) tblContact2->cancel();
    errorBox(QString::fromStdString(e.what()), this);
    return;
  }
  transferEvents(oldKey, newKey, target);
  if (!problems_.isEmpty()) errorBox(QString::fromLatin1(kLettersNotTransferred) + "\n\n" + problems_.join('\n'), this);
  ui::messageBox(QString::fromLatin1(kCopied).arg(source_, target), QString(), ui::Icon::None, ui::Buttons::Ok,
                 ui::Sound::None, this);
}

bool TfrmXferContact::isTransferOK(const dbe::Cursor& event) const {
  if (str(event, "Type") == QLatin1String("NOTE") && !cbNotes->isChecked()) return false;
  const bool completed = event.fieldByName("Completed").asBoolean();
  if (completed && !cbHistory->isChecked()) return false;
  if (!completed) return cbEvents->isChecked();
  return true;
}

void TfrmXferContact::transferEvents(const QString& oldKey, const QString& newKey, const QString& target) {
  auto tblEvent1 = db_.table(tables::kEvent);
  auto tblEvent2 = db_.table(tables::kEvent);
  tblEvent1->setIndexName("iRecno");
  tblEvent1->open();
  tblEvent2->open();
  const dbe::Value key = oldKey.toStdString();
  tblEvent1->setRange({key}, {key});
  for (tblEvent1->first(); !tblEvent1->eof(); tblEvent1->next()) {
    if (isTransferOK(*tblEvent1)) transfer1(*tblEvent1, *tblEvent2, newKey, target);
    QCoreApplication::processEvents();
  }
}

void TfrmXferContact::transfer1(dbe::Cursor& from, dbe::Cursor& to, const QString& newKey, const QString& target) {
  to.insert();
  for (int i = 0; i < to.fieldCount() && i < from.fieldCount(); ++i) to.field(i).setValue(from.field(i).value());
  to.fieldByName("Recno").setAsString(newKey.toStdString());
  if (str(from, "Type") == QLatin1String("LETTER") && cbCopyLtrFiles->isChecked()) {
    const QString summary = str(from, "Summary");
    const QString now = transferLetterFile(summary, target, false);
    if (now != summary) to.fieldByName("Summary").setAsString(now.toStdString());
  }
  dbe::Field& time = to.fieldByName("EventTime");
  for (int posts = 1;; ++posts) {
    try {
      to.post();
      return;
    } catch (const dbe::KeyViolation&) {
      dbe::Time t = time.asTime();
      t.ms += kEventTimeStepMs;
      // The key's time cannot leave the event's day.
      if (posts >= kMaxEventPosts || t.ms >= kMsPerDay) break;
      time.setAsTime(t);
    }
  }
  // The event stays behind; the contact's other events are still copied.
  to.cancel();
  errorBox(QString::fromLatin1(kEventNotWritten), this);
}

void TfrmXferContact::moveLetterFiles(const QString& key, const QString& target) {
  auto events = db_.table(tables::kEvent);
  events->setIndexName("iRecno");
  events->open();
  const dbe::Value k = key.toStdString();
  events->setRange({k}, {k});
  for (events->first(); !events->eof(); events->next()) {
    if (str(*events, "Type") != QLatin1String("LETTER")) continue;
    const QString summary = str(*events, "Summary");
    const QString now = transferLetterFile(summary, target, true);
    if (now == summary) continue;
    try {
      events->edit();
      events->fieldByName("Summary").setAsString(now.toStdString());
      events->post();
    } catch (const dbe::Error& e) {
      if (events->state() == dbe::State::Edit) events->cancel();
      problems_ << QString::fromStdString(e.what());
    }
  }
}

QString TfrmXferContact::letterPath(const QString& dbName) {
  if (!tblDBNonFiltered_->isOpen()) tblDBNonFiltered_->open();
  if (!tblDBNonFiltered_->findKey({dbe::Value(dbName.toStdString())})) return QString();
  return str(*tblDBNonFiltered_, "LetterPath").left(120);
}

QString TfrmXferContact::transferLetterFile(const QString& summary, const QString& target, bool move) {
  const QString sourceFolder = letterPath(source_);
  const QString targetFolder = letterPath(target);
  if (summary.trimmed().isEmpty()) return summary;
  if (sourceFolder.compare(targetFolder, Qt::CaseInsensitive) == 0) return summary;

  // The file must lie in the source database's letter folder.
  QString sourceFile;
  if (sourceFolder.isEmpty() ||
      common::FindLetterFile(summary, sourceFolder, sourceFile) == common::LetterFile::Outside) {
    problems_ << QString::fromLatin1(kOutsideFolder).arg(summary, source_);
    return summary;
  }
  if (targetFolder.isEmpty()) {
    problems_ << QString::fromLatin1(kNoTargetFolder).arg(summary, target);
    return summary;
  }
  // A letter of the same name in the target folder is never overwritten:
  // the transferred one takes the next free counter.
  const QString name = common::FreeLetterFileName(targetFolder, QFileInfo(sourceFile).fileName().left(80));
  if (name.isEmpty()) {
    problems_ << QString::fromLatin1(kNotCopied).arg(sourceFile, targetFolder);
    return summary;
  }
  const QString targetFile = utility::PathAndName(targetFolder, name);
  if (!utility::CopyFileBlocks(sourceFile, targetFile)) {
    problems_ << QString::fromLatin1(kNotCopied).arg(sourceFile, targetFolder);
    return summary;
  }
  if (move && !QFile::remove(sourceFile)) problems_ << QString::fromLatin1(kNotDeleted).arg(sourceFile, targetFolder);
  return targetFile;
}

namespace xfercont {

int TransferContact(dbe::Database& db, dbe::Cursor& contact, QWidget* parent, std::function<QString()> shownMemo,
                    std::function<void()> afterMove) {
  {
    auto databases = db.table(tables::kDatabase);
    databases->open();
    if (databases->recordCount() <= 1) {
      errorBox(QString::fromLatin1(kNoOtherDatabases), parent);
      return QDialog::Rejected;
    }
  }
  TfrmXferContact dialog(db, contact, parent);
  dialog.shownMemo = std::move(shownMemo);
  dialog.afterMove = std::move(afterMove);
  return dialog.exec();
}

}  // namespace xfercont
