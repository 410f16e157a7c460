// The distance run on the large data folder: a run that writes nothing (the
// values are already there) against bare SQLite reading the same contacts
// with one LATLONG.DB point look-up per ZIP text. The target: the run costs
// at most three times the bare reads.
//
//   bench_distance [folder] [contacts] [events]
//
// Works in its own folder (default /tmp/ombrex-bench-distance, made with the
// main-window benchmark's generator; no events unless asked for), since the
// first run writes the distances into Num2.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "comms/distance.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

// The run's reads by bare SQLite: every contact's row id, ZIP and distance
// field in the cursor's order, and one LATLONG look-up per ZIP text (the run
// keeps what it found) by the run's rule, the ZIP itself or the one following
// it within 20; pending events let run as the wizard lets them, at most every
// few milliseconds. `places` reads LATLONG's rows: the contacts' connection
// with LATLONG attached ("c.data"), whose look-ups then stay in the walk's
// read transaction, or a connection of its own ("data"), each look-up a read
// transaction of its own as the table engine's are.
double walk(const std::string& sql, sqlite3* contacts, sqlite3* places, const char* table, int& found) {
  const auto t0 = bench::Clock::now();
  found = 0;
  sqlite3_stmt* rows = nullptr;
  sqlite3_stmt* look = nullptr;
  sqlite3_prepare_v2(contacts, sql.c_str(), -1, &rows, nullptr);
  sqlite3_prepare_v2(places,
                     ("SELECT Zip, XLong, YLat FROM " + std::string(table) + " WHERE Zip >= ? ORDER BY Zip LIMIT 1").c_str(),
                     -1, &look, nullptr);
  std::unordered_map<std::string, double> known;
  ui::PumpTimer pump;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(rows, 1);
    const std::string zip = text ? std::string(reinterpret_cast<const char*>(text)).substr(0, 5) : std::string();
    auto it = known.find(zip);
    if (it == known.end()) {
      sqlite3_bind_text(look, 1, zip.c_str(), -1, SQLITE_TRANSIENT);
      double place = -1;
      if (sqlite3_step(look) == SQLITE_ROW && std::abs(std::atoi(reinterpret_cast<const char*>(sqlite3_column_text(look, 0))) -
                                                       std::atoi(zip.c_str())) <= 20)
        place = sqlite3_column_double(look, 1) + sqlite3_column_double(look, 2);
      sqlite3_reset(look);
      it = known.emplace(zip, place).first;
    }
    if (it->second != -1 && sqlite3_column_type(rows, 2) != SQLITE_NULL) ++found;
    if (pump.due()) ui::processMessages();
  }
  sqlite3_finalize(rows);
  sqlite3_finalize(look);
  return bench::msSince(t0);
}

double run(dbe::Cursor& contacts, dbe::Cursor& latLong, const distance::RunOptions& options, int& count) {
  const auto t0 = bench::Clock::now();
  ui::PumpTimer pump;
  distance::ComputeDistances(contacts, latLong, options,
                             [&pump](int) {
                               if (pump.due()) ui::processMessages();
                               return true;
                             },
                             count);
  return bench::msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun folders(argc, argv, bench::defaultWork("distance").c_str());
  if (argc <= 3) folders.events = 0;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!folders.prepareFolders(argv[0])) return 1;

  dbe::Database& db = dbe::Session::instance().databaseAt(folders.large.toStdString());
  auto contacts = db.table(tables::kContact);
  contacts->open();
  auto latLong = db.table(tables::kLatLong);
  latLong->setReadOnly(true);
  latLong->open();

  distance::RunOptions options;
  options.numField = 2;
  if (!distance::getLatLong(*latLong, QStringLiteral("43215"), options.homeLatitude, options.homeLongitude)) {
    std::fprintf(stderr, "43215 is not in LATLONG.DB\n");
    return 1;
  }
  int count = 0, found = 0;
  std::printf("first run (writes the distances) ...\n");
  std::printf("  %.1f s\n", run(*contacts, *latLong, options, count) / 1000);

  bench::RawSql raw(db.tablePath(tables::kContact), db.tablePath(tables::kLatLong));
  bench::RawSql places(db.tablePath(tables::kLatLong));
  const std::string bareSql = "SELECT _rid, Zip, Num2 FROM data" + bench::walkOrder(*contacts);
  std::vector<double> bare, attached, again;
  for (int r = 0; r < 3; ++r) {   // interleaved: the machine's speed drifts
    bare.push_back(walk(bareSql, raw.db, places.db, "data", found));
    attached.push_back(walk(bareSql, raw.db, raw.db, "c.data", found));
    again.push_back(run(*contacts, *latLong, options, count));
  }
  const double b = bench::median(bare), b1 = bench::median(attached), a = bench::median(again);
  std::printf("contacts: %d, with a distance: %d\n", count, found);
  std::printf("bare SQLite, one look-up per ZIP, each its own read transaction: %.1f ms\n", b);
  std::printf("bare SQLite, the look-ups inside the walk's read transaction: %.1f ms\n", b1);
  std::printf("run writing nothing: %.1f ms (%.2fx the look-ups inside the walk's read transaction)\n", a, a / b1);
  bench::atMost("distance run writing nothing against SQLite", a / b, 3, "x");
  return bench::exitStatus();
}
