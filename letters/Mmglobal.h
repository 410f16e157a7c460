#pragma once
// Small routines of the word-processor link that the letter windows and the
// first-run setup share: which word processor is chosen and where its program
// is, whether it is running, whether the files its macros need are in the
// data folder, whether a file is in use, and where the current logical
// database keeps its form letters and its letters.
//
// The word processor is SETTINGS.DB WordProc: 0 the built-in one, 1 Word 6,
// 2 Word 7/97/2000, 3 WordPerfect 6.1, 4 WordPerfect 7, 5 WordPerfect 8,
// 6 WordPerfect 2000. Choices 1-6 stay as stored; a document is opened with
// the program in WPPath (LibreOffice, for instance), and the word processor
// counts as running while a program serves its conversation service
// (platform/ipc): "WinWord" for Word, "WPWin60_Macros", "WPWin7_Macros",
// "WPWin8_Macros" or "WPWin9_Macros" for WordPerfect.
#include <QString>

class QWidget;

namespace dbe {
class Cursor;
}

namespace mmglobal {

// ---- the main window's cursors ------------------------------------------------------

// The long-lived cursors of the main window the letter routines read: the
// contact cursor (its current row is the current contact), the event cursor,
// the settings row and the current logical database's row. All null while
// there is no main window.
struct MainCursors {
  dbe::Cursor* contact = nullptr;
  dbe::Cursor* event = nullptr;
  dbe::Cursor* settings = nullptr;
  dbe::Cursor* database = nullptr;
};
MainCursors MainWindowCursors();

// ---- the choice -----------------------------------------------------------------------

// WordProc of the settings row; 0 when it cannot be read.
int WordProcessorChoice(const dbe::Cursor* settingsRow);
int WordProcessorChoice();
// Int1 of the settings row (the language of the Word macros: 0 American
// English, 1 French, 2 Italian, 3 Dutch, 4 Spanish, 5 German, 6 Swedish,
// 7 other) when it lies in 0-7, else 0.
int WordMacroLanguage(const dbe::Cursor* settingsRow);
int WordMacroLanguage();
// FormPath and LetterPath of the current logical database's row (empty when
// it cannot be read).
void CurrentFormPath(QString& path);
void CurrentLetterPath(QString& path);
// "Built-in wordprocessor", "Microsoft Word 6.0 for Windows", ...; the
// built-in one for any value outside 1-6.
QString WordProcessorName(int choice);
// The conversation service of the choice; empty for the built-in word
// processor.
QString WordProcessorService(int choice);

// ---- the program ----------------------------------------------------------------------

// Finds the program file of the word processor `choice`.
//
// - Choices 2, 5 and 6: the default value of the machine key
//   "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\" + "Winword.exe",
//   "WPWin8.exe" or "WPWin9.exe". A value gives path := it, status -1 and
//   true, whether or not that file exists.
// - Choices 1, 3 and 4: the key "Word.Document.6", "WPWin6.1" or "WP7Doc" of
//   section [Embedding] of the machine's win.ini. Its third comma-separated
//   field names the program: when that file exists, path := it, status -1,
//   true; an entry whose program is missing gives status 1 and false.
// - A choice 1-6 without an entry looks for "libreoffice", then "soffice",
//   the system's first, then on PATH, each judged
//   (sys::approval::systemProgram): found gives its path, status -1 and
//   true; else status 0, false (one passed over is said once a run).
// - Any other choice (0, the built-in word processor): status 0, false.
// `path` is empty whenever the result is false. Never raises.
bool FindWordProcessorExe(int choice, int& status, QString& path);

// ---- the running word processor -------------------------------------------------------

// The service of the chosen word processor when a program serves it, else
// empty (always empty for the built-in word processor).
QString FindWordProcessorWindow(int choice);
QString FindWordProcessorWindow();
// A word processor found by FindWordProcessorWindow and still served is left
// as it is (its window is its own program's to raise); otherwise the warning
// beep sounds.
void BringWindowToFront(const QString& window);
// Nothing to do for another program's window.
void RestoreWindow(const QString& window);
// Lets the application handle its pending events `count` times in a row.
void PumpMessages(int count);

// ---- files --------------------------------------------------------------------------

// The Word template ("obwin97.dot") for choices 1 and 2, the five WordPerfect
// files ("obconv.wcm", "obmerg97.wcm", "obinsert.wcm", "ombrx.wpt",
// "ombrx2.wpt") for choices 3 and 4 must be in the data folder. Each test
// passes for other choices; a missing file is named in an error box: "The WORD
// macro file %s is not found.", or "WordPerfect file %s not found." for the
// first missing one.
bool WordTemplatePresent(int choice, const QString& dataFolder, QWidget* parent = nullptr);
bool WordPerfectFilesPresent(int choice, const QString& dataFolder, QWidget* parent = nullptr);
// Both tests, while a program serves the chosen word processor (without one
// letters merge in the built-in word processor, which needs neither file, and
// the check passes silently). A missing WordPerfect file is followed by the
// box "WordPerfect macro files not found.  Looking for *.wcm files in the %s
// folder". The second form reads the choice from the main window's settings
// row and the data folder from alias OMBRX.
bool RequiredFilesPresent(int choice, const QString& dataFolder, QWidget* parent = nullptr);
bool RequiredFilesPresent(QWidget* parent = nullptr);

// True when the file is in use or cannot be used: it does not exist or cannot
// be opened, a process holds an advisory lock on it (flock, POSIX or
// open-file-description locks), or an office program's lock file
// (".~lock." + name + "#") stands beside it. No message.
bool IsFileLocked(const QString& fileName);

}  // namespace mmglobal
