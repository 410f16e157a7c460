// Searching contacts: the text search, the date search and the mark-all
// choice, on the delivered rows with a few contacts and events of our own.
#include "MainFixture.h"
#include "PdfText.h"

#include "Tables.h"
#include "TestEnv.h"
#include "contacts/Birth.h"
#include "platform/ui/DateEntry.h"
#include "contacts/Main.h"
#include "contacts/Notes.h"
#include "contacts/Search.h"
#include "core/Globals.h"
#include "core/Printit.h"
#include "core/Utility.h"
#include "core/windows/Qmarkall.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "schedule/Remind.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace {

using Values = std::initializer_list<std::pair<const char*, QVariant>>;

// Appends a row and sets each named field by the QVariant's type: a QDate becomes a day number, a
// QTime its milliseconds since midnight, a bool a boolean, and anything else a string; the row is
// then posted.
void add(dbe::Cursor& c, Values values) {
  c.append();
  for (const auto& [name, v] : values) {
    dbe::Field& f = c.fieldByName(name);
    if (v.typeId() == QMetaType::QDate)
      f.setAsDate(dbe::Date{utility::dayOfDate(v.toDate())});
    else if (v.typeId() == QMetaType::QTime)
      f.setAsTime(dbe::Time{v.toTime().msecsSinceStartOfDay()});
    else if (v.typeId() == QMetaType::Bool)
      f.setAsBoolean(v.toBool());
    else
      f.setAsString(v.toString().toStdString());
  }
  c.post();
}

// 60 characters that nothing else holds.
const QString kNeedle = QStringLiteral("wombatsearch").repeated(5);
// 50 dots, the 60-character needle, then 100 dots: 210 characters with the needle at 50–109, so it
// crosses the 80th character.
QString needleMemo() { return QString(50, QLatin1Char('.')) + kNeedle + QString(100, QLatin1Char('.')); }

// Our rows: ACME Corp, a memo and an address line to find, a contact of the
// other database, a birthday, and events of several kinds (one of a contact
// that is gone).
void addRows(dbe::Database& db) {
  auto c = testenv::openTable(db, "CONTACT.DB");
  add(*c, {{"Recno", "ACME1"}, {"DB", "FITNESS"}, {"FirstName", "Zed"}, {"LastName", "Quarry"}, {"Company", "ACME Corp"}});
  add(*c, {{"Recno", "MEMO1"}, {"DB", "FITNESS"}, {"LastName", "Memoholder"}, {"Memo", needleMemo()}});
  add(*c, {{"Recno", "ADDR1"},
           {"DB", "FITNESS"},
           {"LastName", "Addressholder"},
           {"MailAddr", "Pat Addressholder\r\nMapleglen Court 12\r\nColumbus, OH  43215"}});
  // ACME2 lies in LEADS, so "acme" over all databases finds two contacts and over FITNESS only
  // finds one.
  add(*c, {{"Recno", "ACME2"}, {"DB", "LEADS"}, {"LastName", "Leadperson"}, {"Company", "Acme Widgets"},
           {"DateAdded", QDate(1990, 1, 1)}});
  // Both of BIRTH1's dates fall in March, for the month-and-day range tests.
  add(*c, {{"Recno", "BIRTH1"}, {"DB", "FITNESS"}, {"FirstName", "Bea"}, {"LastName", "Birthday"},
           {"Date1", QDate(1960, 3, 15)}, {"DateMeet", QDate(2000, 3, 2)}});
  auto e = testenv::openTable(db, "EVENT.DB");
  const QDate d(2024, 3, 4);
  // All events share one date; their times 9 to 13 give the order LETTER, CALL, ATTEMPT, NOTE,
  // CALL that later tests index by, and the NOTE's 7 seconds are checked when it is opened.
  add(*e, {{"EventDate", d}, {"EventTime", QTime(9, 0)}, {"Recno", "ACME1"}, {"Type", "LETTER"}, {"Where", "acme proposal"}});
  add(*e, {{"EventDate", d}, {"EventTime", QTime(10, 0)}, {"Recno", "ACME1"}, {"Type", "CALL"}, {"Summary", "acme call"}});
  add(*e, {{"EventDate", d}, {"EventTime", QTime(11, 0)}, {"Recno", "ACME1"}, {"Type", "ATTEMPT"}, {"Summary", "acme try"}});
  add(*e, {{"EventDate", d}, {"EventTime", QTime(12, 0, 7)}, {"Recno", "ACME1"}, {"Type", "NOTE"}, {"Memo", "about acme"},
           {"Completed", true}});
  // GONE1 has no contact row, so its event has no name or database to show.
  add(*e, {{"EventDate", d}, {"EventTime", QTime(13, 0)}, {"Recno", "GONE1"}, {"Type", "CALL"}, {"Summary", "acme gone"}});
}

