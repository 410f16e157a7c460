// Printing through recorded pages against drawing straight into a PDF: 1,000
// pages of 60 text lines in the text printer's font, recorded and replayed
// into a PDF file, against the same lines drawn on a QPdfWriter, in
// interleaved rounds; and the memory the recording takes.
//
//   bench_print [pages] [rounds]
#include "bench/Target.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 60;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Heap memory in use, in MB (freed memory the allocator keeps is not counted).
double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

QString lineText(int page, int line) {
  return QStringLiteral("%1  %2  Albright, Megan     FITNESS   555-0100  Keystone Print & Copy")
      .arg(page, 4, 10, QLatin1Char('0'))
      .arg(line, 2, 10, QLatin1Char('0'));
}

// The same lines as the text printer writes them, straight onto a QPdfWriter.
double direct(const QString& file, int pages, const QFont& font) {
  const auto t0 = Clock::now();
  QPdfWriter writer(file);
  writer.setResolution(1200);
  writer.setPageLayout(ui::print::defaultPageLayout());
  QPainter p(&writer);
  p.setFont(font);
  const QFontMetricsF m(p.font(), &writer);
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) writer.newPage();
    for (int line = 0; line < kLines; ++line)
      p.drawText(QPointF(0, line * m.lineSpacing() + m.ascent()), lineText(page, line));
  }
  p.end();
  return msSince(t0);
}

// Recorded by the text printer, then replayed into the PDF when it closes.
double recorded(const QString& file, int pages, const QFont& font, double* recordMb, double* recordMs) {
  const double before = heapMb();
  const auto t0 = Clock::now();
  ui::print::PrintChoice choice;
  choice.pdfPath = file;
  ui::print::TextPrinter printer(choice, font);
  const int perPage = int(printer.pages().paintRect().height() / printer.lineHeight());
  if (perPage < kLines) std::fprintf(stderr, "only %d lines fit a page\n", perPage);
  for (int page = 1; page <= pages; ++page)
    for (int line = 0; line < std::min(kLines, perPage); ++line) printer.writeLine(lineText(page, line));
  *recordMs = msSince(t0);
  *recordMb = heapMb() - before;
  printer.close();
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  QTemporaryDir dir;
  // Small enough that 60 lines fit the page, as in the grid printouts.
  const QFont font = ui::print::printerFont(QStringLiteral("Courier"), 9);

  std::vector<double> straight, replayed, recording, memory;
  for (int r = 0; r < rounds; ++r) {
    straight.push_back(direct(dir.filePath(QStringLiteral("direct.pdf")), pages, font));
    double mb = 0, ms = 0;
    replayed.push_back(recorded(dir.filePath(QStringLiteral("recorded.pdf")), pages, font, &mb, &ms));
    recording.push_back(ms);
    memory.push_back(mb);
    std::printf("round %d: direct %.0f ms, recorded and replayed %.0f ms (recording %.0f ms, %.1f MB)\n", r + 1,
                straight.back(), replayed.back(), ms, mb);
    std::fflush(stdout);
  }
  const double ratio = median(replayed) / median(straight);
  std::printf("\n%d pages of %d lines, median of %d rounds\n", pages, kLines, rounds);
  std::printf("straight onto QPdfWriter:     %8.0f ms\n", median(straight));
  std::printf("recorded, replayed into PDF:  %8.0f ms\n", median(replayed));
  std::printf("  of which recording:         %8.0f ms\n", median(recording));
  bench::atMost("text printer recorded and replayed against straight onto QPdfWriter", ratio, 1.5, "x");
  bench::atMost("memory of the text printer's recording", *std::max_element(memory.begin(), memory.end()), 50, " MB");
  std::printf("PDF sizes: direct %lld bytes, recorded %lld bytes\n",
              QFileInfo(dir.filePath(QStringLiteral("direct.pdf"))).size(),
              QFileInfo(dir.filePath(QStringLiteral("recorded.pdf"))).size());
  return bench::exitStatus();
}
