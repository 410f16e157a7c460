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
#include "platform/sys/OpenFolder.h"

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
  QString refused;    // why the record is not acted on by this user (empty when it may be)
  QString owner;      // the user the file belongs to
  QString path;       // the file it was read from or written to

  // True when this program may finish or undo what the record describes.
  bool actionable() const { return readable && refused.isEmpty(); }
};

// The start time of the process `pid` of this machine in clock ticks after
// boot (field 22 of its /proc stat line), or 0 when it cannot be read: with
// its pid, it tells a process from a later one given the same pid.
qint64 processStart(qint64 pid);

// Whether the process `pid`, started at `started` (processStart), still
// runs: one that ended and was not reaped yet (a zombie, left by a parent
// that does not wait) has ended.
bool processRuns(qint64 pid, qint64 started);

// The most a record may hold; a larger file is not read, and an operation
// whose record would be larger is not begun. Records name every letter file
// a large delete may remove, so this leaves room for a few hundred thousand.
inline constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;

// Makes a record of a new operation of `kind` with a fresh id, stamped with
// this process, and writes it. False (with *error) when it cannot be
// written; the operation must not start then, and *error says what failed
// and that nothing was changed (kNothingChanged).
bool begin(const QString& dataDir, const QString& kind, const QJsonObject& state, Record* out,
           QString* error = nullptr);

// The end of begin()'s error: an operation whose record cannot be written
// is not begun.
inline constexpr const char* kNothingChanged = "Nothing was changed.";

// Writes a record as begin() does for what is no operation in progress
// but a note a finished one leaves for the next start (which tells it and
// removes it). Its *error says only what failed: the work it tells of is
// done.
bool leaveNote(const QString& dataDir, const QString& kind, const QJsonObject& state, QString* error = nullptr);

// Stamps the record with this process, as begin() does: written with
// update(), what it describes is this process's from then on, and no other
// start takes it up while this process runs.
void stampWithThisProcess(Record& record);

// Replaces the record's file with its current state (after a step). False
// (with *error) when it cannot be written.
bool update(Record& record, QString* error = nullptr);

// Removes the record: the operation is finished (or undone). True when the
// file is gone afterwards. `opened`: the record's folder as the caller has
// it open already (see pending).
bool finish(const Record& record, const sys::OpenFolder* opened = nullptr);

// The records in `dataDir`, of one kind when `kind` is given, in the order
// they were begun. A file that cannot be read as a record is listed with
// readable false (its kind taken from its name). A data folder may be shared:
// a record is read only when it is a regular file (opened without following
// a link and without waiting on a pipe), at most kMaxRecordBytes, owned by
// this user and not writable by others, with numbers in range; any other is
// listed with `refused` saying why. Another user's record is judged by its
// status before it is read, and read no further than its stamp (whether
// its writer still runs).
// `opened`: the data folder as the caller has it open already (its
// FolderLock's), read through rather than opened again by its name.
QList<Record> pending(const QString& dataDir, const QString& kind = QString(),
                      const sys::OpenFolder* opened = nullptr);

// True while the process that wrote the record still runs on this machine.
// A record of another machine counts as running: only its own machine can
// tell, so it is left alone.
bool ownerRunning(const Record& record);

// The process that wrote the record, as a message names it: "the program
// ombrx (process 1234) of ann", or "a program on the machine NAME".
QString Writer(const Record& record);

// The records of `dataDir` whose writer no longer runs: the ones a starting
// program has to finish or undo.
QList<Record> orphaned(const QString& dataDir, const QString& kind = QString(),
                       const sys::OpenFolder* opened = nullptr);

// The line a start's message gives for a record that is not acted on
// (`actionable()` false), naming it, its owner and why; empty when this
// process has said it already. A record of this user's that is a regular
// file but unusable is renamed aside (".refused" added), so that later
// starts do not take it up again; another user's is left for that user.
// `opened` as for finish.
QString LeftAlone(const Record& record, const sys::OpenFolder* opened = nullptr);

// True for the file name of a record (or of one being written).
bool isRecordFile(const QString& fileName);

// The name of this user's record lock in a data folder: ".obop-lock-<uid>".
QString LockFileName();

// Holds the folder's record lock while it lives: a program finishing or
// undoing orphaned records takes it first, so two programs starting at once
// do not both take on the same record. Each user has a lock file of their
// own in the folder (LockFileName(), 0600, a regular file of theirs, never
// reached through a link, never a file with a second name), since a user
// acts on their own records only: no other user can hold it, and anything
// else found under its name (a link, a folder, another user's file, a hard
// link to some other file) is moved aside as it is and the lock made anew.
// After locking, the name must still be the file locked, else the lock is
// made anew. Waits a while for the lock; held() is false when the lock could
// not be had, and problem() then says why, naming the process that holds
// it. Within one process the lock nests: a FolderLock of a folder this
// process already holds returns at once.
class FolderLock {
 public:
  explicit FolderLock(const QString& dataDir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0 || nested_; }
  const QString& problem() const { return problem_; }
  // The data folder as the lock opened it, for reading its records through
  // (pending, orphaned); nullptr for a lock not had, or nested in another.
  const sys::OpenFolder* folder() const { return fd_ >= 0 ? &folder_ : nullptr; }

 private:
  QString key_;
  QString problem_;
  int fd_ = -1;
  bool nested_ = false;
  sys::OpenFolder folder_;
};

namespace testing {
// Test-only: the owner check takes the record file `path` for another
// user's (or, with `foreign` false, no longer), so that a test that cannot
// make files of another user can present one of its own as such.
void setForeign(const QString& path, bool foreign = true);
// Test-only: how long FolderLock waits for a lock another holds (ms; -1
// gives back the normal wait).
void setLockWait(int ms);
}  // namespace testing

}  // namespace oprecord
