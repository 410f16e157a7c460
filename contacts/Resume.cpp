/*
 * Ties each record kind of an interrupted operation to the routine that finishes or undoes it, and
 * passes that table to the core start-up's FinishInterruptedWork.
 */
#include "contacts/Resume.h"

#include "contacts/DeleteContact.h"
#include "core/windows/Deldb.h"
#include "core/windows/Resume.h"
#include "core/windows/Xfercont.h"
#include "letters/Mmutil.h"
#include "letters/mmNxtltr.h"
#include "schedule/History.h"
#include "setup/Quicky.h"
#include "core/windows/Virgin.h"

namespace startup {

// Keys are the kinds' Latin-1 text. The quick-setup kind is the one entry mapped to a describing
// routine rather than a finishing one.
interrupted::Routines MainProgramRoutines() {
  interrupted::Routines r;
  r[QString::fromLatin1(history::kDeleteRecordKind)] = history::FinishInterruptedDelete;
  r[QString::fromLatin1(xfercont::kRecordKind)] = xfercont::FinishInterruptedTransfer;
  r[QString::fromLatin1(deldb::kRecordKind)] = deldb::FinishInterruptedDelete;
  r[QString::fromLatin1(mmnxtltr::kLetterLogRecordKind)] = mmnxtltr::FinishInterruptedLetterLog;
  r[QString::fromLatin1(contactdelete::kRecordKind)] = contactdelete::FinishInterruptedDelete;
  r[QString::fromLatin1(virgin::kQuickSetupRecordKind)] = quicky::DescribeUnfinished;
  r[QString::fromLatin1(mmutil::kRenameRecordKind)] = mmutil::FinishInterruptedRename;
  r[QString::fromLatin1(mmutil::kAddRecordKind)] = mmutil::FinishInterruptedAdd;
  r[QString::fromLatin1(mmutil::kDeleteRecordKind)] = mmutil::FinishInterruptedDelete;
  return r;
}

// A new table is built on every call and handed, with the parent, to the two-argument overload.
void FinishInterruptedWork(QWidget* parent) { FinishInterruptedWork(MainProgramRoutines(), parent); }

}  // namespace startup
