// The index dialogs: choosing the contact order, listing, adding and deleting indexes.
#include "core/windows/Indexes.h"
#include "core/windows/Newindex.h"
#include "core/windows/Selindex.h"

#include "Child.h"
#include "DataFolder.h"
#include "Tables.h"
#include "TestEnv.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each test starts from a freshly installed data folder and stops at once if CONTACT.DB is
// missing.
class IndexDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    data = QDir(testenv::scratchDir()).filePath(QStringLiteral("data"));
    db = &testenv::installDataFolder(data);
    ASSERT_TRUE(QFileInfo::exists(QDir(data).filePath(QStringLiteral("CONTACT.DB"))));
  }

  // The schema is read again on every call, so the result reflects indexes the dialogs have just
  // added or deleted. The returned pointer points into the member schema and holds only until the
  // next call.
  const dbe::IndexDef* index(const std::string& name) {
    schema = db->schema("CONTACT.DB");
    for (const auto& d : schema.indexes)
      if (d.name == name) return &d;
    return nullptr;
  }

  // Exact matching with exactly one hit is required for each name. The ASSERT returns from this
  // helper only, so the caller goes on running.
  static void select(QListWidget* list, std::initializer_list<const char*> entries) {
    list->clearSelection();
    for (const char* e : entries) {
      const auto found = list->findItems(QLatin1String(e), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << e;
      found[0]->setSelected(true);
    }
  }

  QString data;
  dbe::Database* db = nullptr;
  dbe::TableSchema schema;
};

TEST_F(IndexDialogs, SelectListsContactIndexesButNeverLastFirstname) {
  // A user index is added so that the list holds more than the indexes the program needs.
  db->addIndex("CONTACT.DB", dbe::IndexDef{"ByCompany", {"DB", "Company"}, false, false, true});
  auto contacts = db->table("CONTACT.DB");
  // The cursor is opened on LastFirst, so the dialog's current item must start there.
  contacts->setIndexName("LastFirst");
  contacts->open();

  TfrmSelectIndex dlg(contacts.get());
  dlg.show();
  QStringList shown;
  for (int i = 0; i < dlg.ListBox1->count(); ++i) shown << dlg.ListBox1->item(i)->text();
  // The expected list follows the engine's own order with LastFirstname removed, so the dialog
  // must keep that order.
  QStringList expected;
  for (const auto& n : db->indexNames("CONTACT.DB"))
    if (n != "LastFirstname") expected << QString::fromStdString(n);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(shown.contains(QStringLiteral("LastFirst")));
  EXPECT_TRUE(shown.contains(QStringLiteral("ByCompany")));
  EXPECT_FALSE(shown.contains(QStringLiteral("LastFirstname"), Qt::CaseInsensitive));
  ASSERT_TRUE(dlg.ListBox1->currentItem());
  EXPECT_EQ(dlg.ListBox1->currentItem()->text(), QStringLiteral("LastFirst"));

  dlg.ListBox1->setCurrentRow(int(shown.indexOf(QStringLiteral("ByCompany"))));
  dlg.btOK->click();
  EXPECT_EQ(contacts->indexName(), "ByCompany");
}

TEST_F(IndexDialogs, NewIndexTakesChosenFieldsInOrderAndCleanName) {
  struct Case {
    const char* typedName;
    // All names of one step are selected together and moved with a single Include click.
    std::vector<std::initializer_list<const char*>> steps;   // one include per step
    bool caseSensitive;
    const char* storedName;
    std::vector<std::string> fields;
  };
  // Case one names Company first yet stores City, Company, whereas separate steps keep the click
  // order. DB always leads the fields. The quotes, spaces, semicolon and hyphen are dropped, so
  // "by \"zip\"; drop-2" is stored as byzipdrop2.
  const Case cases[] = {
      {"ByCity", {{"Company", "City"}}, false, "ByCity", {"DB", "City", "Company"}},
      {"ByCompany", {{"Company"}, {"City"}}, true, "ByCompany", {"DB", "Company", "City"}},
      {"by \"zip\"; drop-2", {{"Zip"}}, false, "byzipdrop2", {"DB", "Zip"}},
      {"Order", {{"State"}}, false, "Order", {"DB", "State"}},   // a word SQL reserves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typedName);
    TfrmNewIndex dlg;
    for (const auto& step : c.steps) {
      select(dlg.SrcList, step);
      dlg.IncludeBtn->click();
    }
    EXPECT_TRUE(dlg.ExcludeBtn->isEnabled());
    dlg.edName->setText(QString::fromUtf8(c.typedName));
    dlg.cbCase->setChecked(c.caseSensitive);
    dlg.btOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const dbe::IndexDef* def = index(c.storedName);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->fields, c.fields);
    // A checked cbCase means case-sensitive, which is stored as the inverse flag.
    EXPECT_EQ(def->caseInsensitive, !c.caseSensitive);
  }
  // The listing shows the fields without DB and marks the case-sensitive one.
  TfrmIndex list;
  list.show();
  list.ListBox1->setCurrentItem(list.ListBox1->findItems(QStringLiteral("ByCompany"), Qt::MatchExactly).value(0));
  // ByCompany holds DB, Company and City, so two rows are left once DB is hidden.
  ASSERT_EQ(list.ListBox2->count(), 2);
  EXPECT_EQ(list.ListBox2->item(0)->text(), QStringLiteral("Company"));
  // Label1 shows only for the case-sensitive index.
  EXPECT_FALSE(list.Label1->isHidden());
  list.ListBox1->setCurrentItem(list.ListBox1->findItems(QStringLiteral("ByCity"), Qt::MatchExactly).value(0));
  EXPECT_TRUE(list.Label1->isHidden());
}

