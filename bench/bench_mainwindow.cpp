// The main window on a large data folder against the delivered one: how long
// it takes to open and show the first contact, and to move to the next
// contact with its events (the Events page shown, so the grid follows).
//
//   bench_mainwindow [folder] [contacts] [events]
//
// Works in `folder` (default /tmp/ombrex-bench-main): `small` is the data
// folder of the delivered rows, `large` the same with `contacts` more
// contacts (default 100,000, half in each sample logical database) and
// `events` more events (default 1,000,000, spread evenly over them). Both are
// made on the first run and reused while their row counts match. The program
// and configuration folders are kept inside `folder` too, so the user's
// settings are never touched. The delivered rows are looked for in
// $OMBREX_SOURCE_DIR/data, else in the data folder of a parent of this
// program's folder.
#include "bench/Timing.h"
#include "contacts/Main.h"
#include "core/DataFolder.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

QString sourceData(const char* argv0) {
  const QString env = qEnvironmentVariable("OMBREX_SOURCE_DIR");
  if (!env.isEmpty()) return QDir(env).filePath(QStringLiteral("data"));
  for (QDir d = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteDir(); !d.isRoot(); d.cdUp()) {
    if (QFileInfo::exists(d.filePath(QStringLiteral("data/CONTACT.csv")))) return d.filePath(QStringLiteral("data"));
  }
  return QString();
}

int64_t rows(const QString& folder, const char* table) {
  auto c = dbe::Session::instance().databaseAt(folder.toStdString()).table(table);
  c->open();
  return c->recordCount();
}

const char* const kFirst[] = {"Anna", "Ben", "Carla", "David", "Elena", "Frank", "Grace", "Hugo", "Iris", "Jon"};
const char* const kLast[] = {"Adams", "Baker", "Clark", "Dunn", "Evans", "Fisher", "Gray", "Hill", "Irwin", "Jones",
                             "King", "Lopez", "Moore", "Nash", "Owens", "Price", "Quinn", "Reed", "Stone", "Turner"};
const char* const kKinds[] = {"CALL", "MEETING", "TO-DO", "LETTER", "NOTE"};

// Adds the generated contacts and events to a copy of the delivered folder.
void generate(const QString& folder, int contacts, int events) {
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  std::mt19937 rng(7);
  std::vector<std::string> recnos;
  recnos.reserve(contacts);
  {
    auto c = db.table(tables::kContact);
    c->open();
    auto bulk = db.bulk(tables::kContact);
    for (int i = 0; i < contacts; ++i) {
      char recno[22];
      std::snprintf(recno, sizeof recno, "BENCH%016d", i);
      recnos.emplace_back(recno);
      c->append();
      c->fieldByName("Recno").setAsString(recno);
      c->fieldByName("DB").setAsString(i % 2 ? "LEADS" : "FITNESS");
      c->fieldByName("FirstName").setAsString(kFirst[rng() % 10]);
      c->fieldByName("LastName").setAsString(std::string(kLast[rng() % 20]) + std::to_string(rng() % 1000));
      c->fieldByName("Company").setAsString("Company " + std::to_string(rng() % 5000));
      c->fieldByName("City").setAsString("Springfield");
      c->fieldByName("State").setAsString("OH");
      c->fieldByName("Zip").setAsString(std::to_string(43000 + rng() % 900));
      c->fieldByName("Phone1").setAsString("(614) 555-" + std::to_string(1000 + rng() % 9000));
      c->fieldByName("Category").setAsString(rng() % 2 ? "AC" : "B");
      c->fieldByName("Date1").setAsDate(dbe::Date{20000 + static_cast<int>(rng() % 15000)});
      c->fieldByName("User1").setAsString("Individual");
      c->post();
      if (i % 20000 == 19999) std::printf("  %d contacts\n", i + 1);
    }
    bulk.end();
  }
  {
    auto e = db.table(tables::kEvent);
    e->open();
    auto bulk = db.bulk(tables::kEvent);
    for (int i = 0; i < events; ++i) {
      const int k = i / std::max(1, contacts);   // the contact's k-th event
      e->append();
      e->fieldByName("EventDate").setAsDate(dbe::Date{44000 + static_cast<int>(rng() % 1000)});
      e->fieldByName("EventTime").setAsTime(dbe::Time{(8 * 3600 + k * 60) * 1000});
      e->fieldByName("Recno").setAsString(recnos[i % contacts]);
      e->fieldByName("Type").setAsString(kKinds[rng() % 5]);
      e->fieldByName("Summary").setAsString("Generated event " + std::to_string(i));
      e->fieldByName("Completed").setAsBoolean(rng() % 2);
      e->post();
      if (i % 200000 == 199999) std::printf("  %d events\n", i + 1);
    }
    bulk.end();
  }
}

