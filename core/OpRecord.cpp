#include "core/OpRecord.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace oprecord {
namespace {

const char kPrefix[] = ".obop-";
const char kSuffix[] = ".json";
const char kLockStem[] = ".obop-lock";
const char kRefusedSuffix[] = ".refused";

QSet<QString> g_foreign;   // test-only: records taken for another user's
int g_lockWaitMs = -1;
// How long a start waits for the record lock another program holds.
constexpr int kLockWaitMs = 15000;
// How often the record lock is made anew when its name keeps being given to
// something else while it is taken.
constexpr int kLockTries = 20;

// True when the file `path` with owner `uid` belongs to the running user.
bool ownedHere(const QString& path, uid_t uid) { return uid == ::geteuid() && !g_foreign.contains(path); }

QString userName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
  return QStringLiteral("user id %1").arg(uid);
}

// The largest process id the system hands out.
constexpr qint64 kMaxPid = 4194304;
// Start times are clock ticks after boot: whole numbers a double holds exactly.
constexpr double kMaxTicks = 9007199254740992.0;

bool wholeIn(const QJsonValue& v, double low, double high) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  return std::isfinite(d) && d >= low && d <= high && d == std::floor(d);
}

// Takes the stamp of a record (its kind, id, the writer's process, start
// and machine) from its fields; false when its numbers are out of range.
bool takeStamp(const QJsonObject& o, Record& r) {
  const QJsonValue pid = o.value(QStringLiteral("pid")), started = o.value(QStringLiteral("started"));
  if (!wholeIn(pid, 0, double(kMaxPid)) || !wholeIn(started, 0, kMaxTicks)) return false;
  r.kind = o.value(QStringLiteral("kind")).toString();
  r.id = o.value(QStringLiteral("id")).toString();
  r.pid = qint64(pid.toDouble());
  r.started = qint64(started.toDouble());
  r.host = o.value(QStringLiteral("host")).toString();
  return true;
}

// How much of another user's record is read: its stamp (the writer's
// process, start and machine) stands before its state.
constexpr qint64 kForeignPeekBytes = 4096;

// The stamp of another user's record from the head of its file: only
// whether its writer still runs is asked of it.
void readForeignStamp(const QByteArray& head, Record& r) {
  static const QRegularExpression field(QStringLiteral("\"(kind|id|pid|started|host)\":(\"[^\"\\\\]*\"|[0-9.eE+-]+)"));
  QJsonObject o;
  for (auto it = field.globalMatch(QString::fromUtf8(head)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString value = m.captured(2);
    if (o.contains(m.captured(1))) continue;
    if (value.startsWith(QLatin1Char('"'))) o.insert(m.captured(1), value.mid(1, value.size() - 2));
    else o.insert(m.captured(1), value.toDouble());
  }
  if (!o.value(QStringLiteral("kind")).isString() || !takeStamp(o, r)) r.readable = false;
}

// Reads the record file at `path` as a possibly hostile file: never through
// a link, never waiting on a pipe, judged by its status before a byte of it
// is read; only a regular file of this user's that others cannot change,
// of bounded size, is read whole. Another user's is read no further than
// its stamp. Fills `r` (readable, refused, owner, the fields).
void readRecord(const sys::OpenFolder& folder, const QString& entry, const QString& path, Record& r) {
  const QByteArray name = QFile::encodeName(entry);
  const int fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    const int err = errno;
    r.readable = false;
    if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) r.owner = userName(st.st_uid);
    r.refused = err == ELOOP ? QStringLiteral("it is a link")
                             : QStringLiteral("it cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
    return;
  }
  QByteArray bytes;
  if (::fstat(fd, &st) != 0) {
    r.refused = QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  } else {
    r.owner = userName(st.st_uid);
    if (!S_ISREG(st.st_mode))
      r.refused = QStringLiteral("it is not a regular file");
    else if (!ownedHere(path, st.st_uid))
      r.refused = QStringLiteral("it is not yours; it is left for its owner");
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      r.refused = QStringLiteral("other users may change it");
    else if (st.st_size > kMaxRecordBytes)
      r.refused = QStringLiteral("it is larger than a record can be");
  }
  // This user's usable record is read whole (one byte more than it should
  // hold, to see one that grew); another user's as far as its stamp.
  const bool foreign = S_ISREG(st.st_mode) && !ownedHere(path, st.st_uid);
  const qint64 want = foreign ? std::min<qint64>(st.st_size, kForeignPeekBytes)
                      : r.refused.isEmpty() ? qint64(st.st_size) + 1
                                            : -1;
  if (want > 0) {
    bytes.resize(qsizetype(want));
    qsizetype got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes.truncate(got);
    if (!foreign && got > kMaxRecordBytes) {
      bytes.clear();
      r.refused = QStringLiteral("it is larger than a record can be");
    }
  }
  ::close(fd);
  if (foreign) {
    readForeignStamp(bytes, r);
    return;
  }
  QJsonParseError err{};
  const QJsonDocument doc = bytes.isEmpty() ? QJsonDocument() : QJsonDocument::fromJson(bytes, &err);
  const QJsonObject o = doc.object();
  if (!doc.isObject() || !o.value(QStringLiteral("kind")).isString()) {
    r.readable = false;
    return;
  }
  if (!takeStamp(o, r)) {
    r.readable = false;
    if (r.refused.isEmpty()) r.refused = QStringLiteral("its numbers are out of range");
    return;
  }
  r.state = o.value(QStringLiteral("state")).toObject();
}

