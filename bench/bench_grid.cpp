// Grid access over a large table: how long a grid takes to jump near the end
// of 1,000,000 rows and show a page, measured against bare SQLite point
// look-ups on the same file, and how many rows paging reads.
//
//   bench_grid [rows] [folder]
//
// Builds CONTACT.DB with `rows` rows (default 1,000,000) in a temporary
// folder (or `folder`, reused when it already holds a table of that size),
// then prints the figures.
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/RowWindow.h"
#include "platform/dbe/Session.h"
#include "platform/ui/data/CursorModel.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbGrid.h"

#include <QApplication>
#include <QScrollBar>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

dbe::TableSchema schema() {
  using dbe::FieldType;
  dbe::TableSchema s;
  s.fields = {{"Recno", FieldType::Alpha, 21},    {"DB", FieldType::Alpha, 8},          {"LastName", FieldType::Alpha, 30},
              {"FirstName", FieldType::Alpha, 30}, {"Company", FieldType::Alpha, 40},    {"City", FieldType::Alpha, 30},
              {"Phone", FieldType::Alpha, 20},     {"Date1", FieldType::Date},           {"Active", FieldType::Logical},
              {"Notes", FieldType::Memo, 20}};
  s.keyFieldCount = 1;
  dbe::IndexDef lf;
  lf.name = "LastFirst";
  lf.fields = {"DB", "LastName", "FirstName"};
  lf.caseInsensitive = true;
  s.indexes = {lf};
  return s;
}

std::string recno(int64_t i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "R%09lld", static_cast<long long>(i));
  return buf;
}

