#include "core/InstallSet.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "platform/dbe/FolderHook.h"
#include "platform/dbe/foreign/ForeignIo.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
const char* const kRunCut = "A restore into %1 was cut short: %2.  To finish it, restore from the backup in %3 "
                           "again with only %4 ticked.";
const char* const kWhatIn = "%1 are those of the backup of %2";
const char* const kWhatInUndated = "%1 are those of the backup";
const char* const kWhatNotIn = "%1 were not restored";
const char* const kWhatPartly = "%1 were not all restored (%2)";
// The run's state keys and its steps' states.
const char* const kRun = "run";
const char* const kPending = "pending";     // not begun (or ended without changing anything)
const char* const kUnpacking = "unpacking"; // its staging folder is being filled
const char* const kStaged = "staged";       // staged and checked, its moves about to be made
const char* const kInPlace = "in";          // its files are in place
// A record whose work is done: what its recovery said, kept until it has
// been shown, and the staging folders still to remove.
const char* const kTold = "told";
const char* const kRemove = "remove";
const char* const kUnpackCut =
    "A restore into %1 was cut short while it unpacked the backup: the files it had unpacked have been removed.  "
    "It had changed nothing in the folder.";
const char* const kBackupCut =
    "A backup to %1 was cut short: the unfinished archive and the work files it left there have been removed.  %2";
// What the archives in the folder are after it, when the caller does not
// name them: always true, as an archive is put in place only when whole.
const char* const kArchivesAsLeft =
    "Each archive in the folder is the one the backup that was cut short finished, or else that of an earlier "
    "backup.";
const char* const kArchiveBeingWritten = "%1 is still that of an earlier backup (written %2): the backup that was cut "
                                         "short was writing it.";
const char* const kArchiveNotWritten = "%1 was not written: the backup that was cut short was writing it.";
const char* const kArchiveWritten = "%1 was written %2.";
const char* const kBackUpAgain = "Back up again to have every archive of one backup.";

QString key(const char* k) { return QString::fromLatin1(k); }
QByteArray local(const QString& s) { return QFile::encodeName(s); }
QString why(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The folders of one install, opened once and without following a link at
// the staging side: every move is made relative to them, so a folder
// swapped for a link after it was checked is never walked through.
struct Folders {
  sys::OpenFolder data, staged, kept;       // the data folder holds the staging folder
  QString dataPath, stagedPath, keptPath;   // for messages
  std::string stagingName;                  // the staging folder's name in the data folder
  // Removes the staging folder with everything in it, walking down from the
  // data folder opened before: only while it is a private folder of this
  // user's, never through a link swapped in.
  bool removeStaging() const { return data.removeWorkFolder(stagingName); }
};

std::string plain(const QString& name) { return local(name).toStdString(); }

// A folder directly inside `parent`, reached without following a link, a
// real folder owned by this user; not ok(), with the reason, otherwise.
sys::OpenFolder openOwnFolder(const sys::OpenFolder& parent, const QString& name, const QString& shown,
                              QString* error) {
  sys::OpenFolder folder = parent.child(plain(name));
  if (!folder.ok()) {
    const int err = errno;
    if (error) *error = err == ELOOP || err == ENOTDIR ? QStringLiteral("%1 is not a folder (a link or a file)").arg(shown)
                                                       : QStringLiteral("%1 cannot be opened (%2)").arg(shown, why(err));
    return {};
  }
  if (!folder.isMine()) {
    if (error) *error = QStringLiteral("%1 belongs to another user").arg(shown);
    return {};
  }
  return folder;
}

// Renames one entry between two open folders; the reason on failure. With
// `regular` only a regular file is moved.
bool move(const sys::OpenFolder& fromDir, const QString& fromShown, const sys::OpenFolder& toDir, const QString& toShown,
          const QString& fromName, const QString& toName, QString* error, bool regular = false) {
  const QString from = common::JoinPath(fromShown, fromName), to = common::JoinPath(toShown, toName);
  struct stat st {};
  if (regular && (!fromDir.entryStatus(plain(fromName), st) || !S_ISREG(st.st_mode))) {
    if (error) *error = QStringLiteral("Cannot move %1 to %2: it is not a regular file.").arg(from, to);
    return false;
  }
  testpoint::reach("restore.installstep");
  if (fromDir.rename(plain(fromName), toDir, plain(toName))) return true;
  if (error) *error = QStringLiteral("Cannot move %1 to %2: %3.").arg(from, to, why(errno));
  return false;
}

bool exists(const sys::OpenFolder& dir, const QString& name) { return dir.exists(plain(name)); }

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

QStringList stringsOf(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) out << e.toString();
  return out;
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

// The name of a staging folder as MakeStagingFolder makes it.
const QRegularExpression& stagingName() {
  static const QRegularExpression re(QStringLiteral("^\\.obrestore-\\d+-[A-Za-z0-9]{6}$"));
  return re;
}

// Opens the folders a record (or a running install) names: the staging
// folder directly in the data folder and named as ours, the staged folder
// (the staging folder or a folder directly in it), the kept folder in it;
// each a real folder of this user's. With `makeKept` the kept folder is
// made (0700) in the staging folder first. False with the reason.
bool openFolders(const QString& dataFolder, const QString& staging, const QString& stagedDir, Folders& f,
                 QString* error, bool makeKept = false) {
  const QFileInfo info(staging);
  if (QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(dataFolder).canonicalFilePath() ||
      !stagingName().match(info.fileName()).hasMatch()) {
    if (error) *error = QStringLiteral("%1 is not a work folder of a restore in %2").arg(staging, dataFolder);
    return false;
  }
  // The staged folder: the staging folder itself or a folder in it (the
  // archive's own folder of data files), each step a plain name.
  const QString base = QDir::cleanPath(staging), inner = QDir::cleanPath(stagedDir);
  const QStringList steps = inner == base ? QStringList()
                            : inner.startsWith(base + QLatin1Char('/')) ? inner.mid(base.size() + 1).split(QLatin1Char('/'))
                                                                         : QStringList{QString()};
  for (const QString& step : steps) {
    if (!plainName(step)) {
      if (error) *error = QStringLiteral("%1 is not inside %2").arg(stagedDir, staging);
      return false;
    }
  }
  f.dataPath = dataFolder;
  f.stagedPath = stagedDir;
  f.keptPath = common::JoinPath(staging, QString::fromLatin1(kKeptName));
  f.data = sys::OpenFolder::openFollowing(local(dataFolder).toStdString());
  f.stagingName = plain(info.fileName());
  if (!f.data.ok()) {
    if (error)
      *error = QStringLiteral("%1 cannot be opened (%2)")
                   .arg(dataFolder, QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(errno)));
    return false;
  }
  const sys::OpenFolder stagingDir = openOwnFolder(f.data, info.fileName(), staging, error);
  if (!stagingDir.ok()) return false;
  if (makeKept && !stagingDir.makeFolder(kKeptName, 0700).ok()) {
    if (error) *error = QStringLiteral("the folder %1 cannot be made (%2)").arg(f.keptPath, why(errno));
    return false;
  }
  f.staged = stagingDir.duplicate();
  QString reached = base;
  for (const QString& step : steps) {
    reached = common::JoinPath(reached, step);
    f.staged = openOwnFolder(f.staged, step, reached, error);
    if (!f.staged.ok()) break;
  }
  if (f.staged.ok()) {
    QString keptError;
    f.kept = openOwnFolder(stagingDir, QString::fromLatin1(kKeptName), f.keptPath, &keptError);
    // A kept folder that is missing held nothing; one of another kind is refused.
    if (!f.kept.ok() && exists(stagingDir, QString::fromLatin1(kKeptName))) {
      f.staged = sys::OpenFolder();
      if (error) *error = keptError;
    }
  }
  return f.staged.ok();
}