QStringList row(const QTableWidget* grid, int r) {
  QStringList cells;
  // A missing item counts as an empty cell so that whole rows compare as lists.
  for (int c = 0; c < grid->columnCount(); ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
  return cells;
}

// The grid rows as lists of cells.
QList<QStringList> rows(const QTableWidget* grid) {
  QList<QStringList> out;
  for (int r = 0; r < grid->rowCount(); ++r) out << row(grid, r);
  return out;
}

// Gives -1 when the Recno is absent; used as a grid row, so it relies on lbRecno and the grid rows
// being in the same order.
int rowOf(const TfrmFoundList& w, const QString& recno) { return static_cast<int>(w.lbRecno.indexOf(recno)); }

QStringList boxTexts() {
  QStringList t;
  for (const auto& b : ui::testing::shownBoxes()) t << b.text;
  return t;
}

// The text of the last message box shown; "(no message box)" when none was,
// so a missing box fails the check instead of ending the run.
QString lastBoxText() {
  const QStringList t = boxTexts();
  return t.isEmpty() ? QStringLiteral("(no message box)") : t.last();
}

// Recnos of every marked contact in CONTACT.DB, across all databases.
std::set<QString> marked(dbe::Database& db) {
  std::set<QString> out;
  auto c = testenv::openTable(db, "CONTACT.DB");
  for (c->first(); !c->eof(); c->next())
    if (c->fieldByName("Marked").asBoolean()) out.insert(QString::fromStdString(c->fieldByName("Recno").asString()));
  return out;
}

// Sets every contact's mark to whether its Recno is in the set, so all other marks are cleared.
void setMarks(dbe::Database& db, const std::set<QString>& recnos) {
  auto c = testenv::openTable(db, "CONTACT.DB");
  for (c->first(); !c->eof(); c->next()) {
    c->edit();
    c->fieldByName("Marked").setAsBoolean(recnos.count(QString::fromStdString(c->fieldByName("Recno").asString())) > 0);
    c->post();
  }
}

class Searching : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installs the data folder under the program's data directory, then makes FITNESS current
    // before adding the test rows.
    db = &testenv::installDataFolder(QDir(testenv::programDir()).filePath(QStringLiteral("data")));
    globals::CurrentDB = QStringLiteral("FITNESS");
    addRows(*db);
  }

  // A search window, shown, with the text, the database and the ticked boxes.
  std::unique_ptr<TfrmSearch> searchWindow(const QString& text, int dbIndex = 0) {
    // Index 0 of cbDB is the all-databases choice, as the print title "for all databases" after
    // choosing index 0 shows.
    auto w = std::make_unique<TfrmSearch>();
    w->show();
    w->edSearch->setText(text);
    w->cbDB->setCurrentIndex(dbIndex);
    return w;
  }

  void tick(QCheckBox* box) {
    // Uses click rather than setChecked so the box's click handling runs; the tests rely on that
    // when ticking Everything unticks Company.
    if (!box->isChecked()) box->click();
  }

  dbe::Database* db = nullptr;
};

// ---- the mark-all choice -------------------------------------------------------------

TEST_F(Searching, MarkAllChoiceOkKeepsAndCancelChangesNothing) {
  {
    TfrmQMarkAll ask;
    whenModal<TfrmQMarkAll>([](TfrmQMarkAll& a) { a.OKBtn->click(); });
    EXPECT_EQ(ask.exec(), QDialog::Accepted);
    // OK with nothing changed keeps the marks: ClearMarks stays 0 and "add" is the chosen button.
    EXPECT_EQ(ask.ClearMarks, 0);
    EXPECT_TRUE(ask.rbMarkAdd->isChecked());
  }
  {
    TfrmQMarkAll ask;
    whenModal<TfrmQMarkAll>([](TfrmQMarkAll& a) {
      a.rbMarkClear->click();
      a.OKBtn->click();
    });
    ask.exec();
    EXPECT_EQ(ask.ClearMarks, 1);
  }
  // Cancel after choosing to clear: the search window marks nothing.
  setMarks(*db, {QStringLiteral("ADDR1"), QStringLiteral("ACME2")});
  auto w = searchWindow(QStringLiteral("acme"));
  w->btSearch->click();
  ASSERT_FALSE(w->lbRecno.isEmpty());
  whenModal<TfrmQMarkAll>([](TfrmQMarkAll& a) {
    a.rbMarkClear->click();
    a.CancelBtn->click();
  });
  w->btMarkAll->click();
  EXPECT_EQ(marked(*db), (std::set<QString>{QStringLiteral("ADDR1"), QStringLiteral("ACME2")}));
}

// ---- rules ---------------------------------------------------------------------------

