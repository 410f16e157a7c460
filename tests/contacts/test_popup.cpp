/*
 * Tests the popup-list window and the free rules it uses: which stored list a field name maps to,
 * which group owns it, how a picked entry is written into the target text, and how duplicates are
 * found. The fixture installs a fresh data folder and builds the window over POPUP.DB with a
 * translate function that returns its input unchanged. Tests then drive the window through its
 * click handlers, always calling popupInit and popupRead before adding or picking. The stored
 * helper reopens the table, so each check reads what reached the table rather than what the window
 * shows. Message boxes are answered in advance with setNextAnswer, and pendingAnswers shows
 * whether a box consumed its answer.
 */
#include "core/windows/Popup.h"

#include "Tables.h"
#include "TestEnv.h"
#include "letters/Mmfields.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The rows of one list as stored.
QStringList stored(dbe::Database& db, const QString& group, const QString& list) {
  // A second cursor on the same table, so the rows come from storage and not from the window's
  // list box.
  auto t = testenv::openTable(db, "POPUP.DB");
  return ReadPopupList(*t, group, list);
}

struct PopupFixture : ::testing::Test {
  dbe::Database* db = nullptr;
  std::unique_ptr<TfrmPopup> w;
  // The edit the window writes picked entries into; tests read its text and its modified flag.
  QLineEdit target;
  void SetUp() override {
    db = &testenv::installDataFolder();
    w = std::make_unique<TfrmPopup>(testenv::openTable(*db, "POPUP.DB"));
    // Identity translation, so picked text reaches the target unchanged; the merge-field test
    // swaps in a real one.
    w->translate = [](const QString& t) { return t; };
  }
  // Adds entries through the add panel.
  void add(const QStringList& texts) {
    // Edit then Add opens the add panel. Each OK posts the text in Edit1 and leaves the panel open
    // for the next entry, and the final Cancel closes it.
    w->btEditClick();
    w->btAddClick();
    for (const QString& t : texts) {
      w->Edit1->setText(t);
      w->btActionOKClick();
    }
    w->btActionCancelClick();
  }
  QStringList shown() const {
    QStringList out;
    // Reads the list box in display order.
    for (int i = 0; i < w->ListBox1->count(); ++i) out << w->ListBox1->item(i)->text();
    return out;
  }
  void select(const QString& text) {
    // Exact, case-sensitive matching, so "Red" and "red" are told apart.
    const auto items = w->ListBox1->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An ASSERT in a void helper returns only from the helper; the message names the text that was
    // not found.
    ASSERT_FALSE(items.isEmpty()) << text.toStdString();
    w->ListBox1->setCurrentItem(items.first());
  }
};

}  // namespace

TEST(PopupRules, FamiliesGroupsAndTargetTexts) {
  // Numbered members of a family map to the family's first list, e.g. Phone3 to Phone1 and PhDesc2
  // to PhDesc1. Email2 keeps its own list, and lowercase "phone2" still maps to Phone1.
  const char* const lists[][2] = {{"Phone3", "Phone1"}, {"PhDesc2", "PhDesc1"}, {"PhExt3", "PhExt1"},
                                  {"FaxExt2", "FaxExt1"}, {"Fax2", "Fax1"},       {"EmailExt3", "EmailExt1"},
                                  {"Email2", "Email2"},   {"Company", "Company"}, {"phone2", "Phone1"}};
  for (const auto& l : lists) EXPECT_EQ(PopupListName(QLatin1String(l[0])), QLatin1String(l[1])) << l[0];
  // User fields stay in the database's own group, whatever their case; every other list goes to
  // the shared group "ALL!!!!!".
  EXPECT_EQ(PopupGroup("User4", "SALES"), "SALES");
  EXPECT_EQ(PopupGroup("user1", "SALES"), "SALES");
  EXPECT_EQ(PopupGroup("Company", "SALES"), "ALL!!!!!");

  struct Row {
    const char* current;
    const char* entry;
    int max;
    const char* result;
  } rows[] = {{"Red;", "Green", 6, "Red;Gr"}, {"Red;", "Green", 4, "Red;"}, {"Red", "Green", 30, "Green"},
              {"", "Green", 3, "Gre"},       {"Red;", "Green", 30, "Red;Green"}};
  for (const Row& r : rows)
    EXPECT_EQ(PopupEditText(QLatin1String(r.current), QLatin1String(r.entry), r.max), QLatin1String(r.result))
        << r.current << " " << r.max;
  // The third argument is the index skipped as the entry's own. Matching is case-sensitive:
  // skipping 1 leaves only "Red", so -1; skipping 0 finds "red" at 1.
  EXPECT_EQ(PopupDuplicateAt({"Red", "red"}, "red", 1), -1);
  EXPECT_EQ(PopupDuplicateAt({"Red", "red"}, "red", 0), 1);
}

