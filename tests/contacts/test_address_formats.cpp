// The address formats (TfrmAddress, TfrmEditFormat), the country-format
// question, the international labels (TfrmSetCountry) and the city table
// editor, on the main window's rows.
#include "contacts/Main.h"
#include "MainFixture.h"
#include "SettingsRows.h"

#include "Child.h"
#include "TestEnv.h"
#include "contacts/Mainxtra.h"
#include "core/Address.h"
#include "setup/Address.h"
#include "setup/Edcityst.h"
#include "core/windows/Editfmt.h"
#include "core/windows/Selctry.h"
#include "core/windows/Setctry.h"
#include "setup/Settings.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbNavigator.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace settingsrows;

namespace {

// The six SETTINGS.DB fields that hold address templates; the labels test checks that every one of
// them loses `<state>` after the rename.
const char* const kTemplates[] = {"FormatUS", "FormatCanada", "FormatUK", "FormatLatin", "FormatEurope",
                                  "FormatSpecial"};

// MailAddr and SecondAddr of every contact, set through a cursor of the test's own.
void markAddresses(const QString& mail, const QString& second) {
  // Each contact gets the mark followed by its own DB name, for example "old mail FITNESS", so
  // stillMarked can tell, per database, which rows a re-make left alone.
  auto c = database().table("CONTACT.DB");
  c->open();
  for (c->first(); !c->eof(); c->next()) {
    c->edit();
    c->fieldByName("MailAddr").setAsString((mail + text(*c, "DB")).toStdString());
    c->fieldByName("SecondAddr").setAsString((second + text(*c, "DB")).toStdString());
    c->post();
  }
}

// Contacts of `db` whose field still holds the mark.
int stillMarked(const QString& db, const char* field, const QString& mark) {
  // Counts the rows of `db` whose field still equals mark + db exactly; any rewritten block no
  // longer matches, and an empty table gives 0.
  auto c = database().table("CONTACT.DB");
  c->open();
  int n = 0;
  for (c->first(); !c->eof(); c->next())
    if (text(*c, "DB") == db && text(*c, field) == mark + db) ++n;
  return n;
}

// Strips carriage returns so the memo compares with "\n"-joined expectations whatever line ends it
// holds.
QString plain(const QPlainTextEdit* memo) { return memo->toPlainText().remove(QLatin1Char('\r')); }

// The total a full re-make of `db` has to reach; stillMarked and r.remade are checked against it.
int contactsOf(const QString& db) {
  auto c = database().table("CONTACT.DB");
  c->open();
  int n = 0;
  for (c->first(); !c->eof(); c->next()) n += text(*c, "DB") == db ? 1 : 0;
  return n;
}

}  // namespace

// ---- rules ----------------------------------------------------------------------------------

TEST(AddressFormatRules, DefaultTemplatesAndLabelRenaming) {
  // The sample tags are shared state that DefaultTemplate reads, so default labels are set first;
  // the call further down changes the tag names the same templates yield.
  common::SetSampleAddressTags(common::AddressLabels{});
  EXPECT_EQ(editfmt::DefaultTemplate(common::kFormatEurope).split(QStringLiteral("\r\n")),
            (QStringList{"<name>", "<title>", "<company>", "<address1>", "<address2>", "<zip> <city> <state>",
                         "<country>"}));
  EXPECT_EQ(editfmt::DefaultTemplate(common::kFormatUS).split(QStringLiteral("\r\n")).at(5),
            QStringLiteral("<city>, <state>  <zip>"));
  common::SetSampleAddressTags(common::AddressLabels{"Town", "County", "Postcode", "Cntry"});
  // With the renamed labels, the Latin template's lines from 5 on use `<town>`, `<county>
  // <postcode>` and `<cntry>` in place of the stock tags.
  EXPECT_EQ(editfmt::DefaultTemplate(common::kFormatLatin).split(QStringLiteral("\r\n")).mid(5),
            (QStringList{"<town>", "<county> <postcode>", "<cntry>"}));

  const setctry::CountryLabels us = setctry::DefaultLabelSet(1);
  // Set 3 is the one with Postcode, Town, County and Cntry; the rename below maps set 1's tags
  // onto it.
  const setctry::CountryLabels uk = setctry::DefaultLabelSet(3);
  EXPECT_EQ(uk.zip, QStringLiteral("Postcode"));
  EXPECT_EQ(uk.city, QStringLiteral("Town"));
  EXPECT_EQ(uk.state, QStringLiteral("County"));
  EXPECT_EQ(uk.country, QStringLiteral("Cntry"));
  // Every occurrence is renamed, whatever its case; other text stays.
  EXPECT_EQ(setctry::RenameLabelTags(QStringLiteral("<City> <state>\r\n<state> <zip> <stateline>"), us, uk),
            QStringLiteral("<town> <county>\r\n<county> <postcode> <stateline>"));
}

