// The backup program's data step on a large data folder, against a bare
// libzip loop over the same files, measured in the same run:
//
//   bench_backup [large folder] [work folder]
//
// `large folder` is the main-window benchmark's large data folder (default
// /tmp/ombrex-bench-main/large; run bench_mainwindow first to make it). It is
// copied once into `work folder` (default /tmp/ombrex-bench-backup), where
// the runs back it up and restore it, so the source is never changed.
//
// Targets: the whole-folder backup (tables as snapshots) at most 1.5 times
// the bare loop that adds the same files; the restore (staged, checked,
// moved into place) at most 2 times the bare loop that extracts the same
// archive into an empty folder. Rounds are interleaved and the medians
// compared, because the machine's speed drifts while other work shares it.
#include "bench/BenchData.h"
#include "bench/Target.h"
#include "bench/Timing.h"
#include "backup/Backgen.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

bool copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QString& name : QDir(from).entryList(QDir::Files)) {
    if (name.endsWith(QLatin1String("-journal")) || name == QLatin1String("OMBRX.LCK")) continue;
    if (!QFile::copy(from + "/" + name, to + "/" + name)) return false;
  }
  return true;
}

bool bareZip(const QString& folder, const QStringList& names, const QString& archive) {
  QFile::remove(archive);
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return false;
  for (const QString& name : names) {
    zip_source_t* src = zip_source_file(za, QFile::encodeName(folder + "/" + name).constData(), 0, -1);
    if (!src || zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) return false;
  }
  return zip_close(za) == 0;
}

bool bareUnzip(const QString& archive, const QString& folder) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
  if (!za) return false;
  std::vector<char> buffer(1 << 16);
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    QFile out(folder + "/" + QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0)));
    if (!f || !out.open(QIODevice::WriteOnly)) return false;
    zip_int64_t got;
    while ((got = zip_fread(f, buffer.data(), buffer.size())) > 0) out.write(buffer.data(), got);
    zip_fclose(f);
  }
  zip_discard(za);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const QString large = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromStdString(bench::defaultWork("main") + "/large");
  const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString::fromStdString(bench::defaultWork("backup"));
  for (const char* sub : {"/home", "/config", "/runtime"}) QDir().mkpath(work + sub);
  QFile::setPermissions(work + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("OMBREX_HOME", (work + "/home").toUtf8());
  qputenv("XDG_CONFIG_HOME", (work + "/config").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (work + "/runtime").toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ui::Application app(argc, argv);
  if (!bench::useDeliveredConfig(argv[0])) return 1;
  if (!QFileInfo::exists(large + "/CONTACT.DB")) {
    std::fprintf(stderr, "no data folder at %s: run bench_mainwindow first\n", qPrintable(large));
    return 1;
  }
  const QString data = work + "/data", target = work + "/target", bare = work + "/bare";
  if (!QFileInfo::exists(data + "/CONTACT.DB")) {
    std::printf("copying %s ...\n", qPrintable(large));
    if (!copyFolder(large, data)) return 1;
  }
  QDir().mkpath(target);
  QDir().mkpath(bare);
  auto& session = dbe::Session::instance();
  session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  dbe::Database& db = session.databaseAt(data.toStdString());
  const QStringList names = backgen::DataFilesToBackUp(data, true);
  backgen::TableHolds holds(data);
  if (!holds.acquire()) return 1;

  std::vector<double> backup, bareAdd, restore, bareExtract;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    if (!bareZip(data, names, bare + "/bare.zip")) return 1;
    bareAdd.push_back(msSince(t0));
    t0 = Clock::now();
    if (backgen::BackupDataFiles(db, target, true, {}) != backgen::StepResult::Done) return 1;
    backup.push_back(msSince(t0));
    t0 = Clock::now();
    if (!bareUnzip(target + "/obback.zip", bare + "/out")) return 1;
    bareExtract.push_back(msSince(t0));
    t0 = Clock::now();
    if (backgen::RestoreDataFiles(db, target, {}) != backgen::StepResult::Done) return 1;
    restore.push_back(msSince(t0));
  }
  const double b = median(backup), ba = median(bareAdd), r = median(restore), be = median(bareExtract);
  std::printf("%d files, %.1f MB\n", static_cast<int>(names.size()),
              QFileInfo(target + "/obback.zip").size() / 1e6);
  std::printf("backup   %8.1f ms  bare add     %8.1f ms\n", b, ba);
  std::printf("restore  %8.1f ms  bare extract %8.1f ms\n", r, be);
  bench::atMost("backup against a bare libzip loop", b / ba, 1.5, "x");
  bench::atMost("restore against a bare libzip loop", r / be, 2, "x");
  return bench::exitStatus();
}
