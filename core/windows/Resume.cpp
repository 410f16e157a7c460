#include "core/windows/Resume.h"

#include "core/Globals.h"
#include "core/windows/Deldb.h"
#include "core/windows/Splash.h"
#include "core/windows/Xfercont.h"
#include "letters/mmNxtltr.h"
#include "platform/dbe/Database.h"
#include "schedule/History.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <exception>

namespace startup {

interrupted::Routines MainProgramRoutines() {
  interrupted::Routines r;
  r[QString::fromLatin1(history::kDeleteRecordKind)] = history::FinishInterruptedDelete;
  r[QString::fromLatin1(xfercont::kRecordKind)] = xfercont::FinishInterruptedTransfer;
  r[QString::fromLatin1(deldb::kRecordKind)] = deldb::FinishInterruptedDelete;
  r[QString::fromLatin1(mmnxtltr::kLetterLogRecordKind)] = mmnxtltr::FinishInterruptedLetterLog;
  return r;
}

void FinishInterruptedWork(QWidget* parent) {
  QString dataDir;
  try {
    dataDir = QString::fromStdString(dbe::Session::instance().database(globals::kAlias).physicalPath());
  } catch (const std::exception&) {
    return;   // the start-up checks have reported a missing data folder
  }
  const interrupted::Routines routines = MainProgramRoutines();
  bool any = false;
  for (const oprecord::Record& r : oprecord::orphaned(dataDir)) any = any || routines.contains(r.kind);
  if (!any) return;
  // The splash never covers a question or the report.
  if (frmSplash) frmSplash->hide();
  interrupted::FinishInterrupted(dataDir, routines, parent);
}

}  // namespace startup
