// The dialer settings dialog on a settings row of a fresh data folder, the
// exchange dialog, and Setup > "&Phone Dialer" on the main window's row.
#include "comms/Addexch.h"
#include "comms/Dialset.h"
#include "../contacts/MainFixture.h"
#include "setup/Settings.h"

#include "Tables.h"
#include "TestEnv.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each test works on a data folder installed under the scratch directory and on one cursor on its
// SETTINGS.DB row. The dialog is bound to that same cursor, so values written through setNumber
// are what the dialog shows, and what a test reads back after refresh.
struct DialSettings : ::testing::Test {
  void SetUp() override {
    db = &testenv::installDataFolder(QDir(testenv::scratchDir()).filePath(QStringLiteral("data")));
    settings = testenv::openTable(*db, "SETTINGS.DB");
  }

  // The dialog on the settings row, shown modelessly as a test can drive it.
  std::unique_ptr<TfrmDialSet> open() {
    // The dialog gets no parent and the fixture's database; binding its data source to the fixture
    // cursor makes its edits land on the row the test inspects.
    auto dlg = std::make_unique<TfrmDialSet>(nullptr, db);
    dlg->datasource1->setCursor(settings.get());
    dlg->show();
    return dlg;
  }
  // Each write is its own edit and post, so the row is already stored when the dialog opens on it.
  void setNumber(const char* field, int value) {
    settings->edit();
    settings->fieldByName(field).setAsInteger(value);
    settings->post();
  }
  bool flag(const char* field) { return settings->fieldByName(field).asBoolean(); }
  int number(const char* field) { return static_cast<int>(settings->fieldByName(field).asInteger()); }

  // New or Edit on the exchange page, the exchange dialog driven by `act`.
  void exchangeDialog(QPushButton* button, std::function<void(TfrmAddExchange&)> act) {
    // The handler is registered before the click because the exchange dialog is modal and runs
    // inside click(); ran proves the dialog was actually shown rather than the click doing
    // nothing.
    bool ran = false;
    testenv::whenModal<TfrmAddExchange>([&ran, act](TfrmAddExchange& d) {
      ran = true;
      act(d);
    });
    button->click();
    EXPECT_TRUE(ran);
  }
  // IsSpecial of an exchange row; -1 when there is none.
  int special(const char* exchange) {
    // A separate cursor on EXCHANGE.DB sees rows the dialog has posted without moving the dialog's
    // own exchange cursor.
    auto c = testenv::openTable(*db, "EXCHANGE.DB");
    if (!c->findKey({std::string(exchange)})) return -1;
    return c->fieldByName("IsSpecial").asBoolean() ? 1 : 0;
  }
  int exchangeCount() { return static_cast<int>(testenv::openTable(*db, "EXCHANGE.DB")->recordCount()); }

  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> settings;
};

// ComPort 5 and DialSpeed 0 open in modem mode with the port panel shown and no speed selected;
// picking port index 2 stores 3 in both ComPort and int2, while the untouched speed stays 0.
TEST_F(DialSettings, OkStoresTheModePortSpeedCarrierAndMethodAsShown) {
  setNumber("ComPort", 5);   // a modem on a port
  setNumber("DialSpeed", 0);
  auto dlg = open();
  EXPECT_TRUE(dlg->rbUseAPD->isChecked());
  EXPECT_TRUE(dlg->pnlPort->isVisibleTo(dlg.get()));
  EXPECT_EQ(dlg->cbSpeed->currentIndex(), -1);
  EXPECT_EQ(dlg->cbComPort->currentIndex(), 0);
  EXPECT_TRUE(dlg->rbMethod[0]->isChecked());

  // Clicking carrier 2 leaves only UseCarrier2 set among the three carrier flags after OK.
  dlg->rbUse[1]->click();   // "Carrier &2"
  dlg->rbMethod[2]->setChecked(true);
  dlg->cbComPort->setCurrentIndex(2);
  dlg->btOK->click();
  EXPECT_FALSE(dlg->isVisible());
  // The row is reread so the values the dialog posted are seen through this cursor.
  settings->refresh();
  EXPECT_EQ(number("ComPort"), 3);
  EXPECT_EQ(number("int2"), 3);
  EXPECT_EQ(number("DialSpeed"), 0);
  EXPECT_FALSE(flag("UseCarrier1"));
  EXPECT_TRUE(flag("UseCarrier2"));
  EXPECT_FALSE(flag("UseCarrier3"));
  EXPECT_FALSE(flag("Method1"));
  EXPECT_TRUE(flag("Method3"));
}

// Changing only a control leaves the row unchanged, so Cancel closes without asking; clicking a
// carrier edits the row, so Cancel asks, No keeps the dialog open and Yes discards the edit.
TEST_F(DialSettings, CancelAsksOnlyWhenTheRowWasChanged) {
  auto dlg = open();
  dlg->rbWin95->setChecked(true);   // lives in the control only
  dlg->btCancel->click();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(number("ComPort"), 0);

  dlg = open();
  dlg->rbUse[0]->click();
  // The answer is queued before the click because the message box appears during it.
  ui::testing::setNextAnswer(ui::IdNo);
  dlg->btCancel->click();
  EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Cancel changes?"));
  EXPECT_TRUE(dlg->isVisible());
  ui::testing::setNextAnswer(ui::IdYes);
  dlg->btCancel->click();
  EXPECT_FALSE(dlg->isVisible());
  settings->refresh();
  EXPECT_FALSE(flag("UseCarrier1"));
}

