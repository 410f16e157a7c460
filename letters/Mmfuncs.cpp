/*
 * Opens, creates or merges a form or letter in the chosen word processor. LaunchWordProcessor
 * first requires the document to be inside the form or letter folder, then picks one of four
 * paths. The built-in window is used when no outside choice is set. With no running window of the
 * chosen program, the approved WPPath program edits a watched private copy. Word gets macro
 * commands that are queued and then sent as one batch over a DDE conversation. WordPerfect gets
 * its commands one at a time. The program WPPath names must pass sys::approval, judged against the
 * folder that holds the settings table.
 */
#include "letters/Mmfuncs.h"

#include "contacts/MergeServer.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "letters/Mmglobal.h"
#include "letters/OutsideEdit.h"
#include "letters/wpMain.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/TableFolder.h"
#include "platform/ipc/Conversation.h"
#include "platform/sys/Approval.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/richtext/RtfWriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextDocument>

#include <memory>

namespace mmfuncs {
namespace {

namespace text {
const char* const kWordLinkFailed = "Could not open link to Winword!  Check system settings.";
const char* const kLoopFailed = "loop open link failed = %1";
const char* const kLoopOpenFailed = "failed on loopopenlink(%1)";
const char* const kCouldNotRun = "Couldn't run word processor - ";
const char* const kOutsideFolders =
    "The document \"%1\" is not in this database's form or letter folder, so it was not opened.";
const char* const kCommandTooLong =
    "A word processor command is longer than %1 characters, so nothing was sent to the word processor.";
const char* const kBatchTooLong =
    "The word processor commands together are longer than %1 characters, so nothing was sent to the word "
    "processor.";
const char* const kCouldNotCreate = "Could not create the document \"%1\": %2";
const char* const kNotFound = "the program \"%1\" was not found or cannot be run";
const char* const kNotAllowed =
    "The word processor was not started: you did not allow the program %1 that the shared settings name. To use "
    "a word processor of your own, choose it under Setup, Word Processor.";
const char* const kNotRegistered =
    "The word processor was not started: the program %1 that the setting WPPath of the shared settings %2 names is "
    "not a program registered on this computer for word-processing documents%3. From settings others can change, "
    "only the program of a desktop entry for RTF, DOC, ODT or DOCX documents starts. To use a word processor of "
    "your own, choose it under Setup, Word Processor.";
const char* const kChangeable =
    "The word processor was not started: others can change the program %1 that the settings name (%2). Such a "
    "program starts only when nobody but you or the system can change it. To use a word processor of your own, "
    "choose it under Setup, Word Processor.";
const char* const kUnreadable =
    "The word processor was not started: the program %1 that the settings name cannot be checked: %2. To use "
    "a word processor of your own, choose it under Setup, Word Processor.";
const char* const kPurpose = "open letters";
const char* const kPlace = "Word processor";
const char* const kNameNotSent =
    "The name \"%1\" holds a double quote or a control character, so it cannot be sent to the word processor.";
}  // namespace text

// Turns the UTF-8 text constants above into QStrings.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// Template file in the data folder. Its full path is quoted inside the add-in command, which is
// why DriveWordOverDde checks it with NamesFitMacroText.
const char* const kWordTemplate = "obwin97.dot";
const char* const kLanguageSection = "lang";

// kLanguages has seven rows, indexed by the language value WordCommands takes. Any index outside
// 0..6 uses row 0.
struct Language {
  const char* addIn;   // opening text of the add-in command
  const char* verb;    // the open command up to the macro name
  const char* tail;    // and after it
};
// The open command is verb + "OBOpenFile" + tail; the others name their macro.
const Language kLanguages[] = {
    {"[AddAddIn(\"", "[ToolsMacro .Name = \"", "\", .Run]"},
    {"[AjouterProgrammeComp(\"", "[OutilsMacro .Nom = \"", "\", .Exhcuter]"},
    {"[AddAddIn(\"", "[StrumMacro .Nome = \"", "\", .Esegui]"},
    {"[AddAddIn(\"", "[ExtraMacro .Naam = \"", "\", .Starten]"},
    {"[AgregarMacroAutomática(\"", "[HerramMacro .Nombre = \"", "\", .Ejecutar]"},
    {"[AddInHinzufügen(\"", "[ExtrasMakro .Name = \"", "\", .Ausführen]"},
    {"[AddAddIn(\"", "[VerktygMakro .Namn = \"", "\", .Visa = 1, .Redigera]"},
};

// The folder the alias resolves to; the drivers look for their template and macro files here.
QString dataFolder() { return common::AliasPath(QStringLiteral("OMBRX")); }

QString dataFile(const char* name) { return common::JoinPath(dataFolder(), QString::fromLatin1(name)); }

// Returns an empty string when there is no settings cursor, when it is closed or past its last
// row, when the field is missing, or when reading throws.
QString settingsText(const char* field) {
  const dbe::Cursor* settings = mmglobal::MainWindowCursors().settings;
  if (!settings || !settings->isOpen() || settings->eof()) return {};
  try {
    const dbe::Field* f = settings->findField(field);
    return f ? QString::fromStdString(f->asString()) : QString();
  } catch (const std::exception&) {
    return {};
  }
}

// real must already be canonical. The trailing slash keeps a sibling folder from matching by
// prefix. For example, with folder "/d/forms", "/d/forms2/a.rtf" fails and "/d/forms/a.rtf"
// passes. An empty folder, or one that does not resolve, admits nothing.
bool isInside(const QString& real, const QString& folder) {
  if (folder.trimmed().isEmpty()) return false;
  const QString base = QFileInfo(folder).canonicalFilePath();
  if (base.isEmpty()) return false;
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  return real.startsWith(prefix);
}

// Runs the built-in window on the document in `modes`.
void runBuiltIn(const QString& document, const WpModes& modes) {
  // Modal over the active window. Assigning through the Modes base copies the mode flags into the
  // window before exec().
  TfrmWPmain w(QApplication::activeWindow());
  static_cast<wpmain::Modes&>(w) = modes;
  w.documentFile = document;
  w.exec();
}

// Without a program serving the chosen word processor: merges run in the
// built-in window, documents open in the program WPPath names, which gets a
// private copy of the document, watched while this program runs (the copy
// outlives the process started: outsideedit).
void launchWithoutPeer(const QString& document, int op, int kind, bool logEach, const QString& letterFolder,
                       QWidget* parent) {
  // Op 0 (merge) always runs in the built-in window. Only ops 5 (new form) and 6 (open) go on;
  // every other op returns without doing anything.
  if (op == 0) return runBuiltIn(document, BuiltInModes(document, op, kind, logEach));
  if (op != 5 && op != 6) return;
  // Settled before anything is made: a program not allowed leaves no new form.
  WordProcessorCommand program;
  QString error;
  if (!ApprovedWordProcessor(settingsText("WPPath").trimmed(), program, error, parent)) {
    utility::ShowErrorBox(error, parent);
    return;
  }
  if (op == 5 && !QFileInfo::exists(document)) {
    // The new form stays a rich-text file whichever program edits it.
    QTextDocument empty;
    QString error;
    if (!ui::richtext::saveRtf(empty, document, &error)) {
      utility::ShowErrorBox(tr8(text::kCouldNotCreate).arg(document, error), parent);
      return;
    }
  }
  // begin returns null with error set on failure. On success the edit owns a private copy, and
  // copyPath() names it.
  std::unique_ptr<outsideedit::Edit> edit =
      outsideedit::Edit::begin(outsideedit::OwnerOf(document, letterFolder, dataFolder()), document, &error);
  if (!edit) {
    utility::ShowErrorBox(error, parent);
    return;
  }
  qint64 pid = 0;
  // The program gets the copy's path, not the document's path.
  if (!StartWordProcessor(program, edit->copyPath(), error, &pid)) {
    utility::ShowErrorBox(tr8(text::kCouldNotRun) + error, parent);
    QString said;
    edit->finish(&said);   // nothing was edited: the copy goes
    return;
  }
  // Watch takes ownership of the edit, with the started process's id attached, and follows the
  // copy while this program runs.
  edit->setProgram(pid);
  outsideedit::Watch(std::move(edit), parent);
}

}  // namespace

// ---- modes and folders -------------------------------------------------------------------

WpModes BuiltInModes(const QString& document, int op, int kind, bool logEach) {
  // Ops 5 and 6 mark an edit with test merges only: editForm for an FRM or RTF suffix in any case,
  // and plainDocument for any other suffix. Kind 3 then picks a group merge, logged or not by
  // logEach, whatever the op. Otherwise op 0 merges the current contact. For example, "a.rtf" with
  // op 6, kind 3 and logEach true sets editForm, testMergeOnly and mergeGroupLogged.
  WpModes m;
  if (op == 5 || op == 6) {
    const QString ext = QFileInfo(document).suffix().toUpper();
    (ext == QLatin1String("FRM") || ext == QLatin1String("RTF") ? m.editForm : m.plainDocument) = true;
    m.testMergeOnly = true;
  }
  if (kind == 3) {
    m.mergeGroupLogged = logEach;
    m.mergeGroup = !logEach;
  } else if (op == 0) {
    m.mergeCurrent = true;
  }
  return m;
}

// Returns the canonical path when the document is inside either folder, and empty otherwise.
// Relative paths, directories and blank names return empty. A file that does not exist yet is
// judged by its parent folder's canonical path with the name appended. For example,
// "/links/forms/new.frm", where /links points to /d, gives "/d/forms/new.frm", so a new form can
// be checked before it is created.
QString DocumentInsideFolders(const QString& document, const QString& formFolder, const QString& letterFolder) {
  if (document.trimmed().isEmpty()) return {};
  const QFileInfo info(document);
  if (!info.isAbsolute()) return {};
  QString real;
  if (info.exists()) {
    if (!info.isFile()) return {};
    real = info.canonicalFilePath();
  } else {
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty()) return {};
    real = QDir(folder).filePath(info.fileName());
  }
  return isInside(real, formFolder) || isInside(real, letterFolder) ? real : QString();
}

