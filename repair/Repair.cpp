#include "repair/Repair.h"

#include "core/Common.h"
#include "core/RepairNote.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Maintenance.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Disk.h"
#include "platform/sys/OpenFolder.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace repair {
namespace {

// ---- texts -----------------------------------------------------------------------
const char* const kVerifying = "Verifying ...";
const char* const kVerifyFor = "Verify for table %1 at %2";
const char* const kFieldsLine = "  Fields : %1 Record size : %2";
const char* const kVerifyUnsuccessful = "Verification unsuccessful.";
const char* const kNotVerifiedAll = "Verification unsuccessful: %1 could not be verified.  The detail log says why.";
const char* const kRebuilding = "Rebuilding ...";
const char* const kRebuildFor = "Rebuild for table %1 at %2";
const char* const kNoSpaceLog = "Not enough disk space to repair!";
const char* const kNoSpaceBox =
    "You do not have enough free hard disk space to repair the data You need at least %1 bytes of free space on "
    "folder %2";
const char* const kRebuildOk = "Rebuild was successful.";
const char* const kRebuildFailed = "Rebuild was not successful.";
const char* const kRebuildMovedRows = "Rebuild completed: %1 rows were kept and %2 were moved out of the table.";
const char* const kRebuildLostRows =
    "Rebuild completed, but rows were lost: the table held about %1 rows and %2 were found; about %3 are gone.  "
    "Go to a backup to get them back.";
const char* const kMovedOut = "  %1 rows were moved out of the table.";
const char* const kKeyViolRows = "  %1 rows whose key another row holds were moved to %2";
const char* const kProblemRows = "  %1 rows that could not be read whole were moved to %2";
const char* const kNoWorkFolder = "The work folder %1 cannot be made.";
const char* const kWorkFolderLink =
    "The work folder %1 is a link or not a folder, and is never followed.  Move it away and try again.";
const char* const kKeptOld = "  The old table file is kept as %1";
const char* const kKeptOldStatus = "  The old table file is kept as %1.";
const char* const kFewRowsQuestion =
    "The rebuilt %1 would hold only %2 of the %3 rows found in it.%4  The old table file would be kept as %5.\n\n"
    "Rebuild the table?";
const char* const kFewRowsMoved = "  %1 rows would be moved to %2.";
const char* const kFewRowsGone = "  About %1 rows are lost, with nothing of them left.";
const char* const kNoRowsQuestion =
    "The rebuilt %1 would hold no rows: its file is damaged and none of its rows could be read.  The old table file "
    "would be kept as %2.\n\nRebuild the table?";
const char* const kRebuildDamagedFile =
    "Rebuild completed, but the table's file was damaged: %1 rows could be read, and rows on its damaged pages may be "
    "lost.  Go to a backup to get them back.";
const char* const kRebuildCancelled = "Rebuild cancelled: the table and the work folder were left as they were.";
const char* const kCheckingEvent = "  Checking event index files";
const char* const kFinishedEvent = "  Finished checking event index files";
const char* const kCheckingContact = "  Checking contact index files";
const char* const kFinishedContact = "  Finished checking contact index files";
const char* const kEventBusy = "Unable to rebuild index files ... cannot get exclusive access to event.db";
const char* const kEventRebuilt = "   Event table ... secondary files rebuilt";
const char* const kEventIndexFailed = "  The event index files could not be rebuilt: %1";
const char* const kContactBusy = "Unable to rebuild index files ... cannot get exclusive access to Contact.db";
const char* const kContactRebuilt = "   Contact index file problems ... secondary files rebuilt";
const char* const kNoLastFirstname = "  Could not add the lastfirstname index ... go to a backup";
const char* const kNoLastFirst = "  Could not add the LastFirst index ... go to a backup";
const char* const kPacking = "Packing ...";
const char* const kPackFor = "Pack for table %1 at %2";
const char* const kPackBefore = "%1 %2 before pack operation";
const char* const kPackingTable = "Packing %1";
const char* const kPackOk = "Pack successful";
const char* const kPackFailed = "Pack failed with message: \"%1\".";
const char* const kPackAfter = "%1 %2 after pack operation";

// Work-table names. The old file of a rebuilt table is kept as
// "NAME-before-rebuild-<date>-<time>-<six random letters>.EXT".
const char* const kVerifyTable = "Verify.db";
const char* const kKeyViolTable = "KEYVIOL.DB";
const char* const kProblemTable = "PROBLEM.DB";
const char* const kKeptOldName = "%1-before-rebuild-%2-%3.%4";

QString tr(const char* text) { return QString::fromUtf8(text); }
QString nowText() { return QTime::currentTime().toString(utility::LongTimeFormat()); }
std::string std8(const QString& s) { return s.toStdString(); }

std::function<qint64(const QString&)>& freeBytesFunction() {
  static std::function<qint64(const QString&)> fn;
  return fn;
}

// The engine's progress reports go to the window, which also lets Abort be
// pressed; the operation itself always goes on.
dbe::MaintenanceProgress progressOf(RepairRun& run) {
  return [&run](int phase, int percent) {
    run.progress(phase, percent);
    ui::processMessages();
    return true;
  };
}

// The work folder REPAIR of a data folder others may share: opened through
// the open data folder and made there when missing, never through a link at
// its name. The engine is handed its tables as names in the open folder
// ("/proc/self/fd/N/NAME"), so that a folder swapped in at that name
// meanwhile is never written to; messages name them by their path.
class WorkTables {
 public:
  WorkTables(const QString& dataFolder, bool make) : shown_(WorkFolder(dataFolder)) {
    data_ = sys::OpenFolder::openFollowing(dataFolder.toStdString());
    if (!data_.ok()) return;
    work_ = data_.child(kWorkFolderName);
    if (work_.ok() || !make) return;
    struct stat st {};
    if (data_.entryStatus(kWorkFolderName, st)) {
      link_ = !S_ISDIR(st.st_mode);   // something else under the name: a link, a file
      return;
    }
    // The folder's mode as any new folder of the user's (the data folder's
    // group may share the work tables).
    work_ = data_.makeFolder(kWorkFolderName, 0777);
    made_ = work_.ok();
  }
  bool ok() const { return work_.ok(); }
  // Why there is no work folder.
  QString error() const { return tr(link_ ? kWorkFolderLink : kNoWorkFolder).arg(shown_); }
  std::string engineName(const QString& name) const {
    return "/proc/self/fd/" + std::to_string(work_.fd()) + "/" + name.toStdString();
  }
  QString shownName(const QString& name) const { return common::JoinPath(shown_, name); }
  // Deletes a work table this program wrote, with the journal SQLite may
  // have left beside it; a link under such a name goes itself.
  void remove(const QString& name) const {
    work_.removeFile(name.toStdString(), false);
    work_.removeFile(name.toStdString() + "-journal", false);
  }
  // A work folder this run made goes again when nothing was put in it.
  void dropIfUnused() {
    if (!made_ || !work_.list().empty()) return;
    work_ = sys::OpenFolder();
    ::unlinkat(data_.fd(), kWorkFolderName, AT_REMOVEDIR);
  }

