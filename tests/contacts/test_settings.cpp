// The settings commands: the hub (F7 of the second bank), the categories,
// the user field labels, the user tabs, screen appearance and data entry,
// each on the main window's current DATABASE.DB and SETTINGS.DB rows.
#include "contacts/Main.h"
#include "MainFixture.h"
#include "SettingsRows.h"

#include "TestEnv.h"
#include "contacts/Mainxtra.h"
#include "core/ScreenFonts.h"
#include "core/windows/Custclr.h"
#include "core/windows/Custom.h"
#include "core/windows/Setcateg.h"
#include "setup/Setentry.h"
#include "setup/Setscrn.h"
#include "setup/Settings.h"
#include "core/windows/Setuser.h"
#include "letters/Ltrdirs.h"
#include "letters/Wpsetup.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace settingsrows;

namespace {

// A field of the stored FITNESS row, read through a cursor of the test's own.
QString stored(const char* field) {
  // The cursor is opened separately from the main window's, so it sees only what has been posted
  // to DATABASE.DB; the screen-font test relies on this when a field changed in the window's row
  // still reads "Arial" here.
  auto c = database().table("DATABASE.DB");
  c->open();
  // A missing FITNESS row returns a marker text rather than failing, so any comparison against a
  // real value fails visibly instead of crashing.
  if (!c->findKey({std::string("FITNESS")})) return QStringLiteral("<no row>");
  return QString::fromStdString(c->fieldByName(field).asString());
}

// Items are collected in display order, so comparing against a literal list also checks that
// returned fields are put back sorted.
QStringList listItems(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

// ---- field display names ------------------------------------------------------------------------

TEST(UserTabNames, DisplayNamesAndFieldNumbersRoundTrip) {
  // Each case gives a field number, the label stored for it, and the expected display name. Fields
  // 0 and 31 lie outside the 1..30 range and expect an empty name.
  const struct {
    int field;
    const char* label;
    const char* name;
  } cases[] = {{1, "Membership type", "Usr1 (Membership type)"}, {10, "", "Usr10 (*undefined*)"},
               {13, "Birthday", "Dat3 (Birthday)"},            {21, "Visits 2 (per month)", "Num1 (Visits 2 (per month))"},
               {26, "", "Mon1 (*undefined*)"},                 {30, "Dues", "Mon5 (Dues)"},
               {0, "x", ""},                                   {31, "x", ""}};
  // For field 31 the name is "", and FieldNumberOf("") must give 0, which the conditional expects.
  // For field 0 it expects 0 as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The name is a group prefix plus the number within the group (13 gives "Dat3", 21 gives
    // "Num1", 26 gives "Mon1"). An empty label is shown as "*undefined*" in the brackets.
    EXPECT_EQ(custom::FieldDisplayName(c.field, QString::fromUtf8(c.label)), QString::fromUtf8(c.name));
    // Digits and brackets in the label do not change the number read back.
    EXPECT_EQ(custom::FieldNumberOf(QString::fromUtf8(c.name)), c.field <= 30 ? c.field : 0);
  }
  // LabelFieldOf gives the DATABASE.DB column that holds a field's label. The labels test later
  // reads the "Date3" column and finds "Renewal date", the label of field 13.
  EXPECT_EQ(custom::LabelFieldOf(13), QStringLiteral("Date3"));
  EXPECT_EQ(custom::LabelFieldOf(27), QStringLiteral("Money2"));
  // Only the bracketed "*undefined*" marker with its asterisks counts; a label that merely reads
  // "undefined" is a defined field.
  EXPECT_TRUE(custom::IsUndefinedName(QStringLiteral("Mon1 (*undefined*)")));
  EXPECT_FALSE(custom::IsUndefinedName(QStringLiteral("Usr1 (undefined)")));
  // The data-entry caption joins the state and zip labels from SETTINGS.DB with a slash.
  EXPECT_EQ(setentry::StateZipCaption(QStringLiteral("Province"), QStringLiteral("Postcode")),
            QStringLiteral("Province/Postcode"));
}

// ---- the hub ------------------------------------------------------------------------------------

class SettingsTest : public MainWindowTest {};

// F7 reaches the hub only while the second bank of speed buttons is showing, so the bank is
// switched first.
TEST_F(SettingsTest, F7OfTheSecondBankOpensTheHubAndCategoriesRebuildTheBoxesOnOkOnly) {
  auto w = start();
  // Speed button 12 switches banks; the assertion guards the precondition, since otherwise F7
  // would act on the first bank.
  w->speedButton(12)->click();   // the second bank
  ASSERT_TRUE(w->pnlBut2->isVisible());

  bool shown = false;
  // whenModal registers the handler before the dialog exists. The handler then runs inside the
  // hub's modal loop once F7 below opens it, which is why the key press comes after all of these
  // handlers.
  whenModal<TfrmSettings>([&](TfrmSettings& hub) {
    shown = true;
    EXPECT_EQ(hub.windowTitle(), QStringLiteral("Ombrex Solo Settings"));
    EXPECT_EQ(hub.gbDatabase->title(), QStringLiteral("Database settings for FITNESS"));
    // The hub sets its own help file while open; the check after it closes expects the empty value
    // the second bank had.
    EXPECT_FALSE(qApp->property("helpFile").toString().isEmpty());
    // The letter folders and the word-processor setup, on the main window's rows.
    whenModal<TfrmLetterDirectory>([](TfrmLetterDirectory& dlg) {
      EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Letter directory for FITNESS database."));
      dlg.btCancel->click();
    });
    hub.btPaths->click();
    whenModal<TfrmWPSetup>([](TfrmWPSetup& dlg) {
      EXPECT_EQ(dlg.cbWPType->currentText(), QStringLiteral("Built-in wordprocessor"));
      dlg.btCancel->click();
    });
    hub.btWordProc->click();
    // Only Cat27 named: one box "0 - Friends".
    whenModal<TfrmSetCategory>([](TfrmSetCategory& dlg) {
      EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Set Categories for database: FITNESS"));
      EXPECT_EQ(dlg.lblCode[26]->text(), QStringLiteral("0 -"));
      // All 32 category edits are overwritten so that only Cat27 ends up named. lblCode[26] is "0
      // -", so the main window's single visible box reads "0 - Friends".
      for (int n = 0; n < 32; ++n) retype(dlg.DBEdit[n], n == 26 ? QStringLiteral("Friends") : QString());
      dlg.OKBtn->click();
    });
    // Each nested dialog's handler is registered before the hub button that opens it, for the same
    // modal-loop reason as above.
    hub.btCategory->click();
    // Cancel leaves the boxes (and the row) as they are.
    whenModal<TfrmSetCategory>([](TfrmSetCategory& dlg) {
      retype(dlg.DBEdit[0], QStringLiteral("Members"));
      // The retyped Cat1 must be dropped on Cancel; the checks after the hub closes expect Cat1
      // still empty.
      dlg.CancelBtn->click();
    });
    hub.btCategory->click();
    ui::testing::clearHelpRequests();
    hub.btHelp->click();
    // The recorded help request is cleared first, so exactly one context is expected. The same
    // number appears in the topic-file check at the end.
    EXPECT_EQ(ui::testing::helpRequests(), QList<int>{5185});
    hub.btOK->click();
  });
  w->activateWindow();
  QTest::keyClick(w.get(), Qt::Key_F7);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(qApp->property("helpFile").toString().isEmpty());   // as the second bank had it

  // Checkboxes are counted by isHidden rather than isVisible, so the count does not depend on
  // whether the window itself is shown.
  int visible = 0;
  for (QCheckBox* box : w->CheckBox) visible += box->isHidden() ? 0 : 1;
  EXPECT_EQ(visible, 1);
  EXPECT_FALSE(w->CheckBox[26]->isHidden());
  EXPECT_EQ(w->CheckBox[26]->text(), QStringLiteral("0 - Friends"));
  EXPECT_EQ(mainxtra::ShownCategoryCodes, QStringLiteral("0"));
  EXPECT_EQ(stored("Cat27"), QStringLiteral("Friends"));
  EXPECT_EQ(stored("Cat1"), QString());
  // Browse state shows that OK posted the category edit rather than leaving the row open for a
  // later post.
  EXPECT_EQ(w->tblDatabase->state(), dbe::State::Browse);
  quit(w);
}

// ---- labels -------------------------------------------------------------------------------------

TEST_F(SettingsTest, LabelDialogsNameTheDatabaseAndAClearedLabelHidesItsField) {
  // Date3's edit starts visible, so hiding it later can only be the effect of clearing its label.
  auto w = start();
  ASSERT_FALSE(w->dbeDate[2]->isHidden());
  const struct {
    const char* item;
    const char* caption;
  } dialogs[] = {{"&User fields definition", "User Fields for database: FITNESS"},
                 {"D&ate fields definition", "Date Fields for Database: FITNESS"},
                 {"&Numeric fields definition", "Numeric Fields for Database: FITNESS"}};
  // Each Setup menu item opens the same label dialog class; only the caption tells the three field
  // groups apart, and it is compared exactly.
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.item);
    QString caption;
    whenModal<TfrmFieldLabels>([&](TfrmFieldLabels& dlg) {
      caption = dlg.windowTitle();
      dlg.btCancel->click();
    });
    setupItem(*w, d.item)->trigger();
    EXPECT_EQ(caption, QString::fromUtf8(d.caption));
  }

  // The title bar after an edit takes Cancel's path: the row stays as it was
  // and is not left in edit for a later post to save.
  whenModal<TfrmFieldLabels>([](TfrmFieldLabels& dlg) {
    retype(dlg.DBEdit[2], QString());
    // close() imitates the title-bar close button, which must follow Cancel's path.
    dlg.close();
  });
  setupItem(*w, "D&ate fields definition")->trigger();
  EXPECT_EQ(w->tblDatabase->state(), dbe::State::Browse);
  EXPECT_EQ(stored("Date3"), QStringLiteral("Renewal date"));
  EXPECT_FALSE(w->dbeDate[2]->isHidden());

  whenModal<TfrmFieldLabels>([](TfrmFieldLabels& dlg) {
    retype(dlg.DBEdit[2], QString());
    // DBCheckBox[1] sets QAge2, the age display for the second date field.
    dlg.DBCheckBox[1]->click();   // show the age of Date2 too
    dlg.btOK->click();
  });
  setupItem(*w, "D&ate fields definition")->trigger();
  EXPECT_EQ(stored("Date3"), QString());
  EXPECT_EQ(stored("QAge2"), QStringLiteral("True"));
  // The cleared label hides both the date edit and its caption lblSlot[12], index 12 being field
  // 13. The newly checked age label for Date2 appears.
  EXPECT_TRUE(w->dbeDate[2]->isHidden());
  EXPECT_TRUE(w->lblSlot[12]->isHidden());
  EXPECT_FALSE(w->lblAge[1]->isHidden());
  quit(w);
}

