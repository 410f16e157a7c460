// The main window on the delivered data: its first show, entering and
// leaving logical databases across restarts, tables that cannot open, the
// empty database table, the stored page, grid layout and size, and closing.
#include "contacts/Main.h"
#include "MainFixture.h"

#include "DataFolder.h"
#include "PlantedLink.h"
#include "TestEnv.h"
#include "contacts/Mainxtra.h"
#include "contacts/goodbye.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "setup/Logutil.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/IncrementalSearch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// The Recno of the FITNESS contact the window starts on. It is also the key used to go back to
// that contact.
const QString kFitnessLast = QStringLiteral("ALBRIGHT2206205032060");

QString dataFolder() { return testenv::programDir() + QStringLiteral("/data"); }

// The session's database for the delivered data folder, the same one the window opens.
dbe::Database& database() { return dbe::Session::instance().databaseAt(dataFolder().toStdString()); }

// A DATABASE.DB or SETTINGS.DB value read through a cursor of the test's own.
QString rowValue(const char* table, const QString& key, const char* field) {
  // The main table password is added before the open. An empty key reads the row the cursor opens
  // on, and a key with no row gives "<no row>".
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  auto c = database().table(table);
  c->open();
  if (!key.isEmpty() && !c->findKey({dbe::Value(key.toStdString())})) return QStringLiteral("<no row>");
  return QString::fromStdString(c->fieldByName(field).asString());
}


// Only Always and Never are set, with Sometimes off and 0 days. Always on makes the exit dialog
// show on close.
void writeExitOptions(bool always, bool never) { ExitOptions{always, never, false, 0}.write(utility::SettingsFilePath()); }


using MainWindow = MainWindowTest;

TEST_F(MainWindow, StartsOnTheLastUsedDatabaseWithItsContactEventsCategoriesAndUserTabs) {
  // Ntimes is read before start, so the one entry the start makes can be seen.
  const int ntimes = rowValue("DATABASE.DB", "FITNESS", "Ntimes").toInt();
  auto w = start();
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Fitness"));
  EXPECT_EQ(w->pnlIndex->text(), QStringLiteral("LastFirst"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), kFitnessLast);
  EXPECT_EQ(w->edLast->text(), QStringLiteral("Albright"));
  EXPECT_EQ(w->edCity->text(), QStringLiteral("Columbus"));
  EXPECT_EQ(rowValue("DATABASE.DB", "FITNESS", "Ntimes").toInt(), ntimes + 1);

  // Only this database's contacts, and this contact's events in the grid.
  w->tblContact->first();
  // do/while checks the current row before next(). The loop stops when next() returns false.
  do EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));
  while (w->tblContact->next());
  EXPECT_TRUE(w->gotoRecno(kFitnessLast, true));
  // Only this contact's six events are in the grid. Completed is titled "Done?".
  EXPECT_EQ(w->wwDBGrid1->model()->rowCount(), 6);
  EXPECT_EQ(w->wwDBGrid1->columnField(0), QStringLiteral("EventDate"));
  EXPECT_EQ(w->wwDBGrid1->columnTitle(QStringLiteral("Completed")), QStringLiteral("Done?"));

  // Category boxes: one per named category, checked from the contact's codes.
  w->Notebook1->setCurrentIndex(TfrmMain::pgCategory);
  // One code is shown per named category. The box text is "code - name", and edCategory's "AC"
  // checks the first and third boxes.
  EXPECT_EQ(mainxtra::ShownCategoryCodes.size(), 32);
  EXPECT_EQ(w->CheckBox[0]->text(), QStringLiteral("A - Member"));
  EXPECT_TRUE(w->CheckBox[0]->isChecked());
  EXPECT_FALSE(w->CheckBox[1]->isChecked());
  EXPECT_TRUE(w->CheckBox[2]->isChecked());
  EXPECT_EQ(w->edCategory->text(), QStringLiteral("AC"));

  // User tabs with the database's captions, slots and the birthday's age.
  EXPECT_EQ(w->Notebook1->tabText(TfrmMain::pgUser1), QStringLiteral("Membership"));
  EXPECT_EQ(w->Notebook1->tabText(TfrmMain::pgUser3), QStringLiteral("Dues and visits"));
  EXPECT_EQ(w->lblSlot[0]->text(), QStringLiteral("Membership type"));
  EXPECT_EQ(w->dbeUser[0]->text(), QStringLiteral("Individual"));
  EXPECT_FALSE(w->lblAge[0]->isHidden());
  EXPECT_TRUE(w->lblAge[1]->isHidden());
  // The expected age comes from the same AgeInYears helper the window uses.
  EXPECT_EQ(w->lblAge[0]->text().toInt(), utility::AgeInYears(QDate(1968, 7, 26)));
  EXPECT_EQ(w->lblCityState->text(), QStringLiteral("City/State:"));
  EXPECT_EQ(w->btMark->text(), QStringLiteral("Unmark"));   // Alt+U is the Setup menu's

  // View > Calendar opens the calendar screen; F12 shows the second bank.
  bool calendar = false;
  // The callback records whether the modal that opens is the calendar and rejects it.
  whenModal<QDialog>([&calendar](QDialog& d) {
    calendar = d.windowTitle() == QStringLiteral("Calendar");
    d.reject();
  });
  for (QAction* a : w->View1->actions())
    if (a->text() == QStringLiteral("&Calendar")) a->trigger();
  EXPECT_TRUE(calendar);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  // Speed button 12 swaps the button banks: the second is shown and the first hidden.
  w->speedButton(12)->click();
  EXPECT_TRUE(w->pnlBut2->isVisible());
  EXPECT_FALSE(w->pnlBut1->isVisible());
  quit(w);
}

