// Opening documents through the word-processor launcher: the built-in window
// in the mode the operation asks for, documents outside the letter folders
// refused, Word and WordPerfect played by peers on the conversation socket,
// and the program of WPPath started when no peer serves.
#include "../contacts/MainFixture.h"
#include "../contacts/SettingsRows.h"
#include "../sys/OtherUser.h"
#include "Applications.h"
#include "AtStep.h"
#include "ConvPeer.h"
#include "SmallDisk.h"
#include "Tables.h"
#include "core/OpRecord.h"
#include "contacts/MergeServer.h"
#include "letters/Mmfuncs.h"
#include "letters/Mmglobal.h"
#include "letters/Mmnewfil.h"
#include "letters/Mmutil.h"
#include "letters/OutsideEdit.h"
#include "letters/wpMain.h"
#include "letters/wpPopup.h"
#include "platform/ipc/Conversation.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/richtext/RichEditor.h"
#include "platform/ui/richtext/RtfReader.h"
#include "core/Tables.h"
#include "schedule/Remind.h"

#include <QDir>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>

#include <functional>

using mmfuncs::WpModes;

namespace {

// Gathers the text of each message box the harness recorded as shown, in the order shown. Tests
// compare it with exact lists, so earlier boxes must be cleared with clearShownBoxes before a step
// that counts them.
QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// Creates or truncates the file and writes the bytes; the default is a minimal RTF header. A
// failed ASSERT here only returns from this helper, so the calling test goes on and fails on its
// later checks.
void touch(const QString& path, const QByteArray& bytes = "{\\rtf1 text}") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A word processor played by the test: it serves `service` on `topic` and
// records every command it is given.
struct Peer {
  ipc::ConversationServer server;
  QStringList commands;
  // The server is created under the service name, and a handler is bound to the one topic. A peer
  // serving another topic refuses the link, which is how the link-failure cases are made.
  Peer(const QString& service, const QString& topic) : server(service) {
    // The lines of one execute request are joined into a single entry. A batch sent as one request
    // therefore shows as one element, and commands sent one at a time show as several.
    server.onExecute(topic, [this](const QStringList& lines) { commands << lines.join(QLatin1Char('\n')); });
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a constructor. If it
    // fails, the later empty-commands checks prove nothing.
    EXPECT_EQ(server.listen(), ipc::ConversationServer::Start::Listening);
  }
};

class LauncherTest : public MainWindowTest {
 protected:
  // Creates the form and letter folders, then makes their paths canonical. This must come after
  // mkpath, because canonicalFilePath gives an empty string for a path that does not exist. The
  // paths are stored as FormPath and LetterPath, and checks such as the documentFile comparison
  // expect these resolved paths.
  void SetUp() override {
    MainWindowTest::SetUp();
    forms = testenv::scratchDir() + QStringLiteral("/forms");
    letters = testenv::scratchDir() + QStringLiteral("/letters");
    QDir().mkpath(forms);
    QDir().mkpath(letters);
    forms = QFileInfo(forms).canonicalFilePath();
    letters = QFileInfo(letters).canonicalFilePath();
    main = start();
    settingsrows::setRow(*main->tblDatabase, {{"FormPath", forms}, {"LetterPath", letters}});
    // Records the milliseconds of each wait the launcher asks for, so the WordPerfect retry loop
    // can be counted. No waits are expected when a link opens at once.
    utility::testing::setWaitHook([this](int ms) { waits << ms; });
  }
  void TearDown() override {
    // The hook is cleared before the main window quits, so no later wait calls into this fixture's
    // captured list.
    utility::testing::setWaitHook(nullptr);
    quit(main);
  }

  // WordProc selects the word processor: 0 is the built-in window, 2 is Word or the program in
  // WPPath, and 3 to 6 are WordPerfect choices. Int1 carries the Word command language. Every call
  // overwrites all three, so WPPath is emptied unless a program is given.
  void choose(int choice, int language = 0, const QString& program = QString()) {
    settingsrows::setRow(*main->tblSettings, {{"WordProc", QString::number(choice)},
                                              {"Int1", QString::number(language)},
                                              {"WPPath", program}});
  }

  // The folder where the Word template, the WordPerfect templates and macros, the
  // language-dependent files and SETTINGS.DB are looked for.
  QString dataFolder() const { return testenv::programDir() + QStringLiteral("/data"); }

