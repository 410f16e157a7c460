// The built-in word processor: editing a form with the quick list, merging
// one contact or the whole contact cursor (logged or not, aborted or not),
// saving, and closing with its question.
#include "AtStep.h"
#include "LettersFixture.h"
#include "Modal.h"
#include "PdfText.h"
#include "TestEnv.h"
#include "letters/Mmfields.h"
#include "letters/Mmglobal.h"
#include "core/windows/pabort.h"
#include "letters/wpDialogs.h"
#include "letters/wpMain.h"
#include "letters/wpPopup.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/richtext/RichEditor.h"
#include "platform/ui/richtext/RtfReader.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QSpinBox>
#include <QTest>
#include <QTextTable>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <utility>

#include <unistd.h>

using letterstest::LettersTest;
using namespace ui::richtext;

namespace {

// Walks the merge field captions from 1 to MergeFieldCount() and gives the 1-based number of the
// first exact match, or 0 when no caption matches; the insert points built below use this number,
// so Company comes out as point 7.
int fieldNumber(const char* caption) {
  for (int i = 1; i <= mmfields::MergeFieldCount(); ++i)
    if (mmfields::MergeFieldCaption(i) == QLatin1String(caption)) return i;
  return 0;
}

// A form "Dear {{FirstName}} of {{Company}}." saved where the window opens it.
QString writeForm(const QString& path) {
  // Builds the form in a scratch document, so the insert points carry the same numbers the quick
  // list uses; the caller gets the path back and can pass the call straight to window().
  QTextDocument form;
  QTextCursor c(&form);
  c.insertText(QStringLiteral("Dear "));
  insertInsertPoint(c, fieldNumber("FirstName"), QStringLiteral("FirstName"));
  c.insertText(QStringLiteral(" of "));
  insertInsertPoint(c, fieldNumber("Company"), QStringLiteral("Company"));
  c.insertText(QStringLiteral("."));
  EXPECT_TRUE(saveDocument(&form, path));
  return path;
}

// A failed load is reported through EXPECT with the reader's message, but the text of the empty
// document is still returned, so the caller's comparison fails too instead of crashing.
QString plainTextOf(const QString& path) {
  QTextDocument doc;
  QString message;
  EXPECT_TRUE(loadRtf(path, &doc, &message)) << message.toStdString();
  return doc.toPlainText();
}

// Blocks of the document that start a new page.
int pageStarts(const QTextDocument& doc) {
  // A merge of n letters is expected to break before every letter but the first, so 25 merged
  // letters give 24 here and one letter gives 0.
  int n = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) ++n;
  return n;
}

// Collects the texts of every message box the test hooks recorded, in the order they were shown.
QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

struct WpMainTest : LettersTest {
  // Every test gets a forms folder under the scratch directory; mkpath also succeeds when the
  // folder is already there.
  void SetUp() override {
    LettersTest::SetUp();
    folder = testenv::scratchDir() + QStringLiteral("/forms");
    QDir().mkpath(folder);
  }

  // The window is made but not shown: callers set the mode flags (editForm, mergeGroup and the
  // others) before show(), because the merge runs during show(). The template name and the "Spring
  // mailing" value are what letterRows() later looks for in logged events.
  std::unique_ptr<TfrmWPmain> window(const QString& file) {
    auto w = std::make_unique<TfrmWPmain>();
    w->source = {contact.get(), events.get(), QStringLiteral("thanks.rtf"), QStringLiteral("Spring mailing")};
    w->documentFile = file;
    return w;
  }

  // Leaves the contact cursor with the first `n` contacts of the table.
  QStringList keepContacts(int n) {
    // Walks the table in cursor order and stops after n contacts or at the end, so fewer names
    // come back when the table is shorter. The filter lambda takes the Recno set by value, so it
    // stays valid after this returns, and the cursor is left on the first kept row.
    QSet<QString> keep;
    QStringList order;
    for (contact->first(); !contact->eof() && keep.size() < n; contact->next()) {
      const QString recno = QString::fromStdString(contact->fieldByName("Recno").asString());
      keep.insert(recno);
      order << QString::fromStdString(contact->fieldByName("FirstName").asString());
    }
    contact->setRecordFilter([keep](const dbe::RowView& row) {
      return keep.contains(QString::fromStdString(row.fieldByName("Recno").asString()));
    });
    contact->setFiltered(true);
    contact->first();
    return order;
  }