// ---- address formats ------------------------------------------------------------------------

class AddressFormatsTest : public MainWindowTest {};

TEST_F(AddressFormatsTest, EuropeEditorLoadsDefaultsTransfersTagsAndOkStoresCancelKeeps) {
  auto w = start();
  // Posted before the dialog opens, so the Europe preview starts from a template of just `<name>`
  // and with Flag2 off.
  setRow(*w->tblSettings, {{"FormatEurope", "<name>"}, {"Flag2", "F"}});
  bool shown = false;
  // The handler is armed before the menu item is triggered at 755, since the dialog runs modally
  // and the test resumes only after it closes.
  whenModal<TfrmAddress>([&](TfrmAddress& dlg) {
    shown = true;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Address Formats"));
    EXPECT_TRUE(dlg.rbUSA->isChecked());
    dlg.rbEurope->click();
    EXPECT_EQ(dlg.btEdit->text(), QStringLiteral("&Edit European format"));
    EXPECT_EQ(plain(dlg.Memo2), QStringLiteral("John Sample"));
    whenModal<TfrmEditFormat>([](TfrmEditFormat& ed) {
      EXPECT_EQ(ed.windowTitle(), QStringLiteral("European address format"));
      EXPECT_EQ(plain(ed.Memo2), QStringLiteral("JOHN SAMPLE"));   // upper case though Flag2 is off
      ed.btDefaults->click();
      EXPECT_EQ(ed.Memo1->toPlainText().split('\n').at(5), QStringLiteral("<zip> <city> <state>"));
      EXPECT_TRUE(plain(ed.Memo2).startsWith(QStringLiteral("John Sample\n")));   // Flag2 off now
      ed.btClear->click();
      ed.ListBox1->setCurrentRow(4);   // <address2>
      ed.btTransfer->click();
      // Events are processed between transfers so each tag lands in Memo1 before the next row is
      // chosen.
      QApplication::processEvents();
      ed.ListBox1->setCurrentRow(8);   // <country>
      ed.btTransfer->click();
      QApplication::processEvents();
      // The memo holds "\n" after each tag; the stored template at 757 has "\r\n", so line ends
      // are converted when saved.
      EXPECT_EQ(ed.Memo1->toPlainText(), QStringLiteral("<address2>\n<country>\n"));
      ed.btOK->click();
    });
    dlg.btEdit->click();
    // Once the editor's OK is pressed, the preview shows only the sample's address2 and country
    // lines.
    EXPECT_EQ(plain(dlg.Memo2), QStringLiteral("P.O. Box 4567\nUSA"));
    // Clear followed by Cancel: the template stored at 757 is still the transferred one, so Cancel
    // discards the editor's changes.
    whenModal<TfrmEditFormat>([](TfrmEditFormat& ed) {
      ed.btClear->click();
      ed.btCancel->click();
    });
    dlg.btEdit->click();
    dlg.btOK->click();
  });
  setupItem(*w, "Address f&ormats")->trigger();
  ASSERT_TRUE(shown);
  EXPECT_EQ(storedSetting("FormatEurope"), QStringLiteral("<address2>\r\n<country>\r\n"));
  // FormatWhich 4 goes with the Europe choice; callUpCountryFormat also answers 4 for Europe
  // further down.
  EXPECT_EQ(storedSetting("FormatWhich"), QStringLiteral("4"));
  // The dialog leaves the settings row posted, not in edit.
  EXPECT_EQ(w->tblSettings->state(), dbe::State::Browse);
  quit(w);
}

