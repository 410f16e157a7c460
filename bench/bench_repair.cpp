// Rebuild of a large event table by the repair program (the Rebuild button's
// whole operation: check, rebuild, the five event indexes made anew) against
// a bare SQLite copy of its rows into a new file whose indexes are made from
// the copied rows.
//
//   bench_repair [large folder] [work folder]
//
// The large folder is the main-window benchmark's (default
// /tmp/ombrex-bench-main/large, made by bench_mainwindow with 1,000,000
// generated events); its EVENT.DB is copied into the work folder (default
// /tmp/ombrex-bench-repair) for every round, so it is never changed.
#include "BenchRepairRun.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "platform/dbe/Session.h"
#include "repair/Repair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

bool exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
  sqlite3_free(err);
  return false;
}

// The rows' table and its indexes by SQLite alone, into a new file at the
// settings the rebuild writes its new file with (no journal kept on disk, no
// sync until the file is whole, then one sync of the file). With `buildIndexes`
// the rows are copied into the bare table and every index is then made from
// them with one sort, as a rebuild must make them (the old file's indexes are
// what it cannot trust); without it the indexes are made first, and SQLite
// copies the old file's index b-trees as they are along with the rows.
bool bareCopy(const QString& source, const QString& target, bool buildIndexes) {
  QFile::remove(target);
  sqlite3* db = nullptr;
  if (sqlite3_open(target.toUtf8().constData(), &db) != SQLITE_OK) return false;
  std::vector<std::string> table, indexes;
  {
    sqlite3* src = nullptr;
    sqlite3_open_v2(source.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(src, "SELECT type = 'index', sql FROM sqlite_master WHERE tbl_name = 'data' AND sql IS NOT NULL",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      (sqlite3_column_int(st, 0) ? indexes : table).emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(src);
  }
  bool ok = exec(db, "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF") &&
            exec(db, "ATTACH DATABASE '" + source.toStdString() + "' AS src") && exec(db, "BEGIN");
  for (const std::string& sql : table) ok = ok && exec(db, sql);
  if (!buildIndexes)
    for (const std::string& sql : indexes) ok = ok && exec(db, sql);
  ok = ok && exec(db, "INSERT INTO main.data SELECT * FROM src.data");
  if (buildIndexes)
    for (const std::string& sql : indexes) ok = ok && exec(db, sql);
  ok = ok && exec(db, "COMMIT");
  sqlite3_close(db);
  // The rebuild syncs its new file before putting it in place.
  const int fd = ::open(target.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
  ok = ok && fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

using bench::SilentRun;

}  // namespace

int main(int argc, char** argv) {
  const QString large = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromStdString(bench::defaultWork("main") + "/large");
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString::fromStdString(bench::defaultWork("repair"));
  const auto app = bench::startRepairBench(argc, argv, work);

  const QString source = large + QStringLiteral("/EVENT.DB");
  if (!QFileInfo::exists(source)) {
    std::fprintf(stderr, "%s not found: run bench_mainwindow first to make the large folder\n", qPrintable(source));
    return 1;
  }
  const QString data = work + QStringLiteral("/data");
  QDir(data).removeRecursively();
  QDir().mkpath(data);
  const QString table = data + QStringLiteral("/EVENT.DB");
  const QString bare = work + QStringLiteral("/bare.db");

  constexpr int kRounds = 3;
  std::vector<double> ours, sqlite, copied;
  for (int r = 0; r < kRounds; ++r) {   // interleaved: the machine's speed drifts
    auto t0 = Clock::now();
    if (!bareCopy(source, bare, true)) return 1;
    sqlite.push_back(msSince(t0));
    t0 = Clock::now();
    if (!bareCopy(source, bare, false)) return 1;
    copied.push_back(msSince(t0));

    QDir(data + QStringLiteral("/REPAIR")).removeRecursively();
    QFile::remove(table);
    QFile::copy(source, table);
    SilentRun run;
    repair::ChosenTable chosen;
    chosen.name = QStringLiteral("EVENT.DB");
    chosen.path = table;
    chosen.allSize = QString::number(QFileInfo(table).size());
    t0 = Clock::now();
    repair::RebuildOneDatabase(run, chosen);
    ours.push_back(msSince(t0));
    if (run.status() != QStringLiteral("Rebuild was successful.")) {
      std::fprintf(stderr, "rebuild: %s\n", qPrintable(run.status()));
      return 1;
    }
    std::printf("round %d: bare copy making the indexes %.0f ms, copying them %.0f ms; rebuild %.0f ms (", r + 1,
                sqlite.back(), copied.back(), ours.back());
    auto last = t0;
    for (const auto& [step, name] : {std::pair{10, "rows listed"}, {70, "values checked and rows copied"},
                                     {85, "indexes made"}, {95, "new file checked"}, {100, "in place"}}) {
      const auto it = run.reached.find(step);
      if (it == run.reached.end()) continue;
      std::printf("%s %.0f ms%s", name, std::chrono::duration<double, std::milli>(it->second - last).count(),
                  step == 100 ? "" : ", ");
      last = it->second;
    }
    std::printf("; index check %.0f ms)\n", std::chrono::duration<double, std::milli>(Clock::now() - last).count() -
                                                  (msSince(t0) - ours.back()));
  }
  const double s = median(sqlite), c = median(copied), o = median(ours);
  std::printf("rebuild of EVENT.DB: bare SQLite copy making the indexes %.0f ms, repair rebuild %.0f ms\n", s, o);
  std::printf("beside it: the bare copy taking the old index b-trees as they are %.0f ms, rebuild %.2fx that\n", c,
              o / c);
  bench::atMost("rebuild against the bare copy", o / s, 3, "x");
  return bench::exitStatus();
}