  // Scans the whole events table, which moves the events cursor, and counts only LETTER rows with
  // status "T" for the template and Where value that window() sets.
  int letterRows(const QString& where) {
    int n = 0;
    for (events->first(); !events->eof(); events->next())
      if (events->fieldByName("Type").asString() == "LETTER" &&
          QString::fromStdString(events->fieldByName("Where").asString()) == where &&
          events->fieldByName("TemplateName").asString() == "thanks.rtf" &&
          events->fieldByName("Status").asString() == "T")
        ++n;
    return n;
  }

  QString folder;
};

}  // namespace

// Form editing with testMergeOnly set: the quick list shows Test Merge, and merging uses just the
// contact that setContact made current.
TEST_F(WpMainTest, FormEditingInsertsFieldsMovesBetweenThemAndTestMergesOnlyTheCurrentContact) {
  setContact({{"FirstName", "Megan"}, {"Company", "Ace Vending"}});
  const QString file = writeForm(folder + QStringLiteral("/letter.frm"));
  auto w = window(file);
  w->editForm = true;
  w->testMergeOnly = true;
  w->show();
  TfrmWPPopup* list = w->quickList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->MergeAll->text(), QStringLiteral("Test Merge"));
  EXPECT_EQ(list->fieldList->count(), 86);
  EXPECT_TRUE(w->AllRTFText->isHidden());
  EXPECT_TRUE(w->AllRTFText->document()->isEmpty());   // nothing merged on opening
  // The window holds its document while it is open.
  EXPECT_TRUE(mmglobal::IsFileLocked(file));

  // Insert Field at the end: Company is point 7.
  QTextCursor end(w->WPRichText1->document());
  end.movePosition(QTextCursor::End);
  w->WPRichText1->setTextCursor(end);
  // List rows are 0-based while field numbers start at 1.
  list->fieldList->setCurrentRow(fieldNumber("Company") - 1);
  ASSERT_TRUE(list->btMakeInsert->isEnabled());
  list->btMakeInsert->click();
  QList<InsertPoint> points = insertPoints(*w->WPRichText1->document());
  ASSERT_EQ(points.size(), 3);
  EXPECT_EQ(points[2].number, 7);
  EXPECT_EQ(points[2].text, QStringLiteral("{{Company}}"));

  // "<" and ">" step from insert point to insert point.
  const auto caret = [&w] { return w->WPRichText1->textCursor().position(); };
  // The caret sits after the last point, so the first "<" lands on that point itself, not on the
  // one before it.
  list->InsPrior->click();
  EXPECT_EQ(caret(), points[2].position);
  list->InsPrior->click();
  EXPECT_EQ(caret(), points[1].position);
  list->InsNext->click();
  EXPECT_EQ(caret(), points[2].position);
  list->InsNext->click();   // none after the last: the caret stays
  EXPECT_EQ(caret(), points[2].position);

  // Test Merge: the current contact only, and the form stays as it was.
  const QString formText = w->WPRichText1->toPlainText();
  // Because the form now has a second Company point after the period, the merge gives "Dear Megan
  // of Ace Vending." followed by "Ace Vending" once more.
  list->MergeAll->click();
  EXPECT_EQ(w->mergedCount(), 1);
  // Tab 1 is the merged view; while it is shown, Insert Field is disabled and View Form is
  // enabled.
  EXPECT_EQ(w->TabSet1->currentIndex(), 1);
  EXPECT_EQ(w->AllRTFText->toPlainText(), QStringLiteral("Dear Megan of Ace Vending.Ace Vending"));
  EXPECT_EQ(w->WPRichText1->toPlainText(), formText);
  EXPECT_FALSE(list->btMakeInsert->isEnabled());
  EXPECT_TRUE(list->btViewForm->isEnabled());

  // Save file saves the form, not the merged text.
  w->mnuSave->trigger();
  // The saved file is compared with the form text captured before the merge, and reloading it must
  // still find all three insert points.
  EXPECT_EQ(plainTextOf(file), formText);
  QTextDocument saved;
  QString message;
  ASSERT_TRUE(loadRtf(file, &saved, &message));
  EXPECT_EQ(insertPoints(saved).size(), 3);

  // Going back to the form enables Merge again.
  list->btViewForm->click();
  EXPECT_FALSE(w->WPRichText1->isHidden());
  EXPECT_TRUE(list->MergeAll->isEnabled());
  // Nothing changed since the save: the window closes without a question.
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->quickList(), nullptr);
  EXPECT_FALSE(mmglobal::IsFileLocked(file));
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
}

