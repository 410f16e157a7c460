// Logical databases, indexes and transfer driven from the main window:
// File > Delete Database, Setup > Indexes, Query > Sort by with the
// incremental search, and the Transfer button.
#include "contacts/Main.h"
#include "MainFixture.h"

#include "TestEnv.h"
#include "core/Globals.h"
#include "core/windows/Deldb.h"
#include "core/windows/Indexes.h"
#include "core/windows/Newindex.h"
#include "core/windows/Opendb.h"
#include "core/windows/Selindex.h"
#include "core/windows/Xfercont.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/IncrementalSearch.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Each call first adds the main table password to the shared session and then returns the database
// at the program's data directory, so every helper below goes through that session and none keeps
// a reference of its own.
dbe::Database& database() {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().databaseAt((testenv::programDir() + QStringLiteral("/data")).toStdString());
}

// Contacts of CONTACT.DB per logical database, read through a cursor of the test's own.
std::map<QString, int> contactsPerDatabase() {
  // Keys are the DB field values. A database with no contacts gets no entry, so an empty map means
  // CONTACT.DB holds no contacts at all.
  std::map<QString, int> n;
  auto c = database().table("CONTACT.DB");
  c->open();
  // isEmpty is checked before eof so that an empty table ends the loop at once and yields an empty
  // map.
  for (c->first(); !c->isEmpty() && !c->eof(); c->next()) ++n[text(*c, "DB")];
  return n;
}

// Finds the contact by its key value in a fresh cursor. It returns an empty string when the key is
// not found, so a removed contact can be told apart from one that only changed database.
QString contactDB(const QString& recno) {
  auto c = database().table("CONTACT.DB");
  c->open();
  return c->findKey({dbe::Value(recno.toStdString())}) ? text(*c, "DB") : QString();
}

// The rows of the main window's contact cursor, first to last: `field` of each.
QStringList walk(dbe::Cursor& contacts, const char* field) {
  QStringList out;
  for (contacts.first(); !contacts.isEmpty() && !contacts.eof(); contacts.next()) out << text(contacts, field);
  return out;
}

// The caption must match exactly, including the ampersand, as in "&Indexes". A missing caption
// gives nullptr.
QAction* menuItem(QMenu* menu, const char* caption) {
  for (QAction* a : menu->actions())
    if (a->text() == QLatin1String(caption)) return a;
  return nullptr;
}

void selectEntry(QListWidget* list, const char* entry) {
  const auto found = list->findItems(QLatin1String(entry), Qt::MatchExactly);
  // This ASSERT leaves only this helper, not the calling test, but the failure is still recorded.
  ASSERT_EQ(found.size(), 1) << entry;
  list->setCurrentItem(found[0]);
}

class MainDatabases : public MainWindowTest {
 protected:
  // File > Delete Database on `name`, chosen in the select window and confirmed.
  void deleteFromMenu(TfrmMain& w, const char* name) {
    bool ran = false;
    whenModal<TfrmDelDB>([&ran, name](TfrmDelDB& dlg) {
      whenModal<TfrmSelectDatabase>([name](TfrmSelectDatabase& select) {
        // Positions the select window's table on the named database so that OK picks it.
        ASSERT_TRUE(select.tblDB->findKey({dbe::Value(std::string(name))}));
        select.btOK->click();
      });
      dlg.btSelect->click();
      EXPECT_EQ(dlg.Panel1->text(), QLatin1String(name));
      // Answers the confirmation box that btDelete raises.
      ui::testing::setNextAnswer(ui::IdYes);
      dlg.btDelete->click();   // closes the dialog when done
      ran = true;
    });
    w.DelDB->trigger();
    EXPECT_TRUE(ran);
  }
};

// ---- File > Delete Database -------------------------------------------------------------------

