#include "core/windows/Resume.h"

#include "core/Globals.h"
#include "core/windows/Splash.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"

#include <exception>

namespace startup {

void FinishInterruptedWork(const interrupted::Routines& routines, QWidget* parent) {
  QString dataDir;
  try {
    dataDir = QString::fromStdString(dbe::Session::instance().database(globals::kAlias).physicalPath());
  } catch (const std::exception&) {
    return;   // the start-up checks have reported a missing data folder
  }
  // Work of a kind the program knows, or the message of an earlier start
  // that ended before it was closed.
  bool any = false;
  for (const oprecord::Record& r : oprecord::orphaned(dataDir))
    any = any || routines.contains(r.kind) ||
          (r.kind == QLatin1String(interrupted::kNoticeRecordKind) && r.actionable());
  if (!any) return;
  // The splash never covers a question or the report.
  if (frmSplash) frmSplash->hide();
  interrupted::FinishInterrupted(dataDir, routines, parent);
}

}  // namespace startup