// A logged group merge of 25 contacts, checked through the progress panel, the count box, the page
// breaks in the merged text and the event rows it logs.
TEST_F(WpMainTest, ALoggedGroupMergeCountsLogsAndPutsEachLetterOnItsOwnPage) {
  const QStringList names = keepContacts(25);
  const QString copy = writeForm(folder + QStringLiteral("/group.rtf"));
  QStringList panels;
  QTimer watch;
  // A 0 ms timer fires each time the event loop runs during the merge, so it samples the abort
  // window's panel and keeps each distinct text once; the progress text changes every 10 contacts.
  QObject::connect(&watch, &QTimer::timeout, [&panels] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* a = qobject_cast<TfrmAbort*>(top); a && a->isVisible() && !panels.contains(a->Panel1->text()))
        panels << a->Panel1->text();
  });
  watch.start(0);
  // The answer is queued before show(), because the count box comes up while show() is still
  // merging.
  ui::testing::setNextAnswer(ui::IdOk);   // "There were 25 contacts merged"
  auto w = window(copy);
  w->mergeGroupLogged = true;
  w->show();
  EXPECT_EQ(panels, (QStringList{"Merging : 0", "Merging : 10", "Merging : 20"}));
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("There were 25 contacts merged")});
  EXPECT_TRUE(w->TabSet1->isHidden());
  EXPECT_EQ(w->lblCounter->text(), QStringLiteral("25"));
  const QTextDocument& merged = *w->AllRTFText->document();
  // 25 letters with a page break before each letter but the first.
  EXPECT_EQ(pageStarts(merged), 24);
  for (const QString& name : names) EXPECT_TRUE(merged.toPlainText().contains(name)) << name.toStdString();
  // Logged: one LETTER event per merged contact, with the template and Where value that window()
  // set.
  EXPECT_EQ(letterRows(QStringLiteral("Spring mailing")), 25);
  EXPECT_FALSE(w->quickList()->isVisible());

  // Closing saves the letters into the copy, whatever the answer.
  ui::testing::setNextAnswer(ui::IdNo);
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(plainTextOf(copy), merged.toPlainText());
}

