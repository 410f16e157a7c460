#pragma once
// Aliases and table passwords: the engine configuration file shared by every
// program of the system.
//
// The file is `$OMBREX_ENGINE_CONFIG` when that is set, else
// `$XDG_CONFIG_HOME/ombrex/engine.cfg` (with ~/.config in place of an unset
// XDG_CONFIG_HOME). It is an ini text:
//
//   [Alias OMBRX]            one section per alias, the name as registered
//   TYPE=STANDARD            its parameter lines, in order
//   PATH=/home/me/ombrex/data
//   DEFAULT DRIVER=PARADOX
//
//   [Passwords]              table passwords the programs register
//   main=...                 with their session (see tablePassword)
//   companion=...
//
// The default of each table password comes from the delivered configuration
// installed with the programs (setDeliveredConfig), an ini text of the same
// form whose [Passwords] section the user's file has not overridden.
//
// Section and key names compare without regard to case; lines starting with
// ';' or '#' are comments (not kept when the file is written again). A
// process reads the file once, on first use, and works on that copy;
// reload() reads it again. save() re-reads the file under a lock, applies the
// alias changes this process made since its last load or save, and replaces
// the file atomically (temporary file and rename), so two programs saving at
// about the same time do not undo each other's changes.
//
// A configuration file that cannot be read, or that holds a line that is
// neither a section, a KEY=VALUE line, a comment nor blank, or a NUL byte, is
// damaged: every call below then throws dbe::IoError naming the file (and the
// line), and save() never overwrites it. A missing file is an empty
// configuration.
//
// A file the user's rules do not let be used (sys::readUserConfigFile:
// another user's link or file at its name, one others may write, a folder
// others may change) is not read: the configuration is then empty, as for a
// missing file, and the programs go on without it (the alias a program sets
// and the delivered table passwords). save() then writes nothing, neither
// over the file nor through a link, and the changes hold for this run; an
// alias not found says why the file is not used (refusal()).
#include <string>
#include <string_view>
#include <vector>

namespace dbe {

class AliasRegistry {
 public:
  // Keys of the two table passwords: the 6-character password of the main
  // settings table, which every program registers, and the 7-character one
  // the companion programs register as well.
  static constexpr std::string_view kMainPassword = "main";
  static constexpr std::string_view kCompanionPassword = "companion";

  // True when an alias of that name exists (names compare without regard to case).
  static bool exists(std::string_view name);

  // Adds a standard alias with the given driver and data folder; an alias of
  // the same name (in any case) is replaced. Throws InvalidState for a name or
  // value that cannot be stored (empty name, brackets, line breaks).
  static void add(std::string_view name, std::string_view driver, std::string_view path);

  // Removes an alias. Throws AliasNotFound when there is none of that name.
  static void remove(std::string_view name);

  // The alias's parameter lines as "KEY=VALUE" ("TYPE=STANDARD",
  // "PATH=/folder", "DEFAULT DRIVER=PARADOX"). Throws AliasNotFound.
  static std::vector<std::string> params(std::string_view name);

  // The alias's PATH parameter (empty when it has none). Throws AliasNotFound.
  static std::string path(std::string_view name);

  // Writes the configuration file (see above); also writes the delivered
  // default of each table password the file does not set yet. Throws IoError
  // when the file cannot be written or the file on disk is damaged; writes
  // nothing, and keeps the changes for this run, when the file is not used.
  static void save();

  // Why the configuration file is not used, naming the file and, for a
  // file or link of another user's, its owner; empty when it is used or
  // missing. Throws IoError when it is damaged.
  static std::string refusal();

  // Forgets this process's copy and unsaved changes; the next call reads the file again.
  static void reload();

  // The password registered under `key` in the [Passwords] section, else the
  // delivered configuration's. Throws InvalidState when neither sets it, and
  // IoError when the delivered configuration is damaged.
  static std::string tablePassword(std::string_view key);

  // The delivered configuration holding the default table passwords (read on
  // first use; a missing file sets none). Each program names it at start.
  static void setDeliveredConfig(std::string path);

  // The configuration file in use.
  static std::string configPath();
};

}  // namespace dbe
