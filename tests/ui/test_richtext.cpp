// Rich text: a document through the RTF writer and reader and back, foreign
// RTF read forgivingly, damaged and hostile RTF, the editor's protected
// insert points and page breaks, and merging copies of a form.
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/richtext/PrintDocument.h"
#include "platform/ui/richtext/RichEditor.h"
#include "platform/ui/richtext/RtfReader.h"
#include "platform/ui/richtext/RtfWriter.h"
#include "platform/ui/richtext/TextMerge.h"

#include "PdfText.h"
#include "TestEnv.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QTransform>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace ui::richtext;

namespace {

QString scratch(const char* name) { return QDir(testenv::scratchDir()).filePath(QLatin1String(name)); }

QByteArray imageBytes(const char* format, QColor color) {
  QImage img(6, 4, QImage::Format_RGB32);
  img.fill(color);
  img.setPixelColor(1, 1, Qt::black);
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 100);
  return data;
}

// Every property the writer keeps, as text, for comparing documents.
QString describe(const QTextDocument& doc) {
  QString out;
  QTextStream s(&out);
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const QTextBlockFormat bf = b.blockFormat();
    s << "P[" << int(bf.alignment() & Qt::AlignHorizontal_Mask) << ' ' << bf.leftMargin() << ' '
      << bf.rightMargin() << ' ' << bf.textIndent() << ' ' << bf.topMargin() << ' ' << bf.bottomMargin() << ' '
      << int(bf.pageBreakPolicy()) << " tabs";
    for (const auto& t : bf.tabPositions()) s << ' ' << t.position << '/' << int(t.type);
    s << "] intable=" << (b.textList() ? 0 : 0) << "\n";
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.isImageFormat()) {
        const QTextImageFormat im = f.toImageFormat();
        QImage img;
        const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(im.name()));
        img.loadFromData(res.toByteArray());
        s << "  IMG " << im.width() << 'x' << im.height() << ' ' << img.width() << 'x' << img.height() << ' '
          << Qt::hex << img.pixel(0, 0) << ' ' << img.pixel(1, 1) << Qt::dec << "\n";
        continue;
      }
      s << "  '" << it.fragment().text() << "' " << f.fontFamilies().toStringList().join(',') << ' '
        << f.fontPointSize() << " b" << (f.fontWeight() >= QFont::DemiBold) << " i" << f.fontItalic() << " u"
        << f.fontUnderline() << " s" << f.fontStrikeOut() << " v" << int(f.verticalAlignment()) << " fg"
        << (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString()) << " bg"
        << (f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString()) << " ip"
        << insertPointNumber(f) << '/' << f.intProperty(kInsertPointKind) << "\n";
    }
  }
  return out;
}

QString describeTables(const QTextDocument& doc) {
  QString out;
  for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
    auto* t = qobject_cast<QTextTable*>(it.currentFrame());
    if (!t) continue;
    out += QStringLiteral("table %1x%2 border %3 widths").arg(t->rows()).arg(t->columns()).arg(t->format().border());
    for (const QTextLength& l : t->format().columnWidthConstraints()) out += QLatin1Char(' ') + QString::number(l.rawValue());
    for (int r = 0; r < t->rows(); ++r)
      for (int c = 0; c < t->columns(); ++c) {
        QTextCursor a = t->cellAt(r, c).firstCursorPosition();
        a.setPosition(t->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        out += QStringLiteral(" [%1]").arg(a.selectedText());
      }
  }
  return out;
}