// ---- international labels -------------------------------------------------------------------

TEST_F(AddressFormatsTest, LabelsRenameEveryTagFillBlanksAndTheMainWindowFollowsEvenAfterCancel) {
  auto w = start();
  // Two `<state>` tags on one line show that every occurrence is renamed, not only the first.
  setRow(*w->tblSettings, {{"FormatSpecial", "<state> <state>\r\n<zip>"}});
  // State becomes Province; the assistant label is left blank.
  whenModal<TfrmSetCountry>([](TfrmSetCountry& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Change display default labels"));
    // retype selects all and types, so the data-aware edit sees user input and puts its row into
    // edit.
    retype(dlg.DBEdit2, QStringLiteral("Province"));
    retype(dlg.DBEdit5, QString());
    dlg.btOK->click();
  });
  setupItem(*w, "Int&ernational")->trigger();
  // All six templates must now read `<province>` where `<state>` stood, the default ones included.
  for (const char* field : kTemplates) {
    const QString t = storedSetting(field);
    EXPECT_FALSE(t.contains(QStringLiteral("<state>"))) << field;
    EXPECT_TRUE(t.contains(QStringLiteral("<province>"))) << field;
  }
  EXPECT_EQ(storedSetting("FormatSpecial"), QStringLiteral("<province> <province>\r\n<zip>"));
  // The assistant label left blank is filled back with "Assistant" when stored.
  EXPECT_EQ(storedSetting("lblAssistant"), QStringLiteral("Assistant"));
  // The main window's caption is built from the city and state labels and follows the posted row
  // without a restart.
  EXPECT_EQ(w->lblCityState->text(), QStringLiteral("City/Province:"));

  // Set Default with UK, then Cancel: the labels stay, blank ones are filled,
  // and the captions follow the row.
  setRow(*w->tblSettings, {{"lblCountry", ""}});
  // The inner handler is armed only while TfrmSetCountry is open, ready for the defaults dialog
  // that btDefault opens.
  whenModal<TfrmSetCountry>([](TfrmSetCountry& dlg) {
    whenModal<TfrmCtryDefaults>([](TfrmCtryDefaults& d) {
      EXPECT_TRUE(d.rbUS->isChecked());
      d.rbUK->setChecked(true);
      d.btOK->click();
    });
    dlg.btDefault->click();
    // The UK values show in the edits at once; the Cancel below must still keep the stored labels
    // as they were.
    EXPECT_EQ(dlg.DBEdit1->text(), QStringLiteral("Town"));
    EXPECT_EQ(dlg.DBEdit3->text(), QStringLiteral("Cntry"));
    dlg.btCancel->click();
  });
  setupItem(*w, "Int&ernational")->trigger();
  // The label blanked before opening is filled with "Country", and the UK set was not stored
  // despite Set Default.
  EXPECT_EQ(storedSetting("lblCountry"), QStringLiteral("Country"));
  EXPECT_EQ(storedSetting("lblCity"), QStringLiteral("City"));
  EXPECT_EQ(w->lblZipCntry->text(), QStringLiteral("Zip/Country:"));

  // Set Default with UK and OK, from the hub.
  whenModal<TfrmSettings>([](TfrmSettings& hub) {
    whenModal<TfrmSetCountry>([](TfrmSetCountry& dlg) {
      whenModal<TfrmCtryDefaults>([](TfrmCtryDefaults& d) {
        d.rbUK->setChecked(true);
        d.btOK->click();
      });
      dlg.btDefault->click();
      dlg.btOK->click();
    });
    hub.btInternational->click();
    hub.btOK->click();
  });
  settings::ShowSettingsHub(*w);
  const QString labels[] = {storedSetting("lblZip"), storedSetting("lblCity"), storedSetting("lblState"),
                            storedSetting("lblCountry")};
  // Read in the order zip, city, state, country, so the join checks all four UK labels at once.
  EXPECT_EQ(labels[0] + labels[1] + labels[2] + labels[3], QStringLiteral("PostcodeTownCountyCntry"));
  // The UK default template with every tag renamed, nine lines and no trailing CRLF.
  EXPECT_EQ(storedSetting("FormatUK"),
            QStringLiteral("<name>\r\n<title>\r\n<company>\r\n<address1>\r\n<address2>\r\n<town>\r\n<county>\r\n"
                           "<postcode>\r\n<cntry>"));
  EXPECT_EQ(w->lblCityState->text(), QStringLiteral("Town/County:"));
  EXPECT_EQ(w->tblSettings->state(), dbe::State::Browse);
  quit(w);
}

