// The filter picker on the delivered rows: listing, activating, deleting and
// counting saved filters.
#include "core/Filterrec.h"
#include "contacts/Fltpick.h"
#include "Tables.h"
#include "core/Globals.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TTablist.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test gets a picker bound to the CONTACT.DB cursor, to the fixture's own filter_ and to the
// CONTACT type, with LEADS as the current logical database. Whatever the picker activates or
// clears is read back from filter_.
class FilterPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    // CurrentDB is set before selectinit because the same global is passed to it as the logical
    // database the picker lists for.
    db_ = &testenv::installDataFolder();
    globals::CurrentDB = QStringLiteral("LEADS");
    contacts_ = testenv::openTable(*db_, "CONTACT.DB");
    picker_ = std::make_unique<Tfrmfltpick>();
    picker_->selectinit(contacts_.get(), &filter_, QStringLiteral("CONTACT"), globals::CurrentDB);
  }
  // The picker is destroyed before the global is cleared, so no later test starts with LEADS still
  // current.
  void TearDown() override {
    picker_.reset();
    globals::CurrentDB.clear();
  }
  void selectLine(const QString& name) {
    // The name is looked up in lbselectlist but the row is set on lbSelections, so this relies on
    // both lists holding the same rows in the same order. A failed ASSERT here returns only from
    // this helper, not from the calling test.
    const auto found = picker_->lbselectlist->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    picker_->lbSelections->setCurrentRow(picker_->lbselectlist->row(found.first()));
  }

  dbe::Database* db_ = nullptr;
  std::unique_ptr<dbe::Cursor> contacts_;
  // The picker writes into this struct: active and filterName show whether a filter was activated
  // and which one.
  filterstruct filter_;
  // Declared last, so it is destroyed before the cursor and filter it was given, even without
  // TearDown.
  std::unique_ptr<Tfrmfltpick> picker_;
};

TEST_F(FilterPicker, EmptyTableLeavesOnlyAdd) {
  // Every saved filter is removed before the first show, so the list starts empty.
  auto select = testenv::openTable(*db_, "SELECT.DB");
  while (!select->isEmpty()) {
    // The cursor goes back to the first row before each delete, so the loop does not depend on
    // where deleteRecord leaves it.
    select->first();
    select->deleteRecord();
  }
  picker_->show();
  EXPECT_EQ(picker_->lbSelections->count(), 0);
  EXPECT_TRUE(picker_->btAdd->isEnabled());
  // Every button except Add must be disabled when there is nothing to act on. The object name in
  // the message says which button failed.
  for (QPushButton* b : {picker_->btActivate, picker_->btDeactivate, picker_->Btcount, picker_->btDelete,
                         picker_->btEdit})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_EQ(picker_->PFiltername->text(), QStringLiteral("Activated filter: None"));
}

// The delivered SELECT.DB holds three filters. Each line reads shortname, a tab, then the dbase,
// as in "Hot leads\tLEADS".
TEST_F(FilterPicker, ActivateListsAndDeleteKeepsTheActiveFilter) {
  picker_->show();
  ASSERT_EQ(picker_->lbSelections->count(), 3);
  EXPECT_EQ(picker_->lbSelections->item(0)->text(), QStringLiteral("Hot leads\tLEADS"));
  selectLine(QStringLiteral("Hot leads"));
  // Activate closes the dialog as Accepted and copies the filter's name into filter_.
  picker_->btActivate->click();
  EXPECT_EQ(picker_->result(), QDialog::Accepted);
  EXPECT_TRUE(filter_.active);
  EXPECT_EQ(filter_.filterName, QStringLiteral("Hot leads"));

  // When the dialog is shown again, the active filter is the current line and is named in the
  // label.
  picker_->show();
  EXPECT_EQ(picker_->lbSelections->currentItem()->text(), QStringLiteral("Hot leads\tLEADS"));
  EXPECT_EQ(picker_->PFiltername->text(), QStringLiteral("Activated filter: Hot leads"));
  // Queues Yes for the delete confirmation. Deleting the active filter's own row removes it from
  // the list but leaves filter_ active.
  ui::testing::setNextAnswer(ui::IdYes);
  picker_->btDelete->click();
  EXPECT_EQ(picker_->lbSelections->count(), 2);
  EXPECT_TRUE(filter_.active);

  // Deactivate clears both the flag and the name.
  picker_->btDeactivate->click();
  EXPECT_FALSE(filter_.active);
  EXPECT_TRUE(filter_.filterName.isEmpty());
}

