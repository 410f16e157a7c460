#include "contacts/Contlist.h"

#include "FullFolder.h"
#include "PlantedLink.h"
#include "MainFixture.h"
#include "PdfText.h"
#include "contacts/Colorder.h"
#include "core/Filterrec.h"
#include "contacts/Qcontdel.h"
#include "core/Globals.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kAlbright = QStringLiteral("ALBRIGHT2206205032060");   // FITNESS, one letter "AlbrightMegan.001"

QString scratch(const QString& name) { return QDir(testenv::scratchDir()).filePath(name); }

std::unique_ptr<dbe::Cursor> table(const char* name) {
  auto c = dbe::Session::instance().database(globals::kAlias).table(name);
  c->open();
  return c;
}

// The Recno of every row the cursor shows, in its order.
QStringList recnos(dbe::Cursor& c) {
  QStringList out;
  for (c.first(); !c.eof(); c.next()) out << text(c, "Recno");
  return out;
}

int eventsOf(const QString& recno) {
  auto c = table("EVENT.DB");
  int n = 0;
  for (c->first(); !c->eof(); c->next()) n += text(*c, "Recno") == recno;
  return n;
}

bool contactExists(const QString& recno) { return table("CONTACT.DB")->findKey({dbe::Value(recno.toStdString())}); }

// The visible grid columns' fields, in order.
QStringList shownColumns(TfrmContactList& l) {
  QStringList out;
  auto* model = l.grid->cursorModel();
  for (int c = 0; c < model->columnCount(); ++c)
    if (model->columnVisible(c)) out << model->columns()[c].field;
  return out;
}

struct ContactListTest : MainWindowTest {
  std::unique_ptr<TfrmMain> w;

  // Opens View > Contact List and runs `act` in it (the list must be closed by it).
  void inList(std::function<void(TfrmContactList&)> act) {
    bool ran = false;
    whenModal<TfrmContactList>([&](TfrmContactList& l) {
      ran = true;
      act(l);
      if (l.isVisible()) l.btClose->click();
    });
    for (QAction* a : w->View1->actions())
      if (a->text() == QLatin1String("Contact &List")) a->trigger();
    EXPECT_TRUE(ran);
  }
};

}  // namespace

TEST(ContactListRules, PrintLinesAndDefaultColumns) {
  // Widths in pixels give characters at 5 pixels each; a longer text is not cut.
  EXPECT_EQ(contlist::ListPrintLine({"Ann", "Lee"}, {30, 20}), QStringLiteral("Ann    Lee  "));
  EXPECT_EQ(contlist::ListPrintLine({"Alexandrina", "Lee"}, {30, 20}), QStringLiteral("Alexandrina Lee  "));
  EXPECT_EQ(contlist::ListPrintLine({"Ann"}, {10, 10}), QStringLiteral("Ann    "));
  const auto columns = contlist::DefaultColumns();
  ASSERT_EQ(columns.size(), 61);
  EXPECT_STREQ(columns.first().field, "FirstName");
  EXPECT_STREQ(columns.last().field, "Phone4");
}

