#pragma once
// The one road by which the program opens a document for the user: a form
// letter to edit or create, a letter to re-edit, a letter or a group of
// letters to merge. With the built-in word processor chosen (SETTINGS.DB
// WordProc 0) the built-in window opens in the matching mode. With Word or
// WordPerfect chosen, while a program serves the chosen conversation service
// the macro commands go to it over a conversation; without one, merges run in
// the built-in window and documents open in the program WPPath names, which
// edits a private copy of the document (outsideedit: each save of it is
// carried back to where the document is named then).
//
// Operations and kinds:
//   op 0 kind 0  merge one letter for the current contact (document: the letter copy)
//   op 0 kind 3  merge every contact into the group copy, logging each when logEach
//   op 5 kind 4  create a form letter (document: the new form file)
//   op 6 kind 0  edit a form letter or re-edit a letter
//   op 8 kind 0  prepare a letter import (WordPerfect: the macro folder only)
//
// Documents are opened or created only inside the current logical database's
// form or letter folder; anything else is refused with a message.
#include "letters/wpModes.h"
#include "platform/sys/Approval.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace ipc {
class ConversationClient;
}

// Returns when the built-in window closes, or as soon as the commands are
// sent to the other program (or it is started).
void LaunchWordProcessor(const QString& document, int op, int kind, bool logEach = false);

namespace mmfuncs {

// ---- the built-in window's mode -----------------------------------------------------------

using WpModes = wpmain::Modes;
// The mode the built-in window opens a document in for `op` and `kind`: ops 5
// and 6 edit (".FRM" and ".RTF" files as forms, any other as a plain
// document, both with "Test Merge"); kind 3 merges the group, logged when
// `logEach`; any other op 0 merges the current contact.
WpModes BuiltInModes(const QString& document, int op, int kind, bool logEach);

// ---- where documents may be --------------------------------------------------------------

// The real path of `document` when it lies inside `formFolder` or
// `letterFolder` (a document that does not exist yet: when its folder does),
// links followed; empty otherwise.
QString DocumentInsideFolders(const QString& document, const QString& formFolder, const QString& letterFolder);

// ---- command limits ----------------------------------------------------------------------

inline constexpr int kMaxSentCommand = 255;     // one command sent at once
inline constexpr int kMaxQueuedCommand = 512;   // one queued command
inline constexpr int kMaxBatch = 1024;          // the queued commands joined

// ---- Word ------------------------------------------------------------------------------

struct WordCommandSet {
  QString addIn, open, create, merge, convert;
  bool operator==(const WordCommandSet&) const = default;
};
// The commands of macro language 0-6 (0 American English ... 6 Swedish) with
// the add-in template at `templatePath`; any other language reads as 0.
WordCommandSet WordCommands(int language, const QString& templatePath);
// The commands of language 7: wplang.ini in the program folder, section
// "lang", keys "addaddin", "open", "create", "merge", "convert", each
// defaulting to the American English command.
QString WordLanguageFile();
WordCommandSet ReadWordMacroStrings(const QString& templatePath);
// Writes the five values back; false (with an error box) when the file cannot
// be written.
bool WriteWordMacroStrings(const WordCommandSet& commands, QWidget* parent = nullptr);

// ---- the link --------------------------------------------------------------------------

// A conversation with the word processor and the commands queued for it.
struct MacroLink {
  explicit MacroLink(ipc::ConversationClient& conversation) : conversation(conversation) {}
  ipc::ConversationClient& conversation;
  QStringList queue;
  bool refused = false;   // a command broke a limit: nothing more is sent
};

// Queued: adds the command to the queue. Otherwise sends it at once and lets
// pending events run. A command over its limit (512 queued, 255 sent) is
// refused with an error box, and the link sends nothing from then on; false
// then.
bool QueueDdeCommand(MacroLink& link, const QString& command, bool queued, QWidget* parent = nullptr);
// With `send`, joins the queued commands without separators and sends them as
// one command (a batch over 1024 characters is refused with an error box and
// not sent). The queue is emptied in all cases. Gives whether it was sent.
bool FlushDdeCommands(MacroLink& link, bool send, QWidget* parent = nullptr);
// Opens the conversation, trying up to `tries` times with a one-second wait
// after each failed try; when all fail, the error box "loop open link failed
// = " + tries.
bool WaitForDdeLink(ipc::ConversationClient& conversation, int tries, QWidget* parent = nullptr);

// False for a name that cannot go inside a quoted text of the macro
// commands: one holding a double quote or a control character.
bool FitsMacroText(const QString& name);
// True when every name fits; otherwise the error box naming the first that
// does not, and false: the caller sends nothing.
bool NamesFitMacroText(const QStringList& names, QWidget* parent = nullptr);

// The drivers: the document, the op and the word processor's service. A
// name quoted in their commands that does not fit (FitsMacroText) is refused
// with an error box before the link is opened.
void DriveWordOverDde(const QString& document, int op, const QString& window, QWidget* parent = nullptr);
void DriveWordPerfectOverDde(const QString& document, int op, int choice, const QString& window,
                             QWidget* parent = nullptr);

// ---- the stand-in program ----------------------------------------------------------------

// How the word processor starts: its program and the arguments around the
// document (argumentsFor).
using WordProcessorCommand = sys::approval::Launch;

// Starts `program` (as ApprovedWordProcessor gave it) with the document in
// its place among the arguments, without a shell and without waiting for
// it; `pid`, when given, gets its process. The document is the private copy
// of an outside edit (outsideedit::Edit), never a file of a shared folder.
// False with the system's reason in `error`.
bool StartWordProcessor(const WordProcessorCommand& program, const QString& document, QString& error,
                        qint64* pid = nullptr);

// WPPath lives in the shared SETTINGS.DB: the program it names starts as
// set when the user set it (Word Processor Setup) or the settings are the
// user's alone; else only as the program of a desktop entry registered for
// word-processing documents, as that entry starts it, once this user
// approved it (sys::approval). `named` is WPPath; true with how to start
// it in `program`. False with the message for the user in `error` when it
// is not found, not registered, one others can change, or not allowed (the
// question was answered No).
bool ApprovedWordProcessor(const QString& named, WordProcessorCommand& program, QString& error,
                           QWidget* parent = nullptr);
// Records the program WPPath names as this user's own choice: the setup
// dialogs call it when the user saved a program there.
void RecordOwnWordProcessor(const QString& named);

}  // namespace mmfuncs