TEST(SearchRules, MemoMatchFindsTheTextWhereverItStands) {
  const QString memo = needleMemo();
  QString window;
  ASSERT_TRUE(MemoMatch(memo, kNeedle, false, window));
  // Each expected window is 80 characters starting at a multiple of 40: the needle at 50–109 shows
  // 40–119, the 100-character run starting at 130 shows 120–199, and the accents at 79–81 show
  // 40–119.
  EXPECT_EQ(window, memo.mid(40, 80));   // the piece that holds it whole
  ASSERT_TRUE(MemoMatch(memo, kNeedle.toUpper(), false, window));
  // Case-sensitive, the upper-case needle does not match the lower-case memo.
  EXPECT_FALSE(MemoMatch(memo, kNeedle.toUpper(), true, window));
  // Longer than any piece can hold: found, shown from the piece it begins in.
  const QString longText = QString(100, QLatin1Char('z'));
  const QString longMemo = QString(130, QLatin1Char('.')) + longText;
  ASSERT_TRUE(MemoMatch(longMemo, longText, true, window));
  EXPECT_EQ(window, longMemo.mid(120, 80));
  // Non-ASCII characters count as characters, never cut in two.
  const QString accented = QString(79, QLatin1Char('.')) + QStringLiteral("ééé");
  ASSERT_TRUE(MemoMatch(accented, QStringLiteral("ÉÉÉ"), false, window));
  EXPECT_EQ(window, accented.mid(40, 80));
  EXPECT_FALSE(MemoMatch(QStringLiteral("short"), QStringLiteral("other"), false, window));
  // true gives the "Contacts" title and false "Events/notes"; an empty database name gives "for
  // all databases"; the title holds two spaces after the first word.
  EXPECT_EQ(SearchPrintTitle(true, QStringLiteral("acme"), QString()),
            QStringLiteral("Contacts  matching a search string of \"acme\" for all databases"));
  EXPECT_EQ(SearchPrintTitle(false, QStringLiteral("x"), QStringLiteral("LEADS")),
            QStringLiteral("Events/notes  matching a search string of \"x\" for database LEADS"));
}

// The quick test before a text is made a QString never turns down a text
// QString::contains finds the string in, and, where both are ASCII, answers
// as it does.
TEST(SearchRules, TextProbeAgreesWithQString) {
  const struct {
    const char* find;
    const char* text;
  } cases[] = {{"acme", "ACME Inc"},  {"acme", "The Acm"},   {"acme", "xxacmE"},     {"ACME", "Pacmen"},
               {"a-b", "A-B road"},   {"a-b", "a_b"},        {"5@x", "15@X.com"},    {"kelvin", "\xe2\x84\xaa" "elvin"},
               {"zo\xc3\xab", "ZO\xc3\x8b"}, {"zoe", "Zo\xc3\xab"}, {"long text", "long"}, {"q", ""},
               {"mid", "a\r\nmid\r\nend"}};
  for (const auto& c : cases) {
    for (const bool cs : {false, true}) {
      const QString find = QString::fromUtf8(c.find), text = QString::fromUtf8(c.text);
      const bool found = text.contains(find, cs ? Qt::CaseSensitive : Qt::CaseInsensitive);
      // mayHold is given the raw UTF-8 bytes of the text rather than the QString.
      const bool may = TextProbe(find, cs).mayHold(c.text);
      SCOPED_TRACE(std::string(c.find) + " in " + c.text + (cs ? " (case)" : ""));
      // The probe may say yes where QString says no, never the reverse; for the non-ASCII cases
      // only this one-way rule is held.
      if (found) {
        EXPECT_TRUE(may);
      }
      auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
      };
      if (ascii(c.find) && ascii(c.text)) {
        EXPECT_EQ(may, found);
      }
    }
  }
  // This non-ASCII case must pass the case-insensitive probe whatever QString::contains answers
  // for it.
  EXPECT_TRUE(TextProbe(QStringLiteral("kelvin"), false).mayHold("\xe2\x84\xaa" "elvin"));
}

TEST_F(Searching, MarkingWithClearMarksInOneDatabaseKeepsTheOthers) {
  setMarks(*db, {QStringLiteral("ADDR1"), QStringLiteral("ACME2")});
  auto c = testenv::openTable(*db, "CONTACT.DB");
  // Clearing in FITNESS only: ADDR1 loses its mark, ACME2 in LEADS keeps it, ACME1 is marked and
  // NOSUCH, matching no contact, changes nothing.
  MarkFoundContacts(*c, QStringLiteral("FITNESS"), {QStringLiteral("ACME1"), QStringLiteral("NOSUCH")}, true);
  EXPECT_EQ(marked(*db), (std::set<QString>{QStringLiteral("ACME1"), QStringLiteral("ACME2")}));
  // Keeping the marks adds to them.
  MarkFoundContacts(*c, QString(), {QStringLiteral("MEMO1")}, false);
  EXPECT_EQ(marked(*db), (std::set<QString>{QStringLiteral("ACME1"), QStringLiteral("ACME2"), QStringLiteral("MEMO1")}));
  // Clearing over all databases leaves only the found ones.
  MarkFoundContacts(*c, QString(), {QStringLiteral("MEMO1")}, true);
  EXPECT_EQ(marked(*db), (std::set<QString>{QStringLiteral("MEMO1")}));
}

