#include "contacts/DeleteContact.h"

#include "core/Common.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Xfercont.h"
#include "letters/OutsideEdit.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/TestPoint.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>


namespace contactdelete {
namespace {

const char* const kGone = "%1 was not deleted: another user deleted the contact already.";
const char* const kMoved = "%1 was not deleted: another user moved the contact to database %2.";
const char* const kLocked = "%1 was not deleted: another user is changing the contact.";
const char* const kHeld = "%1 was not deleted: %2. Delete the contact again when that is done.";
const char* const kNothingDeleted = "%1 was not deleted: %2\nNothing was deleted; the contact and its events are as they were.";
const char* const kPartlyDeleted =
    "%1 was not deleted completely: %2\n%3 of its %4 event(s) were deleted; the contact and its other events were "
    "kept. The next start of the program finishes the deletion.";
const char* const kBusy =
    "%1 was not deleted: another user is moving or copying the contact to another database. Delete the contact "
    "again when that is done.";
const char* const kOutside =
    "These letter files lie outside the database's letter folder:\n%1\nThe contact and its events were kept; "
    "nothing was deleted.";
const char* const kNotRemoved = "The contact and its events were deleted, but these letter files were not:\n%1";
const char* const kCannotDelete = "Could not delete an empty contact";
const char* const kFinishedNextStart = "Its events are deleted; the next start of the program deletes the contact.";
const char* const kUncounted =
    "%1 was not deleted completely: %2\nWhat of it was deleted cannot be told now; the next start of the program "
    "finishes the deletion.";
const char* const kRestLeft =
    "%1 and its events are deleted, but an event written for the contact meanwhile could not be deleted now; the "
    "next start of the program deletes it.";
const char* const kLeftDatabase =
    "Deleting %1 was interrupted; another user has since moved the contact to database %2. It was kept there with "
    "its events; nothing more was deleted.";
const char* const kLeftDatabaseWithout =
    "Deleting %1 was interrupted after it had deleted the contact's events; another user has since moved the "
    "contact to database %2. It was kept there without events; nothing more was deleted.";
const char* const kLeftDatabaseWithSome =
    "Deleting %1 was interrupted after it had deleted some of the contact's events; another user has since moved "
    "the contact to database %2. It was kept there with the %3 event(s) it still had; nothing more was deleted.";
const char* const kEventsLeft =
    "%1 event(s) of this contact could not be deleted (another program may be using them).  The contact was "
    "kept; try again later.";
const char* const kFinished =
    "Deleting %1 was interrupted; the deletion has now been finished: the contact and its events are deleted.";
const char* const kFinishedWithFiles =
    "Deleting %1 was interrupted; the deletion has now been finished: the contact, its events and their letter "
    "files are deleted.";
const char* const kWaits = "Deleting %1 was interrupted and could not be finished now: %2 The next start tries again.";

QString text(const dbe::Cursor& c, const char* field) { return QString::fromStdString(c.fieldByName(field).asString()); }

QString tr8(const char* t) { return QString::fromUtf8(t); }

void cancelEdit(dbe::Cursor& c) {
  if (c.state() == dbe::State::Browse) return;
  // Nothing was typed: the row was only locked and read again.
  const auto rule = std::exchange(c.beforeCancel, nullptr);
  try {
    c.cancel();
  } catch (const dbe::Error&) {
  }
  c.beforeCancel = rule;
}

bool isLetter(const dbe::Cursor& events) { return text(events, "Type") == QLatin1String("LETTER"); }

// A letter file to remove once its event's deletion is committed, and the
// letter folder it is reached from.
struct FileToGo {
  QString path, folder;
};

// Removes the letter files through `held`, each letter folder opened once
// for all of them (no link is followed below it). Each file that could not
// be removed (not one gone already) is added to `notRemoved` with the reason;
// each removed while a word processor had it open, to `wereOpen` when given.
void removeFiles(const std::vector<FileToGo>& files, xfercont::HeldContacts& held, QStringList& notRemoved,
                 QStringList* wereOpen = nullptr) {
  // Letters handed to an outside word processor (of this run or another)
  // are open there as much as one the built-in editor holds.
  const outsideedit::HandedOver handed = wereOpen ? outsideedit::DocumentsHandedOver() : outsideedit::HandedOver();
  for (const FileToGo& f : files) {
    QString why;
    bool open = false;
    if (held.removeFile(f.path, f.folder, &why, &open)) {
      if ((open || handed.has(f.path)) && wereOpen) *wereOpen << f.path;
    } else if (!why.isEmpty()) {
      notRemoved << QStringLiteral("%1 (%2)").arg(f.path, why);
    }
    testpoint::reach("contactdelete.file");
  }
}

using Rows = std::vector<std::pair<dbe::Bookmark, FileToGo>>;

// Deletes `rows` (bookmarks of `events` and their letter files) in one bulk
// scope; their letter files are added to `files` once the scope is
// committed. Returns the rows that stay (another program holds them).
int deleteRows(dbe::Database& db, dbe::Cursor& events, const Rows& rows, std::vector<FileToGo>& files) {
  int left = 0;
  const dbe::RowWalk walk;   // rows kept by another program's long hold: waited for once
  dbe::BulkScope bulk = db.bulk(tables::kEvent);
  std::vector<FileToGo> gone;
  for (const auto& [row, file] : rows) {
    try {
      events.gotoBookmark(row);
      if (events.deleteRecord() && !file.path.isEmpty()) gone.push_back(file);
      testpoint::reach("contactdelete.event");
    } catch (const dbe::RecordDeleted&) {
    } catch (const dbe::RecordNotFound&) {
    } catch (const dbe::RecordLocked&) {
      ++left;
    }
  }
  bulk.end();
  files.insert(files.end(), gone.begin(), gone.end());
  return left;
}

// The events of `recno` on `events` (an EVENT.DB cursor on iRecno with the
// contact's range), with their letter files as the held contact is now. A
// file the list `named` (the record's) does not hold yet is added to it; a
// letter that leads outside the folders it may lie in is added to `outside`,
// when given, and gets no file.
Rows findRows(dbe::Cursor& events, const QString& recno, bool withLetterFiles, xfercont::HeldContacts& held,
              QJsonArray& named, QStringList* outside) {
  QSet<QString> known;
  for (const QJsonValue& v : named) known.insert(v.toObject().value(QStringLiteral("path")).toString());
  Rows rows;
  for (events.first(); !events.isEmpty() && !events.eof(); events.next()) {
    if (text(events, "Recno") != recno) continue;   // the index ignores case
    FileToGo f;
    if (withLetterFiles && isLetter(events)) {
      const QString summary = text(events, "Summary").trimmed();
      bool refused = false;
      if (held.fileOf(recno, summary, f.path, f.folder, &refused)) {
        if (!known.contains(f.path)) {
          named.append(common::LetterFileEntry(f.path, summary));
          known.insert(f.path);
        }
      } else {
        if (refused && outside) *outside << summary;
        f = FileToGo{};
      }
    }
    rows.emplace_back(events.bookmark(), f);
  }
  return rows;
}

// Deletes the events of `recno` that are still there (written while the
// others went, or left by an interrupted deletion), adding their letter
// files to the record before they go and to `files` once they are gone.
// Returns the events that stay (another program holds them).
int deleteRemaining(dbe::Database& db, dbe::Cursor& events, const QString& recno, bool withLetterFiles,
                    xfercont::HeldContacts& held, oprecord::Record* record, std::vector<FileToGo>& files) {
  QJsonArray named = record ? record->state.value(QStringLiteral("files")).toArray() : QJsonArray();
  const int namedBefore = named.size();
  const Rows rows = findRows(events, recno, withLetterFiles, held, named, nullptr);
  if (record && named.size() != namedBefore) {
    record->state.insert(QStringLiteral("files"), named);
    QString error;
    if (!oprecord::update(*record, &error)) throw dbe::IoError(error.toStdString(), "");
  }
  return deleteRows(db, events, rows, files);
}

}  // namespace

bool DeleteContact(dbe::Cursor& contact, bool withLetterFiles, QWidget* parent) {
  // No row to delete (an edit here would begin a new one).
  if (!contact.isOpen() || contact.isEmpty() || contact.state() != dbe::State::Browse) return false;
  const QString name = (text(contact, "FirstName") + QLatin1Char(' ') + text(contact, "LastName")).trimmed();
  const QString shownDb = text(contact, "DB");
  const QString recno = text(contact, "Recno");
  dbe::Database& db = contact.database();

  // The database first: its deletion then waits for this one, and one that
  // has begun refuses it.
  QString gone;
  const std::unique_ptr<dbe::NameHold> hold = common::HoldDatabaseForWriting(db, shownDb, &gone);
  if (!hold) {
    utility::ShowErrorBox(gone, parent);
    return false;
  }
  // Then the contact's transfer hold, before anything of it is read: no move
  // or copy of it runs until its last letter file is gone, so its files are
  // looked for in the folder of the database it is in while they go.
  xfercont::HeldContacts held(db);
  if (!held.hold(recno)) {
    utility::ShowErrorBox(tr8(kBusy).arg(name), parent);
    return false;
  }
  // The contact is locked and read again: as it is now, not as it was shown.
  try {
    contact.edit();
  } catch (const dbe::RecordDeleted&) {
    utility::ShowErrorBox(tr8(kGone).arg(name), parent);
    try {
      contact.refresh();
    } catch (const dbe::Error&) {
    }
    return false;
  } catch (const dbe::RowsHeld& e) {
    // Every row is kept by another program's long operation (a database
    // being deleted): nobody changes the contact, that program is named.
    utility::ShowErrorBox(
        tr8(kHeld).arg(name, QString::fromStdString(e.holder().empty() ? std::string("another program holds its rows")
                                                                        : e.holder())),
        parent);
    return false;
  } catch (const dbe::RecordLocked&) {
    utility::ShowErrorBox(tr8(kLocked).arg(name), parent);
    return false;
  }
  testpoint::reach("contactdelete.locked");
  const QString nowDb = text(contact, "DB");
  if (nowDb != shownDb || text(contact, "Recno") != recno) {
    cancelEdit(contact);
    utility::ShowErrorBox(tr8(kMoved).arg(name, nowDb), parent);
    try {
      contact.refresh();   // a window showing the database it left moves on
    } catch (const dbe::Error&) {
    }
    return false;
  }

  oprecord::Record record;
  bool recorded = false;
  size_t eventsFound = 0;
  try {
    // Every event of the contact, on a cursor of its own, and its letter
    // file, looked up before anything goes.
    auto events = db.table(tables::kEvent);
    events->setIndexName("iRecno");
    events->open(dbe::OpenMode::Shared);
    const dbe::Value key(recno.toStdString());
    events->setRange({key}, {key});
    // The events are locked once all are found, before anything goes, so
    // that none is held by another program once the first goes; what is not
    // taken over by the deletion is given back at the end.
    struct GiveBack {
      dbe::Cursor& c;
      ~GiveBack() {
        try {
          c.releaseKeptRows();
        } catch (const dbe::Error&) {
        }
      }
    } giveBack{*events};
    QJsonArray named;
    QStringList outside;
    const Rows rows = findRows(*events, recno, withLetterFiles, held, named, &outside);
    eventsFound = rows.size();
    std::vector<dbe::Bookmark> marks;
    marks.reserve(rows.size());
    for (const auto& row : rows) marks.push_back(row.first);
    const int heldElsewhere = events->keepRowsLocked(marks);
    if (heldElsewhere > 0) {
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kEventsLeft).arg(heldElsewhere), parent);
      return false;
    }
    if (!outside.isEmpty()) {
      // Deleting these events would leave their files behind, named by
      // nothing; deleting the files is not ours to do.
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kOutside).arg(outside.join(QLatin1Char('\n'))), parent);
      return false;
    }

    // What goes is written down before anything changes: a kill at any
    // moment from here leaves the record, and the next start finishes the
    // deletion.
    QString error;
    if (!oprecord::begin(QString::fromStdString(db.physicalPath()), QString::fromLatin1(kRecordKind),
                         {{QStringLiteral("key"), recno},
                          {QStringLiteral("who"), name},
                          {QStringLiteral("db"), nowDb},
                          {QStringLiteral("letters"), withLetterFiles},
                          {QStringLiteral("events"), static_cast<qint64>(rows.size())},
                          {QStringLiteral("files"), named}},
                         &record, &error)) {
      cancelEdit(contact);
      utility::ShowErrorBox(error, parent);
      return false;
    }
    recorded = true;
    testpoint::reach("contactdelete.recorded");

    // The events in as few commits as the engine makes; their files only
    // once their deletion is committed.
    std::vector<FileToGo> files;
    const int left = deleteRows(db, *events, rows, files);
    testpoint::reach("contactdelete.committed");
    if (left > 0) {
      // Cannot happen while the rows are locked here; said all the same. The
      // files of the events that went go with them.
      QStringList ignored;
      removeFiles(files, held, ignored);
      oprecord::finish(record);
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kEventsLeft).arg(left), parent);
      return false;
    }
    bool contactGone = true;
    try {
      contact.deleteRecord();
    } catch (const dbe::Error&) {
      contactGone = false;
    }
    // An event another program wrote for the contact while its events went
    // (a group's letter log does not lock the contacts it logs) goes too: it
    // was committed before this look, or that program sees the contact gone
    // and takes its event back itself.
    bool restLeft = false;
    if (contactGone) {
      try {
        deleteRemaining(db, *events, recno, withLetterFiles, held, &record, files);
      } catch (const dbe::Error&) {
        // The contact is gone; what another program holds it deletes itself,
        // and the record leaves the rest to the next start.
        restLeft = true;
      }
    }
    QStringList notRemoved, wereOpen;
    removeFiles(files, held, notRemoved, &wereOpen);
    if (const QString open = common::DeletedWhileOpenText(wereOpen); !open.isEmpty())
      utility::ShowWarningBox(open, parent);
    if (!contactGone) {
      // The events are gone; the record stays, and the next start deletes
      // the contact.
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kCannotDelete) + QStringLiteral("\n\n") + tr8(kFinishedNextStart), parent);
      return false;
    }
    if (restLeft) {
      utility::ShowErrorBox(tr8(kRestLeft).arg(name), parent);
      return true;
    }
    oprecord::finish(record);
    if (!notRemoved.isEmpty()) utility::ShowErrorBox(tr8(kNotRemoved).arg(notRemoved.join(QLatin1Char('\n'))), parent);
    return true;
  } catch (const dbe::Error& e) {
    // The events could not be read, locked or deleted (a table another
    // program holds exclusively, a failed commit).
    cancelEdit(contact);
    const QString cause = QString::fromStdString(e.what());
    if (!recorded) {
      utility::ShowErrorBox(cause, parent);
      return false;
    }
    // What went is counted (a commit that failed, on a full disk, took
    // nothing): with nothing gone the record goes too; else the record
    // names what is left to the next start.
    int left = -1;
    try {
      auto count = db.table(tables::kEvent);
      count->setIndexName("iRecno");
      count->setReadOnly(true);
      count->open();
      const dbe::Value key(recno.toStdString());
      count->setRange({key}, {key});
      left = 0;
      for (count->first(); !count->isEmpty() && !count->eof(); count->next())
        if (text(*count, "Recno") == recno) ++left;
    } catch (const dbe::Error&) {
      left = -1;
    }
    if (left >= 0 && size_t(left) >= eventsFound) {
      oprecord::finish(record);
      utility::ShowErrorBox(tr8(kNothingDeleted).arg(name, cause), parent);
    } else if (left >= 0) {
      utility::ShowErrorBox(
          tr8(kPartlyDeleted).arg(name, cause).arg(qsizetype(eventsFound) - left).arg(qsizetype(eventsFound)), parent);
    } else {
      utility::ShowErrorBox(tr8(kUncounted).arg(name, cause), parent);
    }
    return false;
  }
}

interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir) {
  const QJsonObject& s = record.state;
  const QString recno = s.value(QStringLiteral("key")).toString();
  const QString who = s.value(QStringLiteral("who")).toString();
  const QString dbName = s.value(QStringLiteral("db")).toString();
  const bool letters = s.value(QStringLiteral("letters")).toBool();
  if (recno.isEmpty()) return {};
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  // As the deletion did: its database held for writing (a database being
  // deleted takes the contact with it), and the contact held against a move.
  QString why;
  std::unique_ptr<dbe::NameHold> holdDb;
  if (!common::HoldDatabaseForRecovery(db, dbName, holdDb, &why)) return {false, tr8(kWaits).arg(who, why)};
  xfercont::HeldContacts held(db);
  if (!held.hold(recno))
    return {false, tr8(kWaits).arg(who, QStringLiteral("another program is moving or copying the contact."))};
  oprecord::Record own = record;
  const dbe::Value key(recno.toStdString());
  {
    // Only in the database the record names: a contact another user has
    // moved since is kept where it is now, with its events.
    auto contacts = db.table(tables::kContact);
    contacts->setReadOnly(true);
    contacts->open();
    if (contacts->findKey({key})) {
      const QString now = text(*contacts, "DB");
      if (!dbName.isEmpty() && now.compare(dbName, Qt::CaseInsensitive) != 0) {
        common::RemoveLetterFilesWithoutEvent(db, own.state.value(QStringLiteral("files")).toArray());
        // Said as it is: the events the deletion took before the move are gone.
        const int64_t total = own.state.value(QStringLiteral("events")).toInteger(-1);
        auto events = db.table(tables::kEvent);
        events->setReadOnly(true);
        events->setIndexName("iRecno");
        events->open();
        events->setRange({key}, {key});
        const int64_t left = events->recordCount();
        if (left == 0) return {true, tr8(kLeftDatabaseWithout).arg(who, now)};
        if (total >= 0 && left < total) return {true, tr8(kLeftDatabaseWithSome).arg(who, now).arg(left)};
        return {true, tr8(kLeftDatabase).arg(who, now)};
      }
    }
  }
  auto events = db.table(tables::kEvent);
  events->setIndexName("iRecno");
  events->open();
  events->setRange({key}, {key});
  std::vector<FileToGo> files;
  if (deleteRemaining(db, *events, recno, letters, held, &own, files) > 0)
    return {false, tr8(kWaits).arg(who, QStringLiteral("another program is changing some of its events."))};
  {
    auto contacts = db.table(tables::kContact);
    contacts->open();
    try {
      if (contacts->findKey({key})) contacts->deleteRecord();
    } catch (const dbe::RecordLocked&) {
      return {false, tr8(kWaits).arg(who, QStringLiteral("another program is changing the contact."))};
    }
  }
  QStringList notRemoved;
  removeFiles(files, held, notRemoved);
  // The files whose events went before the interruption.
  common::RemoveLetterFilesWithoutEvent(db, own.state.value(QStringLiteral("files")).toArray());
  return {true, tr8(letters ? kFinishedWithFiles : kFinished).arg(who)};
}

}  // namespace contactdelete