// ---- user tabs ----------------------------------------------------------------------------------

TEST_F(SettingsTest, UserTabDragsMoveFieldsWithoutSwappingAndCancelAfterDragsAsksNothing) {
  auto w = start();
  // Emptying slots 5 and 6 returns Usr5 and Usr6 to the available list, which is why Edit[4]
  // starts empty.
  setRow(*w->tblDatabase, {{"FldSlot5", "0"}, {"FldSlot6", "0"}});
  TfrmCustomPositions dlg;
  // The dialog works on the main window's own cursor, so any edit it starts shows in that window's
  // row state.
  dlg.dsDatabase->setCursor(w->tblDatabase.get());
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Custom Tab and Fields"));
  EXPECT_EQ(dlg.Edit[12]->text(), QStringLiteral("Dat3 (Renewal date)"));
  EXPECT_EQ(dlg.Edit[4]->text(), QString());
  EXPECT_EQ(listItems(dlg.lbAvailable), (QStringList{"Usr5 (Locker number)", "Usr6 (User6)"}));

  // A list field onto an occupied slot: the old one goes back, sorted.
  dlg.lbAvailable->setCurrentRow(1);
  // DragDrop takes the target first and the source second. List row 1 is Usr6, and Usr1, displaced
  // from slot 1, is inserted back before Usr5.
  dlg.DragDrop(dlg.Edit[0], dlg.lbAvailable);
  EXPECT_EQ(dlg.Edit[0]->text(), QStringLiteral("Usr6 (User6)"));
  EXPECT_EQ(listItems(dlg.lbAvailable), (QStringList{"Usr1 (Membership type)", "Usr5 (Locker number)"}));
  // A slot onto an occupied slot: the source is left empty, no swap.
  dlg.DragDrop(dlg.Edit[2], dlg.Edit[1]);
  // Slot 2's Usr2 moves into slot 3, and slot 3's previous field, Usr3, goes to the list rather
  // than into slot 2.
  EXPECT_EQ(dlg.Edit[2]->text(), QStringLiteral("Usr2 (Trainer)"));
  EXPECT_EQ(dlg.Edit[1]->text(), QString());
  EXPECT_EQ(listItems(dlg.lbAvailable),
            (QStringList{"Usr1 (Membership type)", "Usr3 (Fitness goal)", "Usr5 (Locker number)"}));
  // A slot onto the list empties it; a control onto itself does nothing.
  dlg.DragDrop(dlg.lbAvailable, dlg.Edit[29]);
  // Slot 30's field joins the list, bringing it to four items. Dropping slot 4 onto itself leaves
  // Usr4 where it was.
  dlg.DragDrop(dlg.Edit[3], dlg.Edit[3]);
  EXPECT_EQ(dlg.Edit[29]->text(), QString());
  EXPECT_EQ(dlg.Edit[3]->text(), QStringLiteral("Usr4 (Referred by)"));
  EXPECT_EQ(dlg.lbAvailable->count(), 4);

  // Drags change only the dialog: Cancel closes without a question.
  dlg.btCancel->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  // FldSlot1 still being "1" in the stored row shows that none of the drags reached the table.
  EXPECT_EQ(stored("FldSlot1"), QStringLiteral("1"));
  EXPECT_EQ(w->tblDatabase->state(), dbe::State::Browse);
  quit(w);
}

