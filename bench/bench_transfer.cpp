// Moving one contact with 1,500 letter events and their letter files into
// another logical database (Transfer contact, "Move contact" with
// "Transfer letter files?"), and copying it there with its history and
// letter files, on a copy of a folder of 6,000 contacts and 18,000 events,
// each against a bare loop on another copy doing the file work the
// operation must do and the same row changes: a move renames every letter
// file into LEADS's letter folder (both folders lie on one disk) and flushes
// the two folders once a group of 500 letters (a move's group); a copy
// copies every letter file as the program copies one (written as a new
// file, flushed to the disk, then given its name); the rows change in one
// SQLite transaction (a
// move: each letter event's Summary and the contact's DB; a copy: the
// contact and each event inserted anew).
// Targets: each at most 3 times its baseline.
//
// Then the move across two disks (each letter file copied), onto a disk
// that fills after the first three letters against the same move onto one
// with room: the letters left stay in FITNESS's folder, their events naming
// them there. The start after it, on the disk still full, is timed too.
// Targets: the move onto the full disk at most 3 times the other, and at
// most 3 times the program's move on one disk above.
//
//   bench_transfer [folder] [contacts] [events]
//
// Works in ~/.cache/ombrex-bench/transfer by default.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "core/Globals.h"
#include "core/Interrupted.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "core/windows/Xfercont.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "SETTINGS.DB"};
const char* const kRecno = "BENCHXFER00000000001";
const char* const kNewRecno = "BENCHXFER00000000002";
constexpr int kLetters = 1500;
constexpr size_t kGroup = 500;   // the letters a move takes in one group

struct Place {
  QString tables, from, to;   // the data folder, FITNESS's and LEADS's letter folders
};

// A fresh copy of the tables in `p.tables` with the contact and its letters
// in FITNESS, their files in `p.from`, and an empty letter folder `p.to` for
// LEADS.
bool prepare(const QString& large, const Place& p) {
  if (!bench::copyTables(large, p.tables, kCopied)) return false;
  QDir(p.to).removeRecursively();
  if (!QDir().mkpath(p.to)) return false;
  dbe::Database& db = dbe::Session::instance().databaseAt(p.tables.toStdString());
  return bench::setLetterFolder(db, "LEADS", p.to) && bench::addLetterContact(p.tables, kRecno, "FITNESS", "Transfer", p.from, kLetters);
}

// Copies `name` of the folder `from` into the folder `to` as the program
// copies a letter across disks: a file without a name, written and flushed, then linked
// under its name.
bool bareCopy(int from, int to, const char* name) {
  const int in = ::openat(from, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  int out = ::openat(to, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  struct stat st {};
  ok = ok && ::fstat(in, &st) == 0;
  char buf[65536];
  for (ssize_t n; ok && (n = ::read(in, buf, sizeof buf)) != 0;) ok = n > 0 && ::write(out, buf, size_t(n)) == n;
  ok = ok && ::fchmod(out, st.st_mode & 0777) == 0 && ::fsync(out) == 0;
  if (ok) ok = ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(out)).c_str(), to, name, AT_SYMLINK_FOLLOW) == 0;
  ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

// The columns of `schema`.data but its row id, and the same list with the
// columns of `replaced` given as parameters.
void columnsOf(sqlite3* db, const char* schema, const std::map<std::string, std::string>& replaced,
               std::string& names, std::string& values) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (std::string("PRAGMA ") + schema + ".table_info(data)").c_str(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (name == "_rid") continue;
    if (!names.empty()) names += ", ", values += ", ";
    names += "\"" + name + "\"";
    const auto r = replaced.find(name);
    values += r == replaced.end() ? "\"" + name + "\"" : r->second;
  }
  sqlite3_finalize(st);
}

bool exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  std::fprintf(stderr, "sql: %s\n", sqlite3_errmsg(db));
  return false;
}