// A letter and a group merge printed from the window to a PDF, measured by
// poppler: the form's paper and margins, its face and size, each contact's
// letter on a sheet of its own.
TEST_F(WpMainTest, PrintedLettersAreOnTheFormsPaperInItsTypeEachOnASheetOfItsOwn) {
  // keepContacts may return fewer names than asked for, so the test stops early if fewer than two
  // contacts exist.
  const QStringList names = keepContacts(2);
  ASSERT_EQ(names.size(), 2);
  struct Case {
    const char* name;
    bool group;
    // Both cases convert twips to points by dividing by 20: 12240 by 15840 twips gives 612 by 792,
    // and 11906 by 16838 gives about 595.3 by 841.9.
    PageLayout page;   // twips
    QSizeF paper;      // points
  } cases[] = {
      {"one letter on Letter", false, {12240, 15840, 1440, 1440, 1440, 1440}, {612, 792}},
      {"a group on A4", true, {11906, 16838, 2160, 720, 1080, 1800}, {595.3, 841.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument form;
    setPageLayout(&form, c.page);
    QTextCharFormat type;
    type.setFontFamilies({QStringLiteral("Liberation Serif")});
    type.setFontPointSize(12);
    QTextCursor cur(&form);
    cur.setCharFormat(type);
    cur.insertText(QStringLiteral("Dear "));
    insertInsertPoint(cur, fieldNumber("FirstName"), QStringLiteral("FirstName"));
    cur.insertText(QStringLiteral(","), type);
    cur.insertBlock();
    for (int i = 0; i < 8; ++i)
      cur.insertText(QStringLiteral("We thank you for the order you placed with us and will send it this week. "), type);
    const QString copy = folder + QStringLiteral("/print.rtf");
    ASSERT_TRUE(saveDocument(&form, copy));

    // Only the group merge shows a count box; a single letter shows none.
    if (c.group) ui::testing::setNextAnswer(ui::IdOk);   // "There were 2 contacts merged"
    auto w = window(copy);
    (c.group ? w->mergeGroup : w->mergeCurrent) = true;
    w->show();
    const QString pdf = folder + QStringLiteral("/letters.pdf");
    ui::testing::setNextFileName(pdf);
    w->mnuPrint->trigger();
    // Each margin is also converted from twips to points; 2160 twips on A4, for example, gives
    // 108.
    const QMarginsF margins(c.page.left / 20.0, c.page.top / 20.0, c.page.right / 20.0, c.page.bottom / 20.0);
    testenv::expectPrintedPages(pdf, {c.paper, margins, 7, true, 12, QStringLiteral("LiberationSerif")}, c.name);
    const int letters = c.group ? 2 : 1;
    EXPECT_EQ(testenv::pdfPaper(pdf).size(), letters);
    // For each letter, collects the first words of its page, up to about 40 characters, so the
    // greeting and the start of the body can be matched; PDF page numbers start at 1.
    QStringList starts(letters);
    for (const testenv::PdfWord& word : testenv::pdfWords(pdf))
      if (word.page <= letters && starts[word.page - 1].size() < 40) starts[word.page - 1] += word.text + QLatin1Char(' ');
    for (int i = 0; i < letters; ++i)
      EXPECT_TRUE(starts[i].startsWith(QStringLiteral("Dear ") + names[i] + QStringLiteral(", We thank")))
          << starts[i].toStdString();
    // Answers the close question so that the next case starts with no window left open.
    ui::testing::setNextAnswer(ui::IdNo);
    w->close();
  }
}

// Cases that must show no count box: a single contact, a run aborted at 10 (which shows its own
// box instead) and a closed contact cursor.
TEST_F(WpMainTest, GroupMergesOfOneContactAbortedOrWithoutContactsSayNoCount) {
  struct Case {
    const char* what;
    int contacts;     // kept in the cursor; 0: the cursor is closed
    bool abortAt10;
    int merged;
    QStringList boxes;
  };
  const Case cases[] = {
      {"one contact", 1, false, 1, {}},
      {"aborted", 25, true, 11, {"Merge operation aborted.  Not all contacts were merged"}},
      {"cursor closed", 0, false, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ui::testing::clearShownBoxes();
    // Undoes the filter and reopens the cursor that an earlier case may have closed, so every case
    // starts from the full table.
    contact->setRecordFilter(nullptr);
    if (!contact->isOpen()) contact->open();
    if (k.contacts > 0)
      keepContacts(k.contacts);
    else
      contact->close();
    const QString copy = writeForm(folder + QStringLiteral("/copy.rtf"));
    QTimer abort;
    // Clicks Abort as soon as the panel reads "Merging : 10"; the test expects 11 letters in that
    // case.
    QObject::connect(&abort, &QTimer::timeout, [] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TfrmAbort*>(top); a && a->Panel1->text() == QLatin1String("Merging : 10"))
          a->btAbort->click();
    });
    if (k.abortAt10) abort.start(0);
    // An answer is queued only when a box is expected, so no answer is left over for a later box.
    if (!k.boxes.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    auto w = window(copy);
    w->mergeGroup = true;
    w->show();
    abort.stop();
    EXPECT_EQ(w->mergedCount(), k.merged);
    EXPECT_EQ(boxTexts(), k.boxes);
    EXPECT_EQ(pageStarts(*w->AllRTFText->document()), std::max(0, k.merged - 1));
    // mergeGroup alone does not log, so no LETTER events appear.
    EXPECT_EQ(letterRows(QStringLiteral("Spring mailing")), 0);   // not logged
    // The close question is answered only when something was merged.
    if (k.merged > 0) ui::testing::setNextAnswer(ui::IdNo);
    w->close();
    EXPECT_FALSE(w->isVisible());
    if (k.merged == 0) {
      // Nothing merged: the form stays, in the window and in the copy.
      EXPECT_EQ(w->WPRichText1->toPlainText(), QStringLiteral("Dear {{FirstName}} of {{Company}}."));
      EXPECT_EQ(plainTextOf(copy), QStringLiteral("Dear {{FirstName}} of {{Company}}."));
    } else {
      EXPECT_EQ(plainTextOf(copy), w->AllRTFText->toPlainText());
    }
  }
}

TEST_F(WpMainTest, ClosingAfterAOneLetterMergeAsksAndKeepsTheLetterWhateverTheAnswer) {
  setContact({{"FirstName", "Megan"}, {"Company", "Ace Vending"}});
  // The copy gets a letter-style name with a numbered extension.
  const QString copy = writeForm(folder + QStringLiteral("/SmithBob.023"));
  auto w = window(copy);
  w->mergeCurrent = true;
  w->show();
  EXPECT_EQ(w->AllRTFText->toPlainText(), QStringLiteral("Dear Megan of Ace Vending."));
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());   // one letter: no count

  // Cancel keeps the window and its quick list.
  ui::testing::setNextAnswer(ui::IdCancel);
  w->close();
  EXPECT_TRUE(w->isVisible());
  ASSERT_NE(w->quickList(), nullptr);
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Save changes before exiting?")});

  // A save that fails keeps the window and its text; the next one works.
  QFile::remove(copy);
  ASSERT_TRUE(QDir().mkdir(copy));
  w->AllRTFText->moveCursor(QTextCursor::End);
  // Typing marks the text as changed, so the next close asks again.
  w->AllRTFText->typeText(QStringLiteral(" P.S."));
  // The first answer goes to the save question and the second to the box that reports the failed
  // save.
  ui::testing::setNextAnswer(ui::IdNo);
  ui::testing::setNextAnswer(ui::IdOk);   // the failure
  w->close();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->AllRTFText->toPlainText(), QStringLiteral("Dear Megan of Ace Vending. P.S."));
  // With the directory removed, the next close can write the file.
  ASSERT_TRUE(QDir().rmdir(copy));

  ui::testing::setNextAnswer(ui::IdNo);
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(plainTextOf(copy), QStringLiteral("Dear Megan of Ace Vending. P.S."));
}