TEST_F(SettingsTest, UserTabClearDefaultsAndOkWithUndefinedFields) {
  auto w = start();
  // This row has no labels for User7 or Money2, field 27 sits in slot 3, and slot 27 is empty.
  // Slot 3 therefore shows "Mon2 (*undefined*)".
  setRow(*w->tblDatabase, {{"User7", ""}, {"Money2", ""}, {"FldSlot3", "27"}, {"FldSlot27", "0"}});
  TfrmCustomPositions dlg;
  dlg.dsDatabase->setCursor(w->tblDatabase.get());
  dlg.show();
  ASSERT_EQ(dlg.Edit[2]->text(), QStringLiteral("Mon2 (*undefined*)"));

  // "Undefined fields only" clears exactly the slots of fields without a label.
  whenModal<TfrmClearCustomPage>([](TfrmClearCustomPage& ask) {
    EXPECT_TRUE(ask.rgItems[0]->isChecked());
    // rgItems[4] is the "undefined fields only" choice, while the dialog opens with rgItems[0]
    // checked. The queued Yes answers the confirmation that follows OK.
    ask.rgItems[4]->setChecked(true);
    ui::testing::setNextAnswer(ui::IdYes);
    ask.btOK->click();
  });
  // btClearClick is called directly; the nested ask dialog is handled by the whenModal above.
  dlg.btClearClick();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("Really clear out undefined fields only?"));
  for (int slot = 0; slot < 30; ++slot) {
    SCOPED_TRACE(slot + 1);
    // Index 6 is cleared because slot 7 holds Usr7 by default, and Usr7 now has no label.
    const bool cleared = slot == 2 || slot == 6 || slot == 26;   // Mon2, Usr7, and the empty slot 27
    EXPECT_EQ(dlg.Edit[slot]->text().isEmpty(), cleared);
  }
  EXPECT_TRUE(listItems(dlg.lbAvailable).contains(QStringLiteral("Usr7 (*undefined*)")));

  // Now the row is being edited: Cancel asks, and No keeps the dialog.
  ui::testing::setNextAnswer(ui::IdNo);
  // The clear changed slots through the row, so Cancel now asks, unlike after the drags.
  dlg.btCancel->click();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("Really cancel all changes?"));
  EXPECT_TRUE(dlg.isVisible());

  // An undefined field put back in a slot: OK warns and saves all the same.
  dlg.lbAvailable->setCurrentItem(dlg.lbAvailable->findItems(QStringLiteral("Usr7 (*undefined*)"), Qt::MatchExactly)[0]);
  // Usr7 goes into slot 10. On OK, slot 10 stores field 7 and the cleared slots 7 and 3 store 0.
  dlg.DragDrop(dlg.Edit[9], dlg.lbAvailable);
  ui::testing::setNextAnswer(ui::IdOk);
  // The queued Ok dismisses the warning; the dialog is still accepted and the row is saved.
  dlg.btOK->click();
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            QStringLiteral("You have selected to display some fields that have not yet been defined.  "
                           "Use the Define User Fields menu."));
  EXPECT_EQ(ui::testing::shownBoxes().last().icon, ui::Icon::Warning);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(stored("FldSlot10"), QStringLiteral("7"));
  EXPECT_EQ(stored("FldSlot7"), QStringLiteral("0"));
  EXPECT_EQ(stored("FldSlot3"), QStringLiteral("0"));

  // Defaults then OK, from the Setup menu: slots 1..30 and "Tab &1".."Tab &3",
  // and the main window's user tabs follow.
  whenModal<TfrmCustomPositions>([](TfrmCustomPositions& d) {
    // Yes confirms the defaults question. Defaults fill every slot, which leaves the available
    // list empty.
    ui::testing::setNextAnswer(ui::IdYes);
    d.btDefaults->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("Really set ALL positions to basic defaults?"));
    EXPECT_EQ(d.Edit[6]->text(), QStringLiteral("Usr7 (*undefined*)"));
    EXPECT_EQ(d.lbAvailable->count(), 0);
    // Usr7 and Mon2 are still unlabeled in slots 7 and 27, so OK raises the warning again.
    ui::testing::setNextAnswer(ui::IdOk);   // the undefined fields' warning
    d.btOK->click();
  });
  setupItem(*w, "User &tabs")->trigger();
  // After defaults, slot n holds field n for every n from 1 to 30.
  for (int n = 1; n <= 30; ++n) EXPECT_EQ(stored(("FldSlot" + std::to_string(n)).c_str()), QString::number(n));
  EXPECT_EQ(stored("PageName1"), QStringLiteral("Tab &1"));
  EXPECT_EQ(stored("PageName3"), QStringLiteral("Tab &3"));
  // The main window's user tab captions and menu items are rebuilt from the stored PageName
  // fields.
  EXPECT_EQ(w->Notebook1->tabText(TfrmMain::pgUser1), QStringLiteral("Tab &1"));
  EXPECT_EQ(w->menUserPg2->text(), QStringLiteral("Tab &2"));
  // Usr7 has a slot but no label, so its edit is hidden; Usr5's edit stays shown.
  EXPECT_TRUE(w->dbeUser[6]->isHidden());   // no label: not shown
  EXPECT_FALSE(w->dbeUser[4]->isHidden());
  quit(w);
}

