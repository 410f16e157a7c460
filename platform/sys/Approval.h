#pragma once
// Programs named by settings other users can write.
//
// A shared settings file (obwin97.ini in a program folder an office shares)
// or a shared table (SETTINGS.DB in a shared data folder) may name a program
// to start: the word processor, the unattended mail command. Another member
// of the folder can change that setting, so what it names never decides on
// its own what runs as this user:
//
// - A command the user set (through a setup dialog, recorded in the user's
//   private store by recordOwn), or one read from a source only the user can
//   change (isPrivate), is the user's own: it starts as set, once nobody
//   else can change what it runs (changeableBy, below).
// - Any other command of such a setting starts only when this computer
//   registers its program for the job (Job), never by what the program is
//   called:
//   - the word processor: the program of a desktop entry in an
//     "applications" folder of the XDG data folders ($XDG_DATA_HOME, else
//     ~/.local/share, then $XDG_DATA_DIRS, else /usr/local/share:/usr/share;
//     an entry of the user's folder hides one of the same name below it)
//     whose MimeType lists a word-processing document type (RTF, DOC, ODT,
//     DOCX); the entry, and its folder and every folder above, are the
//     user's or root's and closed to others (as every file judged here). It
//     starts as the entry's Exec line starts it, the document in place of
//     its one file field code (%f, %F, %u or %U), so as its only argument.
//     A word of the Exec line may hold %f or %u among other characters
//     ("--file=%f"): the document takes its place in that word. An Exec line
//     that starts its program through env ("env NAME=VALUE ... prog %F")
//     registers that program; env then gets the program's full path, so
//     nothing is looked up on PATH when it starts. The name %c stands for
//     is a caption, not a file: it is not judged as one;
//   - the unattended mail command: the system's sendmail (the program
//     /usr/sbin/sendmail or /usr/lib/sendmail is) with no option but -t, -i
//     (alone or together, "-ti"), -oi, -f ADDRESS (one address: one "@", no
//     blank or control character, not starting with "-") and -F NAME (no
//     control character, not starting with "-"); neither may hold a format
//     character or another one that does not show (U+202E, U+200B: the
//     question would show another value than the one sent), which is said
//     in words of its own. It starts as the system's
//     path, never as the setting spells it (a program that is sendmail and
//     a shell at once acts by the name it is started under).
//   Anything else never starts, asked or not (Refusal::NotRegistered). What
//   is registered still asks once (below), naming what it will start, and
//   its program, the programs of its "#!" lines and every path its fixed
//   arguments hold must be ones nobody else can change (a word of the entry
//   that fails is named with the entry: Refusal::Unreadable).
// - changeableBy judges a command word by word: every file it can read as
//   code or configuration must be one nobody else can change: it must be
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
//     folder of PATH up to the one it is found in closed to new names of
//     others' as well: a folder others may write counts as open there,
//     sticky or not);
//   - every path a word holds: the word itself, the value after "=" of an
//     option or a setting ("--config=/x", "NAME=/x"), the value glued to a
//     one-letter option ("-C/x", "-I/x"), a path inside a quoted word after
//     a blank, a quote, ":" and the like, "~/x" as a file of the home folder.
//   The user's own command is also held to words that can be judged, so
//   that it cannot run a file of others' without a word naming it: a shell
//   or interpreter it knows by name runs only a script named by its path,
//   after flags that give it no code (a shell's -e or +e, perl's -w), and a
//   program that starts another one named in its arguments is refused; so
//   is a word with a "/" that belongs to no path found, a control
//   character, or "~name". The message then names the word and says how to
//   run commands of one's own: in a script in a folder of one's own, named
//   as the program.
// - A command that fails any of this never runs, asked or not: the message
//   names the file or folder others can change, or the word. What passes
//   cannot be changed by anyone else between the check and the start, so
//   the command is what is approved.
// - What the user approved, and what the user set, is kept in the user's
//   private store (UserStore, key "Approved programs\<place>", one value per
//   settings file), never in the shared folder.
// - A settings source nobody else can change counts as the user's own: its
//   folder and its file (and any journal beside it, "NAME-journal" and the
//   like) are the user's or root's, and others may not write them
//   (othersMayWrite, as above). It is judged on the folder the setting was
//   read from, as it was open then (Source::folder), never on what its name
//   leads to now. A user working alone in a private program folder never
//   sees the question.
// - Otherwise a new registered command asks once (Yes/No): "The shared
//   settings name the program %1 to %2. It was not set by you. Start it?",
//   with the file the setting is in and its owner; a command that replaced
//   one the user allowed before says so and shows both, each as it starts
//   (the one allowed before as it was started then). Yes runs it and
//   remembers it; No runs nothing.
//
// Programs beside the running executable (the companions) and the programs
// the program starts by a name of its own (systemProgram, below: a sound
// player, xdg-open, xdg-email, xdg-mime, the office suite, the built-in
// mail command's sendmail) are not settings and are not asked about; the
// latter are the system's, found where the system keeps them and judged as
// every file here is before they run.
#include "platform/sys/OpenFolder.h"

