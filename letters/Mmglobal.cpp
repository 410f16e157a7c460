/*
 * Reads the word-processor choice, its macro language and the current database's form and letter
 * folders from the main window's cursors, and finds the chosen program's file, its running
 * conversation service and the macro files it needs. Every settings read goes through intField or
 * textField, so a missing cursor, an empty row or a dbe::Error gives 0 or empty and never an
 * exception. A choice number indexes kChoices directly, with anything outside 1-6 read as entry 0.
 * The program search tries a registry or win.ini entry first and falls back to the system office
 * suite. IsFileLocked keeps its work inside one opened folder handle.
 */
#include "letters/Mmglobal.h"

#include "core/ContactScreen.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ipc/Service.h"
#include "platform/sys/Approval.h"
#include "platform/sys/MachineStore.h"
#include "platform/sys/OpenFolder.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mmglobal {
namespace {

namespace text {
const char* const kWordTemplateMissing = "The WORD macro file %1 is not found.";
const char* const kWordPerfectFileMissing = "WordPerfect file %1 not found.";
const char* const kWordPerfectMacrosMissing =
    "WordPerfect macro files not found.  Looking for *.wcm files in the %1 folder";
}  // namespace text

// The registry key prefix; appPathsName's program file is appended to it to form the full key read
// by FindWordProcessorExe.
const char* const kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char* const kEmbedding = "Embedding";
// The value win.ini gives for a missing entry.
const char* const kNoEntry = "XX";
const char* const kWordTemplate = "obwin97.dot";
// Checked in this order, so the first missing name in the list is the one reported.
const char* const kWordPerfectFiles[] = {"obconv.wcm", "obmerg97.wcm", "obinsert.wcm", "ombrx.wpt", "ombrx2.wpt"};

// A choice's display name and its conversation service; an empty service marks the built-in word
// processor.
struct Choice {
  const char* name;
  const char* service;
};
// The index is the WordProc value, so the entries must stay in choice order 0-6.
const Choice kChoices[] = {
    {"Built-in wordprocessor", ""},
    {"Microsoft Word 6.0 for Windows", "WinWord"},
    {"Microsoft Word 7.0/97/2000", "WinWord"},
    {"WordPerfect 6.1 for Windows", "WPWin60_Macros"},
    {"WordPerfect 7.0 for Windows 95/98", "WPWin7_Macros"},
    {"WordPerfect 8.0 for Windows 95/98", "WPWin8_Macros"},
    {"WordPerfect 2000 for Windows 95/98/NT", "WPWin9_Macros"},
};
// Any value outside 1-6 maps to entry 0; for example 7 or -1 both read as the built-in word
// processor.
const Choice& choiceOf(int choice) { return kChoices[choice >= 1 && choice <= 6 ? choice : 0]; }

// The program file registered under App Paths for the choice, else nullptr.
const char* appPathsName(int choice) {
  switch (choice) {
    case 2: return "Winword.exe";
    case 5: return "WPWin8.exe";
    case 6: return "WPWin9.exe";
    default: return nullptr;
  }
}

// The key of win.ini's [Embedding] section for the choice, else nullptr.
const char* embeddingKey(int choice) {
  switch (choice) {
    case 1: return "Word.Document.6";
    case 3: return "WPWin6.1";
    case 4: return "WP7Doc";
    default: return nullptr;
  }
}

const char* const kOfficeNotUsed =
    "No office suite was set as the word processor: %1. An office suite is used only when nobody but you or the "
    "system can change it.";

// The office suite that stands in for Word and WordPerfect: the system's
// (sys::approval::systemProgram); one passed over is said once a run.
QString officeSuite() {
  // The path is empty when neither name is found or when the one found is passed over; notUsed
  // then names the one passed over.
  const sys::approval::SystemProgram office =
      sys::approval::systemProgram({QStringLiteral("libreoffice"), QStringLiteral("soffice")});
  // The warning is shown only when nothing usable was found, something was passed over, and
  // firstTelling reports it has not yet been told this run.
  if (office.path.isEmpty() && !office.notUsed.isEmpty() && sys::approval::firstTelling(office.notUsed))
    ui::messageBox(QString::fromUtf8(kOfficeNotUsed).arg(office.notUsed), QString(), ui::Icon::Warning,
                   ui::Buttons::Ok, ui::Sound::None);
  return office.path;
}

// A null field reads 0, and any dbe::Error raised while reading gives 0 as well.
int intField(const dbe::Cursor* row, const char* name) {
  try {
    if (!row || !row->isOpen() || row->isEmpty()) return 0;
    const dbe::Field& f = row->fieldByName(name);
    return f.isNull() ? 0 : static_cast<int>(f.asInteger());
  } catch (const dbe::Error&) {
    return 0;
  }
}

QString textField(const dbe::Cursor* row, const char* name) {
  try {
    if (!row || !row->isOpen() || row->isEmpty()) return {};
    return QString::fromStdString(row->fieldByName(name).asString());
  } catch (const dbe::Error&) {
    return {};
  }
}

// The file of that name in the data folder (found without regard to case),
// else its path as it would be.
QString dataFile(const QString& dataFolder, const char* name) {
  // A case-insensitive match is preferred; without one the joined path is still returned, so
  // callers can test it and name it in a message.
  const QString found = common::FindFileIgnoringCase(dataFolder, QLatin1String(name));
  return found.isEmpty() ? common::JoinPath(dataFolder, QLatin1String(name)) : found;
}

}  // namespace