TEST_F(MainWindow, RestartReturnsToTheDatabaseContactAndIndexItWasLeftIn) {
  dbe::IndexDef byCompany;
  byCompany.name = "ByCompany";
  byCompany.fields = {"DB", "Company"};
  byCompany.caseInsensitive = true;
  // A second, case-insensitive index on DB and Company, so the index the window is left on differs
  // from LastFirst.
  database().addIndex("CONTACT.DB", byCompany);

  QString recno;
  {
    auto w = start();
    // Leaving runs before CurrentDB changes and entering after, so each call stamps its own
    // DATABASE.DB row.
    logutil::LeaveDatabase(globals::CurrentDB);
    globals::CurrentDB = QStringLiteral("LEADS");
    logutil::EnterDatabase(globals::CurrentDB);
    w->switchDatabase(QStringLiteral("LEADS"));
    EXPECT_EQ(w->Notebook1->tabText(TfrmMain::pgUser1), QStringLiteral("Lead info"));
    w->tblContact->setIndexName("ByCompany");
    // The window is told of the new index before moving, so the index and the contact are what
    // quit stores.
    w->ChangeContactIndexAndBookmarks();
    w->tblContact->first();
    w->tblContact->next();
    w->tblContact->next();
    recno = text(*w->tblContact, "Recno");
    EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("LEADS"));
    quit(w);
  }
  // Quitting stores LEADS as LastDB in SETTINGS.DB.
  EXPECT_EQ(rowValue("SETTINGS.DB", QString(), "LastDB"), QStringLiteral("LEADS"));
  const int ntimes = rowValue("DATABASE.DB", "LEADS", "Ntimes").toInt();
  {
    auto w = start();
    EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
    EXPECT_EQ(text(*w->tblContact, "Recno"), recno);
    EXPECT_EQ(QString::fromStdString(w->tblContact->indexName()), QStringLiteral("ByCompany"));
    EXPECT_EQ(w->pnlIndex->text(), QStringLiteral("ByCompany"));
    EXPECT_EQ(rowValue("DATABASE.DB", "LEADS", "Ntimes").toInt(), ntimes + 1);
    quit(w);
  }
  // The index is gone: "LastFirst", and no message.
  database().deleteIndex("CONTACT.DB", "ByCompany");
  auto w = start();
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(QString::fromStdString(w->tblContact->indexName()), QStringLiteral("LastFirst"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), recno);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  quit(w);
}

