#include "letters/Mmglobal.h"

#include "core/Utility.h"
#include "platform/sys/MachineStore.h"

#include <QFileInfo>

namespace mmglobal {
namespace {

const char* const kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char* const kEmbedding = "Embedding";
// The value win.ini gives for a missing entry.
const char* const kNoEntry = "XX";

// The program file registered under App Paths for the choice, else nullptr.
const char* appPathsName(int choice) {
  switch (choice) {
    case 2: return "Winword.exe";
    case 5: return "WPWin8.exe";
    case 6: return "WPWin9.exe";
    default: return nullptr;
  }
}

// The key of win.ini's [Embedding] section for the choice, else nullptr.
const char* embeddingKey(int choice) {
  switch (choice) {
    case 1: return "Word.Document.6";
    case 3: return "WPWin6.1";
    case 4: return "WP7Doc";
    default: return nullptr;
  }
}

}  // namespace

bool FindWordProcessorExe(int choice, int& status, QString& path) {
  path.clear();
  status = 0;
  if (const char* program = appPathsName(choice)) {
    const QString found = utility::ReadMachineRegString(QLatin1String(kAppPaths) + QLatin1String(program), QString());
    if (found.isEmpty()) return false;
    path = found;
    status = -1;
    return true;
  }
  const char* key = embeddingKey(choice);
  if (!key) return false;
  const QString entry =
      sys::readWinIniString(QLatin1String(kEmbedding), QLatin1String(key), QLatin1String(kNoEntry));
  if (entry == QLatin1String(kNoEntry)) return false;
  const QString program = utility::NthCommaField(entry, 3);
  if (program.isEmpty() || !QFileInfo(program).isFile()) {
    status = 1;
    return false;
  }
  path = program;
  status = -1;
  return true;
}

}  // namespace mmglobal
