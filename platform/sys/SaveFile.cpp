#include "platform/sys/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace sys {

namespace {

// The text a device gives when no reason was set.
bool reasonUnknown(const QFileDevice& file) {
  static const QString unknown = QFile().errorString();
  return file.errorString() == unknown;
}

}  // namespace

bool openWhole(QSaveFile& file, QString* why) {
  struct stat st {};
  if (::stat(QFile::encodeName(file.fileName()).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (why) {
      *why = S_ISDIR(st.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                 : QStringLiteral("Not a regular file");
    }
    return false;
  }
  if (file.open(QIODevice::WriteOnly)) return true;
  if (why) *why = file.errorString();
  return false;
}

bool writeWhole(QFileDevice& file, const QByteArray& bytes, QString* why) {
  for (qsizetype done = 0; done < bytes.size();) {
    // After a short write the next one, for the rest, fails with the reason.
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) {
      if (why) *why = writeFailure(file);
      return false;
    }
    done += qsizetype(n);
  }
  return true;
}

QString writeFailure(QFileDevice& file) {
  // Each flush writes what the disk still takes of the buffer; the one that
  // takes nothing sets the system's reason.
  for (qint64 left = file.bytesToWrite(); left > 0 && reasonUnknown(file) && !file.flush();) {
    const qint64 now = file.bytesToWrite();
    if (now >= left) break;
    left = now;
  }
  return file.errorString();
}

bool commitWhole(QSaveFile& file, QString* why) {
  if (!file.flush()) {
    if (why) *why = writeFailure(file);   // before the cancel puts its own there
    file.cancelWriting();
    return false;
  }
  if (file.commit()) return true;
  if (why) *why = file.errorString();
  return false;
}

}  // namespace sys
