#include "core/windows/Startup.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/Login.h"
#include "core/RepairNote.h"
#include "core/windows/Patch.h"
#include "core/windows/Resume.h"
#include "core/windows/Safemode.h"
#include "core/windows/Splash.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

#include <memory>

namespace startup {
namespace {

const char* const kTitle = "Ombrex";
const char* const kOldEngine =
    "The BDE (Borland Database Engine) is older than 5.0.  This version of Ombrex requires at least BDE 5.0 or "
    "higher.  The installation program may need to be re-run.";

// QPointer turns to null when its window is deleted anywhere, so the accessors below and
// freeWindows never see a dangling pointer.
QPointer<QMainWindow> g_main;
QPointer<QWidget> g_filterPicker;
QPointer<QWidget> g_popup;
QPointer<QWidget> g_elapse;

// Stands in for the main window until it is built: an empty window that, on
// its first show, frees the splash window, registers the settings table's
// password, opens the contact and event tables and repairs the indexes.
class StandInMainWindow : public QMainWindow {
 public:
  StandInMainWindow() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kTitle));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    resize(640, 480);
    // The password is registered in the constructor, so it is already known when FormShow opens
    // the tables.
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMainWindow::showEvent(event);
    // Only the first non-spontaneous show runs FormShow; later shows, such as restoring from
    // minimised, do nothing.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    FormShow();
  }

 private:
  void FormShow() {
    // The splash's destructor resets frmSplash, so deleting it here and again in freeWindows
    // deletes null the second time.
    delete frmSplash;
    try {
      // The cursors are kept as members, so both tables stay open while the window lives; a
      // failure is reported and the window stays up.
      dbe::Database& db = dbe::Session::instance().database(globals::kAlias);
      tblContact_ = db.table(tables::kContact);
      tblContact_->open(dbe::OpenMode::Shared);
      tblEvent_ = db.table(tables::kEvent);
      tblEvent_->open(dbe::OpenMode::Shared);
      patch::PatchIndexes(*tblEvent_, *tblContact_);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }

  bool shown_ = false;
  std::unique_ptr<dbe::Cursor> tblContact_;
  std::unique_ptr<dbe::Cursor> tblEvent_;
};

QWidget* standInWindow(const char* name) {
  // A parentless dialog that is never shown; freeWindows deletes it.
  auto* w = new QDialog(nullptr);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Ends the message loop right after the watched window's first show.
class QuitAfterShow : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      // The filter removes itself, so only the first Show counts; quit is queued and runs from
      // inside the loop that exec starts.
      watched->removeEventFilter(this);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

void freeWindows() {
  // frmAbort is a plain pointer, so it is reset by hand; the QPointers become null when their
  // windows are deleted, and deleting null does nothing.
  delete frmAbort;
  frmAbort = nullptr;
  delete g_elapse.data();
  delete g_popup.data();
  delete g_filterPicker.data();
  delete g_main.data();
  delete frmSplash;
}

}  // namespace

QMainWindow* mainWindow() { return g_main; }
QWidget* filterPickerWindow() { return g_filterPicker; }
QWidget* popupWindow() { return g_popup; }
QWidget* elapseWindow() { return g_elapse; }

bool RunStartupChecks(const StartupPieces& pieces) {
  try {
    // One TfrmLogin serves both passes of the checks.
    TfrmLogin login;
    if (!login.FormCreate()) return false;
    const int version =
        pieces.engineVersion ? pieces.engineVersion() : dbe::Session::instance().version().engineVersion;
    if (!common::IsBdeVersion5(version)) {
      utility::ShowErrorBox(QString::fromLatin1(kOldEngine));
      return false;
    }
    // && short-circuits, so the contact table is checked only after the alias passes.
    return login.isOMBRXAliasOK() && login.isContactTableOK();
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

int ProgramStartup(const StartupPieces& pieces) {
  // The splash is shown and events are processed, so it paints before the slow checks start.
  frmSplash = new TfrmSplash(nullptr);
  frmSplash->show();
  ui::processMessages();

  // The user's own settings that others could have written are not used;
  // said before anything is asked (the engine's configuration says its own
  // reason where it is read).
  if (const QStringList problems = sys::userConfigProblems(); !problems.isEmpty()) {
    // Once the box closes, the splash's own filter brings the splash back, because its first show
    // already happened.
    frmSplash->hide();
    ui::messageBox(problems.join(QStringLiteral("\n\n")), QString(), ui::Icon::Warning);
  }

  if (!RunStartupChecks(pieces)) {
    // Deleting the splash also resets frmSplash through its destructor.
    delete frmSplash;
    return kStartupFailed;
  }

  // Work a crash interrupted is finished or undone before any table is used.
  FinishInterruptedWork(pieces.interruptedRoutines);
  if (pieces.finishEarlierRuns) {
    if (const QStringList said = pieces.finishEarlierRuns(); !said.isEmpty()) {
      // The null test keeps this working if the splash window has already been freed.
      if (frmSplash) frmSplash->hide();
      ui::messageBox(said.join(QStringLiteral("\n\n")), QString(), ui::Icon::Information);
    }
  }
  // Rows a rebuild of the repair program moved out of a table are named.
  if (const QString moved = repairnote::StartMessage(); !moved.isEmpty()) {
    if (frmSplash) frmSplash->hide();
    ui::messageBox(moved, QString(), ui::Icon::Information);
  }

  safemode::SafeModeBackup(pieces.freeBytes);

  QApplication::setApplicationDisplayName(QString::fromLatin1(kTitle));

  // Stays kStartupFailed when making a window or running the loop throws.
  int status = kStartupFailed;
  try {
    g_main = pieces.makeMainWindow ? pieces.makeMainWindow() : new StandInMainWindow;
    g_filterPicker = pieces.makeFilterPicker ? pieces.makeFilterPicker() : standInWindow("frmfltpick");
    g_popup = pieces.makePopup ? pieces.makePopup() : standInWindow("frmPopup");
    g_elapse = pieces.makeElapse ? pieces.makeElapse() : standInWindow("frmElapse");
    frmAbort = new TfrmAbort(nullptr);

    QuitAfterShow quitter;
    // quitter lives on the stack for the whole loop.
    if (pieces.quitAfterFirstShow) g_main->installEventFilter(&quitter);
    g_main->show();
    status = QApplication::exec();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // Runs even after an exception above, and before the windows are freed.
  if (pieces.finishAtEnd) {
    try {
      if (const QStringList said = pieces.finishAtEnd(); !said.isEmpty())
        ui::messageBox(said.join(QStringLiteral("\n\n")), QString(), ui::Icon::Information);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // Also frees the splash when the main window's first show never did.
  freeWindows();
  return status;
}

}  // namespace startup