// ---- Word commands -----------------------------------------------------------------------

WordCommandSet WordCommands(int language, const QString& templatePath) {
  // For example, language 0 with template "/d/obwin97.dot" gives addIn [AddAddIn("/d/obwin97.dot",
  // 1)] and open [ToolsMacro .Name = "OBOpenFile", .Run].
  const Language& l = kLanguages[language >= 0 && language <= 6 ? language : 0];
  const auto command = [&l](const char* macro) {
    return QString::fromUtf8(l.verb) + QLatin1String(macro) + QString::fromUtf8(l.tail);
  };
  WordCommandSet c;
  c.addIn = QString::fromUtf8(l.addIn) + templatePath + QStringLiteral("\", 1)]");
  c.open = command("OBOpenFile");
  c.create = command("OBCreateFile");
  c.merge = command("OBFormMerge");
  c.convert = command("OBConvertFile");
  return c;
}

QString WordLanguageFile() { return common::JoinPath(sys::programDir(), QStringLiteral("wplang.ini")); }

WordCommandSet ReadWordMacroStrings(const QString& templatePath) {
  // Each key missing from the file falls back to the language-0 command built for the same
  // template path.
  const WordCommandSet d = WordCommands(0, templatePath);
  const sys::WinIniFile ini(WordLanguageFile());
  const QString section = QString::fromLatin1(kLanguageSection);
  WordCommandSet c;
  c.addIn = ini.readString(section, QStringLiteral("addaddin"), d.addIn);
  c.open = ini.readString(section, QStringLiteral("open"), d.open);
  c.create = ini.readString(section, QStringLiteral("create"), d.create);
  c.merge = ini.readString(section, QStringLiteral("merge"), d.merge);
  c.convert = ini.readString(section, QStringLiteral("convert"), d.convert);
  return c;
}

