#pragma once
// Records of work in progress on a data folder.
//
// An operation that changes many rows or files (a transfer, a database
// delete, a restore, ...) writes a record into the data folder before it
// changes anything, brings it up to date as it goes, and removes it when it
// is done. A program starting on the folder looks for records whose writer
// no longer runs and finishes or undoes what they describe before it works
// with the tables.
//
// A record is a small JSON file `.obop-<kind>-<id>.json` in the data folder,
// 0600, replaced atomically (written under another name, synced, renamed
// over the old one, the folder synced), so a kill at any moment leaves
// either the old record or the new one. Backups and folder listings pass
// over these files (isRecordFile).
#include <QJsonObject>
#include <QList>
#include <QString>

namespace oprecord {

struct Record {
  QString kind;       // what the operation is: "restore", "transfer", ...
  QString id;         // unique among the folder's records (made by begin())
  QJsonObject state;  // what the operation's own finish or undo needs
  qint64 pid = 0;     // the process that wrote it ...
  qint64 started = 0; // ... and when that process started (so a reused pid is not taken for it)
  QString host;       // the machine it ran on
  bool readable = true;  // false when the file is there but cannot be read as a record
  QString path;       // the file it was read from or written to
};

// Makes a record of a new operation of `kind` with a fresh id, stamped with
// this process, and writes it. False (with *error) when it cannot be
// written; the operation must not start then.
bool begin(const QString& dataDir, const QString& kind, const QJsonObject& state, Record* out,
           QString* error = nullptr);

// Replaces the record's file with its current state (after a step). False
// (with *error) when it cannot be written.
bool update(Record& record, QString* error = nullptr);

// Removes the record: the operation is finished (or undone). True when the
// file is gone afterwards.
bool finish(const Record& record);

// The records in `dataDir`, of one kind when `kind` is given, in the order
// they were begun. A file that cannot be read as a record is listed with
// readable false (its kind taken from its name).
QList<Record> pending(const QString& dataDir, const QString& kind = QString());

// True while the process that wrote the record still runs on this machine.
// A record of another machine counts as running: only its own machine can
// tell, so it is left alone.
bool ownerRunning(const Record& record);

// The records of `dataDir` whose writer no longer runs: the ones a starting
// program has to finish or undo.
QList<Record> orphaned(const QString& dataDir, const QString& kind = QString());

// Flushes a folder's entries (names made, renamed or removed) to the disk;
// false when that fails.
bool syncFolder(const QString& dir);

// True for the file name of a record (or of one being written).
bool isRecordFile(const QString& fileName);

// Holds the folder's record lock while it lives: a program finishing or
// undoing orphaned records takes it first, so two programs starting at once
// do not both take on the same record. Blocks until it has the lock;
// held() is false when the lock file could not be opened. Within one
// process the lock nests: a FolderLock of a folder this process already
// holds returns at once.
class FolderLock {
 public:
  explicit FolderLock(const QString& dataDir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0 || nested_; }

 private:
  QString key_;
  int fd_ = -1;
  bool nested_ = false;
};

}  // namespace oprecord