// The folder `path` names: `opened` when the caller has it open already,
// else `own`, opened now by that name.
const sys::OpenFolder& folderAt(const std::string& path, const sys::OpenFolder* opened, sys::OpenFolder& own) {
  if (opened) return *opened;
  own = sys::OpenFolder::openFollowing(path);
  return own;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
  std::string why;
  if (sys::writePrivateFile(QFile::encodeName(path).toStdString(), bytes.toStdString(), &why, true)) return true;
  if (error) *error = QString::fromStdString(why);
  return false;
}

QByteArray encode(const Record& r) {
  QJsonObject o;
  o[QStringLiteral("kind")] = r.kind;
  o[QStringLiteral("id")] = r.id;
  o[QStringLiteral("pid")] = double(r.pid);
  o[QStringLiteral("started")] = double(r.started);
  o[QStringLiteral("host")] = r.host;
  o[QStringLiteral("state")] = r.state;
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

namespace {

// The fields of the /proc stat line of the process `pid` after its command
// name, from field 3 (its state) on; empty when it cannot be read.
QList<QByteArray> statFields(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray line = f.readAll();
  // The command name (field 2) may hold blanks and parentheses: count from
  // the last closing parenthesis.
  const int close = line.lastIndexOf(')');
  if (close < 0) return {};
  return line.mid(close + 2).split(' ');
}

constexpr int kStateField = 3 - 3, kStartField = 22 - 3;

}  // namespace

qint64 processStart(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  return fields.size() > kStartField ? fields[kStartField].toLongLong() : 0;
}

bool processRuns(qint64 pid, qint64 started) {
  if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
  const QList<QByteArray> fields = statFields(pid);
  return fields.size() > kStartField && fields[kStartField].toLongLong() == started && fields[kStateField] != "Z";
}

bool isRecordFile(const QString& fileName) {
  // A record being written is ".<record name>.<pid>-XXXXXX" beside it
  // (".<record name>.XXXXXX" when older programs wrote it).
  const QString name = fileName.startsWith(QLatin1String("..")) ? fileName.mid(1) : fileName;
  return name.startsWith(QLatin1String(kPrefix)) &&
         (name.endsWith(QLatin1String(kSuffix)) || name.contains(QLatin1String(".json.")) ||
          name.startsWith(QLatin1String(kLockStem)));
}

void stampWithThisProcess(Record& record) {
  record.pid = ::getpid();
  record.started = processStart(record.pid);
  record.host = QSysInfo::machineHostName();
}

namespace {

// Writes a new record of `kind` (a fresh id, stamped with this process).
bool writeNew(const QString& dataDir, const QString& kind, const QJsonObject& state, Record* out, QString* error) {
  Record r;
  r.kind = kind;
  // Time first, so that names sort in the order operations were begun.
  r.id = QStringLiteral("%1-%2")
             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
  r.state = state;
  stampWithThisProcess(r);
  r.path = QDir(dataDir).filePath(QLatin1String(kPrefix) + kind + QLatin1Char('-') + r.id + QLatin1String(kSuffix));
  if (!update(r, error)) return false;
  if (out) *out = r;
  return true;
}

}  // namespace

bool begin(const QString& dataDir, const QString& kind, const QJsonObject& state, Record* out, QString* error) {
  if (writeNew(dataDir, kind, state, out, error)) return true;
  if (error) *error += QStringLiteral("  ") + QLatin1String(kNothingChanged);
  return false;
}

bool leaveNote(const QString& dataDir, const QString& kind, const QJsonObject& state, QString* error) {
  return writeNew(dataDir, kind, state, nullptr, error);
}

bool update(Record& record, QString* error) {
  const QByteArray bytes = encode(record);
  if (bytes.size() > kMaxRecordBytes) {
    // A record no start would read back is not written.
    if (error)
      *error = QStringLiteral("Cannot write %1: the operation is too large to be recorded; do it in smaller parts.")
                   .arg(record.path);
    return false;
  }
  return writeFile(record.path, bytes, error);
}

bool finish(const Record& record, const sys::OpenFolder* opened) {
  if (record.path.isEmpty()) return true;
  std::string folderPath, name;
  sys::splitPath(QFile::encodeName(record.path).toStdString(), folderPath, name);
  // The entry itself goes, through the folder opened once (a link put in
  // its place is removed, never what it points to).
  sys::OpenFolder own;
  const sys::OpenFolder& folder = folderAt(folderPath, opened, own);
  const bool gone = folder.removeFile(name, false) || (folder.ok() && !folder.exists(name));
  if (gone) folder.sync();
  return gone;
}

QList<Record> pending(const QString& dataDir, const QString& kind, const sys::OpenFolder* opened) {
  QList<Record> out;
  // Every entry of a record's name, whatever its type: links, pipes and
  // devices are listed (refused) rather than passed over in silence.
  // The data folder may be shared: it is named once (unless the caller has
  // it open) and read through.
  sys::OpenFolder own;
  const sys::OpenFolder& folder = folderAt(QFile::encodeName(dataDir).toStdString(), opened, own);
  QStringList names;
  if (folder.ok()) {
    for (const std::string& entry : folder.list()) {
      const QString name = QFile::decodeName(entry.c_str());
      if (name.startsWith(QLatin1String(kPrefix)) && name.endsWith(QLatin1String(kSuffix))) names << name;
    }
  }
  for (const QString& name : names) {
    Record r;
    r.path = QDir(dataDir).filePath(name);
    readRecord(folder, name, r.path, r);
    // The kind and id its name gives, for a record that cannot be read
    // (and a readable one must agree with its name to be acted on).
    const QString rest = name.mid(int(std::strlen(kPrefix))).chopped(int(std::strlen(kSuffix)));
    const QString nameKind = rest.left(rest.indexOf(QLatin1Char('-')));
    if (!r.readable) {
      r.kind = nameKind;
      r.id = rest.mid(nameKind.size() + 1);
    } else if (r.kind != nameKind && r.refused.isEmpty()) {
      r.refused = QStringLiteral("its name does not match what it holds");
      r.kind = nameKind;
    }
    if (!kind.isEmpty() && r.kind != kind) continue;
    out.append(r);
  }
  std::stable_sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  return out;
}

QString LeftAlone(const Record& record, const sys::OpenFolder* opened) {
  static std::mutex mutex;
  static std::set<QString> said;
  {
    const std::lock_guard<std::mutex> guard(mutex);
    if (!said.insert(record.path).second) return QString();
  }
  const QString owner = record.owner.isEmpty() ? QStringLiteral("an unknown user") : record.owner;
  QString why = record.refused.isEmpty() ? QStringLiteral("it cannot be read as a record") : record.refused;
  // A regular file of this user's that cannot be used would be refused at
  // every start: it is set aside under a name no start looks at.
  // The folder is opened once and the record renamed through it, never
  // over an entry that has the new name (another user's file or link there
  // stays as it is: the record then goes to a name of its own beside it).
  struct stat st {};
  std::string folderPath, name;
  sys::splitPath(QFile::encodeName(record.path).toStdString(), folderPath, name);
  sys::OpenFolder own;
  const sys::OpenFolder& folder = folderAt(folderPath, opened, own);
  if (folder.entryStatus(name, st) && S_ISREG(st.st_mode) && ownedHere(record.path, st.st_uid)) {
    testpoint::reach("oprecord.setaside");
    std::string aside = name + kRefusedSuffix;
    bool moved = folder.rename(name, folder, aside, true);
    if (!moved && (errno == EEXIST || errno == EINVAL)) moved = folder.moveAside(name, &aside);
    if (moved) {
      folder.sync();
      why += QStringLiteral("; it was renamed %1").arg(QFile::decodeName(folder.pathOf(aside).c_str()));
    }
  }
  return QStringLiteral("The record %1 of an interrupted operation (owner: %2) was left alone: %3. Nothing it names "
                        "was changed.")
      .arg(record.path, owner, why);
}

bool ownerRunning(const Record& record) {
  if (!record.readable || record.pid <= 0 || record.pid > kMaxPid) return false;
  if (!record.host.isEmpty() && record.host != QSysInfo::machineHostName()) return true;
  if (::kill(pid_t(record.pid), 0) != 0 && errno == ESRCH) return false;
  const qint64 started = processStart(record.pid);
  return started != 0 && started == record.started;
}

QList<Record> orphaned(const QString& dataDir, const QString& kind, const sys::OpenFolder* opened) {
  QList<Record> out = pending(dataDir, kind, opened);
  out.erase(std::remove_if(out.begin(), out.end(), [](const Record& r) { return ownerRunning(r); }), out.end());
  return out;
}

namespace {
// A process of this machine as a message names it: "the program ombrx
// (process 1234) of ann".
QString processText(qint64 pid) {
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  const QString program = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
  struct stat proc {};
  const QString user = ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &proc) == 0
                           ? userName(proc.st_uid)
                           : QStringLiteral("an unknown user");
  return QStringLiteral("the program %1 (process %2) of %3")
      .arg(program.isEmpty() ? QStringLiteral("?") : program)
      .arg(pid)
      .arg(user);
}
}  // namespace