// The round-trip document of the feature: fonts, sizes, colours, styles,
// alignments, indents, spacing, tabs, a table, a page break, two pictures,
// Legal paper, text beyond Latin-1 and three insert points.
void buildRich(QTextDocument* doc) {
  doc->addResource(QTextDocument::ImageResource, QUrl("png1"), imageBytes("PNG", QColor(10, 200, 30)));
  doc->addResource(QTextDocument::ImageResource, QUrl("jpg1"), imageBytes("JPEG", QColor(250, 250, 250)));
  setPageLayout(doc, {12240, 20160, 1440, 1440, 1440, 1440});
  QTextCursor c(doc);
  QTextCharFormat arial;
  arial.setFontFamilies({QStringLiteral("Liberation Sans")});
  arial.setFontPointSize(14);
  arial.setForeground(QColor(200, 0, 0));
  QTextCharFormat serif;
  serif.setFontFamilies({QStringLiteral("Liberation Serif")});
  serif.setFontPointSize(10.5);
  serif.setForeground(QColor(0, 0, 160));
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  centred.setTopMargin(fromTwips(240));
  centred.setBottomMargin(fromTwips(120));
  c.setBlockFormat(centred);
  QTextCharFormat bold = arial;
  bold.setFontWeight(QFont::Bold);
  c.insertText(QStringLiteral("Straße "), bold);
  QTextCharFormat italic = serif;
  italic.setFontItalic(true);
  c.insertText(QStringLiteral("Łódź "), italic);
  QTextCharFormat under = serif;
  under.setFontUnderline(true);
  under.setBackground(QColor(255, 255, 0));
  c.insertText(QStringLiteral("日本"), under);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  right.setLeftMargin(fromTwips(720));
  right.setRightMargin(fromTwips(360));
  right.setTextIndent(fromTwips(-180));
  right.setTabPositions({QTextOption::Tab(fromTwips(1440), QTextOption::LeftTab),
                         QTextOption::Tab(fromTwips(4320), QTextOption::RightTab)});
  c.insertBlock(right);
  QTextCharFormat strike = serif;
  strike.setFontStrikeOut(true);
  c.insertText(QStringLiteral("gone\tE=mc"), strike);
  QTextCharFormat sup = serif;
  sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  c.insertText(QStringLiteral("2"), sup);
  c.insertText(QString(QChar(QChar::LineSeparator)) + QStringLiteral("{braces} \\ and €"), serif);
  c.insertBlock(QTextBlockFormat());
  c.insertText(QStringLiteral("Dear "), serif);
  insertInsertPoint(c, 13, QStringLiteral("FirstName"));
  c.insertText(QStringLiteral(" of "), serif);
  insertInsertPoint(c, 21, QStringLiteral("Company"));
  c.insertText(QStringLiteral(","), serif);
  c.insertBlock(QTextBlockFormat());
  QTextTableFormat tf;
  tf.setBorder(1);
  tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 96), QTextLength(QTextLength::FixedLength, 120),
                                QTextLength(QTextLength::FixedLength, 48)});
  QTextTable* t = c.insertTable(2, 3, tf);
  for (int r = 0; r < 2; ++r)
    for (int col = 0; col < 3; ++col) {
      QTextCursor cc = t->cellAt(r, col).firstCursorPosition();
      cc.insertText(QStringLiteral("r%1c%2").arg(r).arg(col), serif);
    }
  c = QTextCursor(doc);
  c.movePosition(QTextCursor::End);
  c.insertText(QStringLiteral("after the table "), serif);
  insertPageBreak(c);
  c.insertText(QStringLiteral("Page two: "), serif);
  QTextImageFormat png;
  png.setName(QStringLiteral("png1"));
  png.setWidth(60);
  png.setHeight(40);
  c.insertImage(png);
  QTextImageFormat jpg;
  jpg.setName(QStringLiteral("jpg1"));
  jpg.setWidth(30);
  jpg.setHeight(20);
  c.insertImage(jpg);
  insertInsertPoint(c, 50, QStringLiteral("LongDate"));
}

// The text unrtf, an independent reader, finds in a file (its HTML output
// keeps characters beyond Latin-1).
QString unrtfText(const QString& path) {
  if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()) return QString();
  QProcess p;
  p.setWorkingDirectory(testenv::scratchDir());   // where it puts the pictures
  p.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), path});
  p.waitForFinished(10000);
  QTextDocument html;
  html.setHtml(QString::fromUtf8(p.readAllStandardOutput()));
  return html.toPlainText();
}

}  // namespace

