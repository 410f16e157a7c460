// The charts' walks on the large data folder, each against bare SQLite on
// the same table files:
//   - one refresh of a period page in scope 1 (all events), against a loop
//     reading the same columns of the same rows;
//   - the same page in scope 2 (the current database's contacts) and for a
//     named database, against that loop plus a loop over the chosen contacts;
//   - the date chart's walk over all contacts, against a loop reading the
//     same rows in the same order.
// Targets: at no less than a third of the baseline's rate.
//
//   bench_charts [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-charts by default (100,000 contacts, 1,000,000
// events, the main-window benchmark's generator).
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "bench/RawSql.h"
#include "charts/ChartCommon.h"
#include "charts/Cntgraph.h"
#include "charts/Evgraph.h"
#include "charts/Periods.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
using Raw = bench::RawSql;

using bench::measure;
using bench::Pair;

// As the windows step: pending events every 500 events; the contact walks as
// the date chart steps (charts::PacedStep).
bool eventStep(int64_t rows) {
  if (rows % 500 == 1) ui::processMessages();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv, bench::defaultWork("charts").c_str());
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  dbe::Database& db = dbe::Session::instance().databaseAt(run.large.toStdString());
  Raw raw(db.tablePath(tables::kEvent), db.tablePath(tables::kContact));
  // The charts run beside the main window, whose cursors keep both tables
  // open: the chart's own cursors share those tables' connections (and their
  // page caches) instead of opening them anew for every refresh.
  auto mainContacts = db.table(tables::kContact);
  mainContacts->open();
  auto mainEvents = db.table(tables::kEvent);
  mainEvents->open();

  const QDate anchor = utility::dateOfDay(44500);   // inside the generated events' dates
  const periods::Bars quarters = periods::MakeBars(periods::Quarter, anchor);
  const std::string eventColumns = "SELECT EventDate, Type, Completed, Recno FROM data ORDER BY EventDate, EventTime";
  auto report = [&](const char* what, const Pair& p, int64_t rows) {
    std::printf("%-34s %9lld rows  sqlite %8.1f ms, charts %8.1f ms\n", what, static_cast<long long>(rows), p.base,
                p.ours);
    bench::atMost(std::string(what) + " against SQLite", p.ours / p.base, 3, "x");
  };

  {
    evgraph::Selection s;
    s.scope = evgraph::scAll;
    s.today = anchor;
    int64_t rows = 0;
    int counted = 0;
    const Pair p = measure([&] { rows = raw.run(eventColumns); },
                           [&] { counted = evgraph::CountPeriods(db, s, quarters, eventStep).total; });
    report("period page, all databases", p, rows);
    std::printf("  (%d events in the 18 quarters)\n", counted);
  }
  for (int scope : {int(evgraph::scFiltered), int(evgraph::scFirstNamed)}) {
    // The current database with a filter that passes every contact, or one database by name.
    const charts::RowTest filter =
        scope == evgraph::scFiltered ? charts::RowTest([](const dbe::RowView&) { return true; }) : nullptr;
    evgraph::Selection s;
    s.scope = scope;
    s.today = anchor;
    int64_t rows = 0;
    int counted = 0;
    const Pair p = measure(
        [&] {
          rows = raw.run(eventColumns);
          rows += raw.run("SELECT Recno FROM c.data WHERE DB = ?", {"LEADS"});
        },
        [&] {
          const charts::RecnoSet keys = charts::ContactKeys(db, QStringLiteral("LEADS"), filter);
          s.contacts = &keys;
          counted = evgraph::CountPeriods(db, s, quarters, eventStep).total;
        });
    report(scope == evgraph::scFiltered ? "period page, current database" : "period page, named database", p, rows);
    std::printf("  (%d events in the 18 quarters)\n", counted);
  }
  {
    const periods::Bars months = periods::MakeBars(periods::Month, anchor);
    int64_t rows = 0;
    int charted = 0;
    // The walk needs the one date field, in key order (the primary index).
    const Pair p = measure([&] { rows = raw.run("SELECT Date1 FROM c.data INDEXED BY pk ORDER BY Recno"); },
                           [&] {
                             auto contacts = charts::OpenContacts(db, QString(), nullptr);
                             const cntgraph::Counts c =
                                 cntgraph::CountPeriods(*contacts, 2, months, charts::PacedStep(nullptr));
                             charted = c.charted + c.blank + c.past + c.future;
                           },
                           11);   // a short walk: more rounds, so that one slow round does not decide
    std::printf("date chart, all contacts %9lld rows  sqlite %8.1f ms, charts %8.1f ms (%d contacts walked)\n",
                static_cast<long long>(rows), p.base, p.ours, charted);
    bench::atMost("date chart against SQLite", p.ours / p.base, 2, "x");
  }
  return bench::exitStatus();
}
