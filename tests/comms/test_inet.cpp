// Favourite web sites: launching entries for a fixture contact through the
// desktop opener's recording hook, the preview, the entry editor and the list
// window on INET.DB of a fresh data folder, and the main window's menu item.
#include "comms/Inet.h"
#include "../contacts/MainFixture.h"
#include "../letters/LettersFixture.h"

#include "Modal.h"
#include "Tables.h"
#include "core/windows/WinPlace.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/Launch.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using letterstest::LettersTest;

// Builds on LettersTest, whose fresh data folder and `contact` cursor supply the merge values.
// Launches go to the recording desktop hook instead of a browser, and shown boxes are cleared so
// `lastBox()` starts empty in each test.
struct InetTest : LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    // With true, each opened URL is recorded and counted as accepted;
    // RefusalPreviewAndEmptyCommand passes false to make the desktop refuse.
    sys::testing::recordDesktopUrls(true);
    ui::testing::clearShownBoxes();
  }
  void TearDown() override {
    // Drops the hook so recording state does not carry into later tests.
    sys::testing::setDesktopHook(nullptr);
    LettersTest::TearDown();
  }

  // Writes (or rewrites) the entry "Zz test" and opens the list on it.
  std::unique_ptr<TfrmInet> listOn(const char* command, bool opt1 = true, bool opt2 = false) {
    {
      // `findKey` on Description decides edit or insert, so repeated calls in one test rewrite the
      // single "Zz test" row instead of adding another with the same description.
      auto inet = dbe::Session::instance().database("OMBRX").table("INET.DB");
      inet->open();
      if (inet->findKey({std::string("Zz test")})) {
        inet->edit();
      } else {
        inet->insert();
        inet->fieldByName("Description").setAsString("Zz test");
      }
      // Space "+" replaces spaces when Opt1 is set: "San Jose" becomes "San+Jose", but with Opt1
      // false it becomes "SanJose". Opt2 true shows the preview window before launching.
      inet->fieldByName("Command").setAsString(command);
      inet->fieldByName("Space").setAsString("+");
      inet->fieldByName("Opt1").setAsBoolean(opt1);
      inet->fieldByName("Opt2").setAsBoolean(opt2);
      // The cursor is posted and released inside this block, before the list window opens its own.
      inet->post();
    }
    // The window opens on its own cursor; `findKey` moves it to "Zz test" so `launchit()` acts on
    // that row.
    auto w = list();
    EXPECT_TRUE(w->tblInet->findKey({std::string("Zz test")}));
    return w;
  }
  std::unique_ptr<TfrmInet> list() {
    // `contact` is set before `show()` because the merge fields are read from the fixture's
    // contact cursor.
    auto w = std::make_unique<TfrmInet>();
    w->contact = contact.get();
    w->show();
    return w;
  }
  static const QList<QUrl>& opened() { return sys::testing::openedDesktopUrls(); }
  static QString lastBox() {
    const auto& boxes = ui::testing::shownBoxes();
    return boxes.isEmpty() ? QString() : boxes.last().text;
  }
  // A fresh cursor on each call, so the count includes rows the windows have just posted or
  // deleted.
  int inetRows() { return static_cast<int>(testenv::openTable(dbe::Session::instance().database("OMBRX"), "INET.DB")->recordCount()); }
};

// The same box text appears for refused schemes and for a desktop that refuses to open.
const char* const kRefused = "Couldn't open web browser to browse";

}  // namespace

