// Deleting one contact with 1,500 letter events and their letter files (Delete
// contact with "delete existing letter files"), on a copy of a folder of
// 6,000 contacts and 18,000 events, against bare SQLite deleting the same rows
// (the contact's events, then the contact) in one transaction on another copy
// and unlinking the same files.
// Target: at most 3 times the baseline.
//
//   bench_deletecontact [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-deletecontact by default.
#include "bench/BenchData.h"
#include "bench/RawSql.h"
#include "bench/Target.h"
#include "contacts/DeleteContact.h"
#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// These four tables are copied afresh into both work folders on every round, so each round deletes
// from copies that still hold the contact.
const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "SETTINGS.DB"};
// Key of the contact that both copies receive with its letter events; the bare deletes bind it to
// Recno.
const char* const kRecno = "BENCHDEL000000000001";
constexpr int kLetters = 1500;

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("deletecontact").c_str());
  // The default applies only when no contacts argument was given (argv[2] absent).
  if (argc <= 2) run.contacts = 6000;
  if (argc <= 3) run.events = 18000;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!run.prepareFolders(argv[0])) return 1;

  std::vector<double> base, ours;
  int left = 0;
  // Four rounds: round 0 is a warm-up whose figures are dropped, so each median is taken over
  // three.
  for (int r = 0; r <= 3; ++r) {
    const QString mine = run.work + QStringLiteral("/delete-program"), bare = run.work + QStringLiteral("/delete-sqlite");
    const QString mineLetters = run.work + QStringLiteral("/letters-program"),
                  bareLetters = run.work + QStringLiteral("/letters-sqlite");
    // The previous round deleted the contact and its files, so both copies and their letter
    // folders are rebuilt before timing.
    if (!bench::copyTables(run.large, mine, kCopied) || !bench::copyTables(run.large, bare, kCopied) ||
        !bench::addLetterContact(mine, kRecno, "FITNESS", "Delete", mineLetters, kLetters) ||
        !bench::addLetterContact(bare, kRecno, "FITNESS", "Delete", bareLetters, kLetters)) {
      std::fprintf(stderr, "could not prepare the copies\n");
      return 1;
    }
    // The baseline's time covers the transaction, reading the file names, both deletes and the
    // unlinks.
    auto t0 = bench::Clock::now();
    {
      // The second table is attached as "c", which is why the contact row is deleted from c.data.
      bench::RawSql del(QDir(bare).filePath(QStringLiteral("EVENT.DB")).toStdString(),
                        QDir(bare).filePath(QStringLiteral("CONTACT.DB")).toStdString());
      std::vector<std::string> files;
      sqlite3_stmt* st = nullptr;
      sqlite3_exec(del.db, "BEGIN", nullptr, nullptr, nullptr);
      // The letter file names are read from Summary before the events are deleted, since the rows
      // that name them go with the delete.
      sqlite3_prepare_v2(del.db, "SELECT Summary FROM data WHERE Recno = ? AND Type = 'LETTER'", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, kRecno, -1, SQLITE_STATIC);
      while (sqlite3_step(st) == SQLITE_ROW)
        files.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      sqlite3_finalize(st);
      del.run("DELETE FROM data WHERE Recno = ?", {kRecno});
      del.run("DELETE FROM c.data WHERE Recno = ?", {kRecno});
      sqlite3_exec(del.db, "COMMIT", nullptr, nullptr, nullptr);
      // Files are unlinked after COMMIT and their results are not checked here; the empty-folder
      // test below catches any left over.
      for (const std::string& f : files) ::unlink(QDir(bareLetters).filePath(QString::fromStdString(f)).toLocal8Bit());
    }
    const double b = bench::msSince(t0);
    dbe::Database& db = dbe::Session::instance().databaseAt(mine.toStdString());
    auto contact = db.table(tables::kContact);
    contact->open();
    // The contact is found before the clock starts, so only DeleteContact is timed; true asks it
    // to delete the letter files too.
    if (!contact->findKey({dbe::Value(std::string(kRecno))})) return 1;
    t0 = bench::Clock::now();
    const bool deleted = contactdelete::DeleteContact(*contact, true);
    const double o = bench::msSince(t0);
    contact.reset();
    left = int(QDir(mineLetters).entryList(QDir::Files).size());
    // The round counts only if both sides removed every letter file, so both timings cover the
    // same work.
    if (!deleted || left != 0 || !QDir(bareLetters).entryList(QDir::Files).isEmpty()) {
      std::fprintf(stderr, "the deletion did not finish (%d letter files left)\n", left);
      return 1;
    }
    if (r > 0) base.push_back(b), ours.push_back(o);
  }
  const double b = bench::median(base), o = bench::median(ours);
  std::printf("delete contact: %d letters and files   sqlite %8.1f ms, program %8.1f ms\n", kLetters, b, o);
  // Compares the medians: the program must take at most three times the bare SQLite time.
  bench::atMost("delete contact against bare SQLite", o / b, 3, "x");
  return bench::exitStatus();
}
