#include "contacts/DeleteContact.h"

#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/sys/TestPoint.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace contactdelete {
namespace {

const char* const kGone = "%1 was not deleted: another user deleted the contact already.";
const char* const kMoved = "%1 was not deleted: another user moved the contact to database %2.";
const char* const kLocked = "%1 was not deleted: another user is changing the contact.";
const char* const kOutside =
    "These letter files lie outside the database's letter folder:\n%1\nThe contact and its events were kept; "
    "nothing was deleted.";
const char* const kNotRemoved = "The letter file %1 was not deleted (%2); its event and the contact were kept.";
const char* const kCannotDelete = "Could not delete an empty contact";
const char* const kEventsLeft =
    "%1 event(s) of this contact could not be deleted (another program may be using them).  The contact was "
    "kept; try again later.";

QString text(const dbe::Cursor& c, const char* field) { return QString::fromStdString(c.fieldByName(field).asString()); }

QString tr8(const char* t) { return QString::fromUtf8(t); }

QString letterFolderOf(dbe::Database& db, const QString& name) {
  auto rows = db.table(tables::kDatabase);
  rows->setReadOnly(true);
  rows->open();
  if (!rows->findKey({dbe::Value(name.toStdString())})) return QString();
  return text(*rows, "LetterPath");
}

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

// An event to delete and the letter file that goes with it.
struct EventToDelete {
  dbe::Bookmark row;
  QString file;   // the real path inside the letter folder; empty for none
};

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

  try {
    // Every event of the contact, on a cursor of its own, and its letter
    // file, looked up before anything goes.
    const QString letterFolder = withLetterFiles ? letterFolderOf(db, nowDb) : QString();
    auto events = db.table(tables::kEvent);
    events->setIndexName("iRecno");
    events->open(dbe::OpenMode::Shared);
    const dbe::Value key(recno.toStdString());
    events->setRange({key}, {key});
    // The events are locked as they are found, so that none is held by
    // another program once the first goes; what is not taken over by the
    // deletion is given back at the end.
    struct GiveBack {
      dbe::Cursor& c;
      ~GiveBack() {
        try {
          c.releaseKeptRows();
        } catch (const dbe::Error&) {
        }
      }
    } giveBack{*events};
    std::vector<EventToDelete> rows;
    QStringList outside;
    int held = 0;
    for (bool more = !events->isEmpty(); more; more = events->next()) {
      if (text(*events, "Recno") != recno) continue;   // the index ignores case
      EventToDelete e{events->bookmark(), QString()};
      if (withLetterFiles && text(*events, "Type") == QLatin1String("LETTER")) {
        const QString summary = text(*events, "Summary");
        switch (common::FindLetterFile(summary, letterFolder, e.file)) {
          case common::LetterFile::Inside: break;
          case common::LetterFile::Outside: outside << summary; [[fallthrough]];
          case common::LetterFile::Missing: e.file.clear(); break;
        }
      }
      try {
        events->keepRowLocked();
      } catch (const dbe::RecordLocked&) {
        ++held;
      }
      rows.push_back(e);
    }
    if (held > 0) {
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kEventsLeft).arg(held), parent);
      return false;
    }
    if (!outside.isEmpty()) {
      // Deleting these events would leave their files behind, named by
      // nothing; deleting the files is not ours to do.
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kOutside).arg(outside.join(QLatin1Char('\n'))), parent);
      return false;
    }

    int left = 0;
    for (const EventToDelete& e : rows) {
      try {
        events->gotoBookmark(e.row);
        // The event is locked before its file goes, so that the file never
        // goes while the event stays.
        events->edit();
        if (!e.file.isEmpty()) {
          QString why;
          if (!common::RemoveLetterFile(e.file, letterFolder, &why) && !why.isEmpty()) {
            events->cancel();
            utility::ShowErrorBox(tr8(kNotRemoved).arg(e.file, why), parent);
            ++left;
            continue;
          }
        }
        events->deleteRecord();
      } catch (const dbe::RecordDeleted&) {
        // Deleted meanwhile by another program: gone as asked.
      } catch (const dbe::RecordNotFound&) {
      } catch (const dbe::Error&) {
        if (events->isOpen() && events->state() != dbe::State::Browse) events->cancel();
        ++left;
      }
    }
    if (left > 0) {
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kEventsLeft).arg(left), parent);
      return false;
    }
    try {
      contact.deleteRecord();
    } catch (const dbe::Error&) {
      cancelEdit(contact);
      utility::ShowErrorBox(tr8(kCannotDelete), parent);
      return false;
    }
    // An event another program wrote for the contact while its events went
    // (a group's letter log does not lock the contacts it logs) goes too: it
    // was committed before this look, or that program sees the contact gone
    // and takes its event back itself.
    try {
      events->first();
      while (!events->isEmpty() && !events->eof()) {
        if (text(*events, "Recno") != recno) {
          events->next();
          continue;
        }
        QString file;
        if (withLetterFiles && text(*events, "Type") == QLatin1String("LETTER") &&
            common::FindLetterFile(text(*events, "Summary"), letterFolder, file) == common::LetterFile::Inside)
          common::RemoveLetterFile(file, letterFolder);
        events->deleteRecord();   // moves on to the next row
      }
    } catch (const dbe::Error&) {
      // The contact is gone; what another program holds it deletes itself.
    }
    return true;
  } catch (const dbe::Error& e) {
    // The events could not be read or locked (a table another program holds
    // exclusively): nothing was deleted.
    cancelEdit(contact);
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
}

}  // namespace contactdelete
