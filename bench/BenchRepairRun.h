#pragma once
// The repair operations without their window, for the repair benchmarks:
// the log lines are kept, progress is dropped.
#include "repair/Repair.h"

#include <QStringList>

namespace bench {

class SilentRun : public repair::RepairRun {
 public:
  void log(const QString& line) override { lines << line; }
  void setStatus(const QString& text) override { status_ = text; }
  QString status() const override { return status_; }
  void clearStatus() override { status_.clear(); }
  void progress(int, int) override {}
  bool abortRequested() const override { return false; }
  repair::ChosenTable showTableAgain() override { return {}; }
  QStringList lines;

 private:
  QString status_;
};

}  // namespace bench