// ---- the search window ---------------------------------------------------------------

TEST_F(Searching, ContactSearchFindsFieldsAddressLinesAndMemos) {
  auto w = searchWindow(QStringLiteral("acme"));
  tick(w->cbCompany);
  EXPECT_FALSE(w->cbEverything->isChecked());
  w->btSearch->click();
  // Columns are database, name, field and the matching value; the name reads "first last of
  // company", so with no first name it begins with the last name.
  EXPECT_EQ(rows(w->grid), (QList<QStringList>{{"FITNESS", "Zed Quarry of ACME Corp", "company", "ACME Corp"},
                                               {"LEADS", "Leadperson of Acme Widgets", "company", "Acme Widgets"}}));
  EXPECT_EQ(w->lbRecno, (QStringList{"ACME1", "ACME2"}));
  EXPECT_EQ(w->lblCount->text(), QStringLiteral("Matches found: 2"));
  EXPECT_TRUE(w->btGotoContact->isEnabled());
  EXPECT_FALSE(w->btGotoEvent->isEnabled());

  // Case-sensitive: nothing, with the warning.
  w->cbCaseSensitive->setChecked(true);
  // Neither "ACME Corp" nor "Acme Widgets" holds "acme" in that case, so an empty grid and the
  // warning box are expected; its answer is queued first.
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSearch->click();
  EXPECT_EQ(w->grid->rowCount(), 0);
  EXPECT_EQ(lastBoxText(), QStringLiteral("No matches were found."));
  w->cbCaseSensitive->setChecked(false);

  // One database, then all of them again in the same window.
  w->cbDB->setCurrentIndex(w->cbDB->findText(QStringLiteral("FITNESS")));
  w->btSearch->click();
  EXPECT_EQ(w->lbRecno, QStringList{"ACME1"});
  w->cbDB->setCurrentIndex(0);
  w->btSearch->click();
  EXPECT_EQ(w->lbRecno, (QStringList{"ACME1", "ACME2"}));

  // "Everything": the second line of the mailing address, a memo match across
  // the 80th character.
  tick(w->cbEverything);
  EXPECT_FALSE(w->cbCompany->isChecked());
  w->edSearch->setText(QStringLiteral("mapleglen"));
  w->btSearch->click();
  ASSERT_EQ(w->lbRecno, QStringList{"ADDR1"});
  // Only the matching line of the three-line address is shown, not the whole field.
  EXPECT_EQ(row(w->grid, 0).mid(2), (QStringList{"Mailing address", "Mapleglen Court 12"}));
  w->edSearch->setText(kNeedle);
  w->btSearch->click();
  ASSERT_EQ(w->lbRecno, QStringList{"MEMO1"});
  EXPECT_EQ(row(w->grid, 0).mid(2), (QStringList{"Description", needleMemo().mid(40, 80)}));

  // No text, no search.
  w->edSearch->setText(QStringLiteral("   "));
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSearch->click();
  EXPECT_EQ(lastBoxText(), QStringLiteral("First specify a text string to search before proceeding."));
  // A text of spaces only counts as no text: the warning shows and the previous results stay.
  EXPECT_EQ(w->lbRecno, QStringList{"MEMO1"});
}

TEST_F(Searching, EventSearchFollowsTheKindBoxes) {
  auto w = searchWindow(QStringLiteral("acme"));
  w->rbEvents->click();
  // Choosing events shows the event-kind panel that the kind boxes below live on.
  EXPECT_TRUE(w->pnlEvents->isVisibleTo(w.get()));
  tick(w->cbEverythingEvents);
  w->btSearch->click();
  QStringList kinds;
  for (const QStringList& r : rows(w->grid)) kinds << r[2];
  // All five events match, in the order they were added, including the one for GONE1.
  EXPECT_EQ(kinds, (QStringList{"LETTER", "CALL", "ATTEMPT", "NOTE", "CALL"}));
  // The event of a contact that is gone: no name, no database.
  const int gone = rowOf(*w, QStringLiteral("GONE1"));
  ASSERT_GE(gone, 0);
  EXPECT_EQ(row(w->grid, gone), (QStringList{"", "", "CALL", "acme gone"}));
  EXPECT_EQ(row(w->grid, 0), (QStringList{"FITNESS", "Zed Quarry of ACME Corp", "LETTER", "acme proposal"}));
  EXPECT_TRUE(w->btGotoEvent->isEnabled());
  // Goto contact on it leaves the window open.
  w->grid->setCurrentCell(gone, 0);
  w->btGotoContact->click();
  EXPECT_TRUE(w->isVisible());

  // Only letters: no calls, but kinds without a box still come.
  tick(w->cbLetters);
  EXPECT_FALSE(w->cbEverythingEvents->isChecked());
  w->btSearch->click();
  kinds.clear();
  for (const QStringList& r : rows(w->grid)) kinds << r[2];
  EXPECT_EQ(kinds, (QStringList{"LETTER", "ATTEMPT"}));

  // One database: the gone contact's event is not in it.
  tick(w->cbEverythingEvents);
  w->cbDB->setCurrentIndex(w->cbDB->findText(QStringLiteral("FITNESS")));
  w->btSearch->click();
  // FITNESS only: the four ACME1 events remain and the GONE1 event, with no database, is left out.
  EXPECT_EQ(w->lbRecno.size(), 4);
  EXPECT_EQ(rowOf(*w, QStringLiteral("GONE1")), -1);
}