// With a filter the list shows the main window's contacts; Goto puts the
// main window on the highlighted contact.
TEST_F(ContactListTest, FilteredContactsAndGoto) {
  w = start();
  w->turnOnFilter(QStringLiteral("Personal training clients"));
  ASSERT_TRUE(w->currentFilter->active);
  const QString here = text(*w->tblContact, "Recno");
  const QStringList expected = recnos(*w->tblContact);
  w->gotoRecno(here, false);
  ASSERT_GE(expected.size(), 2);
  QString chosen;
  inList([&](TfrmContactList& l) {
    EXPECT_EQ(l.windowTitle(), QStringLiteral("Contact Listing for database : FITNESS"));
    EXPECT_EQ(text(*l.tblContact, "Recno"), here);
    EXPECT_EQ(recnos(*l.tblContact), expected);
    for (QPushButton* b : {l.btPrint, l.btUpdate, l.btGotoContact, l.btArrange}) EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(shownColumns(l).mid(0, 3), (QStringList{"FirstName", "LastName", "Dear"}));
    EXPECT_FALSE(shownColumns(l).contains(QStringLiteral("Recno")));
    // Arranging the columns moves the fields the filter reads: it still
    // lets the same contacts through.
    whenModal<TfrmColumnOrder>([](TfrmColumnOrder& o) {
      o.ListBox1->setCurrentRow(o.ListBox1->count() - 1);
      for (int i = 0; i < 80; ++i) o.btUp->click();
      o.btOK->click();
    });
    l.btArrange->click();
    ASSERT_EQ(shownColumns(l).first(), QStringLiteral("Phone4"));
    l.tblContact->refresh();
    EXPECT_EQ(recnos(*l.tblContact), expected);
    l.tblContact->last();
    chosen = text(*l.tblContact, "Recno");
    l.btGotoContact->click();
    EXPECT_FALSE(l.isVisible());
  });
  EXPECT_EQ(text(*w->tblContact, "Recno"), chosen);
  EXPECT_NE(chosen, here);
  quit(w);
}

// An empty database: the list's buttons are off and the main window stays.
TEST_F(ContactListTest, EmptyDatabase) {
  deleteContactsOf(QStringLiteral("FITNESS"));
  w = start();
  inList([](TfrmContactList& l) {
    EXPECT_TRUE(l.tblContact->isEmpty());
    EXPECT_TRUE(l.btClose->isEnabled());
    for (QPushButton* b : {l.btPrint, l.btUpdate, l.btGotoContact, l.btArrange}) EXPECT_FALSE(b->isEnabled());
  });
  EXPECT_TRUE(w->tblContact->isEmpty());
  quit(w);
}

// Arranged columns belong to one database and come back at the next opening;
// inserting is refused.
TEST_F(ContactListTest, ColumnsStayWithTheirDatabase) {
  w = start();
  inList([](TfrmContactList& l) {
    whenModal<TfrmColumnOrder>([](TfrmColumnOrder& o) {
      EXPECT_EQ(o.ListBox1->item(0)->text(), QStringLiteral("FirstName\t"));
      EXPECT_EQ(o.ListBox1->currentRow(), 0);
      o.btDown->click();
      o.btDown->click();
      EXPECT_EQ(o.ListBox1->currentRow(), 2);
      o.btUp->click();
      o.btOK->click();
    });
    l.btArrange->click();
    EXPECT_EQ(shownColumns(l).mid(0, 3), (QStringList{"LastName", "FirstName", "Dear"}));

    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    l.grid->setFocus();
    QTest::keyClick(l.grid, Qt::Key_Insert);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("Add new records from the main contact screen only"));
    EXPECT_EQ(l.tblContact->state(), dbe::State::Browse);
  });
  inList([](TfrmContactList& l) {
    EXPECT_EQ(shownColumns(l).mid(0, 3), (QStringList{"LastName", "FirstName", "Dear"}));
  });
  w->enterOtherDatabase(QStringLiteral("LEADS"));
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  inList([](TfrmContactList& l) {
    EXPECT_EQ(shownColumns(l).mid(0, 3), (QStringList{"FirstName", "LastName", "Dear"}));
  });
  quit(w);
}

