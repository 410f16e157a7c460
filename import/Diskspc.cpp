#include "import/Diskspc.h"

#include "platform/sys/Disk.h"

namespace obimport {

namespace {

constexpr double kUnknownOrNetwork = 100000000.0;

std::function<double(const QString&)>& testQuery() {
  static std::function<double(const QString&)> query;
  return query;
}

// Whether a path lies on a network volume, remembered for the last path asked:
// the import asks about the same data folder after every record, and finding
// the volume's type reads the mount table.
bool onNetworkVolume(const QString& path) {
  static QString lastPath;
  static bool lastAnswer = false;
  if (path != lastPath || lastPath.isEmpty()) {
    lastAnswer = sys::isNetworkVolume(path);
    lastPath = path;
  }
  return lastAnswer;
}

}  // namespace

bool GetDiskSpace(const QString& path, double& freeBytes, double& totalBytes) {
  const qint64 free = sys::freeBytes(path);
  const qint64 total = sys::totalBytes(path);
  if (free < 0 || total < 0) {
    freeBytes = 0;
    totalBytes = 0;
    return false;
  }
  freeBytes = static_cast<double>(free);
  totalBytes = static_cast<double>(total);
  return true;
}

double FreeBytesOnDrive(const QString& path) {
  if (testQuery()) return testQuery()(path);
  if (path.isEmpty() || onNetworkVolume(path)) return kUnknownOrNetwork;
  double free = 0, total = 0;
  if (!GetDiskSpace(path, free, total)) return kUnknownOrNetwork;
  return free;
}

void SetFreeBytesQueryForTesting(std::function<double(const QString&)> query) { testQuery() = std::move(query); }

}  // namespace obimport