// ---- the main window's cursors ------------------------------------------------------

MainCursors MainWindowCursors() {
  MainCursors c;
  // Without a contact screen every cursor stays null, and the readers below then give 0 or empty.
  if (!contactScreen) return c;
  c.contact = contactScreen->tblContact.get();
  c.event = contactScreen->tblEvent.get();
  c.settings = contactScreen->tblSettings.get();
  c.database = contactScreen->tblDatabase.get();
  return c;
}

// ---- the choice -----------------------------------------------------------------------

int WordProcessorChoice(const dbe::Cursor* settingsRow) { return intField(settingsRow, "WordProc"); }
int WordProcessorChoice() { return WordProcessorChoice(MainWindowCursors().settings); }

int WordMacroLanguage(const dbe::Cursor* settingsRow) {
  // Out-of-range values fall back to 0; for example 9 or -1 both give 0.
  const int language = intField(settingsRow, "Int1");
  return language >= 0 && language <= 7 ? language : 0;
}
int WordMacroLanguage() { return WordMacroLanguage(MainWindowCursors().settings); }

// Reads the current row of the database cursor, so the result follows whichever logical database
// is current.
void CurrentFormPath(QString& path) { path = textField(MainWindowCursors().database, "FormPath"); }
void CurrentLetterPath(QString& path) { path = textField(MainWindowCursors().database, "LetterPath"); }

QString WordProcessorName(int choice) { return QString::fromLatin1(choiceOf(choice).name); }
QString WordProcessorService(int choice) { return QString::fromLatin1(choiceOf(choice).service); }

// ---- the program ----------------------------------------------------------------------

bool FindWordProcessorExe(int choice, int& status, QString& path) {
  path.clear();
  status = 0;
  // The built-in word processor and unknown values have no program; status stays 0.
  if (choice < 1 || choice > 6) return false;
  QString found;
  // An empty registry value leaves found empty, and the search then falls through to the office
  // suite.
  if (const char* program = appPathsName(choice)) {
    found = utility::ReadMachineRegString(QLatin1String(kAppPaths) + QLatin1String(program), QString());
  } else {
    // kNoEntry as the default tells a missing entry apart from one that is present but empty.
    const QString entry = sys::readWinIniString(QLatin1String(kEmbedding), QLatin1String(embeddingKey(choice)),
                                                QLatin1String(kNoEntry));
    if (entry != QLatin1String(kNoEntry)) {
      const QString program = utility::NthCommaField(entry, 3);
      // An entry naming a missing program is reported with status 1, and in that case the office
      // suite is not tried.
      if (program.isEmpty() || !QFileInfo(program).isFile()) {
        status = 1;
        return false;
      }
      found = program;
    }
  }
  // Reached when there is no registry value or no win.ini entry at all.
  if (found.isEmpty()) found = officeSuite();
  if (found.isEmpty()) return false;
  path = found;
  // Status -1 marks a program that was found.
  status = -1;
  return true;
}

