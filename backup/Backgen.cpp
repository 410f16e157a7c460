#include "backup/Backgen.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace backgen {

const char* const kExclusiveNeeded =
    "Exclusive access to the database files is needed in order to make a good backup/restore.  We cannot get "
    "exclusive access to the Ombrex database files.\n\nEither Ombrex is active or another program is accessing the "
    "files on this machine or a network.  Quit the other programs or reboot and try again.";

namespace {

const char* const kOpenError = "Zip file open error!  Backup files are corrupt.";
const char* const kReadError = "Zip file read error!  Backup files are corrupt.";
const char* const kWriteError = "Zip file write error!  Possible hardware problem.";
const char* const kRefused = "The backup file %1 holds an entry that cannot be restored safely: \"%2\".  "
                             "Nothing was restored from it.";
const char* const kDataMissing = "Backup file obback.zip not found.\nPlease insert the backup data disk.";
const char* const kFormsMissing =
    "Unable to locate the forms/letters zip file - \"obfrms.zip\" in folder %1\n\n"
    "Are you sure you have selected the correct Source Folder?";
const char* const kBackingUpData = "Backing up Data";
const char* const kBackingUpForms = "Backing up forms and letters";
const char* const kRestoringData = "Restoring all data";
const char* const kRestoringForms = "Restoring all Forms";
const char* const kStagingPrefix = "/.obrestore-XXXXXX";
const char* const kSnapshotPrefix = "/.obbackup-XXXXXX";

// Shows the progress window for the length of a scope.
class Shown {
 public:
  Shown(const StepUi& ui, const char* caption) : ui_(ui) {
    if (ui_.show) ui_.show(QString::fromUtf8(caption));
  }
  ~Shown() {
    if (ui_.hide) ui_.hide();
  }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

 private:
  const StepUi& ui_;
};

bool isTableName(const QString& name) { return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive); }

StepResult outcome(const archive::Result& result, const QString& archive) {
  if (result.ok()) return StepResult::Done;
  if (result.status == archive::Status::Cancelled) return StepResult::Aborted;
  ShowZipFailure(result, archive);
  return StepResult::Failed;
}

// Replaces `to` by `from`: renamed when both lie on one file system, else
// copied beside `to` under a temporary name and renamed over it.
bool moveFileOver(const QString& from, const QString& to, QString& error) {
  const QByteArray src = QFile::encodeName(from);
  const QByteArray dst = QFile::encodeName(to);
  if (std::rename(src.constData(), dst.constData()) == 0) return true;
  if (errno != EXDEV) {
    error = QStringLiteral("Cannot write %1: %2.").arg(to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  const QFileInfo info(to);
  const QString part =
      info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part-") + QString::number(::getpid());
  QFile::remove(part);
  if (!QFile::copy(from, part) ||
      std::rename(QFile::encodeName(part).constData(), dst.constData()) != 0) {
    QFile::remove(part);
    error = QStringLiteral("Cannot write %1.").arg(to);
    return false;
  }
  QFile::remove(from);
  return true;
}

// The file of that name in `folder` (its spelling there when one differs
// only in case), so a restore never leaves two spellings side by side.
QString destinationIn(const QString& folder, const QString& name) {
  const QString found = common::FindFileIgnoringCase(folder, name);
  return found.isEmpty() ? common::JoinPath(folder, name) : found;
}

// Moves every file of `staged` into `folder`; false (with a box) at the first
// one that cannot be moved.
bool moveFolderContents(const QString& staged, const QString& folder) {
  if (!QDir().mkpath(folder)) {
    utility::ShowErrorBox(QStringLiteral("Cannot create the folder %1.").arg(folder));
    return false;
  }
  const QStringList names = QDir(staged).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    QString error;
    const QString dest = destinationIn(folder, name);
    if (QFileInfo(dest).isDir() || !moveFileOver(common::JoinPath(staged, name), dest, error)) {
      utility::ShowErrorBox(error.isEmpty() ? QStringLiteral("Cannot write %1.").arg(dest) : error);
      return false;
    }
  }
  return true;
}

QString fieldText(dbe::Cursor& c, const char* name) {
  dbe::Field* f = c.findField(name);
  return f ? QString::fromStdString(f->asString()).trimmed() : QString();
}

}  // namespace

