#include "platform/sys/Approval.h"

#include "platform/sys/TestPoint.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace sys::approval {

namespace {

const char* const kStoreKey = "Approved programs";
const char* const kQuestion = "The shared settings name the program %1 to %2. It was not set by you. Start it?";
const char* const kChangedQuestion =
    "The shared settings name the program %1 to %2, in place of %3 that you allowed before. It was not set by you. "
    "Start it?";
const char* const kWhere = "The setting is in %1.";
const char* const kWhereOwned = "The setting is in %1, a file of %2.";

// Approvals given in this run that the store could not keep.
QHash<QString, QString>& session() {
  static QHash<QString, QString> approved;
  return approved;
}

bool trustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

bool othersMayWrite(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

QString userName(uid_t uid) {
  if (const passwd* pw = getpwuid(uid); pw && pw->pw_name && *pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
  return QStringLiteral("user %1").arg(uid);
}

QString groupName(gid_t gid) {
  if (const group* gr = getgrgid(gid); gr && gr->gr_name && *gr->gr_name) return QString::fromLocal8Bit(gr->gr_name);
  return QStringLiteral("group %1").arg(gid);
}

// Who besides this user and root can change the entry `path` whose own
// status is `st`, in words; empty when nobody can. A folder with the sticky
// bit lets others make new entries only: with `stickyCloses` it counts as
// closed (the entries of the user's and root's in it are theirs alone).
QString openToOthers(const struct stat& st, const std::string& path, bool stickyCloses) {
  const QString kind = S_ISDIR(st.st_mode)   ? QStringLiteral("folder")
                       : S_ISLNK(st.st_mode) ? QStringLiteral("link")
                                             : QStringLiteral("file");
  const QString what = QStringLiteral("the %1 %2").arg(kind, QFile::decodeName(path.c_str()));
  if (!trustedOwner(st.st_uid)) return QStringLiteral("%1 belongs to %2").arg(what, userName(st.st_uid));
  if (S_ISLNK(st.st_mode)) return QString();   // a link's own mode lets nobody change it
  if (stickyCloses && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return QString();
  if (st.st_mode & S_IWOTH) return QStringLiteral("%1 may be written by anyone").arg(what);
  if (st.st_mode & S_IWGRP) return QStringLiteral("%1 may be written by its group (%2)").arg(what, groupName(st.st_gid));
  return QString();
}

// What cannot be looked at counts as changeable by others: what lies below
// it is unknown.
QString unchecked(const std::string& path, int err) {
  return QStringLiteral("who may change what is in the folder %1 cannot be checked (%2)")
      .arg(QFile::decodeName(path.c_str()), QString::fromLocal8Bit(std::strerror(err)));
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

std::deque<std::string> steps(const std::string& path) {
  std::deque<std::string> out;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const std::string step = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!step.empty()) out.push_back(step);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return out;
}

// A path walked step by step from "/" through open folders (sys::OpenFolder):
// a link is followed only when it is the user's or root's, and with `strict`
// the walk stops at the first step others can change.
struct Walk {
  bool found = false;      // the path leads to an entry
  struct stat st {};       // its status
  OpenFolder holder;       // the folder holding it (none for "/")
  std::string name;        // its name there
  QString changeable;      // with `strict`: what others can change, and how
  bool blocked = false;    // a link of another user's stopped the walk
};

Walk walk(const QString& given, bool strict) {
  Walk w;
  const QString absolute = given.startsWith(QLatin1Char('/')) ? given : QDir::currentPath() + QLatin1Char('/') + given;
  struct Level {
    OpenFolder folder;
    std::string path;
    struct stat st;
  };
  std::vector<Level> levels;
  {
    Level root{OpenFolder::open("/"), "/", {}};
    if (!root.folder.ok() || !root.folder.status(root.st)) return w;
    if (strict) w.changeable = openToOthers(root.st, "/", true);
    if (!w.changeable.isEmpty()) return w;
    levels.push_back(std::move(root));
  }
  std::deque<std::string> rest = steps(QFile::encodeName(absolute).toStdString());
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (levels.size() > 1) levels.pop_back();
      continue;
    }
    const Level& here = levels.back();
    const std::string path = joined(here.path, name);
    struct stat st {};
    if (!here.folder.entryStatus(name, st)) {
      // Not there: whoever may write the folder holding the name could put
      // something there later.
      if (strict) w.changeable = errno == ENOENT ? openToOthers(here.st, here.path, false) : unchecked(here.path, errno);
      return w;
    }
    if (strict) w.changeable = openToOthers(st, path, true);
    if (!w.changeable.isEmpty()) return w;
    if (S_ISLNK(st.st_mode)) {
      const std::string text = here.folder.ownLinkTarget(name);
      if (text.empty() || ++links > 40) {
        const int err = text.empty() ? errno : ELOOP;
        w.blocked = !trustedOwner(st.st_uid);
        if (w.blocked) w.changeable = openToOthers(st, path, true);
        else if (strict) w.changeable = unchecked(here.path, err);
        return w;
      }
      std::deque<std::string> more = steps(text);
      rest.insert(rest.begin(), more.begin(), more.end());
      if (text.front() == '/') levels.resize(1);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      OpenFolder next = here.folder.child(name);
      if (!next.ok()) {
        if (strict) w.changeable = unchecked(path, errno);
        return w;
      }
      levels.push_back(Level{std::move(next), path, st});
      continue;
    }
    if (!rest.empty()) return w;   // a file where a folder was to be
    w.found = true;
    w.st = st;
    w.holder = here.folder.duplicate();
    w.name = name;
    return w;
  }
  w.found = true;
  w.st = levels.back().st;
  return w;
}

// Whether an argument names a file whose change would change what runs: an
// absolute path, or a relative one whose first step is an entry of the
// current folder.
bool namesAFile(const QString& word) {
  if (word.isEmpty() || word.startsWith(QLatin1Char('-'))) return false;
  if (word.startsWith(QLatin1Char('/'))) return true;
  const QString first = word.section(QLatin1Char('/'), 0, 0);
  if (first.isEmpty() || first == QLatin1String(".") || first == QLatin1String("..")) return true;
  const Walk w = walk(first, false);
  return w.found || w.blocked;
}

QString sourcePath(const Source& source) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(source.folder.path().c_str())) +
                         QLatin1Char('/') + source.file);
}

