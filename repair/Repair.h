#pragma once
// The repair program's operations on one table: verify, rebuild (with the
// index checks of the event and contact tables) and pack, and the small rules
// they share (work folder, sizes, free space, result texts).
//
// An operation works on the chosen table and tells the window what happens
// through RepairRun: lines for the detail log, the status text, progress.
// Work tables go to the REPAIR folder inside the data folder; an operation
// deletes only the work files it wrote itself. A rebuild that moves rows out
// of a table keeps the old table file there under a name of its own, and
// asks before it leaves a table with fewer than half of its rows.
#include <QString>
#include <QStringList>

#include <functional>

namespace dbe {
class Database;
}

namespace repair {

inline constexpr const char* kAlias = "OMBRX";
inline constexpr const char* kWorkFolderName = "REPAIR";

struct ChosenTable;

// What an operation sees of the window.
class RepairRun {
 public:
  virtual ~RepairRun() = default;
  virtual void log(const QString& line) = 0;            // one line of the detail log
  virtual void setStatus(const QString& text) = 0;      // the status line
  virtual QString status() const = 0;
  virtual void clearStatus() = 0;                       // status empty, progress bars at 0
  virtual void progress(int phase, int percent) = 0;    // a report of the engine (phase 0, 1, 2 or 8)
  virtual bool abortRequested() const = 0;
  // Sizes and facts read again, status cleared: the table as shown now.
  virtual ChosenTable showTableAgain() = 0;
  // The table could not be verified (its own log entry says why); a run over
  // all tables names such tables at its end.
  virtual void notVerified(const QString& /*table*/) {}
};

// The chosen table as the window shows it.
struct ChosenTable {
  QString name;          // file name as listed ("CONTACT.DB")
  QString path;          // full path
  QString fields;        // the facts' texts as shown
  QString recordSize;
  QString sizeLabel;     // "CONTACT.* size:"
  QString allSize;       // bytes of the table's files, as shown
};

// The hourglass for the length of a scope.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// ---- rules ---------------------------------------------------------------------
// The work folder of a data folder (data/REPAIR). The operations open it
// through the open data folder and make it there when missing; a link at its
// name, or in it, is never followed.
QString WorkFolder(const QString& dataFolder);

// The status text of a verify's error level.
QString VerifyLevelText(int level);
// The status text that ends a run over all tables in which these tables
// could not be verified.
QString NotVerifiedText(const QStringList& tables);

// Size of one file, -1 when there is none.
qint64 FileSize(const QString& path);
// The table path with its extension replaced by ".*" ("/data/CONTACT.*").
QString TableFilePattern(const QString& path);
// The sum of the sizes of the files the pattern's name matches in its
// folder, without regard to case (0 when none).
qint64 PatternSize(const QString& pattern);

// Free bytes of a folder's volume (-1 when unknown). Tests replace the
// function; an empty one restores the volume's own answer.
void SetFreeBytesFunction(std::function<qint64(const QString&)> fn);
qint64 FreeBytes(const QString& folder);
// The first folder whose volume has less than `needed` bytes free; empty when
// every one has enough or cannot tell.
QString FolderLackingSpace(const QStringList& folders, qint64 needed);

// ---- operations ----------------------------------------------------------------
void VerifyOneDatabase(RepairRun& run, const ChosenTable& table);
void RebuildOneDatabase(RepairRun& run, const ChosenTable& table);
void PackOneDatabase(RepairRun& run, const ChosenTable& table);

// The index checks after a rebuild: the event table gets its five indexes
// made anew in one step, the contact table its two standard ones when missing.
void CheckEventIndexFiles(RepairRun& run, dbe::Database& db);
void CheckContactIndexFiles(RepairRun& run, dbe::Database& db);

}  // namespace repair
