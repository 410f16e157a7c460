// The calendar screen's pages on the large data folder, each against bare
// SQLite on the same table files:
//   - the month page against one query reading the month's open rows by date;
//   - the day page against one query reading the day's open rows with the
//     contacts' names joined, and the marks of its small calendar: for each
//     day of the month, one look-up of the day's first open row of a shown
//     kind (skipping to the day found), as the page seeks them;
//   - the year page's marks against 365 look-ups of a day's first open event.
// Target: each at most 3 times its baseline. The generated events lie on
// about 1,000 days (some 1,000 a day, 30,000 a month).
//
//   bench_calendar [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-main by default (the main-window benchmark's
// folder: 100,000 contacts, 1,000,000 events).
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "bench/RawSql.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Calscr.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads every column of every row of a statement; the rows.
int64_t stepAll(sqlite3_stmt* st) {
  int64_t rows = 0, bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += sqlite3_column_bytes(st, c);
  }
  if (bytes < 0) std::printf(" ");
  return rows;
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db));
  return st;
}

const char* const kOpen = "(Completed IS NULL OR Completed = 0)";

struct Result {
  const char* name;
  bench::Pair times;
};

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv, bench::defaultWork("main").c_str());
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  dbe::AliasRegistry::add("OMBRX", "PARADOX", run.large.toStdString());
  dbe::Database& db = dbe::Session::instance().databaseAt(run.large.toStdString());
  bench::RawSql raw(db.tablePath(tables::kEvent), db.tablePath(tables::kContact));

  // A day in the middle of the generated ones, its month and its year.
  const int dayNumber = 44500;
  const QDate day = utility::dateOfDay(dayNumber);
  const int first = utility::dayOfDate(QDate(day.year(), day.month(), 1));
  const int last = utility::dayOfDate(QDate(day.year(), day.month(), day.daysInMonth()));
  const int jan1 = utility::dayOfDate(QDate(day.year(), 1, 1));
  const int dec31 = utility::dayOfDate(QDate(day.year(), 12, 31));
  const std::string order = " ORDER BY EventDate, EventTime, Recno, Type";
  const std::string monthSql = "SELECT EventDate, EventTime, Recno, Type FROM data WHERE EventDate BETWEEN ?1 AND ?2 AND " +
                               std::string(kOpen) + order;
  const std::string daySql =
      "SELECT e.*, p.FirstName, p.LastName, p.Company, p.DB FROM data e LEFT JOIN c.data p ON p.Recno = e.Recno "
      "WHERE e.EventDate = ?1 AND " +
      std::string(kOpen) + " ORDER BY e.EventDate, e.EventTime, e.Recno, e.Type";
  const std::string firstSql = "SELECT Type FROM data WHERE EventDate = ?1 AND " + std::string(kOpen) +
                               " AND Type <> 'NOTE'" + order + " LIMIT 1";
  const std::string markSql = "SELECT EventDate FROM data WHERE EventDate >= ?1 AND EventDate <= ?2 AND " +
                              std::string(kOpen) +
                              " AND Type IN ('CALL', 'LETTER', 'MEETING', 'TO-DO') ORDER BY EventDate LIMIT 1";
  sqlite3_stmt* month = prepare(raw.db, monthSql);
  sqlite3_stmt* dayQuery = prepare(raw.db, daySql);
  sqlite3_stmt* firstOfDay = prepare(raw.db, firstSql);
  sqlite3_stmt* markOf = prepare(raw.db, markSql);
  auto queryDay = [&] {
    sqlite3_reset(dayQuery);
    sqlite3_bind_int(dayQuery, 1, dayNumber);
    return stepAll(dayQuery);
  };

  TfrmShowCals screen;
  int64_t monthRows = 0, dayRows = 0, markedDays = 0;
  std::vector<Result> results;
  results.push_back({"month page", bench::measure(
      [&] {
        sqlite3_reset(month);
        sqlite3_bind_int(month, 1, first);
        sqlite3_bind_int(month, 2, last);
        monthRows = stepAll(month);
      },
      [&] { screen.RedrawMonthCalendar(day); })});
  auto dayPage = [&] {
    screen.KingCalendar1->setDate(day);
    screen.RedrawDayCalendar(day);
  };
  results.push_back({"day page", bench::measure(
      [&] {
        dayRows = queryDay();
        markedDays = 0;
        for (int d = first; d <= last;) {
          sqlite3_reset(markOf);
          sqlite3_bind_int(markOf, 1, d);
          sqlite3_bind_int(markOf, 2, last);
          const bool found = sqlite3_step(markOf) == SQLITE_ROW;
          const int date = found ? sqlite3_column_int(markOf, 0) : 0;
          sqlite3_reset(markOf);   // ends its read transaction, as a finished statement does
          if (!found) break;
          d = date + 1;
          ++markedDays;
        }
      },
      dayPage)});
  // The same page against the day's query alone, without the marks.
  const bench::Pair dayAlone = bench::measure([&] { queryDay(); }, dayPage);
  results.push_back({"year page", bench::measure(
      [&] {
        for (int d = jan1; d <= dec31; ++d) {
          sqlite3_reset(firstOfDay);
          sqlite3_bind_int(firstOfDay, 1, d);
          stepAll(firstOfDay);
        }
      },
      [&] { screen.YearSetDate(); })});
  sqlite3_finalize(month);
  sqlite3_finalize(dayQuery);
  sqlite3_finalize(firstOfDay);
  sqlite3_finalize(markOf);

  std::printf("%s: %lld open rows in the month, %lld in the day, %lld marked days\n",
              qPrintable(day.toString(Qt::ISODate)), static_cast<long long>(monthRows),
              static_cast<long long>(dayRows), static_cast<long long>(markedDays));
  for (const Result& r : results) {
    std::printf("%-11s sqlite %8.2f ms, window %8.2f ms\n", r.name, r.times.base, r.times.ours);
    bench::atMost(std::string("calendar ") + r.name + " against SQLite", r.times.ours / r.times.base, 3, "x");
  }
  std::printf("day page against the day's query alone (no marks): sqlite %.2f ms, window %.2f ms, %.2fx\n",
              dayAlone.base, dayAlone.ours, dayAlone.ours / dayAlone.base);
  return bench::exitStatus();
}
