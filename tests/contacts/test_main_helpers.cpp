// The main window's menus, speed buttons, keys and field helpers: help,
// Browse, the web pages and the import program, marking all contacts, the
// E-mail page's buttons, the spell check, the quick pick on the fields, the
// city/state/zip lookup and the date picker.
#include "contacts/Main.h"
#include "platform/sys/Approval.h"
#include "MainFixture.h"
#include "FullFolder.h"
#include "PlantedLink.h"

#include "TestEnv.h"
#include "core/Filterrec.h"
#include "contacts/Mainfields.h"
#include "contacts/Mainmenu.h"
#include "core/windows/Popup.h"
#include "contacts/Notes.h"
#include "contacts/Profile.h"
#include "contacts/Search.h"
#include "contacts/Birth.h"
#include "comms/Inet.h"
#include "letters/Mmlblprv.h"
#include "core/windows/WinPlace.h"
#include "comms/Elapse.h"
#include "letters/Report.h"
#include "core/Globals.h"
#include "setup/Logutil.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LookupDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/IncrementalSearch.h"
#include "platform/ui/spell/SpellDialog.h"
#include "schedule/Pickdate.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Collects the text of every message box the test UI layer has recorded, in the order shown; tests
// compare the whole list, so they clear the record first when they want only the boxes of one
// action.
QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// Returns the first action whose caption matches exactly, ampersand accelerator included, or
// nullptr when none does; callers trigger the result directly, so a changed caption surfaces as a
// null dereference rather than a failed expectation.
QAction* menuItem(QMenu* menu, const char* caption) {
  for (QAction* a : menu->actions())
    if (a->text() == QString::fromUtf8(caption)) return a;
  return nullptr;
}


// Adds helpers for switching to the LEADS database and for setting a last-name filter to the
// main-window fixture, and undoes the hooks the tests install.
class MainHelpers : public MainWindowTest {
 protected:
  // Resetting the lookup hook, the desktop hook and the companion directory keeps a hook set by
  // one test from reaching the next one.
  void TearDown() override {
    ui::testing::setLookupHook(nullptr);
    sys::testing::setDesktopHook(nullptr);
    sys::testing::setCompanionDirForTesting({});
  }

  // Leaves the current database in the log, sets the global name, enters LEADS and only then
  // switches the window, so each leave is paired with the enter of the same name around the change
  // of globals::CurrentDB.
  void enterLeads(TfrmMain& w) {
    logutil::LeaveDatabase(globals::CurrentDB);
    globals::CurrentDB = QStringLiteral("LEADS");
    logutil::EnterDatabase(globals::CurrentDB);
    w.switchDatabase(QStringLiteral("LEADS"));
  }

  // The active filter: the contacts whose last name comes before "M".
  static bool inFilter(const std::string& lastName) { return !lastName.empty() && lastName < "M"; }
  // Marks the filter active under the name "A to L", installs the row test, turns filtering on and
  // moves to the first row, so the cursor ends on a passing contact. For example "Adams" passes
  // because it sorts before "M", while "Miller" and an empty last name do not.
  void filterOnName(TfrmMain& w) {
    w.filterReady = true;
    w.currentFilter->active = true;
    w.currentFilter->filterName = QStringLiteral("A to L");
    w.filterRowTest = [](const dbe::RowView& row) { return inFilter(row.fieldByName("LastName").asString()); };
    w.tblContact->setFiltered(true);
    w.tblContact->first();
  }

  // Casts the int to Qt::Key so callers can pass either Qt::Key_* values or computed codes, and
  // sends one press and release to the given widget.
  static void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, Qt::Key(key), mods);
  }
};

// ---- keys ---------------------------------------------------------------------------------------

