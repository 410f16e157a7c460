#include "core/OpRecord.h"

#include "platform/sys/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>
#include <map>
#include <mutex>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace oprecord {
namespace {

const char kPrefix[] = ".obop-";
const char kSuffix[] = ".json";

// The start time of a process in clock ticks after boot (field 22 of its
// /proc stat line), or 0 when it cannot be read.
qint64 processStart(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = f.readAll();
  // The command name (field 2) may hold blanks and parentheses: count from
  // the last closing parenthesis.
  const int close = line.lastIndexOf(')');
  if (close < 0) return 0;
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  // Fields after the name start at field 3.
  constexpr int kStartField = 22 - 3;
  return fields.size() > kStartField ? fields[kStartField].toLongLong() : 0;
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

bool syncFolder(const QString& dir) { return sys::syncFolder(QFile::encodeName(dir).toStdString()); }

bool isRecordFile(const QString& fileName) {
  // A record being written is ".<record name>.XXXXXX" beside it.
  const QString name = fileName.startsWith(QLatin1String("..")) ? fileName.mid(1) : fileName;
  return name.startsWith(QLatin1String(kPrefix)) &&
         (name.endsWith(QLatin1String(kSuffix)) || name.contains(QLatin1String(".json.")) ||
          name == QLatin1String(".obop-lock"));
}

bool begin(const QString& dataDir, const QString& kind, const QJsonObject& state, Record* out, QString* error) {
  Record r;
  r.kind = kind;
  // Time first, so that names sort in the order operations were begun.
  r.id = QStringLiteral("%1-%2")
             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
  r.state = state;
  r.pid = ::getpid();
  r.started = processStart(r.pid);
  r.host = QSysInfo::machineHostName();
  r.path = QDir(dataDir).filePath(QLatin1String(kPrefix) + kind + QLatin1Char('-') + r.id + QLatin1String(kSuffix));
  if (!update(r, error)) return false;
  if (out) *out = r;
  return true;
}

bool update(Record& record, QString* error) { return writeFile(record.path, encode(record), error); }

bool finish(const Record& record) {
  if (record.path.isEmpty()) return true;
  const bool gone = QFile::remove(record.path) || !QFileInfo::exists(record.path);
  if (gone) syncFolder(QFileInfo(record.path).absolutePath());
  return gone;
}

QList<Record> pending(const QString& dataDir, const QString& kind) {
  QList<Record> out;
  const QStringList names = QDir(dataDir).entryList({QLatin1String(kPrefix) + QLatin1Char('*') + QLatin1String(kSuffix)},
                                                    QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    Record r;
    r.path = QDir(dataDir).filePath(name);
    QFile f(r.path);
    QJsonParseError err{};
    const QJsonDocument doc = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &err) : QJsonDocument();
    const QJsonObject o = doc.object();
    if (doc.isObject() && o.contains(QStringLiteral("kind"))) {
      r.kind = o.value(QStringLiteral("kind")).toString();
      r.id = o.value(QStringLiteral("id")).toString();
      r.pid = qint64(o.value(QStringLiteral("pid")).toDouble());
      r.started = qint64(o.value(QStringLiteral("started")).toDouble());
      r.host = o.value(QStringLiteral("host")).toString();
      r.state = o.value(QStringLiteral("state")).toObject();
    } else {
      r.readable = false;
      const QString rest = name.mid(int(std::strlen(kPrefix)));
      r.kind = rest.left(rest.indexOf(QLatin1Char('-')));
      r.id = rest.mid(r.kind.size() + 1).chopped(int(std::strlen(kSuffix)));
    }
    if (!kind.isEmpty() && r.kind != kind) continue;
    out.append(r);
  }
  std::stable_sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
  return out;
}

bool ownerRunning(const Record& record) {
  if (!record.readable || record.pid <= 0) return false;
  if (!record.host.isEmpty() && record.host != QSysInfo::machineHostName()) return true;
  if (::kill(pid_t(record.pid), 0) != 0 && errno == ESRCH) return false;
  const qint64 started = processStart(record.pid);
  return started != 0 && started == record.started;
}

QList<Record> orphaned(const QString& dataDir, const QString& kind) {
  QList<Record> out = pending(dataDir, kind);
  out.erase(std::remove_if(out.begin(), out.end(), [](const Record& r) { return ownerRunning(r); }), out.end());
  return out;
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
  const QByteArray path = QFile::encodeName(QDir(dataDir).filePath(QStringLiteral(".obop-lock")));
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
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

}  // namespace oprecord
