// The contact export on the main window's large data folder: a comma-delimited
// export of one logical database against a walk of the same cursor reading
// the same fields, in the same run.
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
  for (int r = 0; r < kRounds; ++r) {   // interleaved: the machine's speed drifts
    auto t = Clock::now();
    raw.run(bareSql, {dbName});
    bares.push_back(msSince(t));
    t = Clock::now();
    walk(c, names);
    walks.push_back(msSince(t));
    t = Clock::now();
    if (!fexport::ExportContacts(c, fexport::Format::Comma, out)) return 1;
    exports.push_back(msSince(t));
  }
  const double mw = median(walks), me = median(exports), mb = median(bares);
  std::printf("bare SQLite reading the exported fields: %.0f ms\n", mb);
  std::printf("cursor walk reading the exported fields: %.0f ms (%.2fx)\n", mw, mw / mb);
  std::printf("comma-delimited export:                  %.0f ms (%.2fx the walk), %lld bytes\n", me, me / mw,
              static_cast<long long>(QFileInfo(out).size()));
  bench::atMost("export against bare SQLite", me / mb, 2, "x");
  delete w;
  QFile::remove(out);
  return bench::exitStatus();
}