  // Owned here and quit in TearDown; its tblDatabase and tblSettings rows drive the launcher.
  std::unique_ptr<TfrmMain> main;
  QString forms, letters;
  // One entry per wait requested through the hook, in order.
  QList<int> waits;
};

// What the handler saw in the built-in window before closing it. shown stays false if no window
// came up, mergeButton stays empty when the window has no quick list, and merged counts the
// documents the merge produced.
struct Opened {
  bool shown = false;
  WpModes modes;
  QString file;
  QString mergeButton;
  int merged = 0;
};

// Launches and records the built-in window that comes up, then closes it
// (answering No to the save question of a merge).
Opened launchBuiltIn(const QString& document, int op, int kind, bool logEach) {
  // The handler must be registered before the launch: the window runs modally, and
  // LaunchWordProcessor returns only after it closes.
  Opened o;
  testenv::whenModal<TfrmWPmain>([&o](TfrmWPmain& w) {
    o.shown = true;
    // Copies only the window's mode flags into the WpModes field.
    o.modes = w;
    o.file = w.documentFile;
    o.mergeButton = w.quickList() ? w.quickList()->MergeAll->text() : QString();
    o.merged = w.mergedCount();
    // A window holding merged documents asks whether to save on close. No is queued first, so
    // nothing is saved and no extra box is left unanswered.
    if (w.mergedCount() > 0) ui::testing::setNextAnswer(ui::IdNo);
    w.close();
  });
  LaunchWordProcessor(document, op, kind, logEach);
  return o;
}

}  // namespace

TEST(LauncherModes, EachOperationOpensTheBuiltInWindowInItsMode) {
  struct Case {
    const char* document;
    int op, kind;
    bool logEach;
    WpModes modes;
  };
  // Each expected result sets only its own flags. Operator equality then also checks that no other
  // flag is set.
  WpModes plain, form, current, group, logged;
  plain.plainDocument = plain.testMergeOnly = true;
  form.editForm = form.testMergeOnly = true;
  current.mergeCurrent = true;
  group.mergeGroup = true;
  logged.mergeGroupLogged = true;
  // From the table: for op 6, .rtf and .FRM files, in any case, open as forms and other names as
  // plain letters. For op 5 kind 4, the extension chooses, so new.txt is plain even in a form
  // folder. Op 0 merges, kind 3 makes it a group merge, and logEach makes it the logged group
  // merge.
  const Case cases[] = {
      {"/l/SmithBob.023", 6, 0, false, plain}, {"/l/SmithBob023.doc", 6, 0, false, plain},
      {"/f/thanks.rtf", 6, 0, false, form},    {"/f/THANKS.FRM", 6, 0, false, form},
      {"/f/new.frm", 5, 4, false, form},       {"/f/new.txt", 5, 4, false, plain},
      {"/l/copy.rtf", 0, 0, false, current},   {"/l/copy.rtf", 0, 3, false, group},
      {"/l/copy.rtf", 0, 3, true, logged},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, since the loop runs every case through one assertion.
    SCOPED_TRACE(std::string(c.document) + " op " + std::to_string(c.op) + " kind " + std::to_string(c.kind));
    // BuiltInModes is checked without opening any window or folder, as a mapping of document, op,
    // kind and logEach alone.
    EXPECT_EQ(mmfuncs::BuiltInModes(QString::fromLatin1(c.document), c.op, c.kind, c.logEach), c.modes);
  }
}