TEST_F(InetTest, LaunchMergesEncodesAndOpensOnlyWebAddresses) {
  // 50 pairs of "a&" make 100 characters. The merge cuts them to 80 (40 pairs), and each "&" then
  // encodes as "%26".
  const QString hundred = QString(QStringLiteral("a&")).repeated(50);
  struct Case {
    const char* command;
    bool opt1;
    QString city;
    QString want;   // empty: nothing opens and the browser message shows
  };
  const Case cases[] = {
      {"https://directory.example.org/find?\r\ncity=\r\n{{City}}", true, "San Jose",
       "https://directory.example.org/find?city=San+Jose"},
      {"https://directory.example.org/find?\ncity=\n{{City}}", false, "San Jose",
       "https://directory.example.org/find?city=SanJose"},
      // Cut to 80 characters before encoding: 40 pairs of "a&".
      {"https://x.example.com/?m={{MailAddr}}", true, hundred,
       "https://x.example.com/?m=" + QString(QStringLiteral("a%26")).repeated(40)},
      {"https://x.example.com/?city={{City}}&s=1", true, "A&B", "https://x.example.com/?city=A%26B&s=1"},
      {"https://x.example.com/?city={{City}}", true, "x#y?z=1/..", "https://x.example.com/?city=x%23y%3Fz%3D1%2F.."},
      // A value holding a marker stays text; a stray "}}" before the first "{{" stays.
      {"https://x.example.com/?city={{City}}", true, "{{City}}", "https://x.example.com/?city=%7B%7BCity%7D%7D"},
      {"https://x.example.com/a}}b?c={{City}}", true, "Rome", "https://x.example.com/a}}b?c=Rome"},
      {"https://www.example.com/path?x=1&y=2#top", true, "Rome", "https://www.example.com/path?x=1&y=2#top"},
      {"https://x.example.com/?q={{Foo}}", true, "Rome", "https://x.example.com/?q=+Error%3A+foo+%3F%3F"},
      {"mailto:{{City}}@example.com", true, "Rome", "mailto:Rome@example.com"},
      {"file:///etc/passwd", true, "Rome", ""},
      {"javascript:alert(1)", true, "Rome", ""},
      {"{{City}}", true, "file:///etc/passwd", ""},   // a value cannot make the scheme
      {"www.example.com/", true, "Rome", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // City gets at most 20 characters. MailAddr is set separately with the full value, so only the
    // MailAddr case exercises the 80-character cut.
    setContact({{"City", c.city.left(20).toUtf8().constData()}});
    if (QByteArray(c.command).contains("MailAddr")) {
      contact->edit();
      contact->fieldByName("MailAddr").setAsString(c.city.toStdString());
      contact->post();
    }
    // Recording and boxes are reset for each case, so `opened()` and `lastBox()` describe only
    // this launch.
    sys::testing::recordDesktopUrls(true);
    ui::testing::clearShownBoxes();
    auto w = listOn(c.command, c.opt1);
    // Cases with an empty `want` expect the refusal box, so an answer is queued for it.
    if (c.want.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    w->launchit();
    if (c.want.isEmpty()) {
      EXPECT_TRUE(opened().isEmpty());
      EXPECT_EQ(lastBox(), kRefused);
    } else {
      ASSERT_EQ(opened().size(), 1);
      // Both sides are compared fully encoded; TolerantMode lets `want` be written with raw
      // characters such as "}}".
      EXPECT_EQ(opened().first().toString(QUrl::FullyEncoded), QUrl(c.want, QUrl::TolerantMode).toString(QUrl::FullyEncoded));
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    }
  }
}

TEST_F(InetTest, RefusalPreviewAndEmptyCommand) {
  setContact({{"City", "San Jose"}});
  // The desktop refuses.
  sys::testing::recordDesktopUrls(false);
  auto w = listOn("https://x.example.com/?c={{City}}");
  ui::testing::setNextAnswer(ui::IdOk);
  w->launchit();
  EXPECT_EQ(lastBox(), kRefused);

  // An empty merged command opens nothing and says nothing.
  sys::testing::recordDesktopUrls(true);
  ui::testing::clearShownBoxes();
  // An empty command.
  w = listOn("");
  w->launchit();
  EXPECT_TRUE(opened().isEmpty());
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());

  // With the preview: Cancel opens nothing; an edited text opens as one line.
  w = listOn("https://x.example.com/?c=\n{{City}}", true, true);
  QString shown;
  testenv::whenModal<TfrmInetTest>([&shown](TfrmInetTest& t) {
    shown = t.Memo1->toPlainText();
    EXPECT_FALSE(t.Memo1->isReadOnly());
    EXPECT_EQ(t.windowTitle(), "Edit web command before launching browser");
    t.btCancel->click();
  });
  w->launchit();
  // The newline is removed and the space becomes "+" because Opt1 is set.
  EXPECT_EQ(shown, "https://x.example.com/?c=San+Jose");
  EXPECT_TRUE(opened().isEmpty());
  testenv::whenModal<TfrmInetTest>([](TfrmInetTest& t) {
    // Line breaks, both "\n" and "\r\n", typed into the preview are joined out, so the opened URL
    // is one line.
    t.Memo1->setPlainText("https://y.example.com/\nsearch?q=\r\nRome");
    t.btOK->click();
  });
  w->launchit();
  ASSERT_EQ(opened().size(), 1);
  EXPECT_EQ(opened().first().toString(), "https://y.example.com/search?q=Rome");
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
}

TEST_F(InetTest, EachLaunchWritesTheShortcutFileForTheUserAlone) {
  // The shortcut goes to a fixed file name; it is removed first so the first read checks a file
  // this launch wrote.
  const QString path = inet::ShortcutFilePath();
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("BOOBOO.URL"));
  QFile::remove(path);
  auto readBack = [&path] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  setContact({{"City", "San Jose"}});
  auto w = listOn("https://x.example.com/?c={{City}}");
  w->launchit();
  EXPECT_EQ(readBack(), QByteArray("[InternetShortcut]\r\nURL=https://x.example.com/?c=San+Jose\r\n"));
  // The 0x0777 mask keeps the user, group and other bits; only user read and write may remain.
  EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
  ASSERT_EQ(opened().size(), 1);   // the site still opens through the desktop
  // The next launch replaces it.
  w = listOn("https://y.example.com/");
  w->launchit();
  EXPECT_EQ(readBack(), QByteArray("[InternetShortcut]\r\nURL=https://y.example.com/\r\n"));

  // A shortcut that cannot be written is said, and nothing is opened.
  QFile::remove(path);
  // A directory at the shortcut's path makes the write fail.
  ASSERT_TRUE(QDir().mkpath(path));
  sys::testing::recordDesktopUrls(true);
  ui::testing::setNextAnswer(ui::IdOk);
  w->launchit();
  EXPECT_TRUE(opened().isEmpty());
  EXPECT_TRUE(lastBox().startsWith(QStringLiteral("Cannot write the Internet shortcut ")));
  // Removes the directory so later tests can write the shortcut again.
  QDir(path).removeRecursively();
}

