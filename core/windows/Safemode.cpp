#include "core/windows/Safemode.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Splash.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Disk.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace safemode {
namespace {

const char* const kSwitchFile = "nosafe.txt";
const char* const kSafeFolder = "SAFE";
const char* const kMarker = "contact.db";
const char* const kMaking = "Making daily safe backup of %1";
const char* const kFinished = "Finished safe mode backup";
const char* const kNoSpace1 = "Cannot use SAFE mode backup ... not enough disk space available. ";
const char* const kNoSpace2 = "Free up at least %1K on the volume mounted at %2. ";
const char* const kNoSpace3 = "To disable Safe mode, create a file called NOSAFE.TXT in the %1 directory.";

void progress(const QString& text) {
  if (frmSplash) frmSplash->setProgressText(text);
}

bool isTableFile(const QString& name) { return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive); }

}  // namespace

const QStringList& SafeCopyGroups() {
  static const QStringList groups = {
      QStringLiteral("database.db"), QStringLiteral("settings.*"), QStringLiteral("inet.*"),
      QStringLiteral("select.*"),    QStringLiteral("files.db"),   QStringLiteral("popup.db"),
      QStringLiteral("contact.db"),  QStringLiteral("event.*"),
  };
  return groups;
}

qint64 FolderSizeInKB(const QString& folder) {
  qint64 total = 0;
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) total += std::max<qint64>(1, entry.size() / 1024);
  return total;
}

bool FileDatedToday(const QString& file) {
  const QFileInfo info(file);
  return info.exists() && info.lastModified().date() == common::Today();
}

bool CopySafeGroup(const QString& dataFolder, const QString& safeFolder, const QString& pattern) {
  const QStringList names =
      QDir(dataFolder).entryList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  if (names.isEmpty()) return false;
  for (const QString& name : names) {
    if (name.startsWith(QLatin1String("CITIES"), Qt::CaseInsensitive) || dbe::isEngineFile(name.toStdString())) continue;
    // An earlier copy keeps its spelling, so the folder never holds two.
    QString destination = common::FindFileIgnoringCase(safeFolder, name);
    if (destination.isEmpty()) destination = common::JoinPath(safeFolder, name);
    if (isTableFile(name)) {
      try {
        dbe::Database& db = dbe::Session::instance().databaseAt(dataFolder.toStdString());
        if (db.lockState(name.toStdString()) == dbe::LockState::ExclusiveByOther) continue;
        progress(QString::fromLatin1(kMaking).arg(pattern));
        db.snapshotTable(name.toStdString(), destination.toStdString());
      } catch (const dbe::Error&) {
        // Passed over: the earlier copy stays.
      }
    } else {
      progress(QString::fromLatin1(kMaking).arg(pattern));
      utility::CopyFileBlocks(common::JoinPath(dataFolder, name), destination);
    }
  }
  return true;
}

bool SafeModeBackup(const FreeBytesFunction& freeBytes) {
  const QString data = common::AliasPath(QString::fromLatin1(globals::kAlias));
  if (data.isEmpty() || !QFileInfo(data).isDir()) return false;
  if (!common::FindFileIgnoringCase(data, QString::fromLatin1(kSwitchFile)).isEmpty()) return false;

  QString safe = common::FindFileIgnoringCase(data, QString::fromLatin1(kSafeFolder));
  if (safe.isEmpty() || !QFileInfo(safe).isDir()) safe = common::JoinPath(data, QString::fromLatin1(kSafeFolder));
  if (FileDatedToday(common::FindFileIgnoringCase(safe, QString::fromLatin1(kMarker)))) return false;

  const qint64 need = FolderSizeInKB(data);
  // -1: the volume cannot tell; 0 is a full disk.
  const qint64 free = freeBytes ? freeBytes(data) : sys::freeBytes(data);
  if (free >= 0 && free / 1024 < need) {
    QString volume = sys::mountPoint(data);
    if (volume.isEmpty()) volume = data;
    utility::ShowErrorBox(QString::fromLatin1(kNoSpace1) +
                          QString::fromLatin1(kNoSpace2).arg(need - free / 1024).arg(volume) +
                          QString::fromLatin1(kNoSpace3).arg(data));
    return false;
  }
  if (!QDir().mkpath(safe)) return false;

  bool copied = false;
  for (const QString& group : SafeCopyGroups()) {
    if (CopySafeGroup(data, safe, group)) copied = true;
  }
  progress(QString::fromLatin1(kFinished));
  return copied;
}

}  // namespace safemode