TEST_F(MainDatabases, DeletingAnotherDatabaseKeepsTheCurrentOneThenDeletingTheLastDisablesTheWindow) {
  // Counted before start so that later counts can be compared with the data the window first
  // opened on.
  const auto before = contactsPerDatabase();
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  // Kept to check that deleting another database does not move the shown contact.
  const QString shown = text(*w->tblContact, "Recno");

  deleteFromMenu(*w, "LEADS");
  // Only FITNESS is left, with its count unchanged, so the LEADS contacts went with the LEADS
  // database.
  EXPECT_EQ(contactsPerDatabase(), (std::map<QString, int>{{QStringLiteral("FITNESS"), before.at("FITNESS")}}));
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Fitness"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), shown);
  EXPECT_EQ(w->tblContact->recordCount(), before.at("FITNESS"));
  // speedButton(14) is the button that opens the transfer dialog in the transfer tests below.
  EXPECT_TRUE(w->OpenDB->isEnabled() && w->speedButton(14)->isEnabled());

  // The last one: only File, New Database and Exit are left.
  deleteFromMenu(*w, "FITNESS");
  EXPECT_TRUE(contactsPerDatabase().empty());
  EXPECT_TRUE(w->tblContact->isEmpty());
  // Each control is named in the failure message so that the one still enabled can be found.
  for (QWidget* c : std::initializer_list<QWidget*>{w->edCompany, w->Nav1, w->btAdd, w->Notebook1, w->wwDBGrid1,
                                                    w->incSearch, w->speedButton(1), w->speedButton(14)})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_TRUE(w->FileMenu->menuAction()->isEnabled());
  EXPECT_TRUE(w->NewDB->isEnabled());
  EXPECT_TRUE(w->ExitItem->isEnabled());
  for (QAction* a : {w->OpenDB, w->DelDB, w->S1, w->NextRecord1}) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(w->Setup1->menuAction()->isEnabled());
  quit(w);
}

TEST_F(MainDatabases, DeletingTheLastDatabaseEmptiesTheDatabasePanel) {
  auto w = start();
  deleteFromMenu(*w, "LEADS");
  deleteFromMenu(*w, "FITNESS");
  // With no database left, the panel that showed "Fitness" is cleared to an empty string.
  EXPECT_EQ(w->pnlDB->text(), QString());
  quit(w);
}

TEST_F(MainDatabases, DeletingTheCurrentDatabaseSwitchesToTheOtherOne) {
  const auto before = contactsPerDatabase();
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));

  deleteFromMenu(*w, "FITNESS");
  EXPECT_EQ(contactsPerDatabase(), (std::map<QString, int>{{QStringLiteral("LEADS"), before.at("LEADS")}}));
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Leads"));
  EXPECT_EQ(text(*w->tblDatabase, "DB"), QStringLiteral("LEADS"));
  // The record count plus the filtered count below show that every row now shown has a DB value
  // containing LEADS.
  EXPECT_EQ(w->tblContact->recordCount(), before.at("LEADS"));
  EXPECT_EQ(walk(*w->tblContact, "DB").filter(QStringLiteral("LEADS")).size(), before.at("LEADS"));
  // The event grid follows the contact now shown.
  w->tblContact->first();
  const QString recno = text(*w->tblContact, "Recno");
  // If the contact has no events, the loop checks nothing.
  for (const QString& r : walk(*w->tblEvent2, "Recno")) EXPECT_EQ(r, recno);
  EXPECT_TRUE(w->OpenDB->isEnabled());
  quit(w);
}

