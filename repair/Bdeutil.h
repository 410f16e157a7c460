#pragma once
// The repair window's link to the table maintenance of the engine: the facts
// of a table and the engine's progress reports routed to four progress bars.
#include "platform/dbe/Maintenance.h"

#include <array>

class QProgressBar;
class QString;

class TBDEUtil {
 public:
  // The bars of the phases header, indexes, data and rebuild (may be null).
  TBDEUtil(QProgressBar* header, QProgressBar* indexes, QProgressBar* data, QProgressBar* rebuild);

  // Reads the facts of the table into TableProps; false (no message, the
  // old facts kept) when the table cannot be read.
  bool FillTableProps(const QString& path);
  dbe::TableFacts TableProps;

  // One progress report: phase 0 header, 1 indexes, 2 data, 8 rebuild; any
  // other phase changes nothing.
  void ProgressCallback(int phase, int percent);

 private:
  std::array<QProgressBar*, 4> bars_;
};
