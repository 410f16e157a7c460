// Cursor speed on a 1,000,000-row contact-like table (five logical databases
// of 200,000 rows, index LastFirst = DB;LastName;FirstName case-insensitive),
// compared with bare SQLite statements on the same file.
//
//   bench_cursor [folder]     (default /tmp/ombrex-bench; the table is built
//                              on the first run and reused afterwards)
#include "bench/Target.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace dbe;
using Clock = std::chrono::steady_clock;

namespace {

// One million rows spread by `i % 5` over the five DB names below, so each name holds exactly
// 200,000 rows.
constexpr int kRows = 1000000;
const char* const kDbs[] = {"FITNESS", "SALES", "HOME", "CLUB", "WORK"};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Resident memory in kB, read from the `VmRSS:` line of /proc/self/status. Returns 0 where that
// file or line is absent, which makes the memory target below see no growth.
long rssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Joins random two-letter syllables until the length reaches at least `len`, so it can overshoot
// by one (len 5 gives 6 letters). It then capitalises the first letter by ASCII subtraction, which
// works because every syllable starts lowercase.
std::string name(std::mt19937& rng, int len) {
  static const char* syll[] = {"ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "zi", "an", "er", "ol"};
  std::string s;
  while (static_cast<int>(s.size()) < len) s += syll[rng() % 12];
  s[0] = static_cast<char>(s[0] - 32);
  return s;
}

TableSchema schema() {
  TableSchema s;
  s.fields = {{"Recno", FieldType::Alpha, 21},   {"DB", FieldType::Alpha, 8},        {"LastName", FieldType::Alpha, 30},
              {"FirstName", FieldType::Alpha, 30}, {"Company", FieldType::Alpha, 40},  {"Address", FieldType::Alpha, 60},
              {"City", FieldType::Alpha, 30},      {"Zip", FieldType::Alpha, 13},      {"Phone", FieldType::Alpha, 20},
              {"Date1", FieldType::Date},          {"Amount", FieldType::Money},       {"Notes", FieldType::Memo}};
  // Recno alone is the primary key. LastFirst is the case-insensitive secondary index that the
  // cursor tests walk and seek.
  s.keyFieldCount = 1;
  IndexDef lf;
  lf.name = "LastFirst";
  lf.fields = {"DB", "LastName", "FirstName"};
  lf.caseInsensitive = true;
  s.indexes = {lf};
  return s;
}

// Keeps an existing CONTACT table only if it has exactly kRows rows. Any other count, or no table
// at all, rebuilds it from the fixed seed 42, so every run gets the same data.
void build(Database& db) {
  if (db.tableExists("CONTACT")) {
    auto c = db.table("CONTACT");
    c->open();
    if (c->recordCount() == kRows) return;
    c->close();
  }
  std::printf("building %d rows ...\n", kRows);
  const auto t = Clock::now();
  db.createTable("CONTACT", schema(), true);
  sqlite3* raw = nullptr;
  sqlite3_open(db.tablePath("CONTACT").c_str(), &raw);
  // Inserts go straight through SQLite with syncing off, inside one transaction committed at the
  // end. This keeps the one-time build of a million rows short.
  sqlite3_exec(raw, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(raw,
                     "INSERT INTO data(Recno, DB, LastName, FirstName, Company, Address, City, Zip, Phone, Date1, Amount, Notes)"
                     " VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &st, nullptr);
  std::mt19937 rng(42);
  for (int i = 0; i < kRows; ++i) {
    char recno[32];
    // The eight-or-more-digit random part is followed by the row number padded to six digits (row
    // 5 gives `…000005`), so every Recno is unique even when random parts repeat.
    std::snprintf(recno, sizeof recno, "%08u%06d", static_cast<unsigned>(rng()), i);
    const std::string last = name(rng, 4 + rng() % 8), first = name(rng, 3 + rng() % 6);
    const std::string company = name(rng, 6) + " Ltd", addr = std::to_string(rng() % 999) + " " + name(rng, 8) + " Street";
    const std::string city = name(rng, 7), zip = std::to_string(10000 + rng() % 89999), phone = "555-" + std::to_string(rng() % 9999);
    auto text = [&](int col, const std::string& s) { sqlite3_bind_text(st, col, s.c_str(), -1, SQLITE_TRANSIENT); };
    text(1, recno);
    text(2, kDbs[i % 5]);
    text(3, (rng() % 7 == 0) ? std::string(last).insert(0, "") : last);
    text(4, first);
    text(5, company);
    text(6, addr);
    text(7, city);
    text(8, zip);
    text(9, phone);
    // About two rows in three get a date number in 30000..49999; the rest get NULL. About one row
    // in four gets a two-line note, and the others get an empty string.
    if (rng() % 3) sqlite3_bind_int64(st, 10, 30000 + rng() % 20000);
    else sqlite3_bind_null(st, 10);
    sqlite3_bind_double(st, 11, (rng() % 100000) / 100.0);
    text(12, rng() % 4 ? std::string() : "Met at the fair.\r\nCall back in spring.");
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  std::printf("built in %.1f s\n", secondsSince(t));
}

// Reads every column of the statement's row, as a caller of SQLite would.
size_t touchRow(sqlite3_stmt* st) {
  // Adds up the text lengths and integer values so every column is actually fetched. The sum only
  // feeds `sink`, which a never-true check prints to keep the reads observable.
  size_t n = 0;
  const int cols = sqlite3_column_count(st);
  for (int c = 0; c < cols; ++c) {
    if (sqlite3_column_type(st, c) == SQLITE_TEXT) n += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    else n += static_cast<size_t>(sqlite3_column_int64(st, c));
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? std::string(argv[1]) : bench::defaultWork("cursor");
  std::filesystem::create_directories(folder);
  Database& db = Session::instance().databaseAt(folder);
  build(db);
  const std::string path = db.tablePath("CONTACT");

  // Keys to look up: every 97th primary key and LastFirst key.
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::vector<std::string> recnos;
  std::vector<std::pair<std::string, std::string>> names;   // (DB, LastName prefix)
  {
    sqlite3_stmt* st = nullptr;
    // Taking every 97th internal row id yields about 10,309 keys out of 1,000,000. Each key comes
    // with its DB and the first three letters of its last name, which serve as a findNearest
    // prefix.
    sqlite3_prepare_v2(raw, "SELECT Recno, DB, LastName FROM data WHERE _rid % 97 = 0", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      recnos.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                         std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).substr(0, 3));
    }
    sqlite3_finalize(st);
  }
  std::mt19937 rng(1);
  // Shuffling makes the primary-key look-ups jump around the file instead of following insertion
  // order.
  std::shuffle(recnos.begin(), recnos.end(), rng);

  // 1-3. Point look-ups against cursor steps. The machine's speed drifts
  // (other work shares it), so the measures are interleaved in rounds and
  // summed: bare look-ups by primary key, next() near the start of a
  // 200,000-row range, next() near its end, prior(), findNearest.
  sqlite3_stmt* lookup = nullptr;
  sqlite3_prepare_v2(raw, "SELECT * FROM data WHERE Recno = ?", -1, &lookup, nullptr);
  std::string nearEnd;
  {
    sqlite3_stmt* st = nullptr;
    // Row 175,000 of SALES's 200,000 in LastFirst order. Its last name lets the `atEnd` cursor
    // start deep in the range.
    sqlite3_prepare_v2(raw,
                       "SELECT LastName FROM data INDEXED BY ix_LastFirst WHERE DB = 'SALES' COLLATE NOCASE "
                       "ORDER BY DB COLLATE NOCASE, LastName COLLATE NOCASE, FirstName COLLATE NOCASE, Recno LIMIT 1 OFFSET 175000",
                       -1, &st, nullptr);
    sqlite3_step(st);
    nearEnd = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  // Three separate cursors keep separate positions, so the start, end and seek loops do not
  // disturb each other between rounds.
  auto atStart = db.table("CONTACT");
  auto atEnd = db.table("CONTACT");
  auto finder = db.table("CONTACT");
  for (auto* cur : {atStart.get(), atEnd.get(), finder.get()}) {
    cur->setIndexName("LastFirst");
    cur->open();
  }
  atStart->setRange({std::string("SALES")}, {std::string("SALES")});
  atEnd->setRange({std::string("SALES")}, {std::string("SALES")});
  std::printf("range SALES: %lld rows\n", static_cast<long long>(atStart->recordCount()));
  atEnd->findNearest({std::string("SALES"), nearEnd});
  // Printed later as the row number the end-of-range measure starts from; it is 0 if the cursor
  // reports none.
  const auto seqEnd = atEnd->sequenceNumber().value_or(0);
  // The seek findNearest makes, as a bare statement: the first row at or
  // after (DB, a last-name prefix) in LastFirst order.
  sqlite3_stmt* nearest = nullptr;
  sqlite3_prepare_v2(raw,
                     "SELECT * FROM data INDEXED BY ix_LastFirst WHERE DB = ? COLLATE NOCASE AND LastName >= ? COLLATE "
                     "NOCASE ORDER BY DB COLLATE NOCASE, LastName COLLATE NOCASE, FirstName COLLATE NOCASE, Recno LIMIT 1",
                     -1, &nearest, nullptr);
  double tBare = 0, tBarePrep = 0, tStart = 0, tEnd = 0, tPrior = 0, tNearest = 0, tNearestBare = 0;
  const int kRounds = 10, kPer = 1000;
  size_t sink = 0;
  int li = 0, fi = 0, bi = 0;
  // Each round runs all seven measures once, 1,000 operations each (prior gets 500). Totals are
  // summed over 10 rounds, so a slow spell affects every measure about equally.
  for (int round = 0; round < kRounds; ++round) {
    auto t = Clock::now();
    for (int i = 0; i < kPer; ++i, ++li) {
      // `SQLITE_STATIC` is valid because the string stays in `recnos` until after the step. `li`
      // keeps counting into the per-call-prepare loop, so that loop looks up different keys. The
      // index wraps by modulo.
      sqlite3_bind_text(lookup, 1, recnos[li % recnos.size()].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(lookup) == SQLITE_ROW) sink += touchRow(lookup);
      sqlite3_reset(lookup);
    }
    tBare += secondsSince(t);
    t = Clock::now();
    for (int i = 0; i < kPer; ++i, ++li) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(raw, "SELECT * FROM data WHERE Recno = ?", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, recnos[li % recnos.size()].c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(st) == SQLITE_ROW) sink += touchRow(st);
      sqlite3_finalize(st);
    }
    tBarePrep += secondsSince(t);
    t = Clock::now();
    for (int i = 0; i < kPer; ++i) atStart->next();
    tStart += secondsSince(t);
    t = Clock::now();
    // `atEnd` moves 1,000 rows forward and 500 back each round, a net 5,000 over ten rounds. It
    // therefore stays between about row 175,000 and 180,000 of the 200,000-row range.
    for (int i = 0; i < kPer; ++i) atEnd->next();
    tEnd += secondsSince(t);
    t = Clock::now();
    for (int i = 0; i < kPer / 2; ++i) atEnd->prior();
    tPrior += secondsSince(t);
    t = Clock::now();
    for (int i = 0; i < kPer; ++i, ++fi) {
      // Stepping by 7919 modulo the key count scatters successive seeks over the whole index
      // rather than neighbouring keys.
      const auto& n = names[(fi * 7919) % names.size()];
      finder->findNearest({n.first, n.second});
    }
    tNearest += secondsSince(t);
    t = Clock::now();
    for (int i = 0; i < kPer; ++i, ++bi) {
      // Other keys than findNearest's, so neither finds the other's pages cached.
      const auto& n = names[(bi * 7919 + 5003) % names.size()];
      sqlite3_bind_text(nearest, 1, n.first.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(nearest, 2, n.second.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(nearest) == SQLITE_ROW) sink += touchRow(nearest);
      sqlite3_reset(nearest);
    }
    tNearestBare += secondsSince(t);
  }
  sqlite3_finalize(lookup);
  sqlite3_finalize(nearest);
  const double n = kRounds * kPer;
  // Seconds over 10,000 operations times 1e6 gives microseconds per operation. For example, 0.05 s
  // of look-ups gives 5.00 us.
  const double bareLookup = tBare / n * 1e6, bareLookupPrep = tBarePrep / n * 1e6;
  std::printf("bare point look-up by primary key: %.2f us (prepared once), %.2f us (prepared per call)\n", bareLookup,
              bareLookupPrep);
  std::printf("next() in the range: %.2f us near its start, %.2f us from row %lld on (ratio %.2f); %.2fx a bare look-up\n",
              tStart / n * 1e6, tEnd / n * 1e6, static_cast<long long>(seqEnd), tEnd / tStart, tEnd / tBare);
  // The divisor is halved because only 500 prior() calls run per round.
  std::printf("prior() in the range: %.2f us\n", tPrior / (n / 2) * 1e6);
  std::printf("findNearest (DB, 3 letters of a last name): %.2f us; %.2fx a bare look-up\n", tNearest / n * 1e6,
              tNearest / tBare);
  std::printf("bare nearest seek over LastFirst: %.2f us; %.2fx a bare look-up (findNearest: %.2fx this seek)\n",
              tNearestBare / n * 1e6, tNearestBare / tBare, tNearest / tNearestBare);
  if (sink == 42) std::puts("");
  bench::atMost("cursor next() near the range's end against its start", tEnd / tStart, 1.5, "x");
  // The slower of the two next() measures must not exceed the time of the same number of bare
  // prepared look-ups.
  bench::atMost("cursor next() against a bare look-up", std::max(tStart, tEnd) / tBare, 1, "x");
  // findNearest's seek descends the case-insensitive index LastFirst, which
  // costs more than the primary-key look-up: it is set against the same seek
  // as a bare statement (the look-up figure is printed above), with the
  // limit of a cursor over the same statement as its walk.
  bench::atMost("cursor findNearest against the same seek as a bare statement", tNearest / tNearestBare, 1.5, "x");
  // The three measuring cursors are released before the walk cursor opens.
  atStart.reset();
  atEnd.reset();
  finder.reset();

  auto c = db.table("CONTACT");
  c->setIndexName("LastFirst");
  c->open();
  Clock::time_point t;

  // 4. Walk of every row in index order: bare SELECT against the cursor with read-ahead.
  double bareWalk;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT * FROM data INDEXED BY ix_LastFirst ORDER BY DB COLLATE NOCASE, LastName COLLATE NOCASE, "
                       "FirstName COLLATE NOCASE, Recno",
                       -1, &st, nullptr);
    size_t sink = 0;
    long n = 0;
    t = Clock::now();
    while (sqlite3_step(st) == SQLITE_ROW) {
      sink += touchRow(st);
      ++n;
    }
    bareWalk = secondsSince(t);
    sqlite3_finalize(st);
    std::printf("bare SELECT ... ORDER BY over the index: %ld rows in %.3f s\n", n, bareWalk);
    if (sink == 42) std::puts("");
  }
  {
    // Read-ahead of 256 rows is used only for this walk and is set back to 1 afterwards.
    c->setReadAhead(256);
    const long before = rssKb();
    long peak = before;
    size_t sink = 0;
    long n = 0;
    t = Clock::now();
    c->first();
    while (!c->eof()) {
      sink += c->field(2).asString().size();
      ++n;
      // Memory is sampled every 65,536 rows and once more at the end. The peak minus the starting
      // figure, converted from kB to MB, must stay within 20 MB.
      if ((n & 0xffff) == 0) peak = std::max(peak, rssKb());
      c->next();
    }
    const double walk = secondsSince(t);
    peak = std::max(peak, rssKb());
    std::printf("cursor walk (read-ahead 256): %ld rows in %.3f s (%.2fx the bare SELECT); resident memory +%.1f MB\n", n,
                walk, walk / bareWalk, (peak - before) / 1024.0);
    if (sink == 42) std::puts("");
    bench::atMost("cursor walk against the bare SELECT", walk / bareWalk, 1.5, "x");
    bench::atMost("memory added by the cursor walk", (peak - before) / 1024.0, 20, " MB");
    c->setReadAhead(1);
  }
  c->close();

  // 5. Opening the table and reaching its first row.
  {
    const int kOpens = 200;
    t = Clock::now();
    // Each pass builds, opens and drops a fresh cursor, so the 200-pass average covers the full
    // cost of opening the table and checking for a first row. That average is judged in units of
    // one prepared bare look-up, with at most 50 allowed.
    for (int i = 0; i < kOpens; ++i) {
      auto o = db.table("contact");
      o->setIndexName("LastFirst");
      o->open();
      if (o->isEmpty()) std::puts("empty?");
    }
    const double open = secondsSince(t) / kOpens * 1e6;
    std::printf("open + first row: %.0f us = %.1f bare look-ups (prepared once) / %.1f (prepared per call)\n", open,
                open / bareLookup, open / bareLookupPrep);
    bench::atMost("cursor open and first row, in bare look-ups", open / bareLookup, 50);
  }
  sqlite3_close(raw);
  return bench::exitStatus();
}
