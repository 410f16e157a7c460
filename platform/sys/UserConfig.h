#pragma once
// The user's own configuration files (the engine configuration, the per-user
// store, the user's word list): read only when nobody but the user can have
// put them there. No Qt here: the table engine reads its configuration
// through it.
//
// The user's configuration folder is $XDG_CONFIG_HOME/ombrex (~/.config/ombrex
// when XDG_CONFIG_HOME is unset or not absolute). It is made 0700, and one the
// user owns with rights for the group or others is narrowed to 0700.
//
// A file of the user's configuration is used only when it is a regular file
// of the user's (or root's) that neither the group nor others may write, in a
// folder that nobody but the user or root can change (the folder and every
// folder above it, as othersMayChange judges them). Otherwise nothing of it is
// used: another user who could write it could have planted an approval of
// their own program, or an alias pointing the user's data elsewhere. The
// file is judged on the descriptor it is then read from.
#include <string>

namespace sys {

// $XDG_CONFIG_HOME/ombrex, or ~/.config/ombrex.
std::string userConfigPath();

// Makes the user's configuration folder when it is missing (0700, the
// folders above it that are missing too), and narrows it to 0700 when it is
// the user's with wider rights (`narrowed` then gets a sentence saying so).
// Empty when the folder may hold the user's configuration; else why not,
// naming the folder.
std::string ensureUserConfigFolder(std::string* narrowed = nullptr);

// What reading a configuration file gave.
enum class ConfigRead { Missing, Read, Refused, Unreadable };

// Reads the configuration file `path` whole into `bytes` when it may be used
// (see above). Missing when there is no such file (`bytes` empty); Refused
// when others could have put it there (the rule above: another user's file
// or link, one others may write, a folder others may change), so that a
// program goes on without it; Unreadable when it is not a regular file, is
// larger than `maxSize` or cannot be read. Either way the reason, naming
// the file (and the owner of another user's file or link), is in `problem`,
// which is empty when the file is Missing or Read.
ConfigRead readUserConfigFile(const std::string& path, std::string& bytes, std::string& problem,
                              std::size_t maxSize = 16u << 20);

// Empty when the configuration file `path` (present or not) could be used;
// else why not, naming it: for a writer that must not save over a file
// others may have planted, and for the start's report.
std::string userConfigFileProblem(const std::string& path);

}  // namespace sys