// Another program holding a table exclusively, in a child process.
class Holder {
 public:
  // A failed pipe leaves pid_ at -1 and held_ false, so held() reports false and the destructor
  // kills nothing.
  Holder(const QString& folder, const char* table) {
    int p[2];
    if (::pipe(p) != 0) return;
    pid_ = ::fork();
    // The child takes the exclusive table lock and reports '1', or '0' if it threw, then waits in
    // pause() so the lock stays taken.
    if (pid_ == 0) {
      ::close(p[0]);
      char ok = '1';
      try {
        dbe::LockManager::forFolder(folder.toStdString()).acquireTable(table, true);
      } catch (...) {
        ok = '0';
      }
      if (::write(p[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(p[1]);
    char c = 0;
    // The parent blocks on the byte, so the lock is known to be taken, or refused, before the
    // constructor returns.
    held_ = ::read(p[0], &c, 1) == 1 && c == '1';
    ::close(p[0]);
  }
  ~Holder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST_F(MainWindow, ATableThatCannotOpenIsNamedAndTheWindowClosesWithoutTheExitDialog) {
  writeExitOptions(true, false);   // the dialog would show on a normal exit
  // The tables are tried one at a time for each way of failing. The message must name whichever
  // one fails.
  const char* order[] = {"EVENT.DB", "DATABASE.DB", "CONTACT.DB", "SETTINGS.DB", "EXCHANGE.DB"};
  // 0: held by another program, 1: damaged, 2: another member's link at its
  // journal (the engine's reason follows the message: the file is not damaged).
  for (int damaged = 0; damaged < 3; ++damaged) {
    // Planted links are skipped where PlantedLink says they cannot be made.
    if (damaged == 2 && !testenv::PlantedLink::othersCanBePlanted()) continue;
    for (const char* table : order) {
      SCOPED_TRACE(std::string(table) + (damaged == 2 ? " linked journal" : damaged ? " damaged" : " locked"));
      const QString file = dataFolder() + QLatin1Char('/') + QLatin1String(table);
      std::unique_ptr<Holder> holder;
      std::unique_ptr<testenv::PlantedLink> link;
      if (damaged == 2) {
        link = std::make_unique<testenv::PlantedLink>(file + QStringLiteral("-journal"), testenv::LinkTo::AFile);
        ASSERT_TRUE(link->ok());
      } else if (damaged) {
        QFile::remove(file + ".bak");
        ASSERT_TRUE(QFile::copy(file, file + ".bak"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
      } else {
        holder = std::make_unique<Holder>(dataFolder(), table);
        ASSERT_TRUE(holder->held());
      }
      ui::testing::clearShownBoxes();
      // Answers the single fatal-error box. The exit dialog must not show, although the options
      // would show it on a normal exit.
      ui::testing::setNextAnswer(ui::IdOk);
      auto w = start();
      // The short wait lets queued events run, so any second box would be counted.
      QTest::qWait(20);
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      const QString text = ui::testing::shownBoxes()[0].text;
      EXPECT_TRUE(text.startsWith(QStringLiteral("Fatal error occurred in opening up the %1 database.  Try running the "
                                                 "repair program or going to a backup.\n\n")
                                      .arg(QLatin1String(table))))
          << text.toStdString();
      if (damaged == 2) {
        EXPECT_TRUE(text.contains(file + QStringLiteral("-journal is a link"))) << text.toStdString();
      } else if (damaged) {
        EXPECT_TRUE(text.contains(QStringLiteral("is not a usable table file"))) << text.toStdString();
      }
      EXPECT_TRUE(w->tableOpenFailed);
      EXPECT_TRUE(MainWindowOpenFailed());
      EXPECT_FALSE(w->isVisible());
      // Tables after the one that failed stay closed.
      const dbe::Cursor* cursors[] = {w->tblEventAlarm.get(), w->tblDatabase.get(), w->tblContact.get(),
                                      w->tblEvent2.get(),     w->tblEvent.get(),    w->tblSettings.get(),
                                      w->tblExchange.get()};
      bool after = false;
      for (const dbe::Cursor* c : cursors) {
        if (c->tableName() == table) after = true;
        if (after) {
          EXPECT_FALSE(c->isOpen()) << c->tableName();
        }
      }
      // The window is destroyed before the files are restored, so its cursors are gone first.
      w.reset();
      if (link) {
        ASSERT_TRUE(QFile::remove(file + QStringLiteral("-journal")));
      }
      if (damaged == 1) {
        QFile::remove(file);
        ASSERT_TRUE(QFile::rename(file + ".bak", file));
      }
    }
  }
}

TEST_F(MainWindow, WithoutLogicalDatabasesOnlyTheFileMenuNewDatabaseAndExitStayEnabled) {
  // DATABASE.DB is emptied before start, so there is no logical database to enter.
  database().emptyTable("DATABASE.DB");
  auto w = start();
  EXPECT_FALSE(w->tableOpenFailed);
  EXPECT_TRUE(w->isVisible());
  for (QWidget* c : std::initializer_list<QWidget*>{w->edCompany, w->Nav1, w->btSave, w->btClose, w->Notebook1,
                                                    w->wwDBGrid1, w->incSearch, w->speedButton(1)})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_TRUE(w->FileMenu->menuAction()->isEnabled());
  EXPECT_TRUE(w->NewDB->isEnabled());
  EXPECT_TRUE(w->ExitItem->isEnabled());
  EXPECT_FALSE(w->OpenDB->isEnabled());
  EXPECT_FALSE(w->Edit1->menuAction()->isEnabled());
  EXPECT_FALSE(w->NextRecord1->isEnabled());
  // Nothing to leave: LastDB keeps its value.
  quit(w);
  // No database was entered, so quitting leaves FITNESS in LastDB.
  EXPECT_EQ(rowValue("SETTINGS.DB", QString(), "LastDB"), QStringLiteral("FITNESS"));
}

TEST_F(MainWindow, PageGridLayoutAndSizeAreKeptAndControlsScale) {
  {
    auto w = start();
    w->Notebook1->setCurrentIndex(TfrmMain::pgEvents);
    // The page, a column move, a column width and the size are set, to be checked after a restart.
    ASSERT_TRUE(w->wwDBGrid1->setColumnPosition(QStringLiteral("Summary"), 1));
    ASSERT_TRUE(w->wwDBGrid1->setColumnWidth(QStringLiteral("Where"), 22));
    w->resize(900, 700);
    QTest::qWait(20);
    quit(w);
  }
  auto w = start();
  EXPECT_EQ(w->Notebook1->currentIndex(), TfrmMain::pgEvents);
  EXPECT_EQ(w->wwDBGrid1->columnPosition(QStringLiteral("Summary")), 1);
  EXPECT_EQ(w->wwDBGrid1->columnWidth(QStringLiteral("Where")), 22);
  EXPECT_EQ(w->size(), QSize(900, 700));

  // Controls follow the client area; the window stops at 512 x 384.
  const double sx = w->centralWidget()->width() / 639.0;
  EXPECT_NEAR(w->edCompany->width(), 252 * sx, 2.0);
  EXPECT_NEAR(w->Notebook1->width(), w->centralWidget()->width(), 1.0);
  // A smaller size is requested. The window must stay at least 512 × 384.
  w->resize(300, 200);
  QTest::qWait(20);
  EXPECT_GE(w->width(), 512);
  EXPECT_GE(w->height(), 384);
  w->resize(639, 600);
  w->resize(900, 700);
  QTest::qWait(20);
  // After shrinking and growing back, the width matches within 2 px, so repeated resizes do not
  // add up rounding.
  EXPECT_NEAR(w->edCompany->width(), 252 * sx, 2.0);   // no drift
  quit(w);
}

TEST_F(MainWindow, ExitDialogCancelKeepsEverythingAndExitWithBackupNamesAMissingProgram) {
  writeExitOptions(true, false);
  auto w = start();
  // The grid layout is read before closing, to check that Cancel does not store it.
  const QString layout = rowValue("SETTINGS.DB", QString(), "GridLookup");
  w->Notebook1->setCurrentIndex(TfrmMain::pgPhone);
  // PageIndex is erased, so a write on Cancel would make it reappear.
  sys::WinIniFile(utility::SettingsFilePath()).eraseKey(QStringLiteral("Main"), QStringLiteral("PageIndex"));
  // The delivered settings hold no backup date: the dialog says there was none.
  QString lastBackup;
  whenModal<TfrmGoodbye>([&](TfrmGoodbye& d) {
    lastBackup = d.lblDays->text();
    d.btCancel->click();
  });
  // The close goes through the exit dialog. Cancel keeps the window shown and its tables open, and
  // writes nothing.
  w->close();
  EXPECT_EQ(lastBackup, QStringLiteral("NEVER"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->tblContact->isOpen());
  EXPECT_TRUE(w->tblSettings->isOpen());
  EXPECT_EQ(rowValue("SETTINGS.DB", QString(), "GridLookup"), layout);
  EXPECT_FALSE(sys::WinIniFile(utility::SettingsFilePath()).valueExists(QStringLiteral("Main"), QStringLiteral("PageIndex")));

  const QString path = sys::companionPath(QStringLiteral("obbackup"));   // beside the executable
  ui::testing::setNextAnswer(ui::IdOk);
  // Choosing backup sets backupOnExit and closes the tables. It stores the page, and the only box
  // names the missing companion program.
  whenModal<TfrmGoodbye>([](TfrmGoodbye& d) { d.btBackup->click(); });
  w->close();
  EXPECT_TRUE(w->backupOnExit);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("The Ombrex backup program %1 cannot be located.").arg(path));
  EXPECT_FALSE(w->tblContact->isOpen());
  EXPECT_EQ(sys::WinIniFile(utility::SettingsFilePath()).readInteger(QStringLiteral("Main"), QStringLiteral("PageIndex"), -1),
            TfrmMain::pgPhone);
  EXPECT_EQ(rowValue("SETTINGS.DB", QString(), "LastDB"), QStringLiteral("FITNESS"));
}

TEST_F(MainWindow, CategoryBoxesAndUserPagesFollowTheDatabaseRow) {
  auto w = start();
  // The database row is put into edit once if it is browsing. Later sets go into the same unposted
  // edit.
  auto set = [&](const std::string& field, const QString& value) {
    dbe::Cursor& db = *w->tblDatabase;
    if (db.state() == dbe::State::Browse) db.edit();
    db.fieldByName(field).setAsString(value.toStdString());
  };
  struct Case {
    const char* what;
    QList<int> named;   // categories with a name
    int width;
    QString codes;
  };
  // Codes follow the named categories in order, with category 27 as "0". The first box's width
  // depends on how many are named: 128 for three, 218 for seven, 188 for fourteen, all times the
  // client scale.
  const Case cases[] = {{"none", {}, 0, QString()},
                        {"1, 2 and 27", {1, 2, 27}, 128, QStringLiteral("AB0")},
                        {"seven", {1, 2, 3, 4, 5, 6, 7}, 218, QStringLiteral("ABCDEFG")},
                        {"fourteen", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 188, QStringLiteral("ABCDEFGHIJKLMN")}};
  w->Notebook1->setCurrentIndex(TfrmMain::pgCategory);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All 32 names are rewritten in each case, so boxes named in an earlier case do not carry
    // over.
    for (int n = 1; n <= 32; ++n) set("Cat" + std::to_string(n), c.named.contains(n) ? QStringLiteral("Name%1").arg(n) : QString());
    mainxtra::ShowCategoryBoxes();
    EXPECT_EQ(mainxtra::ShownCategoryCodes, c.codes);
    // The "no categories" label shows only when no category is named.
    EXPECT_EQ(w->lblNoCategories->isHidden(), !c.named.isEmpty());
    int shown = 0;
    for (QCheckBox* b : w->CheckBox) shown += b->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, c.named.size());
    const double sx = w->centralWidget()->width() / 639.0;
    if (!c.named.isEmpty()) {
      EXPECT_NEAR(w->CheckBox[c.named[0] - 1]->width(), c.width * sx, 1.0);
    }
  }
  EXPECT_EQ(w->CheckBox[26]->text(), QStringLiteral("0"));

  // Slots: the third page emptied, the second unnamed, one field twice.
  for (int s = 21; s <= 30; ++s) set("FldSlot" + std::to_string(s), QStringLiteral("0"));
  set("PageName2", QString());
  set("FldSlot2", QStringLiteral("5"));   // User5 in slot 2 and slot 5
  set("User3", QString());               // User3's label cleared
  mainxtra::LayOutUserPages();
  EXPECT_FALSE(w->Notebook1->isTabVisible(TfrmMain::pgUser3));
  EXPECT_FALSE(w->menUserPg3->isVisible());
  // A blank page name falls back to "UserTab2" on both the tab and the menu.
  EXPECT_EQ(w->Notebook1->tabText(TfrmMain::pgUser2), QStringLiteral("UserTab2"));
  EXPECT_EQ(w->menUserPg2->text(), QStringLiteral("UserTab2"));
  EXPECT_FALSE(w->lblSlot[1]->isHidden());
  EXPECT_FALSE(w->lblSlot[4]->isHidden());
  // User5 is placed in both slot 2 and slot 5. Both labels show, and the edit sits at slot 5's
  // row.
  EXPECT_EQ(w->dbeUser[4]->geometry().top(), w->lblSlot[4]->geometry().top());   // at the later slot
  // Clearing User3's label hides slot 3's label and its edit.
  EXPECT_TRUE(w->dbeUser[2]->isHidden());
  EXPECT_TRUE(w->lblSlot[2]->isHidden());
  // Cancel discards all the edits to the database row.
  w->tblDatabase->cancel();
  quit(w);
}

// Entering or leaving a name without a DATABASE.DB row writes no other row.
TEST(LogicalDatabaseState, ANameWithoutARowStampsNoOtherRow) {
  // A fresh data folder, opened through cursors of the test's own with no window.
  ASSERT_FALSE(testenv::makeDataFolder().isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = database();
  auto databases = db.table("DATABASE.DB");
  auto contacts = db.table("CONTACT.DB");
  auto settings = db.table("SETTINGS.DB");
  for (auto* c : {databases.get(), contacts.get(), settings.get()}) c->open();
  contacts->setIndexName("LastFirst");
  logutil::DatabaseCursors cursors{databases.get(), contacts.get(), settings.get(), {}};

  databases->first();   // stands on FITNESS
  // The FITNESS row's stamps are taken before, so any write by the GONE calls would change this
  // text.
  const QString before = text(*databases, "Ntimes") + text(*databases, "IndexName") + text(*databases, "LastRecno") +
                         text(*databases, "DateLastLogin");
  logutil::EnterDatabase(cursors, QStringLiteral("GONE"));
  logutil::LeaveDatabase(cursors, QStringLiteral("GONE"));
  databases->first();
  // refresh rereads the row from the table, not from the cursor's buffer.
  databases->refresh();
  EXPECT_EQ(text(*databases, "Ntimes") + text(*databases, "IndexName") + text(*databases, "LastRecno") +
                text(*databases, "DateLastLogin"),
            before);
  // The contacts index is also left alone for a name with no row.
  EXPECT_EQ(QString::fromStdString(contacts->indexName()), QStringLiteral("LastFirst"));

  // Entering twice without leaving counts two entries.
  const int ntimes = text(*databases, "Ntimes").toInt();
  logutil::EnterDatabase(cursors, QStringLiteral("FITNESS"));
  logutil::EnterDatabase(cursors, QStringLiteral("FITNESS"));
  // Each entry adds one to Ntimes even when the same database is entered twice.
  EXPECT_EQ(text(*databases, "Ntimes").toInt(), ntimes + 2);
}

}  // namespace
