// Deleting a logical database of 3,000 contacts and 9,000 events (the
// generated half of a folder of 6,000 contacts and 18,000 events), on a copy,
// against bare SQLite deleting the same rows (the events of the database's
// contacts, then the contacts) in one transaction on another copy.
// Target: at most 3 times the baseline.
//
//   bench_deldb [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-deldb by default.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "bench/RawSql.h"
#include "core/windows/Deldb.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "POPUP.DB", "SETTINGS.DB"};

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("deldb").c_str());
  if (argc <= 2) run.contacts = 6000;
  if (argc <= 3) run.events = 18000;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;

  std::vector<double> base, ours;
  int contacts = 0, events = 0;
  for (int r = 0; r <= 3; ++r) {
    const QString mine = run.work + QStringLiteral("/delete-program"), bare = run.work + QStringLiteral("/delete-sqlite");
    if (!bench::copyTables(run.large, mine, kCopied) || !bench::copyTables(run.large, bare, kCopied)) {
      std::fprintf(stderr, "could not copy the tables\n");
      return 1;
    }
    auto t0 = bench::Clock::now();
    {
      bench::RawSql del(QDir(bare).filePath(QStringLiteral("EVENT.DB")).toStdString(),
                        QDir(bare).filePath(QStringLiteral("CONTACT.DB")).toStdString());
      sqlite3_exec(del.db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_exec(del.db, "DELETE FROM data WHERE Recno IN (SELECT Recno FROM c.data WHERE DB = 'FITNESS')", nullptr,
                   nullptr, nullptr);
      sqlite3_exec(del.db, "DELETE FROM c.data WHERE DB = 'FITNESS'", nullptr, nullptr, nullptr);
      sqlite3_exec(del.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double b = bench::msSince(t0);
    dbe::Database& db = dbe::Session::instance().databaseAt(mine.toStdString());
    t0 = bench::Clock::now();
    deldb::Outcome out;
    deldb::DeleteDatabase(db, QStringLiteral("FITNESS"), out);
    const double o = bench::msSince(t0);
    contacts = out.contacts;
    events = out.events;
    if (r > 0) base.push_back(b), ours.push_back(o);
  }
  const double b = bench::median(base), o = bench::median(ours);
  std::printf("delete database: %d contacts, %d events   sqlite %8.1f ms, program %8.1f ms\n", contacts, events, b, o);
  bench::atMost("delete database against bare SQLite", o / b, 3, "x");
  return bench::exitStatus();
}