TEST(RichText, ADocumentComesBackWholeAndSavesAgainByteForByte) {
  QTextDocument doc;
  buildRich(&doc);
  const QString path = scratch("round.rtf");
  QString error;
  ASSERT_TRUE(saveRtf(doc, path, &error)) << error.toStdString();

  QTextDocument back;
  QString message;
  ASSERT_TRUE(loadRtf(path, &back, &message)) << message.toStdString();
  EXPECT_EQ(back.toPlainText().toStdString(), doc.toPlainText().toStdString());
  EXPECT_EQ(describe(back).toStdString(), describe(doc).toStdString());
  EXPECT_EQ(describeTables(back).toStdString(), describeTables(doc).toStdString());
  EXPECT_TRUE(describeTables(back).startsWith("table 2x3 border 1 widths 96 120 48")) << describeTables(back).toStdString();
  EXPECT_EQ(pageLayout(back), (PageLayout{12240, 20160, 1440, 1440, 1440, 1440}));
  QList<int> numbers;
  for (const InsertPoint& ip : insertPoints(back)) numbers << ip.number;
  EXPECT_EQ(numbers, (QList<int>{13, 21, 50}));
  EXPECT_FALSE(hasDroppedParts(back));

  QFile first(path);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(writeRtf(back), first.readAll());

  const QString text = unrtfText(path);
  if (!text.isNull()) {
    for (const char* word : {"Straße", "Łódź", "日本", "r1c2", "after the table", "{{FirstName}}", "Page two"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << "\n" << text.toStdString();
  }
}

TEST(RichText, ForeignRtfReadsForgivingly) {
  struct Case {
    const char* rtf;
    const char* text;
    bool dropped;
  };
  const Case cases[] = {
      {R"({\rtf1\ansi caf\'e9 \u8364? end})", "café € end", false},
      {R"({\rtf1\ansi\uc2 a\u8364xyb\uc1 c\u8212-d})", "a€bc—d", false},
      {R"({\rtf1 see {\field{\*\fldinst HYPERLINK "x"}{\fldrslt the site}} now})", "see the site now", false},
      {R"({\rtf1 one {\*\unknown x}two\zzz  three \zzz12 four})", "one two three four", false},
      {R"({\rtf1 {\header Head}Body{\footer Foot}})", "Body", true},
      {R"({\rtf1{\fonttbl{\f0\froman{\*\panose 0202}Times;}}{\colortbl;\red255\green0\blue0;}\f0\cf1 red})", "red",
       false},
      {R"({\rtf1 a\par b\line c\tab d})", "a\nb\nc\td", false},
      {R"({\rtf1 {\info{\title T}}{\stylesheet{\s0 Normal;}}x})", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    QTextDocument doc;
    const ReadResult r = readRtf(QByteArray(c.rtf), &doc);
    EXPECT_TRUE(r.ok) << r.problem.toStdString();
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text).replace(QChar(0x2029), QChar('\n')));
    EXPECT_EQ(hasDroppedParts(doc), c.dropped);
  }
  // Not RTF: plain text, UTF-8 or else Latin-1.
  QTextDocument plain;
  readRtf(QByteArray("Stra\xc3\x9f" "e"), &plain);
  EXPECT_EQ(plain.toPlainText(), QString::fromUtf8("Straße"));
  readRtf(QByteArray("caf\xe9"), &plain);
  EXPECT_EQ(plain.toPlainText(), QString::fromUtf8("café"));
}

TEST(RichText, DamagedOrHostileInputKeepsWhatWasReadAndSaysSo) {
  QByteArray deep = "{\\rtf1 start";
  deep += QByteArray(100000, '{');
  deep += "x";
  struct Case {
    QByteArray rtf;
    const char* keeps;   // text read before the damage
    bool ok;
  };
  const Case cases[] = {
      {"{\\rtf1 open {\\b bold", "open bold", false},
      {"{\\rtf1 a}}} b", "a", true},
      {"{\\rtf1 before{\\pict\\pngblip 89504e470d0a1a0a0000}after}", "beforeafter", false},
      {"{\\rtf1 before{\\pict\\pngblip\\bin99999 abc}after}", "before", false},
      {"{\\rtf1 x\\bin-5 y}", "x", false},
      {deep, "start", false},
      {"", "", true},
      {"{\\rtf1 \\fs99999999999999999999 \\cellx99999999999 \\li-99999999999 big\\u99999999999? \\uc999999 z}", "big", true},
      {"{\\rtf1 \\trowd\\cellx100\\cellx200\\intbl a\\cell b\\cell c\\cell\\row tail}", "tail", true},
      {"{\\rtf1 \\trowd\\trgaph99999999999\\trleft-99999999999\\trpaddt99999999999\\trpaddft3\\cellx-5\\cellx99999999999"
       "\\intbl a\\cell b\\cell\\row tail}",
       "tail", true},
      {"{\\rtf1 \\'zz\\'4 \\", "", false},
      {QByteArray("{\\rtf1 nul\0byte}", 16), "nulbyte", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf.left(60).toStdString());
    QTextDocument doc;
    const ReadResult r = readRtf(c.rtf, &doc);
    EXPECT_EQ(r.ok, c.ok) << r.problem.toStdString();
    EXPECT_TRUE(doc.toPlainText().contains(QLatin1String(c.keeps))) << doc.toPlainText().toStdString();
    if (!r.ok) {
      EXPECT_FALSE(r.problem.isEmpty());
    }
  }
  // A file's message names it.
  const QString path = scratch("broken.rtf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\\rtf1 kept {\\pict\\bin400 x");
  f.close();
  QTextDocument doc;
  QString message;
  EXPECT_FALSE(loadRtf(path, &doc, &message));
  EXPECT_TRUE(message.contains(path)) << message.toStdString();
  EXPECT_TRUE(doc.toPlainText().contains(QLatin1String("kept")));
  EXPECT_FALSE(loadRtf(scratch("missing.rtf"), &doc, &message));
  EXPECT_TRUE(message.contains(QLatin1String("missing.rtf")));
}

TEST(RichText, InsertPointsAreProtectedInTheEditor) {
  RichEditor editor;
  editor.show();
  QTextCursor c(editor.document());
  c.insertText(QStringLiteral("Dear "));
  insertInsertPoint(c, 13, QStringLiteral("FirstName"));
  c.insertText(QStringLiteral("!"));
  const QString original = editor.toPlainText();
  const auto placeCaret = [&](int pos) {
    QTextCursor k = editor.textCursor();
    k.setPosition(pos);
    editor.setTextCursor(k);
  };
  struct Case {
    int pos;
    Qt::Key key;
    const char* text;
  };
  const Case refused[] = {{8, Qt::Key_X, "x"}, {5 + 13, Qt::Key_Backspace, ""}, {5, Qt::Key_Delete, ""},
                          {10, Qt::Key_Return, "\r"}};
  for (const Case& k : refused) {
    SCOPED_TRACE(k.pos);
    placeCaret(k.pos);
    ui::testing::setNextAnswer(ui::IdOk);
    QTest::keyClick(&editor, k.key, Qt::NoModifier);
    EXPECT_EQ(editor.toPlainText(), original);
    ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
    EXPECT_EQ(ui::testing::shownBoxes().last().caption, QStringLiteral("Protected Change"));
    EXPECT_EQ(ui::testing::shownBoxes().last().text,
              QStringLiteral("Cannot change protected field.  To delete, highlight and press DEL"));
  }
  // Typing right after it is allowed and does not join it.
  placeCaret(5 + 13);
  QTest::keyClicks(&editor, QStringLiteral("y"));
  EXPECT_EQ(editor.toPlainText(), QStringLiteral("Dear {{FirstName}}y!"));
  ASSERT_EQ(insertPoints(*editor.document()).size(), 1);
  EXPECT_EQ(insertPoints(*editor.document()).first().length, 13);

  // A selection cutting into it deletes it whole; undo brings it back.
  QTextCursor sel = editor.textCursor();
  sel.setPosition(3);
  sel.setPosition(9, QTextCursor::KeepAnchor);
  editor.setTextCursor(sel);
  QTest::keyClick(&editor, Qt::Key_Delete);
  EXPECT_EQ(editor.toPlainText(), QStringLiteral("Deay!"));
  EXPECT_TRUE(insertPoints(*editor.document()).isEmpty());
  editor.undo();
  EXPECT_EQ(editor.toPlainText(), QStringLiteral("Dear {{FirstName}}y!"));
  ASSERT_EQ(insertPoints(*editor.document()).size(), 1);
  EXPECT_EQ(insertPoints(*editor.document()).first().number, 13);
}

TEST(RichText, AFormFeedIsAPageBreak) {
  RichEditor editor;
  editor.show();
  editor.typeText(QStringLiteral("one"));
  EXPECT_EQ(editor.pageText(), QStringLiteral("Page: 1"));
  QTest::keyClick(&editor, Qt::Key_L, Qt::ControlModifier);   // no page break from a shortcut
  editor.typeText(QString(QChar(12)) + QStringLiteral("two"));
  EXPECT_EQ(editor.pageText(), QStringLiteral("Page: 2"));
  EXPECT_EQ(editor.lineText(), QStringLiteral("Line: 1"));
  EXPECT_TRUE(writeRtf(*editor.document()).contains("\\page\n"));
  QTextDocument back;
  readRtf(writeRtf(*editor.document()), &back);
  EXPECT_EQ(back.toPlainText(), QStringLiteral("one\ntwo"));
  EXPECT_EQ(pageLineAt(back, back.characterCount() - 1).page, 2);
  // Enter after the break starts a paragraph, not another page.
  QTest::keyClick(&editor, Qt::Key_Return);
  editor.typeText(QStringLiteral("three"));
  EXPECT_EQ(editor.pageText(), QStringLiteral("Page: 2"));
  EXPECT_EQ(editor.lineText(), QStringLiteral("Line: 2"));
}

TEST(RichText, AFailedSaveKeepsTheEarlierFile) {
  const QString dir = scratch("locked");
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/letter.rtf");
  QTextDocument doc;
  doc.setPlainText(QStringLiteral("first"));
  QString error;
  ASSERT_TRUE(saveRtf(doc, path, &error));
  const auto keptFirst = [&] {
    QTextDocument back;
    QString message;
    EXPECT_TRUE(loadRtf(path, &back, &message));
    EXPECT_EQ(back.toPlainText(), QStringLiteral("first"));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
  };
  doc.setPlainText(QStringLiteral("second ") + QString(4000, QLatin1Char('x')));

  // A disk that fills up half way, which stops root too.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool savedFull = saveRtf(doc, path, &error);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(savedFull);
  keptFirst();
  // A read-only folder (root may write there anyway).
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const bool saved = saveRtf(doc, path, &error);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (!saved) keptFirst();

  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("letter.rtf")});
}

