#pragma once
// Where the program and the user's files live on disk.
#include <QString>

namespace sys {

// The program folder: $OMBREX_HOME when set, else the executable's folder when
// it is writable (portable use, the build tree), else $XDG_DATA_HOME/ombrex.
QString programDir();

// The user's configuration folder for this system ($XDG_CONFIG_HOME/ombrex),
// holding the engine configuration and the per-user store. Created on demand.
QString userConfigDir();

// The folder of read-only machine-wide values (/etc/ombrex, or
// $OMBREX_MACHINE_DIR when set). May not exist.
QString machineConfigDir();

// A private runtime folder ($XDG_RUNTIME_DIR/ombrex), readable by the user
// alone, for local sockets. Created on demand.
QString runtimeDir();

// Joins two path pieces with exactly one '/' between them.
QString joinPath(const QString& a, const QString& b);

}  // namespace sys
