#pragma once
// The repair operations without their window, for the repair benchmarks:
// the log lines are kept, progress is dropped.
#include "bench/BenchData.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "repair/Repair.h"

#include <QDir>
#include <QStringList>

#include <cstdio>
#include <memory>

#include <chrono>
#include <map>

namespace bench {

// The application of a repair benchmark: an offscreen screen unless one is
// set, the engine configuration in `work`/config with the delivered one's
// defaults, figures printed as soon as they are known, and any message box
// answered and printed on stderr.
inline std::unique_ptr<ui::Application> startRepairBench(int& argc, char** argv, const QString& work) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QDir().mkpath(work + QStringLiteral("/config"));
  qputenv("XDG_CONFIG_HOME", (work + QStringLiteral("/config")).toUtf8());
  auto app = std::make_unique<ui::Application>(argc, argv);
  if (!useDeliveredConfig(argv[0])) std::exit(1);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ui::testing::install([](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  return app;
}

class SilentRun : public repair::RepairRun {
 public:
  void log(const QString& line) override { lines << line; }
  void setStatus(const QString& text) override { status_ = text; }
  QString status() const override { return status_; }
  void clearStatus() override { status_.clear(); }
  // When the rebuild's progress first reached each percent (its steps: 10
  // rows listed, 70 values checked and rows copied, 85 indexes made, 95 new
  // file checked, 100 in place).
  void progress(int phase, int percent) override {
    if (phase == 8 && !reached.count(percent)) reached[percent] = std::chrono::steady_clock::now();
  }
  std::map<int, std::chrono::steady_clock::time_point> reached;
  bool abortRequested() const override { return false; }
  repair::ChosenTable showTableAgain() override { return {}; }
  QStringList lines;

 private:
  QString status_;
};

}  // namespace bench