TEST(RichText, SavingOverAFileWithDroppedPartsAsksFirst) {
  const QString path = scratch("foreign.rtf");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray original = "{\\rtf1 {\\header Head}Body}";
  f.write(original);
  f.close();
  QTextDocument doc;
  QString message;
  ASSERT_TRUE(loadRtf(path, &doc, &message));
  ASSERT_TRUE(hasDroppedParts(doc));
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(saveDocument(&doc, path));
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.contains(QLatin1String("foreign.rtf")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), original);
  f.close();
  // Saved elsewhere it does not ask; saved over with Yes, the file is ours.
  EXPECT_TRUE(saveDocument(&doc, scratch("copy.rtf")));
  QTextDocument again;
  ASSERT_TRUE(loadRtf(path, &again, &message));
  ui::testing::setNextAnswer(ui::IdYes);
  EXPECT_TRUE(saveDocument(&again, path));
  ASSERT_TRUE(loadRtf(path, &again, &message));
  EXPECT_FALSE(hasDroppedParts(again));
  EXPECT_EQ(again.toPlainText(), QStringLiteral("Body"));
}

TEST(RichText, PrintingLaysTheDocumentOutInPages) {
  QTextDocument doc;
  setPageLayout(&doc, {12240, 20160, 1440, 1440, 1440, 1440});
  QTextCursor c(&doc);
  c.insertText(QStringLiteral("first page"));
  insertPageBreak(c);
  c.insertText(QStringLiteral("second page"));
  const QPageLayout layout = documentPageLayout(doc);
  EXPECT_NEAR(layout.fullRect(QPageLayout::Inch).height(), 14, 0.01);
  EXPECT_NEAR(layout.margins(QPageLayout::Inch).left(), 1, 0.01);
  ui::print::PageRecorder pages(layout, 300);
  EXPECT_EQ(printDocument(doc, pages), 2);
  ASSERT_EQ(pages.pageCount(), 2);
  EXPECT_TRUE(pages.page(0).lines().join(' ').contains(QLatin1String("first page")))
      << pages.page(0).lines().join('|').toStdString();
  EXPECT_TRUE(pages.page(1).lines().join(' ').contains(QLatin1String("second page")));
  EXPECT_FALSE(pages.page(1).lines().join(' ').contains(QLatin1String("first")));
}

