/*
 * Builds the obbackup97 program on the shared backgen pieces. Each backup step names its archive
 * in the target folder and passes a file list or folder kinds to WriteDataArchive or
 * WriteFolderArchive. Each restore step first decides whether there is anything to restore, then
 * asks while its archive is missing, then calls the shared restore. Obbackup97Program bundles the
 * three steps, each a backup and a restore, with captions and options into the BackupProgram the
 * window runs.
 */
#include "backup/Backgen97.h"

#include "backup/Backmain.h"
#include "core/Common.h"
#include "core/Login.h"
#include "platform/dbe/Database.h"
#include "platform/sys/Paths.h"

#include <QFileInfo>

namespace backgen97 {
namespace {

const char* const kTitle = "Ombrex Solo 97 Backup and Restore";
const char* const kExclusive =
    "Cannot get exclusive access to the Ombrex database files.\n\nEither Ombrex Solo 97 is active or another program "
    "is accessing the files.  Quit the other programs or reboot and try again.";
const char* const kNothingToDo = "Nothing to do.";
const char* const kDataMissing = "Backup file OBACK97.ZIP not found.\nPlease insert the backup data disk.";
const char* const kFormsMissing = "Backup forms (forms97.zip) not found on this disk.\nPlease put in the backup forms disk.";
const char* const kLettersMissing =
    "Backup letters (letter97.zip) not found on this disk.\nPlease put in the backup letters disk.";
// BackupData97 writes under this prefix and RestoreData97 restores with the same prefix, so the
// restore accepts exactly the members the backup wrote, such as "data/contact.db".
const char* const kDataPrefix = "data/";

// Built on the first call and returned by reference; backup and restore share this list, so the
// files the backup picks are the ones the restore accepts.
const std::vector<backgen::FolderKind>& formKinds() {
  // Forms of an external word processor (".frm") and of the built-in one
  // (".rtf"); a folder several logical databases share goes in once.
  static const std::vector<backgen::FolderKind> kinds = {
      {backgen::kFormsFolder, {QStringLiteral("*.frm"), QStringLiteral("*.rtf")}, true}};
  return kinds;
}

const std::vector<backgen::FolderKind>& letterKinds() {
  // "*" takes every file of a letter folder; with sharedOnce, a folder named by two databases is
  // written only under the first database's name.
  static const std::vector<backgen::FolderKind> kinds = {{backgen::kLettersFolder, {QStringLiteral("*")}, true}};
  return kinds;
}

// Gives the path of an archive inside the target or source folder.
QString in(const QString& folder, const char* name) { return common::JoinPath(folder, QString::fromLatin1(name)); }

// Whether a set without `archive` simply has none: its backup writes one only
// for the folders the logical databases name, and none of them names one.
bool setHasNone(dbe::Database& db, const QString& archive, const std::vector<backgen::FolderKind>& kinds) {
  // An archive that is present is always restored, even if no row names a folder now.
  if (QFileInfo::exists(archive)) return false;
  // One row naming a folder (not blank after trimming) means the backup would have written an
  // archive, so the caller must ask for it.
  for (const backgen::LogicalDatabase& row : backgen::ReadLogicalDatabases(db))
    for (const backgen::FolderKind& kind : kinds)
      if (!kind.folderOf(row).trimmed().isEmpty()) return false;
  return true;
}

}  // namespace

// As MatchesPattern reads them, "contact.*" also takes a bare "contact", and "inact*.*" takes
// every name beginning with "inact".
const QStringList& PartialPatterns97() {
  static const QStringList patterns = {
      QStringLiteral("contact.*"), QStringLiteral("database.*"), QStringLiteral("event.*"),
      QStringLiteral("exchange.*"), QStringLiteral("files.*"),   QStringLiteral("inact*.*"),
      QStringLiteral("inet.*"),    QStringLiteral("labeldef.*"), QStringLiteral("popup.*"),
      QStringLiteral("select.*"),  QStringLiteral("settings.*"), QStringLiteral("*.dot"),
      QStringLiteral("*.ini"),     QStringLiteral("*.rpt"),      QStringLiteral("*.wcm"),
      QStringLiteral("*.wpt"),
  };
  return patterns;
}

backgen::StepResult BackupData97(dbe::Database& db, const QString& target, bool wholeFolder,
                                 const backgen::StepUi& ui) {
  // The files are listed from the folder the open database uses, so the list and the table
  // snapshots come from one folder.
  const QString dataPath = QString::fromStdString(db.physicalPath());
  return backgen::WriteDataArchive(db, in(target, kDataArchive),
                                   backgen::DataFilesToBackUp(dataPath, wholeFolder, PartialPatterns97()),
                                   QString::fromLatin1(kDataPrefix), "Backing up Data", ui);
}

backgen::StepResult BackupForms97(dbe::Database& db, const QString& target, const backgen::StepUi& ui) {
  return backgen::WriteFolderArchive(db, in(target, kFormsArchive), formKinds(), "Backing up form letters", ui);
}

backgen::StepResult BackupLetters97(dbe::Database& db, const QString& target, const backgen::StepUi& ui) {
  return backgen::WriteFolderArchive(db, in(target, kLettersArchive), letterKinds(), "Backing up Completed Letters",
                                     ui);
}

backgen::StepResult RestoreData97(dbe::Database& db, const QString& source, const backgen::StepUi& ui) {
  const QString archive = in(source, kDataArchive);
  if (!backgen::WaitForArchive(archive, QString::fromUtf8(kDataMissing))) return backgen::StepResult::Failed;
  return backgen::RestoreDataArchive(db, archive, QString::fromLatin1(kDataPrefix), "Restoring all data", ui);
}

backgen::StepResult RestoreForms97(dbe::Database& db, const QString& source, const backgen::StepUi& ui) {
  const QString archive = in(source, kFormsArchive);
  // Checked before asking for the disk: with no archive present and no form folder named, the
  // backup wrote none, so the step gives Nothing instead of a prompt.
  if (setHasNone(db, archive, formKinds())) return backgen::StepResult::Nothing;
  if (!backgen::WaitForArchive(archive, QString::fromUtf8(kFormsMissing))) return backgen::StepResult::Failed;
  return backgen::RestoreFolderArchive(db, archive, formKinds(), "Restoring all Forms", ui);
}

backgen::StepResult RestoreLetters97(dbe::Database& db, const QString& source, const backgen::StepUi& ui) {
  const QString archive = in(source, kLettersArchive);
  if (setHasNone(db, archive, letterKinds())) return backgen::StepResult::Nothing;
  if (!backgen::WaitForArchive(archive, QString::fromUtf8(kLettersMissing))) return backgen::StepResult::Failed;
  return backgen::RestoreFolderArchive(db, archive, letterKinds(), "Restoring all letters", ui);
}

QString IniPath97() { return common::JoinPath(sys::userConfigDir(), QStringLiteral("OBBACKUP.INI")); }

BackupProgram Obbackup97Program() {
  // Adapts a three-argument folder backup to the four-argument backup slot, dropping the
  // whole-folder flag it has no use for; the restore steps already fit their slot.
  const auto folderStep = [](backgen::StepResult (*step)(dbe::Database&, const QString&, const backgen::StepUi&)) {
    return [step](dbe::Database& db, const QString& folder, bool, const backgen::StepUi& ui) {
      return step(db, folder, ui);
    };
  };
  BackupProgram p;
  p.title = kTitle;
  p.iniPath = IniPath97();
  BackupStep data{"Backup all data", "Restore all data", "data files.", "data.", "the tables", BackupData97, RestoreData97};
  // Only the data step stamps when it succeeds; stampAfterRun stays false, so the run as a whole
  // stamps nothing more.
  data.stampsWhenDone = true;
  p.steps = {data,
             {"Backup all forms", "Restore all forms", "forms.", "forms.", "the forms", folderStep(BackupForms97),
              RestoreForms97},
             {"Backup all letters", "Restore all letters", "letters.", "letters.", "the letters", folderStep(BackupLetters97),
              RestoreLetters97}};
  p.probeAtShow = false;
  p.exclusiveBackups = false;
  p.exclusiveMessage = kExclusive;
  p.stampAfterRun = false;
  p.nothingToDo = kNothingToDo;
  p.archives = {QString::fromLatin1(kDataArchive), QString::fromLatin1(kFormsArchive), QString::fromLatin1(kLettersArchive)};
  return p;
}

bool RunStartupChecks97() {
  TfrmLogin login;
  if (!login.FormCreate()) return false;
  // The && runs the contact table check only once the alias check has passed.
  return login.isOMBRXAliasOK() && login.isContactTableOK();
}

}  // namespace backgen97
