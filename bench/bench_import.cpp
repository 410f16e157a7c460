// Import rate: a comma-delimited file of 100,000 contacts read, converted and
// posted to CONTACT.DB by the record importer, beside the sqlite3 shell's
// ".import" of the same file into a plain table (raw loading, no conversions).
// Prints the figures; run by hand:  build/bench/bench_import [rows]
#include "core/Tables.h"
#include "import/Accept.h"
#include "import/Doimp.h"
#include "import/Impgen.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace obimport;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;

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

  const QString data = dir.path() + QStringLiteral("/data");
  QDir().mkpath(data);
  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  db.createTable(tables::kContact, tables::tableSchema(tables::kContact));
  auto contact = db.table(tables::kContact);
  contact->open();

  int type = 0, count = 0;
  if (!DetectSourceType(csv, type, count)) return 1;
  ResetMapping();
  const char* targets[] = {"LastName", "FirstName", "Company", "Addr1", "City", "State", "Zip", "Phone1", "Email1"};
  for (int i = 0; i < 9; ++i) AssignSourceField(i + 1, QLatin1String(targets[i]));
  TargetDB = QStringLiteral("BENCH");
  ImportSettings settings;
  settings.templates[0] = QStringLiteral("<name>\r\n<company>\r\n<address1>\r\n<city>, <state>  <zip>");
  RecordImporter importer(*contact, settings);
  importer.mixedCase = true;
  RandomByPercent = true;
  AcceptProbability = 1.0;

  QElapsedTimer timer;
  timer.start();
  importer.startReading();
  importer.importAll(false);
  const double importSeconds = timer.elapsed() / 1000.0;
  CloseImportFiles();
  contact->close();

  std::printf("source: %d rows, %.1f MB\n", rows, megabytes);
  std::printf("obimport engine: %d rows posted in %.2f s = %.0f rows/s\n", AcceptedCount, importSeconds,
              AcceptedCount / importSeconds);

  const QString plain = dir.path() + QStringLiteral("/plain.sqlite");
  QProcess sqlite;
  timer.restart();
  sqlite.start(QStringLiteral("sqlite3"),
               {plain, QStringLiteral("CREATE TABLE t(a,b,c,d,e,f,g,h,i);"), QStringLiteral(".mode csv"),
                QStringLiteral(".import ") + csv + QStringLiteral(" t")});
  if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
    std::printf("sqlite3 .import: not run (%s)\n", qPrintable(sqlite.errorString()));
    return 0;
  }
  const double sqliteSeconds = timer.elapsed() / 1000.0;
  std::printf("sqlite3 .import: %d rows in %.2f s = %.0f rows/s\n", rows, sqliteSeconds, rows / sqliteSeconds);
  std::printf("ratio: the import takes %.1f times as long\n", importSeconds / sqliteSeconds);
  return 0;
}