// ---- re-making the address blocks -----------------------------------------------------------

// The contact header's captions show their words whole under every
// country's labels (those Quick Setup sets for the United States, Canada and
// the United Kingdom, and the sets "Set Default" offers), at the window's
// first size and at its smallest: no caption is narrower than its words, and
// no field covers a caption or another field of its row.
TEST_F(AddressFormatsTest, HeaderCaptionsShowTheirWordsUnderEveryCountrysLabels) {
  auto w = start();
  const QSize first = w->size();
  struct Labels {
    const char* country;
    setctry::CountryLabels labels;
  };
  const Labels sets[] = {
      {"Quick Setup, United States", {"Zip", "City", "State", "Country", "Assistant"}},
      {"Quick Setup, Canada", {"Postcode", "City", "Province", "Country", "Assistant"}},
      {"Quick Setup, United Kingdom", {"Postcode", "Town", "County", "Country", "Assistant"}},
      {"Set Default, Canada", setctry::DefaultLabelSet(2)},
      {"Set Default, United Kingdom", setctry::DefaultLabelSet(3)},
      {"Set Default, Australia", setctry::DefaultLabelSet(4)},
  };
  for (const Labels& set : sets) {
    const setctry::CountryLabels& l = set.labels;
    // All five labels are posted together; setAddressLabelCaptions then applies them to the open
    // window.
    setRow(*w->tblSettings, {{"lblZip", l.zip}, {"lblCity", l.city}, {"lblState", l.state},
                             {"lblCountry", l.country}, {"lblAssistant", l.assistant}});
    w->setAddressLabelCaptions();
    // Stops the set if the captions did not take, so the measurements below never check the
    // previous set's words.
    ASSERT_EQ(w->lblZipCntry->text(), l.zip + QLatin1Char('/') + l.country + QLatin1Char(':'));
    // Both the size captured at start-up and the smallest size the window allows are checked.
    for (const QSize size : {first, w->minimumSize()}) {
      SCOPED_TRACE(std::string(set.country) + ", " + std::to_string(size.width()) + " pixels wide");
      w->resize(size);
      // Lets the layout apply the resize before any geometry is read.
      QCoreApplication::processEvents();
      // pnlEventStatus counts as a field alongside pnlBio's direct-child edits; only direct
      // children are taken, so nested widgets are not compared.
      QList<QWidget*> fields{w->pnlEventStatus};
      for (QLineEdit* e : w->pnlBio->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) fields << e;
      const QList<QLabel*> captions = w->pnlBio->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
      // Eleven captions are expected; asserting the count stops the loop from passing over fewer
      // captions without notice.
      ASSERT_EQ(captions.size(), 11);
      for (const QLabel* caption : captions) {
        SCOPED_TRACE(caption->text().toStdString());
        // A caption at least as wide as its text's advance shows its words whole, without
        // clipping.
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
        for (const QWidget* f : fields)
          EXPECT_FALSE(f->geometry().intersects(caption->geometry())) << f->objectName().toStdString();
      }
      // Every ordered pair of fields is checked, and a field is never tested against itself.
      for (const QWidget* a : fields)
        for (const QWidget* b : fields)
          EXPECT_TRUE(a == b || !a->geometry().intersects(b->geometry()))
              << a->objectName().toStdString() << " over " << b->objectName().toStdString();
      // The last field of the row must end inside the panel, even at the smallest width.
      EXPECT_LE(w->edCountry->geometry().right(), w->pnlBio->width());
    }
    // Restored so the next label set starts from the same size.
    w->resize(first);
  }
  quit(w);
}

