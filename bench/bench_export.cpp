// The contact export on the main window's large data folder: a comma-delimited
// export of one logical database against bare SQLite reading the same
// columns of the same rows in the cursor's order and writing them as the
// same quoted, comma-delimited lines (the column texts as SQLite gives them),
// in the same run; a walk of the cursor reading the fields is printed beside.
//
//   bench_export [folder] [contacts] [events]
//
// Uses the data folders of bench_mainwindow (made there on the first run and
// reused; see bench/BenchData.h): the main window is opened on `large`, whose
// current logical database holds half the generated contacts.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "contacts/Fexport.h"
#include "contacts/Main.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

// Reads every exported field of every row as text, as the export does.
size_t walk(dbe::Cursor& c, const QStringList& names) {
  std::vector<dbe::Field*> fields;
  for (const QString& n : names) fields.push_back(&c.fieldByName(n.toStdString()));
  size_t bytes = 0;
  c.disableControls();
  for (c.first(); !c.eof(); c.next())
    for (const dbe::Field* f : fields) bytes += QString::fromStdString(f->asString()).size();
  c.enableControls();
  return bytes;
}

// Bare SQLite doing the export's work: every column of every row quoted
// ("" for a quote inside), commas between, CR LF after each line, written
// in large pieces; the bytes written.
size_t bareExport(sqlite3* db, const std::string& sql, const std::string& dbName, const QString& path) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return 0;
  sqlite3_bind_text(st, 1, dbName.c_str(), -1, SQLITE_TRANSIENT);
  FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f) return 0;
  std::string buf;
  size_t written = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int col = 0; col < sqlite3_column_count(st); ++col) {
      if (col > 0) buf += ',';
      buf += '"';
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      const int n = sqlite3_column_bytes(st, col);
      for (int i = 0; i < n; ++i) {
        if (p[i] == '"') buf += '"';
        buf += p[i];
      }
      buf += '"';
    }
    buf += "\r\n";
    if (buf.size() >= (1u << 16)) {
      written += std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  written += std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  sqlite3_finalize(st);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::LargeFolderRun run(argc, argv);
  ui::Application app(argc, argv);
  if (!run.prepareFolders(argv[0])) return 1;
  const QString &work = run.work, &large = run.large;
  QFile ini(work + QStringLiteral("/home/obwin97.ini"));
  if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) ini.write("[Exit]\nAlways=0\nNever=1\n");
  ini.close();
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

  dbe::AliasRegistry::add("OMBRX", "PARADOX", large.toStdString());
  auto* w = new TfrmMain;
  w->show();
  QCoreApplication::processEvents();
  if (!w->tblContact || !w->tblContact->isOpen() || w->tblContact->isEmpty()) {
    std::fprintf(stderr, "no contact shown on %s\n", qPrintable(large));
    return 1;
  }
  dbe::Cursor& c = *w->tblContact;
  const QStringList names = fexport::ExportedFields(c);
  const QString out = work + QStringLiteral("/export.txt");
  std::printf("%lld contacts in the current logical database, %lld fields exported\n",
              static_cast<long long>(c.recordCount()), static_cast<long long>(names.size()));

  // The same rows and columns read by bare SQLite: the current logical
  // database in the cursor's order.
  std::vector<std::string> columns;
  for (const QString& n : names) columns.push_back(n.toStdString());
  const std::string bareSql = "SELECT " + bench::columns(columns) + " FROM data WHERE DB = ? COLLATE NOCASE" +
                              bench::walkOrder(c);
  const std::string dbName = c.fieldByName("DB").asString();
  bench::RawSql raw(c.database().tablePath(c.tableName()));

  constexpr int kRounds = 5;
  std::vector<double> walks, exports, bares;
  walk(c, names);   // warm-up
  const QString bareOut = work + QStringLiteral("/export-bare.txt");
  std::vector<double> reads;
  size_t bareBytes = 0;
  for (int r = 0; r < kRounds; ++r) {   // interleaved: the machine's speed drifts
    auto t = Clock::now();
    raw.run(bareSql, {dbName});
    reads.push_back(msSince(t));
    t = Clock::now();
    bareBytes = bareExport(raw.db, bareSql, dbName, bareOut);
    bares.push_back(msSince(t));
    t = Clock::now();
    walk(c, names);
    walks.push_back(msSince(t));
    t = Clock::now();
    if (!fexport::ExportContacts(c, fexport::Format::Comma, out)) return 1;
    exports.push_back(msSince(t));
  }
  const double mw = median(walks), me = median(exports), mb = median(bares), mr = median(reads);
  std::printf("bare SQLite reading the exported fields: %.0f ms\n", mr);
  std::printf("bare SQLite writing them as the export:  %.0f ms, %zu bytes\n", mb, bareBytes);
  std::printf("cursor walk reading the exported fields: %.0f ms (%.2fx the bare reads)\n", mw, mw / mr);
  std::printf("export against the bare reads alone:     %.2fx\n", me / mr);
  std::printf("comma-delimited export:                  %.0f ms (%.2fx the walk), %lld bytes\n", me, me / mw,
              static_cast<long long>(QFileInfo(out).size()));
  bench::atMost("export against bare SQLite writing the same lines", me / mb, 2, "x");
  delete w;
  QFile::remove(out);
  QFile::remove(bareOut);
  return bench::exitStatus();
}