// ---- what goes in -------------------------------------------------------------

const QStringList& PartialPatterns() {
  static const QStringList patterns = {
      QStringLiteral("actions.*"),  QStringLiteral("contact.*"),  QStringLiteral("database.*"),
      QStringLiteral("datasch0.*"), QStringLiteral("dataschm.*"), QStringLiteral("dataset.*"),
      QStringLiteral("email.*"),    QStringLiteral("emltemp.*"),  QStringLiteral("event.*"),
      QStringLiteral("exchange.*"), QStringLiteral("ffinv.*"),    QStringLiteral("files*.*"),
      QStringLiteral("holiday.*"),  QStringLiteral("inact*.*"),   QStringLiteral("ine*.*"),
      QStringLiteral("inout.*"),    QStringLiteral("labeldef.*"), QStringLiteral("lastused.*"),
      QStringLiteral("launch.*"),   QStringLiteral("marks.*"),    QStringLiteral("messages.*"),
      QStringLiteral("merge.*"),    QStringLiteral("ofitems.*"),  QStringLiteral("ofreserv.*"),
      QStringLiteral("perm.*"),     QStringLiteral("phone.*"),    QStringLiteral("phonemsg.*"),
      QStringLiteral("plan.*"),     QStringLiteral("popup.*"),    QStringLiteral("q*.*"),
      QStringLiteral("rollup.*"),   QStringLiteral("select.*"),   QStringLiteral("settings.*"),
      QStringLiteral("steps.*"),    QStringLiteral("trashc.*"),   QStringLiteral("trashe.*"),
      QStringLiteral("user*.*"),    QStringLiteral("*.dot"),      QStringLiteral("*.ini"),
      QStringLiteral("*.rpt"),      QStringLiteral("*.wcm"),      QStringLiteral("*.wpt"),
  };
  return patterns;
}

bool MatchesPattern(const QString& name, const QString& pattern) {
  const auto matches = [&name](const QString& p) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
  };
  if (matches(pattern)) return true;
  return pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')) && matches(pattern.chopped(2));
}

QStringList DataFilesToBackUp(const QString& dataPath, bool wholeFolder) {
  QStringList out;
  const QStringList names = QDir(dataPath).entryList(QDir::Files, QDir::Name);
  for (const QString& name : names) {
    if (dbe::isEngineFile(name.toStdString())) continue;
    bool take = wholeFolder;
    for (int i = 0; !take && i < PartialPatterns().size(); ++i) take = MatchesPattern(name, PartialPatterns()[i]);
    if (take) out << name;
  }
  return out;
}

std::vector<LogicalDatabase> ReadLogicalDatabases(dbe::Database& db) {
  std::vector<LogicalDatabase> out;
  auto c = db.table("DATABASE.DB");
  c->open();
  for (c->first(); !c->eof(); c->next()) {
    out.push_back({fieldText(*c, "DB"), fieldText(*c, "FormPath"), fieldText(*c, "LetterPath")});
  }
  c->close();
  return out;
}

std::vector<archive::Item> FormsAndLettersItems(const std::vector<LogicalDatabase>& databases) {
  std::vector<archive::Item> items;
  QSet<QString> taken[2];
  for (const LogicalDatabase& row : databases) {
    if (row.name.contains(QLatin1Char('/')) || !archive::isSafeMemberName(row.name)) continue;
    const std::pair<const char*, QString> folders[2] = {{kLettersFolder, row.letterPath}, {kFormsFolder, row.formPath}};
    for (int k = 0; k < 2; ++k) {
      const QString& folder = folders[k].second;
      if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
      const QString key = QFileInfo(folder).canonicalFilePath().toLower();
      if (taken[k].contains(key)) continue;
      taken[k].insert(key);
      const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
      for (const QString& name : names) {
        items.push_back({common::JoinPath(folder, name),
                         QString::fromLatin1(folders[k].first) + QLatin1Char('/') + row.name + QLatin1Char('/') + name});
      }
    }
  }
  return items;
}