#include <QString>
#include <QStringList>

#include <optional>

class QProcess;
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

// The job a setting names a program for: what this computer registers for
// it decides what a setting others can change may start.
enum class Job {
  WordProcessor,   // opens the document it is handed
  MailCommand,     // reads one message on its standard input
};

struct Request {
  QString place;          // what the program is for, in the store ("Word processor")
  QString purpose;        // in the question, after "to" ("open letters")
  Job job;
  Source source;
  QStringList command;    // as the setting names it: the program's full path, then its fixed arguments
};

// A command as it starts: the program's full path, and its arguments around
// the document it is handed (a mail command has all of them in `before`).
// The document goes in a word of its own, after `documentPrefix` and before
// `documentSuffix` ("--file=" for "--file=%f").
struct Launch {
  QString program;
  QStringList before, after;
  QString documentPrefix = QString(), documentSuffix = QString();
  QStringList argumentsFor(const QString& document) const {
    return before + QStringList{documentPrefix + document + documentSuffix} + after;
  }
  QStringList command() const { return QStringList{program} + before + after; }
};

// Why a command does not run.
struct Refusal {
  enum class Kind {
    None,
    Declined,        // the user answered No
    NotRegistered,   // from a setting others can change, and not registered for the job
    Changeable,      // others can change what it runs
    Unreadable,      // a word of it cannot be judged
  };
  Kind kind = Kind::None;
  // For a message: what others can change, the word that cannot be judged
  // and how to run commands of one's own, or why the command is not the
  // one registered for the job ("\"-C\" is not one of sendmail's plain
  // options"; an entry that registers the program but does not count).
  QString why;
};

// The settings file of `source` as messages name it.
QString sourcePath(const Source& source);

// The folder a program named by a setting starts in: the user's home
// ($HOME when it is a folder, else the home of the user's entry).
QString startFolder();

// Makes the environment of this process the user's own: PATH,
// XDG_DATA_DIRS and XDG_CONFIG_DIRS keep only the folders that nobody but
// the user and root can add a name to or change, in their order, each once.
// A folder others may write is left out, with the sticky bit too (it keeps
// others from replacing the user's entries, not from adding a name that a
// lookup finds first); the folders above it are judged as every path here.
// A relative folder of PATH is taken from the start folder; one of the XDG
// lists is left out. A list that keeps nothing, or was unset or empty, gets
// its defaults that pass (/usr/local/share:/usr/share, /etc/xdg, the C
// library's PATH), set as they are, never an empty value that a tool would
// read as its defaults again. Called by every program before its
// application object is made: the program, every library it loads (the
// session bus's start looks dbus-launch up on PATH) and every program it
// starts then find nothing of another user's by name. Nothing is said of a
// folder left out; a program of the program's own found there is named as
// passed over when nothing else is found (systemProgram).
void makeEnvironmentOwn();