// The entry is the source file or a file the table engine keeps beside it.
bool belongsToSource(const QString& entry, const QString& file) {
  if (entry.compare(file, Qt::CaseInsensitive) == 0) return true;
  return entry.size() > file.size() && entry.at(file.size()) == QLatin1Char('-') &&
         entry.left(file.size()).compare(file, Qt::CaseInsensitive) == 0;
}

// What the store keeps of an approval: the command.
QString record(const QStringList& command) {
  QJsonObject o;
  o.insert(QStringLiteral("command"), QJsonArray::fromStringList(command));
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The command an approval kept (older approvals kept more beside it).
QStringList recordedCommand(const QString& value) {
  QStringList out;
  for (const QJsonValue& word : QJsonDocument::fromJson(value.toUtf8()).object().value(QStringLiteral("command")).toArray())
    out << word.toString();
  return out;
}

QString storeKey(const QString& place) { return QString::fromLatin1(kStoreKey) + QLatin1Char('\\') + place; }

// The command approved for `place` and `source`: the one of this run when
// the store could not keep it, else the store's.
QStringList approvedBefore(const QString& place, const QString& source) {
  const auto it = session().constFind(place + QLatin1Char('\n') + source);
  if (it != session().constEnd()) return recordedCommand(*it);
  return recordedCommand(UserStore().readString(storeKey(place), source));
}

void remember(const QString& place, const QString& source, const QString& value) {
  try {
    UserStore store;
    if (store.readString(storeKey(place), source) != value) store.writeString(storeKey(place), source, value);
    session().remove(place + QLatin1Char('\n') + source);
  } catch (const RegistryError&) {
    // Kept for this run only: the question comes again in the next one.
    session().insert(place + QLatin1Char('\n') + source, value);
  }
}

}  // namespace

QString resolveProgram(const QString& word) {
  const QString w = word.trimmed();
  if (w.isEmpty()) return QString();
  const auto runnable = [](const QString& path) {
    const Walk found = walk(path, false);
    if (found.blocked) return true;   // judged where it is run (changeableBy names the link)
    return found.found && S_ISREG(found.st.st_mode) &&
           ::faccessat(found.holder.fd(), found.name.c_str(), X_OK, AT_EACCESS) == 0;
  };
  if (w.contains(QLatin1Char('/'))) {
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(w));
    return runnable(path) ? path : QString();
  }
  for (const QString& folder : QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(folder) + QLatin1Char('/') + w);
    if (runnable(path)) return path;
  }
  return QString();
}