// ---- the running word processor -------------------------------------------------------

QString FindWordProcessorWindow(int choice) {
  const QString service = WordProcessorService(choice);
  // The ipc query is skipped for the built-in choice, whose service is empty.
  return !service.isEmpty() && ipc::peerServes(service) ? service : QString();
}
QString FindWordProcessorWindow() { return FindWordProcessorWindow(WordProcessorChoice()); }

void BringWindowToFront(const QString& window) {
  // Nothing is raised here; the only effect is the beep when the service is empty or no longer
  // served.
  if (window.isEmpty() || !ipc::peerServes(window)) ui::soundService()->beep(ui::Sound::Exclamation);
}

void RestoreWindow(const QString&) {}

void PumpMessages(int count) {
  for (int i = 0; i < count; ++i) QCoreApplication::processEvents();
}

// ---- files --------------------------------------------------------------------------

bool WordTemplatePresent(int choice, const QString& dataFolder, QWidget* parent) {
  // Only choices 1 and 2 need the template; every other choice passes.
  if (choice != 1 && choice != 2) return true;
  const QString path = dataFile(dataFolder, kWordTemplate);
  if (QFileInfo(path).isFile()) return true;
  utility::ShowErrorBox(QString::fromLatin1(text::kWordTemplateMissing).arg(path), parent);
  return false;
}

bool WordPerfectFilesPresent(int choice, const QString& dataFolder, QWidget* parent) {
  if (choice != 3 && choice != 4) return true;
  // Stops at the first missing file, so at most one box is shown.
  for (const char* name : kWordPerfectFiles) {
    const QString path = dataFile(dataFolder, name);
    if (!QFileInfo(path).isFile()) {
      utility::ShowErrorBox(QString::fromLatin1(text::kWordPerfectFileMissing).arg(path), parent);
      return false;
    }
  }
  return true;
}

bool RequiredFilesPresent(int choice, const QString& dataFolder, QWidget* parent) {
  // With no program serving the choice, merges run in the built-in window, so neither file set is
  // needed.
  if (FindWordProcessorWindow(choice).isEmpty()) return true;
  // Each test acts only on its own choices, so choices 5 and 6 pass both.
  if (!WordTemplatePresent(choice, dataFolder, parent)) return false;
  if (!WordPerfectFilesPresent(choice, dataFolder, parent)) {
    // This box follows the one WordPerfectFilesPresent has already shown for the first missing
    // file.
    utility::ShowErrorBox(QString::fromLatin1(text::kWordPerfectMacrosMissing).arg(dataFolder), parent);
    return false;
  }
  return true;
}

bool RequiredFilesPresent(QWidget* parent) {
  return RequiredFilesPresent(WordProcessorChoice(), common::AliasPath(QLatin1String(globals::kAlias)), parent);
}

bool IsFileLocked(const QString& fileName) {
  // An empty name counts as locked, so callers never try to use it.
  if (fileName.isEmpty()) return true;
  // The form's folder may be shared: it is opened once, the office lock is
  // looked for through it (any entry of that name counts), and the file is
  // opened through it as a regular file only, never blocking on a pipe and
  // never through another user's link.
  std::string folderPath, name;
  // Splits the encoded path into its folder and its last name, which are used separately below.
  sys::splitPath(QFile::encodeName(fileName).toStdString(), folderPath, name);
  const sys::OpenFolder folder = sys::OpenFolder::openFollowing(folderPath);
  // Failing to open the folder, a name that is not plain, or an office lock entry beside the file
  // all count as locked.
  if (!folder.ok() || !sys::plainName(name) || common::OfficeLockBeside(folder, name)) return true;
  const int fd = utility::OpenSharedFile(fileName);
  if (fd < 0) return true;
  // The descriptor is closed before returning, whatever the lock test gives.
  const bool locked = common::FileHeldOpen(fd);
  ::close(fd);
  return locked;
}

}  // namespace mmglobal
