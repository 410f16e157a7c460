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
#include "platform/sys/Paths.h"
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
#include <QTemporaryDir>

#include <unistd.h>

#include <cerrno>
#include <future>
#include <map>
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
const char* const kNoRoom = "There is not enough free space to restore the backup file %1: it needs %2 of free "
                            "space, and %3 is free.  Nothing was restored from it.";
const char* const kUnusable = "The backup file %1 cannot be restored: its member \"%2\" is not a usable table.  %3  "
                              "Nothing was restored from it.";
const char* const kTableInFolder =
    "The backup file %1 holds the table file %2 for the folder %3, which is the data folder: tables are restored "
    "only with the data.  Nothing was restored from it.";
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

QString cleanFolder(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

// The path of `folder` below `base` ("" for base itself); null when outside.
QString below(const QString& folder, const QString& base) {
  if (base.isEmpty()) return QString();
  const QString f = cleanFolder(folder), b = cleanFolder(base);
  if (f == b) return QStringLiteral("");
  if (f.startsWith(b + QLatin1Char('/'))) return f.mid(b.size() + 1);
  return QString();
}

// A template for a private work folder beside an archive, named for this process.
QString workFolderBeside(const QString& archive) {
  return common::JoinPath(QFileInfo(archive).absolutePath(),
                          installset::OwnedName(kSnapshotStem) + QStringLiteral("-XXXXXX"));
}

// Writes the installation member's file into `folder`; its path.
QString writeInstallation(const QString& folder, const QString& dataPath, QString& error) {
  const Installation here = ThisInstallation(dataPath);
  const QString path = common::JoinPath(folder, QString::fromLatin1(kInstallationMember));
  QFile f(path);
  const QByteArray text = ("program=" + here.program + "\ndata=" + here.data + "\n").toUtf8();
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size() || !f.flush()) {
    error = QStringLiteral("Cannot write %1.").arg(path);
    return QString();
  }
  return path;
}

