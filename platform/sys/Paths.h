#pragma once
// Where the program and the user's files live on disk.
#include <QString>
#include <QStringList>

namespace sys {

// The program folder: $OMBREX_HOME when set, else the executable's folder when
// it is writable and not an installed program's (portable use, the build
// tree), else $XDG_DATA_HOME/ombrex.
QString programDir();

// The delivered files installed with the programs (the delivered rows, the
// sample form letters, pictures, help topics and the delivered engine
// configuration): $OMBREX_SHARE when set, else `share/ombrex` beside the
// executable (the build tree), else `../share/ombrex` from it (an installed
// program). Empty when none of them exists.
QString deliveredDir();
// Gives the table engine the delivered configuration (engine.cfg in
// deliveredDir()) for its default table passwords. Every program calls it at
// start; ui::Application does so for the windowed ones.
void useDeliveredEngineConfig();

// The user's configuration folder for this system ($XDG_CONFIG_HOME/ombrex),
// holding the engine configuration, the per-user store and the user's word
// list. Created on demand, 0700 (see sys::ensureUserConfigFolder).
QString userConfigDir();

// What keeps the user's configuration folder, store or word list from being
// used as it stands, one sentence each naming the folder or file and what is
// wrong (a folder or file other users may write, another user's file or
// link, named with its owner), with what goes on without the word list, and
// a word on a folder that was narrowed to the user alone; for the start to
// show. Empty when all is well. (The engine's configuration says its own
// reason where the start goes on without it, or ends for want of it.)
QStringList userConfigProblems();

// The folder of read-only machine-wide values (/etc/ombrex, or
// $OMBREX_MACHINE_DIR when set). May not exist.
QString machineConfigDir();

// The user's private runtime folder for local sockets and sounds
// ($XDG_RUNTIME_DIR/ombrex, or without it a folder in the user's cache
// folder; see sys::runtimeFolder). Created on demand; empty, with a message
// naming the folder in `error`, when the folder is not this user's alone (a
// link, another user's, open to others).
QString runtimeDir(QString* error = nullptr);

// Joins two path pieces with exactly one '/' between them.
QString joinPath(const QString& a, const QString& b);

// A folder as a person types it into a folder box, made whole: "~" and
// "~/..." are the user's home folder, as in a shell; a folder from "/"
// stays as it is; blanks around it are dropped. Any other folder is
// relative to wherever the program happens to run, so it is refused: the
// result is empty and `error` (when given) says the full folder it would
// have meant. A blank text gives a blank result without an error.
QString typedFolder(const QString& typed, QString* error = nullptr);
// A file as a person types it into a file box, by the same rule: "~/..." is
// in the user's home folder, a file from "/" stays as it is, any other is
// refused with `error` saying the full file it would have meant.
QString typedFile(const QString& typed, QString* error = nullptr);

}  // namespace sys