// Two letters merged from a form of 12-point type on the paper and margins
// given, printed to a PDF through the document's print routine and measured
// by poppler: the document's paper, every word inside its margins in its size
// and in the face the screen shows for it (a face the system lacks replaced
// alike), no line over another, each letter starting a page at the top-left
// corner of the margins, its lines broken where the same page laid out for
// the screen breaks them.
TEST(RichText, APrintedDocumentIsOnItsPaperWithinItsMarginsInItsType) {
  struct Case {
    const char* name;
    PageLayout page;   // twips
    QSizeF paper;      // points
    const char* face;
  } cases[] = {
      {"Letter, inch margins", {12240, 15840, 1440, 1440, 1440, 1440}, {612, 792}, "Liberation Serif"},
      {"A4, other margins", {11906, 16838, 2160, 720, 1080, 1800}, {595.3, 841.9}, "Times New Roman"},
      {"Letter across", {15840, 12240, 1080, 1440, 720, 1440}, {792, 612}, "Liberation Serif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = QFontInfo(QFont(QLatin1String(c.face))).family().remove(QLatin1Char(' '));
    QTextDocument form;
    setPageLayout(&form, c.page);
    QTextCharFormat type;
    type.setFontFamilies({QLatin1String(c.face)});
    type.setFontPointSize(12);
    QTextCursor cur(&form);
    cur.setCharFormat(type);
    cur.insertText(QStringLiteral("Dear "));
    insertInsertPoint(cur, 1, QStringLiteral("Name"));
    cur.insertText(QStringLiteral(","), type);
    cur.insertBlock();
    for (int i = 0; i < 6; ++i)
      cur.insertText(QStringLiteral("Thank you for your letter about the spring meeting, which we read with care. "), type);
    cur.insertBlock();
    cur.insertText(QStringLiteral("Yours sincerely"), type);
    QTextDocument letters;
    for (const char* name : {"Alice", "Bruno"})
      mergeAppend(form, &letters, [name](const QString&, int) { return QString::fromLatin1(name); });

    const QString pdf = scratch("letters.pdf");
    ui::print::PrintChoice to;
    to.pdfPath = pdf;
    printDocument(letters, to);
    const QMarginsF margins(c.page.left / 20.0, c.page.top / 20.0, c.page.right / 20.0, c.page.bottom / 20.0);
    testenv::expectPrintedPages(pdf, {c.paper, margins, 7, true, 12, shown}, c.name);

    // Each letter on a page of its own, starting where the margins start.
    const QList<testenv::PdfWord> words = testenv::pdfWords(pdf);
    ASSERT_EQ(testenv::pdfPaper(pdf).size(), 2);
    for (int page : {1, 2}) {
      const auto first = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.page == page; });
      ASSERT_NE(first, words.end()) << page;
      EXPECT_EQ(first->text, QStringLiteral("Dear")) << page;
      EXPECT_EQ(std::next(first)->text, page == 1 ? QStringLiteral("Alice,") : QStringLiteral("Bruno,"));
      EXPECT_NEAR(first->box.left(), margins.left(), 1) << page;
      EXPECT_NEAR(first->box.top(), margins.top(), 4) << page;
    }
    // The long paragraph wraps into lines a body's width long, one under the
    // other a 12-point line apart.
    QList<qreal> tops;
    qreal widest = 0, left = 1e9, right = 0, top = -1;
    for (const auto& w : words) {
      if (w.page != 1) continue;
      if (w.box.top() > top + 2) tops << (top = w.box.top());
      left = std::min(left, w.box.left());
      right = std::max(right, w.box.right());
      widest = std::max(widest, right - left);
    }
    const qreal body = c.paper.width() - margins.left() - margins.right();
    EXPECT_GT(widest, body - 60);
    ASSERT_GE(tops.size(), 5);
    for (qsizetype i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], 13.8, 1.5) << i;

    // Its lines break where those of the page laid out on the screen do.
    QStringList printed;
    qreal at = -100;
    for (const auto& w : words) {
      if (w.page != 1) continue;
      if (w.box.top() > at + 2) {
        printed << QString();
        at = w.box.top();
      } else {
        printed.last() += QLatin1Char(' ');
      }
      printed.last() += w.text;
    }
    const std::unique_ptr<QTextDocument> screen(letters.clone());
    QTextFrameFormat root = screen->rootFrame()->frameFormat();
    root.setMargin(0);
    screen->rootFrame()->setFrameFormat(root);
    screen->setPageSize(QSizeF(fromTwips(c.page.width - c.page.left - c.page.right),
                               fromTwips(c.page.height - c.page.top - c.page.bottom)));
    EXPECT_EQ(screen->pageCount(), 2);   // laid out
    QStringList shownLines;
    for (QTextBlock b = screen->begin(); b.isValid(); b = b.next()) {
      if (b != screen->begin() && (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) break;
      for (int i = 0; i < b.layout()->lineCount(); ++i) {
        const QTextLine line = b.layout()->lineAt(i);
        shownLines << b.text().mid(line.textStart(), line.textLength()).simplified();
      }
    }
    EXPECT_EQ(printed.join(QLatin1Char('|')).toStdString(), shownLines.join(QLatin1Char('|')).toStdString());
  }
}

