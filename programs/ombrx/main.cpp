// The main program.
//
// With OMBREX_QUIT_AFTER_SHOW set to 1 the program ends as soon as its main
// window has been shown, with the start-up's exit status: a smoke start that
// checks the program comes up on a data folder.
#include "comms/Elapse.h"
#include "contacts/Fltpick.h"
#include "contacts/Main.h"
#include "contacts/Resume.h"
#include "core/windows/Popup.h"
#include "core/windows/Startup.h"
#include "letters/Mmfields.h"
#include "letters/Mmfldlst.h"
#include "letters/OutsideEdit.h"
#include "core/InstallSet.h"
#include "core/Utility.h"
#include "platform/sys/Approval.h"
#include "platform/sys/Mail.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  // Before anything looks a name up (the libraries the application object
  // loads start the session bus through dbus-launch on PATH): the folders of
  // names in the environment are the user's own.
  sys::approval::makeEnvironmentOwn();
  ui::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ombrx"));
  // The date and time formats of the run, before the first date or time is
  // shown (the report of unfinished work below gives both).
  utility::NormalizeDateTimeFormats();
  // The attachments earlier runs handed to the mail program go.
  sys::mail::removeEarlierCopies();
  // Work a stopped program left unfinished in a data folder is finished or
  // undone before the first table of that folder is opened.
  installset::ArmRecovery(qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1);
  startup::StartupPieces pieces;
  pieces.interruptedRoutines = startup::MainProgramRoutines();
  // An outside word processor's saves an earlier run had not carried back.
  pieces.finishEarlierRuns = [] { return outsideedit::FinishEndedEdits(); };
  // Closing: the outside edits' copies nothing holds any more go; the
  // others stay for the next start.
  pieces.finishAtEnd = [] { return outsideedit::EndWatch(); };
  pieces.quitAfterFirstShow = qEnvironmentVariableIntValue("OMBREX_QUIT_AFTER_SHOW") == 1;
  TfrmMain* mainWindow = nullptr;
  pieces.makeMainWindow = [&pieces, &mainWindow] {
    mainWindow = new TfrmMain;
    // Ending by itself, the program asks nobody whether to exit.
    mainWindow->exitDialogAllowed = !pieces.quitAfterFirstShow;
    return mainWindow;
  };
  pieces.makePopup = [&mainWindow] {
    auto* w = new TfrmPopup;
    TfrmMain* main = mainWindow;
    w->databaseRow = [main] { return main ? main->tblDatabase.get() : nullptr; };
    w->settingsRow = [main] { return main ? main->tblSettings.get() : nullptr; };
    w->translate = [](const QString& text) { return mmfields::ReplaceMergeFields(text); };
    w->pickMergeField = ShowMergeFieldList;
    return w;
  };
  pieces.makeFilterPicker = [] { return new Tfrmfltpick; };
  pieces.makeElapse = [] { return new TfrmElapse; };
  const int status = startup::ProgramStartup(pieces);
  // A main window that could not open its tables ends the program as a
  // failed start.
  return status == 0 && MainWindowOpenFailed() ? startup::kStartupFailed : status;
}
