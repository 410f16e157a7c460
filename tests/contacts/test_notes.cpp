/*
 * Tests the contact note window from its matching rule up to its printed report: adding, saving,
 * cancelling, single-note mode, spell checking, searching, opening from the main window, and
 * printing. NoteWindow installs the data folder, keeps DATABASE.DB on its first row, and opens a
 * TfrmNote on a contact key. Passing a date and time opens one note alone. stored() reads the NOTE
 * rows back from EVENT.DB, so a test checks what was posted rather than what the window shows.
 * NotePrintout builds on it for kMaple: it takes the contact name from the window title and adds
 * dated notes. PageRecorder or the print testing hooks then hold the lines the tests compare.
 */
#include "contacts/Notes.h"
#include "contacts/Noteprin.h"

#include "MainFixture.h"
#include "PdfText.h"
#include "Tables.h"
#include "core/Utility.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/spell/SpellDialog.h"

#include <QLineEdit>
#include "platform/dbe/Cursor.h"
#include <QPushButton>
#include <QToolButton>
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include <QDir>
#include <QRadioButton>
#include <QTest>

namespace {

constexpr const char* kMaple = "MAPLRAMA2307195359838";   // has a note of 15 Jan 2024, 15:42:36

// Each test gets a freshly installed data folder, so notes saved by one test are not seen by the
// next.
struct NoteWindow : ::testing::Test {
  dbe::Database* db = nullptr;
  // The DATABASE.DB row is handed to the window as databaseRow; a save writes the contact's key
  // into its LastNote, which tests read after refresh().
  std::unique_ptr<dbe::Cursor> database;
  std::unique_ptr<TfrmNote> w;
  void SetUp() override {
    db = &testenv::installDataFolder();
    database = testenv::openTable(*db, "DATABASE.DB");
    database->first();
  }
  // The key, date and time are set before show(); a valid date and time pick one stored note,
  // which the SingleNoteMode test checks through singleNote. processEvents lets queued work settle
  // before a test reads button states.
  void open(const QString& recno, QDate date = {}, QTime time = {}) {
    w = std::make_unique<TfrmNote>();
    w->noteRecno = recno;
    w->noteDate = date;
    w->noteTime = time;
    w->databaseRow = database.get();
    w->show();
    QCoreApplication::processEvents();
  }
  // The stored notes of a contact.
  std::vector<std::pair<QString, QString>> stored(const QString& recno) {   // Summary, Memo
    std::vector<std::pair<QString, QString>> out;
    auto t = testenv::openTable(*db, "EVENT.DB");
    for (t->first(); !t->eof(); t->next())
      if (text(*t, "Recno") == recno && text(*t, "Type") == "NOTE") {
        // Checked on every matching row, so any NOTE row left uncompleted fails the test that
        // reads it.
        EXPECT_TRUE(t->fieldByName("Completed").asBoolean());
        out.emplace_back(text(*t, "Summary"), text(*t, "Memo"));
      }
    return out;
  }
};

}  // namespace

// The memo is 70 x's followed by the sentence, 130 characters long. The first search row therefore
// starts at position 70, and its leading lower-case "the" only matches the memo's "The" by
// folding. An empty search text counts as no match.
TEST(NoteRules, SearchFindsTextWhereverItStands) {
  QString memo = QString(70, QLatin1Char('x')) + QStringLiteral("The quick brown fox jumps over the lazy dog; then sleeps well");
  const struct {
    const char* search;
    bool found;
  } rows[] = {{"the QUICK brown fox jumps over the lazy dog; then sleeps well", true},   // 60 characters across 80
              {"LAZY DOG", true},
              {"lazy cat", false},
              {"", false}};
  for (const auto& r : rows) EXPECT_EQ(NoteMatches(memo, QString::fromUtf8(r.search)), r.found) << r.search;
  // Only a to z fold; characters are compared whole.
  EXPECT_FALSE(NoteMatches(QStringLiteral("Ärger"), QStringLiteral("ärger")));
  // "é" is the same character on both sides, so only the a-to-z letters "CAF" need folding here.
  EXPECT_TRUE(NoteMatches(QStringLiteral("café au lait"), QStringLiteral("CAFé")));
}