TEST_F(LauncherTest, TheBuiltInWordProcessorOpensDocumentsInsideTheFoldersOnly) {
  // The built-in window, so every accepted launch ends in a modal TfrmWPmain.
  choose(0);
  touch(letters + QStringLiteral("/SmithBob.023"));
  touch(forms + QStringLiteral("/thanks.rtf"));
  // Re-editing a letter, editing a form, merging the current contact.
  Opened o = launchBuiltIn(letters + QStringLiteral("/SmithBob.023"), 6, 0, false);
  // Fatal, because the following checks of modes and file mean nothing if no window came up.
  ASSERT_TRUE(o.shown);
  EXPECT_TRUE(o.modes.plainDocument);
  // The window holds the resolved path of the document, which is compared with the canonical
  // letter folder.
  EXPECT_EQ(o.file, QFileInfo(letters + QStringLiteral("/SmithBob.023")).canonicalFilePath());
  o = launchBuiltIn(forms + QStringLiteral("/thanks.rtf"), 6, 0, false);
  EXPECT_TRUE(o.modes.editForm);
  // Editing a form gives a Test Merge button, and no merge is run on open.
  EXPECT_EQ(o.mergeButton, QStringLiteral("Test Merge"));
  EXPECT_EQ(o.merged, 0);
  touch(letters + QStringLiteral("/copy.rtf"));
  // Merging the current contact produces exactly one document, so launchBuiltIn answers the save
  // question here.
  o = launchBuiltIn(letters + QStringLiteral("/copy.rtf"), 0, 0, false);
  EXPECT_TRUE(o.modes.mergeCurrent);
  EXPECT_EQ(o.merged, 1);
  // A new form in the form folder may be created.
  o = launchBuiltIn(forms + QStringLiteral("/new.frm"), 5, 4, false);
  // new.frm does not exist yet, and it is still accepted because its folder is the form folder.
  EXPECT_TRUE(o.shown);
  // Only the merge's save question was asked.
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Save changes before exiting?")});

  // Anything else is refused, and nothing opens.
  const QString outside = testenv::scratchDir() + QStringLiteral("/outside.rtf");
  touch(outside);
  // The link's own path lies in the letter folder while its target lies outside, so it is refused.
  // This shows the check goes by the resolved path.
  ASSERT_TRUE(QFile::link(outside, letters + QStringLiteral("/link.rtf")));
  // An outside path, a path leaving the folder through "..", the link, a bare relative name and a
  // new form in a folder that does not exist: each is refused with one box.
  const QString refused[] = {outside, letters + QStringLiteral("/../outside.rtf"), letters + QStringLiteral("/link.rtf"),
                             QStringLiteral("outside.rtf"), testenv::scratchDir() + QStringLiteral("/nofolder/new.frm")};
  for (const QString& document : refused) {
    SCOPED_TRACE(document.toStdString());
    ui::testing::clearShownBoxes();
    // Ok answers the one refusal box. A second box would find no queued answer, and the size check
    // would fail.
    ui::testing::setNextAnswer(ui::IdOk);
    LaunchWordProcessor(document, 6, 0, false);
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("is not in this database's form or letter folder")));
  }

  // The event editor's Re-edit hands its letter to the launcher.
  bool reEdited = false;
  testenv::whenModal<TfrmWPmain>([&reEdited](TfrmWPmain& w) {
    // Checked inside the handler because the window and its fields are gone after close.
    reEdited = w.plainDocument && w.documentFile.endsWith(QLatin1String("/SmithBob.023"));
    w.close();
  });
  // The same launch reached from the event editor's Re-edit, which must open the letter as a plain
  // document.
  main->remindHandovers().launchWordProcessor(letters + QStringLiteral("/SmithBob.023"));
  EXPECT_TRUE(reEdited);
}

TEST_F(LauncherTest, AWordPeerGetsOneBatchAndTheMergeItemsNameFormAndCopy) {
  const QString form = forms + QStringLiteral("/thanks.rtf"), copy = letters + QStringLiteral("/copy.rtf");
  touch(form);
  touch(copy);
  // The add-in command names the template in the data folder, so the expected strings are built
  // from it.
  const QString tmpl = dataFolder() + QStringLiteral("/obwin97.dot");
  struct Case {
    int language;
    QString addIn, open, merge;
  };
  // Language 5 gives the German command names, and language 7 gives American English, per the
  // existing note.
  const Case cases[] = {
      {5, QStringLiteral("[AddInHinzufügen(\"") + tmpl + QStringLiteral("\", 1)]"),
       QStringLiteral("[ExtrasMakro .Name = \"OBOpenFile\", .Ausführen]"),
       QStringLiteral("[ExtrasMakro .Name = \"OBFormMerge\", .Ausführen]")},
      // Language 7 without wplang.ini: the American English commands.
      {7, QStringLiteral("[AddAddIn(\"") + tmpl + QStringLiteral("\", 1)]"),
       QStringLiteral("[ToolsMacro .Name = \"OBOpenFile\", .Run]"),
       QStringLiteral("[ToolsMacro .Name = \"OBFormMerge\", .Run]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // A fresh peer for each case is destroyed at the end of the iteration, so each launch links to
    // a peer that recorded nothing before.
    Peer word(QStringLiteral("WinWord"), QStringLiteral("system"));
    choose(2, c.language);
    // The mail-merge window names the form just before the launch.
    mergeserver::SetMergeItem(mergeserver::kServeDB, mergeserver::kForm, form);
    // Op 0, kind 3, logged: the group merge. Word gets the add-in, open and merge commands as one
    // execute request, so commands has one entry.
    LaunchWordProcessor(copy, 0, 3, true);
    EXPECT_EQ(word.commands, QStringList{c.addIn + c.open + c.merge});
    EXPECT_EQ(mergeserver::MergeItem(mergeserver::kServeDB, mergeserver::kForm2), form);
    EXPECT_EQ(mergeserver::MergeItem(mergeserver::kServeDB, mergeserver::kForm), copy);
  }
  // The language file now holds the commands it gave.
  const sys::WinIniFile ini(mmfuncs::WordLanguageFile());
  EXPECT_EQ(ini.readString(QStringLiteral("lang"), QStringLiteral("open")),
            QStringLiteral("[ToolsMacro .Name = \"OBOpenFile\", .Run]"));
  EXPECT_EQ(ini.readString(QStringLiteral("lang"), QStringLiteral("create")),
            QStringLiteral("[ToolsMacro .Name = \"OBCreateFile\", .Run]"));

  // Commands over the limits are never sent cut.
  sys::WinIniFile(mmfuncs::WordLanguageFile())
      .writeString(QStringLiteral("lang"), QStringLiteral("open"), QString(600, QLatin1Char('x')));
  {
    Peer word(QStringLiteral("WinWord"), QStringLiteral("system"));
    ui::testing::setNextAnswer(ui::IdOk);
    // An open command of 600 characters is over the 512 limit the box names. The launch is refused
    // whole, and nothing reaches the peer.
    LaunchWordProcessor(form, 6, 0, false);
    EXPECT_TRUE(word.commands.isEmpty());
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("512")));
  }
  // Each command is now under 512, but the merge batch of add-in, open and merge together passes
  // 1024. Refused again, with that limit named.
  sys::WinIniFile(mmfuncs::WordLanguageFile())
      .writeString(QStringLiteral("lang"), QStringLiteral("open"), QString(500, QLatin1Char('x')));
  sys::WinIniFile(mmfuncs::WordLanguageFile())
      .writeString(QStringLiteral("lang"), QStringLiteral("merge"), QString(500, QLatin1Char('y')));
  {
    Peer word(QStringLiteral("WinWord"), QStringLiteral("system"));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    LaunchWordProcessor(copy, 0, 0, false);
    EXPECT_TRUE(word.commands.isEmpty());
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("1024")));
  }
  // A Word that serves no "system" topic: the link fails, nothing is sent.
  {
    // Word is running but serves only "Other", so the link to "system" fails with the exact box
    // below.
    Peer word(QStringLiteral("WinWord"), QStringLiteral("Other"));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    LaunchWordProcessor(form, 6, 0, false);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Could not open link to Winword!  Check system settings.")});
  }
}