// A picture prints as large as the page shows it: 96 document units an inch.
TEST(RichText, APrintedPictureKeepsItsSizeInInches) {
  QTextDocument doc;
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QUrl name(QStringLiteral("red.png"));
  doc.addResource(QTextDocument::ImageResource, name, picture);
  QTextImageFormat f;
  f.setName(name.toString());
  f.setWidth(96);
  f.setHeight(48);
  QTextCursor(&doc).insertImage(f);
  ui::print::PageRecorder pages(documentPageLayout(doc), 600);
  ASSERT_EQ(printDocument(doc, pages), 1);
  const ui::print::RecordedPage& page = pages.page(0);
  const auto image = std::find_if(page.items.begin(), page.items.end(), [](const ui::print::PageItem& item) {
    return item.kind == ui::print::PageItem::Kind::Image;
  });
  ASSERT_NE(image, page.items.end());
  const QRectF placed = page.styleOf(*image).transform.mapRect(image->rect);
  EXPECT_NEAR(placed.width(), 600, 2);
  EXPECT_NEAR(placed.height(), 300, 2);
}

TEST(RichText, TheRulerPaintsBesideItsEditor) {
  // The ruler sits next to the editor in its window, not inside it.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* editor = new RichEditor(&window);
  auto* ruler = new Ruler(editor, &window);
  layout->addWidget(ruler);
  layout->addWidget(editor);
  window.resize(400, 300);
  window.show();
  const QImage image = ruler->grab().toImage();
  EXPECT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 0);
}

// A paragraph split across pages on short paper (8.5 by 4 inches): the PDF
// holds each of its words once, on the page that shows it, as a text reader
// (search, copy) gets them.
TEST(RichText, APrintedPageHoldsOnlyTheTextDrawnOnIt) {
  for (const int top : {720, 1000, 1440}) {
    SCOPED_TRACE(top);
    QTextDocument doc;
    setPageLayout(&doc, {12240, 5760, 1440, top, 1440, 720});
    QTextCharFormat type;
    type.setFontFamilies({QStringLiteral("Liberation Serif")});
    type.setFontPointSize(12);
    QTextCursor cur(&doc);
    cur.setCharFormat(type);
    QStringList written;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      if (paragraph > 0) cur.insertBlock();
      for (int i = 0; i < 90; ++i) {
        written << QStringLiteral("w%1x%2").arg(paragraph).arg(i, 2, 10, QLatin1Char('0'));
        cur.insertText(written.last() + QLatin1Char(' '), type);
      }
    }
    const QString pdf = scratch("split.pdf");
    ui::print::PrintChoice to;
    to.pdfPath = pdf;
    printDocument(doc, to);
    ASSERT_GE(testenv::pdfPaper(pdf).size(), 2);
    QStringList read;
    QList<int> pages;
    for (const testenv::PdfWord& w : testenv::pdfWords(pdf)) {
      read << w.text;
      pages << w.page;
    }
    EXPECT_EQ(read.join(QLatin1Char(' ')).toStdString(), written.join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    // pdftotext reads the same: each line once.
    const QString all = testenv::pdfPages(pdf).join(QLatin1Char('\n'));
    for (const QString& w : written) EXPECT_EQ(all.count(w), 1) << w.toStdString();
  }
}

namespace {

// The document printed to a PDF through its print routine, its words as
// poppler reads them.
QList<testenv::PdfWord> printedWords(const QTextDocument& doc, const char* name) {
  const QString pdf = scratch(name);
  ui::print::PrintChoice to;
  to.pdfPath = pdf;
  printDocument(doc, to);
  return testenv::pdfWords(pdf);
}

// The PDF's page as pdftoppm draws it (clips applied), 2 pixels a point.
QImage drawnPage(const QString& pdf, int page) {
  const QString stem = scratch("drawn");
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-gray"),
                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
                                       QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, stem});
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    ADD_FAILURE() << "pdftoppm failed: " << p.readAllStandardError().toStdString();
  return QImage(stem + QStringLiteral(".png"));
}

// How much of `box` (points from the page's top-left corner) is inked: the
// share of its dark pixels.
qreal inked(const QImage& page, const QRectF& box) {
  const QRect r = QTransform::fromScale(2, 2).mapRect(box).toAlignedRect() & page.rect();
  if (r.isEmpty()) return 0;
  int dark = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  return qreal(dark) / (r.width() * r.height());
}

