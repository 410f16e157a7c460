#include "core/windows/Xfercont.h"

#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"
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
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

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
const char* const kTargetFull =
    "The disk holding %1, the letter folder of database %2, is full: %3 could not be copied there.";
const char* const kFilesNotCopied = "%1 letter files (%2)";
const char* const kAndMore = "%1 and %2 more";
// The letter files a full disk left that its line names.
constexpr int kFullNamed = 3;
const char* const kNotDeleted = "%1 was copied to %2 but could not be deleted.";
const char* const kNoTargetFolder = "%1: database %2 has no letter folder.";
const char* const kMovedAlready = "%1 was moved already: another user moved the contact to database %2.";
const char* const kMoveFinished =
    "Moving %1 from database %2 to %3 was interrupted; the move has now been finished and its letter files moved.";
const char* const kCopyUndone =
    "Copying %1 from database %2 to %3 was interrupted; the incomplete copy (the contact and %4 event(s)) has been "
    "removed.";
const char* const kCopyUndoneContactOnly =
    "Copying %1 from database %2 to %3 was interrupted before any of its events was copied; the copied contact has "
    "been removed.";
const char* const kCopyUndoneEventsOnly =
    "Copying %1 from database %2 to %3 was interrupted before the contact was copied; the %4 event(s) already "
    "copied have been removed.";
const char* const kLetterOpen =
    "%1 is open in a word processor: it stays where it is until it is closed.";
const char* const kMissing = "%1 is missing from the letter folder of database %2.";
const char* const kEventGone = "%1: its event was deleted by another program meanwhile; the file was removed.";
const char* const kContactBusy =
    "Another program is transferring %1 or deleting %1's letters. Transfer the contact again when it is done.";
const char* const kNotMoved = "The contact was not moved.";
const char* const kNotCopiedContact = "The contact was not copied.";
const char* const kLeftForNextStart =
    "The letter files not yet moved are moved when the program starts the next time.";
const char* const kMoveFinishedDeleted =
    "Moving %1 from database %2 to %3 was interrupted; the move has now been finished. Another program deleted %4 "
    "of its letter events meanwhile; their letter files are gone with them.";
const char* const kMoveContactGone =
    "Moving %1 from database %2 to %3 was interrupted; another program has deleted the contact since, with %4 letter "
    "event(s), and their letter files are gone with them.";
const char* const kMoveContactGoneNoLetters =
    "Moving %1 from database %2 to %3 was interrupted; another program has deleted the contact since.";
const char* const kRecoveryWaits = "%1 was interrupted and could not be finished now: %2 The next start tries again.";
const char* const kLettersToFollow =
    "%1 was moved from database %2 to %3; these letter files are still to follow to the letter folder of %3:";
const char* const kMoveFinishedLettersToFollow =
    "Moving %1 from database %2 to %3 was interrupted; the move has now been finished, but these letter files are "
    "still to follow to the letter folder of %3:";
const char* const kLeftLettersWait =
    "The letter files left in the letter folder of %2 when %1 was moved to database %3 could not be moved now: %4 "
    "The next start tries again.";
const char* const kMovedWhenTheyCan = "They are moved there as soon as they can be; each start tries again.";
const char* const kLeftLettersMoved =
    "The letter files left in the letter folder of %2 when %1 was moved to database %3 have now been moved there.";
const char* const kLeftLettersDeleted =
    " Another program deleted %1 of the contact's letter events meanwhile; their letter files are gone with them.";
const char* const kLeftLettersContactGone =
    "%1, moved from database %2 to %3, has been deleted by another program since: its letter files that were still "
    "to follow it no longer do.";

const char* const kSection = "Xfer";
// In a move's record: the move ran to its end, and only letter files that
// could not follow are left to move.
const char* const kLettersLeft = "lettersLeft";

constexpr int kMaxEventPosts = 1000;
// Letters a copy takes in one group: one commit of their events.
constexpr int kLettersPerGroup = 100;
// Letters a move takes in one group: their renames flushed to the disk once,
// then their events pointed at them in one commit. A rename costs little,
// so a group's commit would be most of a smaller group's time.
int s_lettersPerMoveGroup = 500;
constexpr int kEventTimeStepMs = 864;   // 1e-5 of a day
constexpr int kMsPerDay = 86400000;

// Tests only: letter files are copied as across two disks.
bool s_copyAlways = false;

// One OK click at a time in the whole program: the event loop pumps messages
// while events are copied.
bool s_busy = false;

}  // namespace

namespace xfercont {

// A move of a contact's letter files into another database's letter
// folder: planned first (every letter's file looked for and its new name
// chosen; nothing changed), then made (MoveLetterFiles).
class LetterMove {
 public:
  // `copying`: the renames or copies an earlier run of the move named in
  // its record.
  LetterMove(dbe::Database& db, const QString& key, const QString& source, const QString& target,
             QList<Folders::Copying> copying);
  LetterMove(const LetterMove&) = delete;
  LetterMove& operator=(const LetterMove&) = delete;
  // Reads the contact's letter events through `events` (EVENT.DB on its
  // iRecno index; left on the contact's range) and plans each letter's
  // file; with `withFiles`, also lists the files the move is to take.
  void plan(dbe::Cursor& events, bool withFiles);
  // The letter files in the source's folder the move is to take, each with
  // its event's date and time: the record's list, so that the next start
  // can tell the ones whose events another program deleted meanwhile.
  const QJsonArray& files() const { return files_; }
  // Names every planned rename (or copy) in a record's state not yet
  // written: run() then writes the record again only for a name found
  // taken.
  void nameIn(QJsonObject& state);
  // Moves the files in groups and points their events at them, through
  // `events` as plan() left it: MoveLetterFiles.
  QStringList run(dbe::Cursor& events, oprecord::Record* record, bool* allFollowed);

 private:
  // run() but for the line of a full disk.
  QStringList moveFiles(dbe::Cursor& events, oprecord::Record* record, bool* allFollowed);
  struct Letter {
    dbe::Bookmark row;
    QString summary;
    int date = 0, time = 0;   // the event's
    FilePlan plan;
    bool renamed = false;   // by this run, into the target's folder
    bool planned = false;   // it goes (or its event follows)
    qsizetype entry = -1;   // its rename or copy in the record
    // Where a file that cannot follow lies, when both databases have
    // letter folders of their own.
    std::optional<common::LetterFile> left;
    QString leftPath;
  };
  dbe::Database& db_;
  const QString key_;
  Folders folders_;
  bool twoFolders_ = false;
  std::vector<Letter> letters_;
  QSet<QString> targetNames_;   // the target folder's, and every name chosen
  QList<Folders::Copying> named_;
  QStringList problems_;   // found while planning
  FullTarget full_;
  QJsonArray files_;
  bool recorded_ = false;
};

}  // namespace xfercont

namespace {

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
  full_ = xfercont::FullTarget{};
  const QString target = grid->item(row, 0)->text().left(globals::kCurrentDBRoom);
  try {
    WaitCursor wait;
    // Both databases are held while the contact goes: neither is deleted
    // meanwhile, and neither is written once its deletion has begun.
    QString gone;
    const auto holdTarget = common::HoldDatabaseForWriting(db_, target, &gone);
    const auto holdSource = holdTarget ? common::HoldDatabaseForWriting(db_, source_, &gone) : nullptr;
    if (!holdTarget || !holdSource) {
      errorBox(gone, this);
      if (!holdTarget) grid->removeRow(row);   // no longer a database to transfer to
    } else if (rbMove->isChecked()) {
      doMove(target);
    } else {
      doCopy(target);
    }
  } catch (...) {
    s_busy = false;
    throw;
  }
  s_busy = false;
}

