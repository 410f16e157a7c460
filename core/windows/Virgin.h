#pragma once
// The first-run test: Quick Setup opens only on an installation that was
// never set up. That is one without the settings file obwin97.ini, whose
// DATABASE.DB holds exactly the two delivered sample databases (by their
// descriptions, without regard to case) and whose SETTINGS.DB row shows no
// backup made today.
namespace dbe {
class Cursor;
}

namespace virgin {

// Opens the two cursors (shared) when they are closed and leaves them open.
// Raises the engine's error when either cannot be opened.
bool IsFirstRun(dbe::Cursor& tblDatabase, dbe::Cursor& tblSettings);

}  // namespace virgin
