// The calendar screen opened from the main window: F2 and View > Calendar.
#include "../contacts/MainFixture.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Calscr.h"
#include "schedule/Picklist.h"
#include "schedule/Remind.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// Resets the shared clock after each test, so the fixed time a test sets does not carry into the
// next one.
class CalendarMainTest : public MainWindowTest {
 protected:
  void TearDown() override { common::SetClock(nullptr); }
};

}  // namespace

TEST_F(CalendarMainTest, F2AndTheViewMenuOpenTheCalendarOnToday) {
  const QDateTime now(QDate(2025, 3, 3), QTime(14, 5));   // no alarm of the delivered events is due
  common::SetClock([now] { return now; });
  auto w = start();
  int opened = 0;
  // Runs once for each opening. It checks that the screen opens on the clock's date in day view,
  // with the 14:05 slot current and its label coloured. It then rejects the screen so the modal
  // call returns and the next opening can be counted.
  auto check = [&](TfrmShowCals& cal) {
    ++opened;
    EXPECT_EQ(cal.shownDate(), now.date());
    EXPECT_EQ(cal.view(), TfrmShowCals::vDay);
    // 14:05 lies in the slot of 14:00 (57).
    EXPECT_EQ(cal.currentSlot(), cal.Edit[57]);
    EXPECT_EQ(cal.slotLabelColor(57), QColor(0, 0xFF, 0));
    cal.reject();
  };
  whenModal<TfrmShowCals>(check);
  // The F2 press goes to the active window, so the main window is made active first.
  QApplication::setActiveWindow(w.get());
  QTest::keyClick(w.get(), Qt::Key_F2);
  EXPECT_EQ(opened, 1);

  // Finds the View menu's Calendar item by its text, where & marks the mnemonic letter. A missing
  // item stops the test before trigger.
  QAction* item = nullptr;
  for (QAction* a : w->View1->actions())
    if (a->text() == "&Calendar") item = a;
  ASSERT_NE(item, nullptr);
  whenModal<TfrmShowCals>(check);
  item->trigger();
  EXPECT_EQ(opened, 2);
  quit(w);
}

// The letter file to delete must be looked up in the folder of the event contact's own database,
// not in the folder of the database that is open.
TEST_F(CalendarMainTest, AnotherDatabasesLetterIsFoundInItsOwnLetterFolder) {
  const QDateTime now(QDate(2025, 3, 3), QTime(14, 5));
  common::SetClock([now] { return now; });
  dbe::Database& db = dbe::Session::instance().database("OMBRX");
  // Each sample database its own letter folder, each holding an OFFER.TXT.
  QMap<QString, QString> folders;
  {
    // Gives every row of the database table its own folder, holding an empty OFFER.TXT, and stores
    // that folder as the row's LetterPath. This way the two same-named files can be told apart
    // afterwards.
    auto rows = db.table(tables::kDatabase);
    rows->open();
    for (rows->first(); !rows->eof(); rows->next()) {
      const QString name = text(*rows, "DB");
      const QString folder = testenv::scratchDir() + QStringLiteral("/letters-") + name;
      QDir().mkpath(folder);
      QFile f(folder + QStringLiteral("/OFFER.TXT"));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.close();
      folders[name] = folder;
      rows->edit();
      rows->fieldByName("LetterPath").setAsString(folder.toStdString());
      rows->post();
    }
  }
  // The checks below need exactly two databases: the current one and one other.
  ASSERT_EQ(folders.size(), 2);
  auto w = start();
  const QString current = globals::CurrentDB;
  // Picks whichever of the two keys is not the current database.
  const QString other = folders.firstKey() == current ? folders.lastKey() : folders.firstKey();
  // A letter to a contact of the other database, today at 9:00.
  QString recno;
  {
    auto contacts = db.table(tables::kContact);
    contacts->open();
    // Takes the Recno of the first contact that belongs to the other database; the letter event
    // below is linked to it.
    for (contacts->first(); !contacts->eof() && recno.isEmpty(); contacts->next())
      if (text(*contacts, "DB") == other) recno = text(*contacts, "Recno");
    auto events = db.table(tables::kEvent);
    events->open();
    events->append();
    events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
    // 9 * 3600000 ms is 09:00, the time of slot 37 clicked below.
    events->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600000});
    events->fieldByName("Recno").setAsString(recno.toStdString());
    events->fieldByName("Type").setAsString("LETTER");
    events->fieldByName("Summary").setAsString("OFFER.TXT");
    events->post();
  }
  ASSERT_FALSE(recno.isEmpty());
  bool edited = false;
  whenModal<TfrmShowCals>([&](TfrmShowCals& cal) {
    QTest::mouseClick(cal.Edit[37], Qt::LeftButton);
    ASSERT_EQ(cal.PickListDay->count(), 1);
    // Deleting a letter event asks two questions. Yes to the first removes the file, and No to the
    // second keeps the event row. The first box shown must name the other database's folder.
    whenModal<TfrmRemind>([&](TfrmRemind& editor) {
      edited = true;
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdYes);   // delete the letter file
      ui::testing::setNextAnswer(ui::IdNo);    // keep the row
      editor.btDelete->click();
      ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
      EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(folders[other])) << ui::testing::shownBoxes()[0].text.toStdString();
    });
    cal.PickListDayDblClick();
    cal.reject();
  });
  QApplication::setActiveWindow(w.get());
  QTest::keyClick(w.get(), Qt::Key_F2);
  EXPECT_TRUE(edited);
  // Only the other database's file is gone, while the current database's file of the same name is
  // untouched. So the path came from the contact's database.
  EXPECT_FALSE(QFile::exists(folders[other] + QStringLiteral("/OFFER.TXT")));
  EXPECT_TRUE(QFile::exists(folders[current] + QStringLiteral("/OFFER.TXT")));
  quit(w);
}