TEST_F(WpMainTest, MergeTextsAndEditingRules) {
  setContact({{"Company", "Ace Vending"}});
  // What an insert point merges as.
  EXPECT_EQ(wpmain::TextToInsert(QStringLiteral("Long filename"), QStringLiteral("/l/SmithBob.023"), contact.get()),
            QStringLiteral("/l/SmithBob.023"));
  EXPECT_EQ(wpmain::TextToInsert(QStringLiteral("Short filename"), QStringLiteral("/l/SmithBob.023"), contact.get()),
            QStringLiteral("SmithBob.023"));
  EXPECT_EQ(wpmain::TextToInsert(QStringLiteral("{{company}}"), QString(), contact.get()), QStringLiteral("Ace Vending"));
  // An unknown field merges as an error text that holds the name in lower case.
  EXPECT_EQ(wpmain::TextToInsert(QStringLiteral("{{Nothing}}"), QString(), contact.get()),
            QStringLiteral(" Error: nothing ??"));

  // To UPPER and To lower change ASCII letters outside insert points only.
  QTextDocument doc;
  QTextCursor c(&doc);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.insertText(QStringLiteral("ab"), bold);
  c.insertText(QStringLiteral("cé "));
  insertInsertPoint(c, fieldNumber("Company"), QStringLiteral("Company"));
  c.insertText(QStringLiteral(" z"));
  // The selection runs from position 1 to the end, so the leading "a" stays lower case; é is not
  // an ASCII letter and stays as it is, and so does the insert point text.
  c.setPosition(1);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  wpmain::ChangeSelectionCase(c, true);
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("aBCé {{Company}} Z"));
  // A cursor's charFormat is the format of the character before it, so position 2 reads the format
  // of "B", which keeps its bold.
  QTextCursor second(&doc);
  second.setPosition(2);
  EXPECT_EQ(second.charFormat().fontWeight(), QFont::Bold);   // formats kept
  EXPECT_EQ(insertPoints(doc).size(), 1);
  // The whole document is selected this time, so To lower returns every ASCII letter outside the
  // point to lower case.
  c.setPosition(0);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  wpmain::ChangeSelectionCase(c, false);
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("abcé {{Company}} z"));
}