TEST_F(InetTest, EditorAddsChecksAndCancels) {
  auto w = list();
  const int before = inetRows();
  // InetDetailsShown is static and outlives the editor, so it is reset for the options panel to
  // start hidden.
  TfrmInetEdit::InetDetailsShown = false;
  bool ran = false;
  testenv::whenModal<TfrmInetEdit>([&](TfrmInetEdit& e) {
    ran = true;
    // A new entry's defaults.
    EXPECT_EQ(e.memCommand->toPlainText(), "http://");
    EXPECT_EQ(e.edSpace->text(), "+");
    EXPECT_TRUE(e.cbOpt1->isChecked());
    EXPECT_FALSE(e.cbOpt2->isChecked());
    EXPECT_FALSE(e.pnlOptions->isVisible());
    EXPECT_EQ(e.btDetails->text(), "&Details>>");
    // Details toggles the options panel and flips the arrows in its caption.
    e.btDetails->click();
    EXPECT_TRUE(e.pnlOptions->isVisible());
    EXPECT_EQ(e.btDetails->text(), "&Details<<");
    // A blank description keeps the editor open.
    ui::testing::setNextAnswer(ui::IdOk);
    e.btOK->click();
    EXPECT_EQ(lastBox(), "Description cannot be blank");
    EXPECT_TRUE(e.isVisible());
    // A description another entry has.
    QTest::keyClicks(e.edDescription, "Search the web for the company");
    ui::testing::setNextAnswer(ui::IdOk);
    e.btOK->click();
    EXPECT_EQ(lastBox(), "Could not add entry ... try changing the description.");
    EXPECT_TRUE(e.isVisible());
    // Cancel asks; No stays, Yes drops the entry.
    ui::testing::setNextAnswer(ui::IdNo);
    e.btCancel->click();
    EXPECT_EQ(lastBox(), "Really cancel changes?");
    EXPECT_TRUE(e.isVisible());
    ui::testing::setNextAnswer(ui::IdYes);
    e.btCancel->click();
  });
  // `btAdd` runs the editor modally; the handler above runs inside that call.
  w->btAdd->click();
  EXPECT_TRUE(ran);
  EXPECT_EQ(inetRows(), before);
  EXPECT_TRUE(TfrmInetEdit::InetDetailsShown);   // kept for the rest of the run
  // Reset again so the next editor starts with the panel hidden.
  TfrmInetEdit::InetDetailsShown = false;

  // A new entry posted.
  testenv::whenModal<TfrmInetEdit>([](TfrmInetEdit& e) {
    QTest::keyClicks(e.edDescription, "New site");
    QTest::keyClick(e.memCommand, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e.memCommand, "https://new.example.com/?c={{City}}");
    e.btOK->click();
  });
  w->btAdd->click();
  EXPECT_EQ(inetRows(), before + 1);
  auto inet = testenv::openTable(dbe::Session::instance().database("OMBRX"), "INET.DB");
  ASSERT_TRUE(inet->findKey({std::string("New site")}));
  EXPECT_EQ(inet->fieldByName("Command").asString(), "https://new.example.com/?c={{City}}");
  EXPECT_EQ(inet->fieldByName("Space").asString(), "+");
  // The Space and Opt1 defaults shown in the first editor are the ones stored.
  EXPECT_TRUE(inet->fieldByName("Opt1").asBoolean());
}