// New opens the exchange dialog set to Special; a typed "x" is stored as the "?" wildcard, so
// "77x" becomes the special row "77?".
TEST_F(DialSettings, ExchangesAreAddedAsTypedAndRefusedWhenBlankOrTaken) {
  auto dlg = open();
  const int before = exchangeCount();
  exchangeDialog(dlg->btNew, [](TfrmAddExchange& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Add a new 3 digit exchange"));
    EXPECT_TRUE(d.rbSpecial->isChecked());
    d.exchange->setText(QStringLiteral("77x"));
    d.btOK->click();
  });
  EXPECT_EQ(special("77?"), 1);

  exchangeDialog(dlg->btNew, [](TfrmAddExchange& d) {
    d.rbLocal->click();
    d.exchange->setText(QStringLiteral("775"));
    d.btOK->click();
  });
  EXPECT_EQ(special("775"), 0);

  exchangeDialog(dlg->btNew, [](TfrmAddExchange& d) {
    ui::testing::setNextAnswer(ui::IdOk);
    d.btOK->click();
    EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("The exchange cannot be blank"));
    EXPECT_TRUE(d.isVisible());
    d.exchange->setText(QStringLiteral("555"));   // delivered
    ui::testing::setNextAnswer(ui::IdOk);
    d.btOK->click();
    EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Exchange already in system."));
    EXPECT_TRUE(d.isVisible());
    // A single digit is refused as well, keeping the dialog open; its message text is not checked
    // here.
    d.exchange->setText(QStringLiteral("5"));
    ui::testing::setNextAnswer(ui::IdOk);
    d.btOK->click();
    EXPECT_TRUE(d.isVisible());
    d.btCancel->click();
  });
  // Only "77?" and "775" were added; the blank, taken and short entries left the table unchanged.
  EXPECT_EQ(exchangeCount(), before + 2);
  EXPECT_EQ(special("555"), 0);

  // Edit keeps the key and changes the kind; Delete asks.
  ASSERT_TRUE(dlg->tblExchange->findKey({std::string("555")}));
  // Edit acts on the row the dialog's exchange cursor is on, which is why findKey positions it
  // first.
  exchangeDialog(dlg->btEdit, [](TfrmAddExchange& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify existing 3 digit exchange"));
    EXPECT_TRUE(d.rbLocal->isChecked());
    d.rbSpecial->click();
    d.btOK->click();
  });
  EXPECT_EQ(special("555"), 1);
  ui::testing::setNextAnswer(ui::IdYes);
  dlg->btDelete->click();
  EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Really delete exchange 555"));
  EXPECT_EQ(special("555"), -1);
}

// Help is replaced by a recorder, so each click logs the context of the current notebook page in
// page order.
TEST_F(DialSettings, HelpFollowsThePage) {
  auto dlg = open();
  QList<int> asked;
  dlg->showHelp = [&asked](int context) { asked << context; };
  for (int page = 0; page < dlg->Notebook1->count(); ++page) {
    dlg->Notebook1->setCurrentIndex(page);
    dlg->btHelp->click();
  }
  EXPECT_EQ(asked, (QList<int>{2232, 2233, 2234, 2235, 2237}));
}

class DialSettingsMenu : public MainWindowTest {};

// Both the Setup menu item and the settings hub's dialer button open the dialog on the main
// window's own tblSettings cursor, so a carrier picked there shows up on that cursor immediately.
TEST_F(DialSettingsMenu, SetupPhoneDialerAndTheHubEditTheMainWindowsSettingsRow) {
  auto w = start();
  QAction* item = nullptr;
  // The item is looked up by its caption; if it appeared twice, the last match would be used.
  for (QAction* a : w->Setup1->actions())
    if (a->text() == QLatin1String("&Phone Dialer")) item = a;
  ASSERT_NE(item, nullptr);
  // The default carrier chosen in the dialog, OK.
  auto chooseCarrier = [&w](int n, bool& ran) {
    testenv::whenModal<TfrmDialSet>([&w, n, &ran](TfrmDialSet& d) {
      ran = true;
      // The dialog must edit the main window's cursor itself, not a second cursor on the same
      // table.
      EXPECT_EQ(d.datasource1->cursor(), w->tblSettings.get());
      d.rbUse[n - 1]->click();
      d.btOK->click();
    });
  };
  bool ran = false;
  chooseCarrier(3, ran);
  item->trigger();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(w->tblSettings->fieldByName("UseCarrier3").asBoolean());

  ran = false;
  {
    TfrmSettings hub(*w);
    chooseCarrier(1, ran);
    hub.btDialer->click();
  }
  EXPECT_TRUE(ran);
  EXPECT_TRUE(w->tblSettings->fieldByName("UseCarrier1").asBoolean());
  // Choosing carrier 1 clears carrier 3, because the dialog keeps the carrier flags exclusive.
  EXPECT_FALSE(w->tblSettings->fieldByName("UseCarrier3").asBoolean());
  quit(w);
}

}  // namespace