TEST_F(MainHelpers, FunctionKeysOnBothBanks) {
  // On bank 1, F1 asks for context 1000 while the focused control has no help context; once
  // edCompany carries helpContext 2303 and has focus, the same key asks for 2303.
  auto w = start();
  ui::testing::clearHelpRequests();
  // Bank 1: F1 is help, the focused control's or context 1000.
  QTest::keyClick(w.get(), Qt::Key_F1);
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{1000});
  w->edCompany->setProperty("helpContext", 2303);
  w->edCompany->setFocus();
  QTest::keyClick(w.get(), Qt::Key_F1);
  EXPECT_EQ(ui::testing::helpRequests().last(), 2303);

  // Bank 2: F1 runs Reports and opens no help.
  ui::testing::clearHelpRequests();
  // F12 switches the speed buttons to bank 2, whose F1 is bound to Reports instead of help.
  QTest::keyClick(w.get(), Qt::Key_F12);
  int reports = 0;
  // Queues a handler for the next modal Reports window that counts it and rejects it, so the key
  // press that opens it returns instead of blocking the test.
  auto closeReports = [&] {
    whenModal<TfrmReport>([&](TfrmReport& r) {
      ++reports;
      r.reject();
    });
  };
  // The handler has to be armed before the key press, because the modal window blocks inside the
  // press until it is closed.
  closeReports();
  QTest::keyClick(w.get(), Qt::Key_F1);
  EXPECT_TRUE(ui::testing::helpRequests().isEmpty());
  EXPECT_EQ(reports, 1);

  // Help > Introduction and Technical Support open their topics from bank 2 too.
  menuItem(w->Help1, "&Introduction")->trigger();
  menuItem(w->Help1, "T&echnical Support")->trigger();
  EXPECT_EQ(ui::testing::helpRequests(), (QList<int>{1000, 8200}));
  ui::testing::clearHelpRequests();
  closeReports();
  QApplication::setActiveWindow(w.get());   // back from the Reports window
  QTest::keyClick(w.get(), Qt::Key_F1);   // bank 2 still shows no help afterwards
  EXPECT_TRUE(ui::testing::helpRequests().isEmpty());
  EXPECT_EQ(reports, 2);
  quit(w);
}

// Every other function key on both banks opens its window.
TEST_F(MainHelpers, FunctionKeysRunTheirButtons) {
  // Declared before the main window, so it is destroyed after it; the 'T' key only shows it, and
  // the test hides it again.
  TfrmElapse timer;   // the long-lived call timer
  auto w = start();
  w->tblContact->first();
  int lookups = 0;
  // Counts each lookup dialog and rejects it, so the 'L' key is checked by the count going up by
  // one without a dialog staying open.
  ui::testing::setLookupHook([&](ui::LookupDialog&) {
    ++lookups;
    return int(QDialog::Rejected);
  });
  // 'W' a modal window, 'L' the lookup dialog, 'T' the call timer (beside the
  // main window), 'F' the letter windows: without letter folders, their
  // message and then the folders dialog.
  const char* banks[2] = {"WWWWFWWLWW", "WWTWWFWWWWW"};
  for (int bank = 0; bank < 2; ++bank) {
    // The switch to bank 2 happens once, before its keys, and is asserted through pnlBut2 becoming
    // visible.
    if (bank == 1) {
      QApplication::setActiveWindow(w.get());
      QTest::keyClick(w.get(), Qt::Key_F12);
      ASSERT_TRUE(w->pnlBut2->isVisible());
    }
    const char* keys = banks[bank];
    for (int i = 0; keys[i]; ++i) {
      const int key = bank == 0 ? i + 2 : i + 1;   // bank 1's F1 is help (above)
      SCOPED_TRACE(QStringLiteral("bank %1 F%2").arg(bank + 1).arg(key).toStdString());
      ui::testing::clearShownBoxes();
      const int lookupsBefore = lookups;
      bool shown = false;
      // For 'F' the missing-folders message is answered with OK from the queue, and the folders
      // dialog that follows is caught by the modal handler armed below.
      if (keys[i] == 'F') ui::testing::setNextAnswer(ui::IdOk);
      if (keys[i] == 'W' || keys[i] == 'F')
        whenModal<QDialog>([&](QDialog& d) {
          shown = true;
          d.reject();
        });
      QApplication::setActiveWindow(w.get());   // back from the last modal window
      // Qt's function-key codes are consecutive, so key 9 gives Qt::Key_F9.
      QTest::keyClick(w.get(), Qt::Key(Qt::Key_F1 + key - 1));
      switch (keys[i]) {
        case 'T':
          EXPECT_TRUE(timer.isVisible());
          // The timer opens beside the main window with no box, and hiding it again lets the next
          // key start from the same state.
          EXPECT_TRUE(boxTexts().isEmpty());
          timer.hide();
          break;
        case 'W': EXPECT_TRUE(shown); break;
        case 'F':
          EXPECT_TRUE(shown);
          // Exactly one box, the message about the missing letter folders, comes before the
          // folders dialog.
          EXPECT_EQ(boxTexts().size(), 1);
          break;
        // Only 'L' reaches the default case.
        default: EXPECT_EQ(lookups, lookupsBefore + 1); break;
      }
      // Drops a queued answer that the key did not use, so it cannot answer a box raised by the
      // next key.
      ui::testing::clearAnswers();
    }
  }
  quit(w);
}