// Writes all five keys. If an exception is thrown, its text is shown and false is returned; keys
// written before the failure stay written.
bool WriteWordMacroStrings(const WordCommandSet& c, QWidget* parent) {
  try {
    sys::WinIniFile ini(WordLanguageFile());
    const QString section = QString::fromLatin1(kLanguageSection);
    ini.writeString(section, QStringLiteral("addaddin"), c.addIn);
    ini.writeString(section, QStringLiteral("open"), c.open);
    ini.writeString(section, QStringLiteral("create"), c.create);
    ini.writeString(section, QStringLiteral("merge"), c.merge);
    ini.writeString(section, QStringLiteral("convert"), c.convert);
    return true;
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromLocal8Bit(e.what()), parent);
    return false;
  }
}

// ---- the link ----------------------------------------------------------------------------

bool QueueDdeCommand(MacroLink& link, const QString& command, bool queued, QWidget* parent) {
  // Once a link is refused, every later command is dropped with false, so a batch is never sent
  // with commands missing from it.
  if (link.refused) return false;
  const int limit = queued ? kMaxQueuedCommand : kMaxSentCommand;
  // A command over the limit refuses the link and empties the queue, so commands queued earlier
  // are not sent either.
  if (command.size() > limit) {
    link.refused = true;
    link.queue.clear();
    utility::ShowErrorBox(tr8(text::kCommandTooLong).arg(limit), parent);
    return false;
  }
  if (queued) {
    link.queue << command;
  } else {
    // Whether the word processor took it shows only inside the word processor.
    link.conversation.execute(command);
    // Runs pending events after each command sent at once, so the conversation's traffic is
    // handled before the next command.
    QCoreApplication::processEvents();
  }
  return true;
}