bool TfrmXferContact::beginRecord(const QJsonObject& state, oprecord::Record& record) {
  QString error;
  if (oprecord::begin(QString::fromStdString(db_.physicalPath()), QString::fromLatin1(xfercont::kRecordKind), state,
                      &record, &error))
    return true;
  errorBox(error, this);
  return false;
}

void TfrmXferContact::doMove(const QString& target) {
  const QString key = str(contact_, "Recno");
  const QString name = who();   // the cursor leaves the contact when its edit is cancelled
  const bool letters = cbMoveLtrFiles->isChecked();
  // The move is written down before the contact changes database: a crash
  // before its letter files have followed leaves them for the next start.
  oprecord::Record record;
  bool begun = false;
  std::unique_ptr<dbe::NameHold> holdContact;
  std::unique_ptr<dbe::Cursor> events;
  std::unique_ptr<xfercont::LetterMove> move;
  try {
    // EVENT.DB is held open from here to the end: a program that wants it
    // exclusively is refused while the letters move, and a move that cannot
    // have it stops before anything changed.
    events = db_.table(tables::kEvent);
    events->setIndexName("iRecno");
    events->open();
    // The edit locks the contact and reads it again: a contact another
    // program has moved meanwhile is not moved (nor its letters) again.
    contact_.edit();
    const QString now = str(contact_, "DB");
    if (now.compare(source_, Qt::CaseInsensitive) != 0) {
      contact_.cancel();
      ui::messageBox(QString::fromLatin1(kMovedAlready).arg(name, now), QString(), ui::Icon::Information,
                     ui::Buttons::Ok, ui::Sound::None, this);
      accept();
      if (afterMove) afterMove();
      return;
    }
    // While the contact and its letters change database, no other program
    // deletes its letter events or copies it.
    holdContact = xfercont::HoldContact(db_, key, true);
    if (!holdContact) {
      contact_.cancel();
      errorBox(QString::fromLatin1(kContactBusy).arg(name), this);
      return;
    }
    // The letter files the move is to take (so that the next start can tell
    // the ones whose events another program deleted meanwhile) and where
    // each goes are written down in one record before anything changes.
    QJsonObject state{{QStringLiteral("mode"), QStringLiteral("move")},
                      {QStringLiteral("key"), key},
                      {QStringLiteral("who"), name},
                      {QStringLiteral("source"), source_},
                      {QStringLiteral("target"), target},
                      {QStringLiteral("letters"), letters}};
    if (letters) {
      move = std::make_unique<xfercont::LetterMove>(db_, key, source_, target, QList<xfercont::Folders::Copying>());
      move->plan(*events, true);
      state.insert(QStringLiteral("files"), move->files());
      move->nameIn(state);
    } else {
      state.insert(QStringLiteral("files"), QJsonArray());
    }
    if (!beginRecord(state, record)) {
      contact_.cancel();
      return;
    }
    begun = true;
    contact_.fieldByName("DB").setAsString(target.toStdString());
    contact_.post();
  } catch (const dbe::Error& e) {
    if (contact_.isOpen() && contact_.state() == dbe::State::Edit) contact_.cancel();
    if (begun) oprecord::finish(record);
    errorBox(QString::fromStdString(e.what()) + "\n\n" + QString::fromLatin1(kNotMoved), this);
    return;
  }
  // The contact is in the target database now. Its letter files follow; a
  // failure on the way is said, and what is left stays written down for the
  // next start.
  bool finished = true;
  try {
    if (letters) {
      problems_ << move->run(*events, &record, &finished);
      if (!finished) problems_ << QString::fromLatin1(kLeftForNextStart);
    }
  } catch (const std::exception& e) {
    problems_ << QString::fromLocal8Bit(e.what()) << QString::fromLatin1(kLeftForNextStart);
    finished = false;
  }
  if (finished) {
    oprecord::finish(record);
  } else if (letters) {
    // The move is done but for letter files that could not follow: what
    // the record keeps is no interrupted move, and later starts say so.
    record.state.insert(QLatin1String(kLettersLeft), true);
    oprecord::update(record);
  }
  holdContact.reset();
  events.reset();
  if (!problems_.isEmpty()) errorBox(QString::fromLatin1(kLettersNotTransferred) + "\n\n" + problems_.join('\n'), this);
  ui::messageBox(QString::fromLatin1(kMoved).arg(source_, target), QString(), ui::Icon::None, ui::Buttons::Ok,
                 ui::Sound::None, this);
  accept();
  if (afterMove) afterMove();
}

QString TfrmXferContact::who() const {
  return (str(contact_, "FirstName") + QLatin1Char(' ') + str(contact_, "LastName")).trimmed();
}

