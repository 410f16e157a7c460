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
#include "platform/ui/MessageBox.h"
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
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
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

TEST_F(MainWiring, NewDatabaseCreatesTheLogicalDatabaseAndKeepsTheCurrentOne) {
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  const QString shown = text(*w->tblContact, "Recno");
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<TfrmNewDB*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->edName->setText(QStringLiteral("sales1"));
    dlg->edDesc->setText(QStringLiteral("Sales leads"));
    dlg->btOK->click();
  });
  w->NewDB->trigger();
  // The current database stays current, on its row and its contact.
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Fitness"));
  EXPECT_EQ(text(*w->tblDatabase, "DB"), QStringLiteral("FITNESS"));
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), shown);
  // The new database exists.
  EXPECT_TRUE(w->tblDatabase->findKey({dbe::Value(std::string("SALES1"))}));
  w->exitDialogAllowed = false;
  quit(w);
}

}  // namespace

namespace {

// Calls QObject's protected receiver count of a signal.
struct SignalPeek : QObject {
  static int receiversOf(const QObject* o, const char* signal) {
    return static_cast<const SignalPeek*>(o)->receivers(signal);
  }
};

}  // namespace

// On an empty logical database every action on the current contact says the
// contact is empty and opens nothing, whether started from its speed button,
// its function key or its menu item.
TEST_F(MainWiring, ActionsOnAnEmptyContactOnlySayItIsEmpty) {
  deleteContactsOf(QStringLiteral("FITNESS"));
  auto w = start();
  ASSERT_TRUE(w->tblContact->isEmpty());
  const QString empty = QStringLiteral("The contact record is empty.  Cannot perform requested operation.");
  struct Action {
    const char* what;
    int button;          // speed button; its function key is the same on its bank
    const char* menu;    // View (Calendar) or Activities item
  };
  const Action actions[] = {{"calendar", 2, "&Calendar"},          {"quick letter", 6, "&Write a letter"},
                            {"reports", 13, "&Reports"},            {"labels", 16, "&Labels"},
                            {"envelope", 17, "Print an en&velope"}, {"e-mail", 22, "Send an &email message"},
                            {"place a call", 3, "&Place a call"},   {"answer a call", 15, "&Answer call"},
                            {"note", 7, "&Take a note"}};
  QStringList opened;
  auto* watch = new QTimer(w.get());
  watch->setInterval(10);
  QObject::connect(watch, &QTimer::timeout, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      opened << QString::fromLatin1(m->metaObject()->className());
      m->close();
    }
  });
  watch->start();
  for (const Action& a : actions) {
    QMenu* menu = QLatin1String(a.menu) == QLatin1String("&Calendar") ? w->View1 : w->Activities1;
    const bool secondBank = a.button > 12;
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(a.what) + (way == 0 ? " button" : way == 1 ? " key" : " menu"));
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      if (way == 0) {
        w->speedButton(a.button)->click();
      } else if (way == 1) {
        QApplication::setActiveWindow(w.get());
        if (w->pnlBut2->isVisible() != secondBank) QTest::keyClick(w.get(), Qt::Key_F12);
        ASSERT_EQ(w->pnlBut2->isVisible(), secondBank);
        QTest::keyClick(w.get(), Qt::Key(Qt::Key_F1 + (a.button - 1) % 12));
      } else {
        QAction* item = menuItem(menu, a.menu);
        ASSERT_NE(item, nullptr);
        item->trigger();
      }
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, empty);
      ui::testing::clearAnswers();
    }
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
  w->exitDialogAllowed = false;
  quit(w);
}

// Every menu item, speed button and bottom button has its command: nothing
// is left without one.
TEST_F(MainWiring, EveryCommandOfTheWindowIsWired) {
  auto w = start();
  QStringList bare;
  for (QAction* bar : w->menuBar()->actions()) {
    QMenu* menu = bar->menu();
    if (!menu) continue;
    QList<QMenu*> menus{menu};
    while (!menus.isEmpty()) {
      QMenu* m = menus.takeFirst();
      for (QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
          menus << a->menu();
          continue;
        }
        if (SignalPeek::receiversOf(a, SIGNAL(triggered(bool))) + SignalPeek::receiversOf(a, SIGNAL(toggled(bool))) == 0)
          bare << m->title() + QLatin1String(" > ") + a->text();
      }
    }
  }
  for (QAction* a : w->PopupMenu1->actions())
    if (!a->isSeparator() && SignalPeek::receiversOf(a, SIGNAL(triggered(bool))) == 0) bare << a->text();
  for (int n = 1; n <= 24; ++n)
    if (SignalPeek::receiversOf(w->speedButton(n), SIGNAL(clicked(bool))) == 0)
      bare << QStringLiteral("SpeedButton%1").arg(n);
  for (QPushButton* b : {w->btSearch, w->btMark, w->btPrintForm, w->btAdd, w->btDelete, w->btSave, w->btCancel,
                         w->btClose, w->btUpdate1, w->btUpdate2})
    if (SignalPeek::receiversOf(b, SIGNAL(clicked(bool))) == 0) bare << b->text();
  for (QToolButton* b : w->sbWWW)
    if (SignalPeek::receiversOf(b, SIGNAL(clicked(bool))) == 0) bare << b->objectName();
  EXPECT_TRUE(bare.isEmpty()) << bare.join(QLatin1Char('\n')).toStdString();
  w->exitDialogAllowed = false;
  quit(w);
}