TEST_F(Searching, AbortKeepsTheMatchesSoFar) {
  // "e" matches over 30 contacts, so an abort after three is sure to land mid-search.
  auto w = searchWindow(QStringLiteral("e"));
  w->btSearch->click();
  const int all = static_cast<int>(w->lbRecno.size());
  ASSERT_GT(all, 30);
  QTimer poll;
  poll.setInterval(0);
  // A zero-interval timer fires only while the search lets events through; it clicks Abort once
  // three matches are listed and the button is enabled.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (w->lbRecno.size() >= 3 && w->btAbort->isEnabled()) w->btAbort->click();
  });
  poll.start();
  w->btSearch->click();
  poll.stop();
  const int kept = static_cast<int>(w->lbRecno.size());
  EXPECT_GE(kept, 3);
  EXPECT_LT(kept, all);
  // After an abort the grid, the list of Recnos and the count label all agree, and Search can be
  // used again.
  EXPECT_EQ(w->grid->rowCount(), kept);
  EXPECT_EQ(w->lblCount->text(), QStringLiteral("Matches found: %1").arg(kept));
  EXPECT_TRUE(w->btSearch->isEnabled());
}

TEST_F(Searching, MarkPrintAndTheKeptSettings) {
  setMarks(*db, {QStringLiteral("ADDR1"), QStringLiteral("ACME2")});
  {
    auto w = searchWindow(QStringLiteral("acme"), 0);
    tick(w->cbCompany);
    w->cbDB->setCurrentIndex(w->cbDB->findText(QStringLiteral("FITNESS")));
    w->btSearch->click();
    QString caption;
    whenModal<TfrmQMarkAll>([&caption](TfrmQMarkAll& a) {
      caption = a.windowTitle();
      a.rbMarkClear->click();
      a.OKBtn->click();
    });
    w->btMarkAll->click();
    // The mark window's caption names the chosen database; clearing in FITNESS drops ADDR1, keeps
    // ACME2 in LEADS and marks ACME1.
    EXPECT_EQ(caption, QStringLiteral("Mark contacts in the FITNESS database"));
    EXPECT_EQ(marked(*db), (std::set<QString>{QStringLiteral("ACME1"), QStringLiteral("ACME2")}));

    w->cbDB->setCurrentIndex(0);
    w->btSearch->click();
    ui::print::testing::clearPrinted();
    // Queues the PDF file name the print asks for, so the pages land in the scratch folder.
    ui::testing::setNextFileName(QDir(testenv::scratchDir()).filePath(QStringLiteral("search.pdf")));
    w->btPrint->click();
    ASSERT_FALSE(ui::print::testing::lastPrinted().isEmpty());
    const ui::print::RecordedPage& page = ui::print::testing::lastPrinted().first();
    EXPECT_EQ(page.textOf(page.items.first()).trimmed(),
              QStringLiteral("Contacts  matching a search string of \"acme\" for all databases"));
    // Every row whole on the page, however wide the grid's default columns.
    QList<int> widths;
    for (int c = 0; c < w->grid->columnCount(); ++c) widths << w->grid->columnWidth(c);
    QSet<QString> printed;
    for (const testenv::PdfWord& word : testenv::pdfWords(QDir(testenv::scratchDir()).filePath(QStringLiteral("search.pdf"))))
      printed.insert(word.text);
    ASSERT_GT(w->grid->rowCount(), 0);
    for (int r = 0; r < w->grid->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < w->grid->columnCount(); ++c) cells << (w->grid->item(r, c) ? w->grid->item(r, c)->text() : QString());
      // Every word of each row, laid out with the grid's own column widths, must appear among the
      // words read back from the PDF.
      for (const QString& part : printit::GridRowText(cells, widths).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_TRUE(printed.contains(part)) << r << ": " << part.toStdString();
    }
    testenv::expectPrintedPages(QDir(testenv::scratchDir()).filePath(QStringLiteral("search.pdf")), testenv::jobPage());
    w->close();
  }
  // The next opening comes back as this one was left.
  auto again = std::make_unique<TfrmSearch>();
  again->show();
  // The reopened window restores the text, boxes, kind and database choice left when the first one
  // closed, and the Company box is also found in the settings file.
  EXPECT_EQ(again->edSearch->text(), QStringLiteral("acme"));
  EXPECT_TRUE(again->cbCompany->isChecked());
  EXPECT_FALSE(again->cbEverything->isChecked());
  EXPECT_TRUE(again->rbContact->isChecked());
  EXPECT_EQ(again->cbDB->currentIndex(), 0);
  sys::WinIniFile ini(utility::SettingsFilePath());
  EXPECT_TRUE(ini.readBool(QStringLiteral("Search"), QStringLiteral("Company"), false));
}

