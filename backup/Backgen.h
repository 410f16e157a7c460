#pragma once
// The backup and restore steps of the backup programs: which files go into
// the archives, writing them, and restoring them through a staging folder.
//
// Targets are folders. The data archive holds the data folder's files without
// folders, tables as the engine's consistent snapshots; the lock file and
// journals never go in and are never replaced. The forms-and-letters archive
// holds each logical database's form and letter folder under
// "forms/NAME/" and "letters/NAME/". A restore extracts into a staging folder
// beside the destination, checks every member, and only then moves the files
// into place (tables through the engine), so an abort or a damaged archive
// changes nothing.
//
// The steps run while the caller holds the tables exclusively (TableHolds)
// and has no cursor open on them. They report through message boxes and give
// their outcome; ui::abortRequested() (set by the progress window's Abort)
// stops them at the next progress report.
#include "platform/zip/Archive.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDateTime;

namespace dbe {
class Database;
}
namespace installset {
class RestoreRun;
}

namespace backgen {

inline constexpr const char* kDataArchive = "obback.zip";
inline constexpr const char* kFormsArchive = "obfrms.zip";
inline constexpr const char* kLettersFolder = "letters";
inline constexpr const char* kFormsFolder = "forms";

// Every archive names the installation it was written in (its program and
// data folders) in this member, so that a restore into another installation
// can tell the folders of the first from its own.
inline constexpr const char* kInstallationMember = ".installation";

struct Installation {
  QString program;
  QString data;
  bool known() const { return !program.isEmpty() && !data.isEmpty(); }
  // One installation: the same program folder (its data folder may move).
  bool operator==(const Installation& other) const;
};
// This installation: the program folder and the data folder given.
Installation ThisInstallation(const QString& dataPath);

// Where a folder the restored rows name goes. One inside the program or data
// folder of the installation the archive says it comes from (`from`, when
// known and another) is taken relative to this installation's; any other is
// taken as it is. Files go there only after the user has said yes (`ask`)
// unless the folder lies in this installation's data folder, inside its
// program folder (the program folder itself is no form or letter folder), or
// in one of `own`, the form and letter folders its rows named before the
// restore: what the archive says of itself decides nothing.
struct Destination {
  QString folder;
  bool ask = false;
};
Destination RestoreDestination(const QString& folder, const Installation& from, const Installation& here,
                               const QStringList& own);

// Nothing: there was nothing to archive (no archive written).
enum class StepResult { Done, Failed, Aborted, Nothing };

// How a step shows itself: the progress window's caption and reports. All
// parts may be empty (tests run the steps without a window).
struct StepUi {
  std::function<void(const QString& caption)> show;
  std::function<void()> hide;
  archive::Progress progress;
  // The form and letter folders of this installation as its rows named them
  // before the run (OwnFolders), taken by the window before its first step;
  // without it a folder restore takes them from the rows at its start.
  std::optional<QStringList> ownFolders;
  // The record of the restore run the step is part of, and the step's
  // place in it: what the step unpacks, has staged and has put in place is
  // written there as it goes. None for a step run alone.
  installset::RestoreRun* run = nullptr;
  int runStep = -1;
};

// ---- what goes in -------------------------------------------------------------
// The patterns of the partial backup, in order.
const QStringList& PartialPatterns();
// A file name against a wildcard pattern ('*', '?'), without regard to case;
// "name.*" also takes "name" without an extension.
bool MatchesPattern(const QString& name, const QString& pattern);
// The files of the data folder a data backup takes, each once, sorted: every
// file (whole folder) or those of PartialPatterns(); folders, hidden files,
// the lock file and journals never. `patterns` is the partial list.
QStringList DataFilesToBackUp(const QString& dataPath, bool wholeFolder,
                              const QStringList& patterns = PartialPatterns());

struct LogicalDatabase {
  QString name;         // DATABASE.DB DB
  QString formPath;     // FormPath
  QString letterPath;   // LetterPath
};
// The rows of DATABASE.DB in table order (a cursor opened and closed here).
std::vector<LogicalDatabase> ReadLogicalDatabases(dbe::Database& db);
// The form and letter folders the rows name (each once, cleaned).
QStringList OwnFolders(const std::vector<LogicalDatabase>& databases);

// A kind of per-database folder in an archive: its members are
// "<member>/NAME/file" (NAME the logical database). `patterns` pick the files
// of the folder ("*", or "*.frm" and "*.rtf"); with `sharedOnce` a folder
// already taken for an earlier database (same folder, without regard to case)
// is not taken again.
struct FolderKind {
  const char* member;   // kLettersFolder or kFormsFolder
  QStringList patterns;
  bool sharedOnce;
  const QString& folderOf(const LogicalDatabase& row) const;
};

// The members for the kinds, row by row in table order; files only, no
// sub-folders; a database whose name cannot be a folder name is passed over.
// A folder a row names that cannot be opened (another user's link, which
// is not followed, or no right to enter; not one that is missing) is left
// out, and `leftOut` gets a line naming it, its database and why.
std::vector<archive::Item> FolderItems(const std::vector<LogicalDatabase>& databases,
                                       const std::vector<FolderKind>& kinds, QStringList* leftOut = nullptr);
// The forms-and-letters archive's members: letters and forms, each folder once.
std::vector<archive::Item> FormsAndLettersItems(const std::vector<LogicalDatabase>& databases);

// True for the members a restore accepts: "<prefix>file" with a plain file
// name (no engine file, no hidden name) for a data archive;
// "<member>/NAME/file" matching one of the kind's patterns, and its folders, for a
// folder archive.
bool IsDataMember(const QString& member, const QString& prefix = QString());
bool IsFolderMember(const QString& member, const std::vector<FolderKind>& kinds);

// ---- the shared pieces of the steps ----------------------------------------------
// Writes the data folder's files `names` into `archive` under `prefix` + name,
// tables as snapshots.
StepResult WriteDataArchive(dbe::Database& db, const QString& archive, const QStringList& names,
                            const QString& prefix, const char* caption, const StepUi& ui);
// Writes the kinds' folders of every logical database into `archive`;
// Nothing (no archive written) when no folder holds a file. A folder left
// out (FolderItems) is named in an error box and the step is Failed, the
// archive holding the other folders.
StepResult WriteFolderArchive(dbe::Database& db, const QString& archive, const std::vector<FolderKind>& kinds,
                              const char* caption, const StepUi& ui);
// Why a staged copy of the table file `name` cannot be restored: not a table
// file of the engine, made as another table, holding anything the engine
// does not make for its structure (a trigger, a view, another table or
// index, a changed definition), or lacking a field (or its type) the
// programs need. Empty when it can. (Its pages are checked apart,
// dbe::checkFilePages.)
QString StagedTableProblem(const QString& path, const QString& name);
// Restores a data archive written with `prefix` into the data folder: staged,
// every table checked, then installed as one set.
StepResult RestoreDataArchive(dbe::Database& db, const QString& archive, const QString& prefix,
                              const char* caption, const StepUi& ui);
// Restores a folder archive into the folders the logical databases name now
// (see RestoreDestination for those the user is asked about). An archive
// holding a table or engine file for a folder that is the data folder itself
// is refused whole: tables come back only through the data restore.
StepResult RestoreFolderArchive(dbe::Database& db, const QString& archive, const std::vector<FolderKind>& kinds,
                                const char* caption, const StepUi& ui);
// Asks, while `archive` is missing, with an OK/Cancel warning box; false on Cancel.
bool WaitForArchive(const QString& archive, const QString& prompt);

// ---- the steps ------------------------------------------------------------------
// Writes `target`/obback.zip. `db` is the data folder's database.
StepResult BackupDataFiles(dbe::Database& db, const QString& target, bool wholeFolder, const StepUi& ui);
// Writes `target`/obfrms.zip.
StepResult BackupFormsAndLetters(dbe::Database& db, const QString& target, const StepUi& ui);
// Restores `source`/obback.zip into the data folder; asks again while the
// archive is missing (Cancel fails the step).
StepResult RestoreDataFiles(dbe::Database& db, const QString& source, const StepUi& ui);
// Restores `source`/obfrms.zip into the form and letter folders the
// logical databases name now.
StepResult RestoreFormsAndLetters(dbe::Database& db, const QString& source, const StepUi& ui);

// Shows the box for a failed archive run (nothing for a cancelled one).
void ShowZipFailure(const archive::Result& result, const QString& archive);

// Stamps SETTINGS.DB DateBackup and TimeBackup with the time given; false
// when the table cannot be opened or has no row.
bool StampBackup(dbe::Database& db, const QDateTime& when);

// ---- exclusive use ------------------------------------------------------------------
// Every table of a data folder held exclusively through the lock manager for
// as long as the object lives. acquire() fails (false, nothing held) when
// another program has one of them open.
class TableHolds {
 public:
  explicit TableHolds(const QString& dataPath) : dataPath_(dataPath) {}
  ~TableHolds() { release(); }
  TableHolds(const TableHolds&) = delete;
  TableHolds& operator=(const TableHolds&) = delete;

  // Throws dbe::Error when the lock file cannot be used.
  bool acquire();
  void release();

 private:
  QString dataPath_;
  QStringList held_;
};

// The message of a refused exclusive use.
extern const char* const kExclusiveNeeded;

}  // namespace backgen
