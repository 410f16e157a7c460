// The history window's work on the large data folder, each against bare
// SQLite on the same table file:
//   - opening the All page in each scope, counting its rows as the grid
//     counts them and reading its last screenful (while the main window holds
//     the event table open), against counting the same rows and reading the
//     last screenful with the contacts' names;
//   - "Count events" over about 100,000 displayed rows, against a loop
//     reading them;
//   - deleting all of about 100,000 displayed rows (on a copy), against a
//     loop deleting them by row id in the commits the engine's bulk scope
//     makes (one transaction: printed beside it).
// Targets: opening at most 3 times its baseline; counting and deleting at no
// less than a third of their baseline's rate.
//
//   bench_history [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-history by default (100,000 contacts, 1,000,000
// events, the main-window benchmark's generator).
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/RowWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "schedule/History.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kScreen = 25;
const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "SETTINGS.DB"};
using Raw = bench::RawSql;

// Reads the visible fields of the rows the grid would show, a screenful per
// statement as the grid reads its rows in blocks.
void readScreen(dbe::Cursor& t) {
  t.setReadAhead(kScreen);
  t.last();
  for (int i = 0; i < kScreen && !t.bof(); ++i) {
    for (int f = 0; f < t.fieldCount(); ++f)
      if (t.field(f).visible) (void)t.field(f).asString();
    t.prior();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv, bench::defaultWork("history").c_str());
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  dbe::Database& db = dbe::Session::instance().databaseAt(run.large.toStdString());
  const std::string eventFile = db.tablePath(tables::kEvent), contactFile = db.tablePath(tables::kContact);
  Raw raw(eventFile, contactFile);

  // A contact with events, and its database.
  std::string recno, dbName;
  {
    auto e = db.table(tables::kEvent);
    e->open();
    e->last();
    recno = e->fieldByName("Recno").asString();
    auto c = db.table(tables::kContact);
    c->open();
    c->findKey({dbe::Value(recno)});
    dbName = c->fieldByName("DB").asString();
  }
  auto contacts = db.table(tables::kContact);
  contacts->open();
  auto inScope = [&](const QString& r) {
    return contacts->findKey({dbe::Value(r.toStdString())}) && contacts->fieldByName("DB").asString() == dbName;
  };
  // The page shows the contacts' names and databases beside the events.
  const std::string order = " ORDER BY e.EventDate DESC, e.EventTime DESC LIMIT 25";
  const std::string shown = "SELECT e.*, p.FirstName, p.LastName, p.Company, p.DB FROM data e "
                            "LEFT JOIN c.data p ON p.Recno = e.Recno WHERE ";
  // The grid counts the rows of a page whose filters SQLite can test (scopes
  // 0 and 1); a page with the database's scope test (a record filter) is
  // fetched a block of rows at a time as the grid shows them, from the top of
  // its order, and the grid counts the rows fetched: the first block.
  struct Scope {
    const char* name;
    int who;
    std::string where;
    std::vector<std::string> binds;
    bool fetched;   // counted by fetching the first block
  } scopes[] = {
      // The window's order is iRecno, whose Recno compares without regard to case.
      {"scope 0, one contact", history::whoContact, "e.Type <> 'NOTE' AND e.Recno = ? COLLATE NOCASE", {recno}, false},
      {"scope 1, all contacts", history::whoAll, "e.Type <> 'NOTE'", {}, false},
      {"scope 2, one database", history::whoDatabase,
       "e.Type <> 'NOTE' AND e.Recno IN (SELECT Recno FROM c.data WHERE DB = ? COLLATE NOCASE)", {dbName}, true},
  };
  const std::string firstBlock =
      " ORDER BY e.EventDate, e.EventTime LIMIT " + std::to_string(dbe::RowWindow::kFetchRows);
  auto bareCount = [&](const Scope& s) -> int64_t {
    if (s.fetched) return raw.run(shown + s.where + firstBlock, s.binds);
    sqlite3_stmt* st = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(raw.db, ("SELECT count(*) FROM data e WHERE " + s.where).c_str(), -1, &st, nullptr) ==
        SQLITE_OK) {
      for (size_t i = 0; i < s.binds.size(); ++i)
        sqlite3_bind_text(st, int(i + 1), s.binds[i].c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
  };
  // The main window, from which the history is opened, holds the event table
  // open: the openings below share its hold on the table's file.
  auto held = db.table(tables::kEvent);
  held->open();
  for (const Scope& s : scopes) {
    // Eleven rounds after a first: an opening of one contact takes a
    // fraction of a millisecond.
    std::vector<double> base, ours;
    int64_t bareRows = 0, gridRows = 0;
    bool gridFetched = false;
    for (int r = 0; r <= 11; ++r) {
      auto t0 = bench::Clock::now();
      bareRows = bareCount(s);
      raw.run(shown + s.where + order, s.binds);
      const double b = bench::msSince(t0);
      t0 = bench::Clock::now();
      auto t = db.table(tables::kEvent);
      history::AddHistoryFields(*t, history::pgAll);
      history::PageQuery q;
      q.choices.who = s.who;
      q.contactRecno = QString::fromStdString(recno);
      q.today = QDate::currentDate();
      q.inScope = inScope;
      history::ApplyPageQuery(*t, q);   // as the window opens its page
      t->open();
      {
        dbe::RowWindow grid(*t);   // as the page's grid counts its rows
        gridRows = grid.rowCount();
        gridFetched = grid.lazy();
      }
      readScreen(*t);
      const double o = bench::msSince(t0);
      if (r > 0) base.push_back(b), ours.push_back(o);
    }
    if (gridFetched != s.fetched || gridRows != bareRows) {
      std::fprintf(stderr, "%s: the grid counted %lld rows%s, SQLite %lld: not the same work\n", s.name,
                   static_cast<long long>(gridRows), gridFetched ? " (fetched)" : "", static_cast<long long>(bareRows));
      return 1;
    }
    const double b = bench::median(base), o = bench::median(ours);
    std::printf("open %-24s %8lld rows %s  sqlite %8.1f ms, window %8.1f ms\n", s.name,
                static_cast<long long>(gridRows), s.fetched ? "fetched" : "counted", b, o);
    bench::atMost(std::string("history opening, ") + s.name + ", against SQLite", o / b, 3, "x");
  }

  // About 100,000 displayed rows: the latest dates.
  std::string fromDay;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw.db, "SELECT EventDate FROM data ORDER BY EventDate DESC LIMIT 1 OFFSET 100000", -1, &st,
                       nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) fromDay = std::to_string(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
  }
  const QDate first = utility::dateOfDay(std::atoi(fromDay.c_str()));
  history::PageQuery range;
  range.choices.date = history::dtRange;
  range.choices.dateFrom = first;
  range.choices.dateTo = QDate(2200, 1, 1);
  range.today = QDate::currentDate();
  const std::string rangeWhere = " FROM data WHERE Type <> 'NOTE' AND EventDate >= " + fromDay;
  {
    std::vector<double> base, ours;
    int64_t rows = 0, counted = 0;
    for (int r = 0; r <= 3; ++r) {
      auto t0 = bench::Clock::now();
      rows = raw.run("SELECT EventDate, EventTime, Recno, Type, ElapsedTime" + rangeWhere +
                     " ORDER BY EventDate, EventTime");
      const double b = bench::msSince(t0);
      t0 = bench::Clock::now();
      auto t = history::OpenWalkCursor(db, range, false);   // as the window counts
      counted = history::CountEvents(*t, true, [](int64_t n) {
        if (n % 10 == 1) ui::processMessages();
        return true;
      }).count;
      const double o = bench::msSince(t0);
      if (r > 0) base.push_back(b), ours.push_back(o);
    }
    const double b = bench::median(base), o = bench::median(ours);
    std::printf("count  %8lld rows (%lld)        sqlite %8.1f ms, window %8.1f ms\n",
                static_cast<long long>(counted), static_cast<long long>(rows), b, o);
    bench::atLeast("history count, rate against SQLite", b / o, 1.0 / 3);
  }

  // Deleting, each on its own copy: the window's walk, then bare SQLite
  // deleting the same rows by row id in the walk's order, once in the commits
  // the engine's bulk scope makes (a commit every 200 ms at its synchronous
  // level: the target's baseline) and once in one transaction.
  {
    const QString ours = run.work + QStringLiteral("/delete-window"), grouped = run.work + QStringLiteral("/delete-sqlite"),
                  once = run.work + QStringLiteral("/delete-sqlite-once");
    if (!bench::copyTables(run.large, ours, kCopied) || !bench::copyTables(run.large, grouped, kCopied) ||
        !bench::copyTables(run.large, once, kCopied)) {
      std::fprintf(stderr, "could not copy the tables\n");
      return 1;
    }
    dbe::Database& copy = dbe::Session::instance().databaseAt(ours.toStdString());
    auto t0 = bench::Clock::now();
    auto t = history::OpenWalkCursor(copy, range, false);   // as the window deletes
    const history::DeleteResult r = history::DeleteAllEvents(*t, false, {}, [](int64_t n) {
      if (n % 10 == 1) ui::processMessages();
      return true;
    });
    const double o = bench::msSince(t0);
    const std::string walkOrder = bench::walkOrder(*t);
    auto bareDelete = [&](const QString& folder, bool inGroups, size_t& deleted) {
      const auto start = bench::Clock::now();
      Raw del(QDir(folder).filePath(QStringLiteral("EVENT.DB")).toStdString());
      std::vector<int64_t> rids;
      {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(del.db, ("SELECT _rid" + rangeWhere + walkOrder).c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) rids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
      }
      bench::BareTransactions txn(del.db, inGroups);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(del.db, "DELETE FROM data WHERE _rid = ?", -1, &st, nullptr);
      for (int64_t rid : rids) {
        sqlite3_bind_int64(st, 1, rid);
        sqlite3_step(st);
        sqlite3_reset(st);
        txn.row();
      }
      sqlite3_finalize(st);
      txn.commit();
      deleted = rids.size();
      return bench::msSince(start);
    };
    size_t groupedRows = 0, onceRows = 0;
    const double b = bareDelete(grouped, true, groupedRows);
    const double b1 = bareDelete(once, false, onceRows);
    std::printf("delete %8d rows (%zu)        sqlite %8.1f ms in 200 ms groups, %8.1f ms in one transaction; "
                "window %8.1f ms\n",
                r.deleted, groupedRows, b, b1, o);
    std::printf("delete rate against one transaction: %.2f\n", b1 / o);
    bench::atLeast("history delete, rate against SQLite", b / o, 1.0 / 3);
    t->close();
    for (const QString& f : {ours, grouped, once}) QDir(f).removeRecursively();
  }
  return bench::exitStatus();
}