TEST_F(AddressFormatsTest, RemakingTouchesOnlyTheChosenBlocksOfTheCurrentDatabase) {
  // Marked before the window opens, so its cursors start on the marked rows.
  markAddresses(QStringLiteral("old mail "), QStringLiteral("old second "));
  auto w = start();
  // With FormatAsk off, no country-format question is expected during the run, and no handler is
  // armed for one.
  setRow(*w->tblSettings, {{"FormatAsk", "F"}});
  const int fitness = contactsOf(QStringLiteral("FITNESS"));
  // Enough FITNESS rows that the counts below tell a full re-make from a partial one.
  ASSERT_GT(fitness, 10);
  whenModal<TfrmAddress>([](TfrmAddress& dlg) {
    dlg.btApply->click();
    EXPECT_TRUE(dlg.pnlApply->isVisible());
    // Nothing ticked.
    dlg.cbPrimary->setChecked(false);
    // The answer is queued before the warning box appears; that box takes it.
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btGoApply->click();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("You need to select at least one from the choices displayed.")});
    dlg.cbSecondary->setChecked(true);
    // Only the secondary block is chosen now; after the run, applying is false and the panel is
    // hidden again.
    dlg.btGoApply->click();
    EXPECT_FALSE(dlg.applying);
    EXPECT_FALSE(dlg.pnlApply->isVisible());
    dlg.btOK->click();
  });
  setupItem(*w, "Address f&ormats")->trigger();
  // The primary block was unticked, so every FITNESS mail address keeps its mark; every second
  // address was rewritten; LEADS rows stay untouched.
  EXPECT_EQ(stillMarked(QStringLiteral("FITNESS"), "MailAddr", QStringLiteral("old mail ")), fitness);
  EXPECT_EQ(stillMarked(QStringLiteral("FITNESS"), "SecondAddr", QStringLiteral("old second ")), 0);
  EXPECT_EQ(stillMarked(QStringLiteral("LEADS"), "SecondAddr", QStringLiteral("old second ")),
            contactsOf(QStringLiteral("LEADS")));
  // The warning is the only box shown; the run itself shows none.
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  quit(w);
}

class RemakeRuleTest : public MainWindowTest {};

