// Every window of the main program: captions give their access key to a
// control, no Alt key is claimed twice, and a bigger window keeps the height
// of its edit boxes and buttons.
#include "contacts/Main.h"
#include "MainFixture.h"

#include "WindowChecks.h"
#include "contacts/Qcontdel.h"
#include "contacts/goodbye.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/noDBfind.h"
#include "core/windows/About.h"
#include "core/windows/Deldb.h"
#include "core/windows/Indexes.h"
#include "core/windows/Newdb.h"
#include "core/windows/Newindex.h"
#include "core/windows/Opendb.h"
#include "setup/Quicky.h"
#include "core/windows/Selindex.h"
#include "core/windows/Splash.h"
#include "core/windows/Sysinfo.h"
#include "core/windows/Xfercont.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "schedule/Addevent.h"
#include "schedule/Alarm.h"
#include "schedule/Complete.h"
#include "schedule/Getmin.h"
#include "schedule/Grtask.h"
#include "schedule/Pickdate.h"
#include "schedule/Recur.h"
#include "schedule/Setalarm.h"
#include "schedule/Snooze.h"
#include "schedule/Timebar.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Both checks pass only when their report is the empty string. The trace label is printed with any
// failure, so a finding names the window or page where it came from.
void expectSoundKeys(const QWidget* window, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(testenv::report(testenv::labelsWithoutPartner(window)), "");
  EXPECT_EQ(testenv::report(testenv::accessKeyClashes(window)), "");
}

class WindowKeys : public MainWindowTest {
 protected:
  // The table password is added to the session before the database is looked up by alias. The
  // tables opened from the returned database rely on that order.
  dbe::Database& database() {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    return dbe::Session::instance().database("OMBRX");
  }
};

}  // namespace

TEST_F(WindowKeys, TheMainWindowGivesEveryKeyOnceOnEachPageAndKeepsItsControlsHeights) {
  auto w = start();
  // Each page is made current and pending events are processed before checking, so the checks see
  // the window with that page shown and its layout settled.
  for (int page = 0; page < w->Notebook1->count(); ++page) {
    w->Notebook1->setCurrentIndex(page);
    QCoreApplication::processEvents();
    expectSoundKeys(w.get(), "page " + std::to_string(page));
  }
  // Marked, the button reads "Unmark"; Alt+U stays with the Setup menu.
  w->btMarkClick();
  // The window is checked while in the marked state. The second click restores the unmarked state,
  // so the rest of the test starts from the usual captions.
  expectSoundKeys(w.get(), "marked");
  w->btMarkClick();

  // Alt+C opens Activities rather than only moving to Cancel.
  EXPECT_EQ(w->btCancel->text(), QStringLiteral("Cancel"));
  // An empty shortcut means the Cancel button claims no key of its own, leaving Alt+C to the menu.
  EXPECT_TRUE(w->btCancel->shortcut().isEmpty());

  // The extra height goes to the notebook and its memos; the bottom panel
  // and the format buttons move down with the window's edge.
  w->Notebook1->setCurrentIndex(TfrmMain::pgAddress);
  QCoreApplication::processEvents();
  const QWidget* client = w->centralWidget();
  // These sizes are taken before the window is enlarged. The stretch check below leaves the window
  // at its larger size, and the later lines compare against these values.
  const int clientHeight = client->height(), notebook = w->Notebook1->height(), memo = w->DBMemo1->height();
  // This is the distance from the update button's bottom edge to the page's bottom edge. Keeping
  // it equal after the resize shows the button moved down with the page rather than staying put.
  const int buttonGap = w->page(TfrmMain::pgAddress)->height() - w->btUpdate1->geometry().bottom();
  EXPECT_EQ(testenv::report(testenv::singleLineControlsThatStretch(w.get(), QSize(900, 760))), "");
  const int extra = client->height() - clientHeight;
  // The test stops if the client area grew by 100 pixels or less, because the equalities below
  // would then prove little.
  ASSERT_GT(extra, 100);
  EXPECT_EQ(w->Notebook1->height(), notebook + extra);
  EXPECT_EQ(w->DBMemo1->height(), memo + extra);
  EXPECT_EQ(w->page(TfrmMain::pgAddress)->height() - w->btUpdate1->geometry().bottom(), buttonGap);
  // A widget's geometry().bottom() is its top plus its height minus one. A panel flush with the
  // client area's lower edge therefore reads as client height minus 1.
  EXPECT_EQ(w->pnlBottom->geometry().bottom(), client->height() - 1);
  EXPECT_GT(w->edCompany->width(), 252);   // widths still follow the window
  quit(w);
}