void TfrmXferContact::doCopy(const QString& target) {
  const QString oldKey = str(contact_, "Recno");
  const QString memo = shownMemo ? shownMemo() : str(contact_, "Memo");
  copycont::CopyContactFields(contact_, memo);

  // While the contact's events and letter files are copied, no other
  // program deletes its letter events or moves it.
  const auto holdContact = xfercont::HoldContact(db_, oldKey, true);
  if (!holdContact) {
    errorBox(QString::fromLatin1(kContactBusy).arg(who()), this);
    return;
  }
  const bool letters = cbHistory->isChecked() && cbCopyLtrFiles->isChecked();
  auto tblContact2 = db_.table(tables::kContact);
  auto tblEvent1 = db_.table(tables::kEvent);
  auto tblEvent2 = db_.table(tables::kEvent);
  QString newKey;
  oprecord::Record record;
  bool begun = false;
  try {
    // Both event cursors are open before the copy begins: a program holding
    // EVENT.DB exclusively stops the copy before anything is written.
    tblEvent1->setIndexName("iRecno");
    tblEvent1->open();
    tblEvent2->open();
    tblContact2->open();
    tblContact2->insert();
    copycont::PasteContactFields(*tblContact2, false, common::Now());
    newKey = common::MakeContactRecno(str(*tblContact2, "Company"), str(*tblContact2, "LastName"));
    tblContact2->fieldByName("Recno").setAsString(newKey.toStdString());
    tblContact2->fieldByName("DB").setAsString(target.toStdString());
    // A copy is whole or absent: until its last event is written, the next
    // start takes away what a crash left of it.
    if (!beginRecord({{QStringLiteral("mode"), QStringLiteral("copy")},
                      {QStringLiteral("key"), oldKey},
                      {QStringLiteral("newKey"), newKey},
                      {QStringLiteral("who"), who()},
                      {QStringLiteral("source"), source_},
                      {QStringLiteral("target"), target},
                      {QStringLiteral("letters"), letters}},
                     record)) {
      tblContact2->cancel();
      return;
    }
    begun = true;
    tblContact2->post();
  } catch (const dbe::Error& e) {
    if (tblContact2->isOpen() && tblContact2->state() == dbe::State::Insert) tblContact2->cancel();
    if (begun) oprecord::finish(record);
    errorBox(QString::fromStdString(e.what()) + "\n\n" + QString::fromLatin1(kNotCopiedContact), this);
    return;
  }
  try {
    transferEvents(*tblEvent1, *tblEvent2, oldKey, newKey, target);
  } catch (const std::exception& e) {
    // A copy that cannot be completed is taken away again; when even that
    // fails, the next start does it.
    QString said = QString::fromLocal8Bit(e.what()) + "\n\n" + QString::fromLatin1(kNotCopiedContact);
    try {
      xfercont::UndoCopy(db_, newKey, target, letters);
      oprecord::finish(record);
    } catch (const std::exception& undo) {
      said += "\n" + QString::fromLocal8Bit(undo.what());
    }
    errorBox(said, this);
    return;
  }
  oprecord::finish(record);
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

struct TfrmXferContact::LetterCopy {
  dbe::Bookmark row;   // of the copied event
  QString summary;     // the original event's
  xfercont::FilePlan plan;
};

void TfrmXferContact::transferEvents(dbe::Cursor& tblEvent1, dbe::Cursor& tblEvent2, const QString& oldKey,
                                     const QString& newKey, const QString& target) {
  xfercont::Folders folders{xfercont::LetterFolderOf(db_, source_), xfercont::LetterFolderOf(db_, target), source_,
                            target, {}};
  // The target folder is listed once for each group's new names.
  QSet<QString> targetNames;
  auto listTarget = [&] {
    if (cbCopyLtrFiles->isChecked() && !folders.targetFolder.isEmpty())
      targetNames = folders.targetDir().takenNames();
  };
  listTarget();
  folders.targetNames = &targetNames;
  dbe::BulkScope bulk = db_.bulk(tables::kEvent);
  // The copied letters' events name their copies before the files are made,
  // so a crash never leaves a copied file that no event names: a group of
  // them is committed, then their files are copied.
  std::vector<LetterCopy> copies;
  auto copyGroup = [&] {
    if (copies.empty()) return;
    bulk.commit();
    for (const LetterCopy& c : copies) copyLetter(tblEvent2, c, folders, bulk);
    copies.clear();
    listTarget();
  };
  const dbe::Value key = oldKey.toStdString();
  tblEvent1.setRange({key}, {key});
  for (tblEvent1.first(); !tblEvent1.eof(); tblEvent1.next()) {
    if (isTransferOK(tblEvent1)) transfer1(tblEvent1, tblEvent2, newKey, folders, copies);
    if (copies.size() >= size_t(kLettersPerGroup)) copyGroup();
    QCoreApplication::processEvents();
  }
  copyGroup();
  bulk.end();
  const QString full = full_.said(folders);
  if (!full.isEmpty()) problems_ << full;
}

void TfrmXferContact::transfer1(dbe::Cursor& from, dbe::Cursor& to, const QString& newKey,
                                const xfercont::Folders& folders, std::vector<LetterCopy>& copies) {
  to.insert();
  for (int i = 0; i < to.fieldCount() && i < from.fieldCount(); ++i) to.field(i).setValue(from.field(i).value());
  to.fieldByName("Recno").setAsString(newKey.toStdString());
  LetterCopy copy;
  copy.summary = str(from, "Summary");
  bool copyFile = false;
  if (cbCopyLtrFiles->isChecked() && xfercont::NamesLetterFile(from)) {
    copyFile = xfercont::PlanLetterFile(copy.summary, folders, false, copy.plan, problems_) && !copy.plan.already;
    // Once the target's disk is full no further file is copied.
    if (copyFile && full_.full()) {
      full_.leave(copy.plan.sourceFile);
      copyFile = false;
    }
    // A letter that is not copied keeps naming the original by its full
    // path: its bare name would find another file in the target's folder.
    if (!copyFile && QFileInfo(copy.plan.sourceFile).isAbsolute())
      to.fieldByName("Summary").setAsString(copy.plan.sourceFile.toStdString());
  }
  if (copyFile) to.fieldByName("Summary").setAsString(copy.plan.targetFile.toStdString());
  dbe::Field& time = to.fieldByName("EventTime");
  for (int posts = 1;; ++posts) {
    try {
      to.post();
      if (copyFile) {
        copy.row = to.bookmark();
        copies.push_back(copy);
      }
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

void TfrmXferContact::copyLetter(dbe::Cursor& to, const LetterCopy& c, const xfercont::Folders& folders,
                                 dbe::BulkScope& bulk) {
  xfercont::FilePlan plan = c.plan;
  auto name = [&](const QString& file) {
    to.gotoBookmark(c.row);
    to.edit();
    to.fieldByName("Summary").setAsString(file.toStdString());
    to.post();
  };
  // A letter of the group met after the target's disk was found full is not
  // tried: it keeps naming its original.
  if (full_.full()) {
    full_.leave(plan.sourceFile);
    name(plan.sourceFile);
    return;
  }
  // A name another program took since it was chosen: the next free one,
  // named by the event (committed) before the file is made.
  bool taken = false, missing = false, full = false;
  bool copied = common::CopyLetterFile(plan.sourceFile, folders.sourceDir(), folders.targetDir(),
                                       QFileInfo(plan.targetFile).fileName(), &taken, &missing, &full);
  for (int tries = 0; !copied && taken && tries < 100; ++tries) {
    const QString free =
        common::FreeLetterFileName(folders.targetDir().takenNames(), QFileInfo(plan.targetFile).fileName());
    if (free.isEmpty()) break;
    plan.targetFile = utility::PathAndName(folders.targetFolder, free);
    name(plan.targetFile);
    bulk.commit();
    copied = common::CopyLetterFile(plan.sourceFile, folders.sourceDir(), folders.targetDir(), free, &taken, &missing,
                                    &full);
  }
  if (!copied && full) {
    full_.leave(plan.sourceFile);
    name(plan.sourceFile);
  } else if (!copied && missing) {
    // The original went meanwhile: the copied event would name a file
    // that is not there.
    problems_ << QString::fromLatin1(kMissing).arg(c.summary, folders.source);
    to.gotoBookmark(c.row);
    to.deleteRecord();
  } else if (!copied) {
    problems_ << QString::fromLatin1(kNotCopied).arg(plan.sourceFile, folders.target);
    name(plan.sourceFile);
  }
  testpoint::reach("transfer.letterfile");
}

namespace xfercont {

namespace {

// Whether the letter files `a` of folder `fa` and `b` of folder `fb` hold
// the same bytes (each read through its open letter folder).
bool sameContent(const QString& a, const common::LetterFolder& fa, const QString& b, const common::LetterFolder& fb) {
  QFile ra, rb;
  const int da = fa.openFile(a), db = fb.openFile(b);
  const bool opened = da >= 0 && db >= 0 && ra.open(da, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) &&
                      rb.open(db, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  if (!ra.isOpen() && da >= 0) ::close(da);
  if (!rb.isOpen() && db >= 0) ::close(db);
  if (!opened || ra.size() != rb.size()) return false;
  while (!ra.atEnd()) {
    if (ra.read(1 << 16) != rb.read(1 << 16)) return false;
  }
  return true;
}

// Whether `named` (a path from the move's record) is the file `found` of the
// letter folder, as FindLetterFile reaches it.
bool recordNames(const QString& named, const common::LetterFolder& folder, const QString& found) {
  QString path;
  return !named.isEmpty() && folder.find(named, path) == common::LetterFile::Inside &&
         path == found;
}

std::string contactHoldName(const QString& key) { return "contact " + key.toUpper().toStdString(); }

QList<Folders::Copying> copiesOf(const oprecord::Record& record);

}  // namespace

std::unique_ptr<dbe::NameHold> HoldContact(dbe::Database& db, const QString& key, bool exclusive) {
  try {
    return std::make_unique<dbe::NameHold>(db.holdName(contactHoldName(key), exclusive));
  } catch (const dbe::TableBusy&) {
    return nullptr;
  }
}

struct HeldContacts::Impl {
  struct Contact {
    std::unique_ptr<dbe::NameHold> hold;
    bool held = false, foldersKnown = false;
    QString recno, db, folder, moveSource;
  };
  Impl(dbe::Database& d, FolderOf f) : db(d), folderOf(std::move(f)) {
    if (!folderOf) folderOf = [this](const QString& name) { return LetterFolderOf(db, name); };
  }
  Contact& contact(const QString& recno) {
    auto it = contacts.find(recno);
    if (it != contacts.end()) return it->second;
    Contact& c = contacts[recno];
    c.recno = recno;
    c.hold = HoldContact(db, recno, false);
    c.held = c.hold != nullptr;
    if (!c.held) return c;
    // Read under the hold: no move changes it until the hold goes.
    if (!cursor) {
      cursor = db.table(tables::kContact);
      cursor->open();
    }
    if (cursor->findKey({dbe::Value(recno.toStdString())})) c.db = str(*cursor, "DB");
    return c;
  }
  // The letter folders of a held contact, looked up when first asked for
  // (each database's once).
  void folders(Contact& c) {
    if (c.foldersKnown) return;
    c.foldersKnown = true;
    if (!c.db.isEmpty()) c.folder = folderOfDb(c.db);
    // The unfinished moves are read when a letter file is first looked for.
    if (!moves) moves = InterruptedMoves(QString::fromStdString(db.physicalPath()));
    const auto move = moves->constFind(c.recno);
    if (move != moves->constEnd()) c.moveSource = folderOfDb(move.value());
  }
  QString folderOfDb(const QString& name) {
    const QString key = name.toUpper();
    auto it = folderCache.constFind(key);
    if (it == folderCache.constEnd()) it = folderCache.insert(key, folderOf(name));
    return it.value();
  }
  QHash<QString, QString> folderCache;

  // A bare name of the letter folder `folder`: looked up through the folder
  // opened once for all the rows (as FindLetterFile does, without following
  // a link); Missing when the folder cannot be opened.
  common::LetterFile bareName(const QString& name, const QString& folder, QString& path) {
    const Opened& o = open(folder);
    if (!o.folder.ok()) return common::FindLetterFile(name, folder, path);
    path = QDir(o.real).filePath(name);
    struct stat st {};
    if (!o.folder.entryStatus(QFile::encodeName(name).toStdString(), st)) return common::LetterFile::Missing;
    return S_ISREG(st.st_mode) ? common::LetterFile::Inside : common::LetterFile::Outside;
  }

  struct Opened {
    sys::OpenFolder folder;
    QString real;   // the path it was found at
  };
  // The letter folder `folder`, opened once for all its files.
  const Opened& open(const QString& folder) {
    auto it = opened.find(folder);
    if (it == opened.end()) {
      QString named = folder;
      while (named.size() > 1 && named.endsWith(QLatin1Char('/'))) named.chop(1);
      Opened o{sys::OpenFolder::openFollowing(QFile::encodeName(named).toStdString()), QString()};
      if (o.folder.ok()) o.real = QString::fromStdString(o.folder.realPath());
      it = opened.emplace(folder, std::move(o)).first;
    }
    return it->second;
  }

  dbe::Database& db;
  FolderOf folderOf;
  std::optional<QHash<QString, QString>> moves;
  std::map<QString, Contact> contacts;
  std::map<QString, Opened> opened;
  std::unique_ptr<dbe::Cursor> cursor;
};

HeldContacts::HeldContacts(dbe::Database& db, FolderOf folderOf) : d_(std::make_unique<Impl>(db, std::move(folderOf))) {}
HeldContacts::~HeldContacts() = default;

bool HeldContacts::hold(const QString& recno) { return d_->contact(recno).held; }

QString HeldContacts::databaseOf(const QString& recno) { return d_->contact(recno).db; }

bool HeldContacts::fileOf(const QString& recno, const QString& summary, QString& path, QString& folder,
                          bool* refused) {
  if (refused) *refused = false;
  path.clear();
  folder.clear();
  Impl::Contact& c = d_->contact(recno);
  if (!c.held || summary.trimmed().isEmpty()) return false;
  d_->folders(c);
  bool outside = false;
  for (const QString& f : LetterFoldersOf(summary, c.folder, c.moveSource)) {
    if (f.trimmed().isEmpty()) continue;
    QString found;
    const QString name = summary.trimmed();
    const bool bare = !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..");
    switch (bare ? d_->bareName(name, f, found) : common::FindLetterFile(summary, f, found)) {
      case common::LetterFile::Inside:
        path = found;
        folder = f;
        return true;
      case common::LetterFile::Outside: outside = true; break;
      default: break;
    }
  }
  if (outside && refused) {
    *refused = true;
    path = summary;
  }
  return false;
}

bool HeldContacts::removeFile(const QString& path, const QString& folder, QString* why, bool* wasOpen) {
  if (why) why->clear();
  if (wasOpen) *wasOpen = false;
  const Impl::Opened& o = d_->open(folder);
  const QFileInfo file(path);
  if (!o.folder.ok() || file.absolutePath() != o.real) return common::RemoveLetterFile(path, folder, why, wasOpen);
  const std::string name = QFile::encodeName(file.fileName()).toStdString();
  const bool open = wasOpen && common::FileOpenIn(o.folder, name);
  if (o.folder.removeFile(name, true)) {
    if (wasOpen) *wasOpen = open;
    return true;
  }
  if (errno != ENOENT && why) {
    struct stat st {};
    *why = o.folder.entryStatus(name, st) && !S_ISREG(st.st_mode) ? QStringLiteral("not a regular file")
                                                                   : QStringLiteral("could not be removed");
  }
  return false;
}

size_t HeldContacts::size() const { return d_->contacts.size(); }

void HeldContacts::release(const std::function<bool(const QString& recno)>& done) {
  if (!done) {
    d_->contacts.clear();
    return;
  }
  for (auto it = d_->contacts.begin(); it != d_->contacts.end();) {
    if (done(it->first))
      it = d_->contacts.erase(it);
    else
      ++it;
  }
}

QString RenamedTo(const QString& dataDir, const QString& key, const QString& from) {
  for (const oprecord::Record& r : oprecord::pending(dataDir, QString::fromLatin1(kRecordKind))) {
    if (!r.actionable() || r.state.value(QStringLiteral("key")).toString() != key) continue;
    for (const Folders::Copying& c : copiesOf(r))
      if (c.from == from) return c.to;
  }
  return QString();
}

QStringList LetterFoldersOf(const QString& summary, const QString& folder, const QString& moveSource) {
  // A bare name of a contact whose move is not finished lies in the
  // source's folder; a full path in whichever of the two folders it names.
  if (!moveSource.isEmpty() && !QFileInfo(summary.trimmed()).isAbsolute()) return {moveSource};
  return {folder, moveSource};
}

QHash<QString, QString> InterruptedMoves(const QString& dataDir) {
  QHash<QString, QString> moves;
  for (const oprecord::Record& r : oprecord::pending(dataDir, QString::fromLatin1(kRecordKind))) {
    const QJsonObject& s = r.state;
    if (r.actionable() && s.value(QStringLiteral("mode")).toString() == QLatin1String("move") &&
        s.value(QStringLiteral("letters")).toBool())
      moves.insert(s.value(QStringLiteral("key")).toString(), s.value(QStringLiteral("source")).toString());
  }
  return moves;
}

bool NamesLetterFile(const dbe::Cursor& event) {
  if (str(event, "Type") != QLatin1String("LETTER")) return false;
  const QString summary = str(event, "Summary").trimmed();
  return !summary.isEmpty() && summary != str(event, "TemplateName").trimmed();
}

QString LetterFolderOf(dbe::Database& db, const QString& dbName) {
  auto databases = db.table(tables::kDatabase);
  databases->open();
  if (!databases->findKey({dbe::Value(dbName.toStdString())})) return QString();
  return str(*databases, "LetterPath").left(120);
}

const common::LetterFolder& Folders::sourceDir() const {
  if (!sourceOpened) sourceOpened = std::make_shared<const common::LetterFolder>(sourceFolder);
  return *sourceOpened;
}

const common::LetterFolder& Folders::targetDir() const {
  if (!targetOpened) targetOpened = std::make_shared<const common::LetterFolder>(targetFolder);
  return *targetOpened;
}

QString FullTarget::said(const Folders& folders) const {
  if (files.isEmpty()) return QString();
  QStringList named;
  for (const QString& f : files.mid(0, kFullNamed)) named << QFileInfo(f).fileName();
  QString which = named.join(QStringLiteral(", "));
  if (files.size() > kFullNamed)
    which = QString::fromLatin1(kAndMore).arg(which, QString::number(files.size() - kFullNamed));
  if (files.size() > 1) which = QString::fromLatin1(kFilesNotCopied).arg(QString::number(files.size()), which);
  return QString::fromLatin1(kTargetFull).arg(folders.targetFolder, folders.target, which);
}

bool PlanLetterFile(const QString& summary, const Folders& f, bool move, FilePlan& plan, QStringList& problems) {
  plan = FilePlan{};
  if (summary.trimmed().isEmpty()) return false;
  if (f.sourceFolder.compare(f.targetFolder, Qt::CaseInsensitive) == 0) return false;

  // The file must lie in the source database's letter folder.
  const common::LetterFile inSource = f.sourceFolder.isEmpty()
                                          ? common::LetterFile::Outside
                                          : f.sourceDir().find(summary, plan.sourceFile, f.sourceListing);
  if (!f.sourceFolder.isEmpty()) plan.found = inSource;
  QString there;
  if (move && inSource == common::LetterFile::Missing && !f.targetFolder.isEmpty()) {
    // Renamed into the target's folder by a run that stopped before its
    // event followed: the record names the file it went to.
    for (const Folders::Copying& c : f.copying) {
      if (c.from == plan.sourceFile &&
          f.targetDir().find(c.to, there) == common::LetterFile::Inside) {
        plan.already = true;
        plan.targetFile = there;
        return true;
      }
    }
  }
  if (move && inSource != common::LetterFile::Inside && !f.targetFolder.isEmpty() &&
      f.targetDir().find(summary, there) == common::LetterFile::Inside) {
    // Already where it belongs: the event names the file in the target's
    // folder itself (it followed its file before a crash), or the move's
    // record names that file as its own copy. A file there that merely has
    // the name is another letter's. The original the copy was made from
    // goes, when the record names the two.
    const Folders::Copying* own = nullptr;
    for (const Folders::Copying& c : f.copying) {
      if (QFileInfo(c.to).fileName() == QFileInfo(there).fileName() && recordNames(c.to, f.targetDir(), there)) {
        own = &c;
        break;
      }
    }
    if (own || QFileInfo(summary).isAbsolute()) {
      plan.already = true;
      plan.targetFile = there;
      QString original;
      if (own && f.sourceDir().find(own->from, original) == common::LetterFile::Inside &&
          sameContent(original, f.sourceDir(), there, f.targetDir()))
        f.sourceDir().removeFile(original);
      return true;
    }
  }
  if (inSource == common::LetterFile::Outside) {
    problems << QString::fromLatin1(kOutsideFolder).arg(summary, f.source);
    return false;
  }
  if (f.targetFolder.isEmpty()) {
    problems << QString::fromLatin1(kNoTargetFolder).arg(summary, f.target);
    return false;
  }
  if (inSource == common::LetterFile::Missing) {
    problems << QString::fromLatin1(kMissing).arg(summary, f.source);
    return false;
  }
  const QString name = QFileInfo(plan.sourceFile).fileName().left(80);
  // A move that a crash interrupted may have copied the file already: only
  // a copy its record names is its own (a file of the same name and content
  // may be another letter's).
  if (move) {
    // (The record may name every letter of the move: its entries are told
    // apart by their names before any is looked up.)
    const QString own = QFileInfo(plan.sourceFile).fileName(), tail = QLatin1Char('/') + own;
    for (const Folders::Copying& c : f.copying) {
      QString copy;
      if ((c.from.endsWith(tail) || c.from == own) &&
          recordNames(c.from, f.sourceDir(), plan.sourceFile) &&
          f.targetDir().find(c.to, copy) == common::LetterFile::Inside &&
          sameContent(plan.sourceFile, f.sourceDir(), copy, f.targetDir())) {
        plan.targetFile = copy;
        plan.copied = true;
        return true;
      }
    }
  }
  // A letter of the same name in the target folder is never overwritten:
  // the transferred one takes the next free counter.
  const QString free = f.targetNames ? common::FreeLetterFileName(*f.targetNames, name)
                                     : common::FreeLetterFileName(f.targetDir().takenNames(), name);
  if (free.isEmpty()) {
    problems << QString::fromLatin1(kNotCopied).arg(plan.sourceFile, f.targetFolder);
    return false;
  }
  if (f.targetNames) f.targetNames->insert(free.toCaseFolded());
  plan.targetFile = utility::PathAndName(f.targetFolder, free);
  return true;
}

namespace {

const char* const kCopying = "copying";

// The copies a move's record names as its own: a list of them, or the one
// a run of an earlier version named.
QList<Folders::Copying> copiesOf(const oprecord::Record& record) {
  QList<Folders::Copying> out;
  const QJsonValue v = record.state.value(QLatin1String(kCopying));
  const QJsonArray list = v.isArray() ? v.toArray() : QJsonArray{v};
  for (const QJsonValue& e : list) {
    const QJsonObject o = e.toObject();
    const QString from = o.value(QStringLiteral("from")).toString(), to = o.value(QStringLiteral("to")).toString();
    if (!from.isEmpty() || !to.isEmpty()) out.append({from, to});
  }
  return out;
}

// The record's list of a move's renames or copies.
QJsonArray copiesJson(const QList<Folders::Copying>& copies) {
  QJsonArray list;
  for (const Folders::Copying& c : copies)
    list.append(QJsonObject{{QStringLiteral("from"), c.from}, {QStringLiteral("to"), c.to}});
  return list;
}

}  // namespace

LetterMove::LetterMove(dbe::Database& db, const QString& key, const QString& source, const QString& target,
                       QList<Folders::Copying> copying)
    : db_(db), key_(key), folders_{LetterFolderOf(db, source), LetterFolderOf(db, target), source, target,
                                   std::move(copying)} {
  twoFolders_ = !folders_.sourceFolder.trimmed().isEmpty() &&
                folders_.sourceFolder.compare(folders_.targetFolder, Qt::CaseInsensitive) != 0;
}

void LetterMove::plan(dbe::Cursor& events, bool withFiles) {
  // The contact's letter events (its hold keeps every other program from
  // deleting them or moving it meanwhile).
  const dbe::Value k = key_.toStdString();
  events.setRange({k}, {k});
  for (events.first(); !events.eof(); events.next()) {
    if (!NamesLetterFile(events)) continue;
    Letter l;
    l.row = events.bookmark();
    l.summary = str(events, "Summary");
    if (withFiles) {
      l.date = events.fieldByName("EventDate").asDate().day;
      l.time = events.fieldByName("EventTime").asTime().ms;
    }
    letters_.push_back(std::move(l));
  }
  // Both letter folders are opened once for the whole move.
  const common::LetterFolder& from = folders_.sourceDir();
  // Every letter's new name is chosen first, against one listing of the
  // target folder (each name chosen added to it).
  folders_.targetNames = &targetNames_;
  if (!folders_.targetFolder.isEmpty()) targetNames_ = folders_.targetDir().takenNames();
  // And every letter is looked for in one listing of the source folder
  // (when that costs less than looking at each).
  const std::optional<common::LetterListing> listed = from.listingFor(letters_.size());
  folders_.sourceListing = listed ? &*listed : nullptr;
  for (Letter& l : letters_) {
    l.planned = PlanLetterFile(l.summary, folders_, true, l.plan, problems_);
    // Where the file was found (looked for once; not looked for by the plan
    // when the two databases share a letter folder or the source has none:
    // then only the record's list asks).
    QString path = l.plan.sourceFile;
    if (!l.plan.found && !withFiles) continue;
    const common::LetterFile where = l.plan.found ? *l.plan.found : from.find(l.summary, path, folders_.sourceListing);
    if (withFiles && where == common::LetterFile::Inside) {
      QJsonObject entry = common::LetterFileEntry(path, l.summary.trimmed());
      entry.insert(QStringLiteral("date"), l.date);
      entry.insert(QStringLiteral("time"), l.time);
      files_.append(entry);
    }
    // A letter that cannot follow (the target has no letter folder, no free
    // name there) stays where it is.
    if (!l.planned && twoFolders_) {
      l.left = where;
      l.leftPath = path;
    }
  }
  folders_.targetNames = nullptr;
  folders_.sourceListing = nullptr;
  // All the renames (or copies) are named in the record, once, before the
  // first is made: a crash leaves files the next start knows for this move's
  // own. The copies an earlier run made stay named beside them.
  named_ = folders_.copying;
  for (Letter& l : letters_) {
    if (!l.planned || l.plan.already || l.plan.copied) continue;
    l.entry = named_.size();
    named_.append({l.plan.sourceFile, l.plan.targetFile});
  }
}

void LetterMove::nameIn(QJsonObject& state) {
  state.insert(QLatin1String(kCopying), copiesJson(named_));
  recorded_ = true;
}

QStringList LetterMove::run(dbe::Cursor& events, oprecord::Record* record, bool* allFollowed) {
  full_ = FullTarget{};
  QStringList problems = moveFiles(events, record, allFollowed);
  const QString full = full_.said(folders_);
  if (!full.isEmpty()) problems << full;
  return problems;
}

QStringList LetterMove::moveFiles(dbe::Cursor& events, oprecord::Record* record, bool* allFollowed) {
  QStringList problems = problems_;
  bool followed = true;
  struct Tell {
    bool& followed;
    bool* to;
    ~Tell() {
      if (to) *to = followed;
    }
  } tell{followed, allFollowed};
  auto pointAt = [&](const dbe::Bookmark& row, const QString& file) {
    events.gotoBookmark(row);
    events.edit();
    events.fieldByName("Summary").setAsString(file.toStdString());
    events.post();
  };
  // A file that stays in the source's folder is named by its event by its
  // full path: its bare name would be looked for in the target's folder.
  // An event that cannot be changed keeps its bare name, and the move is not
  // finished: its record tells the next start (and every deletion
  // meanwhile) where such names lie. The events of the files that stay are
  // changed together, in one bulk scope, when the files are done or the
  // move stops (a disk found full leaves hundreds); until then the record
  // tells where their bare names lie, as it does after a crash.
  struct Staying {
    dbe::Bookmark row;
    QString file;
  };
  std::vector<Staying> staying;
  auto stays = [&](const dbe::Bookmark& row, const QString& summary, const QString& file) {
    if (summary != file) staying.push_back({row, file});
  };
  auto cannotName = [&](const dbe::Error& e) {
    if (events.state() == dbe::State::Edit) events.cancel();
    // (Said once when it meets many letters: a full disk holding the
    // tables, say.)
    const QString said = QString::fromStdString(e.what());
    if (!problems.contains(said)) problems << said;
    followed = false;
  };
  auto nameStaying = [&]() {
    if (staying.empty()) return;
    try {
      dbe::BulkScope bulk = db_.bulk(tables::kEvent);
      for (const Staying& s : staying) {
        try {
          pointAt(s.row, s.file);
        } catch (const dbe::RecordDeleted&) {
          if (events.state() == dbe::State::Edit) events.cancel();
        } catch (const dbe::RecordNotFound&) {
        } catch (const dbe::Error& e) {
          cannotName(e);
        }
      }
      bulk.end();
    } catch (const dbe::Error& e) {
      cannotName(e);
    }
    staying.clear();
  };
  auto ending = [&]() {
    nameStaying();
    return problems;
  };
  // A letter missing from the source's folder is named there by its full
  // path too: its bare name would name whatever letter of that name the
  // target's folder holds (another contact's), which a deletion of this
  // contact would then remove.
  auto stillInSource = [&](const dbe::Bookmark& row, const QString& summary, const QString& path) {
    if (twoFolders_ && QFileInfo(summary).isRelative() && QFileInfo(path).isAbsolute()) stays(row, summary, path);
  };
  for (const Letter& l : letters_) {
    if (l.planned || !l.left) continue;
    if (*l.left == common::LetterFile::Inside) {
      stays(l.row, l.summary, l.leftPath);
      followed = false;
    } else if (*l.left == common::LetterFile::Missing) {
      stillInSource(l.row, l.summary, l.leftPath);
    }
  }
  const common::LetterFolder& from = folders_.sourceDir();
  const common::LetterFolder& to = folders_.targetDir();
  auto writeRecord = [&]() -> bool {
    if (!record) return true;
    record->state.insert(QLatin1String(kCopying), copiesJson(named_));
    QString error;
    if (oprecord::update(*record, &error)) return true;
    problems << error;
    followed = false;   // the rest stays in the source: the record must stay too
    return false;
  };
  if (!recorded_ && named_.size() > folders_.copying.size() && !writeRecord()) return ending();

  // Both folders on one disk: each letter is renamed into the target's
  // folder. Across disks (the first rename says so) each is copied, and its
  // original goes once its event names the copy.
  bool renaming = !s_copyAlways;
  const size_t perGroup = size_t(std::max(1, s_lettersPerMoveGroup));
  for (size_t begin = 0; begin < letters_.size(); begin += perGroup) {
    const size_t end = std::min(letters_.size(), begin + perGroup);
    std::vector<Letter*> group, pointOnly;
    for (size_t i = begin; i < end; ++i) {
      Letter& l = letters_[i];
      if (!l.planned) continue;
      if (l.plan.already) {
        // Moved by an earlier run before its event could follow.
        if (l.summary.trimmed() != l.plan.targetFile) pointOnly.push_back(&l);
        continue;
      }
      group.push_back(&l);
    }
    if (group.empty() && pointOnly.empty()) continue;
    testpoint::reach("transfer.grouprecorded");
    // A renamed letter put back in the source's folder, when its event
    // cannot follow it.
    auto putBack = [&](const Letter* l) {
      return common::MoveLetterFile(l->plan.targetFile, to, from, QFileInfo(l->plan.sourceFile).fileName());
    };
    std::vector<Letter*> made;
    bool renamed = false;
    // An office suite's lock file beside a letter is looked for in one
    // listing of the source folder a group (when that costs less than
    // looking for each).
    const std::optional<common::LetterListing> listed = from.listingFor(group.size());
    for (Letter* l : group) {
      FilePlan& plan = l->plan;
      // A letter open in a word processor, here or in another program, is
      // looked at right before it would go: it stays where that program
      // saves it, named there by its event, and follows when the move is
      // finished after it has been closed.
      bool open = false, done = false;
      // Once the target's disk is full, no further file is tried: each stays
      // in the source's folder, named there by its event.
      if (!plan.copied && full_.full()) {
        full_.leave(plan.sourceFile);
        stays(l->row, l->summary, plan.sourceFile);
        followed = false;
        continue;
      }
      if (!plan.copied) {
        bool taken = false, missing = false, full = false;
        auto attempt = [&](const QString& name) {
          if (renaming) {
            bool otherDisk = false;
            done = common::MoveLetterFile(plan.sourceFile, from, to, name, &taken, &missing, &otherDisk, &open,
                                          listed ? &*listed : nullptr, &full);
            l->renamed = done;
            if (done || open || !otherDisk) return;
            renaming = false;   // the folders lie on two disks: the rest is copied
          }
          open = from.fileOpen(plan.sourceFile);
          if (!open) done = common::CopyLetterFile(plan.sourceFile, from, to, name, &taken, &missing, &full);
        };
        attempt(QFileInfo(plan.targetFile).fileName());
        // A name taken meanwhile (by another program, or by a letter of the
        // same name earlier in the group): the next free one, named in the
        // record before the file takes it.
        for (int tries = 0; !done && !open && taken && tries < 100; ++tries) {
          targetNames_.unite(to.takenNames());
          const QString free = common::FreeLetterFileName(targetNames_, QFileInfo(plan.targetFile).fileName());
          if (free.isEmpty()) break;
          targetNames_.insert(free.toCaseFolded());
          plan.targetFile = utility::PathAndName(folders_.targetFolder, free);
          if (l->entry >= 0) named_[l->entry].to = plan.targetFile;
          if (!writeRecord()) return ending();
          attempt(free);
        }
        if (!done && !open && missing) {
          problems << QString::fromLatin1(kMissing).arg(l->summary, folders_.source);
          stillInSource(l->row, l->summary, plan.sourceFile);
          continue;
        }
        if (!done && !open && full) {
          full_.leave(plan.sourceFile);
          stays(l->row, l->summary, plan.sourceFile);
          followed = false;
          continue;
        }
      } else {
        open = from.fileOpen(plan.sourceFile);
        done = !open;
      }
      if (open) {
        problems << QString::fromLatin1(kLetterOpen).arg(plan.sourceFile);
        stays(l->row, l->summary, plan.sourceFile);
        followed = false;
        continue;
      }
      if (!done) {
        // The file stays in the source's folder, and its event names it
        // there by its full path, as a copied event does: its bare name
        // would be looked for in the target's folder.
        problems << QString::fromLatin1(kNotCopied).arg(plan.sourceFile, folders_.targetFolder);
        stays(l->row, l->summary, plan.sourceFile);
        followed = false;
        continue;
      }
      renamed = renamed || l->renamed;
      testpoint::reach("transfer.letterfile");
      made.push_back(l);
    }
    // The group's new names are on the disk before any event names them:
    // one flush of each folder for the whole group.
    if (renamed) {
      to.sync();
      from.sync();
    }
    testpoint::reach("transfer.flushed");
    made.insert(made.end(), pointOnly.begin(), pointOnly.end());
    // The events follow their files in one commit before the old files go,
    // so at every moment each event names a file that exists. An event that
    // cannot be changed (another program has it locked, or changed it since
    // it was read) keeps its file: a copy goes, a renamed file goes back, and
    // it is moved again. When another program has deleted the event, its
    // file goes with it.
    auto undoFile = [&](const Letter* l) {
      if (l->plan.already) return;
      if (l->renamed)
        putBack(l);
      else
        to.removeFile(l->plan.targetFile);
    };
    auto eventGone = [&](const Letter* l) {
      const bool copied = !l->renamed && !l->plan.already;
      const bool target = to.removeFile(l->plan.targetFile);
      if (copied ? from.removeFile(l->plan.sourceFile) : target)
        problems << QString::fromLatin1(kEventGone).arg(l->plan.sourceFile);
    };
    std::vector<Letter*> pointed;
    try {
      dbe::BulkScope bulk = db_.bulk(tables::kEvent);
      for (Letter* l : made) {
        const FilePlan& plan = l->plan;
        try {
          events.gotoBookmark(l->row);
          events.edit();
          if (str(events, "Summary") != l->summary) {
            events.cancel();
            undoFile(l);
            continue;
          }
          events.fieldByName("Summary").setAsString(plan.targetFile.toStdString());
          events.post();
          pointed.push_back(l);
        } catch (const dbe::RecordDeleted&) {
          if (events.state() == dbe::State::Edit) events.cancel();
          eventGone(l);
        } catch (const dbe::RecordNotFound&) {
          eventGone(l);
        } catch (const dbe::RecordLocked& e) {
          if (events.state() == dbe::State::Edit) events.cancel();
          problems << QString::fromStdString(e.what());
          followed = false;
          // A renamed file that cannot go back stays named in the record,
          // for the next start to point its event at.
          if (l->plan.already) continue;
          if (!l->renamed)
            to.removeFile(plan.targetFile);
          else if (!putBack(l))
            continue;
          stays(l->row, l->summary, plan.sourceFile);
        }
      }
      bulk.end();
    } catch (const dbe::Error& e) {
      // The group's changes could not be saved (all or some of them): no
      // original goes, and the record keeps naming the group's files (the
      // copies, the renamed files) for the next start, which finishes the
      // move with them; until then every program finds a renamed file
      // through the record (RenamedTo).
      if (events.state() == dbe::State::Edit) events.cancel();
      problems << QString::fromStdString(e.what());
      followed = false;
      return ending();
    }
    testpoint::reach("transfer.followed");
    for (const Letter* l : pointed) {
      if (l->renamed || l->plan.already) continue;
      QString left;
      if (!from.removeFile(l->plan.sourceFile) && from.find(l->plan.sourceFile, left) != common::LetterFile::Missing)
        problems << QString::fromLatin1(kNotDeleted).arg(l->plan.sourceFile, folders_.targetFolder);
    }
  }
  return ending();
}

QStringList MoveLetterFiles(dbe::Database& db, const QString& key, const QString& source, const QString& target,
                            oprecord::Record* record, bool* allFollowed) {
  // The copies an earlier run made stay named in the record until the move
  // is done: a later group's entries are added to them, never put in their
  // place.
  LetterMove move(db, key, source, target, record ? copiesOf(*record) : QList<Folders::Copying>());
  auto events = db.table(tables::kEvent);
  events->setIndexName("iRecno");
  events->open();
  move.plan(*events, false);
  return move.run(*events, record, allFollowed);
}

namespace testing {
void setCopyAlways(bool on) { s_copyAlways = on; }
void setLettersPerMoveGroup(int letters) { s_lettersPerMoveGroup = letters; }
}  // namespace testing

int UndoCopy(dbe::Database& db, const QString& newKey, const QString& target, bool letters) {
  const QString targetFolder = LetterFolderOf(db, target);
  letters = letters && !targetFolder.trimmed().isEmpty();
  int removed = 0;
  {
    auto events = db.table(tables::kEvent);
    events->setIndexName("iRecno");
    events->open();
    const dbe::Value k = newKey.toStdString();
    events->setRange({k}, {k});
    dbe::BulkScope bulk = db.bulk(tables::kEvent);
    QStringList files;
    for (events->first(); !events->eof();) {
      QString file;
      const QString summary = str(*events, "Summary");
      const bool named = letters && str(*events, "Type") == QLatin1String("LETTER") &&
                         QFileInfo(summary).isAbsolute() &&
                         common::FindLetterFile(summary, targetFolder, file) == common::LetterFile::Inside;
      // A row another program removed first is not this undo's.
      if (!events->deleteRecord()) continue;
      ++removed;
      if (named) files << file;
    }
    bulk.end();
    for (const QString& f : files) common::RemoveLetterFile(f, targetFolder);
  }
  auto contacts = db.table(tables::kContact);
  contacts->open();
  if (contacts->findKey({dbe::Value(newKey.toStdString())})) contacts->deleteRecord();
  return removed;
}

interrupted::Outcome FinishInterruptedTransfer(const oprecord::Record& record, const QString& dataDir) {
  const QJsonObject& s = record.state;
  auto get = [&s](const char* name) { return s.value(QLatin1String(name)).toString(); };
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  const QString source = get("source"), target = get("target");
  const QString who = get("who");
  const bool move = get("mode") == QLatin1String("move");
  const bool lettersLeft = move && s.value(QLatin1String(kLettersLeft)).toBool();
  const QString what = QStringLiteral("%1 %2 from database %3 to %4")
                           .arg(move ? QStringLiteral("Moving") : QStringLiteral("Copying"), who, source, target);
  auto waits = [&](const QString& why) -> interrupted::Outcome {
    if (lettersLeft) return {false, QString::fromLatin1(kLeftLettersWait).arg(who, source, target, why)};
    return {false, QString::fromLatin1(kRecoveryWaits).arg(what, why)};
  };
  // The finish or undo holds the databases it writes into, as the transfer
  // did, and the contact, so that no deletion of its letters runs meanwhile.
  std::unique_ptr<dbe::NameHold> holdTarget, holdSource;
  QString why;
  if (!common::HoldDatabaseForRecovery(db, target, holdTarget, &why) ||
      (move && !common::HoldDatabaseForRecovery(db, source, holdSource, &why)))
    return waits(why);
  const auto holdContact = HoldContact(db, get(move ? "key" : "newKey"), true);
  if (!holdContact) return waits(QStringLiteral("another program is deleting the contact's letters."));
  // A letter copy the program was writing when it ended never took its name.
  const QString targetFolder = LetterFolderOf(db, target);
  if (!targetFolder.trimmed().isEmpty()) utility::RemoveLeftCopies(targetFolder);
  if (move) {
    // Finished when the contact is in the target database and its letters
    // are in the target's folder; before its database changed nothing had.
    const QString key = get("key");
    auto contacts = db.table(tables::kContact);
    contacts->open();
    const bool found = contacts->findKey({dbe::Value(key.toStdString())});
    if (found && str(*contacts, "DB").compare(target, Qt::CaseInsensitive) != 0) return {};
    if (!s.value(QStringLiteral("letters")).toBool())
      return {true, found ? QString::fromLatin1(kMoveFinished).arg(who, source, target) : QString()};
    // A contact another program deleted since (with the target database, or
    // alone) has no letters left to move; what its deletion left in the
    // source's folder goes below.
    oprecord::Record own = record;
    bool followed = true;
    const QStringList problems = found ? MoveLetterFiles(db, key, source, target, &own, &followed) : QStringList();
    // The files the move was to take whose events are gone: another program
    // deleted them after the move stopped. What such a deletion left in the
    // source's folder goes too.
    QJsonArray gone;
    {
      auto events = db.table(tables::kEvent);
      events->open();
      for (const QJsonValue& v : s.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        if (!events->findKey({dbe::Value(dbe::Date{f.value(QStringLiteral("date")).toInt()}),
                              dbe::Value(dbe::Time{f.value(QStringLiteral("time")).toInt()}),
                              dbe::Value(key.toStdString()), dbe::Value(std::string("LETTER"))}))
          gone.append(f);
      }
    }
    common::RemoveLetterFilesWithoutEvent(db, gone);
    // The copies the move was making when it stopped, when their events
    // went before they could follow: no event names them.
    QStringList copies;
    if (!gone.isEmpty()) {
      for (const Folders::Copying& c : copiesOf(record)) {
        QString copy;
        if (common::FindLetterFile(c.to, targetFolder, copy) == common::LetterFile::Inside) copies << copy;
      }
    }
    if (!copies.isEmpty()) {
      auto events = db.table(tables::kEvent);
      events->setIndexName("iRecno");
      events->open();
      const dbe::Value k = key.toStdString();
      events->setRange({k}, {k});
      for (events->first(); !events->eof() && !copies.isEmpty(); events->next()) {
        QString path;
        if (NamesLetterFile(*events) &&
            common::FindLetterFile(str(*events, "Summary"), targetFolder, path) == common::LetterFile::Inside)
          copies.removeAll(path);
      }
      for (const QString& copy : copies) common::RemoveLetterFile(copy, targetFolder);
    }
    if (!found && lettersLeft) return {true, QString::fromLatin1(kLeftLettersContactGone).arg(who, source, target)};
    if (!found)
      return {true, gone.isEmpty() ? QString::fromLatin1(kMoveContactGoneNoLetters).arg(who, source, target)
                                   : QString::fromLatin1(kMoveContactGone).arg(who, source, target).arg(gone.size())};
    if (!followed) {
      // Some letter files could not follow (open in a word processor, say):
      // the rest of the move is done, and the record stays for them alone.
      if (!lettersLeft) {
        own.state.insert(QLatin1String(kLettersLeft), true);
        oprecord::update(own);
      }
      const char* const heading = lettersLeft ? kLettersToFollow : kMoveFinishedLettersToFollow;
      return {false, QString::fromLatin1(heading).arg(who, source, target) + "\n" + problems.join('\n') + "\n" +
                         QString::fromLatin1(kMovedWhenTheyCan)};
    }
    QString report;
    if (lettersLeft) {
      report = QString::fromLatin1(kLeftLettersMoved).arg(who, source, target);
      if (!gone.isEmpty()) report += QString::fromLatin1(kLeftLettersDeleted).arg(gone.size());
    } else {
      report = gone.isEmpty() ? QString::fromLatin1(kMoveFinished).arg(who, source, target)
                              : QString::fromLatin1(kMoveFinishedDeleted).arg(who, source, target).arg(gone.size());
    }
    if (!problems.isEmpty()) report += "\n" + QString::fromLatin1(kLettersNotTransferred) + "\n" + problems.join('\n');
    return {true, report};
  }
  // An interrupted copy is taken away: its events (with the letter files
  // copied for them into the target's folder) and its contact. Only the
  // rows this undo removed are counted.
  const QString newKey = get("newKey");
  bool hadContact = false;
  {
    auto contacts = db.table(tables::kContact);
    contacts->open();
    hadContact = contacts->findKey({dbe::Value(newKey.toStdString())});
  }
  const int removed = UndoCopy(db, newKey, target, s.value(QStringLiteral("letters")).toBool());
  if (!hadContact && removed == 0) return {};
  if (removed == 0) return {true, QString::fromLatin1(kCopyUndoneContactOnly).arg(who, source, target)};
  return {true, QString::fromLatin1(hadContact ? kCopyUndone : kCopyUndoneEventsOnly).arg(who, source, target).arg(removed)};
}

QStringList FinishMovesWaitingFor(const QString& dataDir, const QString& letterFile) {
  QStringList said;
  auto waitsFor = [&letterFile](const oprecord::Record& r) {
    const QJsonObject& s = r.state;
    if (!r.actionable() || s.value(QStringLiteral("mode")).toString() != QLatin1String("move") ||
        !s.value(QStringLiteral("letters")).toBool())
      return false;
    for (const QJsonValue& f : s.value(QStringLiteral("files")).toArray())
      if (f.toObject().value(QStringLiteral("path")).toString() == letterFile) return true;
    return false;
  };
  QList<oprecord::Record> waiting = oprecord::pending(dataDir, QString::fromLatin1(kRecordKind));
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [&](const oprecord::Record& r) { return !waitsFor(r); }),
                waiting.end());
  if (waiting.isEmpty()) return said;
  // Under the folder's record lock, as a start finishes records; the
  // finish holds the contact, so a move still running is left to itself.
  const oprecord::FolderLock lock(dataDir);
  if (!lock.held()) return said;
  for (const oprecord::Record& r : waiting) {
    try {
      const interrupted::Outcome o = FinishInterruptedTransfer(r, dataDir);
      if (!o.settled) continue;
      oprecord::finish(r);
      if (!o.report.isEmpty()) said << o.report;
    } catch (const std::exception& e) {
      said << QString::fromLocal8Bit(e.what());
    }
  }
  return said;
}

}  // namespace xfercont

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