 private:
  QString shown_;
  sys::OpenFolder data_, work_;
  bool made_ = false, link_ = false;
};

// A name of its own for the old file of a rebuilt table.
QString keptOldName(const QString& table) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString random;
  for (int i = 0; i < 6; ++i) random += QLatin1Char(letters[QRandomGenerator::system()->bounded(62)]);
  const QFileInfo info(table);
  return tr(kKeptOldName)
      .arg(info.completeBaseName(), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), random,
           info.suffix().isEmpty() ? QStringLiteral("DB") : info.suffix());
}

void logHeader(RepairRun& run, const char* forText, const ChosenTable& table) {
  run.log(QStringLiteral(" "));
  run.log(tr(forText).arg(table.name, nowText()));
  run.log(tr(kFieldsLine).arg(table.fields, table.recordSize));
}

const dbe::TableSchema* declaredSchema(const QString& name) { return tables::findTableSchema(std8(name)); }

dbe::Database& databaseOf(const QString& tablePath) {
  return dbe::Session::instance().databaseAt(std8(QFileInfo(tablePath).absolutePath()));
}

}  // namespace

// ---- rules -----------------------------------------------------------------------

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

QString WorkFolder(const QString& dataFolder) { return common::JoinPath(dataFolder, tr(kWorkFolderName)); }

