// The windows the main window opens: Quick Setup on a first start, the alarm
// window from the clock, and scheduling an event with its editor.
#include "contacts/Main.h"
#include "MainFixture.h"

#include "DataFolder.h"
#include "TestEnv.h"
#include "contacts/AlarmCheck.h"
#include "contacts/goodbye.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/windows/Newdb.h"
#include "core/windows/Opendb.h"
#include "core/Utility.h"
#include "setup/Quicky.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/data/DbGrid.h"
#include "schedule/Addevent.h"
#include "schedule/Alarm.h"
#include "schedule/Remind.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString dataFolder() { return testenv::programDir() + QStringLiteral("/data"); }

dbe::Database& database() {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().databaseAt(dataFolder().toStdString());
}



QAction* menuItem(QMenu* menu, const char* caption) {
  for (QAction* a : menu->actions())
    if (a->text() == QLatin1String(caption)) return a;
  return nullptr;
}

class MainWiring : public MainWindowTest {
 protected:
  void TearDown() override { common::SetClock(nullptr); }
};

TEST_F(MainWiring, AFirstStartShowsQuickSetupUntilItIsApplied) {
  // A standing clock on a day without events: no alarm falls due meanwhile,
  // however slowly the machine runs.
  common::SetClock([] { return QDateTime(QDate(2030, 1, 2), QTime(9, 0, 30)); });
  QFile::remove(utility::SettingsFilePath());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    bool shown = false;
    whenModal<TfrmQuick>([&](TfrmQuick& q) {
      shown = true;
      q.BtnCancel->click();
    });
    auto w = start();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(MainWindowOpenFailed());
    EXPECT_TRUE(w->tblContact->isOpen());
    w->exitDialogAllowed = false;   // its saved options would create the settings file
    quit(w);
    // Cancelled: closing did not create the settings file either.
    EXPECT_FALSE(QFile::exists(utility::SettingsFilePath()));
  }

  // "E&xit" applies the settings and rebuilds the tables under the window's
  // closed cursors; the window then opens on the rebuilt tables.
  whenModal<TfrmQuick>([](TfrmQuick& q) { q.BtnClose->click(); });
  auto w = start();
  EXPECT_FALSE(MainWindowOpenFailed());
  EXPECT_TRUE(w->tblContact->isOpen() && w->tblSettings->isOpen() && w->tblEvent2->isOpen());
  EXPECT_FALSE(w->tblContact->isEmpty());
  w->exitDialogAllowed = false;
  quit(w);
  EXPECT_TRUE(QFile::exists(utility::SettingsFilePath()));

  bool shownAgain = false;
  whenModal<TfrmQuick>([&](TfrmQuick& q) {
    shownAgain = true;
    q.BtnCancel->click();
  });
  w = start();
  QCoreApplication::processEvents();
  EXPECT_FALSE(shownAgain);
  w->exitDialogAllowed = false;
  quit(w);
}

TEST_F(MainWiring, TheClockOpensTheAlarmWindowForADueAlarmButNotWhileAContactIsEdited) {
  // A due alarm of the delivered data, and alarms switched on.
  QDateTime due;
  {
    dbe::Database& db = database();
    auto events = db.table("EVENT.DB");
    events->open();
    for (events->first(); !events->eof() && !due.isValid(); events->next()) {
      const dbe::Field& time = events->fieldByName("AlarmTime");
      if (!events->fieldByName("Alarm").asBoolean() || events->fieldByName("Completed").asBoolean() ||
          events->fieldByName("EventDate").isNull() || time.isNull() || time.asTime().ms < 60000)
        continue;
      const QTime t = QTime::fromMSecsSinceStartOfDay(time.asTime().ms);
      if (t.hour() == 23 && t.minute() == 59) continue;
      due = QDateTime(utility::dateOfDay(events->fieldByName("EventDate").asDate().day), QTime(t.hour(), t.minute()))
                .addSecs(60);
    }
    ASSERT_TRUE(due.isValid()) << "the delivered data holds an open alarm";
    auto settings = db.table("SETTINGS.DB");
    settings->open();
    settings->edit();
    settings->fieldByName("AlarmEnabled").setAsBoolean(true);
    settings->post();
  }
  // The start's own tick is not on a minute: no scan yet.
  QDateTime now = due.addSecs(-30);
  common::SetClock([&now] { return now; });
  auto w = start();

  // The next minute comes while a contact is being edited: no alarm window.
  int alarmWindows = 0;
  whenModal<TfrmAlarm>([&](TfrmAlarm& a) {
    ++alarmWindows;
    a.btClose->click();
  });
  w->tblContact->edit();
  w->alarmsReady = true;   // the edit's own switch aside, the scan asks the window
  now = due;
  w->UpdateClock();
  EXPECT_EQ(alarmWindows, 0);

  // Edit over: the next minute's tick opens it.
  w->tblContact->cancel();
  now = due.addSecs(60);
  w->UpdateClock();
  EXPECT_EQ(alarmWindows, 1);
  EXPECT_EQ(w->pnlClock->text(), ClockText(now));
  quit(w);
}