bool FlushDdeCommands(MacroLink& link, bool send, QWidget* parent) {
  // The queue is emptied on every call, even when send is false. Commands are joined with no
  // separator, as each already carries its own brackets.
  const QString batch = link.queue.join(QString());
  link.queue.clear();
  if (!send || link.refused || batch.isEmpty()) return false;
  if (batch.size() > kMaxBatch) {
    link.refused = true;
    utility::ShowErrorBox(tr8(text::kBatchTooLong).arg(kMaxBatch), parent);
    return false;
  }
  // Returns only what the conversation's execute reports for the whole batch.
  return link.conversation.execute(batch);
}

bool WaitForDdeLink(ipc::ConversationClient& conversation, int tries, QWidget* parent) {
  // Makes up to tries attempts, waiting one second after each failure, including the last. Callers
  // add their own message after the one shown here.
  for (int i = 0; i < tries; ++i) {
    if (conversation.open()) return true;
    utility::WaitSeconds(1);
  }
  utility::ShowErrorBox(tr8(text::kLoopFailed).arg(tries), parent);
  return false;
}

// ---- drivers -----------------------------------------------------------------------------

bool FitsMacroText(const QString& name) {
  // Names are put between double quotes in the macro commands, so a quote or a control character
  // in a name would break the command. Such names are refused.
  for (const QChar c : name) {
    if (c == QLatin1Char('"') || c.category() == QChar::Other_Control) return false;
  }
  return true;
}

// Stops at the first name that does not fit. Control characters in the shown name are replaced
// with U+FFFD, so the message box shows where they are.
bool NamesFitMacroText(const QStringList& names, QWidget* parent) {
  for (const QString& name : names) {
    if (FitsMacroText(name)) continue;
    QString shown = name;
    for (QChar& c : shown) {
      if (c.category() == QChar::Other_Control) c = QChar(0xFFFD);
    }
    utility::ShowErrorBox(tr8(text::kNameNotSent).arg(shown), parent);
    return false;
  }
  return true;
}

void DriveWordOverDde(const QString& document, int op, const QString& window, QWidget* parent) {
  // The document goes over as an item's text; the template's path is quoted
  // in the add-in command.
  if (!NamesFitMacroText({dataFile(kWordTemplate)}, parent)) return;
  ipc::ConversationClient conversation;
  conversation.setService(QStringLiteral("WinWord"));
  conversation.setTopic(QStringLiteral("system"));
  if (!conversation.open()) {
    utility::ShowErrorBox(tr8(text::kWordLinkFailed), parent);
    return;
  }
  MacroLink link(conversation);
  const QString templatePath = dataFile(kWordTemplate);
  const int language = mmglobal::WordMacroLanguage();
  WordCommandSet commands;
  // Language 7 reads the commands from wplang.ini and writes them back, which fills in any missing
  // keys with the language-0 defaults for the next time.
  if (language == 7) {
    commands = ReadWordMacroStrings(templatePath);
    WriteWordMacroStrings(commands, parent);
  } else {
    commands = WordCommands(language, templatePath);
  }
  QueueDdeCommand(link, commands.addIn, true, parent);
  // The merge server's form item is pointed at the document while the commands run. For a merge,
  // the earlier value is kept in kForm2.
  const QString remembered = mergeserver::MergeItem(mergeserver::kServeDB, mergeserver::kForm);
  mergeserver::SetMergeItem(mergeserver::kServeDB, mergeserver::kForm, document);
  // Queue order is add-in, then open (ops 0 and 6) or create (op 5), then merge (op 0). Op 8
  // queues the add-in alone.
  if (op == 0 || op == 6) QueueDdeCommand(link, commands.open, true, parent);
  if (op == 5) QueueDdeCommand(link, commands.create, true, parent);
  if (op == 0) {
    mergeserver::SetMergeItem(mergeserver::kServeDB, mergeserver::kForm2, remembered);
    QueueDdeCommand(link, commands.merge, true, parent);
  }
  FlushDdeCommands(link, true, parent);
  conversation.close();
  mmglobal::RestoreWindow(window);
}

