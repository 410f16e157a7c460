#pragma once
// The companion programs the main program starts, and the texts it shows when
// one cannot be found or started.
namespace companions {

inline constexpr const char* kProductName = "Ombrex";
// "The Ombrex backup program /path/obbackup cannot be located."
inline constexpr const char* kProgramMissing = "The %1 %2 %3 cannot be located.";
inline constexpr const char* kProgramNotStarted = "The %1 %2 %3 could not be started.";

inline constexpr const char* kBackupProgramFile = "obbackup";
inline constexpr const char* kBackupProgram = "backup program";
inline constexpr const char* kImportProgramFile = "obimport";
inline constexpr const char* kImportProgram = "import program";

}  // namespace companions