TEST_F(NoteWindow, AContactWithoutNotesAddsAndSavesOne) {
  // NOBODY holds no notes, so the window opens with nothing to browse or delete, and only Add is
  // offered.
  open("NOBODY");
  EXPECT_EQ(w->windowTitle(), "Notes for: ");
  EXPECT_FALSE(w->btBrowse->isEnabled());
  EXPECT_FALSE(w->btDelete->isEnabled());
  EXPECT_TRUE(w->btAdd->isEnabled());

  // While a new note is unsaved, Save is offered and both Close and Print are withheld.
  w->btAddClick();
  EXPECT_TRUE(w->btSave->isEnabled());
  EXPECT_FALSE(w->btClose->isEnabled());
  EXPECT_FALSE(w->btPrint->isEnabled());
  w->DBMemo1->setPlainText("Call back Monday\nabout the renewal");
  w->btSaveClick();
  auto notes = stored("NOBODY");
  ASSERT_EQ(notes.size(), 1u);
  // The Summary is the memo's first line. The stored Memo has its line break written as CR LF,
  // although it was typed with a bare newline.
  EXPECT_EQ(notes[0].first, "Call back Monday");
  EXPECT_EQ(notes[0].second, "Call back Monday\r\nabout the renewal");
  database->refresh();
  EXPECT_EQ(text(*database, "LastNote"), "NOBODY");
  EXPECT_TRUE(w->btDelete->isEnabled());
  EXPECT_TRUE(w->btBrowse->isEnabled());

  // A long first line: the line as the memo shows it, at most 80 characters.
  w->btAddClick();
  const QString longLine = QString(50, QLatin1Char('a')) + QLatin1Char(' ') + QString(60, QLatin1Char('b'));
  w->DBMemo1->setPlainText(longLine);
  QCoreApplication::processEvents();
  const QString first = FirstDisplayedLine(w->DBMemo1);
  // The displayed first line depends on the memo widget's wrapping, so the test bounds it to 80
  // characters and requires it to be a prefix of the text, not an exact cut.
  EXPECT_LE(first.size(), 80);
  EXPECT_TRUE(longLine.startsWith(first));
  w->btSaveClick();
  notes = stored("NOBODY");
  ASSERT_EQ(notes.size(), 2u);
  // The order of the two stored rows is not assumed, so either may carry the wrapped line.
  EXPECT_TRUE(notes[0].first == first || notes[1].first == first);
}

TEST_F(NoteWindow, ANoteDatedTomorrowIsSavedAfterTheWarning) {
  open("NOBODY");
  w->btAddClick();
  // Dates are stored as day numbers; dayOfDate converts tomorrow's QDate for the field.
  w->tblNote->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(QDate::currentDate().addDays(1))});
  w->DBMemo1->setPlainText("Later");
  // The answer is queued before saving, since the future-date warning is modal; after OK the note
  // is still posted.
  ui::testing::setNextAnswer(ui::IdOk);
  w->btSaveClick();
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "Note scheduled for the future.");
  EXPECT_EQ(stored("NOBODY").size(), 1u);
}

TEST_F(NoteWindow, CancelAsksOnlyWhenTheMemoHoldsText) {
  open("NOBODY");
  w->btAddClick();
  // btCancelClick returns true when the new row is dropped; a blank memo drops it without asking.
  EXPECT_TRUE(w->btCancelClick());   // blank memo: no question
  w->btAddClick();
  w->DBMemo1->setPlainText("keep me");
  ui::testing::setNextAnswer(ui::IdCancel);
  // Answering Cancel to "Cancel changes?" keeps the edit open, so the click returns false and Save
  // stays enabled.
  EXPECT_FALSE(w->btCancelClick());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "Cancel changes?");
  EXPECT_TRUE(w->btSave->isEnabled());
}

TEST_F(NoteWindow, SingleNoteModeKeepsToItsNote) {
  // This date and time match kMaple's stored note, so the window opens on that note alone.
  open(kMaple, QDate(2024, 1, 15), QTime(15, 42, 36));
  EXPECT_TRUE(w->singleNote);
  EXPECT_TRUE(text(*w->tblNote, "Summary").startsWith("Mentioned a sore shoulder"));
  w->tblNote->edit();
  w->DBMemo1->setPlainText("Shoulder better now");
  w->btSaveClick();
  // After the save, single-note mode still withholds add, delete, browse and the navigator, so the
  // window cannot leave its note.
  for (QWidget* b : std::initializer_list<QWidget*>{w->btAdd, w->btDelete, w->btBrowse, w->Nav1})
    EXPECT_FALSE(b->isEnabled()) << b->metaObject()->className();
  EXPECT_EQ(text(*w->tblNote, "Summary"), "Shoulder better now");
}