// Deleting from the list removes the contact, every event of it and its
// letter files, wherever the main window stands.
TEST_F(ContactListTest, DeleteRemovesContactEventsAndLetterFiles) {
  QTemporaryDir letters;
  ASSERT_TRUE(letters.isValid());
  {
    auto db = table("DATABASE.DB");
    ASSERT_TRUE(db->locate("DB", {dbe::Value(std::string("FITNESS"))}));
    db->edit();
    db->fieldByName("LetterPath").setAsString(letters.path().toStdString());
    db->post();
  }
  const QString letter = letters.filePath(QStringLiteral("AlbrightMegan.001"));
  {
    QFile f(letter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_GT(eventsOf(kAlbright), 1);
  w = start();
  w->tblContact->last();
  const QString mainOn = text(*w->tblContact, "Recno");
  ASSERT_NE(mainOn, kAlbright);
  inList([&](TfrmContactList& l) {
    ASSERT_TRUE(l.tblContact->locate("Recno", {dbe::Value(kAlbright.toStdString())}));
    // Cancel first: nothing goes.
    whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) {
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Delete contact Megan Albright"));
      d.btCancel->click();
    });
    QTest::keyClick(l.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(contactExists(kAlbright));
    whenModal<TfrmDeleteContact>([](TfrmDeleteContact& d) { d.btDelete->click(); });
    QTest::keyClick(l.grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(contactExists(kAlbright));
    EXPECT_FALSE(recnos(*l.tblContact).contains(kAlbright));
    l.tblContact->locate("Recno", {dbe::Value(mainOn.toStdString())});
  });
  EXPECT_EQ(eventsOf(kAlbright), 0);
  EXPECT_FALSE(QFile::exists(letter));
  EXPECT_EQ(text(*w->tblContact, "Recno"), mainOn);
  quit(w);
}

// A list printed to a text file in a shared folder: a link another user put
// at the chosen name is replaced by the list, never written through; the
// user's own link is written through.
TEST_F(ContactListTest, AListReplacesALinkAnotherUserPutAtItsName) {
  ASSERT_TRUE(QDir().mkpath(scratch(QStringLiteral("shared"))));
  const QString path = scratch(QStringLiteral("shared/list.txt"));
  w = start();
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const testenv::PlantedLink link(path, c.to, c.owner);
    ASSERT_TRUE(link.ok()) << link.what();
    SCOPED_TRACE(link.what());
    inList([&](TfrmContactList& l) {
      whenModal<TfrmContListPrint>([](TfrmContListPrint& p) { p.btOK->click(); });
      ui::testing::setNextFileName(scratch(QStringLiteral("print.txt")));   // the print dialog: to a text file
      ui::testing::setNextFileName(path);
      l.btPrint->click();
    });
    EXPECT_TRUE(link.saveWentRight());
    EXPECT_TRUE(testenv::fileBytes(path).contains("\r\n"));
  }
  quit(w);
}

// A list printed to a text file on a full disk: the reason, and the file of
// that name as it was.
TEST_F(ContactListTest, AListThatCannotBeWrittenWholeSaysWhyAndKeepsTheOldFile) {
  testenv::FullFolder full(QStringLiteral("list.txt"));
  SKIP_WITHOUT_FULL_FOLDER(full);
  w = start();
  inList([&](TfrmContactList& l) {
    whenModal<TfrmContListPrint>([](TfrmContListPrint& p) { p.btOK->click(); });
    ui::testing::setNextFileName(scratch(QStringLiteral("print.txt")));   // the print dialog: to a text file
    ui::testing::setNextFileName(full.file(QStringLiteral("list.txt")));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    l.btPrint->click();
  });
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text.toStdString(), "Error printing report ... quitting\nNo space left on device");
  EXPECT_EQ(full.entries(), QStringList{"list.txt"});
  QFile kept(full.file(QStringLiteral("list.txt")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("list.txt"));
  quit(w);
}

// The printout to a text file, and the address update stopped after two rows.
TEST_F(ContactListTest, PrintToFileAndAbortedAddressUpdate) {
  {
    auto s = table("SETTINGS.DB");
    s->first();
    s->edit();
    s->fieldByName("FormatAsk").setAsBoolean(false);
    s->post();
    auto c = table("CONTACT.DB");
    for (c->first(); !c->eof(); c->next()) {
      c->edit();
      c->fieldByName("MailAddr").setAsString("old");
      c->post();
    }
  }
  w = start();
  const QString listFile = scratch(QStringLiteral("list.txt"));
  inList([&](TfrmContactList& l) {
    whenModal<TfrmContListPrint>([](TfrmContListPrint& p) {
      EXPECT_EQ(p.SpinEdit1->value(), 5);
      p.SpinEdit1->setValue(3);
      p.btOK->click();
    });
    ui::testing::setNextFileName(scratch(QStringLiteral("print.txt")));   // the print dialog: to a text file
    ui::testing::setNextFileName(listFile);
    l.btPrint->click();
    ASSERT_EQ(ui::testing::pendingFileNames(), 0);

    QFile f(listFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    const QStringList rows = recnos(*l.tblContact);
    ASSERT_EQ(lines.size(), 4 + rows.size() + 1);
    EXPECT_EQ(lines[0], QStringLiteral("Contact Listing for database : FITNESS"));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("Printed : ")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], QString());
    QList<int> widths;
    for (const char* field : {"FirstName", "LastName", "Dear"})
      widths << l.grid->QTableView::columnWidth(l.grid->columnPosition(QLatin1String(field)));
    l.tblContact->first();
    EXPECT_EQ(lines[4], contlist::ListPrintLine({text(*l.tblContact, "FirstName"), text(*l.tblContact, "LastName"),
                                                 text(*l.tblContact, "Dear")},
                                                widths));

    // A printer that is not there: the print error, nothing else.
    whenModal<TfrmContListPrint>([](TfrmContListPrint& p) { p.btOK->click(); });
    ui::testing::setNextFileName(QStringLiteral("No Such Printer"));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    l.btPrint->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              QStringLiteral("Error printing report ... quitting\nThe printer No Such Printer is not installed."));

    // Abort when the third row comes up: the first two are re-formatted.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TfrmAbort*>(top); a && a->isVisible() && a->Panel1->text() == QLatin1String("3"))
          a->btAbort->click();
    });
    watch.start();
    ui::testing::setNextAnswer(ui::IdYes);
    l.btUpdate->click();
    watch.stop();
    QStringList addresses;
    for (l.tblContact->first(); !l.tblContact->eof(); l.tblContact->next()) addresses << text(*l.tblContact, "MailAddr");
    ASSERT_GE(addresses.size(), 3);
    EXPECT_NE(addresses[0], QStringLiteral("old"));
    EXPECT_NE(addresses[1], QStringLiteral("old"));
    for (int i = 2; i < addresses.size(); ++i) EXPECT_EQ(addresses[i], QStringLiteral("old")) << i;

    // An edit posted in the list re-formats that row's address.
    l.tblContact->last();
    l.tblContact->edit();
    l.tblContact->fieldByName("Addr1").setAsString("77 Harbour Lane");
    l.tblContact->post();
    EXPECT_TRUE(text(*l.tblContact, "MailAddr").contains(QLatin1String("77 Harbour Lane")));
  });
  quit(w);
}