// Fills the table with bare SQLite (the engine's own path is measured by the
// cursor benchmark; here only the reading matters).
void fill(const std::string& path, int64_t rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO data(Recno, DB, LastName, FirstName, Company, City, Phone, Date1, Active, Notes) "
                     "VALUES(?,?,?,?,?,?,?,?,?,?)",
                     -1, &st, nullptr);
  std::mt19937 rng(42);
  const char* syll[] = {"an", "ber", "cor", "dal", "el", "fin", "gor", "han", "is", "jo", "ka", "lin", "mor", "ne", "ol", "pe"};
  for (int64_t i = 0; i < rows; ++i) {
    std::string last, first;
    for (int k = 0; k < 3; ++k) last += syll[rng() % 16];
    for (int k = 0; k < 2; ++k) first += syll[rng() % 16];
    last[0] = static_cast<char>(last[0] - 32);
    const std::string r = recno(i);
    sqlite3_bind_text(st, 1, r.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, "MAIN", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, last.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, "Company Incorporated", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 6, "Springfield", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 7, "555-0100", -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 8, 40000 + static_cast<int>(i % 9000));
    sqlite3_bind_int(st, 9, static_cast<int>(i % 2));
    sqlite3_bind_text(st, 10, "", -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Reads every field of rows [first, first+n) as a grid cell would.
size_t showRows(dbe::RowWindow& w, int64_t first, int n) {
  size_t chars = 0;
  dbe::Cursor& c = w.cursor();
  for (int64_t i = first; i < first + n; ++i) {
    dbe::RowWindow::RowScope scope(w, i);
    if (!scope) break;
    for (int f = 0; f < c.fieldCount(); ++f) chars += c.field(f).asString().size();
  }
  return chars;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  std::string folder = argc > 2 ? argv[2] : std::string();
  bool temporary = false;
  if (folder.empty()) {
    char tmpl[] = "/tmp/ombrex-bench-grid-XXXXXX";
    folder = mkdtemp(tmpl);
    temporary = true;
  }
  std::filesystem::create_directories(folder);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  dbe::Database& db = dbe::Session::instance().databaseAt(folder);
  bool build = !db.tableExists("CONTACT");
  if (!build) {
    auto probe = db.table("CONTACT");
    probe->open();
    build = probe->recordCount() != rows;
    probe->close();
  }
  if (build) {
    const auto t0 = Clock::now();
    db.createTable("CONTACT", schema(), true);
    fill(db.tablePath("CONTACT"), rows);
    std::printf("built %lld rows in %.1f s\n", static_cast<long long>(rows), msSince(t0) / 1000);
  }
  const std::string path = db.tablePath("CONTACT");

  // Baseline: 100 point look-ups by primary key on a bare connection, in
  // rounds taken in turn with the jumps below (the machine's speed drifts).
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* lookUp = nullptr;
  sqlite3_prepare_v2(raw, "SELECT * FROM data WHERE Recno = ?", -1, &lookUp, nullptr);
  std::mt19937 rng(1);
  std::vector<double> base;
  auto lookUps = [&] {
    const auto t0 = Clock::now();
    for (int k = 0; k < 100; ++k) {
      const std::string key = recno(static_cast<int64_t>(rng() % rows));
      sqlite3_bind_text(lookUp, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(lookUp) != SQLITE_ROW) std::printf("look-up missed %s\n", key.c_str());
      sqlite3_reset(lookUp);
    }
    base.push_back(msSince(t0));
  };

  auto cursor = db.table("CONTACT");
  cursor->setIndexName("LastFirst");
  cursor->open();
  constexpr int kPage = 30;
  const int64_t target = rows * 99 / 100;

  // The jump: a window that has counted its rows reads the page at 99%.
  std::vector<double> counts, jumps;
  int64_t jumpRows = 0, jumpStatements = 0;
  for (int rep = 0; rep < 21; ++rep) {
    lookUps();
    dbe::RowWindow w(*cursor);
    auto t0 = Clock::now();
    const int64_t n = w.rowCount();
    counts.push_back(msSince(t0));
    if (n != rows) std::printf("row count %lld, expected %lld\n", static_cast<long long>(n), static_cast<long long>(rows));
    w.resetStats();
    t0 = Clock::now();
    showRows(w, target, kPage);
    jumps.push_back(msSince(t0));
    jumpRows = w.stats().rowsRead;
    jumpStatements = w.stats().statements;
  }
  sqlite3_finalize(lookUp);
  sqlite3_close(raw);
  const double baseMs = median(base);
  std::printf("100 bare SQLite point look-ups:            %8.3f ms (median of 21)\n", baseMs);
  const double jumpMs = median(jumps);
  std::printf("row count of the grid (once per refresh):  %8.3f ms\n", median(counts));
  std::printf("jump to row %lld and read a %d-row page: %8.3f ms (%lld statements, %lld rows read)\n",
              static_cast<long long>(target), kPage, jumpMs, static_cast<long long>(jumpStatements),
              static_cast<long long>(jumpRows));
  bench::atMost("grid jump to 99% of the rows, in 100 bare look-ups", jumpMs / baseMs, 1, "x");

  // The dearest jump: the middle, farthest from both ends. SQLite keeps no
  // row numbers in an index, so any read of the page at a position steps
  // over the index entries before it: the least it can cost is bare SQLite
  // reading the same page by OFFSET over the same index, which is the
  // baseline here; the figure against the look-ups is printed beside it.
  {
    const int64_t middle = rows / 2;
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT * FROM data" + bench::walkOrder(*cursor) + " LIMIT ? OFFSET ?";
    sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
    std::vector<double> mids, bare;
    size_t bareChars = 0;
    for (int rep = 0; rep < 7; ++rep) {
      auto t0 = Clock::now();
      sqlite3_bind_int(st, 1, kPage);
      sqlite3_bind_int64(st, 2, middle);
      while (sqlite3_step(st) == SQLITE_ROW)
        for (int col = 0; col < sqlite3_column_count(st); ++col) bareChars += size_t(sqlite3_column_bytes(st, col));
      sqlite3_reset(st);
      bare.push_back(msSince(t0));
      dbe::RowWindow w(*cursor);
      w.rowCount();
      t0 = Clock::now();
      showRows(w, middle, kPage);
      mids.push_back(msSince(t0));
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    std::printf("jump to row %lld (the middle) and read a page: %8.3f ms (%.2f times 100 look-ups)\n",
                static_cast<long long>(middle), median(mids), median(mids) / baseMs);
    std::printf("bare SQLite reading that page by OFFSET:    %8.3f ms (%zu bytes)\n", median(bare), bareChars / 7);
    bench::atMost("grid jump to the middle row, against bare SQLite reading the page by OFFSET",
                  median(mids) / median(bare), 1.5, "x");
  }

  // Paging down from the top and up from the end: rows read against rows shown.
  {
    dbe::RowWindow w(*cursor);
    w.rowCount();
    w.resetStats();
    const int pages = 200;
    auto t0 = Clock::now();
    for (int pg = 0; pg < pages; ++pg) showRows(w, static_cast<int64_t>(pg) * kPage, kPage);
    const double down = msSince(t0);
    std::printf("page down %d pages of %d rows: %.3f ms per page, %lld rows shown, %lld rows read in %lld statements\n",
                pages, kPage, down / pages, static_cast<long long>(pages) * kPage,
                static_cast<long long>(w.stats().rowsRead), static_cast<long long>(w.stats().statements));
    bench::atMost("grid paging down, rows read beyond those shown", double(w.stats().rowsRead - pages * kPage), 128);
    w.resetStats();
    t0 = Clock::now();
    for (int pg = 1; pg <= pages; ++pg) showRows(w, rows - static_cast<int64_t>(pg) * kPage, kPage);
    const double up = msSince(t0);
    std::printf("page up from the end, %d pages:          %.3f ms per page, %lld rows shown, %lld rows read in %lld statements\n",
                pages, up / pages, static_cast<long long>(pages) * kPage, static_cast<long long>(w.stats().rowsRead),
                static_cast<long long>(w.stats().statements));
    bench::atMost("grid paging up, rows read beyond those shown", double(w.stats().rowsRead - pages * kPage), 128);
  }

  // The same jump through the grid widget: scroll to the row and paint.
  {
    ui::data::DataSource ds;
    ds.setCursor(cursor.get());
    ui::data::DbGrid grid;
    grid.resize(900, 700);
    grid.setDataSource(&ds);
    grid.show();
    QApplication::processEvents();
    std::vector<double> jumpsPainted, paintsOnly;
    int64_t read = 0;
    for (int rep = 0; rep < 7; ++rep) {
      grid.verticalScrollBar()->setValue(0);
      grid.refresh();
      QApplication::processEvents();
      grid.cursorModel()->window()->resetStats();
      auto t0 = Clock::now();
      grid.verticalScrollBar()->setValue(static_cast<int>(target));
      grid.viewport()->repaint();
      jumpsPainted.push_back(msSince(t0));
      read = grid.cursorModel()->window()->stats().rowsRead;
      t0 = Clock::now();
      grid.viewport()->repaint();
      paintsOnly.push_back(msSince(t0));
    }
    std::printf("grid widget: scroll-bar drag to row %lld and repaint: %.3f ms (%lld rows read); "
                "the same repaint without reading: %.3f ms\n",
                static_cast<long long>(target), median(jumpsPainted), static_cast<long long>(read),
                median(paintsOnly));
  }

  cursor->close();
  if (temporary) std::filesystem::remove_all(folder);
  return bench::exitStatus();
}