QString VerifyLevelText(int level) {
  switch (level) {
    case 0:
      return QStringLiteral("Verification Successful. Table has no errors.");
    case 1:
      return QStringLiteral("Verification Successful. Verification completed.");
    case 2:
      // The table was not checked whole: no success is claimed for it.
      return QStringLiteral("Verification unsuccessful. Verification could not be completed.");
    case 3:
      // Rebuild takes such rows out of the table and keeps them in the work
      // folder: the words say what it will do.
      return QStringLiteral(
          "Verification Successful. Some rows cannot be read whole: Rebuild moves them out of the table into the "
          "REPAIR folder.");
    case 4:
      return QStringLiteral("Verification Successful. Table cannot be rebuilt. You must go to a backup!");
    default:
      return tr(kVerifyUnsuccessful);
  }
}

QString NotVerifiedText(const QStringList& tables) {
  return tr(kNotVerifiedAll).arg(tables.join(QStringLiteral(", ")));
}

qint64 FileSize(const QString& path) {
  const QFileInfo info(path);
  return info.exists() ? info.size() : -1;
}

QString TableFilePattern(const QString& path) {
  const QFileInfo info(path);
  return common::JoinPath(info.path(), info.completeBaseName() + QStringLiteral(".*"));
}

qint64 PatternSize(const QString& pattern) {
  const QFileInfo info(pattern);
  // The table's folder listed through the folder opened by the link rule,
  // each file judged itself; names compared without regard to case.
  const sys::OpenFolder dir = sys::OpenFolder::openFollowing(QFile::encodeName(info.path()).toStdString());
  if (!dir.ok()) return 0;
  const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(info.fileName()),
                                 QRegularExpression::CaseInsensitiveOption);
  qint64 total = 0;
  for (const std::string& name : dir.list()) {
    struct stat st {};
    if (match.match(QFile::decodeName(QByteArray::fromStdString(name))).hasMatch() && dir.entryStatus(name, st) &&
        S_ISREG(st.st_mode))
      total += st.st_size;
  }
  return total;
}

void SetFreeBytesFunction(std::function<qint64(const QString&)> fn) { freeBytesFunction() = std::move(fn); }

qint64 FreeBytes(const QString& folder) {
  const auto& fn = freeBytesFunction();
  return fn ? fn(folder) : sys::freeBytes(folder);
}

QString FolderLackingSpace(const QStringList& folders, qint64 needed) {
  for (const QString& folder : folders) {
    const qint64 free = FreeBytes(folder);
    if (free >= 0 && needed > free) return folder;
  }
  return QString();
}

// ---- verify ----------------------------------------------------------------------