// Another program deletes the database this one works in: a new contact
// is not written into it; the window says so and moves to another database
// first, taking the contact being typed along.
TEST_F(MainDatabases, ACopyWhoseDatabaseAnotherProgramDeletedMovesBeforeItWrites) {
  const auto before = contactsPerDatabase();
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  w->btAdd->click();
  ASSERT_EQ(w->tblContact->state(), dbe::State::Insert);
  QTest::keyClicks(w->edLast, QStringLiteral("Newcomer"));
  deldb::Outcome out;
  // Called straight on the database, outside the window, so the window still holds FITNESS and the
  // contact in Insert state.
  deldb::DeleteDatabase(database(), QStringLiteral("FITNESS"), out);

  // Cleared so that shownBoxes()[0] is the box raised by this save.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // This first save writes nothing. It switches to LEADS and keeps the typed contact in Insert
  // state, and the second save at the end writes it, so LEADS grows by one (5 would become 6).
  w->btSave->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            QStringLiteral("The database FITNESS was deleted by another user. Moving to database LEADS."));
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(w->pnlDB->text(), QStringLiteral("Leads"));
  EXPECT_EQ(w->tblContact->state(), dbe::State::Insert);
  EXPECT_EQ(text(*w->tblContact, "LastName"), QStringLiteral("Newcomer"));
  EXPECT_EQ(contactsPerDatabase().count(QStringLiteral("FITNESS")), 0u);
  w->btSave->click();
  EXPECT_EQ(contactsPerDatabase().at(QStringLiteral("LEADS")), before.at("LEADS") + 1);

  // Add in a database deleted meanwhile, with none left.
  deldb::DeleteDatabase(database(), QStringLiteral("LEADS"), out);
  ui::testing::setNextAnswer(ui::IdOk);
  w->btAdd->click();
  // The box list was not cleared, so last() is the box raised by Add.
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            QStringLiteral("The database LEADS was deleted by another user, and no other database is left."));
  EXPECT_NE(w->tblContact->state(), dbe::State::Insert);
  EXPECT_FALSE(w->btAdd->isEnabled());
  EXPECT_TRUE(contactsPerDatabase().empty());
  quit(w);
}

// ---- Query > Sort by and the incremental search -----------------------------------------------

TEST_F(MainDatabases, SortByOrdersTheContactsAndTheIncrementalSearchFollowsTheIndex) {
  // Added before start so that the window lists the index. DB leads the fields, as the contact
  // cursor is limited to the current database, and the test expects City, the next field, to
  // become the search field.
  database().addIndex("CONTACT.DB", dbe::IndexDef{"ByCity", {"DB", "City", "LastName"}, false, false, true});
  auto w = start();
  EXPECT_EQ(w->incSearch->toolTip(), QStringLiteral("Index search on LastName"));

  QStringList offered;
  whenModal<TfrmSelectIndex>([&offered](TfrmSelectIndex& dlg) {
    for (int i = 0; i < dlg.ListBox1->count(); ++i) offered << dlg.ListBox1->item(i)->text();
    selectEntry(dlg.ListBox1, "ByCity");
    dlg.btOK->click();
  });
  w->S1->trigger();
  EXPECT_TRUE(offered.contains(QStringLiteral("LastFirst")));
  // The check ignores case, so no spelling of that name may appear in the list.
  EXPECT_FALSE(offered.contains(QStringLiteral("LastFirstname"), Qt::CaseInsensitive));

  EXPECT_EQ(w->pnlIndex->text(), QStringLiteral("ByCity"));
  EXPECT_EQ(w->incSearch->searchField(), QStringLiteral("City"));
  EXPECT_EQ(w->incSearch->toolTip(), QStringLiteral("Index search on City"));
  EXPECT_EQ(w->IndexedEditControl, static_cast<QWidget*>(w->edCity));
  // Only the current database's contacts, in city order.
  const QStringList dbs = walk(*w->tblContact, "DB");
  // Every shown row belongs to FITNESS.
  EXPECT_EQ(QSet<QString>(dbs.begin(), dbs.end()), QSet<QString>{QStringLiteral("FITNESS")});
  const QStringList cities = walk(*w->tblContact, "City");
  QStringList sorted = cities;
  // A stable sort ignoring case leaves an already ordered list unchanged:
  // {"Akron","columbus","Dayton"} stays as it is, so the equality shows city order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(cities, sorted);
  QStringList distinct = cities;
  // removeDuplicates returns how many entries it removed. A count above zero shows the data
  // repeats a city, so the order check also covers ties.
  EXPECT_GT(distinct.removeDuplicates(), 0);

  // Typing searches the city.
  w->tblContact->first();
  w->incSearch->setFocus();
  // Lowercase "hill" lands on "Hilliard", so the search matches the start of City without regard
  // to case, and the row found is still in FITNESS.
  QTest::keyClicks(w->incSearch, QStringLiteral("hill"));
  EXPECT_EQ(text(*w->tblContact, "City"), QStringLiteral("Hilliard"));
  EXPECT_EQ(text(*w->tblContact, "DB"), QStringLiteral("FITNESS"));

  // F10 opens the same choice; Cancel keeps the order.
  bool again = false;
  whenModal<TfrmSelectIndex>([&again](TfrmSelectIndex& dlg) {
    again = true;
    ASSERT_TRUE(dlg.ListBox1->currentItem());
    // The dialog opens with the active index already selected.
    EXPECT_EQ(dlg.ListBox1->currentItem()->text(), QStringLiteral("ByCity"));
    dlg.btCancel->click();
  });
  w->speedButton(10)->click();
  EXPECT_TRUE(again);
  // Cancel left both the index panel and the search field as they were.
  EXPECT_EQ(w->pnlIndex->text(), QStringLiteral("ByCity"));
  EXPECT_EQ(w->incSearch->searchField(), QStringLiteral("City"));
  quit(w);
}

