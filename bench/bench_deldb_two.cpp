// Two programs each deleting a logical database of one data folder at once
// (FITNESS and LEADS, 25,000 contacts each: the generated halves of a folder
// of 50,000 contacts and 100,000 events, on a copy), against each deletion
// alone on another copy. Each deletion shares the other's hold on all rows
// instead of waiting for it or falling back to locking row by row.
// Targets: each deletion at most 2 times its time alone, and the two done
// together (the later of the two to finish) in no more than the time of the
// two alone one after the other.
//
//   bench_deldb_two [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-deldb-two by default. The second deletion is
// this program started again with OB_BENCH_DELETE naming the folder and
// OB_BENCH_DB the database.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "core/windows/Deldb.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QProcess>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "POPUP.DB", "SETTINGS.DB"};

// Deletes `name` in `folder`: the milliseconds it took, or -1 after a message.
double deleteDatabase(const QString& folder, const QString& name, int* contacts = nullptr) {
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  const auto t0 = bench::Clock::now();
  deldb::Outcome out;
  deldb::Progress phases;
  if (qEnvironmentVariableIsSet("OB_BENCH_PHASES"))
    phases.announce = [&](const QString& what) {
      std::fprintf(stderr, "  %s %8.1f ms: %s\n", qPrintable(name), bench::msSince(t0), qPrintable(what));
    };
  try {
    deldb::DeleteDatabase(db, name, out, phases);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the deletion of %s failed: %s\n", qPrintable(name), e.what());
    return -1;
  }
  if (contacts) *contacts = out.contacts;
  return bench::msSince(t0);
}

// The other program: deletes its database once told to go, and prints the
// milliseconds it took.
int deleteWhenTold(const QString& folder, const QString& name) {
  dbe::Session::instance().databaseAt(folder.toStdString());
  std::printf("ready\n");
  std::fflush(stdout);
  char line[16] = {};
  if (!std::fgets(line, sizeof line, stdin)) return 1;
  const double ms = deleteDatabase(folder, name);
  std::printf("%.1f\n", ms);
  std::fflush(stdout);
  return ms < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const QString deleteIn = qEnvironmentVariable("OB_BENCH_DELETE");
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("deldb-two").c_str());
  if (argc <= 2) run.contacts = 50000;
  if (argc <= 3) run.events = 100000;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!deleteIn.isEmpty()) {
    if (!bench::useDeliveredConfig(argv[0])) return 1;
    return deleteWhenTold(deleteIn, qEnvironmentVariable("OB_BENCH_DB"));
  }
  if (!run.prepareFolders(argv[0])) return 1;

  std::vector<double> aloneFit, aloneLeads, twoFit, twoLeads, pair;
  int contacts = 0;
  for (int r = 0; r <= 2; ++r) {
    // Alone: each database on a copy of its own.
    for (const char* name : {"FITNESS", "LEADS"}) {
      const QString folder = run.work + QStringLiteral("/alone");
      if (!bench::copyTables(run.large, folder, kCopied)) {
        std::fprintf(stderr, "could not copy the tables\n");
        return 1;
      }
      const double ms = deleteDatabase(folder, QString::fromLatin1(name), &contacts);
      if (ms < 0) return 1;
      std::printf("round %d %-7s alone:    %8.1f ms\n", r, name, ms);
      if (r > 0) (name[0] == 'F' ? aloneFit : aloneLeads).push_back(ms);
    }
    // Together: LEADS in the other program, FITNESS here, started at once.
    const QString folder = run.work + QStringLiteral("/two");
    if (!bench::copyTables(run.large, folder, kCopied)) {
      std::fprintf(stderr, "could not copy the tables\n");
      return 1;
    }
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OB_BENCH_DELETE"), folder);
    env.insert(QStringLiteral("OB_BENCH_DB"), QStringLiteral("LEADS"));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QString::fromLocal8Bit(argv[0]), {});
    if (!other.waitForReadyRead(60000) || !other.readLine().startsWith("ready")) {
      std::fprintf(stderr, "the other deletion did not start\n");
      return 1;
    }
    other.write("go\n");
    other.waitForBytesWritten(10000);
    const double mine = deleteDatabase(folder, QStringLiteral("FITNESS"));
    if (mine < 0) return 1;
    if (!other.waitForFinished(-1) || other.exitCode() != 0) {
      std::fprintf(stderr, "the other deletion failed\n");
      return 1;
    }
    const double theirs = std::atof(other.readAll().trimmed().constData());
    std::printf("round %d together: FITNESS %8.1f ms, LEADS %8.1f ms\n", r, mine, theirs);
    std::fflush(stdout);
    if (r > 0) {
      twoFit.push_back(mine);
      twoLeads.push_back(theirs);
      pair.push_back(std::max(mine, theirs));
    }
  }
  const double af = bench::median(aloneFit), al = bench::median(aloneLeads);
  const double tf = bench::median(twoFit), tl = bench::median(twoLeads);
  std::printf("two deletions at once (%d contacts each): FITNESS %8.1f ms (alone %8.1f), LEADS %8.1f ms (alone %8.1f)\n",
              contacts, tf, af, tl, al);
  const double both = bench::median(pair);
  std::printf("both done in %8.1f ms; one after the other %8.1f ms\n", both, af + al);
  bench::atMost("delete database beside another deletion against alone (FITNESS)", tf / af, 2, "x");
  bench::atMost("delete database beside another deletion against alone (LEADS)", tl / al, 2, "x");
  bench::atMost("two deletions at once against the two one after the other", both / (af + al), 1, "x");
  return bench::exitStatus();
}