void VerifyOneDatabase(RepairRun& run, const ChosenTable& table) {
  run.setStatus(tr(kVerifying));
  logHeader(run, kVerifyFor, table);
  BusyCursor busy;
  ui::processMessages();
  run.clearStatus();
  // The findings go to the error table in the work folder, deleted again at
  // the end; without a work folder the check runs without one.
  WorkTables work(QFileInfo(table.path).absolutePath(), true);
  const std::string errorTable = work.ok() ? work.engineName(tr(kVerifyTable)) : std::string();
  // A table that could not be checked (refused, held elsewhere, unreadable
  // as a file) is not verified: the status says so and why, never success.
  bool verified = true;
  try {
    const dbe::VerifyResult r =
        dbe::Maintenance::verify(std8(table.path), errorTable, progressOf(run), declaredSchema(table.name));
    if (r.level == 2) {
      verified = false;
      QString reason;
      for (const dbe::VerifyProblem& p : r.problems)
        if (p.level == 2) reason += QLatin1Char(' ') + QString::fromStdString(p.text);
      run.setStatus(reason.isEmpty() ? VerifyLevelText(r.level) : tr(kVerifyUnsuccessful) + reason);
    } else {
      run.setStatus(VerifyLevelText(r.level));
    }
  } catch (const dbe::Error& e) {
    verified = false;
    run.setStatus(tr(kVerifyUnsuccessful) + QLatin1Char(' ') + QString::fromStdString(e.what()));
  }
  if (work.ok()) work.remove(tr(kVerifyTable));
  run.log(QStringLiteral("  ") + run.status());
  if (!verified) run.notVerified(table.name);
}

// ---- rebuild ---------------------------------------------------------------------

