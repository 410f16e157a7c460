/*
 * Tests the contact profile in two layers: the pure helpers that turn a contact row and its
 * database's definition row into the biography and user-field grid rows, and the profile window
 * opened from the main window's View menu. The ProfileEntries fixture leaves one cursor on the
 * first contact and another on the FITNESS row of DATABASE.DB, so each test edits and posts those
 * rows before calling the helpers. The ProfileView tests register a whenModal handler before
 * triggering the menu action, because the window is modal and the handler is what drives it and
 * closes it.
 */
#include "contacts/Profile.h"

#include "FullFolder.h"
#include "MainFixture.h"
#include "Tables.h"
#include "core/Filterrec.h"
#include "contacts/Fltpick.h"
#include "core/Globals.h"
#include "platform/dbe/Database.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TTablist.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>

#include <optional>

#include "platform/ui/data/DbControls.h"

namespace {

// Sets one field of the cursor's current row from text; the cursor must already be in edit or
// insert state, and the caller posts afterwards.
void set(dbe::Cursor& c, const QString& field, const QString& value) {
  c.fieldByName(field.toStdString()).setText(value.toStdString());
}

struct ProfileEntries : ::testing::Test {
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> contacts, database;
  void SetUp() override {
    db = &testenv::installDataFolder();
    contacts = testenv::openTable(*db, "CONTACT.DB");
    database = testenv::openTable(*db, "DATABASE.DB");
    contacts->first();
    // The FITNESS definition row holds the category names and user-field labels the helpers read,
    // so the tests stop here if it is missing.
    ASSERT_TRUE(database->locate("DB", {std::string("FITNESS")}));
  }
};

}  // namespace