// A User list added under SALES is stored under SALES, while a Company list goes to the shared
// group.
TEST_F(PopupFixture, UserListsBelongToTheirDatabaseCommonListsToAll) {
  w->popupInit("SALES", "User4", 30, &target, nullptr);
  w->popupRead();
  add({"Alpha"});
  w->popupInit("SALES", "Company", 30, &target, nullptr);
  w->popupRead();
  add({"Acme"});

  // From HOME the SALES user list shows nothing, but the shared Company list still shows "Acme".
  w->popupInit("HOME", "User4", 30, &target, nullptr);
  w->popupRead();
  EXPECT_TRUE(shown().isEmpty());
  w->popupInit("HOME", "Company", 30, &target, nullptr);
  w->popupRead();
  EXPECT_TRUE(shown().contains("Acme"));
  EXPECT_EQ(stored(*db, "SALES", "User4"), QStringList{"Alpha"});
  EXPECT_TRUE(stored(*db, "ALL!!!!!", "Company").contains("Acme"));
  // The phone families share one list.
  w->popupInit("HOME", "Phone3", 30, &target, nullptr);
  // Phone3 resolves to Phone1 in the shared group, even for a user database.
  EXPECT_EQ(w->popupList, "Phone1");
  EXPECT_EQ(w->popupGroup, "ALL!!!!!");
}

TEST_F(PopupFixture, AddModifyDeleteKeepCaseAndRefuseDuplicates) {
  w->popupInit("SALES", "Colour", 30, &target, nullptr);
  w->popupRead();
  // "Red" and "red" are both stored, since the duplicate check is case-sensitive.
  add({"Red", "red", "Green", "Blue", "Mauve"});
  EXPECT_EQ(stored(*db, "ALL!!!!!", "Colour").size(), 5);

  // Another entry's text is refused; the entry's own text is accepted.
  ui::testing::setNextAnswer(ui::IdOk);
  // The queued answer is for the duplicate error box expected below.
  w->btEditClick();
  select("Green");
  w->btModifyClick();
  w->Edit1->setText("Blue");
  w->btActionOKClick();
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "Error: duplicate entry - Blue");
  // Giving the entry back its own text posts without a box; pendingAnswers being 0 shows exactly
  // one box took the one queued answer.
  w->Edit1->setText("Green");
  w->btActionOKClick();
  EXPECT_EQ(ui::testing::pendingAnswers(), 0);
  // A modify replaces the row: "Olive" is stored and "Green" is gone.
  select("Green");
  w->btModifyClick();
  w->Edit1->setText("Olive");
  w->btActionOKClick();
  QStringList rows = stored(*db, "ALL!!!!!", "Colour");
  EXPECT_TRUE(rows.contains("Olive"));
  EXPECT_FALSE(rows.contains("Green"));

  // Three selected entries: three rows and three lines go.
  w->btEditClick();
  w->btDeleteClick();
  // Clears whatever selection Delete mode left, so exactly the three chosen lines are selected.
  w->ListBox1->clearSelection();
  for (const char* t : {"red", "Blue", "Mauve"}) {
    const auto items = w->ListBox1->findItems(t, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_FALSE(items.isEmpty());
    items.first()->setSelected(true);
  }
  // The delete OK button is enabled once entries are selected.
  EXPECT_TRUE(w->btDeleteOK->isEnabled());
  w->btActionOKClick();
  EXPECT_EQ(shown(), (QStringList{"Olive", "Red"}));
  rows = stored(*db, "ALL!!!!!", "Colour");
  // Stored rows are sorted first, because only their content is compared, not their order.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Olive", "Red"}));
}

// Return and the keypad's Enter in the entry box take it as the panel's OK
// does, and neither picks an entry or closes the window.
TEST_F(PopupFixture, ReturnAndKeypadEnterTakeTheAddedOrModifiedEntry) {
  // Real key events through QTest, with the window shown, so the entry box's key handling is
  // exercised.
  w->popupInit("SALES", "Colour", 30, &target, nullptr);
  w->popupRead();
  w->show();
  QTest::mouseClick(w->btEdit, Qt::LeftButton);
  QTest::mouseClick(w->btAdd, Qt::LeftButton);
  QTest::keyClicks(w->Edit1, "Teal");
  // Return takes "Teal" and clears the box: the stored rows are "Navy" and "Teal", not "TealNavy".
  QTest::keyClick(w->Edit1, Qt::Key_Return);
  QTest::keyClicks(w->Edit1, "Navy");
  QTest::keyClick(w->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
  QStringList rows = stored(*db, "ALL!!!!!", "Colour");
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Navy", "Teal"}));
  QTest::mouseClick(w->btActionCancel, Qt::LeftButton);

  // First pass renames Teal to Cyan with Return, second renames Cyan to Azure with keypad Enter.
  // After each, the action panel is hidden and Edit is clicked again for the next modify.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                       std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
    const QString from = key == Qt::Key_Return ? "Teal" : "Cyan";
    const QString to = key == Qt::Key_Return ? "Cyan" : "Azure";
    select(from);
    QTest::mouseClick(w->btModify, Qt::LeftButton);
    // Ctrl+A selects the old text so the typed text replaces it.
    QTest::keyClick(w->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->Edit1, to);
    QTest::keyClick(w->Edit1, key, modifiers);
    rows = stored(*db, "ALL!!!!!", "Colour");
    rows.sort();
    EXPECT_EQ(rows, (QStringList{to, "Navy"}));
    EXPECT_TRUE(w->pnlListAction->isHidden());
    QTest::mouseClick(w->btEdit, Qt::LeftButton);
  }
  // The window stays open and the target stays empty, so neither key counted as a pick.
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(target.text().isEmpty());
}

