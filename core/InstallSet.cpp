#include "core/InstallSet.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/OpRecord.h"
#include "platform/dbe/FolderHook.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/TestPoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace installset {
namespace {

const char* const kKind = "restore";
const char* const kStagingStem = ".obrestore";
const char* const kKeptName = ".kept";
const char* const kStepAside = "aside";
const char* const kStepIn = "in";
const char* const kFinished = "The restore of %1 that was cut short has been finished: the restored files are in place.";
const char* const kUndone = "The restore of %1 that was cut short has been undone: the files are as they were before it.";
const char* const kNotRecovered = "The restore of %1 that was cut short could not be finished or undone: %2";
const char* const kUnpackCut =
    "A restore into %1 was cut short while it unpacked the backup: the files it had unpacked have been removed.  "
    "It had changed nothing in the folder.";
const char* const kBackupCut =
    "A backup to %1 was cut short: the unfinished archive and the work files it left there have been removed.  The "
    "archives in the folder are those of the last backup that was completed.";

QString key(const char* k) { return QString::fromLatin1(k); }

// Renames one file; the reason on failure.
bool move(const QString& from, const QString& to, QString* error) {
  testpoint::reach("restore.installstep");
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  if (error)
    *error = QStringLiteral("Cannot move %1 to %2: %3.").arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
  return false;
}

bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// One file of a set as the record keeps it.
struct Entry {
  QString staged;   // name in the staged folder ("" for a file only moved aside)
  QString name;     // name in the data folder
  bool had = false; // the data folder held it before
};

QJsonObject stateOf(const QString& staging, const QString& stagedDir, const QList<Entry>& entries, const char* step) {
  QJsonArray files;
  for (const Entry& e : entries)
    files.append(QJsonObject{{key("staged"), e.staged}, {key("name"), e.name}, {key("had"), e.had}});
  return QJsonObject{{key("staging"), staging}, {key("stagedDir"), stagedDir}, {key("files"), files},
                     {key("step"), QString::fromLatin1(step)}};
}

QList<Entry> entriesOf(const QJsonObject& state) {
  QList<Entry> out;
  for (const QJsonValue& v : state.value(key("files")).toArray()) {
    const QJsonObject o = v.toObject();
    out.append({o.value(key("staged")).toString(), o.value(key("name")).toString(), o.value(key("had")).toBool()});
  }
  return out;
}

// A name of the record used as a file name: a plain name, nothing else.
bool plainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..");
}

// A staging folder of the record: inside the data folder, named as ours.
bool ownStaging(const QString& dataFolder, const QString& staging) {
  const QFileInfo info(staging);
  return QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(dataFolder).canonicalFilePath() &&
         info.fileName().startsWith(QLatin1String(kStagingStem));
}

// Puts the kept files back (the staged ones that were moved in go back to
// the staging folder first).
bool undo(const QString& dataFolder, const QString& kept, const QString& stagedDir, const QList<Entry>& entries,
          QString* error) {
  bool ok = true;
  for (const Entry& e : entries) {
    const QString here = common::JoinPath(dataFolder, e.name);
    const QString aside = common::JoinPath(kept, e.name);
    if (exists(aside)) {
      ok = move(aside, here, error) && ok;
    } else if (!e.had && !e.staged.isEmpty() && exists(here) && !exists(common::JoinPath(stagedDir, e.staged))) {
      ok = move(here, common::JoinPath(stagedDir, e.staged), error) && ok;
    }
  }
  oprecord::syncFolder(dataFolder);
  return ok;
}

// Moves the staged files that are not in yet into the data folder.
bool finish(const QString& dataFolder, const QString& stagedDir, const QList<Entry>& entries, QString* error) {
  bool ok = true;
  for (const Entry& e : entries) {
    if (e.staged.isEmpty()) continue;
    const QString staged = common::JoinPath(stagedDir, e.staged);
    if (exists(staged)) ok = move(staged, common::JoinPath(dataFolder, e.name), error) && ok;
  }
  oprecord::syncFolder(dataFolder);
  return ok;
}