// ---- screen appearance --------------------------------------------------------------------------

TEST_F(SettingsTest, ScreenFontsApplyAtOnceAndCancelPutsTheStoredOnesBack) {
  auto w = start();
  const QString arial = w->lblCityState->font().family();
  QFont chosen(QStringLiteral("Liberation Serif"), 14);
  chosen.setBold(true);
  chosen.setUnderline(true);
  // The palette's highlight colour is passed as the chosen colour, and it must be stored by its
  // RGB value.
  const QColor systemColor = QApplication::palette().color(QPalette::Highlight);

  TfrmScreenAppear dlg(*w);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Screen Appearance"));
  dlg.HelpBtn->click();
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{2240});
  ui::testing::setNextFontAndColor(chosen, systemColor);
  // The label button is called directly; the queued font and colour stand in for the user's choice
  // in the font dialog.
  dlg.btLabelClick();
  // Stored in the row (not yet posted): RGB value, style byte 2 + 8.
  EXPECT_EQ(text(*w->tblDatabase, "FontLabelName"), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(w->tblDatabase->fieldByName("FontLabelSize").asInteger(), 14);
  EXPECT_EQ(w->tblDatabase->fieldByName("FontLabelStyle").asInteger(), 10);
  EXPECT_EQ(w->tblDatabase->fieldByName("FontLabelColor").asInteger(), RgbValueOfColor(systemColor));
  EXPECT_EQ(stored("FontLabelName"), QStringLiteral("Arial"));
  // On screen at once: the main window's captions and the sample.
  EXPECT_EQ(w->lblCityState->font().family(), QStringLiteral("Liberation Serif"));
  EXPECT_TRUE(w->lblCityState->font().bold());
  EXPECT_EQ(dlg.lbllbl[0]->font().family(), QStringLiteral("Liberation Serif"));

  // A cancelled font dialog leaves the row alone.
  ui::testing::setNextFileName(QString());
  // With nothing chosen, FontDataName keeps its "Arial" in the row.
  dlg.btDataClick();
  EXPECT_EQ(text(*w->tblDatabase, "FontDataName"), QStringLiteral("Arial"));

  // Escape takes Cancel's path: the question, and No keeps the dialog.
  ui::testing::setNextAnswer(ui::IdNo);
  // Escape goes through the same question as CancelBtn, and the queued No keeps the dialog open.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_EQ(boxTexts().last(), QStringLiteral("Cancel changes?"));
  EXPECT_TRUE(dlg.isVisible());
  // Yes restores the fields and the fonts on screen.
  ui::testing::setNextAnswer(ui::IdYes);
  dlg.CancelBtn->click();
  EXPECT_FALSE(dlg.isVisible());
  // Cancelling returns the cursor to Browse and restores both the row fields and the window's
  // screenFonts.
  EXPECT_EQ(w->tblDatabase->state(), dbe::State::Browse);
  EXPECT_EQ(text(*w->tblDatabase, "FontLabelName"), QStringLiteral("Arial"));
  EXPECT_EQ(w->screenFonts.label.font.family(), QStringLiteral("Arial"));
  EXPECT_EQ(w->lblCityState->font().family(), arial);
  EXPECT_FALSE(w->lblCityState->font().bold());
  quit(w);
}

