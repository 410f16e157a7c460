// The main window on a large data folder against the delivered one: how long
// it takes to open and show the first contact, and to move to the next
// contact with its events (the Events page shown, so the grid follows).
//
//   bench_mainwindow [folder] [contacts] [events]
//
// Works in `folder` (default /tmp/ombrex-bench-main): `small` is the data
// folder of the delivered rows, `large` the same with `contacts` more
// contacts (default 100,000, half in each sample logical database) and
// `events` more events (default 1,000,000, spread evenly over them). Both are
// made on the first run and reused while their row counts match. The program
// and configuration folders are kept inside `folder` too, so the user's
// settings are never touched. Then Edit > Mark all contacts on the large
// folder's two logical databases (every row changed) against bare SQLite
// making the same changes (Marked, DateChanged, TimeChanged of every row of
// the logical database, in the cursor's order, in the commits a bulk writer
// of the engine makes); a plain walk of the cursor is printed beside it. The delivered rows are looked for in
// $OMBREX_SOURCE_DIR/data, else in the data folder of a parent of this
// program's folder.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "contacts/Mainmenu.h"
#include "core/Globals.h"
#include "setup/Logutil.h"
#include "core/DataFolder.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;
using bench::prepare;
using bench::rows;
using bench::sourceData;

struct Figures {
  std::vector<double> open;   // window made, shown, first contact painted
  std::vector<double> next;   // one step to the next contact, painted
};

void measure(const QString& folder, Figures& f, int steps) {
  dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
  const auto t0 = Clock::now();
  auto* w = new TfrmMain;
  w->show();
  QCoreApplication::processEvents();
  f.open.push_back(msSince(t0));
  if (!w->tblContact || !w->tblContact->isOpen() || w->tblContact->isEmpty()) {
    std::fprintf(stderr, "no contact shown on %s\n", qPrintable(folder));
    std::exit(1);
  }
  std::vector<double> step;
  for (int i = 0; i < steps; ++i) {
    const auto t = Clock::now();
    if (!w->tblContact->next()) w->tblContact->first();
    QCoreApplication::processEvents();
    step.push_back(msSince(t));
  }
  f.next.push_back(median(step));
  delete w;
}

// Mark all on both logical databases of `folder`, every row changed, against
// bare SQLite changing the same rows back in the same commits, and a plain
// walk of the same cursor; milliseconds summed over both.
void measureMarkAll(const QString& folder, double& walkMs, double& markMs, double& bareMs) {
  dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
  auto* w = new TfrmMain;
  w->show();
  QCoreApplication::processEvents();
  walkMs = markMs = bareMs = 0;
  for (const char* db : {"FITNESS", "LEADS"}) {
    logutil::LeaveDatabase(globals::CurrentDB);
    globals::CurrentDB = QLatin1String(db);
    logutil::EnterDatabase(globals::CurrentDB);
    w->switchDatabase(globals::CurrentDB);
    dbe::Cursor& c = *w->tblContact;
    ui::testing::setNextAnswer(ui::IdYes);
    mainmenu::MarkAll(*w, false);   // so that marking changes every row
    {
      const auto t = Clock::now();
      mainutil::ControlsOff off(c);
      long marked = 0;
      for (c.first(); !c.eof(); c.next()) marked += c.fieldByName("Marked").asBoolean();
      walkMs += msSince(t);
      if (marked) std::fprintf(stderr, "%ld rows still marked\n", marked);
    }
    auto t = Clock::now();
    ui::testing::setNextAnswer(ui::IdYes);
    mainmenu::MarkAll(*w, true);
    markMs += msSince(t);

    // Bare: the rows of the database in the cursor's order, each marked row
    // unmarked and stamped, as Mark all does.
    bench::RawSql raw(c.database().tablePath(c.tableName()));
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    const std::string order = bench::walkOrder(c);
    sqlite3_prepare_v2(raw.db, ("SELECT _rid, Marked FROM data WHERE DB = ? COLLATE NOCASE" + order).c_str(), -1, &read,
                       nullptr);
    sqlite3_prepare_v2(raw.db, "UPDATE data SET Marked = ?, DateChanged = ?, TimeChanged = ? WHERE _rid = ?", -1, &write,
                       nullptr);
    t = Clock::now();
    {
      bench::BareTransactions txn(raw.db, true);
      sqlite3_bind_text(read, 1, db, -1, SQLITE_STATIC);
      long changed = 0;
      while (sqlite3_step(read) == SQLITE_ROW) {
        if (sqlite3_column_int(read, 1) == 0) continue;
        const QDateTime now = QDateTime::currentDateTime();
        sqlite3_bind_int(write, 1, 0);
        sqlite3_bind_int64(write, 2, now.date().toJulianDay() - QDate(1899, 12, 30).toJulianDay());
        sqlite3_bind_int64(write, 3, now.time().msecsSinceStartOfDay());
        sqlite3_bind_int64(write, 4, sqlite3_column_int64(read, 0));
        sqlite3_step(write);
        sqlite3_reset(write);
        ++changed;
        txn.row();
      }
      sqlite3_reset(read);
      txn.commit();
      if (changed == 0) std::fprintf(stderr, "bare: no marked row in %s\n", db);
    }
    bareMs += msSince(t);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    c.refresh();
  }
  delete w;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv);
  ui::Application app(argc, argv);
  if (!run.prepareFolders(argv[0])) return 1;
  const QString &work = run.work, &small = run.small, &large = run.large;

  // The Events page is current and no exit dialog is asked for.
  QFile ini(work + QStringLiteral("/home/obwin97.ini"));
  if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
    ini.write("[Exit]\nAlways=0\nNever=1\n[Main]\nPageIndex=9\n");
  ini.close();
  // A box would wait for a person: none is expected, answer any with OK.
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

  std::printf("small: %lld contacts, %lld events; large: %lld contacts, %lld events\n",
              static_cast<long long>(rows(small, tables::kContact)), static_cast<long long>(rows(small, tables::kEvent)),
              static_cast<long long>(rows(large, tables::kContact)), static_cast<long long>(rows(large, tables::kEvent)));
  constexpr int kRounds = 7;
  constexpr int kSteps = 60;
  Figures s, l;
  measure(small, s, 5);   // warm-up
  measure(large, l, 5);
  s = {};
  l = {};
  for (int r = 0; r < kRounds; ++r) {   // interleaved: the machine's speed drifts
    measure(small, s, kSteps);
    measure(large, l, kSteps);
  }
  const double so = median(s.open), lo = median(l.open), sn = median(s.next), ln = median(l.next);
  std::printf("open and show the first contact: delivered %.1f ms, large %.1f ms\n", so, lo);
  std::printf("next contact with its events:    delivered %.2f ms, large %.2f ms\n", sn, ln);
  bench::atMost("main window opening, large against delivered", lo / so, 2, "x");
  bench::atMost("main window next contact, large against delivered", ln / sn, 2, "x");

  double walk = 0, mark = 0, bare = 0;
  measureMarkAll(large, walk, mark, bare);
  std::printf("mark all contacts (large):       mark all %.0f ms, bare SQLite in the same commits %.0f ms, walk %.0f ms\n",
              mark, bare, walk);
  bench::atMost("mark all against bare SQLite making the same changes in the same commits", mark / bare, 3, "x");
  return bench::exitStatus();
}
