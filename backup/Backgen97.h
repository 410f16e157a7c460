#pragma once
// The older backup program obbackup97: three archives ("oback97.zip" with the
// data folder's files under "data/", "forms97.zip" with each logical
// database's form files under "forms/NAME/", "letter97.zip" with its letters
// under "letters/NAME/"), each restored into the folder configured now. Its
// window is the backup window with three boxes a side; its start checks the
// alias and the contact table first.
#include "backup/Backgen.h"

struct BackupProgram;

namespace backgen97 {

inline constexpr const char* kDataArchive = "oback97.zip";
inline constexpr const char* kFormsArchive = "forms97.zip";
inline constexpr const char* kLettersArchive = "letter97.zip";

// The partial backup's patterns, in order.
const QStringList& PartialPatterns97();

backgen::StepResult BackupData97(dbe::Database& db, const QString& target, bool wholeFolder,
                                 const backgen::StepUi& ui);
// Nothing (no archive written) when no form folder holds a form file.
backgen::StepResult BackupForms97(dbe::Database& db, const QString& target, const backgen::StepUi& ui);
// Nothing when no letter folder holds a file.
backgen::StepResult BackupLetters97(dbe::Database& db, const QString& target, const backgen::StepUi& ui);
// Each asks while its archive is missing; Cancel fails that step only.
backgen::StepResult RestoreData97(dbe::Database& db, const QString& source, const backgen::StepUi& ui);
backgen::StepResult RestoreForms97(dbe::Database& db, const QString& source, const backgen::StepUi& ui);
backgen::StepResult RestoreLetters97(dbe::Database& db, const QString& source, const backgen::StepUi& ui);

// The window's options: steps, captions, the settings file OBBACKUP.INI in
// the per-user configuration folder, exclusive use for restores only, the
// stamp after a data backup that succeeded, and "Nothing to do.".
BackupProgram Obbackup97Program();
// The settings file of the target folder.
QString IniPath97();

// The start-up check: the alias (created, or re-pointed through the
// data-folder dialog) and the contact table, in two passes. False when the
// program must end; the reason has been shown.
bool RunStartupChecks97();

}  // namespace backgen97