QString changeableBy(const QStringList& command) {
  if (command.isEmpty()) return QString();
  if (const Walk w = walk(command.first(), true); !w.changeable.isEmpty()) return w.changeable;
  for (qsizetype i = 1; i < command.size(); ++i) {
    QStringList named{command.at(i)};
    // "--config=/etc/x" and "-C=/etc/x": the value after "=".
    if (command.at(i).startsWith(QLatin1Char('-')) && command.at(i).contains(QLatin1Char('=')))
      named << command.at(i).section(QLatin1Char('='), 1);
    for (const QString& word : named)
      if (namesAFile(word))
        if (const Walk w = walk(word, true); !w.changeable.isEmpty()) return w.changeable;
  }
  return QString();
}

bool isPrivate(const Source& source, QString* ownerName) {
  if (ownerName) ownerName->clear();
  const OpenFolder& folder = source.folder;
  struct stat st {};
  if (!folder.ok() || !folder.status(st)) return false;
  bool alone = trustedOwner(st.st_uid) && !othersMayWrite(st);
  for (const std::string& name : folder.list()) {
    const QString entry = QFile::decodeName(name.c_str());
    if (!belongsToSource(entry, source.file)) continue;
    struct stat es {};
    if (!folder.entryStatus(name, es)) return false;
    if (ownerName && ownerName->isEmpty() && es.st_uid != geteuid() &&
        entry.compare(source.file, Qt::CaseInsensitive) == 0)
      *ownerName = userName(es.st_uid);
    // A link is judged as another user's setting: what it names may change.
    if (S_ISLNK(es.st_mode) || !trustedOwner(es.st_uid) || othersMayWrite(es)) alone = false;
  }
  return alone;
}

QString shownCommand(const QStringList& command) {
  QStringList shown;
  for (const QString& word : command) {
    const bool quote = word.isEmpty() || word.contains(QLatin1Char(' ')) || word.contains(QLatin1Char('"')) ||
                       word.contains(QLatin1Char('\t'));
    shown << (quote ? QLatin1Char('"') + word + QLatin1Char('"') : word);
  }
  return shown.join(QLatin1Char(' '));
}

bool mayRun(const Request& request, QWidget* parent, QString* changeable) {
  if (changeable) changeable->clear();
  if (request.command.isEmpty() || request.command.first().isEmpty()) return false;
  const QString source = sourcePath(request.source);
  const QString value = record(request.command);
  // The source is judged as the reader had it open, whatever its name leads
  // to by now.
  testpoint::reach("approval.source");
  // Never started when someone else can change it, whoever set or approved
  // it: their change would run as this user.
  if (const QString why = changeableBy(request.command); !why.isEmpty()) {
    if (changeable) *changeable = why;
    return false;
  }
  QString owner;
  if (isPrivate(request.source, &owner)) {
    // What the user set alone is theirs; kept as approved should the folder
    // be shared later.
    remember(request.place, source, value);
    return true;
  }
  const QStringList before = approvedBefore(request.place, source);
  if (before == request.command) return true;
  const QString where = owner.isEmpty() ? QString::fromUtf8(kWhere).arg(source)
                                        : QString::fromUtf8(kWhereOwned).arg(source, owner);
  const QString shown = shownCommand(request.command);
  const QString asked = before.isEmpty() ? QString::fromUtf8(kQuestion).arg(shown, request.purpose)
                                         : QString::fromUtf8(kChangedQuestion).arg(shown, request.purpose,
                                                                                   shownCommand(before));
  if (ui::messageBox(asked + QStringLiteral("\n\n") + where, QString(), ui::Icon::Warning, ui::Buttons::YesNo,
                     ui::Sound::Exclamation, parent) != ui::IdYes)
    return false;
  remember(request.place, source, value);
  return true;
}

void recordOwn(const QString& place, const Source& source, const QStringList& command) {
  if (command.isEmpty() || command.first().isEmpty()) return;
  remember(place, sourcePath(source), record(command));
}

}  // namespace sys::approval
