// The history window opened from the main window: F4 on the current contact,
// going to a contact of another database, the event editor, and the main
// window as it is left.
#include "../contacts/MainFixture.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "platform/ui/MessageBox.h"
#include "schedule/History.h"
#include "schedule/Remind.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

namespace {

class HistoryMainTest : public MainWindowTest {};

TEST_F(HistoryMainTest, F4OpensTheHistoryAndGotoContactSwitchesBackWhenNotFound) {
  history::LastChoices() = history::Choices{};
  auto w = start();
  w->tblContact->first();
  const QString startDB = globals::CurrentDB;
  const QString other = startDB == QLatin1String("FITNESS") ? QStringLiteral("LEADS") : QStringLiteral("FITNESS");
  // An event of a contact of the other database, then that contact is gone.
  auto events = dbe::Session::instance().database("OMBRX").table(tables::kEvent);
  events->open();
  auto contacts = dbe::Session::instance().database("OMBRX").table(tables::kContact);
  contacts->open();
  contacts->setIndexName("");
  QString goneRecno;
  for (contacts->first(); !contacts->eof(); contacts->next())
    if (text(*contacts, "DB") == other) {
      goneRecno = text(*contacts, "Recno");
      break;
    }
  ASSERT_FALSE(goneRecno.isEmpty());
  events->append();
  events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(QDate(2001, 1, 1))});
  events->fieldByName("EventTime").setAsTime(dbe::Time{0});
  events->fieldByName("Recno").setAsString(goneRecno.toStdString());
  events->fieldByName("Type").setAsString("CALL");
  events->post();

  bool checked = false;
  whenModal<TfrmHistory>([&](TfrmHistory& h) {
    checked = true;
    EXPECT_EQ(h.cbWho->currentIndex(), history::whoAll);
    dbe::Cursor& all = h.pageToTable();
    // "Count events" counts the rows the page shows.
    EXPECT_EQ(h.statPanel0->text(), QStringLiteral("Count:"));
    int rows = 0;
    for (all.first(); !all.eof(); all.next()) ++rows;
    ASSERT_GT(rows, 0);
    h.btCountClick();
    EXPECT_EQ(h.statPanel0->text(), QStringLiteral("Count : %1").arg(rows));
    all.first();   // the oldest event: ours
    ASSERT_EQ(QString::fromStdString(all.fieldByName("Recno").asString()), goneRecno);
    // The lookup names the database while the contact is still there.
    ASSERT_EQ(QString::fromStdString(all.fieldByName("DB").asString()), other);
    contacts->findKey({dbe::Value(goneRecno.toStdString())});
    contacts->deleteRecord();
    ui::testing::setNextAnswer(ui::IdOk);   // the contact is not found
    h.btGotoContactClick();
    EXPECT_EQ(globals::CurrentDB, startDB);
    EXPECT_TRUE(h.isVisible());
    // "Goto event" opens the editor on the row.
    events->refresh();
    all.first();
    all.last();
    bool editor = false;
    whenModal<TfrmRemind>([&](TfrmRemind& r) {
      editor = true;
      QMetaObject::invokeMethod(&r, "reject");
    });
    h.btModifyClick();
    EXPECT_TRUE(editor);
    h.reject();
  });
  QApplication::setActiveWindow(w.get());
  QTest::keyClick(w.get(), Qt::Key_F4);
  EXPECT_TRUE(checked);
  // The main window is back on its database's contacts, without a filter of ours.
  EXPECT_EQ(globals::CurrentDB, startDB);
  EXPECT_EQ(text(*w->tblContact, "DB"), startDB);
  EXPECT_TRUE(w->tblContact->filter().empty());
  quit(w);
}

}  // namespace
