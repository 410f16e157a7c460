#pragma once
// Programs named by settings other users can write.
//
// A shared settings file (obwin97.ini in a program folder an office shares)
// or a shared table (SETTINGS.DB in a shared data folder) may name a program
// to start: the word processor, the unattended mail command. Another member
// of the folder can change that setting, so what it names runs as this user
// only once this user has said yes to that exact command:
//
// - The command is the program's full path and its fixed arguments, as they
//   are run. When the program file itself can be changed by someone else
//   (it is not the user's or root's, or the group or others may write it),
//   the file's identity (device, inode, size, times) belongs to the command
//   too, so a rewritten program asks again.
// - What the user approved is kept in the user's private store (UserStore,
//   key "Approved programs\<place>", one value per settings file), never in
//   the shared folder. A command the user set through a setup dialog is
//   recorded there as approved (recordOwn).
// - A settings source nobody else can change counts as the user's own: its
//   folder and its file (and any journal beside it, "NAME-journal" and the
//   like) are the user's or root's, and neither the group nor others may
//   write them. A user working alone in a private program folder never sees
//   the question.
// - Otherwise a new or changed command asks once (Yes/No): "The shared
//   settings name the program %1 to %2. It was not set by you. Start it?",
//   with the file the setting is in and its owner. Yes runs it and remembers
//   it; No runs nothing.
//
// Programs beside the running executable (the companions) and programs the
// system finds on PATH by a name fixed in the code (sendmail, xdg-email,
// xdg-open, a sound player) are not settings and do not come here.
#include <QString>
#include <QStringList>

class QWidget;

namespace sys::approval {

// Where a setting naming a program was read: a folder and the name of the
// file in it (matched without regard to case, as the table engine does).
struct Source {
  QString folder;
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

// True when nobody but this user (or root) can change the source: see above.
// `ownerName`, when given, gets the name of the file's owner when that is
// someone else (empty when the file is the user's, root's, or missing).
bool isPrivate(const Source& source, QString* ownerName = nullptr);

// Whether the request's command may run now: the source is private, the
// command is the one approved (or set by the user) before, or the user
// answers Yes to the question (the answer is remembered). False on No.
bool mayRun(const Request& request, QWidget* parent = nullptr);

// Records `command` as approved by this user for `place` and `source`: for
// a command the user set through a setup dialog. A store that cannot be
// saved is remembered for this run only.
void recordOwn(const QString& place, const Source& source, const QStringList& command);

// A command as the question shows it: the program's path, then its fixed
// arguments (one holding a blank or a quote in double quotes).
QString shownCommand(const QStringList& command);

}  // namespace sys::approval