bool processRunning(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

QString OwnedName(const char* stem) { return QStringLiteral("%1-%2").arg(QString::fromLatin1(stem)).arg(::getpid()); }

QString MakeStagingFolder(const QString& dataFolder, QString* error) {
  QByteArray tmpl = QFile::encodeName(common::JoinPath(dataFolder, OwnedName(kStagingStem) + QStringLiteral("-XXXXXX")));
  if (::mkdtemp(tmpl.data()) == nullptr) {
    if (error)
      *error = QStringLiteral("Cannot make a work folder in %1: %2.")
                   .arg(dataFolder, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
  }
  return QFile::decodeName(tmpl);
}

bool Install(const QString& dataFolder, const QString& staging, const QString& stagedDir, const QStringList& names,
             QString* error) {
  // Which files go aside: those of the same names, and the journal a
  // stopped writer left beside a table (it belongs to the old file).
  QList<Entry> entries;
  for (const QString& staged : names) {
    const QString found = common::FindFileIgnoringCase(dataFolder, staged);
    const QString name = found.isEmpty() ? staged : QFileInfo(found).fileName();
    entries.append({staged, name, !found.isEmpty()});
    const QString journal = common::JoinPath(dataFolder, name + QStringLiteral("-journal"));
    if (exists(journal)) entries.append({QString(), QFileInfo(journal).fileName(), true});
  }
  const QString kept = common::JoinPath(staging, QString::fromLatin1(kKeptName));
  if (!QDir().mkdir(kept)) {
    if (error) *error = QStringLiteral("Cannot make the folder %1.").arg(kept);
    return false;
  }
  oprecord::Record record;
  if (!oprecord::begin(dataFolder, QString::fromLatin1(kKind), stateOf(staging, stagedDir, entries, kStepAside), &record,
                       error))
    return false;

  bool ok = true;
  for (const Entry& e : entries) {
    if (e.had && !(ok = move(common::JoinPath(dataFolder, e.name), common::JoinPath(kept, e.name), error))) break;
  }
  if (ok) {
    oprecord::syncFolder(kept);
    oprecord::syncFolder(dataFolder);
    record.state = stateOf(staging, stagedDir, entries, kStepIn);
    ok = oprecord::update(record, error);
  }
  if (ok) {
    for (const Entry& e : entries) {
      if (!e.staged.isEmpty() &&
          !(ok = move(common::JoinPath(stagedDir, e.staged), common::JoinPath(dataFolder, e.name), error)))
        break;
    }
    oprecord::syncFolder(dataFolder);
  }
  if (!ok) {
    // The old set goes back; the record stays when that fails too, so the
    // next start tries again.
    if (!undo(dataFolder, kept, stagedDir, entries, nullptr)) return false;
  }
  QDir(staging).removeRecursively();
  oprecord::finish(record);
  return ok;
}

QStringList RecoverFolder(const QString& dataFolder) {
  QStringList lines;
  if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir()) return lines;
  {
    oprecord::FolderLock lock(dataFolder);
    for (const oprecord::Record& r : oprecord::orphaned(dataFolder, QString::fromLatin1(kKind))) {
      const QString staging = r.state.value(key("staging")).toString();
      const QString stagedDir = r.state.value(key("stagedDir")).toString();
      const QList<Entry> entries = entriesOf(r.state);
      bool sane = r.readable && ownStaging(dataFolder, staging) &&
                  (stagedDir == staging || QFileInfo(stagedDir).absolutePath() == staging);
      for (const Entry& e : entries) sane = sane && plainName(e.name) && (e.staged.isEmpty() || plainName(e.staged));
      const QString where = QDir::toNativeSeparators(dataFolder);
      if (!sane) {
        // Not a record this program wrote: nothing of it is acted on.
        lines << QString::fromUtf8(kNotRecovered).arg(where, QStringLiteral("its record cannot be read."));
        continue;
      }
      QString error;
      const bool forward = r.state.value(key("step")).toString() == QLatin1String(kStepIn);
      const bool done = forward ? finish(dataFolder, stagedDir, entries, &error)
                                : undo(dataFolder, common::JoinPath(staging, QString::fromLatin1(kKeptName)), stagedDir,
                                       entries, &error);
      if (!done) {
        lines << QString::fromUtf8(kNotRecovered).arg(where, error);
        continue;
      }
      QDir(staging).removeRecursively();
      oprecord::finish(r);
      lines << QString::fromUtf8(forward ? kFinished : kUndone).arg(where);
    }
  }
  lines << DescribeLeftovers(dataFolder, RemoveStaleLeftovers(dataFolder));
  return lines;
}

QStringList RemoveStaleLeftovers(const QString& folder) {
  // Work folders ".obrestore-<pid>-XXXXXX" and ".obbackup-<pid>-XXXXXX";
  // partly written archives ".NAME.zip.part-<pid>" and libzip's own
  // ".NAME.zip.part-<pid>.XXXXXX" beside them.
  static const QRegularExpression work(QStringLiteral("^\\.ob(?:restore|backup)-(\\d+)-[A-Za-z0-9]{6}$"));
  static const QRegularExpression part(QStringLiteral("^\\.[^/]+\\.zip\\.part-(\\d+)(?:\\.[A-Za-z0-9]+)?$"));
  QStringList removed;
  const QDir dir(folder);
  // Records still pending name staging folders their finish or undo needs.
  QStringList keep;
  for (const oprecord::Record& r : oprecord::pending(folder, QString::fromLatin1(kKind)))
    keep << QFileInfo(r.state.value(key("staging")).toString()).fileName();
  for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString name = info.fileName();
    // Only what this user's runs make: a real folder or a regular file of
    // this user, never a link (the folder may be shared with others).
    if (info.isSymLink() || info.ownerId() != ::geteuid()) continue;
    QRegularExpressionMatch m = work.match(name);
    const bool isWork = m.hasMatch() && info.isDir();
    if (!isWork) m = part.match(name);
    if (!m.hasMatch() || (!isWork && !info.isFile()) || keep.contains(name)) continue;
    const qint64 pid = m.captured(1).toLongLong();
    if (pid == ::getpid() || processRunning(pid)) continue;
    const bool gone = isWork ? QDir(info.filePath()).removeRecursively() : QFile::remove(info.filePath());
    if (gone) removed << name;
  }
  return removed;
}

QStringList DescribeLeftovers(const QString& folder, const QStringList& removed) {
  bool unpacked = false, written = false;
  for (const QString& name : removed) (name.startsWith(QLatin1String(kStagingStem)) ? unpacked : written) = true;
  QStringList lines;
  const QString where = QDir::toNativeSeparators(folder);
  if (unpacked) lines << QString::fromUtf8(kUnpackCut).arg(where);
  if (written) lines << QString::fromUtf8(kBackupCut).arg(where);
  return lines;
}

void ArmRecovery(bool quiet) {
  const auto recover = [quiet](const QString& folder) {
    const QStringList lines = RecoverFolder(folder);
    for (const QString& line : lines) {
      std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
      if (!quiet) ui::messageBox(line, QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None);
    }
  };
  dbe::setFolderHook(
      [recover](const std::string& folder) { recover(QString::fromStdString(folder)); });
  // The alias's folder at once: the start-up checks look at its files
  // before they open a table.
  recover(common::AliasPath(QString::fromLatin1(globals::kAlias)));
}

}  // namespace installset
