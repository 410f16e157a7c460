// Every Help button opens its window's help context; F1 opens the focused
// control's while the help file is set.
#include "core/Globals.h"
#include "core/windows/Deldb.h"
#include "core/windows/Newdb.h"
#include "core/windows/Opendb.h"
#include "core/windows/Custom.h"
#include "core/windows/Selindex.h"
#include "core/windows/Setcateg.h"
#include "core/windows/Setuser.h"
#include "core/windows/Xfercont.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/ui/Help.h"
#include "schedule/Addevent.h"
#include "schedule/Alarm.h"
#include "schedule/Grtask.h"
#include "schedule/Recur.h"
#include "schedule/Remind.h"
#include "schedule/Setalarm.h"

#include "Tables.h"
#include "TestEnv.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each test gets a fresh data folder and the CONTACT and DATABASE cursors that some windows need.
// CurrentDB is set to FITNESS, and a non-empty help file is set so that Help buttons ask for a
// context. TearDown clears the help file so that later tests start without one.
struct HelpButtons : ::testing::Test {
  void SetUp() override {
    db = &testenv::installDataFolder(QDir(testenv::scratchDir()).filePath(QStringLiteral("data")));
    contacts = testenv::openTable(*db, "CONTACT.DB");
    databases = testenv::openTable(*db, "DATABASE.DB");
    globals::CurrentDB = QStringLiteral("FITNESS");
    ui::HelpService::setHelpFile(QDir(testenv::programDir()).filePath(QStringLiteral("obwin97.hlp")));
  }
  void TearDown() override { ui::HelpService::setHelpFile(QString()); }

  dbe::Database* db = nullptr;
  // The cursors live in the fixture so they outlive every window built from them inside the cases.
  std::unique_ptr<dbe::Cursor> contacts, databases;
};

// Makes the window, clicks its Help button and gives the contexts asked for.
template <class Window>
QList<int> clickHelp(std::unique_ptr<Window> window, QPushButton* Window::*button,
                     const std::function<void(Window&)>& prepare = {}) {
  // Clearing first leaves only this click's requests in the result. prepare runs before the click,
  // so a flag such as completedMode decides the context.
  ui::testing::clearHelpRequests();
  if (prepare) prepare(*window);
  ((*window).*button)->click();
  // The window is destroyed when its unique_ptr goes out of scope on return, after the requests
  // have been read.
  return ui::testing::helpRequests();
}

}  // namespace

TEST_F(HelpButtons, EachOpensItsWindowsContext) {
  struct Case {
    const char* window;
    std::function<QList<int>()> click;
    int context;
  } cases[] = {
      {"TfrmSelectDatabase",
       [&] { return clickHelp(std::make_unique<TfrmSelectDatabase>(nullptr, db), &TfrmSelectDatabase::btHelp); }, 2800},
      {"TfrmDelDB", [&] { return clickHelp(std::make_unique<TfrmDelDB>(nullptr, db), &TfrmDelDB::btHelp); }, 2600},
      {"TfrmSelectIndex",
       [&] { return clickHelp(std::make_unique<TfrmSelectIndex>(contacts.get(), nullptr, db), &TfrmSelectIndex::btHelp); },
       5155},
      {"TfrmNewDB", [&] { return clickHelp(std::make_unique<TfrmNewDB>(*databases), &TfrmNewDB::btHelp); }, 2100},
      {"TfrmAddEvent",
       [&] { return clickHelp(std::make_unique<TfrmAddEvent>(nullptr, db), &TfrmAddEvent::btHelp); }, 5130},
      {"TfrmAddEvent completed",
       [&] {
         // A plain lambda is not a std::function, so Window could not be deduced from this
         // argument; wrapping the lambda lets all three parameters agree on TfrmAddEvent.
         return clickHelp(std::make_unique<TfrmAddEvent>(nullptr, db), &TfrmAddEvent::btHelp,
                          std::function<void(TfrmAddEvent&)>([](TfrmAddEvent& w) { w.completedMode = true; }));
       },
       5195},
      {"TfrmAlarm", [&] { return clickHelp(std::make_unique<TfrmAlarm>(), &TfrmAlarm::btHelp); }, 4100},
      {"TfrmSetAlarm", [&] { return clickHelp(std::make_unique<TfrmSetAlarm>(), &TfrmSetAlarm::HelpBtn); }, 2270},
      {"TfrmTaskGrid", [&] { return clickHelp(std::make_unique<TfrmTaskGrid>(), &TfrmTaskGrid::btHelp); }, 5115},
      {"TfrmRecur", [&] { return clickHelp(std::make_unique<TfrmRecur>(), &TfrmRecur::btHelp); }, 4330},
      {"TfrmXferContact",
       [&] { return clickHelp(std::make_unique<TfrmXferContact>(*db, *contacts), &TfrmXferContact::btHelp); }, 5166},
      {"TfrmRemind", [&] { return clickHelp(std::make_unique<TfrmRemind>(nullptr, db), &TfrmRemind::btHelp); }, 4300},
      {"TfrmSetCategory",
       [&] { return clickHelp(std::make_unique<TfrmSetCategory>(), &TfrmSetCategory::HelpBtn); }, 2205},
      {"TfrmUserStrings",
       [&] { return clickHelp<TSettingsDialog>(std::make_unique<TfrmUserStrings>(), &TSettingsDialog::btHelp); }, 2210},
      {"TfrmDates",
       [&] { return clickHelp<TSettingsDialog>(std::make_unique<TfrmDates>(), &TSettingsDialog::btHelp); }, 2215},
      {"TfrmNumeric",
       [&] { return clickHelp<TSettingsDialog>(std::make_unique<TfrmNumeric>(), &TSettingsDialog::btHelp); }, 2220},
      {"TfrmCustomPositions",
       [&] {
         return clickHelp<TSettingsDialog>(std::make_unique<TfrmCustomPositions>(), &TSettingsDialog::btHelp);
       },
       2230},
  };
  // Each click must request exactly one context, namely the window's own.
  for (const Case& c : cases) EXPECT_EQ(c.click(), QList<int>{c.context}) << c.window;

  // With the help file empty (the main window's second bank) Help shows nothing.
  ui::HelpService::setHelpFile(QString());
  // The first case is run again: with no help file the click requests nothing at all.
  EXPECT_TRUE(cases[0].click().isEmpty());
}

// The dialog is shown, activated and focused on ListBox1 so that the F1 key press reaches that
// control.
TEST_F(HelpButtons, F1InTheIndexDialogOpensItsContextWhileTheHelpFileIsSet) {
  TfrmSelectIndex dlg(contacts.get(), nullptr, db);
  dlg.show();
  dlg.activateWindow();
  dlg.ListBox1->setFocus();
  QTest::keyClick(dlg.ListBox1, Qt::Key_F1);
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{5155});

  ui::testing::clearHelpRequests();
  ui::HelpService::setHelpFile(QString());
  QTest::keyClick(dlg.ListBox1, Qt::Key_F1);
  EXPECT_TRUE(ui::testing::helpRequests().isEmpty());
}
