/*
 * Reads a table's facts into TableProps and routes each maintenance phase's progress to the bar
 * given for that phase.
 */
#include "repair/Bdeutil.h"

#include "platform/dbe/Types.h"

#include <QProgressBar>
#include <QString>

TBDEUtil::TBDEUtil(QProgressBar* header, QProgressBar* indexes, QProgressBar* data, QProgressBar* rebuild)
    : bars_{header, indexes, data, rebuild} {}

bool TBDEUtil::FillTableProps(const QString& path) {
  try {
    // The facts are assigned only once facts() returns, so a thrown engine error leaves the
    // previous ones in place.
    TableProps = dbe::Maintenance::facts(path.toStdString());
    return true;
  } catch (const dbe::Error&) {
    return false;
  }
}

void TBDEUtil::ProgressCallback(int phase, int percent) {
  int bar = -1;
  switch (phase) {
    case dbe::maintenance::kPhaseHeader: bar = 0; break;
    case dbe::maintenance::kPhaseIndexes: bar = 1; break;
    case dbe::maintenance::kPhaseData: bar = 2; break;
    case dbe::maintenance::kPhaseRebuild: bar = 3; break;
    default: return;
  }
  // The index follows the constructor's order of bars; a null bar drops the report.
  if (bars_[bar]) bars_[bar]->setValue(percent);
}
