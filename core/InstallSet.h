#pragma once
// Files moved into a data folder as one set (a restore's tables and files):
// all of them or none, also when the program is killed midway.
//
// The staged files wait in a staging folder inside the data folder (same
// file system, so every move is a rename). Install() writes a record of the
// operation (core/OpRecord.h, kind "restore"), moves the current files of
// those names aside into a kept folder inside the staging folder, moves the
// staged ones in, and removes the staging folder and the record. The record
// says which of the two moves was reached: a failure puts the old set back at
// once, and a program starting on the folder after a kill finishes the
// install (the staged set was complete and checked) or puts the old set back,
// before it opens a table (RecoverFolder, through the engine's folder hook).
//
// Staging folders are named with the process that made them
// (".obrestore-<pid>-XXXXXX"), so that one whose run has ended can be told
// from one in use (by its in-use mark, or by that process when it has no
// mark) and removed.
#include "core/OpRecord.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;

namespace sys {
class OpenFolder;
}

namespace installset {

// A folder of a staging folder whose files go into a folder the restored
// rows name (a database's letter or form folder).
struct FolderMove {
  QString from;   // the staged folder, relative to the staging folder: "letters/FITNESS"
  QString to;     // the folder its files go into
};

// The record of one restore run of the backup programs over its steps (the
// tables, then the letters and forms, ...), kept in the data folder (kind
// "restore", with the part "run"): written before the run changes
// anything, brought up to date as each step unpacks, has staged and checked
// its files, and has them in place, and removed when the run ends. The
// tables' install writes its own steps into it (Install), so that one
// record, replaced whole, always says what is in place. A program starting
// after a kill finishes what it can from it (the tables' install; the
// letter and form files the run had staged, kept in their staging folder
// for that) and says what is in place and what is not, with what to do
// (RecoverFolder).
class RestoreRun {
 public:
  struct Step {
    QString what;   // what the step restores, as a sentence names it: "the tables"
    QString box;    // the tick box that runs it alone: "Restore all data"
  };
  RestoreRun() = default;
  ~RestoreRun() { finish(); }
  RestoreRun(const RestoreRun&) = delete;
  RestoreRun& operator=(const RestoreRun&) = delete;

  // Writes the record of a run restoring `steps` from the backup in
  // `source`; false (with *error) when it cannot be written: the run must
  // not start then.
  bool begin(const QString& dataFolder, const QString& source, const QList<Step>& steps, QString* error);
  bool active() const { return active_; }
  // The step `step` unpacks its archive, written at `backupTime`, into the
  // staging folder `stagingName` of the data folder.
  bool unpacking(int step, const QString& stagingName, const QDateTime& backupTime, QString* error);
  // Its files are staged and checked; `moves` are about to be made.
  bool staged(int step, const QList<FolderMove>& moves, QString* error);
  // Its files are in place.
  bool installed(int step, QString* error);
  // The run has ended: the record goes, unless an install of the tables
  // that could not be undone left it for the next start.
  void finish();

  // For Install: the record, and the run's state without an install's part.
  oprecord::Record& record() { return record_; }
  QJsonObject state() const;
  // The run's state once an install from the staging folder `stagingName`
  // has ended: the step of that folder in when `in`, else as it was.
  QJsonObject installEnded(const QString& stagingName, bool in);