void RebuildOneDatabase(RepairRun& run, const ChosenTable& table) {
  run.setStatus(tr(kRebuilding));
  logHeader(run, kRebuildFor, table);

  const QString dataFolder = QFileInfo(table.path).absolutePath();
  const qint64 total = table.allSize.toLongLong();
  const QString lacking = FolderLackingSpace({dataFolder, WorkFolder(dataFolder)}, total);
  if (!lacking.isEmpty()) {
    run.log(tr(kNoSpaceLog));
    QString where = sys::mountPoint(lacking);
    if (where.isEmpty()) where = lacking;
    utility::ShowErrorBox(tr(kNoSpaceBox).arg(QString::number(total + 100000), where));
    return;
  }

  bool rebuilt = false;
  {
    BusyCursor busy;
    ui::processMessages();
    run.clearStatus();
    QStringList details;
    WorkTables work(dataFolder, true);
    try {
      if (!work.ok()) throw dbe::IoError(std8(work.error()));
      const std::string path = std8(table.path);
      const dbe::TableSchema* declared = declaredSchema(table.name);
      const auto progress = progressOf(run);
      const QString keyViol = work.shownName(tr(kKeyViolTable));
      const QString problem = work.shownName(tr(kProblemTable));
      QString keptOld;
      // Once the new table is made and checked, before anything changes: the
      // old file is kept when it was damaged, rows leave the table or its own
      // structure was lost, and a table left with fewer than half of its rows
      // (or none, when none could be read) is rebuilt only when the user says
      // so.
      const auto decide = [&](const dbe::RebuildResult& planned) {
        dbe::RebuildPlan plan;
        if (!planned.allRowsKept() || planned.usedDeclaredSchema || planned.fileDamaged) {
          const QString name = keptOldName(table.name);
          keptOld = work.shownName(name);
          plan.keepOldAs = work.engineName(name);
        }
        // Every row the rebuild knows of: those read, those whose page is
        // lost but whose key an index still holds, and those lost untraced.
        const qint64 found = std::max<qint64>(planned.rowsBefore, planned.rowsKept + planned.keyViolations +
                                                                     planned.problemRows + planned.rowsLost);
        QString question;
        if (found > 0 && planned.rowsKept * 2 < found) {
          QString elsewhere;
          if (planned.problemRows)
            elsewhere += tr(kFewRowsMoved).arg(QString::number(planned.problemRows), problem);
          if (planned.keyViolations)
            elsewhere += tr(kFewRowsMoved).arg(QString::number(planned.keyViolations), keyViol);
          if (planned.rowsGone()) elsewhere += tr(kFewRowsGone).arg(QString::number(planned.rowsGone()));
          question = tr(kFewRowsQuestion)
                         .arg(table.name, QString::number(planned.rowsKept), QString::number(found), elsewhere, keptOld);
        } else if (planned.rowsKept == 0 && planned.walkIncomplete) {
          question = tr(kNoRowsQuestion).arg(table.name, keptOld);
        }
        if (!question.isEmpty()) {
          QApplication::setOverrideCursor(Qt::ArrowCursor);
          plan.go = ui::messageBox(question, QString(), ui::Icon::Warning, ui::Buttons::YesNo) == ui::IdYes;
          QApplication::restoreOverrideCursor();
        }
        return plan;
      };
      const dbe::RebuildResult r =
          dbe::Maintenance::rebuild(path, work.engineName(tr(kKeyViolTable)), work.engineName(tr(kProblemTable)),
                                    progress, declared, decide);
      rebuilt = true;
      if (r.allRowsKept() && r.walkIncomplete) {
        run.setStatus(tr(kRebuildDamagedFile).arg(QString::number(r.rowsKept)));
      } else if (r.allRowsKept()) {
        run.setStatus(tr(kRebuildOk));
      } else {
        const qint64 moved = r.keyViolations + r.problemRows;
        if (r.rowsGone() > 0) {
          run.setStatus(tr(kRebuildLostRows)
                            .arg(QString::number(r.rowsBefore), QString::number(r.rowsFound),
                                 QString::number(r.rowsGone())));
          if (moved) details << tr(kMovedOut).arg(QString::number(moved));
        } else {
          // Kept and moved out add up to the rows the rebuild accounted for
          // (a row whose id is known but whose content is lost is moved out
          // too, though it was not found whole).
          run.setStatus(tr(kRebuildMovedRows).arg(QString::number(r.rowsKept), QString::number(moved)));
        }
        if (r.keyViolations) details << tr(kKeyViolRows).arg(QString::number(r.keyViolations), keyViol);
        if (r.problemRows) details << tr(kProblemRows).arg(QString::number(r.problemRows), problem);
        // The main program's next start says where they are.
        if (r.keyViolations + r.problemRows > 0) {
          QString why;
          if (!repairnote::Leave(dataFolder, {table.name, r.keyViolations, keyViol, r.problemRows, problem}, &why))
            details << QStringLiteral("  ") + why;
        }
      }
      if (!keptOld.isEmpty()) {
        run.setStatus(run.status() + tr(kKeptOldStatus).arg(keptOld));
        details << tr(kKeptOld).arg(keptOld);
      }
      for (const std::string& note : r.notes) details << QStringLiteral("  ") + QString::fromStdString(note);
    } catch (const dbe::Aborted&) {
      run.setStatus(tr(kRebuildCancelled));
    } catch (const dbe::Error& e) {
      run.setStatus(tr(kRebuildFailed) + QLatin1Char(' ') + QString::fromStdString(e.what()));
    }
    if (!rebuilt) work.dropIfUnused();
    run.log(QStringLiteral("  ") + run.status());
    for (const QString& line : details) run.log(line);
  }

  // A table that was not rebuilt stays exactly as it was: no index changes.
  if (!rebuilt || run.abortRequested()) return;
  dbe::Database& db = databaseOf(table.path);
  const std::string canonical = tables::canonicalTableName(std8(table.name));
  if (canonical == tables::kEvent) {
    run.log(QStringLiteral(" "));
    run.log(tr(kCheckingEvent));
    CheckEventIndexFiles(run, db);
    run.log(tr(kFinishedEvent));
  } else if (canonical == tables::kContact) {
    run.log(QStringLiteral(" "));
    run.log(tr(kCheckingContact));
    CheckContactIndexFiles(run, db);
    run.log(tr(kFinishedContact));
  }
}

