// Deleting a logical database of 50,000 contacts (the generated half of a
// folder of 100,000 contacts and 200,000 events, on a copy) alone, and while
// another program edits a contact of the other database over and over: once
// the deletion holds every contact and event row (its record written), each
// of the editor's edits waits for it as long as the engine waits, is told
// why, and starts again at once. Target: with the editor, at most 1.5 times
// the time alone.
//
//   bench_deldb_editing [folder] [contacts] [events]
//
// Works in /tmp/ombrex-bench-deldb-editing by default. The editor is this
// program started again with OB_BENCH_EDIT naming the folder to edit in.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "core/windows/Deldb.h"
#include "platform/dbe/Types.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QProcess>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kCopied[] = {"EVENT.DB", "CONTACT.DB", "DATABASE.DB", "POPUP.DB", "SETTINGS.DB"};

// The other program: edits a LEADS contact of `folder` until it is killed,
// each edit saved when it gets its row, started again when it does not.
int editForever(const QString& folder) {
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  auto c = db.table("CONTACT.DB");
  c->open();
  if (!c->locate("DB", {std::string("LEADS")})) {
    std::fprintf(stderr, "no LEADS contact to edit\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Told to go once the deletion holds the rows.
  char line[16] = {};
  if (!std::fgets(line, sizeof line, stdin)) return 1;
  for (long n = 0;; ++n) {
    try {
      c->edit();
      c->fieldByName("Company").setAsString("Edited " + std::to_string(n));
      c->post();
    } catch (const dbe::Error&) {
      try {
        c->cancel();
      } catch (const dbe::Error&) {
      }
    }
  }
}

// The editor of the run going on: told to start when the deletion has
// taken its locks and written its record.
QProcess* g_editor = nullptr;
void startEditing(const char* step) {
  if (g_editor && std::string(step) == "deldb.begun") {
    g_editor->write("go\n");
    g_editor->waitForBytesWritten(10000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const QString editIn = qEnvironmentVariable("OB_BENCH_EDIT");
  bench::LargeFolderRun run(argc, argv, bench::defaultWork("deldb-editing").c_str());
  if (argc <= 2) run.contacts = 100000;
  if (argc <= 3) run.events = 200000;
  ui::Application app(argc, argv);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  if (!editIn.isEmpty()) {
    if (!bench::useDeliveredConfig(argv[0])) return 1;
    return editForever(editIn);
  }
  if (!run.prepareFolders(argv[0])) return 1;

  std::vector<double> alone, edited;
  int contacts = 0, events = 0;
  for (int r = 0; r <= 2; ++r) {
    for (const bool withEditor : {false, true}) {
      const QString folder = run.work + (withEditor ? QStringLiteral("/delete-edited") : QStringLiteral("/delete-alone"));
      if (!bench::copyTables(run.large, folder, kCopied)) {
        std::fprintf(stderr, "could not copy the tables\n");
        return 1;
      }
      QProcess editor;
      if (withEditor) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OB_BENCH_EDIT"), folder);
        editor.setProcessEnvironment(env);
        editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        editor.start(QString::fromLocal8Bit(argv[0]), {});
        if (!editor.waitForReadyRead(60000) || !editor.readLine().startsWith("ready")) {
          std::fprintf(stderr, "the editor did not start\n");
          return 1;
        }
      }
      dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
      g_editor = withEditor ? &editor : nullptr;
      testpoint::testing::setHandler(&startEditing);
      const auto t0 = bench::Clock::now();
      deldb::Outcome out;
      try {
        deldb::DeleteDatabase(db, QStringLiteral("FITNESS"), out);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the deletion failed: %s\n", e.what());
        return 1;
      }
      const double ms = bench::msSince(t0);
      testpoint::testing::setHandler(nullptr);
      g_editor = nullptr;
      if (withEditor) {
        editor.kill();
        editor.waitForFinished(-1);
      }
      contacts = out.contacts;
      events = out.events;
      std::printf("round %d %s: %8.1f ms\n", r, withEditor ? "with an editor" : "alone         ", ms);
      std::fflush(stdout);
      if (r > 0) (withEditor ? edited : alone).push_back(ms);
    }
  }
  const double a = bench::median(alone), e = bench::median(edited);
  std::printf("delete database: %d contacts, %d events   alone %8.1f ms, with an editor retrying %8.1f ms\n", contacts,
              events, a, e);
  bench::atMost("delete database with an editor retrying against alone", e / a, 1.5, "x");
  return bench::exitStatus();
}