// Puts the kept files back (the staged ones that were moved in go back to
// the staging folder first).
bool undo(const Folders& f, const QList<Entry>& entries, QString* error) {
  bool ok = true;
  for (const Entry& e : entries) {
    if (exists(f.kept, e.name)) {
      ok = move(f.kept, f.keptPath, f.data, f.dataPath, e.name, e.name, error) && ok;
    } else if (!e.had && !e.staged.isEmpty() && exists(f.data, e.name) && !exists(f.staged, e.staged)) {
      ok = move(f.data, f.dataPath, f.staged, f.stagedPath, e.name, e.staged, error, true) && ok;
    }
  }
  f.data.sync();
  return ok;
}

// Moves the staged files that are not in yet into the data folder.
bool finish(const Folders& f, const QList<Entry>& entries, QString* error) {
  bool ok = true;
  for (const Entry& e : entries) {
    if (e.staged.isEmpty()) continue;
    if (exists(f.staged, e.staged)) ok = move(f.staged, f.stagedPath, f.data, f.dataPath, e.staged, e.name, error, true) && ok;
  }
  f.data.sync();
  return ok;
}

}  // namespace

QString OwnedName(const char* stem) { return QStringLiteral("%1-%2").arg(QString::fromLatin1(stem)).arg(::getpid()); }

sys::OpenFolder MakeStagingFolder(const sys::OpenFolder& dataFolder, QString* name, int* mark, QString* error) {
  std::string made;
  sys::OpenFolder staging = dataFolder.makeWorkFolder(local(OwnedName(kStagingStem)).toStdString() + "-", &made);
  const int inUse = staging.ok() ? staging.markInUse() : -1;
  if (inUse < 0) {
    const int err = errno;
    if (staging.ok()) dataFolder.removeWorkFolder(made);
    if (error)
      *error = QStringLiteral("Cannot make a work folder in %1: %2.")
                   .arg(QFile::decodeName(dataFolder.path().c_str()), QString::fromLocal8Bit(std::strerror(err)));
    errno = err;
    return {};
  }
  *name = QFile::decodeName(made.c_str());
  *mark = inUse;
  return staging;
}

