#pragma once
// Named conversations between programs over local sockets.
//
// A service (a word processor's "WinWord", "WPWin9_Macros", the main
// program's own) is served by the program that listens on the service's
// socket. The sockets live in one folder of the user's runtime folder
// (sys::runtimeDir(), then dde) that only the user can enter; a folder that
// belongs to someone else, or that others may read or enter, is not used.
// Service names compare without regard to case, as conversation services
// always have.
#include <QString>

namespace ipc {

// The socket folder, made when missing; empty when it cannot be made or is
// not the user's alone (owned by another user, a symbolic link, or open to
// the group or others), with a message naming the folder in `error`.
QString serviceFolder(QString* error = nullptr);

// The socket path of a service: the folder joined with the name, lower-cased,
// every character other than a letter, a digit, '_', '-' or '.' made '_' (a
// leading '.' as well). Empty for an empty name or without a usable folder.
QString servicePath(const QString& service);

// True when a program serves the service: its socket accepts a connection
// within `timeoutMs`. The probe connection is closed at once.
bool peerServes(const QString& service, int timeoutMs = 500);

}  // namespace ipc