// Escape from a field gives focus to the incremental search; End and Home there move the table to
// its last and first record, compared by Recno.
TEST_F(MainHelpers, EscapeEndAndHomeReachTheIncrementalSearch) {
  auto w = start();
  w->tblContact->first();
  const QString first = text(*w->tblContact, "Recno");
  w->tblContact->last();
  const QString last = text(*w->tblContact, "Recno");
  w->tblContact->first();
  w->activateWindow();
  w->edTitle->setFocus();
  press(w->edTitle, Qt::Key_Escape);
  EXPECT_TRUE(w->incSearch->hasFocus());
  press(w->incSearch, Qt::Key_End);
  EXPECT_EQ(text(*w->tblContact, "Recno"), last);
  press(w->incSearch, Qt::Key_Home);
  EXPECT_EQ(text(*w->tblContact, "Recno"), first);

  // While the contact is edited Escape stays in the edit.
  w->edTitle->setFocus();
  // Typing one character puts the data source into edit mode, and that changes what Escape does.
  QTest::keyClicks(w->edTitle, QStringLiteral("x"));
  ASSERT_TRUE(w->dsContact->isEditing());
  ui::testing::setNextAnswer(ui::IdYes);   // "Cancel changes?" when the edit cancels
  press(w->edTitle, Qt::Key_Escape);
  // While an edit is in progress the edit takes Escape, so focus does not move to the search box.
  EXPECT_FALSE(w->incSearch->hasFocus());
  ui::testing::clearAnswers();
  // Cancels whatever edit is still pending, so quit does not run into it.
  if (w->dsContact->isEditing()) w->tblContact->cancel();
  quit(w);
}

// ---- quick pick -----------------------------------------------------------------------------

TEST_F(MainHelpers, QuickPickOnFieldsMemoAndEmptyPhone) {
  // Declared before the main window so it outlives it; every pick in this test goes through it as
  // a modal dialog.
  TfrmPopup pick;   // the long-lived pick window
  auto w = start();
  w->tblContact->first();
  struct Seen {
    QString list;
    bool clickFirst = false;
  };
  // Arms a handler for the next pick window that copies its list name and clickFirst flag and
  // rejects it, runs the action, checks that the window appeared and returns the copy.
  auto expectPick = [&](std::function<void()> act) {
    Seen seen;
    bool shown = false;
    whenModal<TfrmPopup>([&](TfrmPopup& p) {
      shown = true;
      seen = {p.popupList, p.clickFirst};
      p.reject();
    });
    act();
    EXPECT_TRUE(shown);
    return seen;
  };

  // Company: a double click opens its list; the caret ends after the text.
  w->edCompany->setFocus();
  Seen s = expectPick([&] { QTest::mouseDClick(w->edCompany, Qt::LeftButton); });
  EXPECT_EQ(s.list, QStringLiteral("Company"));
  EXPECT_TRUE(s.clickFirst);
  // After the pick closes, the caret sits after the last character, because its position equals
  // the text length.
  EXPECT_EQ(w->edCompany->cursorPosition(), w->edCompany->text().size());

  // An empty phone field: the phone list, not the dialer.
  w->Notebook1->setCurrentIndex(TfrmMain::pgPhone);
  ui::data::DbEdit* empty = nullptr;
  // Keeps the last empty phone edit on the phone page; the first contact needs at least one empty
  // number for this case.
  for (ui::data::DbEdit* e : w->phNum)
    if (e->text().isEmpty()) empty = e;
  ASSERT_NE(empty, nullptr);
  empty->setFocus();
  s = expectPick([&] { QTest::mouseDClick(empty, Qt::LeftButton); });
  EXPECT_EQ(s.list, QStringLiteral("Phone1"));
  // No box at all shows that the double click on an empty number raised nothing but the pick list.
  EXPECT_TRUE(boxTexts().isEmpty());

  // Alt+Enter in the Description memo: the "Memo" list, and no new line.
  w->Notebook1->setCurrentIndex(TfrmMain::pgDescription);
  w->dbmMemo->setFocus();
  const QString before = w->dbmMemo->toPlainText();
  s = expectPick([&] { press(w->dbmMemo, Qt::Key_Return, Qt::AltModifier); });
  EXPECT_EQ(s.list, QStringLiteral("Memo"));
  EXPECT_FALSE(s.clickFirst);
  // The memo text is unchanged and no edit started, so Alt+Enter was taken by the pick and
  // inserted no line break.
  EXPECT_EQ(w->dbmMemo->toPlainText(), before);
  EXPECT_FALSE(w->dsContact->isEditing());
  quit(w);
}

