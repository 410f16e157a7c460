#include "backup/Backgen.h"

#include "core/Common.h"
#include "core/InstallSet.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/TableFileCheck.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>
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
const char* const kNoRoom = "There is not enough free space to restore the backup file %1: it needs %2 of free "
                            "space, and %3 is free.  Nothing was restored from it.";
const char* const kUnusable = "The backup file %1 cannot be restored: its member \"%2\" is not a usable table.  %3  "
                              "Nothing was restored from it.";
const char* const kTableInFolder =
    "The backup file %1 holds the table file %2 for the folder %3, which is the data folder: tables are restored "
    "only with the data.  Nothing was restored from it.";
const char* const kIntoDataFolder =
    "The backup file %1 holds files for the folder %2, which is the data folder or lies inside it: only the data "
    "restore writes there.  Nothing was restored from it.";
const char* const kWorkFolderMoved =
    "The work folder %1 was moved or replaced by another program while the %2 ran.  %3";
const char* const kNothingWritten = "No archive was written.";
const char* const kLeftOut = "The folder %1 of the database %2 was left out of the backup: %3.";
const char* const kNothingRestored = "Nothing was restored.";
const char* const kOutsideQuestion =
    "The backup holds files for the folder %1, which lies outside this installation.  Restore them there?";
const char* const kDataMissing = "Backup file obback.zip not found.\nPlease insert the backup data disk.";
const char* const kFormsMissing =
    "Unable to locate the forms/letters zip file - \"obfrms.zip\" in folder %1\n\n"
    "Are you sure you have selected the correct Source Folder?";
const char* const kBackingUpData = "Backing up Data";
const char* const kBackingUpForms = "Backing up forms and letters";
const char* const kRestoringData = "Restoring all data";
const char* const kRestoringForms = "Restoring all Forms";
const char* const kSnapshotStem = ".obbackup";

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

// An amount of disk space as a reader takes it in: "40.0 MB", "512 bytes".
QString sizeText(qint64 bytes) {
  return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

bool isTableName(const QString& name) { return name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive); }

StepResult outcome(const archive::Result& result, const QString& archive) {
  if (result.ok()) return StepResult::Done;
  if (result.status == archive::Status::Cancelled) return StepResult::Aborted;
  ShowZipFailure(result, archive);
  return StepResult::Failed;
}