TEST_F(Searching, HelpButtonsOpenTheirTopics) {
  ui::HelpService::setHelpFile(QDir(testenv::programDir()).filePath(QStringLiteral("obwin97.hlp")));
  ui::testing::clearHelpRequests();
  TfrmSearch search;
  search.btHelp->click();
  TfrmBirth dates;
  dates.btHelp->click();
  // Clears the help file after both clicks so later tests start without one.
  ui::HelpService::setHelpFile(QString());
  // Each window's Help button asks for its own topic id, in the order clicked; each topic must
  // also exist as a page under data/help.
  EXPECT_EQ(ui::testing::helpRequests(), (QList<int>{5145, 5541}));
  for (const char* topic : {"5145.html", "5541.html"})
    EXPECT_TRUE(QFile::exists(QDir(testenv::sourceDir()).filePath(QStringLiteral("data/help/") + QLatin1String(topic))));
}

// ---- the date search -----------------------------------------------------------------

class DateSearching : public Searching {
 protected:
  std::unique_ptr<TfrmBirth> dateWindow() {
    auto w = std::make_unique<TfrmBirth>();
    w->show();
    return w;
  }
  static void monthDay(TfrmBirth& w, int m1, int d1, int m2, int d2) {
    w.rbRelative->click();
    // The month and day lists start at 1, so indexes are one less than the month or day.
    w.cbMonStart->setCurrentIndex(m1 - 1);
    w.cbDayStart->setCurrentIndex(d1 - 1);
    w.cbMonEnd->setCurrentIndex(m2 - 1);
    w.cbDayEnd->setCurrentIndex(d2 - 1);
  }
};

