// The distance run on the large data folder: a run that writes nothing (the
// values are already there) against a bare walk of the same contacts with
// one LATLONG.DB point look-up each. The target: the run costs at most three
// times the walk.
//
//   bench_distance [folder] [contacts] [events]
//
// Works in its own folder (default /tmp/ombrex-bench-distance, made with the
// main-window benchmark's generator; no events unless asked for), since the
// first run writes the distances into Num2.
#include "bench/BenchData.h"
#include "comms/distance.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <cstdio>

namespace {

double walk(dbe::Cursor& contacts, dbe::Cursor& latLong, int& found) {
  const auto t0 = bench::Clock::now();
  found = 0;
  for (contacts.first(); !contacts.eof(); contacts.next()) {
    const std::string zip = contacts.fieldByName("Zip").asString().substr(0, 5);
    if (latLong.findKey({dbe::Value(zip)})) ++found;
    ui::processMessages();
  }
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

  std::vector<double> bare, again;
  for (int r = 0; r < 3; ++r) {   // interleaved: the machine's speed drifts
    bare.push_back(walk(*contacts, *latLong, found));
    again.push_back(run(*contacts, *latLong, options, count));
  }
  const double b = bench::median(bare), a = bench::median(again);
  std::printf("contacts: %d, ZIPs found: %d\n", count, found);
  std::printf("walk with one look-up each: %.1f ms; run writing nothing: %.1f ms; ratio %.2f (target <= 3)\n", b, a,
              a / b);
  return a <= 3 * b ? 0 : 2;
}