std::string local(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString shown(const std::string& s) { return QFile::decodeName(s.c_str()); }
QString why(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Whether the name `name` in `parent` still leads to the open folder
// `folder` (another user of a shared folder may have renamed it and put
// something else in its place).
bool stillLeadsTo(const sys::OpenFolder& parent, const std::string& name, const sys::OpenFolder& folder) {
  return parent.entryIs(name, folder.fd());
}

// Removes a work folder of this run: by its name in `parent` while the name
// still leads to it; else (moved by someone else) only what is inside it,
// through its own descriptor, and never what its name now leads to.
void dropWorkFolder(const sys::OpenFolder& parent, const std::string& name, const sys::OpenFolder& folder) {
  if (!folder.ok()) return;
  if (stillLeadsTo(parent, name, folder) && parent.removeWorkFolder(name)) return;
  for (const std::string& entry : folder.list())
    if (entry != sys::OpenFolder::kInUseName) folder.removeTree(entry);
}

// The names of the regular files in an open folder, sorted; hidden names,
// links, folders and anything else are passed over.
QStringList regularFiles(const sys::OpenFolder& folder) {
  QStringList out;
  for (const std::string& name : folder.list()) {
    struct stat st {};
    if (name[0] == '.') continue;
    if (folder.entryStatus(name, st) && S_ISREG(st.st_mode)) out << shown(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

QStringList entryNames(const sys::OpenFolder& folder) {
  QStringList out;
  for (const std::string& name : folder.list()) out << shown(name);
  return out;
}

// Moves every file of the open staged folder into the open folder `to`
// (installset::MoveFolderFiles); False (with a box) at the first one that
// cannot be moved.
bool moveFolderContents(const sys::OpenFolder& staged, const sys::OpenFolder& to) {
  QString error;
  if (installset::MoveFolderFiles(staged, to, &error)) return true;
  utility::ShowErrorBox(error);
  return false;
}

QString cleanFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

// The path of `folder` below `base` ("" for base itself); null when outside.
QString below(const QString& folder, const QString& base) {
  if (base.isEmpty()) return QString();
  const QString f = cleanFolder(folder), b = cleanFolder(base);
  if (f == b) return QStringLiteral("");
  if (f.startsWith(b + QLatin1Char('/'))) return f.mid(b.size() + 1);
  return QString();
}

// A work folder of one backup run beside its archive, in the open backup
// folder: made new (".obbackup-<pid>-XXXXXX", 0700), marked in use for as
// long as the run lasts, written only through its descriptor and removed
// with the object.
class WorkFolder {
 public:
  explicit WorkFolder(const sys::OpenFolder& parent) : parent_(parent) {
    sys::OpenFolder made = parent.makeWorkFolder(local(installset::OwnedName(kSnapshotStem)) + "-", &name_);
    if (made.ok()) mark_ = made.markInUse();
    if (mark_ < 0) {
      sysError_ = errno;
      error_ = QStringLiteral("Cannot make a work folder in %1: %2.").arg(shown(parent.path()), why(sysError_));
      if (made.ok()) parent.removeWorkFolder(name_);
      return;
    }
    folder_ = std::make_shared<const sys::OpenFolder>(std::move(made));
  }
  ~WorkFolder() {
    if (folder_) dropWorkFolder(parent_, name_, *folder_);
    if (mark_ >= 0) ::close(mark_);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  bool ok() const { return folder_ != nullptr; }
  // Why it could not be made, as the result of a step.
  archive::Result failure() const { return archive::Result::failure(archive::Status::WriteError, error_, sysError_); }
  const std::shared_ptr<const sys::OpenFolder>& folder() const { return folder_; }
  // A path of the file `name` in it for a library that takes paths: through
  // the folder's descriptor, so that it reaches this folder wherever its
  // name has been moved.
  std::string pathFor(const QString& name) const {
    return "/proc/self/fd/" + std::to_string(folder_->fd()) + "/" + local(name);
  }
  // Its name in the backup folder still leads to it.
  bool inPlace() const { return stillLeadsTo(parent_, name_, *folder_); }
  QString path() const { return shown(parent_.pathOf(name_)); }

 private:
  const sys::OpenFolder& parent_;
  std::string name_;
  std::shared_ptr<const sys::OpenFolder> folder_;
  int mark_ = -1;
  QString error_;
  int sysError_ = 0;
};

// Writes the installation member's file into the open work folder; a
// failure of status `failed` saying why when it cannot.
archive::Result writeInstallation(const sys::OpenFolder& folder, const QString& dataPath, archive::Status failed) {
  const Installation here = ThisInstallation(dataPath);
  const QByteArray text = ("program=" + here.program + "\ndata=" + here.data + "\n").toUtf8();
  const std::string name = kInstallationMember;
  const int fd = folder.createFile(name, 0600);
  int err = fd < 0 ? errno : 0;
  if (err == 0 && !sys::writeAll(fd, text.constData(), static_cast<size_t>(text.size()))) err = errno;
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return {};
  const QString where = shown(folder.pathOf(name));
  return archive::Result::failure(failed, QStringLiteral("Cannot write %1: %2.").arg(where, why(err)), err, where);
}

// The installation an extracted archive names (unknown for older archives).
Installation readInstallation(const sys::OpenFolder& staging) {
  Installation out;
  const int fd = staging.openRegular(kInstallationMember, O_RDONLY);
  if (fd < 0) return out;
  QByteArray text(1 << 16, '\0');
  const ssize_t n = ::read(fd, text.data(), static_cast<size_t>(text.size()));
  ::close(fd);
  text.resize(n > 0 ? static_cast<int>(n) : 0);
  for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("program="))) out.program = line.mid(8);
    if (line.startsWith(QLatin1String("data="))) out.data = line.mid(5);
  }
  return out;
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

QStringList DataFilesToBackUp(const QString& dataPath, bool wholeFolder, const QStringList& patterns) {
  QStringList out;
  for (const QString& name : regularFiles(sys::OpenFolder::openFollowing(local(dataPath)))) {
    if (dbe::isEngineFile(name.toStdString())) continue;
    bool take = wholeFolder;
    for (int i = 0; !take && i < patterns.size(); ++i) take = MatchesPattern(name, patterns[i]);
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

const QString& FolderKind::folderOf(const LogicalDatabase& row) const {
  return QLatin1String(member) == QLatin1String(kFormsFolder) ? row.formPath : row.letterPath;
}

bool Installation::operator==(const Installation& other) const {
  return cleanFolder(program) == cleanFolder(other.program);
}

Installation ThisInstallation(const QString& dataPath) { return {sys::programDir(), dataPath}; }

QStringList OwnFolders(const std::vector<LogicalDatabase>& databases) {
  QStringList out;
  for (const LogicalDatabase& row : databases)
    for (const QString& folder : {row.formPath, row.letterPath})
      if (!folder.isEmpty() && !out.contains(cleanFolder(folder))) out << cleanFolder(folder);
  return out;
}

Destination RestoreDestination(const QString& folder, const Installation& from, const Installation& here,
                               const QStringList& own) {
  QString goes = folder;
  const bool inside = !below(folder, here.data).isNull() || !below(folder, here.program).isNull();
  if (!inside && from.known() && !(from == here)) {
    // The data folder first: it often lies inside the program folder.
    for (const auto& [theirs, ours] : {std::pair{from.data, here.data}, std::pair{from.program, here.program}}) {
      const QString rest = below(folder, theirs);
      if (rest.isNull()) continue;
      goes = rest.isEmpty() ? ours : common::JoinPath(ours, rest);
      break;
    }
  }
  // A folder inside the program folder (not the program folder itself) is
  // this installation's, as the data folder's are.
  bool known = !below(goes, here.data).isNull() || !below(goes, here.program).isEmpty();
  for (const QString& mine : own) known = known || !below(goes, mine).isNull();
  return {goes, !known};
}

std::vector<archive::Item> FolderItems(const std::vector<LogicalDatabase>& databases,
                                       const std::vector<FolderKind>& kinds, QStringList* leftOut) {
  std::vector<archive::Item> items;
  std::vector<QSet<QString>> taken(kinds.size());
  QSet<QString> refused;
  for (const LogicalDatabase& row : databases) {
    if (row.name.contains(QLatin1Char('/')) || !archive::isSafeMemberName(row.name)) continue;
    for (size_t k = 0; k < kinds.size(); ++k) {
      const QString& path = kinds[k].folderOf(row);
      if (path.isEmpty()) continue;
      // The folder the row names is opened once; its files are read through
      // it, regular files only (a link planted there is not followed).
      sys::OpenFolder opened = sys::OpenFolder::openFollowing(local(path));
      if (!opened.ok()) {
        // A folder that is not there holds nothing to keep; one that cannot
        // be opened (another user's link the rule does not follow, a file,
        // no right to enter) is named, once.
        const int err = errno;
        const QString reason = QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(err).c_str());
        if (leftOut && err != ENOENT && !refused.contains(cleanFolder(path))) {
          refused.insert(cleanFolder(path));
          *leftOut << QString::fromUtf8(kLeftOut).arg(path, row.name, reason);
        }
        continue;
      }
      auto folder = std::make_shared<const sys::OpenFolder>(std::move(opened));
      struct stat st {};
      if (!folder->status(st)) continue;
      const QString key = QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
      if (kinds[k].sharedOnce && taken[k].contains(key)) continue;
      taken[k].insert(key);
      for (const QString& name : regularFiles(*folder)) {
        bool matches = false;
        for (const QString& pattern : kinds[k].patterns) matches = matches || MatchesPattern(name, pattern);
        if (!matches) continue;
        items.push_back({name,
                         QString::fromLatin1(kinds[k].member) + QLatin1Char('/') + row.name + QLatin1Char('/') + name,
                         folder});
      }
    }
  }
  return items;
}

namespace {
const std::vector<FolderKind>& formsAndLetters() {
  static const std::vector<FolderKind> kinds = {{kLettersFolder, {QStringLiteral("*")}, true},
                                                {kFormsFolder, {QStringLiteral("*")}, true}};
  return kinds;
}
}  // namespace

std::vector<archive::Item> FormsAndLettersItems(const std::vector<LogicalDatabase>& databases) {
  return FolderItems(databases, formsAndLetters());
}

bool IsDataMember(const QString& member, const QString& prefix) {
  if (member == QLatin1String(kInstallationMember)) return true;
  if (!member.startsWith(prefix)) return false;
  const QString name = member.mid(prefix.size());
  if (name.isEmpty()) return !prefix.isEmpty();   // the prefix's own folder entry
  return !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')) &&
         !dbe::isEngineFile(name.toStdString());
}

bool IsFolderMember(const QString& member, const std::vector<FolderKind>& kinds) {
  if (member == QLatin1String(kInstallationMember)) return true;
  QStringList parts = member.split(QLatin1Char('/'));
  const bool folder = member.endsWith(QLatin1Char('/'));
  if (folder) parts.removeLast();
  for (const FolderKind& kind : kinds) {
    if (parts.isEmpty() || parts[0] != QLatin1String(kind.member)) continue;
    if (folder) return parts.size() <= 2;
    // Files only, directly in a database's folder, never a hidden name.
    if (parts.size() != 3 || parts[2].startsWith(QLatin1Char('.'))) return false;
    for (const QString& pattern : kind.patterns)
      if (MatchesPattern(parts[2], pattern)) return true;
    return false;
  }
  return false;
}

// ---- the steps ------------------------------------------------------------------

void ShowZipFailure(const archive::Result& result, const QString& archive) {
  // A full disk (or a used-up quota) is named as such, with the folder that
  // took no more (where a file could not be written, the work folders of a
  // backup or restore standing for the folder they are in): no hardware is
  // at fault.
  const char* const kDiskFull =
      "The disk is full: the folder %1 takes nothing more, and the work on the backup file %2 could not be "
      "finished.  Make room on that disk and try again.";
  if ((result.status == archive::Status::WriteError || result.status == archive::Status::Failed) &&
      (result.sysError == ENOSPC || result.sysError == EDQUOT)) {
    const QFileInfo file(archive);
    QString folder = file.absolutePath();
    if (!result.where.isEmpty()) {
      QFileInfo at(QFileInfo(result.where).absolutePath());
      if (at.fileName().startsWith(QLatin1String(".ob"))) at = QFileInfo(at.absolutePath());
      folder = at.absoluteFilePath();
    }
    utility::ShowErrorBox(QString::fromUtf8(kDiskFull).arg(QDir::toNativeSeparators(folder), file.fileName()));
    return;
  }
  switch (result.status) {
    case archive::Status::Ok:
    case archive::Status::Cancelled: return;
    case archive::Status::OpenError: utility::ShowErrorBox(QString::fromUtf8(kOpenError)); return;
    case archive::Status::ReadError: utility::ShowErrorBox(QString::fromUtf8(kReadError)); return;
    case archive::Status::WriteError: utility::ShowErrorBox(QString::fromUtf8(kWriteError)); return;
    case archive::Status::Refused:
      utility::ShowErrorBox(QString::fromUtf8(kRefused).arg(archive, result.detail));
      return;
    case archive::Status::NoRoom:
      utility::ShowErrorBox(
          QString::fromUtf8(kNoRoom).arg(archive, sizeText(result.needed), sizeText(result.available)));
      return;
    case archive::Status::Failed: utility::ShowErrorBox(result.detail); return;
  }
}

bool WaitForArchive(const QString& archive, const QString& prompt) {
  while (!QFileInfo(archive).isFile()) {
    if (ui::messageBox(prompt, QString(), ui::Icon::Warning, ui::Buttons::OkCancel, ui::Sound::Hand) != ui::IdOk)
      return false;
  }
  return true;
}

namespace {
// A staging folder inside the data folder, made new through the open data
// folder and marked in use while the restore runs; removed with the object
// (through the open data folder) unless an install has taken it over.
class Staging {
 public:
  explicit Staging(const QString& dataPath)
      : dataPath_(dataPath), data_(sys::OpenFolder::openFollowing(local(dataPath))) {
    if (!data_.ok()) {
      sysError_ = errno;
      error_ = QStringLiteral("Cannot open the folder %1: %2.").arg(dataPath, why(sysError_));
      return;
    }
    folder_ = installset::MakeStagingFolder(data_, &name_, &mark_, &error_);
    if (!folder_.ok()) sysError_ = errno;
  }
  ~Staging() {
    // An install whose old files could not be put back leaves them in the
    // kept folder for the next start: then the folder stays.
    if (folder_.ok() && !folder_.exists(".kept")) dropWorkFolder(data_, local(name_), folder_);
    if (mark_ >= 0) ::close(mark_);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  bool ok() const { return folder_.ok(); }
  // Why it could not be made, as the result of a step.
  archive::Result failure() const { return archive::Result::failure(archive::Status::Failed, error_, sysError_); }
  const sys::OpenFolder& data() const { return data_; }
  const sys::OpenFolder& folder() const { return folder_; }
  QString path() const { return common::JoinPath(dataPath_, name_); }
  const QString& name() const { return name_; }
  // Its name in the data folder still leads to it: checked before what was
  // unpacked is handed on by path.
  bool inPlace() const { return stillLeadsTo(data_, local(name_), folder_); }

 private:
  QString dataPath_;
  sys::OpenFolder data_;
  sys::OpenFolder folder_;
  QString name_;
  int mark_ = -1;
  QString error_;
  int sysError_ = 0;
};

sys::OpenFolder openBackupFolder(const QString& archive);

// Extracts an archive into the staging folder, through its descriptor. A
// step of a restore run notes first, in the run's record, that it unpacks
// the archive (written when) into that folder.
StepResult stage(const Staging& staging, const QString& archive, const StepUi& ui,
                 const std::function<bool(const QString&)>& accept) {
  if (!staging.ok()) return outcome(staging.failure(), archive);
  if (ui.run) {
    QDateTime written;
    struct stat st {};
    const sys::OpenFolder source = openBackupFolder(archive);
    if (source.ok() && source.entryStatus(local(QFileInfo(archive).fileName()), st))
      written = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    QString error;
    if (!ui.run->unpacking(ui.runStep, staging.name(), written, &error)) {
      utility::ShowErrorBox(error);
      return StepResult::Failed;
    }
  }
  testpoint::reach("restore.unpacking");   // an archive about to be unpacked into its staging folder
  return outcome(archive::extractAll(archive, staging.folder(), ui.progress, accept), archive);
}

// Says that a work folder was moved away under a run; Failed.
StepResult workFolderMoved(const QString& path, const char* run, const char* result) {
  utility::ShowErrorBox(QString::fromUtf8(kWorkFolderMoved).arg(path, QString::fromUtf8(run), QString::fromUtf8(result)));
  return StepResult::Failed;
}

// The logical databases, or a box saying why they cannot be read.
bool readDatabases(dbe::Database& db, std::vector<LogicalDatabase>& databases) {
  try {
    databases = ReadLogicalDatabases(db);
    return true;
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()));
    return false;
  }
}
}  // namespace

namespace {

// The backup folder of an archive, opened once: the folder the user chose
// (a link to it is followed), worked in only through its descriptor.
sys::OpenFolder openBackupFolder(const QString& archive) {
  return sys::OpenFolder::openFollowing(local(QFileInfo(archive).absolutePath()));
}

StepResult cannotOpenFolder(const QString& archive) {
  const int err = errno;
  return outcome(archive::Result::failure(
                     archive::Status::WriteError,
                     QStringLiteral("Cannot open the folder %1: %2.").arg(QFileInfo(archive).absolutePath(), why(err)), err),
                 archive);
}

}  // namespace

StepResult WriteDataArchive(dbe::Database& db, const QString& archive, const QStringList& names,
                            const QString& prefix, const char* caption, const StepUi& ui) {
  Shown shown(ui, caption);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  const sys::OpenFolder target = openBackupFolder(archive);
  if (!target.ok()) return cannotOpenFolder(archive);
  const auto data = std::make_shared<const sys::OpenFolder>(sys::OpenFolder::openFollowing(local(dataPath)));
  // Tables go in as snapshots, made beside the archive and dropped afterwards.
  const WorkFolder snapshots(target);
  if (!snapshots.ok()) return outcome(snapshots.failure(), archive);
  std::vector<archive::Item> items;
  if (const archive::Result written = writeInstallation(*snapshots.folder(), dataPath, archive::Status::Failed);
      !written.ok())
    return outcome(written, archive);
  items.push_back({QString::fromLatin1(kInstallationMember), QString::fromLatin1(kInstallationMember),
                   snapshots.folder()});
  for (const QString& name : names) {
    if (ui.progress.minor && !ui.progress.minor(name, 0)) return StepResult::Aborted;
    if (!isTableName(name)) {
      items.push_back({name, prefix + name, data});
      continue;
    }
    testpoint::reach("backup.snapshot");   // a table about to be copied into the work folder
    try {
      db.snapshotTable(name.toStdString(), snapshots.pathFor(name));
    } catch (const dbe::DiskFull& e) {
      // The copy is written beside the archive: it is the backup folder's
      // disk that is full, whatever the data folder's has.
      return outcome(archive::Result::failure(archive::Status::WriteError, QString::fromUtf8(e.what()), ENOSPC),
                     archive);
    } catch (const std::exception& e) {
      utility::ShowErrorBox(QString::fromUtf8(e.what()));
      return StepResult::Failed;
    }
    items.push_back({name, prefix + name, snapshots.folder()});
  }
  // The engine was handed paths: only go on while they led to this folder.
  if (!snapshots.inPlace()) return workFolderMoved(snapshots.path(), "backup", kNothingWritten);
  return outcome(archive::writeArchive(target, QFileInfo(archive).fileName(), items, ui.progress), archive);
}

namespace {

StepResult writeFolderItems(dbe::Database& db, const QString& archive, std::vector<archive::Item> items,
                            const char* caption, const StepUi& ui);

}  // namespace

StepResult WriteFolderArchive(dbe::Database& db, const QString& archive, const std::vector<FolderKind>& kinds,
                              const char* caption, const StepUi& ui) {
  std::vector<LogicalDatabase> databases;
  if (!readDatabases(db, databases)) return StepResult::Failed;
  if (ui::abortRequested()) return StepResult::Aborted;
  QStringList leftOut;
  std::vector<archive::Item> items = FolderItems(databases, kinds, &leftOut);
  const StepResult written =
      items.empty() ? StepResult::Nothing : writeFolderItems(db, archive, std::move(items), caption, ui);
  // What the archive holds is kept; a folder it could not take makes the
  // step one that is not complete, and says which.
  if (leftOut.isEmpty() || written == StepResult::Aborted) return written;
  utility::ShowErrorBox(leftOut.join(QLatin1Char('\n')));
  return StepResult::Failed;
}

namespace {

StepResult writeFolderItems(dbe::Database& db, const QString& archive, std::vector<archive::Item> items,
                            const char* caption, const StepUi& ui) {
  Shown shown(ui, caption);
  const sys::OpenFolder target = openBackupFolder(archive);
  if (!target.ok()) return cannotOpenFolder(archive);
  const WorkFolder work(target);
  if (!work.ok()) return outcome(work.failure(), archive);
  if (const archive::Result written =
          writeInstallation(*work.folder(), QString::fromStdString(db.physicalPath()), archive::Status::WriteError);
      !written.ok())
    return outcome(written, archive);
  items.insert(items.begin(), {QString::fromLatin1(kInstallationMember), QString::fromLatin1(kInstallationMember),
                               work.folder()});
  return outcome(archive::writeArchive(target, QFileInfo(archive).fileName(), items, ui.progress), archive);
}

}  // namespace

QString StagedTableProblem(const QString& path, const QString& name) {
  dbe::TableFileFacts facts;
  try {
    facts = dbe::inspectTableFile(path.toStdString());
  } catch (const dbe::Error& e) {
    return QString::fromUtf8(e.what());
  }
  const QString table = QFileInfo(name).completeBaseName();
  const QString made = QString::fromStdString(facts.name);
  if (!made.isEmpty() && made.compare(table, Qt::CaseInsensitive) != 0)
    return QStringLiteral("It holds the table %1, not %2.").arg(made, table);
  // Nothing but what the engine makes: a trigger or view in the file would
  // run with the programs' own edits.
  if (!facts.structureProblem.empty())
    return QStringLiteral("Its structure is not the one the programs make: %1.")
        .arg(QString::fromStdString(facts.structureProblem));
  if (const dbe::TableSchema* declared = tables::findTableSchema(name.toStdString())) {
    for (const dbe::FieldDef& want : declared->fields) {
      const dbe::FieldDef* have = nullptr;
      for (const dbe::FieldDef& f : facts.schema.fields)
        if (QString::fromStdString(f.name).compare(QString::fromStdString(want.name), Qt::CaseInsensitive) == 0) have = &f;
      if (!have) return QStringLiteral("It has no field %1.").arg(QString::fromStdString(want.name));
      if (have->type != want.type)
        return QStringLiteral("Its field %1 is not of the type the programs use.").arg(QString::fromStdString(want.name));
    }
  }
  return QString();
}

StepResult RestoreDataArchive(dbe::Database& db, const QString& archive, const QString& prefix,
                              const char* caption, const StepUi& ui) {
  Shown shown(ui, caption);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  const Staging staging(dataPath);
  // The pages of each table are checked on a thread of their own as soon as
  // the table is unpacked, while the next members are.
  std::map<QString, std::future<std::string>> pageChecks;
  StepUi checking = ui;
  checking.progress.extracted = [&pageChecks](const QString& member, const QString& path) {
    if (isTableName(member))
      pageChecks[member] = std::async(std::launch::async, dbe::checkFilePages, path.toStdString());
  };
  const StepResult extracted =
      stage(staging, archive, checking, [&prefix](const QString& member) { return IsDataMember(member, prefix); });
  if (extracted != StepResult::Done) return extracted;
  // What was unpacked is checked by path: only while the path leads to it.
  if (!staging.inPlace()) return workFolderMoved(staging.path(), "restore", kNothingRestored);

  // Every staged table is checked before anything of the data folder changes.
  const QString stagedFolder = common::JoinPath(staging.path(), prefix);
  QString inner = prefix;
  while (inner.endsWith(QLatin1Char('/'))) inner.chop(1);
  const sys::OpenFolder innerFolder = inner.isEmpty() ? sys::OpenFolder() : staging.folder().child(local(inner));
  const sys::OpenFolder& staged = inner.isEmpty() ? staging.folder() : innerFolder;
  // Only the archive's plain names: not the installation member or the
  // folder's mark of use.
  const QStringList names = regularFiles(staged);
  for (const QString& name : names) {
    if (!isTableName(name)) continue;
    if (ui.progress.minor && !ui.progress.minor(name, 0)) return StepResult::Aborted;
    QString problem = StagedTableProblem(common::JoinPath(stagedFolder, name), name);
    if (auto check = pageChecks.find(prefix + name); problem.isEmpty() && check != pageChecks.end()) {
      const std::string found = check->second.get();
      if (!found.empty())
        problem = QStringLiteral("%1 is damaged: %2").arg(name, QString::fromStdString(found).simplified());
    }
    if (!problem.isEmpty()) {
      utility::ShowErrorBox(QString::fromUtf8(kUnusable).arg(archive, prefix + name, problem));
      return StepResult::Failed;
    }
    const std::string here = db.tablePath(name.toStdString());
    if (!here.empty() && dbe::Session::instance().findHandle(here)) {
      utility::ShowErrorBox(QStringLiteral("Table %1 is open in this program; close it first.").arg(name));
      return StepResult::Failed;
    }
  }
  for (auto& [member, check] : pageChecks)
    if (check.valid()) check.wait();
  // Rows of another installation name its folders: those inside its program
  // or data folder become this installation's.
  const Installation from = readInstallation(staging.folder());
  const Installation here = ThisInstallation(dataPath);
  if (from.known() && !(from == here) && names.contains(QString::fromLatin1(tables::kDatabase), Qt::CaseInsensitive)) {
    try {
      // Edited through the open staged folder, not its path looked up again.
      const std::string through = "/proc/self/fd/" + std::to_string(staged.fd());
      auto rows = dbe::Session::instance().databaseAt(through).table(tables::kDatabase);
      rows->open();
      for (rows->first(); !rows->eof(); rows->next()) {
        for (const char* field : {"FormPath", "LetterPath"}) {
          const QString folder = fieldText(*rows, field);
          const Destination d = RestoreDestination(folder, from, here, {});
          if (folder.isEmpty() || d.folder == folder) continue;
          rows->edit();
          rows->fieldByName(field).setAsString(d.folder.toStdString());
          rows->post();
        }
      }
      rows->close();
    } catch (const std::exception& e) {
      utility::ShowErrorBox(QString::fromUtf8(e.what()));
      return StepResult::Failed;
    }
  }
  // The checks and the engine were handed paths: they went to the folder
  // unpacked only while its name led to it.
  testpoint::reach("restore.staged");   // checked, about to be installed
  if (!staging.inPlace()) return workFolderMoved(staging.path(), "restore", kNothingRestored);
  QString error;
  if (!installset::Install(dataPath, staging.path(), stagedFolder, names, &error, ui.run)) {
    utility::ShowErrorBox(error);
    return StepResult::Failed;
  }
  return StepResult::Done;
}

namespace {

// Whether the open folder is the data folder or lies inside it.
bool inDataFolder(const sys::OpenFolder& folder, const sys::OpenFolder& data) {
  return installset::InsideFolder(folder, data);
}

// The same for a folder named by path, which may not exist yet.
bool inDataFolder(const QString& path, const sys::OpenFolder& data, const QString& dataPath) {
  const sys::OpenFolder folder = sys::OpenFolder::openFollowing(local(path));
  if (folder.ok()) return inDataFolder(folder, data);
  return !below(path, dataPath).isNull() || !below(path, shown(data.realPath())).isNull();
}

}  // namespace

StepResult RestoreFolderArchive(dbe::Database& db, const QString& archive, const std::vector<FolderKind>& kinds,
                                const char* caption, const StepUi& ui) {
  Shown shown(ui, caption);
  const Staging staging(QString::fromStdString(db.physicalPath()));
  const StepResult extracted =
      stage(staging, archive, ui, [&kinds](const QString& member) { return IsFolderMember(member, kinds); });
  if (extracted != StepResult::Done) return extracted;
  std::vector<LogicalDatabase> databases;
  if (!readDatabases(db, databases)) return StepResult::Failed;
  const QStringList own = ui.ownFolders ? *ui.ownFolders : OwnFolders(databases);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  const Installation from = readInstallation(staging.folder());
  const Installation here = ThisInstallation(dataPath);
  // Which staged folder goes where, all known before anything moves.
  struct Move {
    std::shared_ptr<const sys::OpenFolder> staged;
    Destination to;
    QString from;   // the staged folder in the staging folder
  };
  std::vector<Move> moves;
  for (const LogicalDatabase& row : databases) {
    if (row.name.isEmpty() || row.name.contains(QLatin1Char('/'))) continue;
    for (const FolderKind& kind : kinds) {
      if (kind.folderOf(row).isEmpty()) continue;
      const sys::OpenFolder members = staging.folder().child(kind.member);
      const QString found = common::FindIgnoringCase(entryNames(members), row.name);
      if (found.isEmpty()) continue;
      auto staged = std::make_shared<const sys::OpenFolder>(members.child(local(found)));
      if (!staged->ok()) continue;
      moves.push_back({staged, RestoreDestination(kind.folderOf(row), from, here, own),
                       QString::fromLatin1(kind.member) + QLatin1Char('/') + found});
    }
  }
  // A form or letter folder that is the data folder itself, or lies inside
  // it: its tables come back only through the data restore, which checks
  // them, and nothing else goes there by way of a letter folder.
  for (const Move& m : moves) {
    const QStringList files = regularFiles(*m.staged);
    if (files.isEmpty() || !inDataFolder(m.to.folder, staging.data(), dataPath)) continue;
    for (const QString& name : files) {
      if (!isTableName(name) && !dbe::isEngineFile(name.toStdString())) continue;
      utility::ShowErrorBox(QString::fromUtf8(kTableInFolder).arg(archive, name, QDir::toNativeSeparators(m.to.folder)));
      return StepResult::Failed;
    }
    utility::ShowErrorBox(QString::fromUtf8(kIntoDataFolder).arg(archive, QDir::toNativeSeparators(m.to.folder)));
    return StepResult::Failed;
  }
  QMap<QString, bool> answers;   // folders outside this installation: the user's word
  std::vector<Move> taken;
  for (const Move& m : moves) {
    if (m.to.ask) {
      const QString key = cleanFolder(m.to.folder);
      if (!answers.contains(key))
        answers[key] = ui::messageBox(QString::fromUtf8(kOutsideQuestion).arg(QDir::toNativeSeparators(m.to.folder)),
                                      QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None) == ui::IdYes;
      if (!answers[key]) continue;
    }
    taken.push_back(m);
  }
  // A run's record names what is about to move: a kill from here on is
  // finished by the next start from what is staged.
  if (ui.run) {
    QList<installset::FolderMove> recorded;
    for (const Move& m : taken) recorded.append({m.from, cleanFolder(m.to.folder)});
    QString error;
    if (!ui.run->staged(ui.runStep, recorded, &error)) {
      utility::ShowErrorBox(error);
      return StepResult::Failed;
    }
  }
  for (const Move& m : taken) {
    // The folder the rows name is the shared setup: made when missing,
    // opened once, and written only through its descriptor.
    const sys::OpenFolder folder = sys::OpenFolder::makePath(local(m.to.folder));
    if (!folder.ok()) {
      const std::string why = sys::OpenFolder::whyNotOpened(errno);
      utility::ShowErrorBox(
          QStringLiteral("Cannot create the folder %1: %2.").arg(m.to.folder, QString::fromLocal8Bit(why.c_str())));
      return StepResult::Failed;
    }
    if (inDataFolder(folder, staging.data()) && !regularFiles(*m.staged).isEmpty()) {
      utility::ShowErrorBox(QString::fromUtf8(kIntoDataFolder).arg(archive, QDir::toNativeSeparators(m.to.folder)));
      return StepResult::Failed;
    }
    if (!moveFolderContents(*m.staged, folder)) return StepResult::Failed;
  }
  // The files are in place: a record that could not say so is removed at
  // the run's end all the same.
  if (ui.run) ui.run->installed(ui.runStep, nullptr);
  return StepResult::Done;
}

StepResult BackupDataFiles(dbe::Database& db, const QString& target, bool wholeFolder, const StepUi& ui) {
  const QString dataPath = QString::fromStdString(db.physicalPath());
  return WriteDataArchive(db, common::JoinPath(target, QString::fromLatin1(kDataArchive)),
                          DataFilesToBackUp(dataPath, wholeFolder), QString(), kBackingUpData, ui);
}

StepResult BackupFormsAndLetters(dbe::Database& db, const QString& target, const StepUi& ui) {
  // With no file to archive the archive is written empty, so a later restore
  // does not bring back letters of an older backup.
  const QString archive = common::JoinPath(target, QString::fromLatin1(kFormsArchive));
  const StepResult r = WriteFolderArchive(db, archive, formsAndLetters(), kBackingUpForms, ui);
  if (r != StepResult::Nothing) return r;
  return outcome(archive::writeArchive(archive, {}), archive);
}

StepResult RestoreDataFiles(dbe::Database& db, const QString& source, const StepUi& ui) {
  const QString archive = common::JoinPath(source, QString::fromLatin1(kDataArchive));
  if (!WaitForArchive(archive, QString::fromUtf8(kDataMissing))) return StepResult::Failed;
  return RestoreDataArchive(db, archive, QString(), kRestoringData, ui);
}

StepResult RestoreFormsAndLetters(dbe::Database& db, const QString& source, const StepUi& ui) {
  const QString archive = common::JoinPath(source, QString::fromLatin1(kFormsArchive));
  if (!QFileInfo(archive).isFile()) {
    utility::ShowErrorBox(QString::fromUtf8(kFormsMissing).arg(source));
    return StepResult::Failed;
  }
  return RestoreFolderArchive(db, archive, formsAndLetters(), kRestoringForms, ui);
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
  // The data folder may be shared: listed through the folder, opened once,
  // and only its regular files taken for tables.
  QStringList names;
  const sys::OpenFolder data = sys::OpenFolder::openFollowing(local(dataPath_));
  for (const std::string& entry : data.ok() ? data.list() : std::vector<std::string>{}) {
    struct stat st {};
    const QString name = QFile::decodeName(entry.c_str());
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && data.entryStatus(entry, st) && S_ISREG(st.st_mode))
      names << name;
  }
  names.sort();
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
