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
//   are run. It starts in the user's home folder (startFolder), never in a
//   shared one, and a relative name in it is taken from there.
// - Whatever the source (the user's own settings too: a program others can
//   rewrite runs their code as this user), every file the command can read
//   as code or configuration must be one nobody else can change: it must be
//   the user's or root's, and so must every folder above it and every link
//   on the way, and others may not write any of them (othersMayWrite: its
//   group only when someone besides the owner is in the group; a folder
//   with the sticky bit, such as /tmp, counts as closed for the entries of
//   the user and root in it, unless it is another user's). A named file
//   that is not there yet must be in a folder nobody else may write; a
//   folder on the way that cannot be looked into counts as one others may
//   change (what is below it is unknown). These files are:
//   - the program; for a script, the interpreter of its "#!" line too,
//     judged as the program with the script as its argument (and for
//     "#!/usr/bin/env NAME", what env finds for NAME on PATH, with every
//     folder of PATH before it);
//   - every path a word holds: the word itself, the value after "=" of an
//     option or a setting ("--config=/x", "NAME=/x"), the value glued to a
//     one-letter option ("-C/x", "-I/x"), a path inside a quoted word after
//     a blank, a quote, ":" and the like, "~/x" as a file of the home folder.
// - A command whose words cannot all be judged never runs either: a shell
//   or interpreter (sh, bash, perl, python, ruby, node, php, lua, awk,
//   tclsh and their kin) runs only a script named by its path, after flags
//   that give it no code (a shell's -e, perl's -w): code in the command
//   ("-c", "-e", "-E", "-m", "-r", awk's program text), any other option, or
//   no script at all (it would run what it is handed, such as the word
//   processor's document) is refused; env runs only a program it is named,
//   with no option and no variable set ("-S", "BASH_ENV=/x"); a program that
//   starts another one named in its arguments (nice, xargs, sudo...) is
//   refused; so is a word with a "/" that belongs to no path found, a
//   control character, or "~name". The message names the word and says how
//   to run commands of one's own: in a script in a folder of one's own,
//   named as the program.
// - A command that fails any of this never runs, asked or not: the message
//   names the file or folder others can change, or the word. What passes
//   cannot be changed by anyone else between the check and the start, so
//   the command is what is approved.
// - What the user approved is kept in the user's private store (UserStore,
//   key "Approved programs\<place>", one value per settings file), never in
//   the shared folder. A command the user set through a setup dialog is
//   recorded there as approved (recordOwn).
// - A settings source nobody else can change counts as the user's own: its
//   folder and its file (and any journal beside it, "NAME-journal" and the
//   like) are the user's or root's, and others may not write them
//   (othersMayWrite, as above). It is judged on the folder the setting was read from, as it
//   was open then (Source::folder), never on what its name leads to now. A
//   user working alone in a private program folder never sees the question.
// - Otherwise a new command asks once (Yes/No): "The shared settings name the
//   program %1 to %2. It was not set by you. Start it?", with the file the
//   setting is in and its owner; a command that replaced one the user
//   allowed before says so and shows both. Yes runs it and remembers it; No
//   runs nothing.
//
// Programs beside the running executable (the companions) and programs the
// system finds on PATH by a name fixed in the code (xdg-email, xdg-open, a
// sound player) are not settings and are not asked about. The built-in mail
// command (sendmail on PATH) is not asked about either, but is judged by
// changeableBy like any command before it runs.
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

// The folder a program named by a setting starts in: the user's home
// ($HOME when it is a folder, else the home of the user's entry).
QString startFolder();

// The program a command word names: a path (made absolute from the start
// folder) when it is an executable file, a bare name looked up on PATH;
// empty when there is none.
QString resolveProgram(const QString& word);

// Why `command` may not run (see above): empty when nobody besides this
// user or root can change what it would run and every word of it can be
// judged, else the file or folder and why, for a message ("the folder
// /srv/office may be written by its group"), or the word that cannot be
// judged and how to run commands of one's own (`unreadable` then true).
QString changeableBy(const QStringList& command, bool* unreadable = nullptr);

// True when nobody but this user (or root) can change the source: see above.
// `ownerName`, when given, gets the name of the file's owner when that is
// someone else (empty when the file is the user's, root's, or missing).
bool isPrivate(const Source& source, QString* ownerName = nullptr);

// Whether the request's command may run now: the command passes
// changeableBy (`changeable` and `unreadable` get why otherwise; nothing is
// asked then), and the source is private, or the command is the one
// approved (or set by the user) before, or the user answers Yes to the
// question (the answer is remembered; a store that cannot keep it is said,
// and the Yes holds for this run). False on No (`changeable` empty).
bool mayRun(const Request& request, QWidget* parent = nullptr, QString* changeable = nullptr,
            bool* unreadable = nullptr);

// Records `command` as approved by this user for `place` and `source`: for
// a command the user set through a setup dialog. A store that cannot be
// saved is remembered for this run only.
void recordOwn(const QString& place, const Source& source, const QStringList& command);

// A command as the question shows it: the program's path, then its fixed
// arguments (one holding a blank or a quote in double quotes).
QString shownCommand(const QStringList& command);

}  // namespace sys::approval
