#pragma once
// The large data folder the benchmarks share: a copy of the delivered rows
// with generated contacts (half in each sample logical database) and events
// spread evenly over them, made once and reused while its row counts match.
#include "bench/Target.h"
#include "bench/Timing.h"
#include "core/DataFolder.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

// The delivered rows: $OMBREX_SOURCE_DIR/data, else the data folder of a
// parent of the program's folder.
// Points the program, configuration and runtime folders into `work` (made
// when missing) and runs windows offscreen unless told otherwise.
inline void useWorkFolders(const QString& work) {
  QDir().mkpath(work + QStringLiteral("/home"));
  QDir().mkpath(work + QStringLiteral("/config"));
  QDir().mkpath(work + QStringLiteral("/runtime"));
  QFile::setPermissions(work + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("OMBREX_HOME", (work + QStringLiteral("/home")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (work + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", (work + QStringLiteral("/runtime")).toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline QString sourceData(const char* argv0) {
  const QString env = qEnvironmentVariable("OMBREX_SOURCE_DIR");
  if (!env.isEmpty()) return QDir(env).filePath(QStringLiteral("data"));
  for (QDir d = QFileInfo(QString::fromLocal8Bit(argv0)).absoluteDir(); !d.isRoot(); d.cdUp()) {
    if (QFileInfo::exists(d.filePath(QStringLiteral("data/CONTACT.csv")))) return d.filePath(QStringLiteral("data"));
  }
  return QString();
}

// Gives the table engine the delivered configuration (the default table
// passwords) from the delivered rows' folder, so a benchmark run from the build
// tree needs no installed files and no variable set. Called after the
// application is made, which looks for an installed configuration. False
// after a message when the delivered rows are not found.
inline bool useDeliveredConfig(const char* argv0) {
  const QString source = sourceData(argv0);
  if (source.isEmpty()) {
    std::fprintf(stderr, "the delivered rows (data/CONTACT.csv) were not found; set OMBREX_SOURCE_DIR\n");
    return false;
  }
  dbe::AliasRegistry::setDeliveredConfig(QDir(source).filePath(QStringLiteral("engine.cfg")).toStdString());
  return true;
}

inline int64_t rows(const QString& folder, const char* table) {
  auto c = dbe::Session::instance().databaseAt(folder.toStdString()).table(table);
  c->open();
  return c->recordCount();
}

inline const char* const kFirst[] = {"Anna", "Ben", "Carla", "David", "Elena", "Frank", "Grace", "Hugo", "Iris", "Jon"};
inline const char* const kLast[] = {"Adams", "Baker", "Clark", "Dunn", "Evans", "Fisher", "Gray", "Hill", "Irwin", "Jones",
                             "King", "Lopez", "Moore", "Nash", "Owens", "Price", "Quinn", "Reed", "Stone", "Turner"};
inline const char* const kKinds[] = {"CALL", "MEETING", "TO-DO", "LETTER", "NOTE"};

// A memo of about `length` characters made of the words above (never
// holding "qq"), different from row to row.
inline std::string memoText(std::mt19937& rng, int length) {
  std::string memo;
  while (static_cast<int>(memo.size()) < length) {
    memo += rng() % 2 ? kFirst[rng() % 10] : kLast[rng() % 20];
    memo += rng() % 8 ? " " : ".\r\n";
  }
  return memo;
}

// Adds the generated contacts and events to a copy of the delivered folder;
// with memoLength > 0 every contact and event gets a memo of about that length.
inline void generate(const QString& folder, int contacts, int events, int memoLength = 0) {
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
      if (memoLength > 0) c->fieldByName("Memo").setAsString(memoText(rng, memoLength));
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
      if (memoLength > 0) e->fieldByName("Memo").setAsString(memoText(rng, memoLength));
      e->post();
      if (i % 200000 == 199999) std::printf("  %d events\n", i + 1);
    }
    bulk.end();
  }
}

// Makes `small` (the delivered rows) and `large` (with the generated rows)
// unless they are there with the right row counts.
inline bool prepare(const QString& source, const QString& small, const QString& large, int contacts, int events,
                    int memoLength = 0) {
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
  generate(large, contacts, events, memoLength);
  std::printf("made in %.1f s\n", msSince(t0) / 1000);
  return true;
}

// Sets the letter folder (DATABASE.DB LetterPath) of the logical database
// `database`; false when there is no such database.
inline bool setLetterFolder(dbe::Database& db, const char* database, const QString& letterFolder) {
  auto d = db.table(tables::kDatabase);
  d->open();
  if (!d->findKey({dbe::Value(std::string(database))})) return false;
  d->edit();
  d->fieldByName("LetterPath").setAsString(letterFolder.toStdString());
  d->post();
  return true;
}

// Adds to the tables of `folder` a contact `recno` of the logical database
// `database` with `letters` completed LETTER events, each naming a letter
// file of its own written into `letterFolder` (made anew), which becomes the
// database's letter folder.
inline bool addLetterContact(const QString& folder, const char* recno, const char* database, const char* lastName,
                             const QString& letterFolder, int letters) {
  QDir(letterFolder).removeRecursively();
  if (!QDir().mkpath(letterFolder)) return false;
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  if (!setLetterFolder(db, database, letterFolder)) return false;
  auto c = db.table(tables::kContact);
  c->open();
  c->append();
  c->fieldByName("Recno").setAsString(recno);
  c->fieldByName("DB").setAsString(database);
  c->fieldByName("FirstName").setAsString("Bench");
  c->fieldByName("LastName").setAsString(lastName);
  c->post();
  auto e = db.table(tables::kEvent);
  e->open();
  dbe::BulkScope bulk = db.bulk(tables::kEvent);
  for (int i = 0; i < letters; ++i) {
    const QString name = QStringLiteral("bench%1.doc").arg(i, 4, 10, QLatin1Char('0'));
    e->append();
    e->fieldByName("EventDate").setAsDate(dbe::Date{40000 + i});
    e->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600000});
    e->fieldByName("Recno").setAsString(recno);
    e->fieldByName("Type").setAsString("LETTER");
    e->fieldByName("Completed").setAsBoolean(true);
    e->fieldByName("Summary").setAsString(name.toStdString());
    e->post();
    QFile f(QDir(letterFolder).filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("a letter of the benchmark\n");
  }
  bulk.end();
  return true;
}

// Copies the named table files of `from` into a fresh folder `to`.
template <size_t N>
inline bool copyTables(const QString& from, const QString& to, const char* const (&names)[N]) {
  QDir(to).removeRecursively();
  QDir().mkpath(to);
  for (const char* name : names)
    if (!QFile::copy(QDir(from).filePath(QLatin1String(name)), QDir(to).filePath(QLatin1String(name)))) return false;
  return true;
}

// The command line of the benchmarks on the large data folder,
// "[folder] [contacts] [events] [memo length]"; made before the application,
// as it points the work folders into `work`. A benchmark may name its own
// folder and memo length (see generate) as the defaults.
// Makes or reuses both folders from the delivered rows; false after a message.
inline bool prepareFromDelivered(const char* argv0, const QString& small, const QString& large, int contacts,
                                 int events, int memoLength = 0) {
  if (!useDeliveredConfig(argv0)) return false;
  return prepare(sourceData(argv0), small, large, contacts, events, memoLength);
}

struct LargeFolderRun {
  QString work;
  int contacts = 100000;
  int events = 1000000;
  int memoLength = 0;
  QString small, large;

  // Without a folder given the run works in `workDefault`, else in "main" of
  // the benchmarks' own folder (bench::defaultWork).
  LargeFolderRun(int argc, char** argv, const char* workDefault = nullptr, int defaultMemo = 0)
      : work(QString::fromStdString(workDefault ? std::string(workDefault) : defaultWork("main"))),
        memoLength(defaultMemo) {
    if (argc > 1) work = QString::fromLocal8Bit(argv[1]);
    if (argc > 2) contacts = std::atoi(argv[2]);
    if (argc > 3) events = std::atoi(argv[3]);
    if (argc > 4) memoLength = std::atoi(argv[4]);
    small = work + QStringLiteral("/small");
    large = work + QStringLiteral("/large");
    useWorkFolders(work);
  }
  // Makes or reuses both folders from the delivered rows; false after a message.
  bool prepareFolders(const char* argv0) const {
    return prepareFromDelivered(argv0, small, large, contacts, events, memoLength);
  }
};

}  // namespace bench
