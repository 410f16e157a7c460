#pragma once
// Table share modes and record locks between the programs that share one
// data folder.
//
// All locks of a folder are byte-range locks on one file in it, OMBRX.LCK
// (created empty, never written). Open-file-description locks (F_OFD_SETLK)
// belong to the process's own open of that file: closing some other
// descriptor never drops them, they never touch SQLite's locks on the table
// files (which this class never opens), and the kernel drops them when the
// process ends, however it ends.
//
// Each table owns a fixed region of the lock file chosen from a hash of its
// upper-cased file name: the region's first byte carries the table's share
// mode (read lock = open shared, write lock = open exclusively), the rest one
// byte per record key (a 48-bit hash of the key), write-locked while a row is
// being edited.
//
// Within one process the locks are counted: every cursor of the process that
// opens a table shares the process's one lock on it. An exclusive request
// while the process already holds the table shared (through other cursors)
// turns the lock into an exclusive one when no other process holds the table,
// and fails with TableBusy otherwise; the process's own shared holders keep
// working. When the last exclusive holder releases, the lock drops back to
// shared while the process still has shared holders.
//
// A bulk writer may hold the whole record region of a table for one group
// (lockAllRecords): a row lock of another process then meets a lock longer
// than one byte, and waits for the group's end instead of failing.
//
// Record locks are counted per (table, key) in the process as well: a second
// lockRecord() of the same row before its unlockRecord() fails with
// RecordLocked even from the same process (a second cursor editing a row the
// first is editing).
//
// The lock file is reached through the data folder as the engine opened it
// (detail::folderOf), never by a path looked up again. Only a regular file
// with no second name is taken for it: a link, a folder, a device or a
// second name of some other file found under its name is moved aside (to
// "OMBRX.LCK.moved-" and a random part) and a lock file made in its place.
// The lock file may be removed or replaced while programs use it: after
// taking a lock the manager checks that its open file is the one under the
// name, and when it is not, opens the file there (making it) and takes its
// locks there.
//
// A data folder that cannot be written and has no lock file: tables open for
// reading; exclusive opens and record locks (every change) are refused with
// IoError saying the folder is read-only. The same when the lock file can
// only be opened for reading.
//
// Table names may be given as a bare file name or as a path; only the file
// name counts, without regard to case, and a name without an extension means
// the ".DB" file ("contact" = "CONTACT.DB").
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dbe {

enum class LockState { Free, SharedByOthers, ExclusiveByOther };

// True for the engine's own files in a data folder: the lock file and the
// journal and side files SQLite keeps beside a table (compared without regard
// to case). Copies and archives of a data folder pass them over.
bool isEngineFile(const std::string& name);

class LockManager;

// A walk over many rows, on this thread, for as long as the object lives.
// Once a row lock of the walk waited in vain for another program's long hold
// of every row of a table (RowsHeld), the walk's later row locks of that
// table fail at once with RowsHeld while the same program keeps that hold:
// the walk waits the busy time once, not once a row. Walks nest; the
// innermost counts.
class RowWalk {
 public:
  RowWalk();
  ~RowWalk();
  RowWalk(const RowWalk&) = delete;
  RowWalk& operator=(const RowWalk&) = delete;
  // The row waits of the walk that ran out against a long hold.
  int waitsRunOut() const { return waitsRunOut_; }

 private:
  friend class LockManager;
  static RowWalk*& current();
  RowWalk* outer_;
  int waitsRunOut_ = 0;
  // Per folder's manager and table: the process keeping the rows.
  std::map<std::pair<const LockManager*, std::string>, int> keepers_;
};

class LockManager {
 public:
  static constexpr const char* kLockFileName = "OMBRX.LCK";

  // The manager of a data folder (one per folder and process). Creates the
  // lock file when missing; throws IoError when it cannot be opened.
  static LockManager& forFolder(const std::string& folder);

  // Takes a share of the table (read lock) or the table exclusively (write
  // lock); throws TableBusy when another process's lock is in the way.
  void acquireTable(const std::string& table, bool exclusive);

  // Gives back one acquireTable() of the same mode; releasing what is not
  // held does nothing.
  void releaseTable(const std::string& table, bool exclusive);

  // A name of the caller's choosing (a group of rows such as a logical
  // database), held with the rules of a table's share mode: shared by any
  // number of processes, or exclusively by one. Its byte lies apart from the
  // tables' regions, so it never meets a table or a row. Throws TableBusy
  // when another process's hold is in the way; release gives back one
  // acquire of the same mode.
  void acquireName(const std::string& name, bool exclusive);
  void releaseName(const std::string& name, bool exclusive);

  // How OTHER processes hold the table, without changing any lock. This
  // process's own holds are not reported (Free means an exclusive open by
  // this process would succeed).
  LockState probe(const std::string& table) const;

  // Locks the row with the given primary-key text; throws RecordLocked when
  // another process or another lockRecord() of this process holds it. When
  // the row is covered by another process's lock on all rows of the table
  // (see lockAllRecords), the call marks itself waiting for a row and tries
  // again for up to `waitMs` milliseconds: that lock lasts one bulk group,
  // or the other process's long operation (holdAllRecords). When the latter
  // outlasts the wait the error is RowsHeld, saying what holds the rows.
  void lockRecord(const std::string& table, const std::string& key, int waitMs = 0);
  // Locks each of `keys` as lockRecord() does; returns those that could not
  // be locked (another process or another lockRecord() of this process
  // holds them). While no other process holds a row of the table the rows
  // are noted under one short lock on all of them, which then gives way to
  // their own: the cost stays linear in the rows, where one kernel call per
  // row would grow with the locks this process already has.
  std::vector<std::string> lockRecords(const std::string& table, const std::vector<std::string>& keys, int waitMs = 0);

  // Unlocks a row locked by lockRecord(); unlocking what is not locked does nothing.
  void unlockRecord(const std::string& table, const std::string& key);

  // A bulk writer's one lock on every row of the table, taken while it holds
  // the table's write transaction: false (nothing taken) when another
  // process holds any row of it. Meanwhile this process's lockRecord() and
  // unlockRecord() of the table only count, without a call to the kernel.
  // The calls are counted: unlockAllRecords() of the last one gives the rows
  // back except those this process still has locked through lockRecord().
  bool lockAllRecords(const std::string& table);
  void unlockAllRecords(const std::string& table);

  // A long operation's lock on all rows of the table, kept past its bulk
  // groups until releaseAllRecords() (counted as above). Another program's
  // row lock waits for it and then fails with RowsHeld, whose text names
  // `purpose` ("A database is being deleted": a text every program that may
  // meet the hold knows through knowPurpose) and the process holding it: the
  // holder marks the lock file's holders' area with its process id, its
  // machine and its purpose. While the rows are kept, nobody waiting for a
  // row can get in between the groups, and othersWaiting() leaves them out.
  // A lock file replaced meanwhile gets the hold and its marks.
  //
  // The hold is shared: programs' long holds of a table (two databases
  // deleted at once, each deleting only its own rows) stand side by side,
  // while row locks and bulk groups of others wait for all of them. A row
  // lock or a bulk group of another program in the way is waited for (and
  // the table marked waited for, so that a bulk writer lets go at its next
  // commit) for up to `waitMs` milliseconds; false when it outlasts that.
  bool holdAllRecords(const std::string& table, const std::string& purpose, int waitMs = 0);
  void releaseAllRecords(const std::string& table);
  bool keepsAllRecords(const std::string& table) const;
  static void knowPurpose(const std::string& purpose);

  // A writer of this process waits for the table (marked while it waits).
  // A bulk writer lets the waiting programs in between its groups. The
  // wait of a bulk group (`bulk`) is marked apart: another bulk group lets
  // it in at the end of its group, not after a few rows, so that two bulk
  // writers take turns in whole groups rather than in commits of a few rows.
  void markWaiting(const std::string& table, bool waiting, bool bulk = false);
  // Another program waits for something this process lets go of at its
  // next commit: the table's write transaction, or a row of it unless this
  // process keeps all its rows past the commit (holdAllRecords). Without
  // `bulkToo`, another program's bulk group waiting does not count.
  bool othersWaiting(const std::string& table, bool bulkToo = true) const;

  // The lock file's byte that carries a table's share mode.
  static int64_t tableOffset(const std::string& table);

  ~LockManager();
  LockManager(const LockManager&) = delete;
  LockManager& operator=(const LockManager&) = delete;

 private:
  bool takeAllRecordsShared(const std::string& table);
  struct Impl;
  explicit LockManager(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> d_;
};

}  // namespace dbe
