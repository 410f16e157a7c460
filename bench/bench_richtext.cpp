// Rich text: merging a one-page letter into 200 and into 2,000 copies (cost
// per copy), then writing the 2,000-letter document as RTF against Qt's HTML
// writer and reading it back against setHtml of that HTML, in the same run.
//
//   bench_richtext [rounds]
//
// Targets: RTF writing at most 1.5 times the HTML writer, reading at most 2
// times setHtml, and a copy of the 2,000 merge at most 1.5 times one of the 200.
#include "bench/Target.h"
#include "bench/Timing.h"
#include "platform/ui/Application.h"
#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/richtext/RtfReader.h"
#include "platform/ui/richtext/RtfWriter.h"
#include "platform/ui/richtext/TextMerge.h"

#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <vector>

using bench::Clock;
using bench::median;
using bench::msSince;
using namespace ui::richtext;

namespace {

// Builds the one-page form letter: a date, an address and a bold first name after "Dear", then six
// paragraphs that each hold a Company insert point and text with letters outside ASCII, so the RTF
// round trip below has to carry them.
void buildForm(QTextDocument* form) {
  QTextCursor c(form);
  QTextCharFormat plain;
  plain.setFontFamilies({QStringLiteral("Liberation Serif")});
  plain.setFontPointSize(12);
  // Set on the cursor before the first insert point, so the LongDate and MailAddr points are made
  // in the plain 12-point face.
  c.setCharFormat(plain);
  insertInsertPoint(c, 50, QStringLiteral("LongDate"));
  c.insertBlock();
  c.insertBlock();
  insertInsertPoint(c, 30, QStringLiteral("MailAddr"));
  c.insertBlock();
  c.insertBlock();
  c.insertText(QStringLiteral("Dear "), plain);
  QTextCharFormat bold = plain;
  bold.setFontWeight(QFont::Bold);
  // The cursor's format turns bold here only so that the FirstName insert point is bold; the comma
  // after it is given the plain format explicitly.
  c.setCharFormat(bold);
  insertInsertPoint(c, 13, QStringLiteral("FirstName"));
  c.insertText(QStringLiteral(","), plain);
  for (int p = 0; p < 6; ++p) {
    c.insertBlock();
    c.insertText(QStringLiteral("Allow us to introduce ourselves.  We help businesses like "), plain);
    insertInsertPoint(c, 21, QStringLiteral("Company"));
    c.insertText(QStringLiteral(" save time and money, and we would welcome the chance to show you how; "
                                "Straße, Łódź and café are on our list of visits this spring."),
                 plain);
  }
  c.insertBlock();
  c.insertText(QStringLiteral("Sincerely,"), plain);
}

// The merge's value callback: MailAddr gets a three-line address broken by CR LF, and any other
// insert point gets "Megan"; the int argument is ignored.
QString value(const QString& text, int) {
  if (text == QLatin1String("{{MailAddr}}")) return QStringLiteral("Megan Albright\r\n2661 Maple Ridge Dr\r\nColumbus, OH 43215");
  return QStringLiteral("Megan");
}

// Every copy is appended to the same `out`, so the document grows while it is timed; the 200 and
// 2,000 figures therefore show whether appending slows as the document gets longer.
double mergeMs(const QTextDocument& form, int copies, QTextDocument* out) {
  const auto t0 = Clock::now();
  for (int i = 0; i < copies; ++i) mergeAppend(form, out, value);
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  // Falls back to the offscreen platform only when none is set, so the benchmark runs without a
  // display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ui::Application app(argc, argv);
  QTextDocument form;
  buildForm(&form);
  std::vector<double> per200, per2000, rtfWrite, htmlWrite, rtfRead, htmlRead;
  for (int r = 0; r < rounds; ++r) {
    // Fresh documents each round, so every merge starts from an empty document.
    QTextDocument small, large;
    // Per-copy time: for example, 400 ms for 200 copies gives 2 ms.
    per200.push_back(mergeMs(form, 200, &small) / 200);
    per2000.push_back(mergeMs(form, 2000, &large) / 2000);
    auto t0 = Clock::now();
    const QByteArray rtf = writeRtf(large);
    rtfWrite.push_back(msSince(t0));
    t0 = Clock::now();
    const QString html = large.toHtml();
    htmlWrite.push_back(msSince(t0));
    QTextDocument back;
    t0 = Clock::now();
    readRtf(rtf, &back);
    rtfRead.push_back(msSince(t0));
    QTextDocument backHtml;
    t0 = Clock::now();
    backHtml.setHtml(html);
    htmlRead.push_back(msSince(t0));
    // Only the plain text is compared; the first round that differs exits with 1 before any target
    // is checked.
    if (back.toPlainText() != large.toPlainText()) {
      std::fprintf(stderr, "the document read back differs\n");
      return 1;
    }
  }
  const double m200 = median(per200), m2000 = median(per2000);
  const double w = median(rtfWrite), wh = median(htmlWrite), rd = median(rtfRead), rh = median(htmlRead);
  std::printf("merge per copy: 200 copies %.3f ms, 2000 copies %.3f ms\n", m200, m2000);
  std::printf("write 2000 letters: RTF %.1f ms, HTML %.1f ms\n", w, wh);
  std::printf("read 2000 letters: RTF %.1f ms, setHtml %.1f ms\n", rd, rh);
  // For example, 0.6 ms per copy at 2,000 against 0.5 ms at 200 gives 1.2, which is within 1.5.
  bench::atMost("merge per copy, 2000 copies against 200", m2000 / m200, 1.5, "x");
  bench::atMost("RTF writing against Qt's HTML writer", w / wh, 1.5, "x");
  bench::atMost("RTF reading against setHtml", rd / rh, 2, "x");
  return bench::exitStatus();
}
