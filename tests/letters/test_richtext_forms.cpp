// Forms in rich text: the delivered sample forms open with their markers as
// insert points, and a form merged for contacts through the merge fields
// keeps its formats, one copy a page.
#include "LettersFixture.h"
#include "TestEnv.h"
#include "letters/Mmfields.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/richtext/RichEditor.h"
#include "platform/ui/richtext/RtfReader.h"
#include "platform/ui/richtext/RtfWriter.h"
#include "platform/ui/richtext/TextMerge.h"

#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using letterstest::LettersTest;
using namespace ui::richtext;

namespace {

// Builds the captions in merge-field number order, from 1 to MergeFieldCount(), so a caption's
// index in this list plus one is its field number; the insertInsertPoint calls below rely on that.
QStringList captions() {
  QStringList out;
  for (int i = 1; i <= mmfields::MergeFieldCount(); ++i) out << mmfields::MergeFieldCaption(i);
  return out;
}

// Gathers the caption of each insert point in document order and checks each one on the way: it
// must be a merge-field point whose shown text is its caption in double braces. A document with no
// insert points gives an empty list.
QStringList names(const QTextDocument& doc) {
  QStringList out;
  for (const InsertPoint& ip : insertPoints(doc)) {
    EXPECT_EQ(ip.kind, kMergeFieldKind);
    EXPECT_EQ(QStringLiteral("{{") + mmfields::MergeFieldCaption(ip.number) + QStringLiteral("}}"), ip.text);
    out << mmfields::MergeFieldCaption(ip.number);
  }
  return out;
}

}  // namespace

TEST_F(LettersTest, TheSampleFormsOpenWithInsertPoints) {
  const QDir forms(testenv::sourceDir() + QStringLiteral("/data/forms"));
  const QStringList files = forms.entryList({QStringLiteral("*.rtf")}, QDir::Files);
  // The count pins the set of delivered forms, so adding or removing an .rtf file in the forms
  // folder makes this test fail.
  ASSERT_EQ(files.size(), 3);
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    QTextDocument doc;
    QString message;
    ASSERT_TRUE(loadRtf(forms.filePath(name), &doc, &message)) << message.toStdString();
    // The return value is the number of markers turned into insert points; each delivered form
    // must hold at least one.
    EXPECT_GT(markersToInsertPoints(&doc, captions()), 0);
    // A backslash left in the plain text would mean RTF control words were read in as text.
    EXPECT_FALSE(doc.toPlainText().contains(QLatin1String("\\")));
    // Only this form has its exact fields and their order checked; the other forms are checked for
    // the RTF round trip only.
    if (name == QLatin1String("intro.rtf")) {
      EXPECT_EQ(names(doc), (QStringList{"LongDate", "MailAddr", "Dear", "Company", "City"}));
    }
    // Saved by the program and opened again, the insert points stay.
    QTextDocument again;
    // Comparing with names(doc) checks that the count, the order and the captions of the points
    // all survive writeRtf followed by readRtf.
    readRtf(writeRtf(doc), &again);
    EXPECT_EQ(names(again), names(doc));
  }
  // Markers match in any case; unknown names stay text.
  QTextDocument doc;
  // The first and last markers differ from their captions only in case; the middle one matches no
  // caption.
  doc.setPlainText(QStringLiteral("{{COMPANY}} {{Nope}} {{firstname}}"));
  EXPECT_EQ(markersToInsertPoints(&doc, captions()), 2);
  EXPECT_EQ(names(doc), (QStringList{"Company", "FirstName"}));
  // Each matched marker is rewritten with its caption's own case, while the unknown marker keeps
  // its text as typed.
  EXPECT_EQ(doc.toPlainText(), QStringLiteral("{{Company}} {{Nope}} {{FirstName}}"));
}

TEST_F(LettersTest, AFormMergedTwiceGivesTwoPagesWithItsFormats) {
  // The address value has CR LF line ends; the checks on the merged text expect those lines joined
  // by plain newlines.
  setContact({{"FirstName", "Megan"},
              {"Company", "Ace Vending"},
              {"MailAddr", "Megan Albright\r\n2661 Maple Ridge Dr\r\nColumbus, OH 43215"}});
  QTextDocument form;
  setPageLayout(&form, {12240, 20160, 1440, 1440, 1440, 1440});
  QTextCursor c(&form);
  c.insertText(QStringLiteral("Dear "));
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  // The bold format is set on the cursor before the FirstName point is inserted so the point
  // carries it; it is cleared right after so that the comma is not bold.
  c.setCharFormat(bold);
  // The field number is the caption's list index plus one, the order that captions() keeps.
  insertInsertPoint(c, captions().indexOf(QStringLiteral("FirstName")) + 1, QStringLiteral("FirstName"));
  c.setCharFormat(QTextCharFormat());
  c.insertText(QStringLiteral(","));
  c.insertBlock();
  insertInsertPoint(c, captions().indexOf(QStringLiteral("MailAddr")) + 1, QStringLiteral("MailAddr"));
  c.insertBlock();
  c.insertText(QStringLiteral("of "));
  insertInsertPoint(c, captions().indexOf(QStringLiteral("Company")) + 1, QStringLiteral("Company"));
  const QString formText = form.toPlainText();

  QTextDocument merged;
  // The callback ignores its int argument and passes the point's text to ReplaceMergeFields for
  // the current contact.
  const TextToInsert value = [&](const QString& text, int) { return mmfields::ReplaceMergeFields(contact.get(), text); };
  mergeAppend(form, &merged, value);
  // The second append must start on a new page: the checks below expect exactly one page break and
  // the last character on page 2.
  mergeAppend(form, &merged, value);
  EXPECT_EQ(form.toPlainText(), formText);   // the form stays a form
  // The form keeps all three of its insert points after both merges.
  EXPECT_EQ(insertPoints(form).size(), 3);

  // Saved and read back, as the merged letters are kept.
  QTextDocument back;
  ASSERT_TRUE(readRtf(writeRtf(merged), &back).ok);
  for (const QTextDocument* doc : {&merged, &back}) {
    // Every insert point is replaced by its value, in the merged document and in its RTF copy
    // alike.
    EXPECT_TRUE(insertPoints(*doc).isEmpty());
    EXPECT_EQ(pageLayout(*doc), pageLayout(form));
    const QString text = doc->toPlainText();
    EXPECT_EQ(text.count(QLatin1String("Dear Megan,")), 2);
    EXPECT_EQ(text.count(QLatin1String("of Ace Vending")), 2);
    EXPECT_EQ(text.count(QLatin1String("Megan Albright\n2661 Maple Ridge Dr\nColumbus, OH 43215")), 2);
    // The last character sits on page 2, which means one page for each merged copy.
    EXPECT_EQ(pageLineAt(*doc, doc->characterCount() - 1).page, 2);
    int breaks = 0;
    int boldMegan = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      // Counts the blocks that force a page break before them; there must be exactly one, between
      // the two copies, and none before the first copy.
      if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) ++breaks;
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == QLatin1String("Megan")) {
          const QTextCharFormat f = it.fragment().charFormat();
          EXPECT_GE(f.fontWeight(), QFont::Bold);
          // The merged value keeps the point's bold and must sit on the baseline, not raised as
          // superscript.
          EXPECT_NE(f.verticalAlignment(), QTextCharFormat::AlignSuperScript);
          ++boldMegan;
        }
    }
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(boldMegan, 2);
  }
}