bool IsDataMember(const QString& member) {
  return !member.contains(QLatin1Char('/')) && !member.startsWith(QLatin1Char('.')) &&
         !dbe::isEngineFile(member.toStdString());
}

bool IsFormsMember(const QString& member) {
  QStringList parts = member.split(QLatin1Char('/'));
  const bool folder = member.endsWith(QLatin1Char('/'));
  if (folder) parts.removeLast();
  if (parts.isEmpty() || (parts[0] != QLatin1String(kLettersFolder) && parts[0] != QLatin1String(kFormsFolder)))
    return false;
  return folder ? parts.size() <= 2 : parts.size() == 3;
}

// ---- the steps ------------------------------------------------------------------

void ShowZipFailure(const archive::Result& result, const QString& archive) {
  switch (result.status) {
    case archive::Status::Ok:
    case archive::Status::Cancelled: return;
    case archive::Status::OpenError: utility::ShowErrorBox(QString::fromUtf8(kOpenError)); return;
    case archive::Status::ReadError: utility::ShowErrorBox(QString::fromUtf8(kReadError)); return;
    case archive::Status::WriteError: utility::ShowErrorBox(QString::fromUtf8(kWriteError)); return;
    case archive::Status::Refused:
      utility::ShowErrorBox(QString::fromUtf8(kRefused).arg(archive, result.detail));
      return;
    case archive::Status::Failed: utility::ShowErrorBox(result.detail); return;
  }
}

StepResult BackupDataFiles(dbe::Database& db, const QString& target, bool wholeFolder, const StepUi& ui) {
  Shown shown(ui, kBackingUpData);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  const QString archive = common::JoinPath(target, QString::fromLatin1(kDataArchive));
  // Tables go in as snapshots, made beside the archive and dropped afterwards.
  QTemporaryDir snapshots(target + QString::fromLatin1(kSnapshotPrefix));
  if (!snapshots.isValid()) return outcome({archive::Status::WriteError, snapshots.errorString()}, archive);
  std::vector<archive::Item> items;
  for (const QString& name : DataFilesToBackUp(dataPath, wholeFolder)) {
    if (ui.progress.minor && !ui.progress.minor(name, 0)) return StepResult::Aborted;
    if (!isTableName(name)) {
      items.push_back({common::JoinPath(dataPath, name), name});
      continue;
    }
    const QString copy = common::JoinPath(snapshots.path(), name);
    try {
      db.snapshotTable(name.toStdString(), copy.toStdString());
    } catch (const std::exception& e) {
      utility::ShowErrorBox(QString::fromUtf8(e.what()));
      return StepResult::Failed;
    }
    items.push_back({copy, name});
  }
  return outcome(archive::writeArchive(archive, items, ui.progress), archive);
}

StepResult BackupFormsAndLetters(dbe::Database& db, const QString& target, const StepUi& ui) {
  Shown shown(ui, kBackingUpForms);
  const QString archive = common::JoinPath(target, QString::fromLatin1(kFormsArchive));
  std::vector<LogicalDatabase> databases;
  try {
    databases = ReadLogicalDatabases(db);
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()));
    return StepResult::Failed;
  }
  if (ui::abortRequested()) return StepResult::Aborted;
  return outcome(archive::writeArchive(archive, FormsAndLettersItems(databases), ui.progress), archive);
}