// Sets `process` up as every program this one starts: in the start folder,
// and with PATH, XDG_DATA_DIRS and XDG_CONFIG_DIRS made the user's own as
// makeEnvironmentOwn makes them (what was put in the environment since is
// judged again). A started program looks names up there as well (the
// desktop's opener runs its helpers by name and finds the program for an
// address through desktop entries and default lists): a folder another
// member of an office may write, wherever it stands in those lists, gives it
// nothing to run.
void prepareStart(QProcess& process);

// The program a command word names: a path (made absolute from the start
// folder; "~/x" in the home folder) when it is an executable file, a bare
// name looked up on PATH; empty when there is none.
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

// Whether the request's command may run now, and how (`launch`): the
// user's own command (set by the user, or read from a private source) as
// set, once it passes changeableBy; another one only when it is registered
// for the job, nobody else can change what that runs, and it is the command
// approved before or the user answers Yes to the question (the answer is
// remembered; a store that cannot keep it is said, and the Yes holds for
// this run). False with the reason in `refusal`; nothing is asked unless
// the command could run.
bool mayRun(const Request& request, QWidget* parent = nullptr, Launch* launch = nullptr, Refusal* refusal = nullptr);

// What a setting others can change may start for `job` when it names
// `command` (its program's full path first): the registered command, or
// std::nullopt with why not in `why` (see Refusal::why). Nothing is judged
// here of who can change the program.
std::optional<Launch> registeredFor(Job job, const QStringList& command, QString* why = nullptr);

// Records `command` as this user's own for `place` and `source`: for a
// command the user set through a setup dialog, which then starts as set. A
// store that cannot be saved is remembered for this run only.
void recordOwn(const QString& place, const Source& source, const QStringList& command);

// A command as the question shows it: the program's path, then its fixed
// arguments (one holding a blank or a quote in double quotes; a character
// that does not show, such as U+202E, by its code: "<U+202E>").
QString shownCommand(const QStringList& command);

// ---- programs started by a name of the program's own ----------------------------------------

// A program the program starts by a name of its own, as systemProgram found
// it.
struct SystemProgram {
  QString path;       // the first candidate that passes; empty when none does
  // Each candidate found but passed over, and why: "the program
  // /srv/bin/pw-play was not used: the folder /srv/bin may be written by
  // anyone", joined by "; ". Empty when none was passed over.
  QString notUsed;
};

// The first of `names` (alternatives, the preferred first) found where the
// system keeps its programs, else on PATH, that passes the judgement every
// file of a command passes here (the file, the folders to it, the links on
// the way and a script's "#!" interpreters the user's or root's and closed
// to others): first each name in the system's folders (/usr/local/sbin,
// /usr/local/bin, /usr/sbin, /usr/bin, /sbin, /bin, as root's PATH has
// them; for sendmail /usr/sbin/sendmail, then /usr/lib/sendmail), so that
// the system's copy of any of the names comes before one on PATH; then each
// name in the folders of PATH in turn (PATH as the user had it before
// makeEnvironmentOwn: a folder of it others may write, sticky or not, makes
// a program found there by its name one that fails). A candidate that fails
// is passed over (notUsed says which and why) and the next one tried. Every program
// started by a name of the program's own is found here, never by a bare
// name or another lookup on PATH.
SystemProgram systemProgram(const QStringList& names);

// True the first time in this run that `notice` is to be said: what is
// said on its own, not in answer to something the user asked (a beep that
// finds no player), is said once a run.
bool firstTelling(const QString& notice);

namespace testing {
// The paths the system's sendmail is looked for at, in place of
// /usr/sbin/sendmail and /usr/lib/sendmail; empty puts those back.
void setSystemSendmail(const QStringList& paths);
// The folders systemProgram looks in before PATH, in place of the system's
// program folders (sendmail: setSystemSendmail); empty puts those back.
void setSystemFolders(const QStringList& folders);
// Forgets what firstTelling told.
void forgetTold();
// Forgets the PATH makeEnvironmentOwn found at the start: systemProgram
// looks at the process's own PATH again.
void forgetPathAtStart();
}  // namespace testing

}  // namespace sys::approval