// ---- a restore run's record ----------------------------------------------------

namespace {

QJsonObject withInstall(QJsonObject state, const QJsonObject& install) {
  for (auto it = install.begin(); it != install.end(); ++it) state.insert(it.key(), it.value());
  return state;
}

QJsonArray stepsOf(const QJsonObject& run) { return run.value(key("steps")).toArray(); }

}  // namespace

bool RestoreRun::begin(const QString& dataFolder, const QString& source, const QList<Step>& steps, QString* error) {
  QJsonArray list;
  for (const Step& step : steps)
    list.append(QJsonObject{{key("what"), step.what}, {key("box"), step.box}, {key("state"), key(kPending)}});
  run_ = QJsonObject{{key("source"), source}, {key("steps"), list}};
  active_ = oprecord::begin(dataFolder, QString::fromLatin1(kKind), state(), &record_, error);
  return active_;
}

QJsonObject RestoreRun::state() const { return QJsonObject{{key(kRun), run_}}; }

bool RestoreRun::setStep(int step, const QJsonObject& changes, QString* error) {
  if (!active_) return true;
  QJsonArray steps = stepsOf(run_);
  if (step < 0 || step >= steps.size()) return true;
  QJsonObject o = steps[step].toObject();
  for (auto it = changes.begin(); it != changes.end(); ++it) o.insert(it.key(), it.value());
  steps[step] = o;
  run_.insert(key("steps"), steps);
  record_.state = state();
  return oprecord::update(record_, error);
}

bool RestoreRun::unpacking(int step, const QString& stagingName, const QDateTime& backupTime, QString* error) {
  return setStep(step,
                 {{key("state"), key(kUnpacking)},
                  {key("staging"), stagingName},
                  {key("date"), backupTime.toString(Qt::ISODate)}},
                 error);
}

bool RestoreRun::staged(int step, const QList<FolderMove>& moves, QString* error) {
  QJsonArray list;
  for (const FolderMove& m : moves) list.append(QJsonObject{{key("from"), m.from}, {key("to"), m.to}});
  return setStep(step, {{key("state"), key(kStaged)}, {key("moves"), list}}, error);
}

bool RestoreRun::installed(int step, QString* error) { return setStep(step, {{key("state"), key(kInPlace)}}, error); }

QJsonObject RestoreRun::installEnded(const QString& stagingName, bool in) {
  QJsonArray steps = stepsOf(run_);
  for (int i = 0; in && i < steps.size(); ++i) {
    QJsonObject o = steps[i].toObject();
    if (o.value(key("staging")).toString() != stagingName) continue;
    o.insert(key("state"), key(kInPlace));
    steps[i] = o;
  }
  run_.insert(key("steps"), steps);
  return state();
}

void RestoreRun::finish() {
  if (!active_) return;
  active_ = false;
  // An install of the tables that could not be undone left its part for
  // the next start.
  if (!record_.state.contains(key("files"))) oprecord::finish(record_);
}

bool Install(const QString& dataFolder, const QString& staging, const QString& stagedDir, const QStringList& names,
             QString* error, RestoreRun* run) {
  if (run && !run->active()) run = nullptr;
  // Which files go aside: those of the same names, and the journal a
  // stopped writer left beside a table (it belongs to the old file).
  QList<Entry> entries;
  for (const QString& staged : names) {
    const QString found = common::FindFileIgnoringCase(dataFolder, staged);
    const QString name = found.isEmpty() ? staged : QFileInfo(found).fileName();
    entries.append({staged, name, !found.isEmpty()});
    const QString journal = common::JoinPath(dataFolder, name + QStringLiteral("-journal"));
    if (QFileInfo(journal).exists() || QFileInfo(journal).isSymLink())
      entries.append({QString(), QFileInfo(journal).fileName(), true});
  }
  Folders f;
  QString why;
  if (!openFolders(dataFolder, staging, stagedDir, f, &why, true)) {
    if (error) *error = QStringLiteral("Cannot install the restored files: %1.").arg(why);
    return false;
  }
  // A run's install writes its steps into the run's record; one alone has
  // a record of its own.
  oprecord::Record own;
  oprecord::Record& record = run ? run->record() : own;
  const QJsonObject base = run ? run->state() : QJsonObject();
  if (run) {
    record.state = withInstall(base, stateOf(staging, stagedDir, entries, kStepAside));
    if (!oprecord::update(record, error)) {
      record.state = base;
      return false;
    }
  } else if (!oprecord::begin(dataFolder, QString::fromLatin1(kKind), stateOf(staging, stagedDir, entries, kStepAside),
                              &record, error)) {
    return false;
  }

  bool ok = true;
  for (const Entry& e : entries) {
    if (e.had && !(ok = move(f.data, f.dataPath, f.kept, f.keptPath, e.name, e.name, error))) break;
  }
  if (ok) {
    f.kept.sync();
    f.data.sync();
    record.state = withInstall(base, stateOf(staging, stagedDir, entries, kStepIn));
    ok = oprecord::update(record, error);
  }
  if (ok) {
    for (const Entry& e : entries) {
      if (!e.staged.isEmpty() && !(ok = move(f.staged, f.stagedPath, f.data, f.dataPath, e.staged, e.name, error, true)))
        break;
    }
    f.data.sync();
  }
  if (!ok) {
    // The old set goes back; the record stays when that fails too, so the
    // next start tries again.
    if (!undo(f, entries, nullptr)) return false;
  }
  if (run) {
    // The run's record says what is in place before the staging folder
    // goes: a kill in between leaves a folder the record names, which the
    // next start removes saying what the run had done.
    record.state = run->installEnded(QFileInfo(staging).fileName(), ok);
    if (!oprecord::update(record, nullptr)) {
      // Not said: the install's part stays in the record with the staging
      // folder it names, for the next start to finish (nothing is left to
      // move) and say.
      record.state = withInstall(record.state, stateOf(staging, stagedDir, entries, ok ? kStepIn : kStepAside));
      return ok;
    }
  }
  f.removeStaging();
  if (!run) oprecord::finish(record);
  return ok;
}