TEST_F(NoteWindow, SpellCheckOkPostsWithoutRenewingSummary) {
  open("NOBODY");
  w->btAddClick();
  w->DBMemo1->setPlainText("Frist summary");
  w->btSaveClick();
  database->refresh();
  database->edit();
  // LastNote is overwritten with another key so the test can see whether the spell check's post
  // writes it again.
  database->fieldByName("LastNote").setText("SOMEONE");
  database->post();

  // OK on a row not being edited: posted, Summary and LastNote as they were.
  testenv::whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog& d) {
    d.edChange->setText("First");
    d.btChange->click();
  });
  EXPECT_EQ(w->SpellCheck1Click(), QDialog::Accepted);
  EXPECT_EQ(w->tblNote->state(), dbe::State::Browse);
  auto notes = stored("NOBODY");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].second, "First summary");
  EXPECT_EQ(notes[0].first, "Frist summary");
  database->refresh();
  EXPECT_EQ(text(*database, "LastNote"), "SOMEONE");

  // Cancel on a row not being edited: the edit is cancelled without a question
  // (an unexpected box would fail the test).
  w->tblNote->edit();
  w->DBMemo1->setPlainText("Frist Secnd");
  w->btSaveClick();
  testenv::whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog& d) {
    d.edChange->setText("First");
    d.btChange->click();
    d.btCancel->click();
  });
  EXPECT_EQ(w->SpellCheck1Click(), QDialog::Rejected);
  EXPECT_EQ(w->tblNote->state(), dbe::State::Browse);
  EXPECT_EQ(w->DBMemo1->toPlainText(), "Frist Secnd");
  EXPECT_EQ(stored("NOBODY")[0].second, "Frist Secnd");

  // An edit the user began stays open either way.
  w->tblNote->edit();
  w->DBMemo1->setPlainText("Sekond summary");
  testenv::whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog& d) { d.btCancel->click(); });
  EXPECT_EQ(w->SpellCheck1Click(), QDialog::Rejected);
  EXPECT_EQ(w->tblNote->state(), dbe::State::Edit);
  testenv::whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog& d) { d.btIgnore->click(); });
  EXPECT_EQ(w->SpellCheck1Click(), QDialog::Accepted);
  EXPECT_EQ(w->tblNote->state(), dbe::State::Edit);
}

TEST_F(NoteWindow, BrowserSearchFindsFromTheFirstThenOnAndStaysWhenNothingMatches) {
  open("NOBODY");
  const QString sixty = QStringLiteral("the quick brown fox jumps over the lazy dog and sleeps well!");
  ASSERT_EQ(sixty.size(), 60);
  // memos[0] holds the sixty characters after 70 x's. memos[2] holds them with the first words in
  // capitals and more text after them. memos[1] never matches.
  const QString memos[] = {QString(70, QLatin1Char('x')) + sixty, QStringLiteral("nothing here"),
                           QStringLiteral("THE QUICK BROWN fox jumps over the lazy dog and sleeps well! too")};
  for (const QString& m : memos) {
    w->btAddClick();
    w->DBMemo1->setPlainText(m);
    w->btSaveClick();
  }
  dbe::Cursor& c = *w->tblNote;
  auto memo = [&] { return text(c, "Memo"); };
  c.last();
  // The true flag searches from the first note whatever the current row. false searches on from
  // after the current row, and a failed search leaves the cursor where it was.
  ASSERT_TRUE(FindNote(c, sixty, true));
  EXPECT_EQ(memo(), memos[0]);
  ASSERT_TRUE(FindNote(c, sixty, false));
  EXPECT_EQ(memo(), memos[2]);
  EXPECT_FALSE(FindNote(c, sixty, false));   // no more: stays on its note
  EXPECT_EQ(memo(), memos[2]);
  c.first();
  c.next();
  EXPECT_FALSE(FindNote(c, "elephant", true));
  EXPECT_EQ(memo(), memos[1]);

  // The browser: an empty search text is refused; a search moves the note window.
  TfrmNoteBrowse browse(w->dsNote, w.get());
  browse.show();
  ui::testing::setNextAnswer(ui::IdOk);
  browse.btSearchClick();
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "You must first specify a search string before searching.");
  // "NOTHING" matches "nothing here" by case folding, and no other memo contains it.
  browse.edSearch->setText("NOTHING");
  browse.btSearchClick();
  EXPECT_EQ(memo(), memos[1]);
  EXPECT_EQ(w->DBMemo1->toPlainText(), memos[1]);
}