TEST_F(WpMainTest, TheMenusFormatPrintAndFollowLinksInTheVisibleEditor) {
  const QString file = writeForm(folder + QStringLiteral("/menus.rtf"));
  auto w = window(file);
  w->editForm = w->testMergeOnly = true;
  w->show();
  RichEditor* form = w->WPRichText1;

  // Edit state: Copy, Cut and the case items need a selection.
  EXPECT_FALSE(w->mnuUpper->isEnabled());
  form->selectAll();
  EXPECT_TRUE(w->mnuUpper->isEnabled());
  EXPECT_TRUE(w->mnuCopy->isEnabled());
  w->mnuUpper->trigger();
  EXPECT_EQ(form->toPlainText(), QStringLiteral("DEAR {{FirstName}} OF {{Company}}."));

  // Page size and spacing.
  testenv::whenModal<wpdialogs::TfrmPageSize>([](wpdialogs::TfrmPageSize& d) {
    d.edHeight->setValue(14);
    d.edLeft->setValue(0.5);
    d.accept();
  });
  w->mnuPageSize->trigger();
  EXPECT_EQ(pageLayout(*form->document()), (PageLayout{12240, 20160, 720, 1440, 1440, 1440}));
  // The test expects a space-before of 12 to give a top margin of 16.0, and the third line-spacing
  // choice a line height of 200.
  testenv::whenModal<wpdialogs::TfrmSpacing>([](wpdialogs::TfrmSpacing& d) {
    d.edBefore->setValue(12);
    d.cbLineSpacing->setCurrentIndex(2);
    d.accept();
  });
  w->mnuSpacing->trigger();
  EXPECT_DOUBLE_EQ(form->textCursor().blockFormat().topMargin(), 16.0);
  EXPECT_EQ(form->textCursor().blockFormat().lineHeight(), 200.0);

  // A table of the chosen size, without borders; then its border changed.
  form->moveCursor(QTextCursor::End);
  testenv::whenModal<wpdialogs::TfrmTableSize>([](wpdialogs::TfrmTableSize& d) {
    d.edColumns->setValue(3);
    d.edRows->setValue(2);
    d.cbBorders->setChecked(false);
    d.accept();
  });
  w->CreateTable->trigger();
  QTextTable* table = form->textCursor().currentTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columns(), 3);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->format().border(), 0);
  // The test expects a width of 1.5 to give a border of 2.0, and style index 2 to give the dotted
  // style.
  testenv::whenModal<wpdialogs::TfrmBorder>([](wpdialogs::TfrmBorder& d) {
    d.edWidth->setValue(1.5);
    d.cbStyle->setCurrentIndex(2);
    d.accept();
  });
  w->mnuChangeBorder->trigger();
  EXPECT_EQ(table->format().borderStyle(), QTextFrameFormat::BorderStyle_Dotted);
  EXPECT_DOUBLE_EQ(table->format().border(), 2.0);
  // Back at the start the caret is outside any table, so the menu item only shows a box.
  form->moveCursor(QTextCursor::Start);
  ui::testing::setNextAnswer(ui::IdOk);
  w->mnuChangeBorder->trigger();   // outside a table
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Place the caret in a table to change its border.")});

  // A picture at the caret.
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString png = folder + QStringLiteral("/red.png");
  ASSERT_TRUE(picture.save(png));
  // Insert Picture takes the next queued file name instead of asking the user for one.
  ui::testing::setNextFileName(png);
  w->mnuGraphic->trigger();
  EXPECT_TRUE(form->textCursor().charFormat().isImageFormat() || form->toHtml().contains(QStringLiteral("red.png")));
  EXPECT_TRUE(w->quickList()->isVisible());

  // Print sends the visible editor's pages.
  ui::print::testing::clearPrinted();
  // Print writes to the queued file name, and the pages it sends are recorded.
  ui::testing::setNextFileName(folder + QStringLiteral("/out.pdf"));
  w->mnuPrint->trigger();
  EXPECT_FALSE(ui::print::testing::lastPrinted().isEmpty());

  // Links open with one click: a command is shown, "DELETE" clears the form.
  const auto clickLink = [form](const QString& href) {
    QTextCursor c(form->document());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    c.insertText(QStringLiteral("Visit"), link);
    form->ensureCursorVisible();
    c.setPosition(c.position() - 2);
    const QPoint at = form->cursorRect(c).center();
    QTest::mouseClick(form->viewport(), Qt::LeftButton, {}, at);
  };
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // A link that is not a known command shows a box with the link text and its target joined by
  // "->".
  clickLink(QStringLiteral("SHOW"));
  EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Visit->SHOW")});
  clickLink(QStringLiteral("DELETE"));
  EXPECT_TRUE(form->document()->isEmpty());

  ui::testing::setNextAnswer(ui::IdNo);
  w->close();
  EXPECT_FALSE(w->isVisible());
}