// The bare move or copy on the copy `p`: the milliseconds, or -1.
double bare(const Place& p, bool move) {
  const auto t0 = bench::Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open(QDir(p.tables).filePath(QStringLiteral("EVENT.DB")).toLocal8Bit().constData(), &db);
  bool ok = exec(db, "ATTACH '" + QDir(p.tables).filePath(QStringLiteral("CONTACT.DB")).toStdString() + "' AS c") &&
            exec(db, "BEGIN IMMEDIATE");
  const int from = ::open(p.from.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int to = ::open(p.to.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::pair<int64_t, std::string>> letters;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT _rid, Summary FROM data WHERE Recno = ? AND Type = 'LETTER'", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, kRecno, -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW)
    letters.emplace_back(sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  sqlite3_stmt* row = nullptr;
  if (move) {
    sqlite3_prepare_v2(db, "UPDATE data SET Summary = ? WHERE _rid = ?", -1, &row, nullptr);
  } else {
    std::string names, values;
    columnsOf(db, "c", {{"Recno", "?1"}, {"DB", "'LEADS'"}}, names, values);
    sqlite3_stmt* contact = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO c.data(" + names + ") SELECT " + values + " FROM c.data WHERE Recno = ?2").c_str(),
                       -1, &contact, nullptr);
    sqlite3_bind_text(contact, 1, kNewRecno, -1, SQLITE_STATIC);
    sqlite3_bind_text(contact, 2, kRecno, -1, SQLITE_STATIC);
    ok = ok && sqlite3_step(contact) == SQLITE_DONE;
    sqlite3_finalize(contact);
    names.clear(), values.clear();
    columnsOf(db, "main", {{"Recno", "?3"}, {"Summary", "?1"}}, names, values);
    sqlite3_prepare_v2(db, ("INSERT INTO data(" + names + ") SELECT " + values + " FROM data WHERE _rid = ?2").c_str(),
                       -1, &row, nullptr);
    sqlite3_bind_text(row, 3, kNewRecno, -1, SQLITE_STATIC);
  }
  for (size_t i = 0; i < letters.size(); ++i) {
    const auto& [rid, name] = letters[i];
    if (move)
      ok = ok && ::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0;
    else
      ok = ok && bareCopy(from, to, name.c_str());
    // A move's group of renames is on the disk before its events name them.
    if (move && (i % kGroup == kGroup - 1 || i + 1 == letters.size())) ok = ok && ::fsync(to) == 0 && ::fsync(from) == 0;
    const std::string target = QDir(p.to).filePath(QString::fromStdString(name)).toStdString();
    sqlite3_bind_text(row, 1, target.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(row, 2, rid);
    ok = ok && sqlite3_step(row) == SQLITE_DONE;
    sqlite3_reset(row);
  }
  sqlite3_finalize(row);
  if (move) {
    sqlite3_prepare_v2(db, "UPDATE c.data SET DB = 'LEADS' WHERE Recno = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, kRecno, -1, SQLITE_STATIC);
    ok = ok && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
  }
  ok = exec(db, "COMMIT") && ok;
  ::close(from);
  ::close(to);
  sqlite3_close(db);
  const double ms = bench::msSince(t0);
  return ok ? ms : -1;
}

// With OB_BENCH_PHASES set: when the program reaches each step of a
// group of letters, from the OK click.
bench::Clock::time_point s_clicked;
void phase(const char* step) {
  if (std::strcmp(step, "transfer.letterfile") != 0 && std::strncmp(step, "transfer.", 9) == 0)
    std::fprintf(stderr, "  %8.1f ms: %s\n", bench::msSince(s_clicked), step);
}

// The program's move or copy on the copy `p`, as Transfer contact does it:
// the milliseconds from the OK click until it is done, or -1. With
// `lettersLeft`, the move says which letter files it could not take first.
double program(const Place& p, bool move, bool lettersLeft = false) {
  dbe::Database& db = dbe::Session::instance().databaseAt(p.tables.toStdString());
  auto contact = db.table(tables::kContact);
  contact->open();
  if (!contact->findKey({dbe::Value(std::string(kRecno))})) return -1;
  globals::CurrentDB = QStringLiteral("FITNESS");
  TfrmXferContact dialog(db, *contact);
  if (!dialog.FormShow() || !dialog.selectTarget(QStringLiteral("LEADS"))) return -1;
  (move ? dialog.rbMove : dialog.rbCopy)->setChecked(true);
  dialog.cbMoveLtrFiles->setChecked(true);
  dialog.cbHistory->setChecked(true);
  dialog.cbCopyLtrFiles->setChecked(true);
  ui::testing::clearShownBoxes();
  if (lettersLeft) ui::testing::setNextAnswer(ui::IdOk);   // the letter files not transferred
  ui::testing::setNextAnswer(ui::IdOk);                    // moved / copied
  const auto t0 = bench::Clock::now();
  s_clicked = t0;
  dialog.btDoitClick();
  const double ms = bench::msSince(t0);
  const auto& boxes = ui::testing::shownBoxes();
  if (boxes.size() != (lettersLeft ? 2u : 1u)) {
    for (const auto& b : boxes) std::fprintf(stderr, "said: %s\n", qPrintable(b.text));
    return -1;
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("transfer").c_str());
  if (argc <= 2) run.contacts = 6000;
  if (argc <= 3) run.events = 18000;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  // The error box of the letters a full disk left beeps: not here.
  ui::RecordingSoundService silent;
  ui::setSoundService(&silent);
  if (qEnvironmentVariableIsSet("OB_BENCH_PHASES")) testpoint::testing::setHandler(phase);
  if (!run.prepareFolders(argv[0])) return 1;

  const Place mine{run.work + QStringLiteral("/program"), run.work + QStringLiteral("/program-fitness"),
                   run.work + QStringLiteral("/program-leads")};
  const Place theirs{run.work + QStringLiteral("/sqlite"), run.work + QStringLiteral("/sqlite-fitness"),
                     run.work + QStringLiteral("/sqlite-leads")};
  auto files = [](const QString& folder) { return int(QDir(folder).entryList(QDir::Files | QDir::Hidden).size()); };
  double movedOnOneDisk = 0;   // the program's move, renaming
  for (const bool move : {true, false}) {
    const char* what = move ? "move" : "copy";
    std::vector<double> base, ours;
    for (int r = 0; r <= 3; ++r) {
      if (!prepare(run.large, mine) || !prepare(run.large, theirs)) {
        std::fprintf(stderr, "could not prepare the copies\n");
        return 1;
      }
      const double b = bare(theirs, move);
      const double o = program(mine, move);
      if (b < 0 || o < 0) {
        std::fprintf(stderr, "the %s did not finish\n", what);
        return 1;
      }
      // Every letter file is in LEADS's folder (and, moved, none is left in
      // FITNESS's), on both sides.
      for (const Place* p : {&mine, &theirs}) {
        if (files(p->to) != kLetters || files(p->from) != (move ? 0 : kLetters)) {
          std::fprintf(stderr, "the %s left %d letter files in FITNESS's folder and %d in LEADS's (%s)\n", what,
                       files(p->from), files(p->to), qPrintable(p->tables));
          return 1;
        }
      }
      std::printf("round %d %s: sqlite %8.1f ms, program %8.1f ms\n", r, what, b, o);
      std::fflush(stdout);
      if (r > 0) base.push_back(b), ours.push_back(o);
    }
    const double b = bench::median(base), o = bench::median(ours);
    std::printf("%s contact: %d letters and files   sqlite %8.1f ms, program %8.1f ms\n", what, kLetters, b, o);
    bench::atMost(std::string(what) + " contact with its letter files against the bare loop", o / b, 3, "x");
    if (move) movedOnOneDisk = o;
  }

  // Across two disks, with room and onto a full one (room for three
  // letters), on the same copy one after the other.
  xfercont::testing::setCopyAlways(true);
  constexpr long long kRoomForThree = 3 * 26;   // "a letter of the benchmark\n"
  std::vector<double> roomy, full, started;
  for (int r = 0; r <= 3; ++r) {
    double ms[2] = {0, 0};
    for (const bool fills : {false, true}) {
      if (!prepare(run.large, mine)) {
        std::fprintf(stderr, "could not prepare the copy\n");
        return 1;
      }
      sys::testing::setCopyRoom(fills ? kRoomForThree : -1);
      ms[fills] = program(mine, true, fills);
      const int copied = fills ? 3 : kLetters;
      if (ms[fills] < 0 || files(mine.to) != copied || files(mine.from) != kLetters - copied) {
        std::fprintf(stderr, "the move across disks%s left %d letter files in FITNESS's folder and %d in LEADS's\n",
                     fills ? " onto a full disk" : "", files(mine.from), files(mine.to));
        return 1;
      }
    }
    // The next start, the disk still full: the move stays unfinished.
    const QList<oprecord::Record> left = oprecord::pending(mine.tables, QString::fromLatin1(xfercont::kRecordKind));
    if (left.size() != 1) {
      std::fprintf(stderr, "the move onto a full disk left %d records\n", int(left.size()));
      return 1;
    }
    const auto t0 = bench::Clock::now();
    const interrupted::Outcome next = xfercont::FinishInterruptedTransfer(left[0], mine.tables);
    const double start = bench::msSince(t0);
    sys::testing::setCopyRoom(-1);
    if (next.settled || files(mine.to) != 3) {
      std::fprintf(stderr, "the start after the move onto a full disk finished it\n");
      return 1;
    }
    std::printf("round %d move across disks: with room %8.1f ms, onto a full disk %8.1f ms, next start %8.1f ms\n", r,
                ms[0], ms[1], start);
    std::fflush(stdout);
    if (r > 0) roomy.push_back(ms[0]), full.push_back(ms[1]), started.push_back(start);
  }
  xfercont::testing::setCopyAlways(false);
  const double withRoom = bench::median(roomy), onFull = bench::median(full);
  std::printf("move across disks: %d letters   with room %8.1f ms, onto a full disk %8.1f ms, next start %8.1f ms\n",
              kLetters, withRoom, onFull, bench::median(started));
  bench::atMost("move contact onto a full disk against one with room", onFull / withRoom, 3, "x");
  bench::atMost("move contact onto a full disk against the move on one disk", onFull / movedOnOneDisk, 3, "x");
  return bench::exitStatus();
}
