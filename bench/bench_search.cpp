// The searches on the large data folder, each against bare SQLite reading
// the same fields of the same rows in the cursor's order (and beside a walk
// of the cursor reading them untested):
//   - the text search with "Everything" over every contact,
//   - the text search over every event (all kinds),
//   - the date search, "Full date" on the six contact dates, all databases.
// The searches run as the windows run them: the row test, then every tenth
// row the pending messages. A text no row holds makes every field be tested.
// The target: each search costs at most twice its bare reads (with the text
// searches' test of each field for the text).
//
//   bench_search [folder] [contacts] [events] [memo length]
//
// Works in /tmp/ombrex-bench-search by default: the main-window benchmark's
// generated rows (100,000 contacts, 1,000,000 events), each with a memo of
// about 300 characters.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "contacts/Birth.h"
#include "contacts/Search.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QDate>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kContactFields[] = {
    "Recno",  "DB",     "Company", "FirstName", "LastName", "Phone1",   "Phone2", "Phone3", "Phone4", "Phone5",
    "Phone6", "Phone7", "Phone8",  "PhExt1",    "PhExt2",   "PhExt3",   "PhExt4", "PhExt5", "PhExt6", "PhExt7",
    "PhExt8", "MailAddr", "SecondAddr", "Email1", "Email2", "Email3",   "User1",  "User2",  "User3",  "User4",
    "User5",  "User6",  "User7",   "User8",     "User9",    "User10",   "Memo"};
const char* const kEventFields[] = {"Recno", "Type", "Summary", "Where", "Memo"};
const char* const kDateFields[] = {"DateChanged", "DateAdded", "DateCall", "DateAttempt", "DateMeet", "DateLetter"};

// Reads the fields of every row as the search would find them, untested.
template <size_t N>
double walk(dbe::Cursor& c, const char* const (&names)[N], bool dates, int& rows) {
  std::vector<const dbe::Field*> fields;
  for (const char* n : names) fields.push_back(c.findField(n));
  const auto t0 = bench::Clock::now();
  rows = 0;
  std::size_t bytes = 0;
  for (c.first(); !c.eof(); c.next()) {
    for (const dbe::Field* f : fields) {
      if (!f || f->isNull()) continue;
      bytes += dates ? static_cast<std::size_t>(f->asDate().day) : f->asString().size();
    }
    if (++rows % 10 == 1) ui::processMessages();
  }
  if (bytes == 1) std::printf(" ");  // keeps the reads
  return bench::msSince(t0);
}

// The same fields of the same rows read by bare SQLite in the cursor's
// order, messages let run as often; with a text, each field after the first
// `keys` (the row's identity, which the searches read but do not test)
// tested for it without regard to case (strcasestr), as the searches do.
template <size_t N>
double bareWalk(bench::RawSql& raw, const dbe::Cursor& c, const char* const (&names)[N], const char* text = nullptr,
                int keys = 0) {
  const std::string sql =
      "SELECT " + bench::columns(std::vector<std::string>(std::begin(names), std::end(names))) + " FROM data" +
      bench::walkOrder(c);
  const auto t0 = bench::Clock::now();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw.db, sql.c_str(), -1, &st, nullptr);
  std::size_t bytes = 0;
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int col = 0; col < int(N); ++col) {
      if (text && col >= keys) {
        const auto* field = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        if (field && strcasestr(field, text)) ++bytes;
      }
      bytes += size_t(sqlite3_column_bytes(st, col));
    }
    if (++rows % 10 == 1) ui::processMessages();
  }
  sqlite3_finalize(st);
  if (bytes == 1) std::printf(" ");  // keeps the reads
  return bench::msSince(t0);
}

double timed(const std::function<int()>& run, int& matches) {
  const auto t0 = bench::Clock::now();
  matches = run();
  return bench::msSince(t0);
}

bool pump(int visited, int) {
  if (visited % 10 == 1) ui::processMessages();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv, bench::defaultWork("search").c_str(), 300);
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  const QString& large = run.large;

  dbe::Database& db = dbe::Session::instance().databaseAt(large.toStdString());
  auto c = db.table(tables::kContact);
  c->setIndexName("LastFirst");
  c->open();
  c->setReadAhead(200);
  auto e = db.table(tables::kEvent);
  e->setIndexName("iRecno");
  e->open();
  e->setReadAhead(200);
  auto lookup = db.table(tables::kContact);
  lookup->open();

  TextSearch text;
  text.text = QStringLiteral("qqzz");
  text.boxes = sfAllContactFields;
  TextSearch eventText = text;
  eventText.boxes = skAllKinds;
  DateSearch dates;
  dates.mode = DateSearchMode::FullDate;
  dates.first = QDate(2024, 1, 1);
  dates.last = QDate(2024, 12, 31);
  for (const char* f : kDateFields) dates.fields << QLatin1String(f);

  bench::RawSql contactFile(db.tablePath(tables::kContact)), eventFile(db.tablePath(tables::kEvent));
  struct Figure {
    const char* name = "";
    std::vector<double> bare, walk, search;
    int rows = 0, matches = 0;
  } figures[3];
  figures[0].name = "contacts, Everything";
  figures[1].name = "events, every kind";
  figures[2].name = "dates, six contact dates";
  const int rounds = 3;
  for (int r = 0; r <= rounds; ++r) {   // round 0 warms the cache
    auto keep = [r](std::vector<double>& v, double ms) {
      if (r > 0) v.push_back(ms);
    };
    Figure& f0 = figures[0];
    keep(f0.bare, bareWalk(contactFile, *c, kContactFields, "qqzz", 2));
    keep(f0.walk, walk(*c, kContactFields, false, f0.rows));
    keep(f0.search, timed([&] { return SearchContacts(*c, text, nullptr, pump); }, f0.matches));
    Figure& f1 = figures[1];
    keep(f1.bare, bareWalk(eventFile, *e, kEventFields, "qqzz", 1));
    keep(f1.walk, walk(*e, kEventFields, false, f1.rows));
    keep(f1.search, timed([&] { return SearchEvents(*e, *lookup, eventText, nullptr, pump); }, f1.matches));
    Figure& f2 = figures[2];
    c->setIndexName("LastFirst");
    keep(f2.bare, bareWalk(contactFile, *c, kDateFields));
    keep(f2.walk, walk(*c, kDateFields, true, f2.rows));
    keep(f2.search, timed([&] { return SearchDates(*c, dates, nullptr, pump); }, f2.matches));
  }
  for (const Figure& f : figures) {
    const double b = bench::median(f.bare), w = bench::median(f.walk), s = bench::median(f.search);
    std::printf("%-26s rows %8d, matches %6d: sqlite %8.1f ms, cursor walk %8.1f ms, search %8.1f ms\n", f.name,
                f.rows, f.matches, b, w, s);
    bench::atMost(std::string("search, ") + f.name + ", against SQLite", s / b, 2, "x");
  }
  return bench::exitStatus();
}