bool InsideFolder(const sys::OpenFolder& folder, const sys::OpenFolder& data) {
  struct stat a {}, b {};
  if (folder.status(a) && data.status(b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  const QString real = QFile::decodeName(QByteArray::fromStdString(folder.realPath()));
  const QString dataReal = QFile::decodeName(QByteArray::fromStdString(data.realPath()));
  return !real.isEmpty() && !dataReal.isEmpty() &&
         (real == dataReal || real.startsWith(dataReal.endsWith(QLatin1Char('/')) ? dataReal : dataReal + QLatin1Char('/')));
}

namespace {

std::string std8(const QString& s) { return local(s).toStdString(); }
QString shown(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// Copies the staged file `name` into `to` under a new work name, then puts
// it in place of `dest` (for a move between two file systems).
bool copyInto(const sys::OpenFolder& staged, const std::string& name, const sys::OpenFolder& to,
              const std::string& dest, bool replace, QString& error) {
  const int in = staged.openRegular(name, O_RDONLY);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) {
    error = QStringLiteral("Cannot read %1: %2.").arg(shown(staged.pathOf(name)), why(errno));
    if (in >= 0) ::close(in);
    return false;
  }
  std::string work;
  const int out =
      to.createWorkFile("." + dest + ".part-" + std::to_string(::getpid()) + ".", &work, st.st_mode & 0777);
  int err = out < 0 ? errno : 0;
  if (err == 0 && !sys::copyAll(in, out)) err = errno;
  ::close(in);
  if (out >= 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (err == 0 && (::futimens(out, times) != 0 || ::fsync(out) != 0)) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    if (err == 0 && !to.rename(work, to, dest, !replace)) err = errno;
    if (err != 0) to.removeFile(work);
  }
  if (err != 0) error = QStringLiteral("Cannot write %1: %2.").arg(shown(to.pathOf(dest)), why(err));
  return err == 0;
}

}  // namespace

bool MoveFolderFiles(const sys::OpenFolder& staged, const sys::OpenFolder& to, QString* error) {
  QStringList there;
  for (const std::string& name : to.list()) there << shown(name);
  QStringList files;
  for (const std::string& name : staged.list()) {
    struct stat st {};
    if (name[0] != '.' && staged.entryStatus(name, st) && S_ISREG(st.st_mode)) files << shown(name);
  }
  std::sort(files.begin(), files.end());
  for (const QString& name : files) {
    const QString found = common::FindIgnoringCase(there, name);
    const std::string dest = std8(found.isEmpty() ? name : found);
    struct stat st {};
    const bool had = to.entryStatus(dest, st);
    QString failed;
    if (had && S_ISDIR(st.st_mode)) {
      failed = QStringLiteral("Cannot write %1.").arg(shown(to.pathOf(dest)));
    } else {
      testpoint::reach("restore.letterfile");   // a restored file about to go into its folder
      if (!staged.rename(std8(name), to, dest, !had)) {
        if (errno == EXDEV) copyInto(staged, std8(name), to, dest, had, failed) && staged.removeFile(std8(name));
        else failed = QStringLiteral("Cannot write %1: %2.").arg(shown(to.pathOf(dest)), why(errno));
      }
    }
    if (!failed.isEmpty()) {
      if (error) *error = failed;
      return false;
    }
  }
  return true;
}

namespace {

QStringList runStagings(const QJsonObject& run) {
  QStringList out;
  for (const QJsonValue& v : stepsOf(run)) {
    const QString name = v.toObject().value(key("staging")).toString();
    if (!name.isEmpty()) out << name;
  }
  return out;
}

// Whether the run's part names only what a run makes: staging folders of
// the data folder by their own form, staged folders inside them, and
// folders to move into given as full paths.
bool runNamesOwnFolders(const QJsonObject& run) {
  for (const QJsonValue& v : stepsOf(run)) {
    const QJsonObject step = v.toObject();
    const QString staging = step.value(key("staging")).toString();
    if (!staging.isEmpty() && !stagingName().match(staging).hasMatch()) return false;
    for (const QJsonValue& m : step.value(key("moves")).toArray()) {
      const QJsonObject move = m.toObject();
      for (const QString& part : move.value(key("from")).toString().split(QLatin1Char('/')))
        if (!plainName(part)) return false;
      if (!QDir::isAbsolutePath(move.value(key("to")).toString())) return false;
    }
  }
  return true;
}

// Makes the moves a step had staged, from its staging folder in the open
// data folder; false with the reason when one cannot be made.
bool finishMoves(const sys::OpenFolder& data, const QString& dataPath, const QJsonObject& step, QString* error) {
  const QString stagingName = step.value(key("staging")).toString();
  const QString stagingPath = common::JoinPath(dataPath, stagingName);
  const sys::OpenFolder staging = openOwnFolder(data, stagingName, stagingPath, error);
  if (!staging.ok()) return false;
  for (const QJsonValue& v : step.value(key("moves")).toArray()) {
    const QJsonObject m = v.toObject();
    const QString to = m.value(key("to")).toString();
    sys::OpenFolder staged = staging.duplicate();
    QString reached = stagingPath;
    for (const QString& part : m.value(key("from")).toString().split(QLatin1Char('/'))) {
      reached = common::JoinPath(reached, part);
      staged = openOwnFolder(staged, part, reached, error);
      if (!staged.ok()) return false;
    }
    // The folder the rows name, opened as the run opened it.
    const sys::OpenFolder dest = sys::OpenFolder::makePath(std8(to));
    if (!dest.ok()) {
      if (error)
        *error = QStringLiteral("the folder %1 cannot be made or opened: %2")
                     .arg(to, QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(errno)));
      return false;
    }
    if (InsideFolder(dest, data)) {
      if (error) *error = QStringLiteral("the folder %1 lies in the data folder").arg(to);
      return false;
    }
    QString failed;
    if (!MoveFolderFiles(staged, dest, &failed)) {
      if (error) *error = failed.endsWith(QLatin1Char('.')) ? failed.chopped(1) : failed;
      return false;
    }
  }
  return true;
}

// A time as dates and times are shown.
QString timeText(const QDateTime& when) {
  return when.date().toString(utility::ShortDateFormat()) + QLatin1Char(' ') +
         when.time().toString(utility::LongTimeFormat());
}

// What the next start does with a restore run's part of a record, the
// install of its tables (from the staging folder `installStaging`, when the
// record held one) finished (`forward`) or undone already: makes the moves
// of a step that had staged its files, from the open data folder `data`, and
// gives the line that says what is in place and what to do. The staging
// folders the run named stay for the caller to remove once that line is
// kept.
QString finishRun(const sys::OpenFolder& data, const QString& dataFolder, const QJsonObject& run,
                  const QString& installStaging, bool forward) {
  const QString where = QDir::toNativeSeparators(dataFolder);
  QStringList said, boxes;
  bool anyIn = false, partly = false;
  for (const QJsonValue& v : stepsOf(run)) {
    const QJsonObject step = v.toObject();
    QString state = step.value(key("state")).toString();
    const QString staging = step.value(key("staging")).toString();
    const QString what = step.value(key("what")).toString();
    if (!installStaging.isEmpty() && staging == installStaging && state != QLatin1String(kInPlace))
      state = QString::fromLatin1(forward ? kInPlace : kPending);
    QString reason;
    bool cut = false;
    if (state == QLatin1String(kStaged)) {
      if (data.ok() && finishMoves(data, dataFolder, step, &reason)) state = QString::fromLatin1(kInPlace);
      else cut = partly = true;
      if (reason.isEmpty()) reason = QStringLiteral("the data folder cannot be opened");
    }
    if (state == QLatin1String(kInPlace)) {
      anyIn = true;
      const QDateTime date = QDateTime::fromString(step.value(key("date")).toString(), Qt::ISODate);
      said << (date.isValid() ? QString::fromUtf8(kWhatIn).arg(what, timeText(date))
                              : QString::fromUtf8(kWhatInUndated).arg(what));
      continue;
    }
    said << (cut ? QString::fromUtf8(kWhatPartly).arg(what, reason) : QString::fromUtf8(kWhatNotIn).arg(what));
    boxes << QStringLiteral("\"%1\"").arg(step.value(key("box")).toString());
  }
  if (boxes.isEmpty()) return QString::fromUtf8(kFinished).arg(where);
  if (!anyIn && !partly)
    return QString::fromUtf8(!installStaging.isEmpty() && !forward ? kUndone : kUnpackCut).arg(where);
  return QString::fromUtf8(kRunCut).arg(where, said.join(QStringLiteral("; ")),
                                        QDir::toNativeSeparators(run.value(key("source")).toString()),
                                        boxes.join(QStringLiteral(" and ")));
}

}  // namespace

QStringList RecoverFolder(const QString& dataFolder, const std::function<void(const QStringList&)>& tell) {
  QStringList lines;
  if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir()) return lines;
  QStringList leftAlone;   // staging folders of records left alone, said with their record
  QList<oprecord::Record> told;   // records whose work is done, kept until what they say has been shown
  {
    oprecord::FolderLock lock(dataFolder);
    if (!lock.held()) {
      // Said once: the engine's folder hook calls this again.
      static QSet<QString> said;
      if (!said.contains(lock.problem())) lines << lock.problem();
      said.insert(lock.problem());
      if (tell && !lines.isEmpty()) tell(lines);
      return lines;
    }
    const sys::OpenFolder data = sys::OpenFolder::openFollowing(std8(dataFolder));
    for (oprecord::Record r : oprecord::orphaned(dataFolder, QString::fromLatin1(kKind))) {
      // A record holds an install's part (a set of files being moved in),
      // a restore run's part, or both; or, its work done, what its
      // recovery said (with the staging folders still to go).
      const bool isTold = r.state.contains(key(kTold));
      const bool hasInstall = !isTold && (r.state.contains(key("files")) || !r.state.contains(key(kRun)));
      const QJsonObject run = r.state.value(key(kRun)).toObject();
      const QString staging = r.state.value(key("staging")).toString();
      const QString stagedDir = r.state.value(key("stagedDir")).toString();
      const QList<Entry> entries = entriesOf(r.state);
      QStringList remove = isTold ? stringsOf(r.state.value(key(kRemove))) : QStringList();
      Folders f;
      if (r.actionable()) {
        bool names = true;
        for (const Entry& e : entries) names = names && plainName(e.name) && (e.staged.isEmpty() || plainName(e.staged));
        for (const QString& name : remove) names = names && stagingName().match(name).hasMatch();
        QString problem;
        if (!names || (!run.isEmpty() && !runNamesOwnFolders(run)))
          r.refused = QStringLiteral("it names files outside the data folder");
        else if (hasInstall && !openFolders(dataFolder, staging, stagedDir, f, &problem))
          r.refused = problem;
      }
      if (!r.actionable()) {
        // Not a record this program may act on: nothing it names is touched.
        const QString line = oprecord::LeftAlone(r);
        if (!line.isEmpty()) lines << line;
        leftAlone << QFileInfo(staging).fileName() << runStagings(run) << remove;
        continue;
      }
      QStringList said = isTold ? stringsOf(r.state.value(key(kTold))) : QStringList();
      if (!isTold) {
        const QString where = QDir::toNativeSeparators(dataFolder);
        QString error;
        const bool forward = hasInstall && r.state.value(key("step")).toString() == QLatin1String(kStepIn);
        if (hasInstall) {
          const bool done = forward ? finish(f, entries, &error) : undo(f, entries, &error);
          if (!done) {
            lines << QString::fromUtf8(kNotRecovered).arg(where, error);
            continue;
          }
          remove << QFileInfo(staging).fileName();
        }
        if (run.isEmpty()) {
          said << QString::fromUtf8(forward ? kFinished : kUndone).arg(where);
        } else {
          said << finishRun(data, dataFolder, run, hasInstall ? QFileInfo(staging).fileName() : QString(), forward);
          remove << runStagings(run);
        }
      }
      // What is in place is written down before the staging folders go: a
      // start killed after that says it again (and removes what is left of
      // them), rather than judging by folders no longer there. The record is
      // this process's while what it says is shown.
      r.state = QJsonObject{{key(kTold), QJsonArray::fromStringList(said)},
                            {key(kRemove), QJsonArray::fromStringList(remove)}};
      oprecord::stampWithThisProcess(r);
      oprecord::update(r, nullptr);
      for (const QString& name : remove)
        if (data.ok() && data.exists(std8(name))) data.removeWorkFolder(std8(name));
      if (data.ok()) data.sync();
      testpoint::reach("restore.recovered");
      lines << said;
      told << r;
    }
  }
  QStringList removed = RemoveStaleLeftovers(dataFolder);
  for (const QString& name : leftAlone) removed.removeAll(name);
  const QStringList leftovers = DescribeLeftovers(dataFolder, removed);
  // What the removal of leftovers means is kept too until it has been shown.
  oprecord::Record saying;
  if (tell && !leftovers.isEmpty() &&
      oprecord::begin(dataFolder, QString::fromLatin1(kKind), {{key(kTold), QJsonArray::fromStringList(leftovers)}},
                      &saying))
    told << saying;
  lines << leftovers;
  // A run killed before its record named the folder it was unpacking into
  // is said once.
  lines.removeDuplicates();
  if (tell && !lines.isEmpty()) {
    testpoint::reach("restore.tell");
    tell(lines);
  }
  for (const oprecord::Record& r : told) oprecord::finish(r);
  return lines;
}