// ---- city/state/zip lookup ---------------------------------------------------------------------

TEST_F(MainHelpers, CityLookupAndAltZ) {
  auto w = start();
  w->tblContact->first();
  {
    // A Canadian row without a country.
    dbe::Cursor& cities = *w->tblCities;
    cities.open();
    cities.append();
    cities.fieldByName("City").setAsString("Toronto");
    cities.fieldByName("State").setAsString("ON");
    cities.fieldByName("Zip").setAsString("M5V 2T6");
    cities.post();
    cities.close();
  }
  // "43215-1234" comes back as its first five digits, "43215"; "M5V 2T6" is not in that form and
  // comes back whole.
  EXPECT_EQ(mainfields::LookupZip(QStringLiteral("43215-1234")), QStringLiteral("43215"));
  EXPECT_EQ(mainfields::LookupZip(QStringLiteral("M5V 2T6")), QStringLiteral("M5V 2T6"));

  // A nine-digit zip looks up its first five digits; the caption names the fields.
  QString caption, zipAt;
  // Records the dialog caption and the Zip of the row the dialog's cursor starts on, then rejects
  // the dialog.
  ui::testing::setLookupHook([&](ui::LookupDialog& d) {
    caption = d.windowTitle();
    zipAt = text(d.cursor(), "Zip");
    return int(QDialog::Rejected);
  });
  w->edZip->setText(QStringLiteral("43215-1234"));
  QTest::mouseDClick(w->edZip, Qt::LeftButton);
  EXPECT_TRUE(caption.startsWith(QStringLiteral("Quick pick for ")));
  EXPECT_EQ(zipAt, QStringLiteral("43215"));
  // The lookup closes the cities table again once its dialog returns.
  EXPECT_FALSE(w->tblCities->isOpen());

  // A Canadian province without a country gives Canada.
  ASSERT_FALSE(w->dsContact->isEditing());
  // Acts as a user choosing the Toronto row: it moves the dialog cursor there through the ZIP
  // index and accepts.
  ui::testing::setLookupHook([](ui::LookupDialog& d) {
    d.cursor().setIndexName("ZIP");
    EXPECT_TRUE(d.cursor().findKey({dbe::Value(std::string("M5V 2T6"))}));
    return int(QDialog::Accepted);
  });
  // On acceptance CityLookup returns true and copies City and Zip into the contact; Country
  // becomes Canada because the chosen row has the province ON and no country.
  EXPECT_TRUE(mainfields::CityLookup(*w, w->edCity));
  EXPECT_EQ(text(*w->tblContact, "City"), QStringLiteral("Toronto"));
  EXPECT_EQ(text(*w->tblContact, "Zip"), QStringLiteral("M5V 2T6"));
  EXPECT_EQ(text(*w->tblContact, "Country"), QStringLiteral("Canada"));
  // Answering Yes to the cancel question discards the fields the lookup filled, so the Alt+Z part
  // starts from the stored contact.
  ui::testing::setNextAnswer(ui::IdYes);   // "Cancel changes?"
  w->tblContact->cancel();

  // Alt+Z: an unknown zip changes nothing; a known one fills city, state and country.
  w->tblContact->first();
  const QString city = text(*w->tblContact, "City");
  w->edZip->setFocus();
  w->edZip->setText(QStringLiteral("99999"));
  press(w->edZip, Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(text(*w->tblContact, "City"), city);
  EXPECT_FALSE(w->dsContact->isEditing());
  // 43017 is in the cities table, so Alt+Z fills City with Dublin and State with OH; the edit it
  // starts is cancelled afterwards.
  w->edZip->setText(QStringLiteral("43017"));
  press(w->edZip, Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(text(*w->tblContact, "City"), QStringLiteral("Dublin"));
  EXPECT_EQ(text(*w->tblContact, "State"), QStringLiteral("OH"));
  ui::testing::setNextAnswer(ui::IdYes);
  w->tblContact->cancel();
  quit(w);
}

// A double click on the first date field of the User2 page opens the date picker; rejecting the
// picker leaves the contact unedited.
TEST_F(MainHelpers, DateFieldOpensTheDatePicker) {
  auto w = start();
  w->tblContact->first();
  w->Notebook1->setCurrentIndex(TfrmMain::pgUser2);
  bool shown = false;
  whenModal<TfrmPickDate>([&](TfrmPickDate& p) {
    shown = true;
    p.reject();
  });
  QTest::mouseDClick(w->dbeDate[0], Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(w->dsContact->isEditing());
  quit(w);
}

// ---- menus --------------------------------------------------------------------------------------

TEST_F(MainHelpers, MarkAllUnderAFilterMarksOnlyThoseContacts) {
  // Records which LEADS rows were already marked, so that afterwards marks made by the command can
  // be told apart from those that were there before.
  auto w = start();
  enterLeads(*w);
  QSet<QString> markedBefore;
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
    if (w->tblContact->fieldByName("Marked").asBoolean()) markedBefore.insert(text(*w->tblContact, "Recno"));
  filterOnName(*w);
  // With No, only the confirmation box appears and the second trigger, answered Yes, is the one
  // that marks.
  ui::testing::setNextAnswer(ui::IdNo);
  w->Markallcontacts1->trigger();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Really mark filtered contacts in the database LEADS?")});
  ui::testing::setNextAnswer(ui::IdYes);
  w->Markallcontacts1->trigger();

  // Every contact of LEADS: marked when it passes the filter, else as it was.
  w->tblContact->setFiltered(false);
  w->currentFilter->active = false;
  int in = 0, out = 0;
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next()) {
    const QString recno = text(*w->tblContact, "Recno");
    const bool passes = inFilter(w->tblContact->fieldByName("LastName").asString());
    // A row's Marked flag must equal "passes the filter or was marked before"; the streamed Recno
    // names any row that fails.
    EXPECT_EQ(w->tblContact->fieldByName("Marked").asBoolean(), passes || markedBefore.contains(recno))
        << recno.toStdString();
    (passes ? in : out)++;
  }
  // Both counts must be above zero, so the data really splits and the check can tell "only
  // filtered" from "all".
  EXPECT_GT(in, 0);
  EXPECT_GT(out, 0);
  // The database remembers a contact that was marked as the last one changed.
  ASSERT_TRUE(logutil::FindDatabaseRow(*w->tblDatabase, QStringLiteral("LEADS")));
  const QString last = text(*w->tblDatabase, "LastChanged");
  ASSERT_TRUE(w->gotoRecno(last, false));
  EXPECT_TRUE(inFilter(w->tblContact->fieldByName("LastName").asString()));

  ui::testing::setNextAnswer(ui::IdYes);
  // Unmark asks about the whole database and clears every row; the filter is already off here.
  w->Unmarkallcontacts1->trigger();
  EXPECT_EQ(boxTexts().last(), QStringLiteral("Really unmark all contacts in the database LEADS?"));
  for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
    EXPECT_FALSE(w->tblContact->fieldByName("Marked").asBoolean());
  quit(w);
}

// With a companion directory that lacks obimport, Import shows a box naming the full path it
// looked for.
TEST_F(MainHelpers, ImportStartsTheProgramBesideTheExecutable) {
  auto w = start();
  const QString dir = testenv::scratchDir() + QStringLiteral("/bin");
  QDir().mkpath(dir);
  sys::testing::setCompanionDirForTesting(dir);
  ui::testing::setNextAnswer(ui::IdOk);
  w->Import1->trigger();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("The Ombrex import program %1/obimport cannot be located.").arg(dir)});

  const QString marker = testenv::scratchDir() + QStringLiteral("/imported");
  QFile script(dir + QStringLiteral("/obimport"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script sleeps one second before touching the marker, so a marker that is absent right
  // after the trigger shows the program was started without being waited for.
  script.write(QStringLiteral("#!/bin/sh\nsleep 1\ntouch '%1'\n").arg(marker).toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  w->Import1->trigger();
  EXPECT_FALSE(QFile::exists(marker));   // not waited for
  // Polls for up to 5000 ms until the script has touched the marker.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
  // The boxes were not cleared, so a count of one means the successful start added no box of its
  // own.
  EXPECT_EQ(boxTexts().size(), 1);
  quit(w);
}

// The help pages go to the desktop's opener; when it finds no browser (or
// fails otherwise) the browser error names the shortcut file, and only then.
TEST_F(MainHelpers, HelpPagesSayWhenTheDesktopCannotOpenThem) {
  // Writes an xdg-open script that appends its argument to "asked" and exits with the code read
  // from "status", both kept beside the script; putting its directory first on PATH makes it the
  // opener that is run.
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString opener = bin.filePath(QStringLiteral("xdg-open"));
  {
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nd=$(dirname \"$0\")\necho \"$1\" >> \"$d/asked\"\nexit $(cat \"$d/status\")\n");
  }
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
  // The stand-in is the system's opener.
  sys::approval::testing::setSystemFolders({bin.path()});
  // An empty desktop hook sends the open through the real opener on PATH rather than the recorder.
  sys::testing::setDesktopHook({});
  auto w = start();
  const struct {
    int status;   // 3: no browser found, 4: the browser failed
    const char* item;
    const char* file;
  } cases[] = {{3, "&Coaches", "coach.url"}, {0, "&Coaches", "coach.url"}, {4, "&Version Check", "vers.url"},
               {0, "Ombrex Home Page", "ombrx.url"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.status));
    QFile status(bin.filePath(QStringLiteral("status")));
    ASSERT_TRUE(status.open(QIODevice::WriteOnly | QIODevice::Truncate));
    status.write(QByteArray::number(c.status));
    status.close();
    ui::testing::clearShownBoxes();
    // Only a nonzero exit code leads to a box, so an OK answer is queued just for those cases.
    if (c.status) ui::testing::setNextAnswer(ui::IdOk);
    menuItem(w->Help1, c.item)->trigger();
    // For status 3 on Coaches the expected text is the fixed message followed by programDir, "/"
    // and coach.url; a status of zero expects no box.
    const QStringList want = c.status ? QStringList{QStringLiteral("Couldn't open web browser for home page ") +
                                                    sys::programDir() + QLatin1Char('/') + QLatin1String(c.file)}
                                      : QStringList{};
    EXPECT_EQ(boxTexts(), want);
    ui::testing::clearAnswers();
  }
  QFile asked(bin.filePath(QStringLiteral("asked")));
  ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
  // Four cases, four lines: the opener is run once per menu item, whether it then succeeds or
  // fails.
  EXPECT_EQ(asked.readAll().count('\n'), 4);
  qputenv("PATH", path);
  sys::approval::testing::setSystemFolders({});
  quit(w);
}

// The shortcut is put in place whole: on a full disk the earlier shortcut
// stays as it was, nothing is left beside it, and the box names the file.
TEST_F(MainHelpers, AShortcutTheDiskCannotTakeKeepsTheEarlierOne) {
  // The helper prepares a folder holding coach.url where nothing more can be written, and the test
  // is skipped when that cannot be set up; the program folder is then pointed at it.
  testenv::FullFolder full(QStringLiteral("coach.url"));
  SKIP_WITHOUT_FULL_FOLDER(full);
  testenv::ProgramFolderAt there(full.path());
  sys::testing::recordDesktopUrls(true);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(mainmenu::LaunchInternetBrowser(nullptr, QStringLiteral("/coaches/coach32.htm"), QStringLiteral("coach.url")));
  // The launch returns false and the box names the shortcut file inside the full folder; no URL
  // reaches the desktop.
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Couldn't open web browser for home page ") + full.file(QStringLiteral("coach.url"))});
  EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty());
  QFile kept(full.file(QStringLiteral("coach.url")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The earlier shortcut still holds its old bytes and is the only entry, so no partly written or
  // temporary file was left beside it.
  EXPECT_EQ(kept.readAll(), QByteArray("coach.url"));
  EXPECT_EQ(full.entries(), QStringList{QStringLiteral("coach.url")});
}

// The shortcut in a shared program folder: a link another user put under
// its name is replaced by the shortcut, never written through (a dangling
// one never makes a file where it points); the user's own link is written
// through.
TEST_F(MainHelpers, AShortcutReplacesALinkAnotherUserPutUnderItsName) {
  // Each planted case puts a link named ombrx.url in the program folder, pointing at c.to and
  // owned by c.owner; saveWentRight then judges the result against the expected shortcut bytes.
  const QString folder = testenv::scratchDir() + QStringLiteral("/program");
  ASSERT_TRUE(QDir().mkpath(folder));
  testenv::ProgramFolderAt there(folder);
  sys::testing::recordDesktopUrls(true);
  // The shortcut format uses CRLF line ends; with an empty page path the URL is the bare maker
  // address.
  const QByteArray shortcut = "[InternetShortcut]\r\nURL=" + mainmenu::MakerWebAddress().toUtf8() + "\r\n";
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const testenv::PlantedLink link(folder + QStringLiteral("/ombrx.url"), c.to, c.owner);
    ASSERT_TRUE(link.ok()) << link.what();
    SCOPED_TRACE(link.what());
    EXPECT_TRUE(mainmenu::LaunchInternetBrowser(nullptr, QString(), QStringLiteral("ombrx.url")));
    EXPECT_TRUE(link.saveWentRight(shortcut));
  }
}

// Message templates whose %1 is the value that was refused.
const QString kNoBrowser = QStringLiteral("Couldn't open web browser to browse for %1");
const QString kNotAnAddress = QStringLiteral(
    "The e-mail address \"%1\" was not handed to the mail program: it is not a plain address (a name, \"@\" and a "
    "domain, without blanks, line breaks or added fields such as \"&attach=\").");

// Coaches writes coach.url into the program folder with the maker address plus
// "/coaches/coach32.htm" and opens exactly that address once.
TEST_F(MainHelpers, WebPagesWriteTheirShortcutAndRecommendationIsEncoded) {
  auto w = start();
  sys::testing::recordDesktopUrls(true);
  menuItem(w->Help1, "&Coaches")->trigger();
  QFile file(sys::programDir() + QStringLiteral("/coach.url"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString address = mainmenu::MakerWebAddress() + QStringLiteral("/coaches/coach32.htm");
  EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("[InternetShortcut]\r\nURL=%1\r\n").arg(address));
  ASSERT_EQ(sys::testing::openedDesktopUrls().size(), 1);
  EXPECT_EQ(sys::testing::openedDesktopUrls().first().toString(), address);

  // A refusal: the error names the shortcut file.
  sys::testing::recordDesktopUrls(false);
  ui::testing::setNextAnswer(ui::IdOk);
  menuItem(w->Help1, "Ombrex Home Page")->trigger();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Couldn't open web browser for home page ") + sys::programDir() +
                                    QStringLiteral("/ombrx.url")});

  // The typed address cannot add fields to the mail link.
  const QUrl mail = mainmenu::RecommendationUrl(QStringLiteral("a@b.c?bcc=x@y.z&body=spam"));
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(mail.path(), QStringLiteral("a@b.c?bcc=x@y.z&body=spam"));
  EXPECT_TRUE(mail.query().startsWith(QStringLiteral("subject=Software")));
  EXPECT_FALSE(mail.query().contains(QStringLiteral("bcc")));

  // A friend's address that would add an attachment is refused and said so.
  sys::testing::recordDesktopUrls(true);
  ui::testing::clearShownBoxes();
  // The typed friend's address carries "&attach=", so nothing is opened and the not-an-address box
  // quotes it as typed.
  ui::testing::setNextFileName(QStringLiteral("friend@b.c&attach=/home/user/.ssh/id_rsa"));
  ui::testing::setNextAnswer(ui::IdOk);
  menuItem(w->Help1, "Recommend Ombrex to a friend")->trigger();
  EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty());
  EXPECT_EQ(boxTexts(), QStringList{kNotAnAddress.arg("friend@b.c&attach=/home/user/.ssh/id_rsa")});
  quit(w);
}

