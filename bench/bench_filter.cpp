// The contact filter's row test on the large data folder: a count with three
// criteria (Company contains, Date1 on or after one month before today,
// Category matches A or B) against a walk of the same cursor that reads those
// fields untested. The target: the count costs at most twice the walk.
//
//   bench_filter [folder] [contacts] [events]
//
// Shares the data folders of bench_mainwindow (default /tmp/ombrex-bench-main).
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "core/Filterrec.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>

#include <cstdlib>

namespace {

double walk(dbe::Cursor& c, bool test, filterstruct& filter, int& passed) {
  const auto t0 = bench::Clock::now();
  passed = 0;
  if (test) {   // the filter window's count
    passed = filterrec::countPassing(filter, c).matches;
    return bench::msSince(t0);
  }
  std::size_t bytes = 0;
  for (c.first(); !c.eof(); c.next()) {
    bytes += c.fieldByName("Company").asString().size() + c.fieldByName("Category").asString().size();
    if (!c.fieldByName("Date1").isNull()) ++passed;
  }
  if (bytes == 1) std::printf(" ");  // keeps the reads
  return bench::msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv);
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  const QString& large = run.large;

  auto c = dbe::Session::instance().databaseAt(large.toStdString()).table(tables::kContact);
  c->open();
  c->setReadAhead(200);

  filterstruct filter;
  filter.lineCount = 3;
  auto& l = filter.criteria;
  l[0].field = QStringLiteral("COMPANY");
  l[0].condition = filterrec::kContains;
  l[0].value = QStringLiteral("Company 12");
  l[0].connector = 2;
  l[1].field = QStringLiteral("DATE1");
  l[1].condition = filterrec::kOnOrAfter;
  l[1].value = QStringLiteral("TODAY -1mo ");
  l[1].connector = 2;
  l[2].field = QStringLiteral("CATEGORY");
  l[2].condition = filterrec::kMatches;
  l[2].value = QStringLiteral("A or B");
  if (!filterrec::checkAndCompileFilter(filter)) return 1;
  filterrec::prepareapply(filter, *c, QDateTime::currentDateTime());
  filter.active = true;

  // The columns the three criteria read, every row in the cursor's order, by bare SQLite.
  bench::RawSql raw(c->database().tablePath(c->tableName()));
  const std::string bareSql = "SELECT Company, Date1, Category FROM data" + bench::walkOrder(*c);
  std::vector<double> plain, counted, bare;
  int passed = 0, read = 0;
  walk(*c, false, filter, read);  // warm-up
  for (int r = 0; r < 11; ++r) {   // interleaved: the machine's speed drifts; a count takes tens of ms
    const auto t0 = bench::Clock::now();
    raw.run(bareSql);
    bare.push_back(bench::msSince(t0));
    plain.push_back(walk(*c, false, filter, read));
    counted.push_back(walk(*c, true, filter, passed));
  }
  const double p = bench::median(plain), q = bench::median(counted), b = bench::median(bare);
  std::printf("rows: %lld, passed: %d\n", static_cast<long long>(c->recordCount()), passed);
  std::printf("bare SQLite reading the fields: %.1f ms; cursor walk reading them: %.1f ms; count with three criteria: "
              "%.1f ms (%.2fx the walk)\n",
              b, p, q, q / p);
  bench::atMost("filter count against bare SQLite", q / b, 2, "x");
  return bench::exitStatus();
}