namespace {

// A leftover in a folder, by the form of its name.
enum class Leftover { None, WorkFolder, Part, NewFile, PrivateTemp, MovedAside };

struct LeftoverName {
  Leftover kind = Leftover::None;
  qint64 pid = 0;
};

LeftoverName leftoverName(const QString& name) {
  // Work folders of a backup or restore: ".obrestore-<pid>-XXXXXX" and
  // ".obbackup-<pid>-XXXXXX"; Quick Setup's, which keeps the old tables
  // while it rebuilds them: ".english-<pid>-XXXXXX"; a first start's, in
  // which it builds the new data folder: ".newdata-<pid>-XXXXXX".
  static const QRegularExpression work(
      QStringLiteral("^\\.(?:ob(?:restore|backup)|english|newdata)-(\\d+)-[A-Za-z0-9]{6}$"));
  // Partly written archives ".NAME.zip.part-<pid>" and libzip's own
  // ".NAME.zip.part-<pid>.XXXXXX" beside them.
  static const QRegularExpression part(QStringLiteral("^\\.[^/]+\\.zip\\.part-(\\d+)(?:\\.[A-Za-z0-9]+)?$"));
  // Files written beside the one they replace: ".NAME.new-<pid>-XXXXXX"
  // (".NAME.rebuild-<pid>-XXXXXX" for a rebuilt table), the older
  // ".NAME.new-<pid>", and the journal the engine keeps beside such a table
  // while it writes it.
  static const QRegularExpression made(
      QStringLiteral("^\\.[^/]+\\.(?:new|rebuild)-(\\d+)(?:-[A-Za-z0-9]{6})?(?:-journal)?$"));
  // A private file being written (sys::writePrivateFile): ".NAME.<pid>-XXXXXX".
  static const QRegularExpression temp(QStringLiteral("^\\.[^/]+\\.(\\d+)-[A-Za-z0-9]{6}$"));
  // An entry moved aside from a name the programs needed (a lock file's):
  // "NAME.moved-XXXXXX" (sys::OpenFolder::moveAside).
  static const QRegularExpression moved(QStringLiteral("^.+\\.moved-[A-Za-z0-9]{6}$"));
  if (moved.match(name).hasMatch()) return {Leftover::MovedAside, 0};
  const std::pair<const QRegularExpression*, Leftover> forms[] = {
      {&work, Leftover::WorkFolder}, {&part, Leftover::Part}, {&made, Leftover::NewFile}, {&temp, Leftover::PrivateTemp}};
  for (const auto& [re, kind] : forms) {
    const QRegularExpressionMatch m = re->match(name);
    if (m.hasMatch()) return {kind, m.captured(1).toLongLong()};
  }
  return {};
}

bool processGone(qint64 pid) { return pid != ::getpid() && !utility::ProcessRunning(pid); }

// Whether the run that made the work folder `name` has ended: a folder its
// run marked is judged by the mark, which every machine sharing the folder
// sees; an unmarked one (made before work folders were marked) by the
// process its name gives, on this machine.
bool workFolderEnded(const sys::OpenFolder& dir, const std::string& name, qint64 pid) {
  const sys::OpenFolder work = dir.child(name);
  if (!work.ok()) return false;
  struct stat st {};
  if (work.entryStatus(sys::OpenFolder::kInUseName, st)) return !dir.workFolderInUse(name);
  return processGone(pid);
}

// Whether the entry `name`, moved aside from a name the programs needed,
// holds nothing anyone could miss: an empty regular file of this user's
// with no other name (a lock file of ours moved aside once it had a second
// name, or when it was replaced; lock files hold no data), on which no
// program holds a lock. Anything else moved aside (a link, a folder, a
// device, another user's file, a file with data or with another name) is
// what another user put there, kept for them and for the user to look at.
bool movedAsideUnused(const sys::OpenFolder& dir, const std::string& name) {
  struct stat st {};
  if (!dir.entryStatus(name, st) || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
      st.st_size != 0)
    return false;
  const int fd = dir.openRegular(name, O_RDONLY, true);
  if (fd < 0) return false;
  struct stat opened {};
  // Looked at again through the descriptor: still that very file, still empty.
  const bool unused = ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
                      opened.st_nlink == 1 && opened.st_size == 0 && !sys::fileInUse(fd);
  ::close(fd);
  return unused;
}

}  // namespace

