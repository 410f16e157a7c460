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

// The regular file `name` of `folder` was last written today.
bool datedToday(const sys::OpenFolder& folder, const QString& name) {
  struct stat st {};
  return !name.isEmpty() && folder.entryStatus(local(name), st) && S_ISREG(st.st_mode) &&
         QDateTime::fromSecsSinceEpoch(st.st_mtime).date() == common::Today();
}

// The SAFE folder of the open data folder `data`, whose listing found it
// under the name `found` (empty: none). An earlier SAFE keeps its spelling.
// Reached without following a link: another user of a shared data folder
// may have put one there. Made when the listing had none; `made` tells
// whether it was made here (and so holds nothing).
sys::OpenFolder openSafe(const sys::OpenFolder& data, const QString& found, bool* made = nullptr) {
  if (made) *made = false;
  if (!found.isEmpty()) return data.child(local(found));
  sys::OpenFolder folder = data.makeFolder(kSafeFolder, 0777);
  if (folder.ok()) {
    if (made) *made = true;
    return folder;
  }
  return data.child(kSafeFolder);
}

// Copies the files of one group from the data folder (its path
// `dataFolder`, opened as `data`, its names `dataNames`) into the open
// folder `safe`, whose names `safeNames` also get the names this copy
// writes there; false when the pattern matches no regular file.
bool copyGroup(const QString& dataFolder, const sys::OpenFolder& data, const QStringList& dataNames,
               const sys::OpenFolder& safe, QStringList& safeNames, const QString& pattern) {
  const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(pattern),
                                 QRegularExpression::CaseInsensitiveOption);
  QStringList names;
  for (const QString& name : dataNames) {
    struct stat st {};
    if (match.match(name).hasMatch() && data.entryStatus(local(name), st) && S_ISREG(st.st_mode)) names << name;
  }
  if (names.isEmpty()) return false;
  names.sort();
  // The names this group writes in SAFE that it did not hold. They count
  // from the next group on, as if SAFE were listed again; a copy passed
  // over or failed counts too (it may have left its file): a spelling kept
  // for a file that is not there does no harm.
  QStringList added;
  for (const QString& name : names) {
    if (name.startsWith(QLatin1String("CITIES"), Qt::CaseInsensitive) || dbe::isEngineFile(name.toStdString())) continue;
    // An earlier copy keeps its spelling, so the folder never holds two.
    QString destination = common::FindIgnoringCase(safeNames, name);
    if (destination.isEmpty()) {
      destination = name;
      added << name;
    }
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
  safeNames += added;
  return true;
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
  // Through the folder opened by the link rule, each entry judged itself.
  const sys::OpenFolder open = sys::OpenFolder::openFollowing(QFile::encodeName(folder).toStdString());
  if (!open.ok()) return 0;
  qint64 total = 0;
  for (const std::string& name : open.list()) {
    struct stat st {};
    if (open.entryStatus(name, st)) total += std::max<qint64>(1, qint64(st.st_size) / 1024);
  }
  return total;
}

bool FileDatedToday(const QString& file) {
  const QFileInfo info(file);
  return info.exists() && info.lastModified().date() == common::Today();
}

sys::OpenFolder OpenSafeFolder(const sys::OpenFolder& data) {
  return openSafe(data, common::FindIgnoringCase(namesIn(data), QString::fromLatin1(kSafeFolder)));
}

bool CopySafeGroup(const QString& dataFolder, const sys::OpenFolder& data, const sys::OpenFolder& safe,
                   const QString& pattern) {
  QStringList there = namesIn(safe);
  return copyGroup(dataFolder, data, namesIn(data), safe, there, pattern);
}

bool SafeModeBackup(const FreeBytesFunction& freeBytes) {
  const QString data = common::AliasPath(QString::fromLatin1(globals::kAlias));
  if (data.isEmpty()) return false;
  // The data folder is opened once; SAFE and every file below are reached
  // through it. It is listed once, and so is SAFE: this runs at every start,
  // and either may lie on a network share. Of what this does, only the
  // making of SAFE changes the data folder's names, and SAFE is never looked
  // for in that listing after it; the copies' names are added to SAFE's.
  const sys::OpenFolder dataDir = sys::OpenFolder::openFollowing(local(data));
  if (!dataDir.ok()) return false;
  const QStringList dataNames = namesIn(dataDir);
  if (!common::FindIgnoringCase(dataNames, QString::fromLatin1(kSwitchFile)).isEmpty()) return false;

  const QString safeName = common::FindIgnoringCase(dataNames, QString::fromLatin1(kSafeFolder));
  sys::OpenFolder safe;
  QStringList safeNames;
  if (!safeName.isEmpty()) {
    safe = dataDir.child(local(safeName));
    if (safe.ok()) {
      safeNames = namesIn(safe);
      if (datedToday(safe, common::FindIgnoringCase(safeNames, QString::fromLatin1(kMarker)))) return false;
    }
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
  if (safeName.isEmpty()) {
    bool made = false;
    safe = openSafe(dataDir, safeName, &made);
    // One another program made meanwhile is listed now; one made here is empty.
    if (safe.ok() && !made) safeNames = namesIn(safe);
  }
  // A SAFE that is a link or no folder is not written through.
  if (!safe.ok()) {
    // Something other than a folder of ours under that name: said, since
    // no backup is made while it stays. When the listing had no SAFE, it
    // came since: looked for again.
    const QString there = !safeName.isEmpty()
                              ? safeName
                              : common::FindIgnoringCase(namesIn(dataDir), QString::fromLatin1(kSafeFolder));
    if (!there.isEmpty())
      utility::ShowErrorBox(QString::fromLatin1(kSafeRefused).arg(QDir(data).filePath(there)));
    return false;
  }

  bool copied = false;
  for (const QString& group : SafeCopyGroups()) {
    if (copyGroup(data, dataDir, dataNames, safe, safeNames, group)) copied = true;
  }
  progress(QString::fromLatin1(kFinished));
  return copied;
}

}  // namespace safemode
