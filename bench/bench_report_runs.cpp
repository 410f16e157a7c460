// The report walks on the large data folder, each against bare SQLite
// statements reading the same rows and fields on the same files in the same
// run (the outer statement stepped, one prepared inner statement run per
// outer row), and beside a bare walk of the table engine's cursors:
//   - a composite contact report with event fields (every contact in name
//     order, its events by iRecno, every kind) against the same cursors
//     stepped and sought the same way with nothing printed;
//   - a calendar report (every event in date order, its contact found by
//     key) against the events walked with one CONTACT.DB key look-up each.
// Both reports are laid out and recorded as pages, as for the preview, and
// the pages they recorded are drawn again straight onto a page recorder (the
// least laying them out can cost), which is printed beside.
// Targets: each report's walk at most 2 times its bare SQLite reads, and each
// report at most 2 times those reads plus its pages drawn straight.
//
//   bench_report_runs [folder] [contacts] [events] [memo length] [rounds]
//
// Works in /tmp/ombrex-bench-main by default (100,000 contacts, 1,000,000
// events, the main-window benchmark's generator), so the folder that
// benchmark made is reused.
#include "bench/BenchData.h"
#include "bench/DrawStraight.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "core/Tables.h"
#include "letters/Fltevent.h"
#include "letters/Rpengine.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/ReportCanvas.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace print = ui::print;

rpform::layoutstruct entry(int table, const char* name, int line, int start, int end) {
  rpform::layoutstruct f;
  f.table = table;
  f.fieldName = QString::fromLatin1(name);
  f.heading = QStringLiteral("<fieldname>");
  f.line = line;
  f.start = start;
  f.end = end;
  return f;
}

// Identity, phone, and the event's date, kind and subject on one line.
rpform::reportstruct definition(const char* type) {
  rpform::reportstruct def;
  rpform::ResetReportDefinition(def);
  def.title = QStringLiteral("Benchmark");
  def.type = QString::fromLatin1(type);
  def.eventKind = QStringLiteral("EVENT");
  def.width = 75;
  const rpform::layoutstruct fields[] = {entry(0, "CUSTOMID", 1, 0, 22), entry(0, "Phone1", 1, 23, 36),
                                         entry(1, "EventDate", 1, 37, 46), entry(1, "Type", 1, 47, 54),
                                         entry(1, "Summary", 1, 55, 75)};
  for (int n = 0; n < 5; ++n) def.fields[n + 1] = fields[n];
  def.count = 5;
  def.hasContactFields = def.hasEventFields = true;
  return def;
}

struct Tables {
  std::unique_ptr<dbe::Cursor> contact, event, settings, database;
};

// One report run into recorded pages.
void runReport(print::PageRecorder& pages, rpform::reportstruct& def, Tables& t, bool calendar) {
  print::ReportCanvas canvas(pages);
  rpform::ReportEngine engine(canvas, def);
  engine.allDatabases = true;
  engine.initheader(def.title, QStringLiteral("All databases"), 5, {QStringLiteral("For all records")},
                    QDateTime(QDate(2024, 3, 6), QTime(11, 0)));
  engine.reportinit(QStringLiteral("Arial"), 10, t.event.get(), t.contact.get(), t.settings.get(), t.database.get());
  t.contact->setIndexName(calendar ? "" : "LastFirstname");
  engine.begin();
  if (calendar)
    rpform::calendarReport(engine, *t.contact, *t.event, {}, {});
  else
    rpform::contactReport(engine, *t.contact, *t.event, {}, {});
  engine.finish();
}

// Reads the fields as text, as the report's value rule does.
template <size_t N>
size_t readFields(const dbe::Cursor& c, const char* const (&names)[N]) {
  size_t n = 0;
  for (const char* name : names) n += c.fieldByName(name).asString().size();
  return n;
}
constexpr const char* kContactFields[] = {"Recno", "DB", "LastName", "FirstName", "Company", "Phone1"};
constexpr const char* kEventFields[] = {"Recno", "EventDate", "EventTime", "Type", "Summary"};

// Tells a cursor the fields of the walk and the rows it reads per statement,
// as the report's walks do.
struct WalkSetup {
  dbe::WalkFieldsScope fields;
  dbe::Cursor& c;
  template <size_t N>
  WalkSetup(dbe::Cursor& cursor, const char* const (&names)[N], int rows)
      : fields(cursor, std::vector<std::string>(std::begin(names), std::end(names))), c(cursor) {
    c.setReadAhead(rows);
  }
  ~WalkSetup() { c.setReadAhead(1); }
};

// The cursors of the report walked bare, as the report walks them (the
// fields the report reads, rows read ahead, one read transaction per table
// given up every 50 ms); the events read.
int64_t engineWalk(Tables& t, bool calendar) {
  dbe::Cursor &contacts = *t.contact, &events = *t.event;
  int64_t rows = 0;
  size_t bytes = 0;
  if (calendar) {
    contacts.setIndexName("");
    events.setIndexName("");
    const WalkSetup e(events, kEventFields, 256), c(contacts, kContactFields, 1);
    dbe::ReadScope reads{&contacts, &events};
    for (events.first(); !events.eof(); events.next()) {
      reads.yield();
      bytes += readFields(events, kEventFields);
      ++rows;
      if (contacts.findKey({dbe::Value(events.fieldByName("Recno").asString())}))
        bytes += readFields(contacts, kContactFields);
    }
  } else {
    contacts.setIndexName("LastFirstname");
    events.setIndexName("iRecno");
    const WalkSetup e(events, kEventFields, 2), c(contacts, kContactFields, 256);
    int eventsBefore = 8;
    dbe::ReadScope reads{&contacts, &events};
    for (contacts.first(); !contacts.eof(); contacts.next()) {
      reads.yield();
      bytes += readFields(contacts, kContactFields);
      const std::string recno = contacts.fieldByName("Recno").asString();
      events.setReadAhead(eventsBefore + 2);
      events.findNearest({dbe::Value(recno)});
      for (eventsBefore = 0; !events.eof() && events.fieldByName("Recno").asString() == recno; events.next()) {
        bytes += readFields(events, kEventFields);
        ++rows;
        ++eventsBefore;
      }
    }
    events.setIndexName("");
  }
  if (bytes == 1) std::printf(" ");   // keeps the reads from being optimised away
  return rows;
}

