// The report engine against drawing straight onto the page recorder: a
// six-field contact report (a memo among the fields) laid out and recorded
// for many records, against the same texts and rules drawn at the same
// places on a page recorder, in interleaved rounds; and the memory a
// recorded page takes with a tenth of the records and with all of them.
// Targets: the engine at most 3 times its baseline; memory per page not
// growing with the page count (ratio at most 1.2).
//
//   bench_reports [records] [rounds]
#include "bench/BenchData.h"
#include "bench/DrawStraight.h"
#include "bench/Target.h"
#include "letters/Rpengine.h"
#include "platform/dbe/Alias.h"
#include "platform/ui/Application.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/ReportCanvas.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <malloc.h>

namespace {

namespace print = ui::print;

double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

rpform::layoutstruct entry(const char* name, int line, int start, int end, bool totals = false) {
  rpform::layoutstruct f;
  f.table = 0;
  f.fieldName = QString::fromLatin1(name);
  f.heading = QStringLiteral("<fieldname>");
  f.line = line;
  f.start = start;
  f.end = end;
  f.Totals = f.Averages = totals;
  return f;
}

struct Tables {
  std::unique_ptr<dbe::Cursor> contact, event, settings, database;
};

// Lays out `records` records (the contacts in turn, each with a memo of
// two to three lines) and gives the time spent in the engine.
double runEngine(print::PageRecorder& pages, rpform::reportstruct& def, Tables& t, int records) {
  print::ReportCanvas canvas(pages);
  rpform::ReportEngine engine(canvas, def);
  engine.initheader(QStringLiteral("Benchmark"), QStringLiteral("Database: FITNESS"), 5,
                    {QStringLiteral("For all records")}, QDateTime(QDate(2024, 3, 6), QTime(11, 0)));
  engine.reportinit(QStringLiteral("Arial"), 10, t.event.get(), t.contact.get(), t.settings.get(), t.database.get());
  engine.groupByContact = false;
  double ms = 0;
  auto t0 = bench::Clock::now();
  engine.begin();
  ms += bench::msSince(t0);
  t.contact->first();
  for (int n = 0; n < records; ++n) {
    if (!t.contact->next()) t.contact->first();
    t0 = bench::Clock::now();
    engine.printRecord(t.contact.get(), t.event.get(), engine.identityBlock);
    ms += bench::msSince(t0);
  }
  t0 = bench::Clock::now();
  engine.printtotal(t.contact.get());
  engine.finish();
  return ms + bench::msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/ombrex-bench-reports-XXXXXX"));
  bench::useWorkFolders(work.path());
  ui::Application app(argc, argv);
  if (!bench::useDeliveredConfig(argv[0])) return 1;
  const QString source = bench::sourceData(argv[0]);
  const QString folder = work.path() + QStringLiteral("/data");
  QString error;
  if (!datafolder::makeDataFolder(source, folder, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  Tables t{db.table(tables::kContact), db.table(tables::kEvent), db.table(tables::kSettings), db.table(tables::kDatabase)};
  for (auto* c : {t.contact.get(), t.event.get(), t.settings.get(), t.database.get()}) c->open();
  // Every contact gets a memo of two to three lines in its 7-inch column.
  std::mt19937 rng(3);
  t.contact->first();
  do {
    t.contact->edit();
    t.contact->fieldByName("Memo").setAsString(bench::memoText(rng, 150 + int(rng() % 120)));
    t.contact->post();
  } while (t.contact->next());

  rpform::reportstruct def;
  rpform::ResetReportDefinition(def);
  def.title = QStringLiteral("Benchmark");
  def.type = QStringLiteral("Contact");
  def.width = 75;
  const rpform::layoutstruct fields[] = {entry("FIRSTLAST", 1, 0, 25), entry("Company", 1, 26, 50),
                                         entry("Phone1", 1, 51, 70),   entry("CITYSTATEZIP", 2, 0, 40),
                                         entry("Num1", 2, 41, 55, true), entry("Memo", 3, 0, 70)};
  for (int n = 0; n < 6; ++n) def.fields[n + 1] = fields[n];
  def.count = 6;

  std::vector<double> ours, base;
  int pageCount = 0;
  for (int r = 0; r < rounds; ++r) {
    print::PageRecorder pages;
    ours.push_back(runEngine(pages, def, t, records));
    base.push_back(bench::drawStraight(pages));
    pageCount = pages.pageCount();
  }
  const double o = bench::median(ours), b = bench::median(base);
  std::printf("%d records, %d pages: engine %8.1f ms, straight drawing %8.1f ms\n", records, pageCount, o, b);
  bench::atMost("report engine against straight drawing", o / b, 3, "x");

  // Memory per recorded page, a tenth of the records against all of them.
  double perPage[2] = {0, 0};
  const int counts[2] = {std::max(1, records / 10), records};
  for (int k = 0; k < 2; ++k) {
    const double before = heapMb();
    print::PageRecorder pages;
    runEngine(pages, def, t, counts[k]);
    perPage[k] = (heapMb() - before) * 1024 / std::max(1, pages.pageCount());
    std::printf("%7d records, %5d pages: %.1f KB per page\n", counts[k], pages.pageCount(), perPage[k]);
  }
  const double growth = perPage[1] / std::max(1e-9, perPage[0]);
  bench::atMost("report memory per page, all records against a tenth", growth, 1.2);
  return bench::exitStatus();
}
