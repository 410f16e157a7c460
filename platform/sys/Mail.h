#pragma once
// Sending one e-mail message.
//
// Two ways out:
// - reviewed: the desktop's mail program gets the message through
//   `xdg-email`, handed one mailto: address built here (recipients, subject
//   and body percent-encoded) and, when there is one, `--attach` with a
//   private copy of the file (read once through the gate, copied 0600 under
//   its own name into a hand-off folder of the user's private runtime
//   folder, sys::makeHandOffCopy): the mail program opens the copy on its
//   own time, never the file's name, which another user may point elsewhere
//   meanwhile; the user sees the message in the mail program's composer;
// - unattended: a sendmail-compatible command (`sendmail -t -i`, or the
//   [Email] Command of the settings file) is run without a shell and fed a
//   MIME message written here: the recipients only in its To header, a
//   non-ASCII subject header-encoded, the body in UTF-8, the attachment in
//   base64. A command a settings file others can change names runs only
//   when it is the system's sendmail with its plain options, once this user
//   approved it, and never when anyone else can change what it runs
//   (sys::approval: the file may be another user's), and then starts as
//   the system's path of it; the built-in "sendmail -t -i" (also when the
//   settings name no command, or cannot be read) needs no approval: it is
//   the system's sendmail (/usr/sbin/sendmail, then /usr/lib/sendmail, then
//   one on PATH; sys::approval::systemProgram), judged the same way, one
//   others can change passed over. So is the bare name "sendmail" in a
//   command of the settings.
// `xdg-email` is the system's too, found and judged the same way.
// Every mail program starts in the user's home folder. No value of a message
// ever becomes a command-line argument of its own, and a line break in a
// subject never starts a header.
//
// A failure is worded by sendError (the command's reason and its exit
// status); a machine without the command a send needs gets a plain message
// naming the command looked for (nothing is sent).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace sys::mail {

struct Message {
  QStringList to;       // in order; each one plain address
  QString subject;
  QString body;         // lines joined by "\n" (or "\r\n")
  QString attachment;   // a file's path; empty: none
  // The attachment's bytes once readAttachment read them: a message is made
  // from these, and the file is not opened again.
  std::optional<QByteArray> attachmentData;
};

struct Result {
  bool ok = false;
  QString error;        // the message for the user when !ok
};

// The error code of a recipient that is not one plain address.
constexpr int kUnknownRecipient = 14;
// The error code of a failure without an exit status of its own.
constexpr int kFailure = 2;

// A subject or other header value as it is sent: every line break and other
// control character becomes a blank.
QString oneLine(const QString& s);

// True for one plain address: a local part, "@", a domain, and no blank,
// comma, semicolon, angle bracket, quote, parenthesis or control character.
bool isPlainAddress(const QString& address);

// "The e-mail message was not sent (error code %d): %s."
QString sendError(const QString& reason, int code);

// The mailto: address handed to the mail program.
QString mailtoAddress(const Message& m);

// Reads the attachment of `m` (when it has one not read yet) into
// attachmentData, once: through the gate, so a link another user put at its
// name is refused and named, and only a regular file is read. A run of many
// messages reads it before its first message and makes every message from
// that one reading. Fails with the message for the user, nothing read.
Result readAttachment(Message& m);

// The message as a sendmail-compatible command reads it (lines end in "\n"),
// the attachment from attachmentData (read here when not read yet). Fails
// only when the attachment cannot be read (`error` gets the message for the
// user).
QByteArray mimeMessage(const Message& m, QString* error = nullptr);

// The unattended mail command: the [Email] Command of `settingsFile` split
// into words (quotes group words), else "sendmail -t -i".
QStringList mailCommand(const QString& settingsFile);

// The unattended mail command of `settingsFile` as it will run (its
// program's full path, then its fixed arguments), once allowed: the
// settings file's folder is opened once, the command read through it and
// the approval (sys::approval) judged on it. A command of a settings file
// others can change runs only when it is the system's sendmail with its
// plain options, and asks the approval question when this user has not
// approved it (`parent` for the question); one the user set, or one of a
// settings file only the user can change, runs as set. Fails, with the
// message for the user (what is wrong and what to do) and nothing run, when
// the command is not found, not registered for the job, not allowed, one
// others can change (the message names what they can write), or one whose
// words cannot be checked; the built-in one too when others can change it.
// An unattended run of many messages asks here once, before its first
// message, and sends each through the command it got: nobody else can
// change what that runs meanwhile.
Result approvedCommand(const QString& settingsFile, QStringList* command, QWidget* parent = nullptr);

// Sends `m` unattended through `command` as approvedCommand gave it.
Result sendThrough(const Message& m, const QStringList& command);

// Sends `m`: reviewed through the desktop's mail program, or unattended
// through the mail command of `settingsFile` (approvedCommand, then
// sendThrough).
Result send(const Message& m, bool reviewed, const QString& settingsFile, QWidget* parent = nullptr);

// Removes the private copies of attachments that reviewed sends handed to
// the mail program: those of runs that ended, and those older than a day
// (sys::removeHandOffFolders). The main program calls it at start; each
// reviewed send with an attachment does the same before its copy.
void removeEarlierCopies();

}  // namespace sys::mail