TEST_F(IndexDialogs, NewIndexRefusesEmptyInputAndCutsCaptions) {
  auto databases = db->table("DATABASE.DB");
  databases->open();
  ASSERT_TRUE(databases->findKey({std::string("FITNESS")}));
  databases->edit();
  // The caption "Member no" makes SrcList show "User1 (Member no)", while the stored field stays
  // User1.
  databases->fieldByName("User1").setAsString("Member no");
  databases->post();

  TfrmNewIndex dlg(nullptr, nullptr, databases.get());
  // Boxes pile up in order, so the first refusal is box 0 and the second is box 1. One answer is
  // queued before each click that shows a box.
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btOK->click();
  EXPECT_EQ(ui::testing::shownBoxes().value(0).text,
            QStringLiteral("Select one or more fields to use as a part of the index."));
  select(dlg.SrcList, {"User1 (Member no)"});
  dlg.IncludeBtn->click();
  // " -- " holds no letters or digits, so it cleans down to an empty name.
  dlg.edName->setText(QStringLiteral(" -- "));
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btOK->click();
  EXPECT_EQ(ui::testing::shownBoxes().value(1).text,
            QStringLiteral("The index name cannot be blank.  Type in a unique index name of your choosing."));
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // No answer is queued here because a valid name shows no box.
  dlg.edName->setText(QStringLiteral("Members"));
  dlg.btOK->click();
  const dbe::IndexDef* def = index("Members");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->fields, (std::vector<std::string>{"DB", "User1"}));
}

TEST_F(IndexDialogs, ProtectedIndexesStayAndUserIndexesGo) {
  db->addIndex("CONTACT.DB", dbe::IndexDef{"ByZip", {"DB", "Zip"}, false, false, true});
  TfrmIndex dlg;
  dlg.show();
  const auto pick = [&](const char* name) {
    dlg.ListBox1->setCurrentItem(dlg.ListBox1->findItems(QLatin1String(name), Qt::MatchExactly).value(0));
  };
  // MatchFixedString compares without case, so no spelling of LastFirstname may appear.
  EXPECT_TRUE(dlg.ListBox1->findItems(QStringLiteral("LastFirstname"), Qt::MatchFixedString).isEmpty());
  pick("LastFirst");
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btDelete->click();
  EXPECT_EQ(ui::testing::shownBoxes().value(0).text, QStringLiteral("Cannot delete this index ... needed by program"));
  pick("ByZip");
  // Answering No keeps ByZip. The refusal was box 0, the first question box 1, and the Yes
  // question becomes box 2.
  ui::testing::setNextAnswer(ui::IdNo);
  dlg.btDelete->click();
  EXPECT_TRUE(index("ByZip"));
  ui::testing::setNextAnswer(ui::IdYes);
  dlg.btDelete->click();
  EXPECT_EQ(ui::testing::shownBoxes().value(2).text, QStringLiteral("Delete the \"ByZip\" index permanently?"));
  EXPECT_FALSE(index("ByZip"));
  EXPECT_TRUE(index("LastFirst"));
  // LastFirstname stays in the schema even though the dialog hides it.
  EXPECT_TRUE(index("LastFirstname"));
  EXPECT_TRUE(dlg.btDelete->isEnabled());
}

TEST_F(IndexDialogs, AddingWhileAnotherProgramHoldsTheTableIsRefused) {
  const std::string folder = data.toStdString();
  // The child process keeps CONTACT.DB open and only signals once it has it, then sleeps until it
  // is killed, so the table stays held for the whole check.
  testenv::Child other([folder](int fd) {
    auto c = dbe::Session::instance().databaseAt(folder).table("CONTACT.DB");
    c->open();
    testenv::Child::note(fd);
    for (;;) ::pause();   // held until the test kills this process
    return 0;
  });
  // The wait ensures the hold is in place before the dialog tries to add the index.
  ASSERT_TRUE(other.waitNote());

  TfrmNewIndex dlg;
  select(dlg.SrcList, {"Zip"});
  dlg.IncludeBtn->click();
  dlg.edName->setText(QStringLiteral("ByZip"));
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.btOK->click();
  EXPECT_EQ(ui::testing::shownBoxes().value(0).text,
            QStringLiteral("You cannot create new indexes when others are logged into the system. "
                           "Couldn't create index - ByZip"));
  // The dialog closes as accepted even though the index was refused and never created.
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(index("ByZip"));
  // Killing the child releases its hold on the table for the tests that follow.
  other.kill();
}

}  // namespace