// A date search range holds both of its ends and nothing beyond them.
TEST(DateSearchRules, TheRangeHoldsBothEnds) {
  // March 10 to 20 of 1996; the MonthDay cases in other years show the year is ignored, and a null
  // date matches only in Blank mode.
  const QDate first(1996, 3, 10), last(1996, 3, 20);
  const struct {
    QDate value;
    DateSearchMode mode;
    bool matches;
  } cases[] = {
      {QDate(1996, 3, 10), DateSearchMode::FullDate, true},  {QDate(1996, 3, 20), DateSearchMode::FullDate, true},
      {QDate(1996, 3, 9), DateSearchMode::FullDate, false},  {QDate(1996, 3, 21), DateSearchMode::FullDate, false},
      {QDate(1971, 3, 10), DateSearchMode::MonthDay, true},  {QDate(2001, 3, 20), DateSearchMode::MonthDay, true},
      {QDate(1971, 3, 9), DateSearchMode::MonthDay, false},  {QDate(2001, 3, 21), DateSearchMode::MonthDay, false},
      {QDate(), DateSearchMode::FullDate, false},            {QDate(), DateSearchMode::Blank, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateValueMatches(c.value, c.mode, first, last), c.matches) << c.value.toString(Qt::ISODate).toStdString();
}

TEST_F(DateSearching, MonthAndDayRangesIgnoreTheYear) {
  auto w = dateWindow();
  w->cbDate[0]->setChecked(true);
  w->cbMeet->setChecked(true);
  monthDay(*w, 3, 1, 3, 31);
  w->btSearch->click();
  const QStringList heads{w->grid->horizontalHeaderItem(2)->text(), w->grid->horizontalHeaderItem(3)->text()};
  // Meeting comes before Date1 among the result columns.
  EXPECT_EQ(heads, (QStringList{"Meeting", "Date1"}));
  const int r = rowOf(*w, QStringLiteral("BIRTH1"));
  ASSERT_GE(r, 0);
  // BIRTH1 has two dates in the range but is listed once.
  EXPECT_EQ(w->lbRecno.count(QStringLiteral("BIRTH1")), 1);
  EXPECT_EQ(row(w->grid, r), (QStringList{"FITNESS", "Bea Birthday", QDate(2000, 3, 2).toString(utility::ShortDateFormat()),
                                          QDate(1960, 3, 15).toString(utility::ShortDateFormat())}));
  // A range whose first day lies after its last finds nothing.
  monthDay(*w, 12, 15, 1, 15);
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSearch->click();
  EXPECT_EQ(w->grid->rowCount(), 0);
  EXPECT_EQ(lastBoxText(), QStringLiteral("No matches were found."));
  // With no rows there is nothing to go to, so Goto contact is disabled.
  EXPECT_FALSE(w->btGotoContact->isEnabled());
}

TEST_F(DateSearching, BlankDatesAndTheBoxChecks) {
  auto w = dateWindow();
  w->rbBlank->click();
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSearch->click();
  // Blank mode with no date box ticked is refused, as is more than one box below.
  EXPECT_EQ(lastBoxText(), QStringLiteral("You need to check at least one of the date fields."));
  w->cbDate[0]->setChecked(true);
  w->cbAdded->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSearch->click();
  EXPECT_EQ(lastBoxText(), QStringLiteral("You can only check one date when matching on blank dates"));
  w->cbAdded->setChecked(false);
  w->btSearch->click();
  std::set<QString> blank;
  auto c = testenv::openTable(*db, "CONTACT.DB");
  for (c->first(); !c->eof(); c->next())
    if (c->fieldByName("Date1").isNull()) blank.insert(QString::fromStdString(c->fieldByName("Recno").asString()));
  ASSERT_FALSE(blank.empty());
  EXPECT_EQ(std::set<QString>(w->lbRecno.begin(), w->lbRecno.end()), blank);
  // The size check also proves no contact is listed twice.
  EXPECT_EQ(static_cast<size_t>(w->lbRecno.size()), blank.size());
}

// The date search's Close keeps nothing typed: clicked while a date box
// holds a date it refuses, it closes the window with no refusal; moving on
// to another box refuses the date.
TEST_F(DateSearching, CloseOverARefusedDateClosesWithoutARefusal) {
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "Close" : "another box");
    ui::testing::clearShownBoxes();
    auto w = dateWindow();
    w->activateWindow();
    // Mouse clicks move focus only in an active window, so the test waits for it before clicking
    // into Date1.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::mouseClick(w->Date1, Qt::LeftButton);
    w->Date1->selectAll();
    QTest::keyClicks(w->Date1, QStringLiteral("2/31/2022"));
    // Only the other-box case expects a refusal box, so its answer is queued; Feb 31 is a date
    // that does not exist.
    if (!close) ui::testing::setNextAnswer(ui::IdOk);
    QTest::mouseClick(close ? static_cast<QWidget*>(w->btExit) : w->Date2, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(ui::testing::shownBoxes().size(), close ? 0 : 1);
    EXPECT_EQ(w->isVisible(), !close);
    // Drops any answer left unused so the next round starts clean.
    ui::testing::clearAnswers();
  }
}

TEST_F(DateSearching, UserDateCaptionsFollowTheDatabase) {
  {
    auto d = testenv::openTable(*db, "DATABASE.DB");
    ASSERT_TRUE(d->locate("DB", {dbe::Value(std::string("LEADS"))}));
    d->edit();
    d->fieldByName("Date3").setAsString("");
    d->post();
  }
  auto w = dateWindow();
  w->cbDB->setCurrentIndex(w->cbDB->findText(QStringLiteral("LEADS")));
  // The captions are reread explicitly after changing the database choice.
  w->initUserDates();
  EXPECT_EQ(w->cbDate[0]->text(), QStringLiteral("First contact"));
  // The LEADS definition's blank Date3 label hides the third box, while the box after it stays
  // shown.
  EXPECT_TRUE(w->cbDate[2]->isHidden());
  EXPECT_FALSE(w->cbDate[3]->isHidden());
  w->cbDB->setCurrentIndex(0);
  w->initUserDates();
  for (int n = 0; n < 10; ++n) {
    // For all databases the boxes carry the plain captions Date1 to Date10 and all are shown.
    EXPECT_EQ(w->cbDate[n]->text(), QStringLiteral("Date%1").arg(n + 1));
    EXPECT_FALSE(w->cbDate[n]->isHidden());
  }
}