TEST_F(MainHelpers, EmailPageButtonsOpenOnlyMailAndWebAddresses) {
  auto w = start();
  w->tblContact->first();
  const struct {
    const char* value;
    const char* opened;   // nullptr: the error box, nothing opened
    // The default of false lets most cases give only two fields.
    bool notAnAddress = false;
  } cases[] = {{"a@b.c", "mailto:a@b.c"},
               {"mailto:a@b.c", "mailto:a@b.c"},
               {"www.x.org", "http://www.x.org"},
               {"/home/user/notes.txt", nullptr},
               {"file:///etc/passwd", nullptr},
               {"a@b.c&attach=/home/user/.ssh/id_rsa", nullptr, true},
               {"mailto:a@b.c%0D%0ABcc:x@y.z", nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is posted before the click, so the button works from the stored field rather than
    // from an edit in progress.
    w->tblContact->edit();
    w->tblContact->fieldByName("Email2").setAsString(c.value);
    w->tblContact->post();
    ui::testing::clearShownBoxes();
    sys::testing::recordDesktopUrls(true);
    // An OK answer is queued only for the cases that expect a box.
    if (!c.opened) ui::testing::setNextAnswer(ui::IdOk);
    w->sbWWW[1]->click();
    if (c.opened) {
      ASSERT_EQ(sys::testing::openedDesktopUrls().size(), 1);
      EXPECT_EQ(sys::testing::openedDesktopUrls().first().toString(), QString::fromUtf8(c.opened));
      EXPECT_TRUE(boxTexts().isEmpty());
    } else {
      EXPECT_TRUE(sys::testing::openedDesktopUrls().isEmpty());
      EXPECT_EQ(boxTexts(), QStringList{(c.notAnAddress ? kNotAnAddress : kNoBrowser).arg(c.value)});
    }
  }
  // A refusal by the desktop gives the same error.
  sys::testing::recordDesktopUrls(false);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  w->tblContact->edit();
  w->tblContact->fieldByName("Email2").setAsString("a@b.c");
  w->tblContact->post();
  w->sbWWW[1]->click();
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Couldn't open web browser to browse for a@b.c")});
  quit(w);
}

// The memo is stored with a misspelling outside any edit; cancelling the spell dialog must leave
// no edit, show no box and keep the text as it was.
TEST_F(MainHelpers, SpellCheckCancelledLeavesTheContactUnedited) {
  auto w = start();
  w->tblContact->first();
  w->tblContact->edit();
  w->tblContact->fieldByName("Memo").setAsString("Teh quick fox");
  w->tblContact->post();
  w->Notebook1->setCurrentIndex(TfrmMain::pgDescription);
  ASSERT_FALSE(w->dsContact->isEditing());
  bool shown = false;
  whenModal<ui::spell::SpellDialog>([&](ui::spell::SpellDialog& d) {
    shown = true;
    d.btCancel->click();
  });
  // The memo's spell menu is found among its children by the object name popSpell.
  auto* popSpell = w->dbmMemo->findChild<QMenu*>(QStringLiteral("popSpell"));
  ASSERT_NE(popSpell, nullptr);
  menuItem(popSpell, "Spell Check")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(w->dsContact->isEditing());
  EXPECT_TRUE(boxTexts().isEmpty());
  EXPECT_EQ(text(*w->tblContact, "Memo"), QStringLiteral("Teh quick fox"));
  quit(w);
}

// ---- Browse -------------------------------------------------------------------------------------

TEST_F(MainHelpers, BrowseShowsTheDatabaseAndItsStatusOnlyWithoutFilter) {
  // Without a filter, F9 titles Browse with the database name and shows its status bar, and screen
  // updates stay on both inside the dialog and on the main window afterwards; once the filter is
  // set, the status bar is hidden.
  auto w = start();
  enterLeads(*w);
  QString caption;
  bool status = false;
  ui::testing::setLookupHook([&](ui::LookupDialog& d) {
    caption = d.windowTitle();
    status = !d.statusBar->isHidden();
    EXPECT_TRUE(d.updatesEnabled());
    return int(QDialog::Accepted);
  });
  QTest::keyClick(w.get(), Qt::Key_F9);
  EXPECT_TRUE(w->updatesEnabled());
  EXPECT_EQ(caption, QStringLiteral("Browse in database : LEADS"));
  EXPECT_TRUE(status);
  filterOnName(*w);
  QTest::keyClick(w.get(), Qt::Key_F9);
  EXPECT_FALSE(status);

  // "&Filter" runs the filter button: its picker comes up over the dialog.
  bool picker = false;
  // The picker handler is armed inside the lookup hook, so it waits when the "&Filter" button,
  // found by its caption, is clicked.
  ui::testing::setLookupHook([&](ui::LookupDialog& d) {
    whenModal<QDialog>([&](QDialog& p) {
      picker = true;
      p.reject();
    });
    for (QPushButton* b : d.findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("&Filter")) b->click();
    return int(QDialog::Rejected);
  });
  QTest::keyClick(w.get(), Qt::Key_F9);
  EXPECT_TRUE(picker);
  quit(w);
}

}  // namespace

