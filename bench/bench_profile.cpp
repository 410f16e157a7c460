// The all-contacts profile report of the main-window benchmark's generated
// contacts: recorded on the page recorder and replayed into a PDF through the
// print job (what printing from the preview does) against drawn straight onto
// a QPdfWriter, in interleaved rounds, and the memory the recording takes.
//
//   bench_profile [folder] [contacts] [rounds]
//
// Works in `folder` (default /tmp/ombrex-bench-profile): `large` is the
// delivered data folder with `contacts` more contacts (default 10,000) and
// ten events each, made on the first run and reused.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "contacts/Print1.h"
#include "core/Tables.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/ReportCanvas.h"

#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// A figure of /proc/self/status ("VmRSS", "VmHWM") in MB.
double statusMb(const char* key) {
  std::ifstream f("/proc/self/status");
  const std::string prefix = std::string(key) + ':';
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
  return 0;
}

// Starts the process's peak resident memory anew from what it holds now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Sources {
  std::unique_ptr<dbe::Cursor> contacts, database, settings;
  ProfileSources view() const { return {contacts.get(), database.get(), settings.get()}; }
};

Sources open(const QString& folder) {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  Sources s;
  s.contacts = db.table(tables::kContact);
  s.contacts->setReadOnly(true);
  s.contacts->open();
  s.database = db.table(tables::kDatabase);
  s.database->open();
  s.database->locate("DB", {std::string("FITNESS")});
  s.settings = db.table(tables::kSettings);
  s.settings->open();
  s.settings->first();
  return s;
}

ProfileRun allContacts() {
  ProfileRun run;
  run.printAll = true;
  run.today = QDate::currentDate();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromStdString(bench::defaultWork("profile"));
  const int contacts = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  bench::useWorkFolders(work);
  ui::Application app(argc, argv);
  const QString small = work + QStringLiteral("/small"), large = work + QStringLiteral("/large");
  if (!bench::prepareFromDelivered(argv[0], small, large, contacts, contacts * 10)) return 1;
  Sources s = open(large);
  const ProfileOptions options;   // every section, with detail
  std::vector<double> recorded, direct, memory, peak;
  int pages = 0;
  for (int r = 0; r < rounds; ++r) {
    {
      const double before = heapMb();
      resetPeak();
      const double residentBefore = statusMb("VmRSS");
      const auto t0 = Clock::now();
      ui::print::PrintChoice choice;
      choice.pdfPath = work + QStringLiteral("/recorded.pdf");
      ui::print::PrintJob job(choice);
      ui::print::PageRecorder rec(job.pageLayout(), job.resolution());
      PrintProfile(rec, s.view(), options, allContacts());
      memory.push_back(heapMb() - before);
      peak.push_back(statusMb("VmHWM") - residentBefore);
      job.print(rec);
      recorded.push_back(msSince(t0));
      pages = rec.pageCount();
    }
    {
      const auto t0 = Clock::now();
      QPdfWriter writer(work + QStringLiteral("/profile.pdf"));
      writer.setResolution(1200);
      writer.setPageLayout(ui::print::defaultPageLayout());
      ui::print::ReportCanvas canvas(writer);
      PrintProfile(canvas, s.view(), options, allContacts());
      direct.push_back(msSince(t0));
    }
  }
  const double rec = median(recorded), pdf = median(direct);
  std::printf("%lld contacts, %d pages\n", static_cast<long long>(s.contacts->recordCount()), pages);
  std::printf("recorded and replayed into a PDF %.0f ms, straight onto QPdfWriter %.0f ms\n", rec, pdf);
  std::printf("memory of the recording %.1f MB, peak resident memory added %.1f MB\n", median(memory), median(peak));
  bench::atMost("profile recorded and replayed against straight onto QPdfWriter", rec / pdf, 2, "x");
  bench::atMost("memory of the profile's recording", median(memory), 200, " MB");
  return bench::exitStatus();
}
