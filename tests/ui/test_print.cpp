// The print layer: recorded pages as display lists, the print choice through
// the dialogs hook, replaying a page range in copies into a PDF, the text
// printer's lines and pages, failing jobs, and the window-image printer.
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"
#include "platform/ui/print/WindowImagePrinter.h"

#include "FullFolder.h"
#include "PlantedLink.h"
#include "PdfText.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ui::print;

namespace {

QString scratch(const char* name) { return QDir(testenv::scratchDir()).filePath(QLatin1String(name)); }

PrintChoice pdf(const QString& path, int from = 0, int to = 0, int copies = 1) {
  PrintChoice c;
  c.pdfPath = path;
  c.fromPage = from;
  c.toPage = to;
  c.copies = copies;
  return c;
}

// Pages with the single line "Page n".
void recordNumberedPages(PageRecorder& rec, int count) {
  for (int n = 1; n <= count; ++n) {
    if (n > 1) rec.newPage();
    rec.painter().drawText(QPointF(100, 200), QStringLiteral("Page %1").arg(n));
  }
  rec.finish();
}

QStringList trimmed(QStringList pages) {
  for (QString& p : pages) p = p.trimmed();
  return pages;
}

}  // namespace

TEST(PageRecorder, KeepsWhatWasDrawnAsDisplayLists) {
  PageRecorder rec(defaultPageLayout(), 300);
  QPainter& p = rec.painter();
  p.setFont(printerFont(QStringLiteral("Courier"), 10));
  p.drawText(QPointF(30, 40), QStringLiteral("Name"));
  p.setPen(QPen(Qt::black, 3));
  p.drawLine(QPointF(0, 50), QPointF(600, 50));
  p.setBrush(QColor(0xF0, 0xF0, 0xF0));
  p.drawRect(QRectF(10, 60, 200, 30));
  QImage picture(20, 10, QImage::Format_RGB32);
  picture.fill(Qt::red);
  p.drawImage(QRectF(300, 60, 40, 20), picture);
  p.drawEllipse(QRectF(400, 60, 50, 30));
  p.drawText(QPointF(500, 40), QStringLiteral("Title"));
  rec.newPage();
  p.translate(0, 100);   // kept across the page break, as on a printer
  p.drawText(QPointF(30, 40), QStringLiteral("Second"));
  rec.finish();

  ASSERT_EQ(rec.pageCount(), 2);
  const RecordedPage& one = rec.page(0);
  ASSERT_EQ(one.items.size(), 6);
  using K = PageItem::Kind;
  EXPECT_EQ(one.items[0].kind, K::Text);
  EXPECT_EQ(one.textOf(one.items[0]), QStringLiteral("Name"));
  EXPECT_EQ(one.placeOf(one.items[0]), QPointF(30, 40));
  EXPECT_EQ(QFontInfo(one.styleOf(one.items[0]).font).family(), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(one.items[1].kind, K::Line);
  EXPECT_EQ(one.styleOf(one.items[1]).pen.width(), 3);
  EXPECT_EQ(one.items[2].kind, K::Box);
  EXPECT_EQ(one.items[2].rect, QRectF(10, 60, 200, 30));
  EXPECT_EQ(one.styleOf(one.items[2]).brush.color(), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(one.items[3].kind, K::Image);
  EXPECT_EQ(one.imageOf(one.items[3]).size(), QSize(20, 10));
  EXPECT_EQ(one.items[4].kind, K::Path);
  EXPECT_EQ(one.pathOf(one.items[4]).boundingRect(), QRectF(400, 60, 50, 30));
  EXPECT_EQ(one.items[5].kind, K::Text);
  EXPECT_EQ(one.textOf(one.items[5]), QStringLiteral("Title"));
  // Each item gives back only what its kind holds.
  EXPECT_TRUE(one.textOf(one.items[1]).isEmpty());
  EXPECT_TRUE(one.pathOf(one.items[0]).isEmpty());
  EXPECT_TRUE(one.imageOf(one.items[4]).isNull());
  EXPECT_EQ(one.lines(), QStringList{QStringLiteral("NameTitle")});
  EXPECT_EQ(one.resolution, 300);

  const RecordedPage& two = rec.page(1);
  ASSERT_EQ(two.items.size(), 1);
  EXPECT_EQ(two.placeOf(two.items[0]), QPointF(30, 140));
  EXPECT_EQ(two.lines(), QStringList{QStringLiteral("Second")});
  // Letter with quarter-inch margins: 8 x 10.5 inches of printable area.
  EXPECT_EQ(rec.paintRect(), QRect(0, 0, 8 * 300, 1050 * 3));
}

TEST(PageRecorder, ReplaysPixelForPixelWhatWasDrawn) {
  constexpr int dpi = 150;
  const auto draw = [](QPainter& p) {
    p.setFont(printerFont(QStringLiteral("Arial"), 12));
    p.drawText(QPointF(20, 40), QStringLiteral("Plain text"));
    p.setFont(printerFont(QStringLiteral("Times New Roman"), 9));
    p.drawText(QPointF(20, 70), QStringLiteral("Ärger \u2013 %1").arg(QChar(0x263A)));
    p.setPen(QPen(Qt::blue, 2));
    p.drawLine(QPointF(10, 80), QPointF(300, 95));
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    p.drawRect(QRectF(10, 100, 120, 30));
    p.setPen(Qt::black);
    p.drawText(QPointF(14, 120), QStringLiteral("On a shaded cell"));
    QPainterPath curve;
    curve.addEllipse(QRectF(150, 100, 60, 40));
    p.drawPath(curve);
    const QPointF triangle[] = {{230, 140}, {260, 100}, {290, 140}};
    p.drawPolygon(triangle, 3);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.setPixelColor(2, 2, Qt::yellow);
    p.drawImage(QRectF(20, 150, 32, 24), picture);
    p.save();
    p.translate(100, 160);
    p.rotate(15);
    p.setClipRect(QRectF(0, 0, 80, 12));
    p.setOpacity(0.5);
    p.drawText(QPointF(0, 10), QStringLiteral("Clipped and turned"));
    p.restore();
    p.drawText(QPointF(20, 200), QStringLiteral("Last"));
  };
  const auto canvas = [] {
    QImage image(320, 220, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    return image;
  };
  QImage direct = canvas();
  {
    QPainter p(&direct);
    draw(p);
  }
  PageRecorder rec(defaultPageLayout(), dpi);
  draw(rec.painter());
  rec.finish();
  QImage replayed = canvas();
  {
    QPainter p(&replayed);
    rec.page(0).replay(p);
  }
  EXPECT_EQ(replayed, direct);
}

// Texts recorded without being laid out (the text printer's lines) take the
// painter's state as it is at each text, whatever was drawn between, replay
// as the painter's own texts do, and are measured when asked.
TEST(PageRecorder, TextsRecordedWithoutLayoutReplayAsThePaintersOwn) {
  constexpr int dpi = 150;
  // `direct`: every text through the painter; else through the recorder.
  const auto draw = [](PageRecorder* rec, QPainter& p) {
    const auto text = [&](QPointF at, const QString& t) { rec ? rec->drawText(at, t) : p.drawText(at, t); };
    p.setFont(printerFont(QStringLiteral("Courier"), 9));
    text(QPointF(20, 40), QStringLiteral("First line"));
    p.setPen(Qt::blue);
    text(QPointF(20, 60), QStringLiteral("Blue, then a box"));
    p.drawRect(QRectF(10, 70, 100, 20));
    p.setFont(printerFont(QStringLiteral("Times New Roman"), 12));
    text(QPointF(14, 85), QStringLiteral("\u00c4rger \u2013 in the box"));
    p.save();
    p.translate(150, 100);
    p.setClipRect(QRectF(0, 0, 60, 30));
    text(QPointF(0, 20), QStringLiteral("Clipped and moved"));
    p.restore();
    p.setPen(Qt::NoPen);
    text(QPointF(20, 150), QStringLiteral("Never seen"));
    p.setPen(Qt::black);
    text(QPointF(20, 170), QStringLiteral("Last"));
  };
  const auto replayed = [](const PageRecorder& rec) {
    QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    rec.page(0).replay(p);
    return image;
  };
  PageRecorder painted(defaultPageLayout(), dpi), recorded(defaultPageLayout(), dpi);
  draw(nullptr, painted.painter());
  draw(&recorded, recorded.painter());
  painted.finish();
  recorded.finish();
  EXPECT_EQ(recorded.page(0).lines(), painted.page(0).lines());
  EXPECT_EQ(recorded.page(0).items.size(), painted.page(0).items.size());
  EXPECT_EQ(replayed(recorded), replayed(painted));

  // The advance of texts recorded so is measured when asked for.
  PageRecorder a(defaultPageLayout(), dpi), b(defaultPageLayout(), dpi);
  for (PageRecorder* r : {&a, &b}) r->painter().setFont(printerFont(QStringLiteral("Arial"), 10));
  const PageRecorder::Mark ma = a.mark(), mb = b.mark();
  a.painter().drawText(QPointF(0, 20), QStringLiteral("Width of this"));
  b.drawText(QPointF(0, 20), QStringLiteral("Width of this"));
  EXPECT_GT(a.textAdvanceSince(ma), 0);
  EXPECT_NEAR(b.textAdvanceSince(mb), a.textAdvanceSince(ma), 0.01);
}

TEST(PrintChoice, IsAnsweredThroughTheDialogsHook) {
  const QString file = scratch("out.pdf");
  struct Case {
    QString answer;
    bool chosen;
    int from, to, copies;
  } cases[] = {
      {file, true, 0, 0, 1},
      {ui::print::testing::printAnswer(file, 2, 3, 2), true, 2, 3, 2},
      {QString(), false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    ui::testing::clearShownDialogs();
    ui::testing::setNextFileName(c.answer);
    PrintChoice choice;
    EXPECT_EQ(choosePrint(nullptr, choice, 5), c.chosen) << c.answer.toStdString();
    ASSERT_EQ(ui::testing::shownDialogs().size(), 1);
    EXPECT_EQ(ui::testing::shownDialogs()[0].kind, ui::testing::DialogKind::Print);
    if (!c.chosen) continue;
    EXPECT_EQ(choice.pdfPath, file);
    EXPECT_TRUE(choice.toPdf());
    EXPECT_EQ(choice.fromPage, c.from);
    EXPECT_EQ(choice.toPage, c.to);
    EXPECT_EQ(choice.copies, c.copies);
  }
}

TEST(PrintJob, ReplaysAPageRangeInCopiesIntoAPdf) {
  const QString file = scratch("range.pdf");
  PrintJob job(pdf(file, 2, 3, 2));
  EXPECT_EQ(job.pageLayout().pageSize().id(), QPageSize::Letter);
  PageRecorder rec(job.pageLayout(), job.resolution());
  recordNumberedPages(rec, 5);
  job.print(rec);
  EXPECT_EQ(trimmed(testenv::pdfPages(file)),
            (QStringList{"Page 2", "Page 3", "Page 2", "Page 3"}));
  EXPECT_EQ(ui::print::testing::lastChoice().copies, 2);
  EXPECT_EQ(ui::print::testing::lastPrinted().size(), 5);
}

TEST(PrintJob, RecordedAtOneResolutionPrintsAtAnother) {
  // The preview records at screen resolution; the PDF is at 1200 dpi.
  const QString file = scratch("scaled.pdf");
  PrintJob job(pdf(file));
  PageRecorder rec(job.pageLayout(), 96);
  rec.painter().setFont(printerFont(QStringLiteral("Courier"), 12));
  rec.painter().drawText(QPointF(0, 50), QStringLiteral("Scaled text"));
  rec.finish();
  job.print(rec);
  EXPECT_EQ(trimmed(testenv::pdfPages(file)), QStringList{"Scaled text"});
}

// A PDF's sheets are the paper, orientation and margins of the pages given,
// whatever the job's own page: text drawn at a page's printable corner lands
// at its margins on its paper, at its size.
TEST(PrintJob, EachSheetIsOfThePaperItsPageWasLaidOutFor) {
  struct Case {
    const char* name;
    QPageLayout layout;
    QSizeF paper;   // points
  } cases[] = {
      {"A4, inch margins", QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(72, 72, 72, 72)),
       {595, 842}},
      {"Legal across", QPageLayout(QPageSize(QPageSize::Legal), QPageLayout::Landscape, QMarginsF(36, 54, 36, 54)),
       {1008, 612}},
      {"the job's own", defaultPageLayout(), {612, 792}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = scratch("paper.pdf");
    PrintJob job(pdf(file));
    PageRecorder rec(c.layout, job.resolution());
    QPainter& p = rec.painter();
    p.setFont(printerFont(QStringLiteral("Times New Roman"), 12));
    const qreal ascent = QFontMetricsF(p.font(), rec.device()).ascent();
    p.drawText(QPointF(0, ascent), QStringLiteral("Corner"));
    rec.newPage();
    p.drawText(QPointF(0, ascent), QStringLiteral("Second"));
    rec.finish();
    EXPECT_EQ(rec.page(1).layout, c.layout);
    job.print(rec);
    const QMarginsF margins = c.layout.margins(QPageLayout::Point);
    testenv::expectPrintedPages(file, {c.paper, margins, 7, true, 12, QStringLiteral("LiberationSerif")}, c.name);
    const QList<testenv::PdfWord> words = testenv::pdfWords(file);
    ASSERT_EQ(words.size(), 2);
    for (const testenv::PdfWord& w : words) {
      EXPECT_NEAR(w.box.left(), margins.left(), 1) << w.text.toStdString();
      EXPECT_NEAR(w.box.top(), margins.top(), 2) << w.text.toStdString();
    }
  }
}

// A printer is asked for the paper a page was laid out for only when it has
// it (either way round) or takes any size; otherwise the user is asked.
TEST(PrintJob, APrinterTakesThePaperOfItsSizesEitherWayRound) {
  const QPageSize a4(QPageSize::A4), letter(QPageSize::Letter), legal(QPageSize::Legal);
  const QPageSize letterAcross(QSizeF(792, 612), QPageSize::Point, QString(), QPageSize::ExactMatch);
  struct Case {
    QList<QPageSize> sizes;
    bool anySize;
    QPageSize wanted;
    bool taken;
  } cases[] = {
      {{letter, legal}, false, a4, false},
      {{letter, a4}, false, a4, true},
      {{letter, legal}, true, a4, true},
      {{}, false, a4, true},
      {{letter}, false, letterAcross, true},
      {{letterAcross}, false, letter, true},
      {{legal}, false, letter, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printerTakesPaper(c.sizes, c.anySize, c.wanted), c.taken)
        << c.wanted.name().toStdString() << " of " << c.sizes.size() << " sizes";
}

TEST(PrintJob, FailuresAreTypedErrorsAndEndTheJob) {
  PageRecorder rec;
  recordNumberedPages(rec, 3);
  // A file that cannot be written: the job cannot start.
  PrintJob nowhere(pdf(scratch("no-such-folder/out.pdf")));
  EXPECT_THROW(nowhere.print(rec), PrintError);
  // A page range outside the printout prints nothing and says so.
  PrintJob beyond(pdf(scratch("beyond.pdf"), 4, 6));
  EXPECT_THROW(beyond.print(rec), PrintError);
  EXPECT_FALSE(QFileInfo::exists(scratch("beyond.pdf")));
  // A job that stops at the second sheet leaves no half-written PDF.
  const QString file = scratch("stopped.pdf");
  ui::print::testing::failAtSheet(2);
  PrintJob stopped(pdf(file));
  try {
    stopped.print(rec);
    ADD_FAILURE() << "no error";
  } catch (const PrintError& e) {
    EXPECT_STREQ(e.what(), "Printing stopped at page 2 of 3.");
  }
  ui::print::testing::failAtSheet(0);
  EXPECT_FALSE(QFileInfo::exists(file));
  // A printer that is not installed.
  PrintChoice printer;
  printer.printerName = QStringLiteral("No such printer");
  EXPECT_THROW(PrintJob{printer}, PrintError);
}

// A PDF printed into a shared folder: a link another user put at the chosen
// name is replaced by the PDF, never written through; the user's own link
// is printed through.
TEST(PrintJob, APdfReplacesALinkAnotherUserPutAtItsName) {
  PageRecorder rec;
  recordNumberedPages(rec, 1);
  const QString path = scratch("report.pdf");
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const testenv::PlantedLink link(path, c.to, c.owner);
    ASSERT_TRUE(link.ok()) << link.what();
    SCOPED_TRACE(link.what());
    PrintJob(pdf(path)).print(rec);
    EXPECT_TRUE(link.saveWentRight());
    EXPECT_EQ(trimmed(testenv::pdfPages(path)), QStringList{"Page 1"});
  }
}

// A PDF takes its name only once written whole: on a full disk, or where the
// name is no regular file, the job says why, and a file of that name stays.
TEST(PrintJob, APdfThatCannotBeWrittenWholeSaysWhyAndLeavesWhatWasThere) {
  PageRecorder rec;
  recordNumberedPages(rec, 3);
  const auto failure = [&](const QString& path) -> std::string {
    try {
      PrintJob(pdf(path)).print(rec);
    } catch (const PrintError& e) {
      return e.what();
    }
    return "no error";
  };
  const QString pipe = scratch("pipe.pdf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_EQ(failure(pipe), "Printing could not start: " + pipe.toStdString() + " is not a regular file.");
  ASSERT_TRUE(QFile::remove(pipe));

  // Written whole over an existing file, with nothing left beside it.
  const QString over = scratch("over.pdf");
  QFile old(over);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  PrintJob(pdf(over)).print(rec);
  EXPECT_EQ(trimmed(testenv::pdfPages(over)), (QStringList{"Page 1", "Page 2", "Page 3"}));
  EXPECT_EQ(QDir(testenv::scratchDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"over.pdf"});

  testenv::FullFolder full(QStringLiteral("report.pdf"));
  SKIP_WITHOUT_FULL_FOLDER(full);
  for (const char* name : {"report.pdf", "new.pdf"}) {
    EXPECT_EQ(failure(full.file(QLatin1String(name))),
              "The file " + full.file(QLatin1String(name)).toStdString() + " could not be written: No space left on device.");
  }
  EXPECT_EQ(full.entries(), QStringList{"report.pdf"});
  QFile kept(full.file(QStringLiteral("report.pdf")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("report.pdf"));
}

// The disk takes part of the PDF and then fills: the job names the full
// disk, and the earlier file of that name stays with nothing beside it.
TEST(PrintJob, APdfTheDiskCutsShortNamesTheFullDisk) {
  PageRecorder rec;
  recordNumberedPages(rec, 40);
  testenv::FullFolder disk(QStringLiteral("report.pdf"), 8 * 1024);
  SKIP_WITHOUT_FULL_FOLDER(disk);
  const QString path = disk.file(QStringLiteral("report.pdf"));
  try {
    PrintJob(pdf(path)).print(rec);
    ADD_FAILURE() << "no error";
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()), "The file " + path.toStdString() + " could not be written: No space left on device.");
  }
  EXPECT_EQ(disk.entries(), QStringList{"report.pdf"});
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("report.pdf"));
}

// A long printout to a PDF on a full disk stops at its first failed write
// instead of rendering every page into a file that takes no more bytes: a
// trip set at its last sheet is never reached.
TEST(PrintJob, ALongPrintoutStopsAtItsFirstFailedWrite) {
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  constexpr int kPages = 400;
  PageRecorder rec;
  recordNumberedPages(rec, kPages);
  const QString file = full.file(QStringLiteral("long.pdf"));
  ui::print::testing::failAtSheet(kPages);
  std::string said = "no error";
  try {
    PrintJob(pdf(file)).print(rec);
  } catch (const PrintError& e) {
    said = e.what();
  }
  ui::print::testing::failAtSheet(0);
  EXPECT_EQ(said, "The file " + file.toStdString() + " could not be written: No space left on device.");
  EXPECT_TRUE(full.entries().isEmpty());
}

TEST(TextPrinter, WritesOneLinePerWriteAndBreaksFullPages) {
  const QString file = scratch("lines.pdf");
  const QFont font = printerFont(QStringLiteral("Courier"), 10);
  EXPECT_TRUE(QFontInfo(font).fixedPitch());
  TextPrinter printer(pdf(file), font);
  const qreal height = printer.pages().paintRect().height();
  const int perPage = int(height / printer.lineHeight());
  ASSERT_GT(perPage, 20);
  QStringList written;
  const QString wide = QString(400, QLatin1Char('W'));   // far wider than the page: not wrapped
  for (int i = 1; i <= perPage + 3; ++i) {
    const QString line = i == 2 ? wide : QStringLiteral("Line %1").arg(i);
    written.append(line);
    printer.writeLine(line);
  }
  printer.close();

  const PageRecorder& pages = printer.pages();
  ASSERT_EQ(pages.pageCount(), 2);
  EXPECT_EQ(pages.page(0).lines() + pages.page(1).lines(), written);
  EXPECT_EQ(pages.page(0).lines().size(), perPage);
  // Each page starts at its top; lines follow at the font's line spacing.
  const QFontMetricsF metrics(font, pages.device());
  const RecordedPage& two = pages.page(1);
  EXPECT_NEAR(two.placeOf(two.items[0]).y(), metrics.ascent(), 0.01);
  EXPECT_NEAR(two.placeOf(two.items[1]).y() - two.placeOf(two.items[0]).y(), metrics.lineSpacing(), 0.01);
  const QStringList pdfText = testenv::pdfPages(file);
  ASSERT_EQ(pdfText.size(), 2);
  EXPECT_TRUE(pdfText[1].contains(QStringLiteral("Line %1").arg(perPage + 3)));
}

TEST(WindowImagePrinter, PrintsTheWhitenedWindowOnOnePage) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("Legend"), &window);
  label->setAutoFillBackground(true);
  layout->addWidget(label);
  window.resize(300, 200);
  window.show();
  QList<bool> whitened;
  auto whiten = [&](bool white) {
    whitened.append(white);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, white ? Qt::white : Qt::darkGray);
    label->setPalette(p);
  };
  whiten(false);
  whitened.clear();

  // Cancelled: nothing turns white and nothing is printed.
  ui::testing::setNextFileName(QString());
  EXPECT_FALSE(printWindowImage(&window, whiten, 50));
  EXPECT_TRUE(whitened.isEmpty());
  EXPECT_EQ(ui::print::testing::printJobs(), 0);

  const QString file = scratch("window.pdf");
  ui::testing::setNextFileName(file);
  EXPECT_TRUE(printWindowImage(&window, whiten, 50));
  EXPECT_EQ(whitened, QList<bool>{true});
  ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
  const RecordedPage& page = ui::print::testing::lastPrinted()[0];
  ASSERT_EQ(page.items.size(), 1);
  ASSERT_EQ(page.items[0].kind, PageItem::Kind::Image);
  const QImage& image = page.imageOf(page.items[0]);
  EXPECT_EQ(image.size(), window.grab().size());
  EXPECT_EQ(image.pixelColor(label->geometry().center()), QColor(Qt::white));
  // Scaled onto the page's width, keeping its proportions.
  EXPECT_NEAR(page.items[0].rect.width() / page.items[0].rect.height(), 300.0 / 200.0, 0.01);
  EXPECT_EQ(testenv::pdfImagePages(file), QList<int>{1});
  EXPECT_TRUE(QTest::qWaitFor([&] { return whitened.size() == 2; }, 2000));
  EXPECT_EQ(whitened, (QList<bool>{true, false}));

  // A job that fails says so in an error box; the colours still come back.
  whitened.clear();
  ui::testing::setNextFileName(scratch("missing/window.pdf"));
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_TRUE(printWindowImage(&window, whiten, 50));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].icon, ui::Icon::Error);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QStringLiteral("cannot be written")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return whitened.size() == 2; }, 2000));
}
