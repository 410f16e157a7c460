#pragma once
// Programs named by settings other users can write.
//
// A shared settings file (obwin97.ini in a program folder an office shares)
// or a shared table (SETTINGS.DB in a shared data folder) may name a program
// to start: the word processor, the unattended mail command. Another member
// of the folder can change that setting, so what it names runs as this user
// only when nobody but this user or root can change what would run, and only
// once this user has said yes to that exact command:
//
// - The command is the program's full path and its fixed arguments, as they
//   are run.
// - Whatever the source (the user's own settings too: a program others can
//   rewrite runs their code as this user), the program file and
//   any file an argument names (a script, a configuration file: an argument
//   that is an absolute path, one whose first step is an entry of the
//   current folder, or the same after "=" of an option) must be the user's
//   or root's, and so must every folder above it and every link on the way,
//   and neither the group nor others may write any of them (a folder with
//   the sticky bit, such as /tmp, counts as closed to others for the
//   entries of the user and root in it). A named file that is not there yet
//   must be in a folder only the user or root may write; a folder on the way
//   that cannot be looked into counts as one others may change (what is
//   below it is unknown). A command that fails this never runs, asked or
//   not: the message names the file or folder others can change. What
//   passes cannot be changed by anyone else between the check and the
//   start, so the command is what is approved.
// - What the user approved is kept in the user's private store (UserStore,
//   key "Approved programs\<place>", one value per settings file), never in
//   the shared folder. A command the user set through a setup dialog is
//   recorded there as approved (recordOwn).
// - A settings source nobody else can change counts as the user's own: its
//   folder and its file (and any journal beside it, "NAME-journal" and the
//   like) are the user's or root's, and neither the group nor others may
//   write them. It is judged on the folder the setting was read from, as it
//   was open then (Source::folder), never on what its name leads to now. A
//   user working alone in a private program folder never sees the question.
// - Otherwise a new command asks once (Yes/No): "The shared settings name the
//   program %1 to %2. It was not set by you. Start it?", with the file the
//   setting is in and its owner; a command that replaced one the user
//   allowed before says so and shows both. Yes runs it and remembers it; No
//   runs nothing.
//
// Programs beside the running executable (the companions) and programs the
// system finds on PATH by a name fixed in the code (sendmail, xdg-email,
// xdg-open, a sound player) are not settings and do not come here.
#include "platform/sys/OpenFolder.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace sys::approval {

// Where a setting naming a program was read: the folder, as the reader had
// it open, and the name of the file in it (matched without regard to case,
// as the table engine does). A folder that is not open (ok() false) is
// judged as another user's; its path() still names it in the question.
struct Source {
  OpenFolder folder;
  QString file;
};

struct Request {
  QString place;          // what the program is for, in the store ("Word processor")
  QString purpose;        // in the question, after "to" ("open letters")
  Source source;
  QStringList command;    // the program's full path, then its fixed arguments
};

// The program a command word names: a path (made absolute) when it is an
// executable file, a bare name looked up on PATH; empty when there is none.
QString resolveProgram(const QString& word);

// Who besides this user or root can change what `command` would run (see
// above): empty when nobody can, else the file or folder and why, for a
// message ("the folder /srv/office may be written by its group").
QString changeableBy(const QStringList& command);

// True when nobody but this user (or root) can change the source: see above.
// `ownerName`, when given, gets the name of the file's owner when that is
// someone else (empty when the file is the user's, root's, or missing).
bool isPrivate(const Source& source, QString* ownerName = nullptr);

// Whether the request's command may run now: the command is one nobody else
// can change (`changeable` gets why otherwise; nothing is asked then), and
// the source is private, or the command is the one approved (or set by the
// user) before, or the user answers Yes to the question (the answer is
// remembered). False on No (`changeable` empty).
bool mayRun(const Request& request, QWidget* parent = nullptr, QString* changeable = nullptr);

// Records `command` as approved by this user for `place` and `source`: for
// a command the user set through a setup dialog. A store that cannot be
// saved is remembered for this run only.
void recordOwn(const QString& place, const Source& source, const QStringList& command);

// A command as the question shows it: the program's path, then its fixed
// arguments (one holding a blank or a quote in double quotes).
QString shownCommand(const QStringList& command);

}  // namespace sys::approval