// ---- Setup > Indexes ---------------------------------------------------------------------------

TEST_F(MainDatabases, SetupIndexesAddsAnIndexAndDeletingTheActiveOneFallsBackToLastFirst) {
  auto w = start();
  const QString shown = text(*w->tblContact, "Recno");

  // Add "By Company, City!" on Company then City, chosen one after the other.
  whenModal<TfrmIndex>([](TfrmIndex& dlg) {
    whenModal<TfrmNewIndex>([](TfrmNewIndex& add) {
      for (const char* field : {"Company", "City"}) {
        // The selection is cleared before each field so that each include moves one field, which
        // keeps the order Company then City.
        add.SrcList->clearSelection();
        add.SrcList->findItems(QLatin1String(field), Qt::MatchExactly).value(0)->setSelected(true);
        add.IncludeBtn->click();
      }
      add.edName->setText(QStringLiteral("By Company, City!"));
      add.btOK->click();
    });
    dlg.btAdd->click();
    // The list must show "ByCompanyCity", the typed name without its spaces, comma and exclamation
    // mark.
    selectEntry(dlg.ListBox1, "ByCompanyCity");
    QStringList fields;
    for (int i = 0; i < dlg.ListBox2->count(); ++i) fields << dlg.ListBox2->item(i)->text();
    EXPECT_EQ(fields, (QStringList{QStringLiteral("Company"), QStringLiteral("City")}));
    dlg.btClose->click();
  });
  menuItem(w->Setup1, "&Indexes")->trigger();
  // Adding an index changes neither the shown contact nor the active index.
  EXPECT_EQ(text(*w->tblContact, "Recno"), shown);
  EXPECT_EQ(w->pnlIndex->text(), QStringLiteral("LastFirst"));

  // Sort by it, then delete it while it is active.
  whenModal<TfrmSelectIndex>([](TfrmSelectIndex& dlg) {
    selectEntry(dlg.ListBox1, "ByCompanyCity");
    dlg.btOK->click();
  });
  w->S1->trigger();
  ASSERT_EQ(w->pnlIndex->text(), QStringLiteral("ByCompanyCity"));
  EXPECT_EQ(w->incSearch->toolTip(), QStringLiteral("Index search on Company"));

  whenModal<TfrmIndex>([](TfrmIndex& dlg) {
    selectEntry(dlg.ListBox1, "LastFirst");
    ui::testing::setNextAnswer(ui::IdOk);
    // The LastFirst delete is refused with a box that OK dismisses. Only the ByCompanyCity delete
    // is confirmed with Yes.
    dlg.btDelete->click();
    EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("Cannot delete this index ... needed by program"));
    selectEntry(dlg.ListBox1, "ByCompanyCity");
    ui::testing::setNextAnswer(ui::IdYes);
    dlg.btDelete->click();
    dlg.btClose->click();
  });
  menuItem(w->Setup1, "&Indexes")->trigger();
  // Checked against the database itself, not only the dialog's list.
  EXPECT_FALSE(indexes::ContactIndexNames(database()).contains(QStringLiteral("ByCompanyCity")));
  EXPECT_EQ(w->pnlIndex->text(), QStringLiteral("LastFirst"));
  EXPECT_EQ(w->incSearch->toolTip(), QStringLiteral("Index search on LastName"));
  // The fallback order is LastName, checked with the same stable, case-ignoring sort as above.
  const QStringList names = walk(*w->tblContact, "LastName");
  QStringList sorted = names;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(names, sorted);
  quit(w);
}