TEST_F(FilterPicker, CountEndsInactiveAndASecondPressStopsIt) {
  // The expected count is worked out from CONTACT.DB itself: the LEADS rows, and among them the
  // rows whose Category contains an 'A'.
  int leads = 0, hot = 0;
  for (contacts_->first(); !contacts_->eof(); contacts_->next()) {
    if (contacts_->fieldByName("DB").asString() != "LEADS") continue;
    ++leads;
    if (contacts_->fieldByName("Category").asString().find('A') != std::string::npos) ++hot;
  }
  // These checks guard the delivered data, so that "N of 32" below compares against a real,
  // non-zero count.
  ASSERT_EQ(leads, 32);
  ASSERT_GT(hot, 0);

  picker_->show();
  selectLine(QStringLiteral("Hot leads"));
  // The first count runs to its end inside click(). It leaves no filter active and puts the button
  // caption back.
  picker_->Btcount->click();
  EXPECT_EQ(picker_->LblCounting->text(), QStringLiteral("%1 of 32").arg(hot));
  EXPECT_EQ(picker_->PFiltername->text(), QStringLiteral("Activated filter: None"));
  EXPECT_FALSE(filter_.active);
  EXPECT_FALSE(picker_->counting());
  EXPECT_EQ(picker_->Btcount->text(), QStringLiteral("&Count"));

  // Pressed again while it runs: the count stops and says so.
  QTimer::singleShot(0, picker_.get(), [this] {
    EXPECT_EQ(picker_->Btcount->text(), QStringLiteral("&Abort count"));
    picker_->Btcount->click();
  });
  // Old boxes are cleared so that back() is the box this count raised. IdOk answers the "Count
  // Aborted." box.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  picker_->Btcount->click();
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Count Aborted."));
  EXPECT_FALSE(picker_->counting());
  EXPECT_FALSE(filter_.active);
  EXPECT_EQ(picker_->Btcount->text(), QStringLiteral("&Count"));
}

// A filter that cannot be read (a date criterion whose value is no date)
// says so and is not counted, even right after a filter that was active.
TEST_F(FilterPicker, CountShowsNoCountForAFilterItRefuses) {
  // A fourth filter is added for LEADS and CONTACT, so it is listed by this picker. Its one
  // criterion puts "someday" against the DATECALL field.
  auto select = testenv::openTable(*db_, "SELECT.DB");
  select->insert();
  select->fieldByName("shortname").setAsString("Called on a day");
  select->fieldByName("dbase").setAsString("LEADS");
  select->fieldByName("type").setAsString("CONTACT");
  select->fieldByName("selection").setAsString(
      "field(DATECALL) condition(5) value(someday) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(0)");
  select->post();

  picker_->show();
  selectLine(QStringLiteral("Hot leads"));
  // Hot leads is activated first, so the refused count is checked starting from an active filter.
  picker_->btActivate->click();
  ASSERT_TRUE(filter_.active);
  picker_->show();
  // Right after Activate, and right after a count that ran.
  for (const bool countFirst : {false, true}) {
    SCOPED_TRACE(countFirst);
    if (countFirst) {
      selectLine(QStringLiteral("Hot leads"));
      picker_->Btcount->click();
      ASSERT_TRUE(picker_->LblCounting->text().endsWith(QStringLiteral(" of 32")));
    }
    selectLine(QStringLiteral("Called on a day"));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    picker_->Btcount->click();
    // Exactly one box must be raised, naming criterion 1 and its value. The count label goes back
    // to "Not Set" and filter_ ends inactive.
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(
        QStringLiteral("The condition for criteria 1, \"someday\", is not a date.")))
        << ui::testing::shownBoxes()[0].text.toStdString();
    EXPECT_EQ(picker_->LblCounting->text(), QStringLiteral("Not Set"));
    EXPECT_FALSE(filter_.active);
    EXPECT_FALSE(picker_->counting());
    EXPECT_EQ(picker_->Btcount->text(), QStringLiteral("&Count"));
  }
}

TEST_F(FilterPicker, EditThenCancelLeavesNoFilterActive) {
  picker_->show();
  selectLine(QStringLiteral("Hot leads"));
  picker_->btActivate->click();
  ASSERT_TRUE(filter_.active);
  picker_->show();
  bool opened = false;
  // The stub stands in for the editor. It records whether the SELECT cursor it receives is on the
  // Hot leads row and returns at once, like an editor that was cancelled.
  picker_->openEditor = [&opened](dbe::Cursor& table, QWidget*) {
    opened = table.fieldByName("shortname").asString() == "Hot leads";
  };
  picker_->btEdit->click();
  EXPECT_TRUE(opened);
  // Opening the editor clears the activated filter even though nothing was changed.
  EXPECT_FALSE(filter_.active);
  EXPECT_EQ(picker_->PFiltername->text(), QStringLiteral("Activated filter: None"));
}

}  // namespace
