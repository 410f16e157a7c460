// Import rate: a comma-delimited file of 100,000 contacts read, converted and
// posted to CONTACT.DB by the record importer, beside the sqlite3 shell's
// ".import" of the same file into a plain table (raw loading, no conversions)
// and beside bare SQLite inserting the very rows the importer made into an
// empty CONTACT.DB (same columns and indexes, one prepared statement): in
// one transaction, the least any writer of that table can spend on them, and
// in the commits a bulk writer of the engine makes (a group every 200 ms at
// its synchronous level), which the target compares with (at most 2x). The
// importer runs once to warm up (its rows are the ones the baselines
// insert), then five times, each into a data folder of its own, each after
// a round of the baselines; the medians are compared. The accept-records window's "Accept all contacts" imports the file once more,
// with its counters, beside the importer alone.
//   build/bench/bench_import [rows]
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "core/Tables.h"
#include "import/Accept.h"
#include "import/Doimp.h"
#include "import/Doimpwin.h"
#include "import/Impgen.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace obimport;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
  qputenv("OMBREX_HOME", dir.path().toUtf8());
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  // The tables' password comes from the delivered engine configuration.
  if (!bench::useDeliveredConfig(argv[0])) return 1;
  const std::string password = dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword);
  dbe::Session::instance().addPassword(password);

  const QString csv = dir.path() + QStringLiteral("/contacts.csv");
  {
    QFile f(csv);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    // Last names of four letters counted in base 26, so every contact's key
    // has a name part of its own, as in a list of different people.
    for (int i = 0; i < rows; ++i) {
      QString last;
      for (int n = i, k = 0; k < 4; ++k, n /= 26) last.prepend(QLatin1Char(char('a' + n % 26)));
      last[0] = last[0].toUpper();
      f.write(QStringLiteral("%2,First%1,\"Acme Widgets, Inc.\",%1 Main Street,Springfield,IL,62701,"
                             "555-0100,person%1@example.com\r\n")
                  .arg(i)
                  .arg(last)
                  .toUtf8());
    }
  }
  const double megabytes = QFile(csv).size() / 1e6;

  int type = 0, count = 0;
  if (!DetectSourceType(csv, type, count)) return 1;
  ResetMapping();
  const char* targets[] = {"LastName", "FirstName", "Company", "Addr1", "City", "State", "Zip", "Phone1", "Email1"};
  for (int i = 0; i < 9; ++i) AssignSourceField(i + 1, QLatin1String(targets[i]));
  TargetDB = QStringLiteral("BENCH");
  ImportSettings settings;
  settings.templates[0] = QStringLiteral("<name>\r\n<company>\r\n<address1>\r\n<city>, <state>  <zip>");
  RandomByPercent = true;
  AcceptProbability = 1.0;

  // The logical database the rows go into is listed in DATABASE.DB, as the
  // wizard's choice is.
  auto listTarget = [](dbe::Database& db) {
    auto row = db.table(tables::kDatabase);
    row->open();
    row->append();
    row->fieldByName("DB").setAsString("BENCH");
    row->fieldByName("Description").setAsString("Benchmark");
    row->post();
  };
  auto cpuSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  QElapsedTimer timer;
  // One import of the whole file into an empty CONTACT.DB of a data folder
  // of its own: its seconds and processor seconds.
  auto importOnce = [&](int run, double& cpu) -> double {
    const QString data = dir.path() + QStringLiteral("/data%1").arg(run);
    QDir().mkpath(data);
    dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
    dbe::TableSchema schema = tables::tableSchema(tables::kContact);
    if (schema.passwordProtected) schema.password = password;
    db.createTable(tables::kContact, schema);
    dbe::TableSchema databases = tables::tableSchema(tables::kDatabase);
    if (databases.passwordProtected) databases.password = password;
    db.createTable(tables::kDatabase, databases);
    listTarget(db);
    auto contact = db.table(tables::kContact);
    contact->open();
    if (!DetectSourceType(csv, type, count)) return -1;
    ResetAcceptCounters();
    RecordImporter importer(*contact, settings);
    importer.mixedCase = true;
    timer.restart();
    const double cpuBefore = cpuSeconds();
    importer.startReading();
    importer.importAll(false);
    const double seconds = timer.elapsed() / 1000.0;
    cpu = cpuSeconds() - cpuBefore;
    CloseImportFiles();
    contact->close();
    std::printf("obimport engine, run %d: %d rows posted in %.2f s = %.0f rows/s (processor time %.2f s)\n", run + 1,
                AcceptedCount, seconds, AcceptedCount / seconds, cpu);
    return AcceptedCount == rows ? seconds : -1;
  };
  std::printf("source: %d rows, %.1f MB\n", rows, megabytes);
  std::vector<double> importRuns, importCpu;
  {
    // The warm-up, not counted: the first run of the program's code pays
    // for what the baselines, which run after it, find done.
    double cpu = 0;
    if (importOnce(0, cpu) < 0) return 1;
  }
  dbe::Database& db = dbe::Session::instance().databaseAt((dir.path() + QStringLiteral("/data0")).toStdString());

  // The rows as the importer left them, every column as SQLite holds it:
  // the cells that are not NULL, their texts in one buffer, so that holding
  // them does not leave the heap in millions of small blocks for the
  // importer's runs that follow.
  struct Cell {
    int column = 0;
    int type = SQLITE_NULL;
    sqlite3_int64 i = 0;
    double d = 0;
    size_t at = 0, length = 0;   // of the text in texts
  };
  std::vector<Cell> cells;
  std::vector<size_t> rowStarts;   // each row's first cell; one more at the end
  std::string texts;
  int columns = 0;
  {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(db.tablePath(tables::kContact).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT * FROM data ORDER BY _rid", -1, &st, nullptr);
    columns = sqlite3_column_count(st) - 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
      rowStarts.push_back(cells.size());
      for (int c = 0; c < columns; ++c) {
        Cell cell;
        cell.column = c + 1;
        cell.type = sqlite3_column_type(st, c + 1);
        if (cell.type == SQLITE_NULL) continue;
        if (cell.type == SQLITE_INTEGER) cell.i = sqlite3_column_int64(st, c + 1);
        else if (cell.type == SQLITE_FLOAT) cell.d = sqlite3_column_double(st, c + 1);
        else if (cell.type == SQLITE_TEXT) {
          cell.at = texts.size();
          cell.length = size_t(sqlite3_column_bytes(st, c + 1));
          texts.append(reinterpret_cast<const char*>(sqlite3_column_text(st, c + 1)), cell.length);
        } else {
          continue;   // the importer writes no blobs
        }
        cells.push_back(cell);
      }
    }
    rowStarts.push_back(cells.size());
    sqlite3_finalize(st);
    sqlite3_close(raw);
  }

  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // Five rounds, the medians counted: the machine's speed drifts.
  const int rounds = 5;
  std::vector<double> bareRuns, groupedRuns, shellRuns;
  for (int run = 0; run < 2 * rounds; ++run) {
    // Interleaved: one transaction for all rows, then the engine's 200 ms groups.
    const bool grouped = run % 2;
    const QString bareFolder = dir.path() + QStringLiteral("/bare%1").arg(run);
    QDir().mkpath(bareFolder);
    dbe::Database& bareDb = dbe::Session::instance().databaseAt(bareFolder.toStdString());
    bareDb.createTable(tables::kContact, tables::tableSchema(tables::kContact));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(bareDb.tablePath(tables::kContact).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::string cols = "INSERT INTO data VALUES(NULL";
    for (int c = 0; c < columns; ++c) cols += ",?";
    cols += ")";
    timer.restart();
    bench::BareTransactions transactions(raw, grouped);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, cols.c_str(), -1, &st, nullptr);
    for (size_t row = 0; row + 1 < rowStarts.size(); ++row) {
      // Every column bound, NULL where the row holds none.
      size_t k = rowStarts[row];
      for (int c = 1; c <= columns; ++c) {
        if (k == rowStarts[row + 1] || cells[k].column != c) {
          sqlite3_bind_null(st, c);
          continue;
        }
        const Cell& cell = cells[k++];
        if (cell.type == SQLITE_INTEGER) sqlite3_bind_int64(st, c, cell.i);
        else if (cell.type == SQLITE_FLOAT) sqlite3_bind_double(st, c, cell.d);
        else sqlite3_bind_text(st, c, texts.data() + cell.at, static_cast<int>(cell.length), SQLITE_STATIC);
      }
      if (sqlite3_step(st) != SQLITE_DONE) {
        std::printf("bare SQLite: %s\n", sqlite3_errmsg(raw));
        return 1;
      }
      sqlite3_reset(st);
      transactions.row();
    }
    sqlite3_finalize(st);
    transactions.commit();
    (grouped ? groupedRuns : bareRuns).push_back(timer.elapsed() / 1000.0);
    sqlite3_close(raw);
    if (!grouped) continue;

    // The importer after each round of the baselines, into a folder of its own.
    {
      double cpu = 0;
      const double seconds = importOnce(static_cast<int>(importRuns.size()) + 1, cpu);
      if (seconds < 0) return 1;
      importRuns.push_back(seconds);
      importCpu.push_back(cpu);
    }
  }
  // The shell's imports after the rounds: starting a program between the
  // rounds would leave the next import run to fault in the pages the start
  // had shared with the shell.
  for (int run = 0; run < rounds; ++run) {
    const QString plain = dir.path() + QStringLiteral("/plain%1.sqlite").arg(run);
    QProcess sqlite;
    timer.restart();
    sqlite.start(QStringLiteral("sqlite3"),
                 {plain, QStringLiteral("CREATE TABLE t(a,b,c,d,e,f,g,h,i);"), QStringLiteral(".mode csv"),
                  QStringLiteral(".import ") + csv + QStringLiteral(" t")});
    if (sqlite.waitForFinished(600000) && sqlite.exitCode() == 0) shellRuns.push_back(timer.elapsed() / 1000.0);
  }
  const double importSeconds = median(importRuns), bareSeconds = median(bareRuns), groupedSeconds = median(groupedRuns);
  std::printf("obimport engine, median of %d runs: %.2f s = %.0f rows/s (processor time %.2f s)\n",
              static_cast<int>(importRuns.size()), importSeconds, rows / importSeconds, median(importCpu));
  const int bareRows = static_cast<int>(rowStarts.size()) - 1;
  std::printf("bare SQLite INSERT of those rows into an empty CONTACT.DB, one transaction: %.2f s = %.0f rows/s "
              "(the import takes %.1f times as long)\n",
              bareSeconds, bareRows / bareSeconds, importSeconds / bareSeconds);
  std::printf("the same in the engine's commit groups (200 ms or 10,000 rows, synchronous=EXTRA): %.2f s = %.0f rows/s\n",
              groupedSeconds, bareRows / groupedSeconds);
  if (shellRuns.empty()) {
    std::printf("sqlite3 .import: not run (no sqlite3 program)\n");
  } else {
    const double sqliteSeconds = median(shellRuns);
    std::printf("sqlite3 .import into a nine-column table: %d rows in %.2f s = %.0f rows/s (the import takes %.1f "
                "times as long)\n",
                rows, sqliteSeconds, rows / sqliteSeconds, importSeconds / sqliteSeconds);
  }
  // The same file through the accept-records window's "Accept all contacts",
  // into a data folder of its own behind alias OMBRX; the end message is
  // answered at once.
  {
    const QString windowData = dir.path() + QStringLiteral("/window");
    QDir().mkpath(windowData);
    dbe::Database& wdb = dbe::Session::instance().databaseAt(windowData.toStdString());
    for (const char* t : {tables::kContact, tables::kSettings, tables::kDatabase}) {
      dbe::TableSchema schema = tables::tableSchema(t);
      if (schema.passwordProtected) schema.password = password;
      wdb.createTable(t, schema);
    }
    listTarget(wdb);
    dbe::AliasRegistry::add("OMBRX", "PARADOX", windowData.toStdString());
    ui::testing::install([](const QString&) {});
    auto windowContact = wdb.table(tables::kContact);
    windowContact->open();
    if (!DetectSourceType(csv, type, count)) return 1;
    timer.restart();
    int posted = 0;
    {
      TfrmDoimp frm(*windowContact);
      frm.CheckBox1->setChecked(true);
      frm.BtAll->click();
      posted = AcceptedCount;
    }
    const double windowSeconds = timer.elapsed() / 1000.0;
    windowContact->close();
    std::printf("accept-records window, \"Accept all contacts\": %d rows in %.2f s = %.0f rows/s "
                "(%.0f%% of the engine's rate)\n",
                posted, windowSeconds, posted / windowSeconds,
                100.0 * (posted / windowSeconds) / (rows / importSeconds));
  }

  bench::atMost("import against bare SQLite making the same commits", importSeconds / groupedSeconds, 2, "x");
  return bench::exitStatus();
}