// ---- Transfer (F2 of the second bank) ---------------------------------------------------------

TEST_F(MainDatabases, TransferMovesAndCopiesTheShownContact) {
  const auto before = contactsPerDatabase();
  auto w = start();
  const QString moved = text(*w->tblContact, "Recno");

  // Move: the contact leaves the current database's range.
  whenModal<TfrmXferContact>([](TfrmXferContact& dlg) {
    dlg.rbMove->setChecked(true);
    dlg.cbMoveLtrFiles->setChecked(false);
    // Only LEADS is offered as a target, so the current database FITNESS is left out.
    ASSERT_EQ(dlg.targetNames(), QStringList{QStringLiteral("LEADS")});
    ASSERT_TRUE(dlg.selectTarget(QStringLiteral("LEADS")));
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btDoit->click();
  });
  w->speedButton(14)->click();
  EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("Contact moved from FITNESS to new database LEADS"));
  EXPECT_EQ(contactDB(moved), QStringLiteral("LEADS"));
  // The move takes one row out of the FITNESS range, so a count of 10 would become 9.
  EXPECT_EQ(w->tblContact->recordCount(), before.at("FITNESS") - 1);
  EXPECT_FALSE(walk(*w->tblContact, "Recno").contains(moved));
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));

  // Copy: the dialog stays open for another transfer and is left with Close.
  w->tblContact->first();
  const QString copied = text(*w->tblContact, "Recno");
  bool stayedOpen = false;
  whenModal<TfrmXferContact>([&stayedOpen](TfrmXferContact& dlg) {
    dlg.rbCopy->setChecked(true);
    dlg.cbCopyLtrFiles->setChecked(false);
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btDoit->click();
    // Read after Doit: a copy keeps the dialog open, so Close is what ends it.
    stayedOpen = dlg.isVisible();
    dlg.btClose->click();
  });
  w->speedButton(14)->click();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("Contact copied from FITNESS to new database LEADS"));
  EXPECT_EQ(contactDB(copied), QStringLiteral("FITNESS"));
  // FITNESS lost only the moved contact, and LEADS gained both the moved and the copied one: from
  // 10 and 5 this gives 9 and 7.
  EXPECT_EQ(contactsPerDatabase(), (std::map<QString, int>{{QStringLiteral("FITNESS"), before.at("FITNESS") - 1},
                                                           {QStringLiteral("LEADS"), before.at("LEADS") + 2}}));
  // The copy leaves the same contact shown.
  EXPECT_EQ(text(*w->tblContact, "Recno"), copied);
  quit(w);
}

TEST_F(MainDatabases, TransferWithOneDatabaseIsRefused) {
  {
    auto t = database().table("DATABASE.DB");
    t->open();
    ASSERT_TRUE(t->findKey({dbe::Value(std::string("LEADS"))}));
    t->deleteRecord();
  }
  auto w = start();
  ui::testing::setNextAnswer(ui::IdOk);
  w->speedButton(14)->click();
  // Asserted first so that last() is never called on an empty list.
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("No other databases exist to transfer records."));
  quit(w);
}

}  // namespace
