#pragma once
// Program-wide names and constants shared by every program.
#include <QString>

namespace globals {

inline constexpr const char* kProductName = "Ombrex Solo";
inline constexpr const char* kVersion = "2.7b";
inline constexpr const char* kAlias = "OMBRX";
inline constexpr const char* kSettingsFileName = "obwin97.ini";

// The name of the logical database the main window shows (at most 8
// characters, the width of CONTACT.DB's DB; room is kept for 20). Changed
// only by leaving the old database, setting it and entering the new one.
extern QString CurrentDB;
inline constexpr int kCurrentDBRoom = 20;

}  // namespace globals