StepResult RestoreDataFiles(dbe::Database& db, const QString& source, const StepUi& ui) {
  const QString archive = common::JoinPath(source, QString::fromLatin1(kDataArchive));
  while (!QFileInfo(archive).isFile()) {
    if (ui::messageBox(QString::fromUtf8(kDataMissing), QString(), ui::Icon::Warning, ui::Buttons::OkCancel,
                       ui::Sound::Hand) != ui::IdOk)
      return StepResult::Failed;
  }
  Shown shown(ui, kRestoringData);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  QTemporaryDir staging(dataPath + QString::fromLatin1(kStagingPrefix));
  if (!staging.isValid()) return outcome({archive::Status::WriteError, staging.errorString()}, archive);
  const StepResult extracted = outcome(archive::extractAll(archive, staging.path(), ui.progress, IsDataMember), archive);
  if (extracted != StepResult::Done) return extracted;

  const QStringList names = QDir(staging.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    const QString staged = common::JoinPath(staging.path(), name);
    QString error;
    if (isTableName(name)) {
      try {
        db.installTable(name.toStdString(), staged.toStdString());
        continue;
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
    } else {
      const QString dest = destinationIn(dataPath, name);
      if (!QFileInfo(dest).isDir() && moveFileOver(staged, dest, error)) continue;
      if (error.isEmpty()) error = QStringLiteral("Cannot write %1.").arg(dest);
    }
    utility::ShowErrorBox(error);
    return StepResult::Failed;
  }
  return StepResult::Done;
}

StepResult RestoreFormsAndLetters(dbe::Database& db, const QString& source, const StepUi& ui) {
  const QString archive = common::JoinPath(source, QString::fromLatin1(kFormsArchive));
  if (!QFileInfo(archive).isFile()) {
    utility::ShowErrorBox(QString::fromUtf8(kFormsMissing).arg(source));
    return StepResult::Failed;
  }
  Shown shown(ui, kRestoringForms);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  QTemporaryDir staging(dataPath + QString::fromLatin1(kStagingPrefix));
  if (!staging.isValid()) return outcome({archive::Status::WriteError, staging.errorString()}, archive);
  const StepResult extracted = outcome(archive::extractAll(archive, staging.path(), ui.progress, IsFormsMember), archive);
  if (extracted != StepResult::Done) return extracted;

  std::vector<LogicalDatabase> databases;
  try {
    databases = ReadLogicalDatabases(db);
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()));
    return StepResult::Failed;
  }
  for (const LogicalDatabase& row : databases) {
    if (row.name.isEmpty() || row.name.contains(QLatin1Char('/'))) continue;
    const std::pair<const char*, QString> folders[2] = {{kLettersFolder, row.letterPath}, {kFormsFolder, row.formPath}};
    for (const auto& [kind, folder] : folders) {
      if (folder.isEmpty()) continue;
      const QString staged = common::FindFileIgnoringCase(common::JoinPath(staging.path(), QString::fromLatin1(kind)), row.name);
      if (staged.isEmpty() || !QFileInfo(staged).isDir()) continue;
      if (!moveFolderContents(staged, folder)) return StepResult::Failed;
    }
  }
  return StepResult::Done;
}

bool StampBackup(dbe::Database& db, const QDateTime& when) {
  try {
    auto settings = db.table("SETTINGS.DB");
    settings->open();
    settings->first();
    if (settings->eof()) return false;
    settings->edit();
    settings->fieldByName("DateBackup").setAsDate(dbe::Date{utility::dayOfDate(when.date())});
    settings->fieldByName("TimeBackup").setAsTime(dbe::Time{when.time().msecsSinceStartOfDay()});
    settings->post();
    settings->close();
    return true;
  } catch (const dbe::Error&) {
    return false;
  }
}

// ---- exclusive use ------------------------------------------------------------------

bool TableHolds::acquire() {
  release();
  auto& locks = dbe::LockManager::forFolder(dataPath_.toStdString());
  const QStringList names = QDir(dataPath_).entryList(QStringList{QStringLiteral("*.db")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    try {
      locks.acquireTable(name.toStdString(), true);
    } catch (const dbe::TableBusy&) {
      release();
      return false;
    }
    held_ << name;
  }
  return true;
}

void TableHolds::release() {
  if (held_.isEmpty()) return;
  auto& locks = dbe::LockManager::forFolder(dataPath_.toStdString());
  for (const QString& name : held_) locks.releaseTable(name.toStdString(), true);
  held_.clear();
}

}  // namespace backgen