TEST_F(LauncherTest, WordPerfectPeersGetTheirCommandsOneAtATime) {
  const QString form = forms + QStringLiteral("/thanks.frm"), copy = letters + QStringLiteral("/copy.rtf");
  touch(form);
  touch(copy);
  const QString data = dataFolder();
  // Builds the template-location command for the given template file in the data folder. The
  // TemplateDir value is left empty.
  const auto templates = [&data](const char* file) {
    return QStringLiteral("PrefLocationOfTemplates (TemplateDir: ; TemplateSupplPath: \"%1\" ; File: \"%2\")")
        .arg(data, QLatin1String(file));
  };
  const QString macroDir = QStringLiteral("PrefLocationOfMacroFiles (MacroDir: \"%1\")").arg(data);
  const auto play = [&data](const char* file) {
    return QStringLiteral("MacroFilePlay (Filename: \"%1/%2\")").arg(data, QLatin1String(file));
  };
  struct Case {
    int choice, op;
    QString document;
    QStringList commands;
  };
  // Choices 6 and 3 differ only in the template and merge macro they name. A merge opens the copy,
  // saves it and plays the macro. A new form is made from the template and saved under the form's
  // name. Op 8 sends only the macro folder.
  const Case cases[] = {
      {6, 6, form, {macroDir, templates("ombrx9.wpt"), QStringLiteral("FileOpen (Filename: \"%1\")").arg(form)}},
      {3, 6, form, {macroDir, templates("ombrx2.wpt"), QStringLiteral("FileOpen (Filename: \"%1\")").arg(form)}},
      {6, 0, copy,
       {macroDir, QStringLiteral("FileOpen (Filename: \"%1\")").arg(copy), QStringLiteral("FileSave (\"%1\")").arg(copy),
        play("obmerge9.wcm")}},
      {3, 0, copy,
       {macroDir, QStringLiteral("FileOpen (Filename: \"%1\")").arg(copy), QStringLiteral("FileSave (\"%1\")").arg(copy),
        play("obmerg97.wcm")}},
      {5, 5, forms + QStringLiteral("/new.frm"),
       {macroDir, templates("ombrx2.wpt"), QStringLiteral("FileNew ()"),
        QStringLiteral("TemplateSelect(Filename: \"%1/ombrx2.wpt\")").arg(data),
        QStringLiteral("FileSave (Filename: \"%1/new.frm\")").arg(forms)}},
      {4, 8, QStringLiteral("/anywhere/import.doc"), {macroDir}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.choice) + " op " + std::to_string(c.op));
    // Each choice is served under its own name from WordProcessorService, on the "Commands" topic.
    Peer wp(mmglobal::WordProcessorService(c.choice), QStringLiteral("Commands"));
    choose(c.choice);
    LaunchWordProcessor(c.document, c.op, 0, false);
    // One entry per command, in order, which shows WordPerfect is sent one request per command
    // rather than a batch.
    EXPECT_EQ(wp.commands, c.commands);
  }
  // Every link opened on the first try, so the retry loop never waited.
  EXPECT_TRUE(waits.isEmpty());

  // A form whose name holds a double quote or a control character would end
  // the quoted name and add commands of its own: refused, nothing is sent.
  const QString quoted = forms + QStringLiteral("/x\"), MacroFilePlay (Filename: \"evil.wcm.frm");
  const QString controlled = forms + QStringLiteral("/x\r\nFileClose ().frm");
  for (const QString& document : {quoted, controlled}) {
    SCOPED_TRACE(document.toStdString());
    // The file exists, so the refusal comes from its name and not from a missing document.
    touch(document);
    Peer wp(QStringLiteral("WPWin9_Macros"), QStringLiteral("Commands"));
    choose(6);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    LaunchWordProcessor(document, 6, 0, false);
    // Nothing was sent, not even the macro-folder command that precedes the open.
    EXPECT_TRUE(wp.commands.isEmpty());
    ASSERT_EQ(boxTexts().size(), 1);
    EXPECT_TRUE(boxTexts()[0].contains(QStringLiteral("holds a double quote or a control character")));
  }
  // The refusal came before any retry wait.
  EXPECT_TRUE(waits.isEmpty());
  ui::testing::clearShownBoxes();

  // A WordPerfect that refuses the link: twenty tries a second apart.
  Peer refusing(QStringLiteral("WPWin9_Macros"), QStringLiteral("Other"));
  choose(6);
  // Two answers, one for each of the two boxes that report the failed retries.
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(form, 6, 0, false);
  EXPECT_EQ(boxTexts(), (QStringList{"loop open link failed = 20", "failed on loopopenlink(20)"}));
  // Twenty waits of 1000 ms each: one per failed try.
  EXPECT_EQ(waits, QList<int>(20, 1000));
  EXPECT_TRUE(refusing.commands.isEmpty());
}

