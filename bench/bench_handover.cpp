// Handing a letter over to an outside word processor: the look-up of the
// LETTER event that names the letter file (outsideedit::OwnerOf), on a copy
// of a folder of 10,000 generated contacts and 100,000 events, to which a
// FITNESS contact is added with three letters in FITNESS's letter folder:
// the newest letter of the table (made today, with 500 calls planned after
// it), one in the middle of the generated events' dates and the oldest
// event of the table. Each is looked up in rounds (after a warm-up), as
// the program does when it hands the letter over; so is a file of the
// letter folder that no event names.
// Target: the newest letter found in at most 50 ms.
//
//   bench_handover [folder] [contacts] [events]
//
// Works in ~/.cache/ombrex-bench/handover by default.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "core/Tables.h"
#include "letters/OutsideEdit.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "SETTINGS.DB"};
const char* const kRecno = "BENCHHANDOVER0000001";
const char* const kOther = "BENCHHANDOVER0000002";
constexpr int kRounds = 7;

struct Letter {
  const char* what;
  const char* name;
  int date;   // days
};
// The generated events lie on days 44000-44999.
const Letter kLetters[] = {
    {"the newest letter", "newest.doc", 45900},
    {"a letter among the generated events", "middle.doc", 44500},
    {"the oldest letter", "oldest.doc", 30000},
};

bool writeFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write("a letter of the benchmark\n") > 0;
}

// A fresh copy of the large folder's tables in `tables` with the contact, its
// letters (their files in `letters`, FITNESS's letter folder), a LEADS
// contact whose letters of the same names lie in LEADS's folder `others`, and
// 500 calls after the newest letter.
bool prepare(const QString& large, const QString& tables, const QString& letters, const QString& others) {
  if (!bench::copyTables(large, tables, kCopied)) return false;
  for (const QString& folder : {letters, others}) {
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder)) return false;
  }
  dbe::Database& db = dbe::Session::instance().databaseAt(tables.toStdString());
  if (!bench::setLetterFolder(db, "FITNESS", letters) || !bench::setLetterFolder(db, "LEADS", others)) return false;
  auto c = db.table(tables::kContact);
  c->open();
  for (const auto& [recno, database] : {std::pair{kRecno, "FITNESS"}, std::pair{kOther, "LEADS"}}) {
    c->append();
    c->fieldByName("Recno").setAsString(recno);
    c->fieldByName("DB").setAsString(database);
    c->fieldByName("FirstName").setAsString("Bench");
    c->fieldByName("LastName").setAsString("Handover");
    c->post();
  }
  auto e = db.table(tables::kEvent);
  e->open();
  dbe::BulkScope bulk = db.bulk(tables::kEvent);
  auto add = [&](const char* recno, int date, int ms, const char* type, const std::string& summary) {
    e->append();
    e->fieldByName("EventDate").setAsDate(dbe::Date{date});
    e->fieldByName("EventTime").setAsTime(dbe::Time{ms});
    e->fieldByName("Recno").setAsString(recno);
    e->fieldByName("Type").setAsString(type);
    e->fieldByName("Completed").setAsBoolean(std::string(type) == "LETTER");
    e->fieldByName("Summary").setAsString(summary);
    e->post();
  };
  for (const Letter& l : kLetters) {
    // The other contact's letter of the same name at the same moment sorts
    // after this one's in the key: it is passed over first, newest first.
    add(kOther, l.date, 9 * 3600000, "LETTER", l.name);
    add(kRecno, l.date, 9 * 3600000, "LETTER", l.name);
    if (!writeFile(QDir(letters).filePath(QLatin1String(l.name))) ||
        !writeFile(QDir(others).filePath(QLatin1String(l.name))))
      return false;
  }
  for (int i = 0; i < 500; ++i) add(kRecno, 45901 + i / 10, (10 + i % 10) * 3600000, "CALL", "Call back");
  bulk.end();
  return writeFile(QDir(letters).filePath(QStringLiteral("unnamed.doc")));
}

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("handover").c_str());
  if (argc <= 2) run.contacts = 10000;
  if (argc <= 3) run.events = 100000;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;
  const QString tables = run.work + QStringLiteral("/tables"), letters = run.work + QStringLiteral("/fitness-letters"),
                others = run.work + QStringLiteral("/leads-letters");
  if (!prepare(run.large, tables, letters, others)) {
    std::fprintf(stderr, "could not prepare the copy\n");
    return 1;
  }
  std::printf("%lld events\n", static_cast<long long>(bench::rows(tables, tables::kEvent)));
  // The main window holds the event table open while a letter is handed
  // over.
  auto held = dbe::Session::instance().databaseAt(tables.toStdString()).table(tables::kEvent);
  held->open();

  struct Case {
    const char* what;
    QString file;
    int date;   // 0: no event names it
  };
  std::vector<Case> cases;
  for (const Letter& l : kLetters) cases.push_back({l.what, QDir(letters).filePath(QLatin1String(l.name)), l.date});
  cases.push_back({"a file no event names", QDir(letters).filePath(QStringLiteral("unnamed.doc")), 0});
  double newest = -1;
  for (const Case& c : cases) {
    std::vector<double> times;
    for (int r = 0; r <= kRounds; ++r) {
      const auto t0 = bench::Clock::now();
      const outsideedit::Owner o = outsideedit::OwnerOf(c.file, letters, tables);
      const double ms = bench::msSince(t0);
      // The right event, or none.
      const bool right = c.date ? o.letter && o.recno == QLatin1String(kRecno) && o.eventDate == c.date : !o.letter;
      if (!right) {
        std::fprintf(stderr, "%s: the look-up found %s\n", c.what,
                     o.letter ? qPrintable(QStringLiteral("the event of %1 on day %2").arg(o.recno).arg(o.eventDate))
                              : "no event");
        return 1;
      }
      if (r > 0) times.push_back(ms);
    }
    const double m = bench::median(times);
    std::printf("%-40s %8.2f ms (median of %d)\n", c.what, m, kRounds);
    if (c.file.endsWith(QLatin1String(kLetters[0].name))) newest = m;
  }
  std::fflush(stdout);
  bench::atMost("the newest letter's event found among 100,000 events", newest, 50, " ms");
  return bench::exitStatus();
}