// The installation an extracted archive names (unknown for older archives).
Installation readInstallation(const QString& staging) {
  Installation out;
  QFile f(common::JoinPath(staging, QString::fromLatin1(kInstallationMember)));
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QString& line : QString::fromUtf8(f.read(1 << 16)).split(QLatin1Char('\n'))) {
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
  const QStringList names = QDir(dataPath).entryList(QDir::Files, QDir::Name);
  for (const QString& name : names) {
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
  bool known = !below(goes, here.data).isNull();
  for (const QString& mine : own) known = known || !below(goes, mine).isNull();
  return {goes, !known};
}

std::vector<archive::Item> FolderItems(const std::vector<LogicalDatabase>& databases,
                                       const std::vector<FolderKind>& kinds) {
  std::vector<archive::Item> items;
  std::vector<QSet<QString>> taken(kinds.size());
  for (const LogicalDatabase& row : databases) {
    if (row.name.contains(QLatin1Char('/')) || !archive::isSafeMemberName(row.name)) continue;
    for (size_t k = 0; k < kinds.size(); ++k) {
      const QString& folder = kinds[k].folderOf(row);
      if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
      const QString key = QFileInfo(folder).canonicalFilePath().toLower();
      if (kinds[k].sharedOnce && taken[k].contains(key)) continue;
      taken[k].insert(key);
      const QStringList names = QDir(folder).entryList(kinds[k].patterns, QDir::Files, QDir::Name);
      for (const QString& name : names) {
        items.push_back({common::JoinPath(folder, name),
                         QString::fromLatin1(kinds[k].member) + QLatin1Char('/') + row.name + QLatin1Char('/') + name});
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
    if (parts.size() != 3) return false;
    for (const QString& pattern : kind.patterns)
      if (MatchesPattern(parts[2], pattern)) return true;
    return false;
  }
  return false;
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
// A staging folder inside the data folder, removed with the object unless
// an install has taken it over.
class Staging {
 public:
  explicit Staging(const QString& dataPath) : path_(installset::MakeStagingFolder(dataPath, &error_)) {}
  ~Staging() {
    // An install whose old files could not be put back leaves them in the
    // kept folder for the next start: then the folder stays.
    if (!path_.isEmpty() && QFileInfo::exists(path_) && !QFileInfo::exists(path_ + QStringLiteral("/.kept")))
      QDir(path_).removeRecursively();
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const QString& path() const { return path_; }
  const QString& error() const { return error_; }

 private:
  QString error_;
  QString path_;
};

// Extracts an archive into the staging folder.
StepResult stage(const Staging& staging, const QString& archive, const StepUi& ui,
                 const std::function<bool(const QString&)>& accept) {
  if (staging.path().isEmpty()) return outcome({archive::Status::Failed, staging.error()}, archive);
  return outcome(archive::extractAll(archive, staging.path(), ui.progress, accept), archive);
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

StepResult WriteDataArchive(dbe::Database& db, const QString& archive, const QStringList& names,
                            const QString& prefix, const char* caption, const StepUi& ui) {
  Shown shown(ui, caption);
  const QString dataPath = QString::fromStdString(db.physicalPath());
  // Tables go in as snapshots, made beside the archive and dropped afterwards.
  QTemporaryDir snapshots(workFolderBeside(archive));
  if (!snapshots.isValid()) return outcome({archive::Status::WriteError, snapshots.errorString()}, archive);
  std::vector<archive::Item> items;
  QString error;
  const QString installation = writeInstallation(snapshots.path(), dataPath, error);
  if (installation.isEmpty()) return outcome({archive::Status::Failed, error}, archive);
  items.push_back({installation, QString::fromLatin1(kInstallationMember)});
  for (const QString& name : names) {
    if (ui.progress.minor && !ui.progress.minor(name, 0)) return StepResult::Aborted;
    if (!isTableName(name)) {
      items.push_back({common::JoinPath(dataPath, name), prefix + name});
      continue;
    }
    const QString copy = common::JoinPath(snapshots.path(), name);
    try {
      db.snapshotTable(name.toStdString(), copy.toStdString());
    } catch (const std::exception& e) {
      utility::ShowErrorBox(QString::fromUtf8(e.what()));
      return StepResult::Failed;
    }
    items.push_back({copy, prefix + name});
  }
  return outcome(archive::writeArchive(archive, items, ui.progress), archive);
}

StepResult WriteFolderArchive(dbe::Database& db, const QString& archive, const std::vector<FolderKind>& kinds,
                              const char* caption, const StepUi& ui) {
  std::vector<LogicalDatabase> databases;
  if (!readDatabases(db, databases)) return StepResult::Failed;
  if (ui::abortRequested()) return StepResult::Aborted;
  std::vector<archive::Item> items = FolderItems(databases, kinds);
  if (items.empty()) return StepResult::Nothing;
  Shown shown(ui, caption);
  QTemporaryDir work(workFolderBeside(archive));
  QString error;
  const QString installation =
      work.isValid() ? writeInstallation(work.path(), QString::fromStdString(db.physicalPath()), error) : QString();
  if (installation.isEmpty()) return outcome({archive::Status::WriteError, error.isEmpty() ? work.errorString() : error}, archive);
  items.insert(items.begin(), {installation, QString::fromLatin1(kInstallationMember)});
  return outcome(archive::writeArchive(archive, items, ui.progress), archive);
}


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

  // Every staged table is checked before anything of the data folder changes.
  const QString stagedFolder = common::JoinPath(staging.path(), prefix);
  QStringList names = QDir(stagedFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  names.removeAll(QString::fromLatin1(kInstallationMember));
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
  // Rows of another installation name its folders: those inside its program
  // or data folder become this installation's.
  const Installation from = readInstallation(staging.path());
  const Installation here = ThisInstallation(dataPath);
  if (from.known() && !(from == here) && names.contains(QString::fromLatin1(tables::kDatabase), Qt::CaseInsensitive)) {
    try {
      auto rows = dbe::Session::instance().databaseAt(stagedFolder.toStdString()).table(tables::kDatabase);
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
  QString error;
  if (!installset::Install(dataPath, staging.path(), stagedFolder, names, &error)) {
    utility::ShowErrorBox(error);
    return StepResult::Failed;
  }
  return StepResult::Done;
}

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
  const Installation from = readInstallation(staging.path());
  const Installation here = ThisInstallation(dataPath);
  // Which staged folder goes where, all known before anything moves.
  std::vector<std::pair<QString, Destination>> moves;
  for (const LogicalDatabase& row : databases) {
    if (row.name.isEmpty() || row.name.contains(QLatin1Char('/'))) continue;
    for (const FolderKind& kind : kinds) {
      if (kind.folderOf(row).isEmpty()) continue;
      const QString staged =
          common::FindFileIgnoringCase(common::JoinPath(staging.path(), QString::fromLatin1(kind.member)), row.name);
      if (staged.isEmpty() || !QFileInfo(staged).isDir()) continue;
      moves.emplace_back(staged, RestoreDestination(kind.folderOf(row), from, here, own));
    }
  }
  // A form or letter folder that is the data folder itself: its tables come
  // back only through the data restore, which checks them.
  const QString dataFolder = QFileInfo(dataPath).canonicalFilePath();
  for (const auto& [staged, d] : moves) {
    if (QFileInfo(d.folder).canonicalFilePath() != dataFolder) continue;
    for (const QString& name : QDir(staged).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
      if (!isTableName(name) && !dbe::isEngineFile(name.toStdString())) continue;
      utility::ShowErrorBox(QString::fromUtf8(kTableInFolder).arg(archive, name, QDir::toNativeSeparators(d.folder)));
      return StepResult::Failed;
    }
  }
  QMap<QString, bool> answers;   // folders outside this installation: the user's word
  for (const auto& [staged, d] : moves) {
    if (d.ask) {
      const QString key = cleanFolder(d.folder);
      if (!answers.contains(key))
        answers[key] = ui::messageBox(QString::fromUtf8(kOutsideQuestion).arg(QDir::toNativeSeparators(d.folder)),
                                      QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None) == ui::IdYes;
      if (!answers[key]) continue;
    }
    if (!moveFolderContents(staged, d.folder)) return StepResult::Failed;
  }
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