// A letter whose table is laid out by a row definition: `row` between
// \trowd and the cells, two rows, one paragraph a cell whose last word is
// "rRcC", right-aligned but in the first column, aligned as `first` says.
QByteArray tableLetter(const char* page, const char* row, int columns, const char* first = "\\qr") {
  QByteArray rtf = QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}") + page + "\\f0\\fs24 Dear reader,\\par\n";
  for (int r = 0; r < 2; ++r) {
    rtf += QByteArray("\\trowd") + row + '\n';
    for (int c = 0; c < columns; ++c)
      rtf += QByteArray("\\pard\\intbl") + (c == 0 ? first : "\\qr") + " Amount r" + QByteArray::number(r) + 'c' +
             QByteArray::number(c) + "\\cell\n";
    rtf += "\\row\n";
  }
  rtf += "\\pard Yours truly\\par}";
  return rtf;
}

// The right-hand edges \cellx gives in RTF, in twips.
QList<int> cellEdges(const QByteArray& rtf, const char* word = "cellx") {
  QList<int> out;
  const QRegularExpression re(QStringLiteral("\\\\%1(-?\\d+)").arg(QLatin1String(word)));
  for (auto it = re.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) out << it.next().captured(1).toInt();
  return out;
}

// The table's width laid out on its page, edge to edge of its outer border,
// and where each column's text starts, in document units.
struct LaidTable {
  qreal width = 0;
  QList<qreal> starts;
};
LaidTable laidOutTable(const QTextDocument& doc) {
  const std::unique_ptr<QTextDocument> copy(doc.clone());
  const PageLayout p = pageLayout(doc);
  QTextFrameFormat root = copy->rootFrame()->frameFormat();
  root.setMargin(0);
  copy->rootFrame()->setFrameFormat(root);
  copy->setPageSize(QSizeF(fromTwips(p.width - p.left - p.right), fromTwips(p.height - p.top - p.bottom)));
  copy->pageCount();
  LaidTable out;
  for (auto it = copy->rootFrame()->begin(); !it.atEnd(); ++it) {
    auto* t = qobject_cast<QTextTable*>(it.currentFrame());
    if (!t) continue;
    const QTextTableFormat f = t->format();
    out.width = copy->documentLayout()->frameBoundingRect(t).width() - f.leftMargin() - f.rightMargin();
    for (int c = 0; c < t->columns(); ++c)
      out.starts << copy->documentLayout()->blockBoundingRect(t->cellAt(0, c).firstCursorPosition().block()).left();
    break;
  }
  return out;
}

}  // namespace

// A letter's table as wide as the text (a row definition of \cellx edges and
// the text's gap from each edge, as word processors write it) prints each
// cell's text once, flush right against its cell's right edge less the gap:
// the last column ends inside the right margin, nothing cut. The row's
// definition comes back as it was read when the letter is saved.
TEST(RichText, ATableFromAFilePrintsItsCellsWhereTheFilePutsThem) {
  struct Case {
    const char* name;
    const char* page;
    const char* row;
    QList<int> edges;   // twips from the left margin, the row's left edge first
    qreal margin;       // the left margin in points
    qreal paper;        // its width in points
  } cases[] = {
      {"Letter, no borders", "\\paperw12240\\paperh15840\\margl1440\\margr1440", "\\trgaph108\\cellx3120\\cellx6240\\cellx9360",
       {0, 3120, 6240, 9360}, 72, 612},
      {"Letter, borders, left edge into the margin", "\\paperw12240\\paperh15840\\margl1440\\margr1440",
       "\\trgaph108\\trleft-108\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx3012"
       "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx6132\\clbrdrr\\brdrs\\brdrw10\\cellx9360",
       {-108, 3012, 6132, 9360}, 72, 612},
      {"A4, borders", "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440",
       "\\trgaph108\\clbrdrr\\brdrs\\brdrw10\\cellx3000\\clbrdrr\\brdrs\\brdrw10\\cellx6000\\clbrdrr\\brdrs\\brdrw10\\cellx9000",
       {0, 3000, 6000, 9000}, 72, 595.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray rtf = tableLetter(c.page, c.row, 3);
    QTextDocument form;
    ASSERT_TRUE(readRtf(rtf, &form).ok);
    QTextDocument letters;   // two letters merged from it
    for (int i = 0; i < 2; ++i) mergeAppend(form, &letters, [](const QString&, int) { return QString(); });
    const QList<testenv::PdfWord> words = printedWords(letters, "table.pdf");
    const qreal rightMargin = c.paper - 72;
    for (int page : {1, 2})
      for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 3; ++col) {
          const QString text = QStringLiteral("r%1c%2").arg(r).arg(col);
          QList<QRectF> found;
          for (const auto& w : words)
            if (w.page == page && w.text == text) found << w.box;
          ASSERT_EQ(found.size(), 1) << page << ' ' << text.toStdString();
          // Flush right against the cell's edge less the gap (and half a
          // border), never past the margin.
          const qreal edge = c.margin + (c.edges[col + 1] - 108) / 20.0;
          EXPECT_NEAR(found[0].right(), edge, 1.2) << text.toStdString();
          EXPECT_LE(found[0].right(), rightMargin + 0.1) << text.toStdString();
        }
    for (const auto& w : words) EXPECT_LE(w.box.right(), rightMargin + 0.1) << w.text.toStdString();

    // Saved, the row's definition is the one read: its edges within a twip.
    const QByteArray saved = writeRtf(form);
    const QList<int> edges = cellEdges(saved);
    ASSERT_EQ(edges.size(), 6);   // two rows
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(edges[i], c.edges[i + 1], 1) << i;
    EXPECT_EQ(cellEdges(saved, "trgaph"), (QList<int>{108, 108}));
    const QList<int> left = cellEdges(saved, "trleft");
    EXPECT_EQ(left.value(0), c.edges[0]);
    QTextDocument back;
    ASSERT_TRUE(readRtf(saved, &back).ok);
    EXPECT_EQ(writeRtf(back), saved);
  }
}

