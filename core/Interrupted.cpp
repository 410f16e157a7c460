#include "core/Interrupted.h"

#include "platform/ui/MessageBox.h"

#include <exception>

namespace interrupted {

QStringList FinishAll(const QString& dataDir, const Routines& routines) {
  QStringList reports;
  if (dataDir.isEmpty()) return reports;
  oprecord::FolderLock lock(dataDir);
  if (!lock.held()) {
    reports << lock.problem();
    return reports;
  }
  for (const oprecord::Record& record : oprecord::orphaned(dataDir)) {
    const auto routine = routines.constFind(record.kind);
    if (routine == routines.constEnd()) continue;
    if (!record.actionable()) {
      const QString line = oprecord::LeftAlone(record);
      if (!line.isEmpty()) reports << line;
      continue;
    }
    Outcome outcome;
    try {
      outcome = (*routine)(record, dataDir);
    } catch (const std::exception& e) {
      outcome.settled = false;
      outcome.report = QString::fromStdString(e.what());
    }
    if (!outcome.report.isEmpty()) reports << outcome.report;
    if (outcome.settled) oprecord::finish(record);
  }
  return reports;
}

void FinishInterrupted(const QString& dataDir, const Routines& routines, QWidget* parent) {
  const QStringList reports = FinishAll(dataDir, routines);
  if (reports.isEmpty()) return;
  ui::messageBox(QString::fromLatin1(kHeading) + QStringLiteral("\n\n") + reports.join(QStringLiteral("\n\n")),
                 QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, parent);
}

}  // namespace interrupted
