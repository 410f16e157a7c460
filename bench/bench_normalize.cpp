// Normalize of a large folder whose rows need no change (the contact pass
// and the event pass) against a bare SQLite walk of the events in contact
// order with one contact look-up each.
//
//   bench_normalize [large folder] [work folder]
//
// The large folder is the main-window benchmark's (default
// /tmp/ombrex-bench-main/large, made by bench_mainwindow: 100,000 generated
// contacts, 1,000,000 events). Its contact, event and database tables are
// copied into the work folder (default /tmp/ombrex-bench-normalize) and
// normalized once, so the measured runs find nothing to change; they must
// write nothing. The bare walk reads what both passes read: the contacts'
// checked fields, their keys once, and the events in contact order.
#include "BenchRepairRun.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Session.h"
#include "repair/Normalize.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

// The rows and fields both passes read, by bare SQLite: the contact fields
// the contact pass looks at, the contacts' keys read once, then every event
// in contact order with its contact found among those keys.
int64_t bareWalk(const QString& folder) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((folder + QStringLiteral("/EVENT.DB")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::string attach = "ATTACH DATABASE '" + (folder + QStringLiteral("/CONTACT.DB")).toStdString() + "' AS c";
  sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* contacts = nullptr;
  sqlite3_stmt* keys = nullptr;
  sqlite3_stmt* walk = nullptr;
  // The contact pass reads the name, the database, the date and time added
  // and every logical field (blank ones become false).
  std::vector<std::string> checked = {"LastName", "FirstName", "DB", "DateAdded", "TimeAdded"};
  for (const dbe::FieldDef& f : tables::tableSchema(tables::kContact).fields)
    if (f.type == dbe::FieldType::Logical) checked.push_back(f.name);
  const int nChecked = static_cast<int>(checked.size());
  sqlite3_prepare_v2(db, ("SELECT " + bench::columns(checked) + " FROM c.data ORDER BY Recno").c_str(), -1, &contacts,
                     nullptr);
  sqlite3_prepare_v2(db, "SELECT Recno FROM c.data ORDER BY Recno", -1, &keys, nullptr);
  sqlite3_prepare_v2(db,
                     "SELECT Recno, Type, EventDate, EventTime, Completed, DateAdded, TimeAdded, AlarmLead, Duration "
                     "FROM main.data ORDER BY Recno COLLATE NOCASE, EventDate, EventTime",
                     -1, &walk, nullptr);
  int64_t bytes = 0;
  while (sqlite3_step(contacts) == SQLITE_ROW)
    for (int col = 0; col < nChecked; ++col) bytes += sqlite3_column_bytes(contacts, col);
  std::unordered_set<std::string> known;
  while (sqlite3_step(keys) == SQLITE_ROW)
    known.emplace(reinterpret_cast<const char*>(sqlite3_column_text(keys, 0)));
  int64_t rows = 0, found = 0;
  while (sqlite3_step(walk) == SQLITE_ROW) {
    ++rows;
    for (int col = 1; col < 9; ++col) bytes += sqlite3_column_bytes(walk, col);
    const unsigned char* recno = sqlite3_column_text(walk, 0);
    if (recno && known.count(reinterpret_cast<const char*>(recno))) ++found;
  }
  sqlite3_finalize(contacts);
  sqlite3_finalize(keys);
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return found && bytes ? rows : -1;
}

using bench::SilentRun;

double normalize(const QString& folder, const char* table, SilentRun& run) {
  repair::ChosenTable chosen;
  chosen.name = QString::fromLatin1(table);
  chosen.path = folder + QLatin1Char('/') + chosen.name;
  const auto t0 = Clock::now();
  repair::NormalizeOneDatabase(run, chosen);
  return msSince(t0);
}

QDateTime stamp(const QString& path) { return QFileInfo(path).lastModified(); }

}  // namespace

int main(int argc, char** argv) {
  const QString large = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromStdString(bench::defaultWork("main") + "/large");
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString::fromStdString(bench::defaultWork("normalize"));
  const auto app = bench::startRepairBench(argc, argv, work);
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));

  const char* const tablesUsed[] = {"CONTACT.DB", "EVENT.DB", "DATABASE.DB", "SELECT.DB"};
  const QString data = work + QStringLiteral("/data");
  if (!QFileInfo::exists(data + QStringLiteral("/EVENT.DB"))) {
    if (!QFileInfo::exists(large + QStringLiteral("/EVENT.DB"))) {
      std::fprintf(stderr, "%s/EVENT.DB not found: run bench_mainwindow first to make the large folder\n",
                   qPrintable(large));
      return 1;
    }
    QDir().mkpath(data);
    for (const char* t : tablesUsed) QFile::copy(large + QLatin1Char('/') + QLatin1String(t), data + QLatin1Char('/') + QLatin1String(t));
    SilentRun first;
    std::printf("first run (puts the generated rows right): contacts %.0f ms", normalize(data, "CONTACT.DB", first));
    std::printf(", events %.0f ms, %d log lines\n", normalize(data, "EVENT.DB", first), static_cast<int>(first.lines.size()));
  }

  const QDateTime contactStamp = stamp(data + QStringLiteral("/CONTACT.DB"));
  const QDateTime eventStamp = stamp(data + QStringLiteral("/EVENT.DB"));
  constexpr int kRounds = 5;   // a pass takes under a second here: five rounds keep one slow round out of the medians
  std::vector<double> ours, bare;
  for (int r = 0; r < kRounds; ++r) {   // interleaved: the machine's speed drifts
    auto t0 = Clock::now();
    const int64_t rows = bareWalk(data);
    bare.push_back(msSince(t0));
    SilentRun run;
    const double contacts = normalize(data, "CONTACT.DB", run);
    const double events = normalize(data, "EVENT.DB", run);
    ours.push_back(contacts + events);
    std::printf("round %d: bare walk of %lld events %.0f ms; normalize contacts %.0f ms + events %.0f ms, %d log lines\n",
                r + 1, static_cast<long long>(rows), bare.back(), contacts, events, static_cast<int>(run.lines.size()));
  }
  const bool wroteNothing = stamp(data + QStringLiteral("/CONTACT.DB")) == contactStamp &&
                            stamp(data + QStringLiteral("/EVENT.DB")) == eventStamp;
  const double b = median(bare), o = median(ours);
  std::printf("normalize with nothing to change: bare walk %.0f ms, normalize %.0f ms; %s\n", b, o,
              wroteNothing ? "nothing written" : "TABLES WERE WRITTEN");
  bench::atMost("normalize against the bare walk", o / b, 3, "x");
  return wroteNothing ? bench::exitStatus() : 1;
}