TEST_F(WindowKeys, EveryDialogGivesEveryKeyOnceAndKeepsItsControlsHeights) {
  // The dialogs read the current database name from this global, so it is set before any window is
  // built.
  globals::CurrentDB = QStringLiteral("FITNESS");
  dbe::Database& db = database();
  auto contacts = db.table("CONTACT.DB");
  contacts->open();
  auto databases = db.table("DATABASE.DB");
  databases->open();
  auto settings = db.table("SETTINGS.DB");
  settings->open();

  // Each entry builds its window only when called, so the dialogs are created one at a time in the
  // loop. The entries that capture with [&] use the database and the tables opened above by
  // reference.
  const std::pair<const char*, std::function<QWidget*()>> windows[] = {
      {"goodbye", [] { return new TfrmGoodbye; }},
      {"delete contact", [] { return new TfrmDeleteContact(QStringLiteral("Megan Albright")); }},
      {"abort", [] { return new TfrmAbort; }},
      {"time popup", [] { return new TfrmTimePopup; }},
      {"add event", [] { return new TfrmAddEvent; }},
      {"recurrence", [] { return new TfrmRecur; }},
      {"planning grid", [] { return new TfrmTaskGrid; }},
      {"alarms",
       [] {
         // The answer is queued before construction, so the message box raised while the alarm
         // window is built returns at once instead of waiting for a click.
         ui::testing::setNextAnswer(ui::IdOk);   // none set for today
         return new TfrmAlarm;
       }},
      {"alarm settings", [] { return new TfrmSetAlarm; }},
      {"minutes", [] { return new TfrmGetMinutes; }},
      {"date picker", [] { return new TfrmPickDate; }},
      {"snooze", [] { return new TfrmSnooze; }},
      {"complete", [] { return new TfrmCompleteAction; }},
      {"database not found", [] { return new TfrmDBNotFound; }},
      {"login", [] { return new TfrmLogin; }},
      {"transfer", [&] { return new TfrmXferContact(db, *contacts); }},
      {"select index", [&] { return new TfrmSelectIndex(contacts.get()); }},
      {"select database", [] { return new TfrmSelectDatabase; }},
      {"new index", [&] { return new TfrmNewIndex(nullptr, nullptr, databases.get()); }},
      {"system information", [] { return new TfrmSysInfo; }},
      {"delete database", [] { return new TfrmDelDB; }},
      {"new database", [&] { return new TfrmNewDB(*databases); }},
      {"about", [] { return new TfrmAbout; }},
      {"splash", [] { return new TfrmSplash; }},
      {"indexes", [] { return new TfrmIndex; }},
      {"quick setup", [&] { return new TfrmQuick(*settings); }},
  };
  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    // The unique_ptr owns the window, so each dialog is destroyed at the end of its iteration,
    // before the next one is made.
    std::unique_ptr<QWidget> w(make());
    w->show();
    QCoreApplication::processEvents();
    expectSoundKeys(w.get(), name);
    // Pages of a notebook one after the other.
    for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
      for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QCoreApplication::processEvents();
        expectSoundKeys(w.get(), std::string(name) + " page " + std::to_string(page));
      }
    }
    // The window is grown by 200 pixels in each direction from its shown size. Any single-line
    // control that changes height shows up in the report.
    EXPECT_EQ(testenv::report(testenv::singleLineControlsThatStretch(w.get(), w->size() + QSize(200, 200))), "");
    w->hide();
  }
}