class NoteWiring : public MainWindowTest {};

TEST_F(NoteWiring, F7AndTheEventGridOpenTheNoteWindow) {
  auto main = start();
  const QString recno = text(*main->tblContact, "Recno");
  QString seen;
  whenModal<TfrmNote>([&seen](TfrmNote& n) {
    seen = n.noteRecno;
    n.btClose->click();
  });
  // Speed button 7 opens the note window on the current contact's key.
  main->speedButton(7)->click();
  EXPECT_EQ(seen, recno);

  bool single = false;
  whenModal<TfrmNote>([&single](TfrmNote& n) {
    single = n.singleNote;
    n.btClose->click();
  });
  // The table only has to hold a row.
  main->DisplayTheEvent(kMaple, "NOTE", *main->tblContact, QDate(2024, 1, 15), QTime(15, 42, 36));
  EXPECT_TRUE(single);
  quit(main);
}

namespace {

// Every test opens on kMaple, which already has the 15 January 2024 note, so the report holds that
// note beside the notes each test adds.
struct NotePrintout : NoteWindow {
  QString name;
  void SetUp() override {
    NoteWindow::SetUp();
    open(kMaple);
    // The contact name is whatever the title holds after "Notes for: ", which the footer and the
    // report heading are expected to repeat.
    name = w->windowTitle().mid(QStringLiteral("Notes for: ").size());
  }
  // The date and time are set explicitly so that each note's heading and place in the report are
  // known in advance.
  void addNote(const QDate& d, const QTime& t, const QString& memo) {
    w->btAddClick();
    w->tblNote->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(d)});
    w->tblNote->fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
    w->DBMemo1->setPlainText(memo);
    w->btSaveClick();
  }
  // Joins the lines of all pages in order, so that counts can be made across page breaks.
  static QStringList all(const QList<ui::print::RecordedPage>& pages) {
    QStringList out;
    for (const auto& p : pages) out << p.lines();
    return out;
  }
};

}  // namespace

TEST_F(NotePrintout, PrintsTitleNotesContinuedHeadingsAndFooters) {
  QStringList longMemo;
  for (int i = 0; i < 150; ++i) longMemo << QStringLiteral("line %1").arg(i);
  // 150 lines in one memo push the report past a page, which brings in the continued heading.
  addNote(QDate(2024, 3, 1), QTime(9, 0), longMemo.join('\n'));
  addNote(QDate(2024, 3, 2), QTime(10, 30), QStringLiteral("Short one"));
  ui::print::PageRecorder pages;
  NotePrintOptions o;
  // A fixed today keeps the date in the footer stable from run to run.
  o.today = QDate(2026, 5, 4);
  PrintNoteReport(pages, *w->tblNote, name, o);
  ASSERT_GE(pages.pageCount(), 2);
  const QString day = QDate(2026, 5, 4).toString(utility::ShortDateFormat());
  const QString d1 = QDate(2024, 3, 1).toString(utility::ShortDateFormat());
  const QString t1 = QTime(9, 0).toString(utility::LongTimeFormat());
  for (int p = 0; p < pages.pageCount(); ++p)
    EXPECT_EQ(pages.page(p).lines().last(), QStringLiteral("Page %1").arg(p + 1) + name + day);
  const QStringList first = pages.page(0).lines();
  EXPECT_EQ(first[0], "Note report for " + name);
  EXPECT_EQ(first[1], "Contact Notes");
  EXPECT_TRUE(first.contains(QDate(2024, 1, 15).toString(utility::ShortDateFormat()) +
                             QTime(15, 42, 36).toString(utility::LongTimeFormat())));
  EXPECT_TRUE(first.contains(d1 + t1));
  // The second page opens with the long note's date and time followed by "(continued)".
  EXPECT_EQ(pages.page(1).lines().first(), QStringLiteral("Note on %1 %2  (continued)").arg(d1, t1));
  const QStringList lines = all(pages.pages());
  // Each memo line appears exactly once across all pages, so nothing is lost or repeated at the
  // break.
  for (int i = 0; i < 150; ++i) EXPECT_EQ(lines.count(QStringLiteral("line %1").arg(i)), 1) << i;
  EXPECT_TRUE(lines.contains("Short one"));
  // The note window stays on its note.
  EXPECT_EQ(text(*w->tblNote, "Memo"), "Short one");
}