// A size the font dialog lists is taken; one beyond its list is refused with
// a message and leaves the row and the screen as they were.
TEST_F(SettingsTest, ScreenAppearanceRefusesFontSizesBeyondTheFontDialogsList) {
  auto w = start();
  TfrmScreenAppear dlg(*w);
  dlg.show();
  struct Case {
    int points;
    bool taken;
  };
  // Bounds are inclusive: 6 and 72 are taken, while 5, 73 and 700 are refused. The refused cases
  // run first, so "before" is still the starting size.
  for (const Case& c : {Case{700, false}, Case{73, false}, Case{5, false}, Case{72, true}, Case{6, true}}) {
    SCOPED_TRACE(c.points);
    // "before" is read fresh on each pass, so a refused case is compared against whatever the
    // previous taken case left.
    const int64_t before = w->tblDatabase->fieldByName("FontDataSize").asInteger();
    const QFont shownBefore = dlg.lbldat[0]->font();
    ui::testing::clearShownBoxes();
    // Only a refused size shows a message box, so only refused cases queue its Ok.
    if (!c.taken) ui::testing::setNextAnswer(ui::IdOk);
    ui::testing::setNextFontAndColor(QFont(QStringLiteral("Liberation Sans"), c.points), QColor(Qt::black));
    dlg.btDataClick();
    EXPECT_EQ(w->tblDatabase->fieldByName("FontDataSize").asInteger(), c.taken ? c.points : before);
    if (c.taken) {
      EXPECT_TRUE(boxTexts().isEmpty());
      EXPECT_EQ(dlg.lbldat[0]->font().pointSize(), c.points);
    } else {
      EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("A font of %1 points cannot be taken.  Choose a size from 6 to "
                                                       "72 points.")
                                            .arg(c.points)});
      EXPECT_EQ(dlg.lbldat[0]->font(), shownBefore);
    }
  }
  // The taken sizes changed the row, so Cancel asks; Yes lets it close.
  ui::testing::setNextAnswer(ui::IdYes);
  dlg.CancelBtn->click();
  quit(w);
}