void DriveWordPerfectOverDde(const QString& document, int op, int choice, const QString& window, QWidget* parent) {
  // The names are quoted in the macro commands.
  if (!NamesFitMacroText({dataFolder(), document}, parent)) return;
  ipc::ConversationClient conversation;
  conversation.setService(mmglobal::WordProcessorService(choice));
  conversation.setTopic(QStringLiteral("Commands"));
  if (!WaitForDdeLink(conversation, 20, parent)) {
    utility::ShowErrorBox(tr8(text::kLoopOpenFailed).arg(20), parent);
    return;
  }
  // Choice 6 uses the "9" template and merge macro; choices 3 to 5 use the older pair.
  const bool wp2000 = choice == 6;
  const QString folder = dataFolder();
  const QString wpTemplate = QString::fromLatin1(wp2000 ? "ombrx9.wpt" : "ombrx2.wpt");
  const QString mergeMacro = QString::fromLatin1(wp2000 ? "obmerge9.wcm" : "obmerg97.wcm");
  QStringList commands;
  commands << QStringLiteral("PrefLocationOfMacroFiles (MacroDir: \"%1\")").arg(folder);
  if (op == 5 || op == 6)
    commands << QStringLiteral("PrefLocationOfTemplates (TemplateDir: ; TemplateSupplPath: \"%1\" ; File: \"%2\")")
                    .arg(folder, wpTemplate);
  if (op == 5)
    commands << QStringLiteral("FileNew ()")
             << QStringLiteral("TemplateSelect(Filename: \"%1\")").arg(common::JoinPath(folder, wpTemplate))
             << QStringLiteral("FileSave (Filename: \"%1\")").arg(document);
  if (op == 0 || op == 6) commands << QStringLiteral("FileOpen (Filename: \"%1\")").arg(document);
  if (op == 0)
    commands << QStringLiteral("FileSave (\"%1\")").arg(document)
             << QStringLiteral("MacroFilePlay (Filename: \"%1\")").arg(common::JoinPath(folder, mergeMacro));
  MacroLink link(conversation);
  // Every command here goes at once; none goes when one of them is too long.
  bool fits = true;
  // Commands sent at once cannot be taken back, so all of them are checked against the limit
  // before any is sent.
  for (const QString& c : commands) fits = fits && c.size() <= kMaxSentCommand;
  if (!fits) {
    utility::ShowErrorBox(tr8(text::kCommandTooLong).arg(kMaxSentCommand), parent);
  } else {
    for (const QString& c : commands) QueueDdeCommand(link, c, false, parent);
  }
  // With send false this only empties the link's queue; nothing was queued here.
  FlushDdeCommands(link, false, parent);
  mmglobal::PumpMessages(5);
  conversation.close();
  mmglobal::RestoreWindow(window);
}

// ---- the stand-in program ----------------------------------------------------------------

bool StartWordProcessor(const WordProcessorCommand& program, const QString& document, QString& error, qint64* pid) {
  if (program.program.isEmpty()) {
    error = QStringLiteral("no word processor program is set");
    return false;
  }
  QProcess process;
  process.setProgram(program.program);
  // Arguments come from the approved command with the document's absolute path. Standard input and
  // output go to the null device, so the detached program is tied to nothing of this process.
  process.setArguments(program.argumentsFor(QFileInfo(document).absoluteFilePath()));
  // Never in a shared folder, where it could find files of others' by name,
  // nor with a folder of others' on its PATH.
  sys::approval::prepareStart(process);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // startDetached fills pid on success. On failure the error is set from QProcess's error text.
  if (process.startDetached(pid)) return true;
  error = process.errorString();
  return false;
}