// Insert Picture reads the picture through its folder: the user's own file
// goes in; another user's link (in a folder others write) to a picture of
// the user's is not followed, and the box says so.
TEST_F(WpMainTest, APictureBehindAnotherUsersLinkIsNotInserted) {
  // Insert Picture is tried twice: on the user's own file, then on a symlink to that file.
  const QString own = folder + QStringLiteral("/mine.png");
  QImage dot(2, 2, QImage::Format_RGB32);
  dot.fill(Qt::red);
  ASSERT_TRUE(dot.save(own, "PNG"));
  const QString theirs = folder + QStringLiteral("/theirs.png");
  // theirs is a symbolic link pointing at own.
  ASSERT_TRUE(QFile::link(own, theirs));
  auto w = window(writeForm(folder + QStringLiteral("/picture.rtf")));
  w->editForm = w->testMergeOnly = true;
  w->show();
  // Counts pictures by the <img> tags in the form's HTML.
  const auto pictures = [&] { return w->WPRichText1->toHtml().count(QStringLiteral("<img")); };

  ui::testing::clearShownBoxes();
  ui::testing::setNextFileName(own);
  // The user's own file goes in without any box.
  w->insertGraphicFile();
  EXPECT_EQ(boxTexts(), QStringList{});
  EXPECT_EQ(pictures(), 1);

  if (::geteuid() == 0) {   // only root can give the link away
    // lchown changes the owner of the link itself, not of the picture it points to, so only the
    // link belongs to the other uid.
    ASSERT_EQ(::lchown(QFile::encodeName(theirs).constData(), 12345, 12345), 0);
    ui::testing::setNextFileName(theirs);
    ui::testing::setNextAnswer(ui::IdOk);
    w->insertGraphicFile();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("The picture %1 could not be read: the link %1 belongs to "
                                                     "another user and is not followed.").arg(theirs)});
    // The picture count is still 1, so the picture behind the link was not inserted.
    EXPECT_EQ(pictures(), 1);
  }
  ui::testing::setNextAnswer(ui::IdNo);   // "Save changes before exiting?"
  w->close();
}

// The editor shows the file it holds: once its hold has opened the
// document, another program that puts another file under its name changes
// nothing the editor reads, as a plain document or as a form.
TEST_F(WpMainTest, TheEditorReadsTheFileItsHoldOpenedNotTheName) {
  // Runs once with plainDocument set, where the text lands in AllRTFText, and once as a form,
  // where it lands in WPRichText1.
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain document" : "form");
    const QString file = folder + QStringLiteral("/held.rtf"), other = folder + QStringLiteral("/other.rtf");
    // Writes both files up front, so the swap only has to remove and rename.
    for (const auto& [path, text] : {std::pair{file, "what the editor holds"}, std::pair{other, "put in its place"}}) {
      QTextDocument doc(QString::fromLatin1(text));
      ASSERT_TRUE(saveDocument(&doc, path));
    }
    auto w = window(file);
    w->plainDocument = plain;
    {
      // When show() reaches the "wpmain.held" step, the hook replaces the file under its name with
      // the other one; the hook lasts until the end of this block.
      testenv::AtStep swap("wpmain.held", [&] { EXPECT_TRUE(QFile::remove(file) && QFile::rename(other, file)); });
      w->show();
      // Without this check the test would also pass if the swap never happened.
      ASSERT_TRUE(swap.reached());
    }
    // Plain documents are read into AllRTFText and forms into WPRichText1; either way the text has
    // to be the one from before the swap.
    EXPECT_EQ((plain ? w->AllRTFText : w->WPRichText1)->toPlainText().toStdString(), "what the editor holds");
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join(QLatin1Char('\n')).toStdString();
    w->close();
  }
}
