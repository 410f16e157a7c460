#pragma once
// The companion programs the main program starts, and the texts it shows when
// one cannot be found or started.
#include <QString>

class QWidget;

namespace companions {

inline constexpr const char* kProductName = "Ombrex";
// "The Ombrex backup program /path/obbackup cannot be located."
inline constexpr const char* kProgramMissing = "The %1 %2 %3 cannot be located.";
inline constexpr const char* kProgramNotStarted = "The %1 %2 %3 could not be started.";

inline constexpr const char* kBackupProgramFile = "obbackup";
inline constexpr const char* kBackupProgram = "backup program";
inline constexpr const char* kImportProgramFile = "obimport";
inline constexpr const char* kImportProgram = "import program";

// The one launcher of the companion programs: they are looked for beside the
// running executable (sys::companionPath). `file` is a program file name and
// `description` its kind ("backup program"), both as above.
//
// True when the program exists; else the error box naming its path
// ("The Ombrex import program /path/obimport cannot be located.") and false.
bool Locate(const char* file, const char* description, QString& path, QWidget* parent = nullptr);
// Locates and starts the program without waiting for it; a program that
// cannot be started gives kProgramNotStarted. True when it was started.
bool Start(const char* file, const char* description, QWidget* parent = nullptr);

}  // namespace companions
