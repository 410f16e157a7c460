#pragma once
// The first-run test: Quick Setup opens only on an installation that was
// never set up. That is one without the settings file obwin97.ini, whose
// DATABASE.DB holds exactly the two delivered sample databases (by their
// descriptions, without regard to case) and whose SETTINGS.DB row shows no
// backup made today; or one whose Quick Setup did not finish (its record
// is in the data folder and the program that wrote it no longer runs).
#include <QString>

namespace dbe {
class Cursor;
}

namespace virgin {

// The kind of the record Quick Setup keeps in the data folder while it
// applies its answers (core/OpRecord.h). It stays when a step could not be
// done or the program was stopped, and then brings the wizard back.
inline constexpr const char* kQuickSetupRecordKind = "quicksetup";

// True when `dataDir` holds a Quick Setup record of this user's whose
// program no longer runs.
bool QuickSetupUnfinished(const QString& dataDir);

// Opens the two cursors (shared) when they are closed and leaves them open.
// Raises the engine's error when either cannot be opened.
bool IsFirstRun(dbe::Cursor& tblDatabase, dbe::Cursor& tblSettings);

}  // namespace virgin