TEST_F(RemakeRuleTest, WithoutLastFirstOtherDatabasesStayAndAStopKeepsThoseDone) {
  markAddresses(QStringLiteral("old "), QStringLiteral("old2 "));
  // Without the LastFirst index the walk cannot range on one database and has to skip the other
  // databases' rows itself.
  database().deleteIndex("CONTACT.DB", "LastFirst");
  auto contacts = database().table("CONTACT.DB");
  contacts->open();
  auto settingsRow = database().table("SETTINGS.DB");
  settingsRow->open();
  settingsRow->first();
  // askFormat and formatWhich are changed in memory only, never posted to the row.
  common::AddressSettings settings = common::AddressSettings::read(*settingsRow);
  settings.askFormat = true;
  settings.formatWhich = 0;
  // Walks back from the last row to the last FITNESS row; there is no eof check, so at least one
  // FITNESS contact must exist.
  for (contacts->last(); contacts->fieldByName("DB").asString() != "FITNESS";) contacts->prior();
  contacts->edit();
  contacts->fieldByName("Country").setAsString("France");   // a format none can tell, late in the walk
  contacts->fieldByName("Zip").setAsString("69001");
  contacts->post();
  int asked = 0;
  addrfmt::RemakeRun run;
  run.database = QStringLiteral("FITNESS");
  run.primary = true;
  run.secondary = true;
  // While the question is open the table is not held: another program
  // changes a contact of the other database meanwhile.
  int otherWrote = -1;
  const std::string folder = (testenv::programDir() + QStringLiteral("/data")).toStdString();
  // The comma expression counts each question, then answers 4.
  run.ask = [&](const QString&, const QString&, const QString&, const QString&) {
    // The other program runs only at the first question; -1 marks "not yet".
    if (otherWrote < 0) {
      // Runs in a separate process with its own session, and edits the first LEADS contact; it
      // returns 1 if the engine refuses the post.
      testenv::Child other([folder](int) {
        dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
        auto c = dbe::Session::instance().databaseAt(folder).table("CONTACT.DB");
        c->open();
        for (c->first(); !c->eof() && c->fieldByName("DB").asString() != "LEADS";) c->next();
        try {
          c->edit();
          c->fieldByName("Company").setAsString("Changed meanwhile");
          c->post();
        } catch (const dbe::Error&) {
          return 1;
        }
        return 0;
      });
      // Blocks until the other process ends; 0 means its post went through while the question was
      // open.
      otherWrote = other.finish();
    }
    return ++asked, 4;
  };
  addrfmt::RemakeResult r = addrfmt::RemakeAddresses(*contacts, settings, run);
  EXPECT_EQ(otherWrote, 0);
  EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.remade, contactsOf(QStringLiteral("FITNESS")));
  EXPECT_EQ(stillMarked(QStringLiteral("FITNESS"), "MailAddr", QStringLiteral("old ")), 0);
  EXPECT_EQ(stillMarked(QStringLiteral("FITNESS"), "SecondAddr", QStringLiteral("old2 ")), 0);
  EXPECT_EQ(stillMarked(QStringLiteral("LEADS"), "MailAddr", QStringLiteral("old ")),
            contactsOf(QStringLiteral("LEADS")));
  // One answer serves both blocks of a contact, so questions never outnumber re-made contacts.
  EXPECT_LE(asked, r.remade);   // at most once per contact, for both blocks

  // Stopped at the fourth row of the walk: the rows before it stay done.
  markAddresses(QStringLiteral("old "), QStringLiteral("old2 "));
  // With the question callback cleared, the second run re-makes LEADS under a step callback.
  run.ask = {};
  run.database = QStringLiteral("LEADS");
  // The callback answers false once count reaches 4, which stops the walk there.
  run.step = [](int count) { return count < 4; };
  r = addrfmt::RemakeAddresses(*contacts, settings, run);
  EXPECT_TRUE(r.stopped);
  const int leads = contactsOf(QStringLiteral("LEADS"));
  EXPECT_EQ(leads - stillMarked(QStringLiteral("LEADS"), "MailAddr", QStringLiteral("old ")), r.remade);
  // At most the three rows before the stop can have been done.
  EXPECT_LE(r.remade, 3);
}