TEST_F(SettingsTest, ScreenAppearanceOkStoresFontsAndTheMainWindowsHintsFollow) {
  auto w = start();
  ASSERT_TRUE(FormShowHint(w.get()));
  whenModal<TfrmScreenAppear>([](TfrmScreenAppear& dlg) {
    // The colour is stored as red in the low byte and blue in the high byte: 0x12, 0x34, 0x56
    // becomes 0x563412.
    ui::testing::setNextFontAndColor(QFont(QStringLiteral("Liberation Mono"), 11), QColor(0x12, 0x34, 0x56));
    dlg.btGrid->click();
    // Hints start on, so one click turns ShowHint off in SETTINGS.DB.
    dlg.cbShowHint->click();
    dlg.OKBtn->click();
  });
  setupItem(*w, "&Screen appearance")->trigger();
  EXPECT_EQ(stored("FontGridName"), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(stored("FontGridColor"), QString::number(0x563412));
  // A plain font stores style 0.
  EXPECT_EQ(stored("FontGridStyle"), QStringLiteral("0"));
  EXPECT_EQ(w->screenFonts.grid.font.family(), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(storedSetting("ShowHint"), QStringLiteral("False"));
  EXPECT_FALSE(FormShowHint(w.get()));
  quit(w);
}

// ---- data entry ---------------------------------------------------------------------------------

TEST_F(SettingsTest, DataEntryFollowsTheCountryLabelsAndAsksBeforeDroppingAChange) {
  auto w = start();
  // The captions follow these SETTINGS.DB labels; "Province" and "Postcode" are joined as in
  // StateZipCaption.
  setRow(*w->tblSettings, {{"lblState", "Province"}, {"lblZip", "Postcode"}, {"lblCity", "Town"}});
  const QString autoNameCap = storedSetting("AutoNameCap");
  whenModal<TfrmDataEntry>([](TfrmDataEntry& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Data Entry Defaults"));
    dlg.btHelp->click();
    EXPECT_EQ(ui::testing::helpRequests(), QList<int>{2245});
    EXPECT_EQ(dlg.lblStateZip->text(), QStringLiteral("Province/Postcode"));
    EXPECT_EQ(dlg.lblCity->text(), QStringLiteral("Town"));
    retype(dlg.defCity, QStringLiteral("Halifax"));
    // No keeps the dialog open with "Halifax" still typed, so OK can save it.
    ui::testing::setNextAnswer(ui::IdNo);
    dlg.btCancel->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.defCity->text(), QStringLiteral("Halifax"));
    dlg.cbAutoCap[0]->click();
    dlg.btOK->click();
  });
  setupItem(*w, "&Data entry defaults")->trigger();
  // The single box is Cancel's question; OK adds none.
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Cancel changes?")});
  EXPECT_EQ(stored("DefCity"), QStringLiteral("Halifax"));
  EXPECT_NE(storedSetting("AutoNameCap"), autoNameCap);

  // Without a change Cancel asks nothing.
  whenModal<TfrmDataEntry>([](TfrmDataEntry& dlg) { dlg.btCancel->click(); });
  setupItem(*w, "&Data entry defaults")->trigger();
  // shownBoxes is not cleared, so a count of one means the unchanged Cancel added no box.
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  quit(w);
}

TEST_F(SettingsTest, SetupMenuStoresTheLetterFoldersAndTheWordProcessor) {
  auto w = start();
  const QString forms = testenv::scratchDir() + QStringLiteral("/forms");
  QDir().mkpath(forms);
  whenModal<TfrmLetterDirectory>([&](TfrmLetterDirectory& dlg) {
    // The trailing slash is dropped when stored, while a bare "/" is kept as typed.
    retype(dlg.edForms, forms + QStringLiteral("/"));
    retype(dlg.edLetters, QStringLiteral("/"));
    dlg.btOK->click();
  });
  setupItem(*w, "&Form letter locations")->trigger();
  EXPECT_EQ(stored("FormPath"), forms);
  EXPECT_EQ(stored("LetterPath"), QStringLiteral("/"));

  whenModal<TfrmWPSetup>([](TfrmWPSetup& dlg) {
    dlg.cbWPType->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, so the signal is raised by hand for the dialog to
    // react; the index is stored as text.
    emit dlg.cbWPType->activated(3);
    dlg.btOK->click();
  });
  setupItem(*w, "&Word Processor")->trigger();
  EXPECT_EQ(storedSetting("WordProc"), QStringLiteral("3"));
  quit(w);
}

TEST(SettingsHelp, EveryContextOfTheSettingsWindowsHasATopic) {
  // Each help context the settings dialogs request, 5185, 2240 and 2245 among them, needs a
  // matching html page under data/help.
  for (int context : {5185, 2205, 2210, 2215, 2220, 2230, 2240, 2245, 2250, 2260})
    EXPECT_TRUE(QFile::exists(testenv::sourceDir() + QStringLiteral("/data/help/%1.html").arg(context))) << context;
}
