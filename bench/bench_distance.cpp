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
#include <string>
#include <unordered_map>

namespace {

// The run's reads by bare SQLite: every contact's row id, ZIP and distance
// field in the cursor's order, and one LATLONG look-up per ZIP text (the run
// keeps what it found), pending events let run once per contact.
double walk(const std::string& sql, bench::RawSql& raw, int& found) {
  const auto t0 = bench::Clock::now();
  found = 0;
  sqlite3_stmt* rows = nullptr;
  sqlite3_stmt* look = nullptr;
  sqlite3_prepare_v2(raw.db, sql.c_str(), -1, &rows, nullptr);
  sqlite3_prepare_v2(raw.db, "SELECT XLong, YLat FROM c.data WHERE Zip = ?", -1, &look, nullptr);
  std::unordered_map<std::string, double> known;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(rows, 1);
    const std::string zip = text ? std::string(reinterpret_cast<const char*>(text)).substr(0, 5) : std::string();
    auto it = known.find(zip);
    if (it == known.end()) {
      sqlite3_bind_text(look, 1, zip.c_str(), -1, SQLITE_TRANSIENT);
      double place = -1;
      if (sqlite3_step(look) == SQLITE_ROW) place = sqlite3_column_double(look, 0) + sqlite3_column_double(look, 1);
      sqlite3_reset(look);
      it = known.emplace(zip, place).first;
    }
    if (it->second != -1 && sqlite3_column_type(rows, 2) != SQLITE_NULL) ++found;
    ui::processMessages();
  }
  sqlite3_finalize(rows);
  sqlite3_finalize(look);
  return bench::msSince(t0);
}

double run(dbe::Cursor& contacts, dbe::Cursor& latLong, const distance::RunOptions& options, int& count) {
  const auto t0 = bench::Clock::now();
  distance::ComputeDistances(contacts, latLong, options,
                             [](int) {
                               ui::processMessages();
                               return true;
                             },
                             count);
  return bench::msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun folders(argc, argv, "/tmp/ombrex-bench-distance");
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
  const std::string bareSql = "SELECT _rid, Zip, Num2 FROM data" + bench::walkOrder(*contacts);
  std::vector<double> bare, again;
  for (int r = 0; r < 3; ++r) {   // interleaved: the machine's speed drifts
    bare.push_back(walk(bareSql, raw, found));
    again.push_back(run(*contacts, *latLong, options, count));
  }
  const double b = bench::median(bare), a = bench::median(again);
  std::printf("contacts: %d, with a distance: %d\n", count, found);
  std::printf("bare SQLite, one look-up per ZIP: %.1f ms; run writing nothing: %.1f ms\n", b, a);
  bench::atMost("distance run writing nothing against SQLite", a / b, 3, "x");
  return bench::exitStatus();
}