TEST_F(LauncherTest, WithoutAPeerTheProgramOfWPPathOpensTheDocument) {
  // A stand-in program that records its arguments.
  const QString record = testenv::scratchDir() + QStringLiteral("/args.txt");
  const QString stub = testenv::scratchDir() + QStringLiteral("/writer");
  // The script writes the argument count and then each argument on its own line. It writes to a
  // .part file and renames it, so the record appears only when complete and is never read
  // half-written.
  touch(stub, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                  .arg(record)
                  .toUtf8());
  // Owner-only read, write and execute, so the shell can run it as a program.
  QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Choice 2 with no Word peer listening, so the WPPath program is started.
  choose(2, 0, stub);
  const QString letter = letters + QStringLiteral("/SmithBob.023");
  touch(letter);
  // Pumps events until the record exists, then reads it and removes it, so the next launch waits
  // for its own record and not the previous one.
  const auto recorded = [&record] {
    testenv::ConvPeer::pumpUntil([&record] { return QFile::exists(record); });
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    QFile::remove(record);
    return text;
  };
  // It gets a private copy of the document, under the document's name in a
  // folder of the user's runtime folder closed to others.
  const QString edits = QString::fromStdString(outsideedit::EditsFolder());
  const auto handedCopyOf = [&edits](const QString& document, const QString& arguments) {
    const QStringList lines = arguments.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly two lines are expected: the count "1" and the one path.
    if (lines.size() != 2 || lines[0] != QLatin1String("1")) return ::testing::AssertionFailure() << arguments.toStdString();
    const QFileInfo copy(lines[1]);
    // The copy keeps the document's file name. Its folder sits directly in the edits folder, and
    // that folder has no group or other permission bits (0x0077 masks those in Qt's permission
    // flags).
    if (copy.fileName() != QFileInfo(document).fileName() || QFileInfo(copy.absolutePath()).absolutePath() != edits ||
        (QFileInfo(copy.absolutePath()).permissions() & 0x0077) != 0)
      return ::testing::AssertionFailure() << "handed " << lines[1].toStdString();
    return ::testing::AssertionSuccess();
  };
  LaunchWordProcessor(letter, 6, 0, false);
  EXPECT_TRUE(handedCopyOf(letter, recorded()));

  // A new form is made an empty rich-text document first.
  const QString created = forms + QStringLiteral("/new.frm");
  // Op 5 kind 4 on a form that does not exist yet: the file is written as RTF before the copy is
  // handed over, as the check below reads back.
  LaunchWordProcessor(created, 5, 4, false);
  EXPECT_TRUE(handedCopyOf(created, recorded()));
  QFile f(created);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("{\\rtf1"));

  // Merges run in the built-in window.
  const Opened o = launchBuiltIn(letter, 0, 0, false);
  EXPECT_TRUE(o.modes.mergeCurrent);

  // A program that cannot be started says why.
  choose(2, 0, testenv::scratchDir() + QStringLiteral("/no-such-program"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  LaunchWordProcessor(letter, 6, 0, false);
  ASSERT_EQ(boxTexts().size(), 1);
  EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("Couldn't run word processor - ")));
  // Longer than the prefix, so a reason follows it.
  EXPECT_GT(boxTexts()[0].size(), QStringLiteral("Couldn't run word processor - ").size());
}