TEST_F(AddressFormatsTest, AContactLockedElsewhereStopsTheRunWithItsReasonAndTheWindowClosesAfter) {
  markAddresses(QStringLiteral("old "), QStringLiteral("old2 "));
  const std::string folder = (testenv::programDir() + QStringLiteral("/data")).toStdString();
  // The other process holds the last FITNESS row (by LastFirst) in edit; note tells the parent
  // that the hold is in place.
  testenv::Child other([folder](int fd) {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    auto c = dbe::Session::instance().databaseAt(folder).table("CONTACT.DB");
    c->setIndexName("LastFirst");
    c->open();
    c->setRange({dbe::Value(std::string("FITNESS"))}, {dbe::Value(std::string("FITNESS"))});
    c->last();
    c->edit();
    testenv::Child::note(fd);
    for (;;) ::pause();   // held until the test kills this process
    return 0;
  });
  // The window starts only once the row is held, so the run is sure to meet the hold.
  ASSERT_TRUE(other.waitNote());
  auto w = start();
  setRow(*w->tblSettings, {{"FormatAsk", "F"}});
  bool closed = false;
  whenModal<TfrmAddress>([&](TfrmAddress& dlg) {
    dlg.btApply->click();
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btGoApply->click();
    // After the failure the run is over and Button1 is enabled again, so Cancel can close the
    // dialog.
    EXPECT_FALSE(dlg.applying);
    EXPECT_TRUE(dlg.Button1->isEnabled());
    dlg.btCancel->click();
    closed = !dlg.isVisible();
  });
  setupItem(*w, "Address f&ormats")->trigger();
  EXPECT_TRUE(closed);
  ASSERT_EQ(boxTexts().size(), 1);
  // The single box carries the engine's reason, not an empty text.
  EXPECT_NE(boxTexts()[0], QString());
  const int fitness = contactsOf(QStringLiteral("FITNESS"));
  const int left = stillMarked(QStringLiteral("FITNESS"), "MailAddr", QStringLiteral("old "));
  EXPECT_GE(left, 1);           // the locked one at least
  EXPECT_LT(left, fitness);     // those before it were re-made
  // The hold is released before the window quits.
  other.kill();
  quit(w);
}

TEST_F(AddressFormatsTest, AnUndetectableContactAsksAndADoubleClickOnEuropeGivesFour) {
  auto w = start();
  whenModal<TfrmSelectCountryFormat>([](TfrmSelectCountryFormat& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Select Country Address Format"));
    EXPECT_EQ(dlg.lblDataCity->text(), QStringLiteral("Lyon"));
    EXPECT_EQ(dlg.lblCity->text(), QStringLiteral("City"));
    QTest::mouseDClick(dlg.rbEurope, Qt::LeftButton);
  });
  // A double-click on the Europe option alone closes the dialog and gives 4, the same number
  // FormatWhich stores for Europe.
  EXPECT_EQ(w->callUpCountryFormat(QStringLiteral("Lyon"), QString(), QStringLiteral("69001"), QStringLiteral("France")),
            4);
  whenModal<TfrmSelectCountryFormat>([](TfrmSelectCountryFormat& dlg) { dlg.btCancel->click(); });
  // Cancel gives 0, even with no state, ZIP or country supplied.
  EXPECT_EQ(w->callUpCountryFormat(QStringLiteral("Lyon"), QString(), QString(), QString()), 0);
  quit(w);
}

// ---- the city table editor ------------------------------------------------------------------

class CityEditorTest : public MainWindowTest {};