TEST_F(PopupFixture, ModifyKeepsTheOldEntryWhenTheNewOneCannotBePosted) {
  w->popupInit("SALES", "Colour", 30, &target, nullptr);
  w->popupRead();
  add({"Red"});
  // Another program adds "Green" meanwhile.
  auto other = testenv::openTable(*db, "POPUP.DB");
  // The window's list does not hold this row, so its own duplicate check passes and the post below
  // fails in the table instead.
  AddPopupEntry(*other, "ALL!!!!!", "Colour", "Green");
  ui::testing::setNextAnswer(ui::IdOk);   // the engine's key violation
  w->btEditClick();
  select("Red");
  w->btModifyClick();
  w->Edit1->setText("Green");
  w->btActionOKClick();
  QStringList rows = stored(*db, "ALL!!!!!", "Colour");
  rows.sort();
  // The failed modify leaves "Red" in place beside the other program's "Green".
  EXPECT_EQ(rows, (QStringList{"Green", "Red"}));
}

TEST_F(PopupFixture, PickingFillsTheTargetAsTheRulesSay) {
  // Max length 6, so picking "Green" after "Red;" gives "Red;Gr", as in the rules table.
  w->popupInit("SALES", "Colour", 6, &target, nullptr);
  w->popupRead();
  add({"Green"});
  target.setText("Red;");
  // popupRead is called again after the target text is set and before picking.
  w->popupRead();
  select("Green");
  w->btOKClick();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(target.text(), "Red;Gr");
  EXPECT_TRUE(target.isModified());

  // OK with nothing selected writes nothing.
  target.setText("Red");
  // The modified flag is reset so the check after OK shows whether anything was written.
  target.setModified(false);
  w->popupRead();
  w->ListBox1->clearSelection();
  w->btOKClick();
  EXPECT_EQ(target.text(), "Red");
  EXPECT_FALSE(target.isModified());
}

TEST_F(PopupFixture, MergeFieldsPickAsTheContactUnlessTranslationIsOff) {
  auto contact = testenv::openTable(*db, "CONTACT.DB");
  contact->first();
  const QString first = QString::fromStdString(contact->fieldByName("FirstName").asString());
  ASSERT_FALSE(first.isEmpty());
  // Picked text now goes through merge-field replacement against the first contact, whose first
  // name is known to be non-empty.
  w->translate = [&contact](const QString& t) { return mmfields::ReplaceMergeFields(contact.get(), t); };
  w->popupInit("SALES", "Title", 30, &target, nullptr);
  w->popupRead();
  add({"{{FirstName}}"});
  select("{{FirstName}}");
  w->btOKClick();
  EXPECT_EQ(target.text(), first);

  target.clear();
  w->popupInit("SALES", "Title", 30, &target, nullptr);
  // Translation is turned off after popupInit and before popupRead, so the raw "{{FirstName}}"
  // reaches the target.
  w->turnOffTranslation();
  w->popupRead();
  select("{{FirstName}}");
  w->btOKClick();
  EXPECT_EQ(target.text(), "{{FirstName}}");

  // The Fields button adds the field the merge-field list gives.
  w->pickMergeField = [](QWidget*, QString& field) {
    field = QStringLiteral("{{LastName}}");
    return true;
  };
  w->Edit1->setText(QStringLiteral("Dear "));
  w->btFieldsClick();
  EXPECT_EQ(w->Edit1->text(), "Dear {{LastName}}");
}

TEST_F(PopupFixture, EmptyListNameIsReported) {
  ui::testing::setNextAnswer(ui::IdOk);
  // An empty list name shows the debug error box and leaves popupList empty.
  w->popupInit("SALES", "", 30, &target, nullptr);
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "DEBUG error in popupInit");
  EXPECT_TRUE(w->popupList.isEmpty());
}

TEST_F(PopupFixture, OkFollowsTheSelectionAfterAListClick) {
  w->popupInit("SALES", "Colour", 30, &target, nullptr);
  w->popupRead();
  add({"Green"});
  // Cancel leaves edit mode. A list click then enables OK only when an entry is selected.
  w->btCancelClick();   // the edit buttons go; the pick panel stays
  w->ListBox1->clearSelection();
  w->ListBox1Click();
  EXPECT_FALSE(w->btOK->isEnabled());
  select("Green");
  w->ListBox1Click();
  EXPECT_TRUE(w->btOK->isEnabled());
}