namespace {

// Reports a table another program holds, or an index change that failed.
void reportBusy(RepairRun& run, const char* text) {
  ui::messageBox(tr(text));
  run.log(tr(text));
}

bool sameIndexes(const std::vector<dbe::IndexDef>& have, const std::vector<dbe::IndexDef>& want) {
  if (have.size() != want.size()) return false;
  for (size_t i = 0; i < have.size(); ++i) {
    const dbe::IndexDef& a = have[i];
    const dbe::IndexDef& b = want[i];
    if (QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) != 0 ||
        QString::fromStdString(a.fieldsText()).compare(QString::fromStdString(b.fieldsText()), Qt::CaseInsensitive) != 0 ||
        a.unique != b.unique || a.caseInsensitive != b.caseInsensitive || a.descending != b.descending)
      return false;
  }
  return true;
}

bool heldByOthers(dbe::Database& db, const char* table) {
  try {
    return db.lockState(table) != dbe::LockState::Free;
  } catch (const dbe::Error&) {
    return false;   // the index operation itself tells what is wrong
  }
}

}  // namespace

void CheckEventIndexFiles(RepairRun& run, dbe::Database& db) {
  if (heldByOthers(db, tables::kEvent)) {
    reportBusy(run, kEventBusy);
    return;
  }
  try {
    const auto& wanted = tables::tableSchema(tables::kEvent).indexes;
    // A rebuild has just made the indexes the table holds; only a set that
    // differs from the five is made anew.
    if (!sameIndexes(db.schema(tables::kEvent).indexes, wanted)) db.replaceIndexes(tables::kEvent, wanted);
    run.log(tr(kEventRebuilt));
  } catch (const dbe::TableBusy&) {
    reportBusy(run, kEventBusy);
  } catch (const dbe::Error& e) {
    const QString text = tr(kEventIndexFailed).arg(QString::fromStdString(e.what()));
    run.log(text);
    utility::ShowErrorBox(text.trimmed());
  }
}

void CheckContactIndexFiles(RepairRun& run, dbe::Database& db) {
  if (heldByOthers(db, tables::kContact)) {
    reportBusy(run, kContactBusy);
    return;
  }
  std::vector<std::string> names;
  try {
    names = db.indexNames(tables::kContact);
  } catch (const dbe::Error& e) {
    run.log(QStringLiteral("  ") + QString::fromStdString(e.what()));
    return;
  }
  const auto has = [&names](const std::string& wanted) {
    for (const auto& n : names)
      if (QString::fromStdString(n).compare(QString::fromStdString(wanted), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  const auto& declared = tables::tableSchema(tables::kContact).indexes;
  const struct {
    const char* name;
    const char* failure;
  } standard[] = {{"LastFirstname", kNoLastFirstname}, {"LastFirst", kNoLastFirst}};
  for (const auto& s : standard) {
    if (has(s.name)) continue;
    for (const dbe::IndexDef& def : declared) {
      if (def.name != s.name) continue;
      try {
        db.addIndex(tables::kContact, def);
      } catch (const dbe::TableBusy&) {
        reportBusy(run, kContactBusy);
        return;
      } catch (const dbe::Error&) {
        run.log(tr(s.failure));
      }
      run.log(tr(kContactRebuilt));
    }
  }
}

// ---- pack ------------------------------------------------------------------------

void PackOneDatabase(RepairRun& run, const ChosenTable& table) {
  run.setStatus(tr(kPacking));
  run.log(QStringLiteral(" "));
  run.log(tr(kPackFor).arg(table.name, nowText()));
  run.log(tr(kPackBefore).arg(table.sizeLabel, table.allSize));
  run.setStatus(tr(kPackingTable).arg(table.name));
  ui::processMessages();
  QString result;
  try {
    dbe::Maintenance::pack(std8(table.path));
    result = tr(kPackOk);
  } catch (const dbe::Error& e) {
    result = tr(kPackFailed).arg(QString::fromStdString(e.what()));
  }
  const ChosenTable after = run.showTableAgain();
  run.log(tr(kPackAfter).arg(after.sizeLabel, after.allSize));
  run.log(QStringLiteral("  ") + result);
  run.setStatus(result);
}

}  // namespace repair
