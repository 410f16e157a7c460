#include "core/windows/Safemode.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "core/windows/Splash.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Disk.h"
#include "platform/sys/OpenFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <string>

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
const char* const kSafeRefused =
    "The daily safe backup was not made: %1 is a link or not a folder, and is never followed.  Move it away so that "
    "the next start can make the backup.";

void progress(const QString& text) {
  if (frmSplash) frmSplash->setProgressText(text);
}

bool isTableFile(const QString& name) { return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive); }

std::string local(const QString& name) { return QFile::encodeName(name).toStdString(); }

QStringList namesIn(const sys::OpenFolder& folder) {
  QStringList names;
  for (const std::string& entry : folder.list()) names << QFile::decodeName(QByteArray::fromStdString(entry));
  return names;
}

// The entry of `folder` named `name` in any letter case; empty when none.
QString entryIgnoringCase(const sys::OpenFolder& folder, const QString& name) {
  const QStringList names = namesIn(folder);
  if (names.contains(name)) return name;
  for (const QString& entry : names)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return {};
}

// The regular file `name` of `folder` was last written today.
bool datedToday(const sys::OpenFolder& folder, const QString& name) {
  struct stat st {};
  return !name.isEmpty() && folder.entryStatus(local(name), st) && S_ISREG(st.st_mode) &&
         QDateTime::fromSecsSinceEpoch(st.st_mtime).date() == common::Today();
}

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

sys::OpenFolder OpenSafeFolder(const sys::OpenFolder& data) {
  // An earlier SAFE keeps its spelling. Reached without following a link:
  // another user of a shared data folder may have put one there.
  const QString name = entryIgnoringCase(data, QString::fromLatin1(kSafeFolder));
  if (!name.isEmpty()) return data.child(local(name));
  sys::OpenFolder made = data.makeFolder(kSafeFolder, 0777);
  return made.ok() ? std::move(made) : data.child(kSafeFolder);
}

bool CopySafeGroup(const QString& dataFolder, const sys::OpenFolder& data, const sys::OpenFolder& safe,
                   const QString& pattern) {
  const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                 QRegularExpression::CaseInsensitiveOption);
  QStringList names;
  for (const std::string& entry : data.list()) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry));
    struct stat st {};
    if (match.match(name).hasMatch() && data.entryStatus(entry, st) && S_ISREG(st.st_mode)) names << name;
  }
  if (names.isEmpty()) return false;
  names.sort();
  const QStringList there = namesIn(safe);
  for (const QString& name : names) {
    if (name.startsWith(QLatin1String("CITIES"), Qt::CaseInsensitive) || dbe::isEngineFile(name.toStdString())) continue;
    // An earlier copy keeps its spelling, so the folder never holds two.
    QString destination = name;
    for (const QString& had : there)
      if (had.compare(name, Qt::CaseInsensitive) == 0) destination = had;
    if (isTableFile(name)) {
      try {
        dbe::Database& db = dbe::Session::instance().databaseAt(dataFolder.toStdString());
        if (db.lockState(name.toStdString()) == dbe::LockState::ExclusiveByOther) continue;
        progress(QString::fromLatin1(kMaking).arg(pattern));
        // Through the SAFE folder held open, wherever its name now leads.
        db.snapshotTable(name.toStdString(), "/proc/self/fd/" + std::to_string(safe.fd()) + "/" + local(destination));
      } catch (const dbe::Error&) {
        // Passed over: the earlier copy stays.
      }
    } else {
      progress(QString::fromLatin1(kMaking).arg(pattern));
      utility::CopyFileBlocks(data, name, safe, destination);
    }
  }
  return true;
}

bool SafeModeBackup(const FreeBytesFunction& freeBytes) {
  const QString data = common::AliasPath(QString::fromLatin1(globals::kAlias));
  if (data.isEmpty()) return false;
  // The data folder is opened once; SAFE and every file below are reached
  // through it.
  const sys::OpenFolder dataDir = sys::OpenFolder::openFollowing(local(data));
  if (!dataDir.ok()) return false;
  if (!entryIgnoringCase(dataDir, QString::fromLatin1(kSwitchFile)).isEmpty()) return false;

  const QString safeName = entryIgnoringCase(dataDir, QString::fromLatin1(kSafeFolder));
  if (!safeName.isEmpty()) {
    const sys::OpenFolder safe = dataDir.child(local(safeName));
    if (safe.ok() && datedToday(safe, entryIgnoringCase(safe, QString::fromLatin1(kMarker)))) return false;
  }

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
  // A SAFE that is a link or no folder is not written through.
  const sys::OpenFolder safe = OpenSafeFolder(dataDir);
  if (!safe.ok()) {
    // Something other than a folder of ours under that name: said, since
    // no backup is made while it stays.
    const QString there = entryIgnoringCase(dataDir, QString::fromLatin1(kSafeFolder));
    if (!there.isEmpty())
      utility::ShowErrorBox(QString::fromLatin1(kSafeRefused).arg(QDir(data).filePath(there)));
    return false;
  }

  bool copied = false;
  for (const QString& group : SafeCopyGroups()) {
    if (CopySafeGroup(data, dataDir, safe, group)) copied = true;
  }
  progress(QString::fromLatin1(kFinished));
  return copied;
}

}  // namespace safemode