// With every slot filled, the indexes checked place the 32 categories at 0–31, the phones at
// 32–39, the faxes from 40 and email3 at 44.
TEST_F(ProfileEntries, EveryCategoryPhoneFaxAndMailFillsTheGrid) {
  contacts->edit();
  set(*contacts, "Category", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  for (int i = 1; i <= 8; ++i) set(*contacts, QStringLiteral("Phone%1").arg(i), QStringLiteral("555-010%1").arg(i));
  for (int i = 1; i <= 2; ++i) set(*contacts, QStringLiteral("Fax%1").arg(i), QStringLiteral("555-020%1").arg(i));
  for (int i = 1; i <= 3; ++i) set(*contacts, QStringLiteral("Email%1").arg(i), QStringLiteral("a%1@example.org").arg(i));
  contacts->post();
  database->edit();
  // Names all 32 category slots so that no category is left out for lack of a name.
  for (int i = 1; i <= 32; ++i) set(*database, QStringLiteral("Cat%1").arg(i), QStringLiteral("Name %1").arg(i));
  database->post();
  QList<QStringList> rows = ProfileBioEntries(*contacts, database.get());
  ASSERT_EQ(rows.size(), kProfileBioRows);
  EXPECT_EQ(rows[1], (QStringList{"Category B", "Name 2"}));
  // Index 26 is the 27th character of the Category string, '0', paired with the name in Cat27.
  EXPECT_EQ(rows[26], (QStringList{"Category 0", "Name 27"}));
  EXPECT_EQ(rows[32], (QStringList{"phone1", "555-0101"}));
  EXPECT_EQ(rows[40], (QStringList{"fax1", "555-0201"}));
  EXPECT_EQ(rows[44], (QStringList{"email3", "a3@example.org"}));

  // An unnamed category is left out.
  database->edit();
  set(*database, "Cat3", "");
  database->post();
  // With Cat3 blank the 'C' entry goes, so the list is one shorter and 'D' moves up to index 2.
  rows = ProfileBioEntries(*contacts, database.get());
  EXPECT_EQ(rows.size(), kProfileBioRows - 1);
  EXPECT_EQ(rows[2][0], "Category D");
}

TEST_F(ProfileEntries, OnlyLabelledFilledUserFieldsShow) {
  contacts->edit();
  // Clears all ten user fields so that only the two set below can produce entries.
  for (int i = 1; i <= 10; ++i) set(*contacts, QStringLiteral("User%1").arg(i), QString());
  set(*contacts, "User1", "Gold");         // labelled, filled
  set(*contacts, "User7", "no label");     // filled, not labelled
  contacts->post();
  database->edit();
  set(*database, "User1", "Membership type");
  set(*database, "User2", "Trainer");      // labelled, empty
  set(*database, "User7", "");
  // Blanks the Date, Num and Money labels too, so that the expected list holds only the one
  // labelled and filled text field.
  for (int i = 1; i <= 10; ++i) set(*database, QStringLiteral("Date%1").arg(i), QString());
  for (int i = 1; i <= 5; ++i) {
    set(*database, QStringLiteral("Num%1").arg(i), QString());
    set(*database, QStringLiteral("Money%1").arg(i), QString());
  }
  database->post();
  EXPECT_EQ(ProfileUserEntries(*contacts, database.get()), (QList<QStringList>{{"Membership type", "Gold"}}));
  // 50 with 250 gives 250 and 100 with 250 gives 100; the window test below stores a TopPct of 50
  // and expects a first splitter size of 250.
  EXPECT_EQ(ProfileSplitterPosition(50, 250), 250);
  EXPECT_EQ(ProfileSplitterPosition(100, 250), 100);
}

class ProfileView : public MainWindowTest {};

TEST_F(ProfileView, PagesTheMainWindowsContactsAndItsFilter) {
  {
    // Kept in its own block so the settings file object is gone before the main window starts and
    // reads TopPct.
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger("ProfileFrm", "TopPct", 50);
  }
  auto main = start();
  // A filter for the current database to choose from the panel.
  auto select = std::make_unique<dbe::Cursor>(main->tblContact->database(), "SELECT.DB");
  select->open();
  select->insert();
  select->fieldByName("shortname").setAsString("Named R");
  select->fieldByName("dbase").setAsString(globals::CurrentDB.toStdString());
  select->fieldByName("type").setAsString("CONTACT");
  select->fieldByName("selection").setAsString(
      "field(LASTNAME) condition(7) value(r) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(0)");
  select->post();
  select.reset();

  main->tblContact->first();
  QString viewed;
  whenModal<TfrmProfile>([&](TfrmProfile& p) {
    EXPECT_EQ(p.OvcSplitter1->sizes().value(0), 250);
    EXPECT_EQ(p.grid1->item(0, 0)->text(), "Biograph Field");
    EXPECT_EQ(p.grid2->item(0, 0)->text(), "User Field");
    EXPECT_EQ(p.pnlFilter->text(), "No filter selected");
    const QString first = text(*main->tblContact, "Recno");
    // The same PageDown goes first to the memo, which must leave the contact unchanged, then to
    // grid1, which must move to another contact.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    p.DBMemo2->setFocus();
    QCoreApplication::sendEvent(p.DBMemo2, &down);
    EXPECT_EQ(text(*main->tblContact, "Recno"), first);
    p.grid1->setFocus();
    QCoreApplication::sendEvent(p.grid1, &down);
    EXPECT_NE(text(*main->tblContact, "Recno"), first);

    whenModal<Tfrmfltpick>([](Tfrmfltpick& f) {
      const auto found = f.lbselectlist->findItems(QStringLiteral("Named R"), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      // The row found in lbselectlist is used as the row of lbSelections, so the test relies on
      // the two lists being in the same order.
      f.lbSelections->setCurrentRow(f.lbselectlist->row(found.first()));
      f.btActivate->click();
    });
    p.pnlFilterClick();
    EXPECT_EQ(p.pnlFilter->text(), "Named R");
    EXPECT_EQ(main->pnlFilter->text(), "Named R");
    for (main->tblContact->first(); !main->tblContact->eof(); main->tblContact->next())
      EXPECT_TRUE(text(*main->tblContact, "LastName").contains('r', Qt::CaseInsensitive));
    main->tblContact->first();
    // After returning to the first contact, PageDown moves on once more; that contact must still
    // be current after the window closes.
    QCoreApplication::sendEvent(p.grid1, &down);
    viewed = text(*main->tblContact, "Recno");
    p.btClose->click();
  });
  for (QAction* a : main->View1->actions())
    if (a->text() == "C&ontact profile") a->trigger();
  EXPECT_EQ(text(*main->tblContact, "Recno"), viewed);
  // Guards against the equality above passing on two empty Recnos.
  EXPECT_FALSE(viewed.isEmpty());
  quit(main);
}

// The splitter sizes cannot be kept as the window closes (a full disk): the
// standard error box says so once the window is gone.
TEST_F(ProfileView, SplitterSizesItCannotKeepAreSaid) {
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  auto main = start();
  // Optional so the program folder is moved to the full disk only once the window is open, and
  // moved back after the check.
  std::optional<testenv::ProgramFolderAt> there;
  whenModal<TfrmProfile>([&](TfrmProfile& p) {
    there.emplace(full.path());
    ui::testing::clearShownBoxes();
    // Queues the answer for the error box that is expected when closing.
    ui::testing::setNextAnswer(ui::IdOk);
    p.btClose->click();
  });
  for (QAction* a : main->View1->actions())
    if (a->text() == "C&ontact profile") a->trigger();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text.toStdString(),
            "Unable to write to " + full.file(QStringLiteral("obwin97.ini")).toStdString() +
                ": No space left on device. The file was left unchanged.");
  there.reset();
  quit(main);
}