// Printed to a PDF file: the pages, every character of every row on them,
// however wide the rows, in readable type within the page.
TEST_F(ContactListTest, PrintingToAPdfFileGivesThePagesWithEveryRowWhole) {
  w = start();
  const QString file = scratch(QStringLiteral("list.pdf"));
  inList([&](TfrmContactList& l) {
    const QStringList fields = shownColumns(l).mid(0, 12);
    whenModal<TfrmContListPrint>([](TfrmContListPrint& p) {
      p.SpinEdit1->setValue(12);
      p.btOK->click();
    });
    ui::testing::setNextFileName(file);
    l.btPrint->click();
    ASSERT_EQ(ui::testing::pendingFileNames(), 0);
    QSet<QString> printed;
    for (const testenv::PdfWord& word : testenv::pdfWords(file)) printed.insert(word.text);
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_TRUE(printed.contains(QStringLiteral("FITNESS")));
    int rows = 0;
    for (l.tblContact->first(); !l.tblContact->eof(); l.tblContact->next(), ++rows)
      for (const QString& field : fields)
        for (const QString& part : text(*l.tblContact, field.toLatin1().constData()).split(QLatin1Char(' '), Qt::SkipEmptyParts))
          EXPECT_TRUE(printed.contains(part)) << field.toStdString() << ": " << part.toStdString();
    EXPECT_GT(rows, 20);
    // However wide, the rows print in readable type within the page.
    testenv::expectPrintedPages(file, testenv::jobPage());
  });
  quit(w);
}