QStringList RemoveStaleLeftovers(const QString& folder) {
  QStringList removed;
  // The folder is opened once; every look and removal below goes through it.
  const sys::OpenFolder dir = sys::OpenFolder::openFollowing(local(folder).toStdString());
  if (!dir.ok()) return removed;
  // Records still pending name staging folders their finish or undo needs.
  QStringList keep;
  for (const oprecord::Record& r : oprecord::pending(folder, QString::fromLatin1(kKind)))
    keep << QFileInfo(r.state.value(key("staging")).toString()).fileName()
         << runStagings(r.state.value(key(kRun)).toObject()) << stringsOf(r.state.value(key(kRemove)));
  for (const std::string& entry : dir.list()) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry));
    const LeftoverName left = leftoverName(name);
    if (left.kind == Leftover::None || keep.contains(name)) continue;
    if (left.kind == Leftover::MovedAside) {
      if (!movedAsideUnused(dir, entry)) continue;
      testpoint::reach("leftovers.remove");
      if (dir.removeFile(entry)) removed << name;
      continue;
    }
    if (left.kind == Leftover::WorkFolder) {
      if (!workFolderEnded(dir, entry, left.pid)) continue;
      // A folder still holding files put aside (whose record was set aside
      // as unusable) stays for the user to look at.
      const sys::OpenFolder work = dir.child(entry);
      const sys::OpenFolder kept = work.child(kKeptName);
      if (kept.ok() && !kept.list().empty()) continue;
      testpoint::reach("leftovers.remove");
      // Only a private folder of this user's is removed; anything else under
      // the name (another user's, one others may write, a link) stays.
      if (dir.removeWorkFolder(entry)) removed << name;
      continue;
    }
    if (!dir.workFileEnded(entry, left.pid)) continue;
    // Only this user's own regular files; a private file being written is
    // made 0600, so anything else under such a name is not one.
    struct stat st {};
    if (!dir.entryStatus(entry, st) || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (left.kind == Leftover::PrivateTemp && (st.st_mode & 07777) != 0600) continue;
    testpoint::reach("leftovers.remove");
    if (dir.removeFile(entry)) removed << name;
  }
  if (!removed.isEmpty()) dir.sync();
  return removed;
}

