// The lookup dialog: its grid follows the cursor, the search box seeks on
// the active index (inside a range), the index choice reorders the rows and
// the caller's buttons sit before OK.
#include "tests/dbe/EngineFixture.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/ui/LookupDialog.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/IncrementalSearch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

std::unique_ptr<dbe::Cursor> contacts() {
  dbe::Database& db = freshDatabase("lookup");
  db.createTable("CONTACT", contactSchema());
  auto c = db.table("contact");
  c->open();
  const char* names[] = {"Baker", "Adams", "Cole", "Ames", "Dunn"};
  for (int i = 0; i < 5; ++i)
    addRow(*c, {{"Recno", "R" + std::to_string(i)}, {"DB", std::string(i < 4 ? "A" : "B")},
                {"LastName", std::string(names[i])}, {"Company", "Co" + std::to_string(4 - i)}});
  return c;
}

std::string at(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

TEST(LookupDialog, SearchIndexChoiceAndButtons) {
  auto c = contacts();
  c->setIndexName("LastFirst");
  c->setRange({std::string("A")}, {std::string("A")});
  c->first();
  ui::LookupDialog dlg(*c);
  dlg.setIndexChoice(true);
  dlg.setStatusBar(true);
  QPushButton* mine = dlg.addUserButton(QStringLiteral("&Mine"));
  bool initialised = false;
  dlg.onInitDialog = [&](ui::LookupDialog& d) {
    initialised = true;
    d.setWindowTitle(QStringLiteral("Pick"));
  };
  int clicked = 0;
  QObject::connect(mine, &QPushButton::clicked, [&] { ++clicked; });

  QTimer::singleShot(0, &dlg, [&] {
    // The range fixes DB: the search goes to LastName.
    QTest::keyClicks(dlg.edSearch, QStringLiteral("co"));
    EXPECT_EQ(at(*c, "LastName"), "Cole");
    EXPECT_EQ(dlg.statusBar->text(), QStringLiteral("Record 4 of 4"));
    // Another index orders by it.
    EXPECT_EQ(dlg.cbIndex->count(), 3);   // Primary, LastFirst, DbDate
    dlg.cbIndex->setCurrentIndex(2);
    emit dlg.cbIndex->activated(2);
    EXPECT_EQ(c->indexName(), "DbDate");
    c->first();
    EXPECT_EQ(at(*c, "Recno"), "R0");
    mine->click();
    dlg.btOK->click();
  });
  EXPECT_EQ(dlg.run(), QDialog::Accepted);
  EXPECT_TRUE(initialised);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Pick"));
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(at(*c, "Recno"), "R0");   // the chosen row stays for the caller
}

TEST(LookupDialog, TheHookAnswersInsteadOfAPerson) {
  auto c = contacts();
  c->first();
  ui::LookupDialog dlg(*c);
  bool initialised = false;
  dlg.onInitDialog = [&](ui::LookupDialog&) { initialised = true; };
  ui::testing::setLookupHook([](ui::LookupDialog& d) {
    d.cursor().last();
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(dlg.run(), QDialog::Rejected);
  ui::testing::setLookupHook(nullptr);
  EXPECT_TRUE(initialised);
  EXPECT_EQ(at(*c, "Recno"), "R4");
}

}  // namespace
