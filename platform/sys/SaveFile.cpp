#include "platform/sys/SaveFile.h"

#include <QSaveFile>

namespace sys {

bool commitWhole(QSaveFile& file, QString* why) {
  if (!file.flush()) {
    if (why) *why = file.errorString();   // before the cancel puts its own there
    file.cancelWriting();
    return false;
  }
  if (file.commit()) return true;
  if (why) *why = file.errorString();
  return false;
}

}  // namespace sys