// Each window keeps its placement under its own program folder's settings
// file, so two program folders never share one.
TEST_F(MainHelpers, WindowPlacementsLiveUnderTheProgramFoldersSettingsFile) {
  // Each window's TWinPlace key must begin with the settings file path followed by a backslash;
  // the windows are built inside a block, so they are destroyed before quit.
  auto w = start();
  const QString under = utility::SettingsFilePath() + QLatin1Char('\\');
  auto expectUnder = [&](const char* what, const TWinPlace* place) {
    ASSERT_NE(place, nullptr) << what;
    EXPECT_TRUE(place->placementKey().startsWith(under)) << what << ": " << place->placementKey().toStdString();
  };
  {
    TfrmNote note(w.get());
    expectUnder("note", note.findChild<TWinPlace*>());
    TfrmNoteBrowse browse(w->dsContact, w.get());
    expectUnder("note list", browse.findChild<TWinPlace*>());
    TfrmProfile profile(*w);
    expectUnder("profile", profile.findChild<TWinPlace*>());
    TfrmInet sites(w.get());
    expectUnder("web sites", sites.findChild<TWinPlace*>());
    TfrmLabelPreview preview(w->tblSettings.get(), w.get());
    expectUnder("label preview", preview.findChild<TWinPlace*>());
    TfrmSearch search(w.get());
    expectUnder("search", search.findChild<TWinPlace*>());
    TfrmBirth dates(w.get());
    expectUnder("date search", dates.findChild<TWinPlace*>());
  }
  quit(w);
}