// Tables made as the word processor's "Create a table" makes them (the
// text's full width, no column widths) keep their width and columns through
// a save, and print every cell's text inside the margins.
TEST(RichText, ATableMadeInTheEditorKeepsItsWidthThroughASave) {
  for (const int columns : {3, 8}) {
    SCOPED_TRACE(columns);
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Before the table"));
    c.insertBlock();
    QTextTableFormat f;
    f.setBorder(1);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setCellPadding(2);
    f.setCellSpacing(0);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* table = c.insertTable(2, columns, f);
    QTextCharFormat type;
    type.setFontFamilies({QStringLiteral("Liberation Serif")});
    type.setFontPointSize(10);
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < columns; ++col) {
        QTextCursor cell = table->cellAt(r, col).firstCursorPosition();
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        cell.setBlockFormat(right);
        cell.insertText(QStringLiteral("r%1c%2").arg(r).arg(col), type);
      }
    const LaidTable before = laidOutTable(doc);
    ASSERT_NEAR(before.width, 624, 3);   // as wide as the text

    const QString path = scratch("made.rtf");
    QString error;
    ASSERT_TRUE(saveRtf(doc, path, &error)) << error.toStdString();
    // Its row definition spans the text's width, less the table's own
    // border on either side outside its cells' edges.
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    const QList<int> edges = cellEdges(rtf);
    ASSERT_EQ(edges.size(), 2 * columns);
    EXPECT_NEAR(edges[columns - 1] - cellEdges(rtf, "trleft").value(0), 9360 - 2 * 15, 3);
    QTextDocument back;
    QString message;
    ASSERT_TRUE(loadRtf(path, &back, &message)) << message.toStdString();
    const LaidTable after = laidOutTable(back);
    EXPECT_NEAR(after.width, before.width, before.width * 0.02);
    ASSERT_EQ(after.starts.size(), columns);
    for (int col = 0; col < columns; ++col) EXPECT_NEAR(after.starts[col], before.starts[col], 1) << col;

    const QList<testenv::PdfWord> words = printedWords(back, "made.pdf");
    for (int r = 0; r < 2; ++r)
      for (int col = 0; col < columns; ++col) {
        const QString text = QStringLiteral("r%1c%2").arg(r).arg(col);
        const auto found = std::count_if(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
        EXPECT_EQ(found, 1) << text.toStdString();
      }
    for (const auto& w : words) {
      EXPECT_GE(w.box.left(), 72 - 0.1) << w.text.toStdString();
      EXPECT_LE(w.box.right(), 540 + 0.1) << w.text.toStdString();
    }
  }
}

// What reaches into a side margin prints there, as the screen shows it: a
// table wider than the text, its left edge in the left margin, keeps its
// outer columns' text on the paper, whole.
TEST(RichText, WhatReachesIntoAMarginPrintsThere) {
  const QByteArray rtf =
      tableLetter("\\paperw12240\\paperh15840\\margl1440\\margr1440",
                  "\\trgaph108\\trleft-720\\cellx2500\\cellx5000\\cellx7500\\cellx10500", 4, "\\ql");
  QTextDocument doc;
  ASSERT_TRUE(readRtf(rtf, &doc).ok);
  const QList<testenv::PdfWord> words = printedWords(doc, "wide.pdf");
  const QImage drawn = drawnPage(scratch("wide.pdf"), 1);
  const auto find = [&](const QString& text, qreal top) {
    return std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == text && w.box.top() > top; });
  };
  qreal row = 0;
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const auto last = find(QStringLiteral("r%1c3").arg(r), row);
    ASSERT_NE(last, words.end());
    EXPECT_NEAR(last->box.right(), 72 + (10500 - 108) / 20.0, 1.2);   // in the right margin
    EXPECT_GT(inked(drawn, last->box), 0.05);        // and drawn there
    const auto first = find(QStringLiteral("Amount"), row);
    ASSERT_NE(first, words.end());
    EXPECT_NEAR(first->box.left(), 72 + (-720 + 108) / 20.0, 1.2);   // in the left margin
    EXPECT_GT(inked(drawn, first->box.adjusted(0, 0, 72 - first->box.right(), 0)), 0.05);
    EXPECT_EQ(std::next(first)->text, QStringLiteral("r%1c0").arg(r));
    row = last->box.bottom();
  }
  for (const auto& w : words) {
    EXPECT_GE(w.box.left(), 0) << w.text.toStdString();
    EXPECT_LE(w.box.right(), 612) << w.text.toStdString();
  }
  // Printed whole: every word once.
  const QString all = testenv::pdfPages(scratch("wide.pdf")).join(QLatin1Char('\n'));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(all.count(QStringLiteral("r%1c%2").arg(r).arg(c)), 1) << r << c;
}