QString Writer(const Record& record) {
  if (record.host != QSysInfo::machineHostName())
    return QStringLiteral("a program on the machine %1").arg(record.host.isEmpty() ? QStringLiteral("?") : record.host);
  return processText(record.pid);
}

namespace {
// Folders whose lock this process holds, with how many FolderLocks hold it:
// a lock on a second open of the lock file would wait on the first one for
// ever, so a nested FolderLock of the same folder only counts.
std::mutex g_heldMutex;
std::map<QString, int>& heldFolders() {
  static std::map<QString, int> held;
  return held;
}

// The process holding a whole-file lock on the file `st` (from the
// system's list of locks), described for a message; empty when unknown.
QString lockHolder(const struct stat& st) {
  QFile locks(QStringLiteral("/proc/locks"));
  if (!locks.open(QIODevice::ReadOnly)) return QString();
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" (waiters carry "->").
  const QString want = QStringLiteral("%1:%2:%3")
                           .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(quint64(st.st_ino));
  for (const QByteArray& line : locks.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 6 || f[1] == "->" || QString::fromLatin1(f[5]).compare(want, Qt::CaseInsensitive) != 0) continue;
    return processText(f[4].toLongLong());
  }
  return QString();
}

}  // namespace

FolderLock::FolderLock(const QString& dataDir) : key_(QDir(dataDir).canonicalPath()) {
  {
    const std::lock_guard<std::mutex> guard(g_heldMutex);
    auto it = heldFolders().find(key_);
    if (it != heldFolders().end()) {
      ++it->second;
      nested_ = true;
      return;
    }
  }
  const QString name = LockFileName();
  const QString shown = QDir(dataDir).filePath(name);
  const std::string entry = QFile::encodeName(name).toStdString();
  auto fail = [&](const QString& why) {
    problem_ = QStringLiteral("The records of interrupted work in %1 were not looked at: %2.")
                   .arg(QDir::toNativeSeparators(dataDir), why);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  };
  // Each user's records have a lock of their own, 0600: no other user can
  // hold it or make it unusable. The folder is opened once; the lock is
  // made and opened in it never through a link, never a pipe or device.
  // This is the folder's first opening; the records are read through it
  // (folder()).
  folder_ = sys::OpenFolder::openFollowing(QFile::encodeName(dataDir).toStdString());
  const sys::OpenFolder& folder = folder_;
  if (!folder.ok()) {
    fail(QStringLiteral("the folder cannot be opened (%1)").arg(QString::fromStdString(sys::OpenFolder::whyNotOpened(errno))));
    return;
  }
  // The lock is a regular file of this user's with no other name: a file
  // with a second name (a hard link to a shared table, say) is some other
  // file, never locked nor changed.
  const auto isLock = [](const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
  };
  // A folder whose lock this process has waited for in vain already is only
  // tried again, not waited for: a start looks at a folder more than once.
  static std::set<QString> gaveUp;
  bool waitedBefore = false;
  {
    const std::lock_guard<std::mutex> guard(g_heldMutex);
    waitedBefore = gaveUp.count(key_) > 0;
  }
  const int waitMs = waitedBefore ? 0 : g_lockWaitMs >= 0 ? g_lockWaitMs : kLockWaitMs;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  struct stat st {};
  for (int attempt = 0;; ++attempt) {
    if (attempt == kLockTries) {
      fail(QStringLiteral("their lock %1 was replaced again and again while it was taken").arg(shown));
      return;
    }
    // Anything else under this user's lock name (a link, a folder, a pipe,
    // another user's file, a file with another name too) is not the lock:
    // moved aside as it is, never changed, and the lock made anew.
    if (folder.entryStatus(entry, st) && !isLock(st) && !folder.moveAside(entry) && errno != ENOENT) {
      fail(QStringLiteral("%1 is not their lock and cannot be moved aside (%2)")
               .arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
      return;
    }
    testpoint::reach("oprecord.lock.looked");
    fd_ = ::openat(folder.fd(), entry.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      const int err = errno;
      // Something put under the name since it was looked at goes next time.
      if (folder.entryStatus(entry, st) && !isLock(st)) continue;
      fail(QStringLiteral("their lock %1 cannot be opened (%2)").arg(shown, QString::fromLocal8Bit(std::strerror(err))));
      return;
    }
    // What was opened is looked at again: the name may have been given to
    // another entry between the look above and the open.
    if (::fstat(fd_, &st) != 0 || !isLock(st)) {
      ::close(fd_);
      fd_ = -1;
      continue;
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd_, 0600);
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        fail(QStringLiteral("their lock %1 cannot be taken (%2)").arg(shown, QString::fromLocal8Bit(std::strerror(errno))));
        return;
      }
      if (std::chrono::steady_clock::now() >= until) {
        {
          const std::lock_guard<std::mutex> guard(g_heldMutex);
          gaveUp.insert(key_);
        }
        const QString holder = lockHolder(st);
        fail(QStringLiteral("%1 holds their lock %2. They are looked at again at the next start")
                 .arg(holder.isEmpty() ? QStringLiteral("another program") : holder, shown));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testpoint::reach("oprecord.lock.taken");
    // The lock counts only while its name still is the file locked: one
    // renamed away meanwhile is another program's to make anew, and two
    // programs must never both hold "the" lock.
    if (folder.entryIs(entry, fd_)) break;
    ::close(fd_);
    fd_ = -1;
  }
  const std::lock_guard<std::mutex> guard(g_heldMutex);
  heldFolders()[key_] = 1;
}

FolderLock::~FolderLock() {
  const std::lock_guard<std::mutex> guard(g_heldMutex);
  if (nested_) {
    --heldFolders()[key_];
    return;
  }
  if (fd_ < 0) return;
  heldFolders().erase(key_);
  ::close(fd_);
}

QString LockFileName() { return QStringLiteral("%1-%2").arg(QLatin1String(kLockStem)).arg(::geteuid()); }

namespace testing {
void setForeign(const QString& path, bool foreign) {
  if (foreign)
    g_foreign.insert(path);
  else
    g_foreign.remove(path);
}
void setLockWait(int ms) { g_lockWaitMs = ms; }
}  // namespace testing

}  // namespace oprecord