namespace {

// When the file `name` of the open folder was last written, as dates and
// times are shown; empty when it is not a regular file there.
QString writtenAt(const sys::OpenFolder& dir, const QString& name) {
  struct stat st {};
  if (!dir.ok() || !dir.entryStatus(plain(name), st) || !S_ISREG(st.st_mode)) return QString();
  return timeText(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
}

// What the archives `archives` in `folder` are after a backup cut short
// while it wrote those of `beingWritten`.
QString archivesAfterCut(const QString& folder, const QStringList& archives, const QStringList& beingWritten) {
  if (archives.isEmpty()) return QString::fromUtf8(kArchivesAsLeft);
  const sys::OpenFolder dir = sys::OpenFolder::openFollowing(local(folder).toStdString());
  QStringList said;
  for (const QString& archive : archives) {
    const QString at = writtenAt(dir, archive);
    const bool cut = beingWritten.contains(archive, Qt::CaseInsensitive);
    if (cut) said << (at.isEmpty() ? QString::fromUtf8(kArchiveNotWritten).arg(archive)
                                   : QString::fromUtf8(kArchiveBeingWritten).arg(archive, at));
    else if (!at.isEmpty()) said << QString::fromUtf8(kArchiveWritten).arg(archive, at);
  }
  said << QString::fromUtf8(kBackUpAgain);
  return said.join(QStringLiteral("  "));
}

}  // namespace

QStringList DescribeLeftovers(const QString& folder, const QStringList& removed, const QStringList& archives) {
  // Only the leftovers of a backup or restore change what the user finds;
  // a half-written file of another run replaced nothing.
  bool unpacked = false, written = false;
  QStringList beingWritten;   // the archives whose unfinished copies were removed
  static const QRegularExpression partOf(QStringLiteral("^\\.(.+\\.zip)\\.part-"));
  for (const QString& name : removed) {
    const Leftover kind = leftoverName(name).kind;
    if ((kind != Leftover::WorkFolder || !name.startsWith(QLatin1String(".ob"))) && kind != Leftover::Part) continue;
    (name.startsWith(QLatin1String(kStagingStem)) ? unpacked : written) = true;
    if (kind == Leftover::Part) beingWritten << partOf.match(name).captured(1);
  }
  QStringList lines;
  const QString where = QDir::toNativeSeparators(folder);
  if (unpacked) lines << QString::fromUtf8(kUnpackCut).arg(where);
  if (written) lines << QString::fromUtf8(kBackupCut).arg(where, archivesAfterCut(folder, archives, beingWritten));
  return lines;
}

void ArmRecovery(bool quiet) {
  const auto recover = [quiet](const QString& folder) {
    RecoverFolder(folder, [quiet](const QStringList& lines) {
      for (const QString& line : lines) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
      // One message for all of them.
      if (!quiet)
        ui::messageBox(lines.join(QStringLiteral("\n\n")), QString(), ui::Icon::Information, ui::Buttons::Ok,
                       ui::Sound::None);
    });
  };
  dbe::setFolderHook(
      [recover](const std::string& folder) { recover(QString::fromStdString(folder)); });
  // A dBase or label export: the work files ended runs of the user's left in
  // its folder go first, judged as every other leftover.
  dbe::foreign::setWriteFolderHook(
      [](const std::string& folder) { RemoveStaleLeftovers(QString::fromStdString(folder)); });
  // The alias's folder at once: the start-up checks look at its files
  // before they open a table.
  recover(common::AliasPath(QString::fromLatin1(globals::kAlias)));
  // The program folder, which the settings file and the sample forms share:
  // the work files of saves that ended runs left there.
  RemoveStaleLeftovers(sys::programDir());
}

}  // namespace installset