bool prepare(const QString& source, const QString& small, const QString& large, int contacts, int events) {
  QString error;
  if (!QFileInfo::exists(small + QStringLiteral("/CONTACT.DB")) && !datafolder::makeDataFolder(source, small, &error)) {
    std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(small), qPrintable(error));
    return false;
  }
  const int64_t wantContacts = rows(small, tables::kContact) + contacts;
  const int64_t wantEvents = rows(small, tables::kEvent) + events;
  if (QFileInfo::exists(large + QStringLiteral("/CONTACT.DB")) && rows(large, tables::kContact) == wantContacts &&
      rows(large, tables::kEvent) == wantEvents)
    return true;
  std::printf("making the large data folder (%d contacts, %d events) ...\n", contacts, events);
  const auto t0 = Clock::now();
  QDir(large).removeRecursively();
  if (!datafolder::makeDataFolder(source, large, &error)) {
    std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(large), qPrintable(error));
    return false;
  }
  generate(large, contacts, events);
  std::printf("made in %.1f s\n", msSince(t0) / 1000);
  return true;
}

struct Figures {
  std::vector<double> open;   // window made, shown, first contact painted
  std::vector<double> next;   // one step to the next contact, painted
};

void measure(const QString& folder, Figures& f, int steps) {
  dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
  const auto t0 = Clock::now();
  auto* w = new TfrmMain;
  w->show();
  QCoreApplication::processEvents();
  f.open.push_back(msSince(t0));
  if (!w->tblContact || !w->tblContact->isOpen() || w->tblContact->isEmpty()) {
    std::fprintf(stderr, "no contact shown on %s\n", qPrintable(folder));
    std::exit(1);
  }
  std::vector<double> step;
  for (int i = 0; i < steps; ++i) {
    const auto t = Clock::now();
    if (!w->tblContact->next()) w->tblContact->first();
    QCoreApplication::processEvents();
    step.push_back(msSince(t));
  }
  f.next.push_back(median(step));
  delete w;
}

}  // namespace

int main(int argc, char** argv) {
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/ombrex-bench-main");
  const int contacts = argc > 2 ? std::atoi(argv[2]) : 100000;
  const int events = argc > 3 ? std::atoi(argv[3]) : 1000000;
  QDir().mkpath(work + QStringLiteral("/home"));
  QDir().mkpath(work + QStringLiteral("/config"));
  qputenv("OMBREX_HOME", (work + QStringLiteral("/home")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (work + QStringLiteral("/config")).toUtf8());
  QDir().mkpath(work + QStringLiteral("/runtime"));
  QFile::setPermissions(work + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", (work + QStringLiteral("/runtime")).toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ui::Application app(argc, argv);

  const QString source = sourceData(argv[0]);
  if (source.isEmpty()) {
    std::fprintf(stderr, "the delivered rows (data/CONTACT.csv) were not found; set OMBREX_SOURCE_DIR\n");
    return 1;
  }
  const QString small = work + QStringLiteral("/small"), large = work + QStringLiteral("/large");
  if (!prepare(source, small, large, contacts, events)) return 1;

  // The Events page is current and no exit dialog is asked for.
  QFile ini(work + QStringLiteral("/home/obwin97.ini"));
  if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
    ini.write("[Exit]\nAlways=0\nNever=1\n[Main]\nPageIndex=9\n");
  ini.close();
  // A box would wait for a person: none is expected, answer any with OK.
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });

  std::printf("small: %lld contacts, %lld events; large: %lld contacts, %lld events\n",
              static_cast<long long>(rows(small, tables::kContact)), static_cast<long long>(rows(small, tables::kEvent)),
              static_cast<long long>(rows(large, tables::kContact)), static_cast<long long>(rows(large, tables::kEvent)));
  constexpr int kRounds = 7;
  constexpr int kSteps = 60;
  Figures s, l;
  measure(small, s, 5);   // warm-up
  measure(large, l, 5);
  s = {};
  l = {};
  for (int r = 0; r < kRounds; ++r) {   // interleaved: the machine's speed drifts
    measure(small, s, kSteps);
    measure(large, l, kSteps);
  }
  const double so = median(s.open), lo = median(l.open), sn = median(s.next), ln = median(l.next);
  std::printf("open and show the first contact: delivered %.1f ms, large %.1f ms, ratio %.2f (target <= 2)\n", so, lo,
              lo / so);
  std::printf("next contact with its events:    delivered %.2f ms, large %.2f ms, ratio %.2f (target <= 2)\n", sn, ln,
              ln / sn);
  return 0;
}