TEST_F(NotePrintout, TheWindowPrintsAOneDayRangeOrTheSingleNote) {
  addNote(QDate(2024, 3, 1), QTime(9, 0), QStringLiteral("First of March"));
  addNote(QDate(2024, 3, 2), QTime(9, 0), QStringLiteral("Second of March"));
  addNote(QDate(2024, 3, 3), QTime(9, 0), QStringLiteral("Third of March"));
  w->tblNote->first();
  ui::print::testing::clearPrinted();
  const QString pdf = QDir(testenv::scratchDir()).filePath("notes.pdf");
  const QString d2 = QDate(2024, 3, 2).toString(utility::ShortDateFormat());
  // By default the start date is disabled and shows the first note's date. The test picks a
  // one-day range of 2 March and answers the file dialog with the PDF path.
  whenModal<TfrmNotePrint>([&](TfrmNotePrint& p) {
    EXPECT_FALSE(p.edStart->isEnabled());
    EXPECT_EQ(p.edStart->text(), QDate(2024, 1, 15).toString(utility::ShortDateFormat()));
    p.rbRange->setChecked(true);
    p.edStart->setText(d2);
    p.edEnd->setText(d2);
    ui::testing::setNextFileName(pdf);
    p.btOK->click();
  });
  w->btPrint->click();
  // Only the 2 March note reaches the single print job; the notes of the days either side are left
  // out.
  ASSERT_EQ(ui::print::testing::printJobs(), 1);
  testenv::expectPrintedPages(pdf, testenv::jobPage());
  QStringList lines = all(ui::print::testing::lastPrinted());
  EXPECT_TRUE(lines.contains("Second of March"));
  EXPECT_FALSE(lines.contains("First of March"));
  EXPECT_FALSE(lines.contains("Third of March"));

  // A bad date stops the print with a message naming it.
  whenModal<TfrmNotePrint>([&](TfrmNotePrint& p) {
    // Focus is given only within the active window: the dialog is modal
    // before the window system has made it active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&p));
    p.rbRange->setChecked(true);
    p.edStart->setText("32/x");
    ui::testing::setNextAnswer(ui::IdOk);
    p.btOK->click();
    // A bad date raises a message quoting the text, and focus goes back to the start field. Cancel
    // then closes the dialog, so the job count stays at one.
    EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith(QLatin1String("\"32/x\" is not a date. Type the date as")));
    EXPECT_EQ(QApplication::focusWidget(), p.edStart);
    p.btCancel->click();
  });
  w->btPrint->click();
  EXPECT_EQ(ui::print::testing::printJobs(), 1);

  w->close();
  // Reopened in single-note mode on the 2 March note, the dialog hides the range panel and prints
  // that note only, without kMaple's January note.
  open(kMaple, QDate(2024, 3, 2), QTime(9, 0));
  whenModal<TfrmNotePrint>([&](TfrmNotePrint& p) {
    EXPECT_TRUE(p.pnlRange->isHidden());
    EXPECT_TRUE(p.lblSingle->text().startsWith("Print a single note for "));
    ui::testing::setNextFileName(pdf);
    p.btOK->click();
  });
  w->btPrint->click();
  lines = all(ui::print::testing::lastPrinted());
  EXPECT_TRUE(lines.contains("Second of March"));
  EXPECT_FALSE(lines.contains("Mentioned a sore shoulder; trainer adjusted the routine."));
}