TEST_F(InetTest, EditTestAndDelete) {
  setContact({{"City", "San Jose"}});
  // Opt1 false, so the preview drops the space instead of putting "+".
  auto w = listOn("https://x.example.com/?c=\n{{City}}", false);
  ui::testing::clearShownBoxes();
  // Unchanged: Cancel closes without asking. Test shows the folded command.
  QString preview;
  bool readOnly = false;
  testenv::whenModal<TfrmInetEdit>([&](TfrmInetEdit& e) {
    // Nested handler: Test, clicked inside the editor, opens the read-only preview while the
    // editor is still modal.
    testenv::whenModal<TfrmInetTest>([&](TfrmInetTest& t) {
      preview = t.Memo1->toPlainText();
      readOnly = t.Memo1->isReadOnly();
      t.btOK->click();
    });
    e.btTest->click();
    e.btCancel->click();
  });
  // Called directly rather than through a button, so the editor opens on the current "Zz test"
  // row.
  w->btEditClick();
  EXPECT_EQ(preview, "https://x.example.com/?c=SanJose");
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());

  const int before = inetRows();
  ASSERT_TRUE(w->tblInet->findKey({std::string("Zz test")}));
  // No leaves the row in place; only the second try, answered Yes, deletes it.
  ui::testing::setNextAnswer(ui::IdNo);
  w->btDel->click();
  EXPECT_EQ(inetRows(), before);
  ui::testing::setNextAnswer(ui::IdYes);
  w->btDel->click();
  EXPECT_EQ(lastBox(), "Really delete?");
  EXPECT_EQ(inetRows(), before - 1);
}

TEST_F(InetTest, TableHeldExclusivelyDisablesTheList) {
  // Holds INET.DB with true as the third argument, so the list window cannot open it.
  testenv::TableHolder holder(dataFolder.toStdString(), "INET.DB", true);
  ASSERT_TRUE(holder.ready());
  ui::testing::setNextAnswer(ui::IdOk);
  auto w = list();
  EXPECT_EQ(lastBox(), "Could not open the database - inet.db");
  // Every action button is disabled; only Close stays usable.
  for (QPushButton* b : {w->btGo, w->btAdd, w->btDel, w->btEdit}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(w->btClose->isEnabled());
  // The window keeps its placement under "frmNote" for both Section and Identifier.
  EXPECT_EQ(w->WinPlace1->Section, "frmNote");
  EXPECT_EQ(w->WinPlace1->Identifier, "frmNote");
}

TEST_F(MainWindowTest, FavouriteWebSitesItemOpensTheList) {
  auto w = start();
  QAction* item = nullptr;
  // The item is found by its caption among all the main window's actions.
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == "Access &favorite web site") item = a;
  ASSERT_TRUE(item);
  QString caption;
  const dbe::Cursor* shownFor = nullptr;
  testenv::whenModal<TfrmInet>([&](TfrmInet& l) {
    caption = l.windowTitle();
    shownFor = l.contact;
    l.btClose->click();
  });
  item->trigger();
  EXPECT_EQ(caption, "Select an internet web site");
  // The list is handed the main window's own contact cursor, not a copy.
  EXPECT_EQ(shownFor, w->tblContact.get());
  quit(w);
}