TEST_F(CityEditorTest, UkCaptionPageKeysAndSaveFailures) {
  auto w = start();
  // Under UK labels the title reads in city/state/zip order with the posted words.
  setRow(*w->tblSettings, {{"lblZip", "Postcode"}, {"lblCity", "Town"}, {"lblState", "County"}});
  w->tblCities->open();
  w->tblCities->first();
  int failures = 0;
  // The engine refuses the post: a row another program holds, then a key violation.
  w->tblCities->beforePost = [&failures](dbe::Cursor&) {
    if (failures++ == 0) throw dbe::RecordLocked("Record locked by another user.");
    throw dbe::KeyViolation("Key violation.");
  };
  whenModal<TfrmEditCityStateZip>([](TfrmEditCityStateZip& dlg) {
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Edit Town/County/Postcode fields"));
    EXPECT_EQ(dlg.lblZip->text(), QStringLiteral("Postcode"));
    EXPECT_FALSE(dlg.btSave->isEnabled());
    retype(dlg.DBEdit2, QStringLiteral("ZZ"));
    ASSERT_TRUE(dlg.dsCities->isEditing());
    EXPECT_TRUE(dlg.btSave->isEnabled());
    EXPECT_FALSE(dlg.Nav1->isEnabled());
    const QString before = dlg.DBEdit1->text();
    // The navigator is disabled while editing, and PageDown does not move off the edited row.
    QTest::keyClick(dlg.DBEdit1, Qt::Key_PageDown);
    EXPECT_EQ(dlg.DBEdit1->text(), before);
    // Each refused save leaves the row in edit with "ZZ" kept; the two errors give the first two
    // box texts.
    for (int i = 0; i < 2; ++i) {
      ui::testing::setNextAnswer(ui::IdOk);
      dlg.btSave->click();
      EXPECT_TRUE(dlg.dsCities->isEditing());
      EXPECT_EQ(dlg.DBEdit2->text(), QStringLiteral("ZZ"));
    }
    // Closing while editing asks first; No keeps the editor and the edit.
    ui::testing::setNextAnswer(ui::IdNo);
    dlg.btExit->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.dsCities->isEditing());
    ui::testing::setNextAnswer(ui::IdYes);
    dlg.btCancel1->click();
    EXPECT_FALSE(dlg.dsCities->isEditing());
    EXPECT_TRUE(dlg.Nav1->isEnabled());
    // With no edit pending, Exit closes without asking, so only four boxes are shown.
    dlg.btExit->click();
  });
  edcityst::ShowCityEditor(*w, w.get());
  EXPECT_EQ(boxTexts(), (QStringList{QStringLiteral("Record locked by another user."),
                                     QStringLiteral("Duplicate city/zipcode. Entry not saved.  Re-enter the zipcode."),
                                     QStringLiteral("Really cancel changes?"), QStringLiteral("Really cancel changes?")}));
  w->tblCities->beforePost = nullptr;
  quit(w);
}

TEST_F(CityEditorTest, DeleteAllEmptiesTheLookUpAlsoWhenThePackFails) {
  const std::string folder = (testenv::programDir() + QStringLiteral("/data")).toStdString();
  // Another program has the table open.
  testenv::Child other([folder](int fd) {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    auto c = dbe::Session::instance().databaseAt(folder).table("CITIES.DB");
    c->open();
    testenv::Child::note(fd);
    for (;;) ::pause();   // held until the test kills this process
    return 0;
  });
  ASSERT_TRUE(other.waitNote());
  auto w = start();
  w->tblCities->open();
  const int64_t rows = w->tblCities->recordCount();
  ASSERT_GT(rows, 0);
  whenModal<TfrmEditCityStateZip>([](TfrmEditCityStateZip& dlg) {
    // No on the delete question keeps every row and the editor open.
    ui::testing::setNextAnswer(ui::IdNo);
    dlg.btEmpty->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.btExit->click();
  });
  edcityst::ShowCityEditor(*w, w.get());
  EXPECT_EQ(w->tblCities->recordCount(), rows);

  whenModal<TfrmEditCityStateZip>([](TfrmEditCityStateZip& dlg) {
    // Two answers are queued, Yes for the question and Ok for the pack-failure box.
    ui::testing::setNextAnswer(ui::IdYes);
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btEmpty->click();
  });
  edcityst::ShowCityEditor(*w, w.get());
  // Three boxes: the first question, the second question and the pack failure.
  ASSERT_EQ(boxTexts().size(), 3);
  EXPECT_TRUE(boxTexts()[2].startsWith(QStringLiteral("Pack on CITIES.DB failed "))) << boxTexts()[2].toStdString();
  // The prefix is 25 characters, so at least two characters of the reason must follow it.
  EXPECT_GT(boxTexts()[2].size(), 26);
  // The rows are gone even though the pack failed, and the table stays open.
  EXPECT_TRUE(w->tblCities->isOpen());
  EXPECT_EQ(w->tblCities->recordCount(), 0);
  // Closed before the other process is killed and the table is reopened through a cursor of the
  // test's own.
  w->tblCities->close();
  other.kill();
  // The main window's look-up finds nothing now.
  auto own = database().table("CITIES.DB");
  own->open();
  EXPECT_TRUE(own->isEmpty());
  quit(w);
}
