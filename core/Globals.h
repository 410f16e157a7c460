#pragma once
// Program-wide names and constants shared by every program.

namespace globals {

inline constexpr const char* kProductName = "Ombrex Solo";
inline constexpr const char* kVersion = "2.7b";
inline constexpr const char* kAlias = "OMBRX";
inline constexpr const char* kSettingsFileName = "obwin97.ini";

}  // namespace globals
