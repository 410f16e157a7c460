#pragma once
// Read-only machine-wide values, standing in for the registry's
// HKEY_LOCAL_MACHINE branch and for WIN.INI. Both are plain files in
// sys::machineConfigDir() (/etc/ombrex, or $OMBREX_MACHINE_DIR), filled by
// packaging or the administrator; the programs never write them.
//
// machine.ini holds one section per key path and its values as name=value;
// the key's default (unnamed) value is named "@". Key paths are matched
// without regard to case, with '\' and '/' both separating keys:
//
//   [SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Winword.exe]
//   @=/usr/bin/lowriter
//
// win.ini is an ini file read with the rules of WinIniFile.
//
// Look-ups never raise: a missing file, key or value gives an empty text (or
// the caller's default for win.ini).
#include <QString>

namespace sys {

// The value `valueName` (empty: the default value) of the key `keyPath`.
QString readMachineString(const QString& keyPath, const QString& valueName = QString());

// A value of win.ini.
QString readWinIniString(const QString& section, const QString& key, const QString& defaultValue = QString());

}  // namespace sys