TEST_F(DateSearching, MarkInOneDatabaseAndPrintTheRange) {
  setMarks(*db, {QStringLiteral("ADDR1"), QStringLiteral("ACME2")});
  auto w = dateWindow();
  w->cbDB->setCurrentIndex(w->cbDB->findText(QStringLiteral("FITNESS")));
  w->initUserDates();
  w->cbDate[0]->setChecked(true);
  monthDay(*w, 3, 1, 3, 31);
  w->btSearch->click();
  ASSERT_GE(rowOf(*w, QStringLiteral("BIRTH1")), 0);
  whenModal<TfrmQMarkAll>([](TfrmQMarkAll& a) {
    a.rbMarkClear->click();
    a.OKBtn->click();
  });
  w->btMarkAll->click();
  // Clearing in FITNESS leaves exactly the found contacts marked, plus ACME2, which lies in LEADS.
  std::set<QString> expected(w->lbRecno.begin(), w->lbRecno.end());
  expected.insert(QStringLiteral("ACME2"));
  EXPECT_EQ(marked(*db), expected);

  w->rbAbsolute->click();
  w->Date1->setText(QDate(1960, 1, 1).toString(utility::ShortDateFormat()));
  w->Date2->setText(QDate(1960, 12, 31).toString(utility::ShortDateFormat()));
  ui::print::testing::clearPrinted();
  ui::testing::setNextFileName(QDir(testenv::scratchDir()).filePath(QStringLiteral("dates.pdf")));
  w->btPrint->click();
  ASSERT_FALSE(ui::print::testing::lastPrinted().isEmpty());
  const ui::print::RecordedPage& page = ui::print::testing::lastPrinted().first();
  // The date-range title uses the two absolute dates as typed and the chosen database name.
  EXPECT_EQ(page.textOf(page.items.first()).trimmed(),
            QStringLiteral("Contacts with dates from %1 thru %2 for FITNESS")
                .arg(w->Date1->text(), w->Date2->text()));
  testenv::expectPrintedPages(QDir(testenv::scratchDir()).filePath(QStringLiteral("dates.pdf")), testenv::jobPage());
}

// ---- from the main window ------------------------------------------------------------

class SearchFromMain : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Adds the main table password to the session before the rows are added to the main alias
    // database.
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    addRows(dbe::Session::instance().database(globals::kAlias));
  }
};

TEST_F(SearchFromMain, GotoOnAnotherDatabasesMatchSwitchesTheMainWindow) {
  auto w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  bool shown = false;
  whenModal<TfrmSearch>([&shown](TfrmSearch& s) {
    shown = true;
    s.edSearch->setText(QStringLiteral("acme"));
    s.cbDB->setCurrentIndex(0);
    if (!s.cbEverything->isChecked()) s.cbEverything->click();
    s.btSearch->click();
    // Selects ACME2's row, found through lbRecno, before going to it; going there must make LEADS
    // the current database.
    s.grid->setCurrentCell(static_cast<int>(s.lbRecno.indexOf(QStringLiteral("ACME2"))), 0);
    s.btGotoContact->click();
  });
  for (QAction* a : w->Query1->actions())
    if (a->text() == QStringLiteral("&Search")) a->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), QStringLiteral("ACME2"));

  // The date search, back to the first database.
  shown = false;
  whenModal<TfrmBirth>([&shown](TfrmBirth& b) {
    shown = true;
    b.cbDate[0]->setChecked(true);
    b.rbRelative->click();
    // March 15 to March 15 (indexes 2 and 14) finds BIRTH1, and going to it switches the main
    // window back to FITNESS.
    b.cbMonStart->setCurrentIndex(2);
    b.cbDayStart->setCurrentIndex(14);
    b.cbMonEnd->setCurrentIndex(2);
    b.cbDayEnd->setCurrentIndex(14);
    b.btSearch->click();
    b.grid->setCurrentCell(static_cast<int>(b.lbRecno.indexOf(QStringLiteral("BIRTH1"))), 0);
    b.btGotoContact->click();
  });
  for (QAction* a : w->Query1->actions())
    if (a->text() == QStringLiteral("Date Search")) a->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), QStringLiteral("BIRTH1"));
  quit(w);
}

TEST_F(SearchFromMain, GotoEventOpensNotesInTheNoteWindowAndOthersInTheEditor) {
  auto w = start();
  QString noteRecno, editedType;
  QTime noteTime;
  whenModal<TfrmSearch>([&](TfrmSearch& s) {
    s.edSearch->setText(QStringLiteral("acme"));
    s.rbEvents->click();
    if (!s.cbEverythingEvents->isChecked()) s.cbEverythingEvents->click();
    s.btSearch->click();
    whenModal<TfrmNote>([&](TfrmNote& n) {
      noteRecno = n.noteRecno;
      noteTime = n.noteTime;
      n.btClose->click();
    });
    // Row 3 is the NOTE event in the added order, so it opens the note window; row 1 is a CALL and
    // opens the event editor. Each handler is registered before its click.
    s.grid->setCurrentCell(3, 0);
    s.btGotoEvent->click();
    whenModal<TfrmRemind>([&](TfrmRemind& r) {
      editedType = r.eventType;
      r.btClose->click();
    });
    s.grid->setCurrentCell(1, 0);
    s.btGotoEvent->click();
    // Going to an event leaves the search window open, so Exit has to close it.
    EXPECT_TRUE(s.isVisible());
    s.btExit->click();
  });
  // The test expects speed button 8 to open the search window.
  w->speedButton(8)->click();
  EXPECT_EQ(noteRecno, QStringLiteral("ACME1"));
  EXPECT_EQ(noteTime, QTime(12, 0, 7));
  EXPECT_EQ(editedType, QStringLiteral("CALL"));
  quit(w);
}

}  // namespace
