// Re-making the mailing address blocks (MailAddr and SecondAddr) of every
// contact, as the address-format window's Apply does, against a bare SQLite
// loop that writes the same two memo fields of every row with the same
// commits.
//
//   bench_addresses [folder] [contacts] [events]
//
// Works in `folder` (default /tmp/ombrex-bench-address) on the benchmarks'
// large data folder: the delivered rows and `contacts` generated contacts
// (default 100,000, half in each sample logical database) and `events`
// generated events (default none here). Target: the re-making runs at no
// less than a third of the rate of the bare loop making the commits a bulk
// writer of the engine makes (name order, a commit every 200 ms and at the
// end of each database's run). The rate against a bare loop writing every
// row in one transaction is printed beside it.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "core/Address.h"
#include "setup/Address.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::msSince;

// Both blocks of every contact through the table engine; the rows re-made.
int remake(dbe::Database& db, double& ms) {
  auto settingsRow = db.table("SETTINGS.DB");
  settingsRow->open();
  settingsRow->first();
  common::AddressSettings settings = common::AddressSettings::read(*settingsRow);
  settings.askFormat = false;
  auto contacts = db.table("CONTACT.DB");
  contacts->open();
  int done = 0;
  const auto t = Clock::now();
  for (const char* name : {"FITNESS", "LEADS"}) {
    addrfmt::RemakeRun run;
    run.database = QLatin1String(name);
    run.primary = run.secondary = true;
    const addrfmt::RemakeResult r = addrfmt::RemakeAddresses(*contacts, settings, run);
    if (!r.error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(r.error));
    done += r.remade;
  }
  ms = msSince(t);
  return done;
}

// A bare SQLite loop writing every row's two memo fields. Plain: in row-id
// order in one transaction. Grouped: the same writes with the commits the
// re-making makes, a run for each logical database (as the window re-makes
// the current one), the rows in name order, a commit every 200 ms and at the
// end of each run, at the engine's synchronous level and page cache. Only
// the row ids are read.
int bare(const std::string& file, bool grouped, double& ms) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK) return 0;
  const std::string block = "John Sample\r\nOwner\r\nSample Company\r\n123 Main Avenue\r\nSpringfield, IL  62701";
  const auto t = Clock::now();
  sqlite3_stmt* ids = nullptr;
  sqlite3_stmt* up = nullptr;
  sqlite3_prepare_v2(raw,
                     grouped ? "SELECT _rid FROM data WHERE DB = ? COLLATE NOCASE ORDER BY DB COLLATE NOCASE, "
                               "LastName COLLATE NOCASE, FirstName COLLATE NOCASE, Recno"
                             : "SELECT _rid FROM data",
                     -1, &ids, nullptr);
  sqlite3_prepare_v2(raw, "UPDATE data SET MailAddr = ?, SecondAddr = ? WHERE _rid = ?", -1, &up, nullptr);
  int n = 0;
  for (const char* database : {"FITNESS", "LEADS"}) {
    if (grouped) sqlite3_bind_text(ids, 1, database, -1, SQLITE_STATIC);
    std::vector<sqlite3_int64> rids;
    while (sqlite3_step(ids) == SQLITE_ROW) rids.push_back(sqlite3_column_int64(ids, 0));
    sqlite3_reset(ids);
    bench::BareTransactions transactions(raw, grouped);
    for (const sqlite3_int64 rid : rids) {
      const std::string text = block + "\r\n" + std::to_string(n);
      sqlite3_bind_text(up, 1, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(up, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(up, 3, rid);
      sqlite3_step(up);
      sqlite3_reset(up);
      ++n;
      transactions.row();
    }
    transactions.commit();
    if (!grouped) break;   // one transaction for every row
  }
  sqlite3_finalize(ids);
  sqlite3_finalize(up);
  sqlite3_close(raw);
  ms = msSince(t);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("address").c_str());
  if (argc <= 3) run.events = 0;
  ui::Application app(argc, argv);
  if (!run.prepareFolders(argv[0])) return 1;
  dbe::AliasRegistry::add("OMBRX", "PARADOX", run.large.toStdString());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = dbe::Session::instance().database("OMBRX");
  const std::string file = db.tablePath("CONTACT.DB");

  double bestBare = 1e18, bestGrouped = 1e18, bestRemake = 1e18;
  int bareRows = 0, groupedRows = 0, remadeRows = 0;
  for (int round = 0; round < 3; ++round) {   // interleaved: the machine's speed drifts
    double ms = 0;
    bareRows = bare(file, false, ms);
    bestBare = std::min(bestBare, ms);
    groupedRows = bare(file, true, ms);
    bestGrouped = std::min(bestGrouped, ms);
    remadeRows = remake(db, ms);
    bestRemake = std::min(bestRemake, ms);
  }
  const double bareRate = bareRows / bestBare, groupedRate = groupedRows / bestGrouped,
               remakeRate = remadeRows / bestRemake;
  std::printf("bare SQLite loop, one transaction: %d rows in %.0f ms (%.0f rows/ms)\n", bareRows, bestBare, bareRate);
  std::printf("bare SQLite, the re-making's commits (a run per database, name order, 200 ms groups): %d rows in %.0f ms "
              "(%.0f rows/ms), ratio %.2f\n",
              groupedRows, bestGrouped, groupedRate, groupedRate / bareRate);
  std::printf("re-make both blocks: %d contacts in %.0f ms (%.0f rows/ms)\n", remadeRows, bestRemake, remakeRate);
  std::printf("against the loop in one transaction %.2f\n", remakeRate / bareRate);
  bench::atLeast("address re-making, rate against the bare loop making the same commits", remakeRate / groupedRate,
                 1.0 / 3);
  return bench::exitStatus();
}