TEST_F(MainWiring, ScheduleAnEventAddsARowAndTheGridOpensItInTheEditor) {
  auto w = start();
  const QString recno = text(*w->tblContact, "Recno");
  const int before = w->tblEvent2->recordCount();

  QString editedType, editedRecno;
  whenModal<TfrmAddEvent>([&](TfrmAddEvent& add) {
    whenModal<TfrmRemind>([&](TfrmRemind& editor) {
      editedType = editor.eventType;
      editedRecno = editor.eventRecno;
      editor.btClose->click();
    });
    add.btMeeting->click();
  });
  menuItem(w->Activities1, "&Schedule an event")->trigger();
  EXPECT_EQ(editedType, QStringLiteral("MEETING"));
  EXPECT_EQ(editedRecno, recno);
  EXPECT_EQ(w->tblEvent2->recordCount(), before + 1);

  // F5 presses the same command; Cancel adds nothing.
  whenModal<TfrmAddEvent>([](TfrmAddEvent& add) { add.btCancel->click(); });
  w->speedButton(5)->click();
  EXPECT_EQ(w->tblEvent2->recordCount(), before + 1);

  // The grid row opens the editor on its key.
  bool found = false;
  for (w->tblEvent2->first(); !w->tblEvent2->eof(); w->tblEvent2->next())
    if ((found = text(*w->tblEvent2, "Type") == QLatin1String("MEETING"))) break;
  ASSERT_TRUE(found);
  editedType.clear();
  QDate editedDate;
  whenModal<TfrmRemind>([&](TfrmRemind& editor) {
    editedType = editor.eventType;
    editedDate = editor.eventDate;
    editor.btClose->click();
  });
  w->wwDBGrid1DblClick();
  EXPECT_EQ(editedType, QStringLiteral("MEETING"));
  EXPECT_EQ(editedDate, utility::dateOfDay(w->tblEvent2->fieldByName("EventDate").asDate().day));
  quit(w);
}

TEST_F(MainWiring, OpenDatabaseSwitchesToTheChosenLogicalDatabase) {
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  whenModal<TfrmSelectDatabase>([](TfrmSelectDatabase& choice) {
    ASSERT_TRUE(choice.tblDB->findKey({dbe::Value(std::string("LEADS"))}));
    choice.btOK->click();
  });
  w->OpenDB->trigger();
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Leads"));
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("LEADS"));
  w->exitDialogAllowed = false;
  quit(w);
}

TEST_F(MainWiring, NewDatabaseCreatesTheLogicalDatabaseAndSwitchesToIt) {
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<TfrmNewDB*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->edName->setText(QStringLiteral("sales1"));
    dlg->edDesc->setText(QStringLiteral("Sales leads"));
    dlg->btOK->click();
  });
  w->NewDB->trigger();
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("SALES1"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Sales1"));
  EXPECT_EQ(text(*w->tblDatabase, "DB"), QStringLiteral("SALES1"));
  // The contacts are ranged on the new, empty database.
  EXPECT_TRUE(w->tblContact->isEmpty());
  w->exitDialogAllowed = false;
  quit(w);
}

}  // namespace