namespace {
// The setting is a row of SETTINGS.DB in the data folder, read through the
// folder the engine holds open for the main window's settings cursor: that
// folder is judged, whatever the data folder's name leads to by now.
sys::approval::Source wordProcessorSource() {
  // An open settings cursor's table folder is judged together with its table name.
  const dbe::Cursor* settings = mmglobal::MainWindowCursors().settings;
  if (settings && settings->isOpen()) {
    sys::OpenFolder folder = dbe::tableFolder(*settings);
    if (folder.ok()) return sys::approval::Source{std::move(folder), QString::fromStdString(settings->tableName())};
  }
  // Not open: judged as another user's; the folder is named as the engine
  // names it (where it really is), for the question and the user's store.
  const std::string path = QFile::encodeName(dataFolder()).toStdString();
  const sys::OpenFolder named = sys::OpenFolder::openFollowing(path);
  const std::string real = named.ok() ? named.realPath() : std::string();
  // adopt(-1, ...) names the folder without an open handle. When the data folder cannot be opened,
  // the path is used as given.
  return sys::approval::Source{sys::OpenFolder::adopt(-1, real.empty() ? path : real),
                               QString::fromLatin1(tables::kSettings)};
}
}  // namespace

bool ApprovedWordProcessor(const QString& named, WordProcessorCommand& program, QString& error, QWidget* parent) {
  // Both outputs are reset first, so a false return never leaves a program from an earlier call.
  program = WordProcessorCommand{};
  error.clear();
  if (named.isEmpty()) {
    error = tr8(text::kCouldNotRun) + QStringLiteral("no word processor program is set");
    return false;
  }
  // An empty result means the name could not be resolved to a program, and nothing is asked of
  // sys::approval.
  const QString found = sys::approval::resolveProgram(named);
  if (found.isEmpty()) {
    error = tr8(text::kCouldNotRun) + tr8(text::kNotFound).arg(named);
    return false;
  }
  sys::approval::Source source = wordProcessorSource();
  const QString settings = sys::approval::sourcePath(source);
  const sys::approval::Request request{tr8(text::kPlace), tr8(text::kPurpose), sys::approval::Job::WordProcessor,
                                       std::move(source), {found}};
  sys::approval::Refusal refusal;
  if (sys::approval::mayRun(request, parent, &program, &refusal)) return true;
  using Kind = sys::approval::Refusal::Kind;
  // Each refusal kind gets its own message. A NotRegistered reason appears in parentheses only
  // when it is not empty, and Declined and None share the not-allowed text.
  switch (refusal.kind) {
    case Kind::NotRegistered:
      error = tr8(text::kNotRegistered)
                  .arg(found, settings, refusal.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refusal.why));
      break;
    case Kind::Changeable: error = tr8(text::kChangeable).arg(found, refusal.why); break;
    case Kind::Unreadable: error = tr8(text::kUnreadable).arg(found, refusal.why); break;
    case Kind::Declined:
    case Kind::None: error = tr8(text::kNotAllowed).arg(found); break;
  }
  return false;
}

void RecordOwnWordProcessor(const QString& named) {
  // A name that cannot be resolved records nothing.
  const QString found = sys::approval::resolveProgram(named.trimmed());
  if (!found.isEmpty()) sys::approval::recordOwn(tr8(text::kPlace), wordProcessorSource(), {found});
}

}  // namespace mmfuncs

// ---- the launcher --------------------------------------------------------------------------

void LaunchWordProcessor(const QString& document, int op, int kind, bool logEach) {
  using namespace mmfuncs;
  // The active window is the parent for every message and window that follows.
  QWidget* parent = QApplication::activeWindow();
  QString formFolder, letterFolder;
  mmglobal::CurrentFormPath(formFolder);
  mmglobal::CurrentLetterPath(letterFolder);
  QString path = document;
  const int choice = mmglobal::WordProcessorChoice();
  // Op 8 only points the word processor at its macros: it opens no document.
  if (op != 8 || choice == 0) {
    path = DocumentInsideFolders(document, formFolder, letterFolder);
    if (path.isEmpty()) {
      utility::ShowErrorBox(tr8(text::kOutsideFolders).arg(document), parent);
      return;
    }
  }
  // Any choice outside 1..6 uses the built-in window.
  if (choice < 1 || choice > 6) return runBuiltIn(path, BuiltInModes(path, op, kind, logEach));
  const QString window = mmglobal::FindWordProcessorWindow(choice);
  // With no running window of the chosen program, launchWithoutPeer decides what happens.
  if (window.isEmpty()) return launchWithoutPeer(path, op, kind, logEach, letterFolder, parent);
  mmglobal::BringWindowToFront(window);
  // Choices 1 and 2 are driven as Word; choices 3 to 6 are driven as WordPerfect.
  if (choice <= 2)
    DriveWordOverDde(path, op, window, parent);
  else
    DriveWordPerfectOverDde(path, op, choice, window, parent);
}
