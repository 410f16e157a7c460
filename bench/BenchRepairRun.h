#pragma once
// The repair operations without their window, for the repair benchmarks:
// the log lines are kept, progress is dropped.
#include "repair/Repair.h"

#include <QStringList>

#include <chrono>
#include <map>

namespace bench {

class SilentRun : public repair::RepairRun {
 public:
  void log(const QString& line) override { lines << line; }
  void setStatus(const QString& text) override { status_ = text; }
  QString status() const override { return status_; }
  void clearStatus() override { status_.clear(); }
  // When the rebuild's progress first reached each percent (its steps: 10
  // rows listed, 85 rows copied, 95 new file checked, 100 in place).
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