// Steps a prepared statement's rows, reading every column; the rows.
int64_t stepAll(sqlite3_stmt* st, int64_t& bytes) {
  int64_t rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(st); ++c) bytes += sqlite3_column_bytes(st, c);
  }
  return rows;
}

// The outer statement's rows, each with the inner statement run on the
// outer row's column `key`; the inner rows.
int64_t nestedWalk(sqlite3* db, const char* outerSql, int key, const char* innerSql) {
  sqlite3_stmt *outer = nullptr, *inner = nullptr;
  if (sqlite3_prepare_v2(db, outerSql, -1, &outer, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, innerSql, -1, &inner, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db));
    return -1;
  }
  int64_t rows = 0, bytes = 0;
  while (sqlite3_step(outer) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(outer); ++c) bytes += sqlite3_column_bytes(outer, c);
    sqlite3_bind_text(inner, 1, reinterpret_cast<const char*>(sqlite3_column_text(outer, key)), -1, SQLITE_TRANSIENT);
    rows += stepAll(inner, bytes);
    sqlite3_reset(inner);
  }
  sqlite3_finalize(inner);
  sqlite3_finalize(outer);
  if (bytes == -1) std::printf(" ");   // keeps the reads from being optimised away
  return rows;
}

constexpr const char* kContactColumns = "Recno, DB, LastName, FirstName, Company, Phone1";
constexpr const char* kEventColumns = "Recno, EventDate, EventTime, Type, Summary";

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv, bench::defaultWork("main").c_str());
  const int rounds = argc > 5 ? std::max(1, std::atoi(argv[5])) : 2;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = dbe::Session::instance().databaseAt(run.large.toStdString());
  bench::RawSql raw(db.tablePath(tables::kEvent), db.tablePath(tables::kContact));
  Tables t{db.table(tables::kContact), db.table(tables::kEvent), db.table(tables::kSettings), db.table(tables::kDatabase)};
  for (auto* c : {t.contact.get(), t.event.get(), t.settings.get(), t.database.get()}) c->open();
  fltevent::ResetEventFilter(QString());   // off: every event passes, as after the window opens

  const std::string contactsByName = std::string("SELECT ") + kContactColumns +
                                     " FROM c.data ORDER BY LastName COLLATE NOCASE, FirstName COLLATE NOCASE, Recno";
  const std::string eventsOfContact = std::string("SELECT ") + kEventColumns +
                                      " FROM data WHERE Recno = ?1 COLLATE NOCASE ORDER BY EventDate, EventTime";
  const std::string eventsByDate =
      std::string("SELECT ") + kEventColumns + " FROM data ORDER BY EventDate, EventTime, Recno, Type";
  const std::string contactByKey = std::string("SELECT ") + kContactColumns + " FROM c.data WHERE Recno = ?1";

  struct Walk {
    const char* name;
    const char* type;
    bool calendar;
    const std::string &outer, &inner;
    int key;
  } const walks[] = {
      {"contact report, composite", "Contact", false, contactsByName, eventsOfContact, 0},
      {"calendar report", "Calendar", true, eventsByDate, contactByKey, 0},
  };
  for (const Walk& w : walks) {
    rpform::reportstruct def = definition(w.type);
    std::vector<double> sql, base, ours, drawn;
    int64_t rows = 0, sqlRows = 0;
    int pages = 0;
    for (int r = 0; r < rounds; ++r) {
      auto t0 = bench::Clock::now();
      sqlRows = nestedWalk(raw.db, w.outer.c_str(), w.key, w.inner.c_str());
      sql.push_back(bench::msSince(t0));
      t0 = bench::Clock::now();
      rows = engineWalk(t, w.calendar);
      base.push_back(bench::msSince(t0));
      print::PageRecorder recorded;
      t0 = bench::Clock::now();
      runReport(recorded, def, t, w.calendar);
      ours.push_back(bench::msSince(t0));
      pages = recorded.pageCount();
      drawn.push_back(bench::drawStraight(recorded));
    }
    const double q = bench::median(sql), b = bench::median(base), o = bench::median(ours), d = bench::median(drawn);
    std::printf("%-26s %8lld events (%lld), %6d pages: sqlite %9.1f ms, engine walk %9.1f ms (%.2fx), report %9.1f ms "
                "(%.2fx the engine walk); its pages drawn straight %9.1f ms (%.2fx sqlite), report less the walk "
                "%.2fx that drawing\n",
                w.name, static_cast<long long>(rows), static_cast<long long>(sqlRows), pages, q, b, b / q, o, o / b, d,
                d / q, (o - b) / d);
    // The walk as the report walks, against bare SQLite reading the same
    // rows; the whole report against bare SQLite reading them and its pages
    // drawn straight, the same work without the engine and the report's
    // layout.
    bench::atMost(std::string(w.name) + " walk against SQLite", b / q, 2, "x");
    bench::atMost(std::string(w.name) + " against SQLite and its pages drawn straight", o / (q + d), 2, "x");
  }
  return bench::exitStatus();
}