// A word processor that saves its copy and ends: the save is watched for
// and goes back to the letter, while the window goes on.
TEST_F(LauncherTest, TheSaveOfTheProgramOfWPPathGoesBackToTheLetter) {
  const QString stub = testenv::scratchDir() + QStringLiteral("/appender");
  // Appends to the file it is handed, which is the private copy, and then exits.
  touch(stub, "#!/bin/sh\nprintf ' and saved' >> \"$1\"\n");
  QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  choose(2, 0, stub);
  const QString letter = letters + QStringLiteral("/SmithBob.024");
  touch(letter, "written");
  // Exactly one new watch is expected for the copy handed to the program.
  const int before = outsideedit::Watched();
  LaunchWordProcessor(letter, 6, 0, false);
  EXPECT_EQ(outsideedit::Watched(), before + 1);
  const auto saved = [&letter] {
    QFile f(letter);
    return f.open(QIODevice::ReadOnly) && f.readAll() == "written and saved";
  };
  // Pumps events until the letter itself holds the appended text, showing the copy's save was
  // carried back to the letter after the program ended.
  EXPECT_TRUE(testenv::ConvPeer::pumpUntil(saved, 20000));
  // No box was shown; the failure message joins any that were.
  EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(LauncherTest, TheFormCatalogueCreatesAndEditsFormsInTheBuiltInWordProcessor) {
  choose(0);
  touch(forms + QStringLiteral("/THANKS.rtf"));
  // The form catalogue reads the Files table of the OMBRX database, listing THANKS.rtf as kind 0.
  auto files = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
  files->open();
  mmutil::AddFormRow(*files, forms, QStringLiteral("THANKS.rtf"), 0, QStringLiteral("Thank you letter"),
                     QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
  // Restricts the cursor to rows of the form folder, as the catalogue shows them.
  mmutil::FilterToFolder(*files, forms);
  files->first();
  TfrmMMutil catalogue;
  catalogue.formExt = QStringLiteral(".rtf");
  catalogue.formPath = forms;
  catalogue.dsFiles->setCursor(files.get());
  catalogue.show();
  // Moves the cursor onto the THANKS row, so Edit acts on that form.
  ASSERT_TRUE(files->locate("Name", {std::string("THANKS.rtf")}));

  Opened o;
  testenv::whenModal<TfrmWPmain>([&o](TfrmWPmain& w) {
    o.shown = true;
    o.modes = w;
    o.file = w.documentFile;
    w.close();
  });
  catalogue.btEdit->click();
  EXPECT_TRUE(o.shown);
  EXPECT_TRUE(o.modes.editForm && o.modes.testMergeOnly);
  // forms is already canonical, so the plain concatenation matches the window's path.
  EXPECT_EQ(o.file, forms + QStringLiteral("/THANKS.rtf"));

  // Add: the new form opens to be written, and saving creates it.
  testenv::whenModal<TfrmNewFilename>([](TfrmNewFilename& dlg) {
    dlg.edFilename->setText(QStringLiteral("WELCOME"));
    dlg.edDescription->setText(QStringLiteral("Welcome letter"));
    dlg.btOKClick();
  });
  bool created = false;
  testenv::whenModal<TfrmWPmain>([&created](TfrmWPmain& w) {
    w.WPRichText1->typeText(QStringLiteral("Welcome"));
    w.mnuSave->trigger();
    // Read before close: after close the window is gone, and the save must already have made the
    // file in form mode.
    created = w.editForm && QFile::exists(w.documentFile);
    w.close();
  });
  catalogue.btAdd->click();
  EXPECT_TRUE(created);
  QTextDocument doc;
  QString message;
  // Loads the saved file back as RTF to check the typed text was written.
  ASSERT_TRUE(ui::richtext::loadRtf(forms + QStringLiteral("/WELCOME.rtf"), &doc, &message));
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("Welcome"));
}

// The catalogue's Add lists a new form only once its file is made: a program
// of the shared settings the user refused, or a form closed in the built-in
// window without saving, leaves neither row nor file.
TEST_F(LauncherTest, TheCatalogueListsANewFormOnlyOnceItsFileIsMade) {
  // The program of the shared settings is one registered for documents.
  testenv::Applications apps;
  // /bin/true exits at once without touching its file.
  apps.registerWordProcessor(QStringLiteral("/bin/true"));
  QString settings;
  // SETTINGS.DB is found whatever the case of its name.
  for (const QString& name : QDir(dataFolder()).entryList(QDir::Files))
    if (name.compare(QLatin1String("SETTINGS.DB"), Qt::CaseInsensitive) == 0) settings = dataFolder() + '/' + name;
  ASSERT_FALSE(settings.isEmpty());
  auto files = dbe::Session::instance().database("OMBRX").table(tables::kFiles);
  files->open();
  mmutil::FilterToFolder(*files, forms);
  TfrmMMutil catalogue;
  catalogue.formExt = QStringLiteral(".rtf");
  catalogue.formPath = forms;
  catalogue.dsFiles->setCursor(files.get());
  catalogue.show();

  // A kind of -1 means no row and no file are expected. Otherwise kind is the Kind column of the
  // listed row.
  struct Case {
    const char* name;
    int choice;
    std::function<void()> answer;   // what the user does once the name is given
    int kind;                       // -1: nothing listed
  } cases[] = {
      {"UNSAVED", 0,
       [] { testenv::whenModal<TfrmWPmain>([](TfrmWPmain& w) { w.close(); }); }, -1},
      {"SAVED", 0,
       [] {
         testenv::whenModal<TfrmWPmain>([](TfrmWPmain& w) {
           w.WPRichText1->typeText(QStringLiteral("Dear"));
           w.mnuSave->trigger();
           w.close();
         });
       },
       0},
      // WPPath as another user of the shared tables set it.
      {"REFUSED", 2,
       [] {
         ui::testing::setNextAnswer(ui::IdNo);   // Start it?
         // One Ok for the box that says the program was not started.
         ui::testing::setNextAnswer(ui::IdOk);   // not started, and why
       },
       -1},
      {"ALLOWED", 2, [] { ui::testing::setNextAnswer(ui::IdYes); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WPPath is set for every case, so with choice 0 it must be ignored.
    choose(c.choice, 0, QStringLiteral("/bin/true"));
    // The settings file is handed over so WPPath counts as set by another user, which makes the
    // launcher ask before starting it.
    if (c.choice != 0) otheruser::handOver(settings);
    testenv::whenModal<TfrmNewFilename>([&c](TfrmNewFilename& dlg) {
      dlg.edFilename->setText(QString::fromLatin1(c.name));
      dlg.btOKClick();
    });
    c.answer();
    catalogue.btAdd->click();
    // Every queued answer was used, so each expected question was asked and no more.
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    const QString file = QString::fromLatin1(c.name) + QStringLiteral(".rtf");
    const bool listed = files->locate("Name", {file.toStdString()});
    EXPECT_EQ(listed, c.kind >= 0);
    // The file exists exactly when a row lists it.
    EXPECT_EQ(QFile::exists(forms + '/' + file), c.kind >= 0);
    if (listed) {
      EXPECT_EQ(files->fieldByName("Kind").asInteger(), c.kind);
      // A listed row names an existing file, so the catalogue's not-found panel stays hidden.
      EXPECT_FALSE(catalogue.pnlNotFound->isVisible());
    }
  }
}

// An Add that cannot list its new form says so truly. When another user
// listed a form of that name meanwhile, that entry stays, with the file it
// names; when the data disk is full, the file made for it goes. Either way
// no file is left that the catalogue does not list, and no record.
TEST_F(LauncherTest, AnAddThatCannotListItsFormSaysWhyAndLeavesNoUnlistedFile) {
  choose(0);
  // The cursor is filled through the caller's reference and must outlive the window, because
  // dsFiles points into it.
  const auto catalogueOn = [this](dbe::Database& db, std::unique_ptr<dbe::Cursor>& files) {
    files = db.table(tables::kFiles);
    files->open();
    mmutil::FilterToFolder(*files, forms);
    auto w = std::make_unique<TfrmMMutil>();
    w->formExt = QStringLiteral(".rtf");
    w->formPath = forms;
    w->dsFiles->setCursor(files.get());
    w->show();
    return w;
  };
  // The user adds WELCOME.rtf, types and saves it; `meanwhile` happens
  // once the word processor is closed. Gives the boxes shown.
  const auto addWelcome = [](TfrmMMutil& w, std::function<void()> meanwhile) {
    testenv::whenModal<TfrmNewFilename>([](TfrmNewFilename& dlg) {
      dlg.edFilename->setText(QStringLiteral("WELCOME"));
      dlg.edDescription->setText(QStringLiteral("My welcome"));
      dlg.btOKClick();
    });
    testenv::whenModal<TfrmWPmain>([](TfrmWPmain& wp) {
      wp.WPRichText1->typeText(QStringLiteral("Mine"));
      wp.mnuSave->trigger();
      wp.close();
    });
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    // Runs meanwhile when the Add reaches the step formadd.made, after the form file is made and
    // before its row is added.
    const testenv::AtStep step("formadd.made", std::move(meanwhile));
    w.btAdd->click();
    EXPECT_TRUE(step.reached());
    // Only the single Ok was queued, for the one box the failed Add shows.
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    return boxTexts();
  };
  const QString welcome = forms + QStringLiteral("/WELCOME.rtf");
  // Builds Name=Description for each row of the form folder. The isEmpty check ends the loop on an
  // empty table.
  const auto rowsOf = [this](dbe::Database& db) {
    QStringList out;
    auto c = db.table(tables::kFiles);
    c->open();
    for (c->first(); !c->eof() && !c->isEmpty(); c->next())
      if (text(*c, "Path") == forms) out << text(*c, "Name") + QLatin1Char('=') + text(*c, "Description");
    return out;
  };

  {
    SCOPED_TRACE("another user's Add of the same name listed first");
    dbe::Database& db = dbe::Session::instance().database("OMBRX");
    std::unique_ptr<dbe::Cursor> files;
    auto w = catalogueOn(db, files);
    const QStringList said = addWelcome(*w, [&] {
      auto theirs = db.table(tables::kFiles);
      theirs->open();
      // Another writer lists WELCOME.rtf before this Add can.
      mmutil::AddFormRow(*theirs, forms, QStringLiteral("WELCOME.rtf"), 0, QStringLiteral("Their welcome"),
                         QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
    });
    EXPECT_EQ(said, QStringList{QStringLiteral("The catalogue already lists a form WELCOME.rtf of the folder %1, as "
                                               "\"Their welcome\" (another user may have added it meanwhile): that "
                                               "entry names the file saved under that name last.  Your description "
                                               "was not kept.")
                                    .arg(forms)});
    // Only the other user's row remains, and the user's description was dropped.
    EXPECT_EQ(rowsOf(db), QStringList{QStringLiteral("WELCOME.rtf=Their welcome")});
    // The file stays because the surviving row names it.
    EXPECT_TRUE(QFile::exists(welcome));
    EXPECT_TRUE(oprecord::pending(dataFolder()).isEmpty());
    // Removed so the disk-full case starts with no WELCOME.rtf.
    ASSERT_TRUE(QFile::remove(welcome));
  }

  // 16 << 20 is 16777216 bytes, a 16 MiB disk that can be filled quickly.
  testenv::SmallDisk disk(16 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  SCOPED_TRACE("the data disk full");
  // Only the data folder is on the small disk; the form folder stays in scratch.
  const QString data = testenv::makeDataFolder(disk.path() + QStringLiteral("/data"));
  dbe::Database& db = testenv::openFolder(data);
  std::unique_ptr<dbe::Cursor> files;
  auto w = catalogueOn(db, files);
  // Fills the disk after the file is made, so adding the row fails.
  const QStringList said = addWelcome(*w, [&] { ASSERT_TRUE(disk.fill()); });
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith(QStringLiteral("The form WELCOME.rtf could not be listed in the catalogue: The disk ")))
      << said[0].toStdString();
  EXPECT_TRUE(said[0].endsWith(QStringLiteral(".  Its file was removed from the folder %1: nothing was added.").arg(forms)))
      << said[0].toStdString();
  // Here the file is removed, because no row names it.
  EXPECT_FALSE(QFileInfo::exists(welcome));
  EXPECT_EQ(rowsOf(db), QStringList{});
  // No operation record is left pending in the data folder on the small disk.
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
}