 private:
  bool setStep(int step, const QJsonObject& changes, QString* error);
  oprecord::Record record_;
  QJsonObject run_;
  bool active_ = false;
};

// A new staging folder in the open data folder `dataFolder` (0700, named
// ".obrestore-<pid>-" and six letters or digits), opened, its name in
// *name, and marked in use (sys::OpenFolder::markInUse) for as long as the
// descriptor put in *mark stays open: the caller closes it when its run
// ends. Not ok() (with *error, and errno set) when it cannot be made.
sys::OpenFolder MakeStagingFolder(const sys::OpenFolder& dataFolder, QString* name, int* mark, QString* error);

// Moves the files `names` of `stagedDir` (a folder inside `staging`, or
// `staging` itself) into `dataFolder` as one set, replacing the files there
// of the same names (found without regard to case, their spelling kept),
// then removes `staging`. False (with *error) when the set could not be
// installed: the folder then holds its old files.
// With `run`, the install's steps are written into the run's record (and
// the run's step whose staging folder this is is in once the files are).
bool Install(const QString& dataFolder, const QString& staging, const QString& stagedDir, const QStringList& names,
             QString* error, RestoreRun* run = nullptr);

// Moves every regular file of the open folder `staged` into the open folder
// `to`, each over the file of that name there (found without regard to
// case, so that a restore never leaves two spellings side by side); a name
// that was free is never taken over from whatever took it meanwhile. False
// (with *error) at the first one that cannot be moved.
bool MoveFolderFiles(const sys::OpenFolder& staged, const sys::OpenFolder& to, QString* error);

// Whether the open folder `folder` is the open folder `data` or lies inside it.
bool InsideFolder(const sys::OpenFolder& folder, const sys::OpenFolder& data);

// Finishes or undoes the installs of `dataFolder` whose program has ended,
// finishes the restore runs they were part of as far as their records allow
// (RestoreRun),
// and removes the leftovers of runs whose process has ended. The lines say what
// was done (empty when there was nothing to do). Only this user's records
// are acted on, and only when the folders they name are real folders of
// this user's where an install puts them (the staging folder directly in
// the data folder, named as MakeStagingFolder names it); files move only
// between those folders, trees are removed without following links. Any
// other record is named once per process and left alone.
// With `tell`, what was done is handed to it (when there is anything to
// say) and the records stay, saying it, until it returns: a start killed
// before then leaves it for the next start to say again. Without, the
// records go at once.
QStringList RecoverFolder(const QString& dataFolder,
                          const std::function<void(const QStringList& lines)>& tell = {});

// Lets every program finish or undo an interrupted install before it opens
// a table of a folder: registers RecoverFolder as the engine's folder hook.
// What it did is printed and, unless `quiet`, shown in an information box.
void ArmRecovery(bool quiet);

// Leftovers in `folder` of runs that have ended, this user's own, removed
// through the folder opened once; the names removed are given:
// - work folders of a backup or restore (".obbackup-<pid>-XXXXXX",
//   ".obrestore-<pid>-XXXXXX"), of Quick Setup's rebuild
//   (".english-<pid>-XXXXXX") and of a first start's new data folder
//   (".newdata-<pid>-XXXXXX"), only a private folder of this user's (0700,
//   never a link). One its run marked in use (sys::OpenFolder::markInUse)
//   goes once nobody holds the mark, whatever machine ran it; an unmarked
//   one once its process no longer runs here. A staging folder still
//   holding files put aside stays;
// - partly written archives (".NAME.zip.part-<pid>[.XXXXXX]"), files
//   written beside the one they replace (".NAME.new-<pid>[-XXXXXX]",
//   ".NAME.rebuild-<pid>-XXXXXX", with their journals) and private files
//   being written (".NAME.<pid>-XXXXXX", 0600), each a regular file, once
//   its process no longer runs here;
// - entries moved aside from a name the programs needed ("NAME.moved-XXXXXX",
//   sys::OpenFolder::moveAside), only an empty regular file of this user's
//   with no other name and no lock held on it: a lock file of ours put
//   aside. Whatever else was moved aside stays for the user to look at.
// ArmRecovery runs it on the program folder at start.
QStringList RemoveStaleLeftovers(const QString& folder);

// What the removal of those leftovers of `folder` means for the user: a
// restore cut short while it unpacked, a backup cut short while it wrote
// (a line for each; none when no leftover of a backup or restore was
// removed: a half-written file of another run replaced nothing). For a
// backup, what each of `archives` (the archive names the backup program
// writes) in the folder now is: the one it was writing is still that of an
// earlier backup, the others are given with the time they were written.
QStringList DescribeLeftovers(const QString& folder, const QStringList& removed,
                              const QStringList& archives = {});

// A leftover's name for this process: `stem` + "-" + pid (".obrestore-123").
QString OwnedName(const char* stem);

}  // namespace installset
