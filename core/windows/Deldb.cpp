#include "core/windows/Deldb.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/OpRecord.h"
#include "core/HandedOver.h"
#include "core/windows/Opendb.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/WalkFields.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kHelpContext = 2600;

// What another program's edit is told while the deletion keeps every row of
// the contacts and events; every program knows the text.
const char* const kDeletingPurpose = "A database is being deleted";
[[maybe_unused]] const bool kPurposeKnown = (dbe::LockManager::knowPurpose(kDeletingPurpose), true);

std::string fieldText(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

// A text field's value as the current row holds it, without a copy (valid
// until the cursor moves); blank for NULL.
std::string_view textOf(const dbe::Field& f) {
  const std::string* t = f.storedText();
  return t ? std::string_view(*t) : std::string_view();
}

QString textQ(const dbe::Field& f) {
  const std::string_view t = textOf(f);
  return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

// Record numbers looked up by the text a row holds, without copying it.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};
using RecnoSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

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
  deldb::Progress progress;
  progress.announce = [this](const QString& text) { announce(text); };
  progress.gauge = [this](int percent) {
    if (percent < 0) {
      Gauge1->hide();
      return;
    }
    Gauge1->setValue(percent);
    Gauge1->show();
  };
  deldb::Outcome done;
  try {
    deldb::DeleteDatabase(db_, name, done, progress);
    refusedLetterFiles = done.refusedLetterFiles;
    if (const QString open = common::DeletedWhileOpenText(done.deletedWhileOpen); !open.isEmpty())
      utility::ShowWarningBox(open, this);
  } catch (const deldb::InUse& e) {
    Gauge1->hide();
    announce(QString());
    setBusy(false);
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    return false;
  } catch (const std::exception& e) {
    Gauge1->hide();
    announce(QString());
    setBusy(false);
    if (!done.deletedAny) {
      // Stopped before its first row went (another program holds a table
      // exclusively, ...): the refusals noted so far belong to events that
      // are all still there.
      utility::ShowErrorBox(QStringLiteral("The %1 database could not be deleted: %2\nNothing was deleted.")
                                .arg(name, QString::fromStdString(e.what())),
                            this);
      return false;
    }
    refusedLetterFiles = done.refusedLetterFiles;
    if (const QString open = common::DeletedWhileOpenText(done.deletedWhileOpen); !open.isEmpty())
      utility::ShowWarningBox(open, this);
    // The letter files refused before the stop belong to events that are
    // gone now: this is the only report of them.
    utility::ShowErrorBox(
        QStringLiteral("The %1 database could not be deleted completely: %2\nWhat was deleted stays deleted; "
                       "delete the database again to finish.")
                .arg(name, QString::fromStdString(e.what())) +
            deldb::RefusedLetterReport(refusedLetterFiles),
        this);
    return false;
  }
  setBusy(false);
  Panel1->clear();
  btDelete->setEnabled(false);

  if (!refusedLetterFiles.isEmpty()) utility::ShowErrorBox(deldb::RefusedLetterReport(refusedLetterFiles).mid(2), this);
  return true;
}

namespace deldb {

namespace {

// Rows deleted between two commits (the engine commits sooner after its
// own time); the letter files of a group go right after its commit. Each
// commit writes every page its group changed, and a group of a few thousand
// rows spread over the table changes most pages of each index: fewer, larger
// groups write far less for the same rows.
constexpr int kGroupRows = 10000;

// The letter file a LETTER row's Summary names inside the letter folder
// (`file`, empty when there is none to delete).
void letterFileToDelete(const QString& summary, const QString& letterFolder, QString& file, QStringList& refused) {
  // Only inside the letter folder: any path that leads out of it (absolute
  // elsewhere, "..", a link pointing outside) is refused.
  switch (common::FindLetterFile(summary, letterFolder, file)) {
    case common::LetterFile::Missing: file.clear(); return;   // already gone: nothing to delete, nothing to report
    case common::LetterFile::Outside:
      refused << QStringLiteral("%1 (outside the database's letter folder)").arg(summary);
      file.clear();
      return;
    case common::LetterFile::Inside: return;
  }
}

// "Ann Lee" for the contact `recno` (its key when it has no name or is gone).
QString contactName(dbe::Database& db, const QString& recno) {
  auto c = db.table("CONTACT.DB");
  c->setReadOnly(true);
  c->open();
  if (!c->findKey({dbe::Value(recno.toStdString())})) return recno;
  QString who =
      (QString::fromStdString(fieldText(*c, "FirstName")) + QLatin1Char(' ') + QString::fromStdString(fieldText(*c, "LastName")))
          .trimmed();
  if (who.isEmpty()) who = QString::fromStdString(fieldText(*c, "Company")).trimmed();
  return who.isEmpty() ? recno : who;
}

void deleteGroupRows(dbe::Database& db, const char* table, const std::string& key) {
  auto rows = db.table(table);
  rows->open();
  rows->setRange({key}, {key});   // DB leads the primary key of both tables
  const std::vector<dbe::Bookmark> found = exactRows(*rows, "DB", key);
  // One commit for the table's rows, not one for each.
  dbe::BulkScope bulk = db.bulk(table);
  for (const auto& b : found) {
    rows->gotoBookmark(b);
    rows->deleteRecord();
  }
  bulk.end();
}

}  // namespace

void CountRows(dbe::Database& db, const QString& dbName, qint64& contacts, qint64& events) {
  const std::string key = dbName.toUpper().toStdString();
  contacts = events = 0;
  RecnoSet recnos;
  {
    auto c = db.table("CONTACT.DB");
    c->setReadOnly(true);
    c->setIndexName("LastFirst");
    c->open();
    c->setRange({key}, {key});
    const dbe::WalkFieldsScope fields(*c, {"DB", "Recno"});
    for (c->first(); !c->isEmpty() && !c->eof(); c->next())
      if (textOf(c->fieldByName("DB")) == key) recnos.emplace(textOf(c->fieldByName("Recno")));
  }
  contacts = qint64(recnos.size());
  auto e = db.table("EVENT.DB");
  e->setReadOnly(true);
  e->open();
  const dbe::WalkFieldsScope fields(*e, {"Recno"});
  for (e->first(); !e->isEmpty() && !e->eof(); e->next())
    if (recnos.count(textOf(e->fieldByName("Recno")))) ++events;
}

QString RefusedLetterReport(const QStringList& refused) {
  if (refused.isEmpty()) return QString();
  QStringList shown = refused.mid(0, 10);
  if (refused.size() > 10) shown << QStringLiteral("... and %1 more").arg(refused.size() - 10);
  return QStringLiteral("\n\nThese letter files were not deleted:\n") + shown.join(QLatin1Char('\n'));
}

void DeleteDatabase(dbe::Database& db, const QString& dbName, Outcome& out, const Progress& progress) {
  const QString name = dbName.toUpper();
  const std::string key = name.toStdString();
  auto announce = [&](const char* text) {
    if (progress.announce) progress.announce(QString::fromLatin1(text));
  };
  auto gauge = [&](int percent) {
    if (progress.gauge) progress.gauge(percent);
  };
  out = Outcome{};
  // Transfers and imports into the database are kept out until it is gone,
  // and one that runs now keeps the deletion out.
  const std::unique_ptr<dbe::NameHold> hold = common::HoldDatabaseForDeleting(db, name);
  if (!hold)
    throw InUse(QStringLiteral("The database %1 is in use by another user: contacts are being transferred, "
                               "imported, saved, deleted or logged in it.  It was not deleted; delete it again when "
                               "they are done.")
                    .arg(name)
                    .toStdString());
  // The letter folder is read before anything goes: the letter files are
  // looked up only inside it.
  QString letterFolder;
  {
    auto row = db.table("DATABASE.DB");
    row->open();
    if (row->findKey({key}) && fieldText(*row, "DB") == key)
      letterFolder = QString::fromStdString(fieldText(*row, "LetterPath"));
  }
  announce("Deleting contacts");
  // Only rows whose DB is exactly the name; the index would also give
  // another case of it.
  auto contacts = db.table("CONTACT.DB");
  contacts->setIndexName("LastFirst");
  contacts->open();
  contacts->setReadAhead(200);
  contacts->setRange({key}, {key});
  // The walks read only the fields they test: a row's other fields (the
  // memo, the addresses) are never turned into values.
  const dbe::WalkFieldsScope contactFields(*contacts, {"DB", "Recno"});
  const dbe::Field& contactDb = contacts->fieldByName("DB");
  // Every row the deletion will delete is locked before the first goes: a
  // contact or event another program edits (typed, not saved) stops the
  // deletion here, with nothing deleted, instead of halfway. One lock on all
  // rows of a table does it (their edits wait for the deletion; another
  // database's deletion shares it): another program's row lock or bulk
  // group in the way is waited for as long as the engine waits. Only a row
  // held longer than that (an edit) leaves each row of the database to be
  // locked as it is found. The locks are given back at the end, or as each
  // row goes.
  auto events = db.table("EVENT.DB");
  events->open();
  struct Locks {
    dbe::Cursor& c;
    bool all = false;
    explicit Locks(dbe::Cursor& cursor)
        : c(cursor), all(cursor.lockAllRows(kDeletingPurpose, dbe::Session::instance().busyTimeout())) {
      if (!all) testpoint::reach("deldb.rowbyrow");
    }
    Locks(const Locks&) = delete;
    Locks& operator=(const Locks&) = delete;
    ~Locks() {
      try {
        c.releaseKeptRows();
        if (all) c.unlockAllRows();
      } catch (const dbe::Error&) {
      }
    }
    // Under the lock on all rows this only notes the row (an edit of it in
    // this program still stands in the way); else it locks it.
    void take() { c.keepRowLocked(); }
  };
  Locks contactLocks(*contacts), eventLocks(*events);
  auto inUse = [&](const QString& what) {
    return InUse(QStringLiteral("The database %1 is in use by another user: %2 is being edited.  It was not "
                                "deleted; delete it again when the edit is saved or cancelled.")
                     .arg(name, what)
                     .toStdString());
  };
  // Rows another program keeps for a long operation of its own: nobody
  // edits them, that program is named.
  auto heldLong = [&](const dbe::RowsHeld& e) {
    const std::string holder = e.holder().empty() ? std::string("another program") : e.holder();
    return InUse(QStringLiteral("The database %1 was not deleted: its rows are held. %2.  Delete it again when that "
                                "is done.")
                     .arg(name, QString::fromStdString(holder))
                     .toStdString());
  };
  // The rows to delete are noted by id as they are locked: the deleting
  // passes below read nothing, so that another program writing the table
  // (another database's deletion) waits only for the deletes themselves.
  // They go in the order found: most indexes of the events follow the
  // order of their walk, so that a group changes fewer pages than in the
  // order of the ids.
  RecnoSet recnos;
  std::vector<dbe::Bookmark> contactRows;
  for (contacts->first(); !contacts->isEmpty() && !contacts->eof(); contacts->next()) {
    if (textOf(contactDb) != key) continue;
    recnos.emplace(textOf(contacts->fieldByName("Recno")));
    contactRows.push_back(contacts->bookmark());
    try {
      contactLocks.take();
    } catch (const dbe::RowsHeld& e) {
      throw heldLong(e);
    } catch (const dbe::RecordLocked&) {
      throw inUse(QStringLiteral("the contact %1").arg(contactName(db, textQ(contacts->fieldByName("Recno")))));
    }
  }

  // The events to delete and their letter files, looked up before any row
  // goes: the record names the files, so that a crash never leaves one
  // whose event is gone. One walk over the events in their own order serves
  // any number of contacts.
  announce("Deleting events");
  gauge(0);
  events->setReadAhead(200);
  const dbe::WalkFieldsScope eventFields(*events, {"Recno", "Type", "Summary"});
  const dbe::Field& eventRecno = events->fieldByName("Recno");
  const dbe::Field& eventType = events->fieldByName("Type");
  const dbe::Field& eventSummary = events->fieldByName("Summary");
  auto ownEvent = [&] { return recnos.count(textOf(eventRecno)) > 0; };
  auto ownLetter = [&](QStringList& refused) {
    QString file;
    if (textOf(eventType) != "LETTER") return file;
    const QString summary = textQ(eventSummary).trimmed();
    if (!summary.isEmpty()) letterFileToDelete(summary, letterFolder, file, refused);
    return file;
  };
  QJsonArray files;
  size_t total = recnos.size();
  // Each event to delete with its letter file (empty when none goes).
  struct Doomed {
    dbe::Bookmark row;
    QString file;
  };
  std::vector<Doomed> eventRows;
  for (events->first(); !events->isEmpty() && !events->eof(); events->next()) {
    if (!ownEvent()) continue;
    try {
      eventLocks.take();
    } catch (const dbe::RowsHeld& e) {
      throw heldLong(e);
    } catch (const dbe::RecordLocked&) {
      throw inUse(QStringLiteral("an event of the contact %1").arg(contactName(db, textQ(eventRecno))));
    }
    ++total;
    QString file = ownLetter(out.refusedLetterFiles);
    if (!file.isEmpty())
      files.append(common::LetterFileEntry(file, textQ(eventSummary).trimmed()));
    eventRows.push_back({events->bookmark(), std::move(file)});
  }
  oprecord::Record record;
  QString error;
  // The rows found are written down with it: the next start tells by them
  // whether any row went.
  if (!oprecord::begin(QString::fromStdString(db.physicalPath()), QString::fromLatin1(kRecordKind),
                       {{QStringLiteral("db"), name},
                        {QStringLiteral("files"), files},
                        {QStringLiteral("contacts"), qint64(recnos.size())},
                        {QStringLiteral("events"), qint64(total - recnos.size())}},
                       &record, &error))
    throw std::runtime_error(error.toStdString());
  testpoint::reach("deldb.begun");
  // From here on rows may go: the next start counts what is left.
  record.state.insert(QStringLiteral("deleting"), true);
  if (!oprecord::update(record, &error)) {
    oprecord::finish(record);
    throw std::runtime_error(error.toStdString());
  }

  // Stopped by an error before any deletion was committed: there is nothing
  // for the next start to finish, and the user is told that nothing was
  // deleted. A row counts as deleted only once committed (a commit that
  // failed on a full disk took none).
  struct NothingDeleted {
    const oprecord::Record& record;
    const Outcome& out;
    ~NothingDeleted() {
      if (std::uncaught_exceptions() > 0 && !out.deletedAny) oprecord::finish(record);
    }
  } nothingDeleted{record, out};

  size_t done = 0;
  auto step = [&] {
    ++done;
    if (done % 256 == 0) gauge(int(done * 100 / total));
  };
  {
    QStringList groupFiles;
    // Letters handed to an outside word processor (of this run or another)
    // are open there as much as one the built-in editor holds.
    const handedover::HandedOver handed = handedover::DocumentsHandedOver();
    auto removeFiles = [&] {
      for (const QString& f : groupFiles) {
        // Through the letter folder opened once: a folder below it swapped
        // for a link meanwhile is not followed.
        QString why;
        bool open = false;
        if (common::RemoveLetterFile(f, letterFolder, &why, &open)) {
          if (open || handed.has(f)) out.deletedWhileOpen << f;
        } else if (!why.isEmpty()) {
          out.refusedLetterFiles << QStringLiteral("%1 (%2)").arg(f, why);
        }
        testpoint::reach("deldb.letterfile");
      }
      groupFiles.clear();
    };
    dbe::BulkScope bulk = db.bulk("EVENT.DB");
    int inGroup = 0;
    int inScope = 0;   // deleted since the last commit of this pass
    for (const Doomed& d : eventRows) {
      const QString& file = d.file;
      // A row another program deleted meanwhile is not counted.
      if (events->deleteRow(d.row)) {
        ++out.events;
        ++inScope;
        // The engine commits on its own too (between its groups).
        if (bulk.pendingRows() < inScope) out.deletedAny = true;
      }
      testpoint::reach("deldb.row");
      if (!file.isEmpty()) groupFiles << file;
      if (++inGroup >= kGroupRows) {
        bulk.commit();
        if (inScope > 0) out.deletedAny = true;
        inScope = 0;
        removeFiles();
        inGroup = 0;
      }
      step();
    }
    bulk.end();
    if (inScope > 0) out.deletedAny = true;
    removeFiles();
  }

  announce("Deleting contacts");
  {
    dbe::BulkScope bulk = db.bulk("CONTACT.DB");
    int inScope = 0;
    for (const dbe::Bookmark& row : contactRows) {
      if (contacts->deleteRow(row)) {
        ++out.contacts;
        ++inScope;
        if (bulk.pendingRows() < inScope) out.deletedAny = true;
      }
      step();
    }
    bulk.end();
    if (inScope > 0) out.deletedAny = true;
  }
  gauge(-1);
  announce("Deleting database popups");
  deleteGroupRows(db, "POPUP.DB", key);
  out.deletedAny = true;
  announce("Deleting database settings");
  deleteGroupRows(db, "DATABASE.DB", key);
  testpoint::reach("deldb.rowgone");   // the database is gone, its record not yet
  announce("Finished");
  // Records of earlier attempts at this database that stopped on an error
  // (in this program or one that has ended) are settled too.
  const QString dataDir = QString::fromStdString(db.physicalPath());
  for (const oprecord::Record& r : oprecord::pending(dataDir, QString::fromLatin1(kRecordKind)))
    if (r.actionable() && r.state.value(QStringLiteral("db")).toString() == name &&
        (r.pid == ::getpid() || !oprecord::ownerRunning(r)))
      oprecord::finish(r);
  oprecord::finish(record);
}

interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir) {
  const QString name = record.state.value(QStringLiteral("db")).toString();
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  QString report;
  // A record without the mark was stopped before the first row went; with
  // it, the rows left are counted against those the deletion found (a kill
  // before its first commit took none).
  bool begun = record.state.value(QStringLiteral("deleting")).toBool();
  if (begun && record.state.contains(QStringLiteral("contacts")) && record.state.contains(QStringLiteral("events"))) {
    try {
      qint64 contactsLeft = 0, eventsLeft = 0;
      CountRows(db, name, contactsLeft, eventsLeft);
      begun = contactsLeft < record.state.value(QStringLiteral("contacts")).toInteger() ||
              eventsLeft < record.state.value(QStringLiteral("events")).toInteger();
    } catch (const dbe::Error&) {
      // Not counted: the mark stands.
    }
  }
  // The database's row goes last: a deletion stopped once it was gone had
  // deleted everything else of it. There is no database left to ask about;
  // a row found under its name since then goes with it.
  bool exists = true;
  try {
    auto row = db.table("DATABASE.DB");
    row->open();
    exists = row->findKey({name.toStdString()}) && fieldText(*row, "DB") == name.toStdString();
  } catch (const dbe::Error&) {
    // Not read: taken as there, and the user is asked.
  }
  if (record.state.value(QStringLiteral("deleting")).toBool() && !exists) {
    qint64 contactsLeft = 0, eventsLeft = 0;
    CountRows(db, name, contactsLeft, eventsLeft);
    if (contactsLeft == 0 && eventsLeft == 0) {
      return {true, QStringLiteral("The deletion of the %1 database was interrupted after everything of it was "
                                   "deleted; the %1 database is gone.")
                        .arg(name)};
    }
    Outcome done;
    DeleteDatabase(db, name, done);
    return {true, QStringLiteral("The deletion of the %1 database was interrupted after its settings were deleted; "
                                 "the rest of it has been deleted now (%2 contacts, %3 events), and the %1 database "
                                 "is gone.")
                      .arg(name)
                      .arg(done.contacts)
                      .arg(done.events) +
                      RefusedLetterReport(done.refusedLetterFiles)};
  }
  const int answer = ui::messageBox(
      begun ? QStringLiteral("The deletion of the %1 database was interrupted; part of it is gone.  Finish deleting "
                             "the %1 database now?")
                  .arg(name)
            : QStringLiteral("The deletion of the %1 database was interrupted before anything was deleted.  Delete "
                             "the %1 database now?")
                  .arg(name),
      QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None);
  // Letter files whose events went before the crash, while the database's
  // row still names its letter folder (only files inside it are removed).
  common::RemoveLetterFilesWithoutEvent(db, record.state.value(QStringLiteral("files")).toArray());
  if (answer == ui::IdYes) {
    Outcome done;
    DeleteDatabase(db, name, done);
    // "3 contacts and 1 event", or nothing when no row was left to delete.
    auto rows = [&](const char* more) {
      QStringList parts;
      if (done.contacts > 0) parts << QStringLiteral("%1 contact%2").arg(done.contacts).arg(done.contacts == 1 ? "" : "s");
      if (done.events > 0) parts << QStringLiteral("%1 event%2").arg(done.events).arg(done.events == 1 ? "" : "s");
      if (parts.isEmpty()) return QString();
      const bool one = parts.size() == 1 && (done.contacts + done.events) == 1;
      return QStringLiteral(" (%1%2)")
          .arg(parts.join(QStringLiteral(" and ")))
          .arg(*more ? QString::fromLatin1(one ? " more was deleted" : more) : QString());
    };
    report = (begun ? QStringLiteral("The interrupted deletion of the %1 database has been finished%2.")
                          .arg(name, rows(" more were deleted"))
                    : QStringLiteral("The %1 database has been deleted%2.").arg(name, rows(""))) +
             RefusedLetterReport(done.refusedLetterFiles);
  } else if (begun) {
    report = QStringLiteral("The deletion of the %1 database was interrupted and has not been finished; delete the "
                            "database again to finish it.")
                 .arg(name);
  } else {
    report = QStringLiteral("Nothing of the %1 database was deleted; it stays as it was.").arg(name);
  }
  return {true, report};
}

}  // namespace deldb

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
