#pragma once
// Table maintenance: check a table file, rebuild it from its structure, pack
// it, and report its facts. Used by the repair program and by the first-run
// conversion of old tables.
//
// A table file is one SQLite file holding the rows (table `data`, row id
// `_rid`) and the table's own structure (fields, key, indexes). Paths name
// the file; the name is resolved without regard to case, and a name without
// an extension means its ".DB" file.
//
// Progress: long operations report (phase, percent) through the callback;
// phases are 0 header, 1 indexes, 2 data (verify) and 8 rebuild. Returning
// false asks the operation to stop: a verify then ends with level 2, a
// rebuild with Aborted and the table as it was.
//
// Work tables (the error table of verify, the key-violation and problem
// tables of rebuild) are tables of our own format, written under a temporary
// name and renamed into place when complete.
//
// A work table may be named in a folder this process holds open, as
// "/proc/self/fd/N/NAME": the folder is then reached through the descriptor,
// never by its path again, and an entry there that is a link is never taken
// for a table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dbe {

struct TableSchema;

using MaintenanceProgress = std::function<bool(int phase, int percent)>;

namespace maintenance {
inline constexpr int kPhaseHeader = 0;
inline constexpr int kPhaseIndexes = 1;
inline constexpr int kPhaseData = 2;
inline constexpr int kPhaseRebuild = 8;
}  // namespace maintenance

// One finding of a verify.
struct VerifyProblem {
  int phase = 0;         // 0 header, 1 indexes, 2 data
  int level = 0;         // the level this finding alone gives (see VerifyResult)
  std::string item;      // the index, field or structure part concerned
  int64_t rowId = 0;     // the row concerned, 0 when none
  std::string text;
};

struct VerifyResult {
  // 0 no problem; 1 index or structure problems that a rebuild repairs (rows
  // sharing a key are among them: a rebuild moves the later ones to the
  // key-violation table); 2 the check could not be completed (the table is
  // held by another program, the check was stopped, a read failed); 3 rows
  // cannot be read or do not fit their declared types (a rebuild would take
  // them out of the table); 4 not a table file (or one of a newer format).
  int level = 0;
  std::vector<VerifyProblem> problems;
  int64_t rows = 0;      // rows found
};

struct RebuildResult {
  int64_t rowsFound = 0;        // rows found in the old table
  int64_t rowsKept = 0;         // rows in the rebuilt table
  int64_t keyViolations = 0;    // rows added to the key-violation table
  int64_t problemRows = 0;      // rows added to the problem table
  // About this many rows were on pages the file no longer holds and left no
  // trace (counted from the row ids missing there).
  int64_t rowsLost = 0;
  // About how many rows the table held before its damage: the rows found and
  // those traced as lost, or, for a file cut short, as many as the pages its
  // header names would hold at the rate of the pages it still has.
  int64_t rowsBefore = 0;
  bool usedDeclaredSchema = false;   // the table's own field list could not be read
  bool fileDamaged = false;          // the old file needed more than a plain read
  // The rows' own b-tree could not be walked whole: rows stored on its lost
  // pages may have left no trace at all (not even in rowsLost).
  bool walkIncomplete = false;
  std::vector<std::string> notes;    // changes to the structure (an index dropped, ...)
  // About how many rows are gone with nothing of them kept anywhere.
  int64_t rowsGone() const { return rowsBefore > rowsFound ? rowsBefore - rowsFound : 0; }
  // False when rows left the table (the caller must not report plain success).
  bool allRowsKept() const { return keyViolations == 0 && problemRows == 0 && rowsLost == 0 && rowsGone() == 0; }
};

// What a rebuild does once its new table is made and has passed its check,
// decided from the result as it will be (RebuildResult) before anything is
// changed: go on or not, and under which name the old table file is kept.
struct RebuildPlan {
  bool go = true;          // false cancels the rebuild (Aborted): nothing changes
  // When not empty, the old table file is kept under this path before the
  // new one takes its place (a name that is there is replaced).
  std::string keepOldAs;
};
using RebuildDecision = std::function<RebuildPlan(const RebuildResult& planned)>;

struct PackResult {
  int64_t sizeBefore = 0;   // bytes of the table's files
  int64_t sizeAfter = 0;
};

struct TableFacts {
  int fieldCount = 0;
  int keyFieldCount = 0;
  int indexCount = 0;       // secondary indexes
  // Bytes one row takes in the fixed-size layout of its declared fields:
  // A n = n, S 2, I 4, N/$/@ 8, D 4, T 4, L 1, M/G/B = 10 + in-row size.
  int recordSize = 0;
  int codePage = 65001;     // text is UTF-8
  int blockSize = 0;        // SQLite page size
  int formatVersion = 0;    // the table format's version
};

class Maintenance {
 public:
  // Checks the table; changes nothing in it. When `errorTable` is not empty
  // the findings are written there (replaced), one row each: Seq, Phase,
  // Level, Item, RowId, Problem. `declared` (may be null) is the table's
  // expected definition, used when the file's own field list cannot be read.
  // TableNotFound when the file does not exist; IoError when the error table
  // cannot be written.
  static VerifyResult verify(const std::string& tablePath, const std::string& errorTable,
                             const MaintenanceProgress& progress = {}, const TableSchema* declared = nullptr);

  // Rebuilds the table from its own structure into a new file, copying the
  // rows one by one, checks the new file and then puts it in the table's
  // place; the old table stays untouched until then, and every failure
  // (TableBusy, Aborted, IoError, DiskFull, CorruptTable) leaves it as it was.
  //
  // Rows whose key another row already holds go to `keyViolTable`, rows that
  // cannot be read or do not fit their declared types (with what could be
  // read of them) to `problemTable`. Both are added to when they exist, so
  // one run over several tables keeps every rejected row: their fields are
  // RejectedFrom (table file name), RejectedRow (old row id), RejectedWhy,
  // then the fields of every table whose rows they hold (a field of a later
  // table whose name is taken with another type gets a suffix "_2", ...).
  // They take the password protection of a protected source table.
  //
  // When `backup` is not empty the old table file is kept there (replaced).
  // `declared` (may be null) gives the structure when the table's own field
  // list cannot be read, and the indexes when its own index list cannot.
  // Refused with TableBusy while another program, or a cursor of this one,
  // has the table open.
  static RebuildResult rebuild(const std::string& tablePath, const std::string& backup,
                               const std::string& keyViolTable, const std::string& problemTable,
                               const MaintenanceProgress& progress = {});
  static RebuildResult rebuild(const std::string& tablePath, const std::string& backup,
                               const std::string& keyViolTable, const std::string& problemTable,
                               const MaintenanceProgress& progress, const TableSchema* declared);
  // The same, with the old table file kept (or not) and the rebuild gone on
  // with (or not) as `decide` says; it is asked once, after the check of the
  // new table and before the rejected rows are written anywhere.
  static RebuildResult rebuild(const std::string& tablePath, const std::string& keyViolTable,
                               const std::string& problemTable, const MaintenanceProgress& progress,
                               const TableSchema* declared, const RebuildDecision& decide);

  // Drops the space of deleted rows (VACUUM) under an exclusive hold of the
  // table. TableBusy while another program has it open; this program's own
  // cursors may stay open (their pending rows are saved first).
  static PackResult pack(const std::string& tablePath);

  // Facts of the table's own structure; CorruptTable when it cannot be read.
  static TableFacts facts(const std::string& tablePath);
};

}  // namespace dbe
