#include "platform/sys/Approval.h"

#include "platform/sys/PrivateFolder.h"
#include "platform/sys/TestPoint.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
const char* const kNotKept =
    "Your Yes to the program %1 could not be kept: %2. It holds until the program ends; the next time the question "
    "comes again.";

// Approvals given in this run that the store could not keep.
QHash<QString, QString>& session() {
  static QHash<QString, QString> approved;
  return approved;
}

bool trustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

QString userName(uid_t uid) { return QString::fromLocal8Bit(userNameOf(uid)); }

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
  if (othersMayWrite(st)) return QStringLiteral("%1 may be written by its group (%2)").arg(what, groupName(st.st_gid));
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
  const QString absolute = given.startsWith(QLatin1Char('/')) ? given : startFolder() + QLatin1Char('/') + given;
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
// folder the program starts in.
bool namesAFile(const QString& word) {
  if (word.isEmpty() || word.startsWith(QLatin1Char('-'))) return false;
  if (word.startsWith(QLatin1Char('/'))) return true;
  const QString first = word.section(QLatin1Char('/'), 0, 0);
  if (first.isEmpty() || first == QLatin1String(".") || first == QLatin1String("..")) return true;
  const Walk w = walk(first, false);
  return w.found || w.blocked;
}

// ---- what a command runs -------------------------------------------------------------------

const char* const kOwnScript =
    "to run commands of your own, write them into a script in a folder of your own and name that script as the "
    "program";
const char* const kCodeWord =
    "%1 runs code, and the word \"%2\" gives it code or an option that is not checked (only a script file named by "
    "its path is)";
const char* const kNoScript = "%1 runs code, and no script file is named for it: it would run what it is handed";
const char* const kEnvWord =
    "the word \"%1\" changes the environment or the options of the program that %2 starts, which is not checked";
const char* const kRunsAnother = "%1 starts another program named in its arguments, which is not checked";
const char* const kStartsNothing = "%1 starts the program named in its arguments, and the command names none";
const char* const kNotFound = "the program \"%1\" that %2 starts is not found";
const char* const kUnreadableWord = "the word \"%1\" holds a name that cannot be checked";
const char* const kUnreadableLine = "the first line of the script %1 does not name its interpreter in a way that can be checked";
const char* const kTooDeep = "the script %1 has interpreters that are scripts themselves, deeper than is checked";

// #! lines followed from a script to its interpreter, as deep as Linux
// follows them.
constexpr int kMaxScriptDepth = 4;
// The part of a script Linux reads for its #! line.
constexpr qsizetype kHashbangBytes = 256;

// Why a command may not run: others can change what it runs, or a word of
// it cannot be judged (`unreadable`).
struct Judged {
  QString why;
  bool unreadable = false;
};

Judged unreadableBecause(const QString& why) {
  return Judged{why + QStringLiteral("; ") + QString::fromUtf8(kOwnScript), true};
}

// What a program file does with its arguments, by its name.
enum class Runs { Program, Shell, Perl, Python, Ruby, Node, Php, Lua, Tcl, Awk, Env, Starter };

Runs kindOf(const QString& name) {
  struct Kind {
    Runs runs;
    const char* pattern;
  };
  static const std::vector<std::pair<Runs, QRegularExpression>> kinds = [] {
    const Kind list[] = {
        {Runs::Shell, "(ba|da|z|k|mk|pdk|rba|po|ya|c|tc)?sh|ash|ksh93|fish"},
        {Runs::Perl, "perl[0-9.]*"},
        {Runs::Python, "(python|pypy)[0-9.]*m?"},
        {Runs::Ruby, "j?ruby[0-9.]*"},
        {Runs::Node, "node|nodejs|deno|bun"},
        {Runs::Php, "php(-cli|-cgi)?[0-9.]*"},
        {Runs::Lua, "(lua|luajit)[0-9.]*"},
        {Runs::Tcl, "(tclsh|wish|expect|jimsh)[0-9.]*"},
        {Runs::Awk, "awk|gawk|mawk|nawk|original-awk|busybox-awk"},
        {Runs::Env, "env"},
        {Runs::Starter,
         "nice|nohup|timeout|stdbuf|setsid|xargs|sudo|su|doas|runuser|chroot|ionice|chrt|taskset|flock|time|watch|"
         "strace|ltrace|gdb|valgrind|unbuffer|busybox|eatmydata|fakeroot|firejail|systemd-run|setpriv|unshare|"
         "nsenter|prlimit|numactl|catchsegv|torsocks|proxychains[0-9]*|sg|newgrp|find|make|sed|vi|vim|ex|nvim|"
         "emacs"},
    };
    std::vector<std::pair<Runs, QRegularExpression>> out;
    for (const Kind& k : list)
      out.emplace_back(k.runs, QRegularExpression(QStringLiteral("^(%1)$").arg(QString::fromLatin1(k.pattern))));
    return out;
  }();
  for (const auto& [runs, pattern] : kinds)
    if (pattern.match(name).hasMatch()) return runs;
  return Runs::Program;
}

// The single-letter options of an interpreter that take no value and give
// it no code: flags such as a shell's -e or perl's -w.
QString plainFlags(Runs runs) {
  switch (runs) {
    case Runs::Shell: return QStringLiteral("abefhmnpuvxBCEHPT");
    case Runs::Perl: return QStringLiteral("wWXTtU");
    case Runs::Python: return QStringLiteral("bBdEIOPqsSuvR");
    case Runs::Ruby: return QStringLiteral("wvd");
    case Runs::Php: return QStringLiteral("nqH");
    case Runs::Lua: return QStringLiteral("WE");
    default: return QString();
  }
}

// Characters that end a name inside a word ("--x=/a", "/a:/b", "file:///a").
bool endsAName(QChar c) { return QStringView(u" \t\"'=:,;()[]{}<>|&@").contains(c); }

Judged judgedPath(const QString& path) {
  const Walk w = walk(path, true);
  return Judged{w.changeable};
}

// A word of the command that the program does not run as code: every path
// in it (the whole word, after "=", glued to an option, or inside it after
// a blank, a quote, ":" and the like; "~" for the home folder) is judged as
// a file argument; a "/" that belongs to no path found, or a control
// character, makes it a word that cannot be read.
Judged judgedWord(const QString& word) {
  const auto unreadable = [&] { return unreadableBecause(QString::fromUtf8(kUnreadableWord).arg(word)); };
  for (QChar c : word)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return unreadable();
  std::vector<bool> covered(static_cast<size_t>(word.size()), false);
  QStringList paths;
  bool unread = false;
  // The path the name from `from` to `to` stands for: "~" and "~/x" in the
  // home folder (a program may read them so); "~name" is another user's.
  const auto take = [&](qsizetype from, qsizetype to) {
    const QString name = word.mid(from, to - from);
    if (!name.startsWith(QLatin1Char('~'))) paths << name;
    else if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/"))) paths << startFolder() + name.mid(1);
    else unread = true;
    for (qsizetype k = from; k < to; ++k) covered[static_cast<size_t>(k)] = true;
  };
  const auto plainFrom = [&](qsizetype from) {
    for (qsizetype k = from; k < word.size(); ++k)
      if (endsAName(word.at(k))) return false;
    return true;
  };
  const auto namesOne = [&](qsizetype from) {
    const QString rest = word.mid(from);
    return !rest.isEmpty() && plainFrom(from) &&
           (rest.contains(QLatin1Char('/')) || rest.startsWith(QLatin1Char('~')) || namesAFile(rest));
  };
  const qsizetype eq = word.indexOf(QLatin1Char('='));
  if (!word.startsWith(QLatin1Char('-')) && eq < 0) {
    if (namesOne(0)) take(0, word.size());
  } else if (eq > 0 && !word.left(eq).contains(QLatin1Char('/'))) {
    // "--config=/etc/x", "-C=/etc/x", "NAME=/etc/x": the value.
    if (namesOne(eq + 1)) take(eq + 1, word.size());
  } else if (eq < 0 && !word.startsWith(QLatin1String("--")) && word.size() > 2) {
    // "-C/etc/x", "-Ilib": the value glued to a one-letter option.
    if (namesOne(2)) take(2, word.size());
  }
  for (qsizetype k = 0; k < word.size(); ++k) {
    const QChar c = word.at(k);
    if (covered[static_cast<size_t>(k)] || (c != QLatin1Char('/') && c != QLatin1Char('~'))) continue;
    if (k > 0 && !endsAName(word.at(k - 1))) continue;
    qsizetype end = k;
    while (end < word.size() && !endsAName(word.at(end))) ++end;
    take(k, end);
  }
  if (unread) return unreadable();
  for (qsizetype k = 0; k < word.size(); ++k)
    if (word.at(k) == QLatin1Char('/') && !covered[static_cast<size_t>(k)]) return unreadable();
  for (const QString& path : paths)
    if (Judged j = judgedPath(path); !j.why.isEmpty()) return j;
  return {};
}

Judged judgedWords(const QStringList& words) {
  for (const QString& word : words)
    if (Judged j = judgedWord(word); !j.why.isEmpty()) return j;
  return {};
}

// The #! line of the file `name` in `holder`: None for a file without one
// (or one this user cannot read, which no interpreter could run either),
// Unreadable for a line too long or naming no interpreter.
enum class Hashbang { None, Read, Unreadable };

Hashbang hashbang(const OpenFolder& holder, const std::string& name, QString& interpreter, QString& argument) {
  const int fd = holder.openRegular(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Hashbang::None;
  QByteArray head(kHashbangBytes, '\0');
  qsizetype got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, static_cast<size_t>(head.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  head.truncate(got);
  if (!head.startsWith("#!")) return Hashbang::None;
  const qsizetype eol = head.indexOf('\n');
  if (eol < 0 && got == kHashbangBytes) return Hashbang::Unreadable;
  QByteArray line = head.mid(2, eol < 0 ? -1 : eol - 2);
  // As Linux reads it: blanks around, the interpreter up to a blank, the
  // rest one argument.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  qsizetype at = 0;
  while (at < line.size() && blank(line.at(at))) ++at;
  qsizetype end = at;
  while (end < line.size() && !blank(line.at(end))) ++end;
  interpreter = QFile::decodeName(line.mid(at, end - at));
  QByteArray rest = line.mid(end);
  while (!rest.isEmpty() && blank(rest.front())) rest.remove(0, 1);
  while (!rest.isEmpty() && blank(rest.back())) rest.chop(1);
  argument = QFile::decodeName(rest);
  return interpreter.startsWith(QLatin1Char('/')) ? Hashbang::Read : Hashbang::Unreadable;
}

Judged judgedProgram(const QStringList& command, int depth);

// A shell or interpreter: only flags, then a script file named by its path
// (judged), then the script's arguments (judged as words).
Judged judgedInterpreter(const QStringList& command, Runs runs) {
  const QString& program = command.first();
  const QString flags = plainFlags(runs);
  qsizetype i = 1;
  for (; i < command.size(); ++i) {
    const QString& word = command.at(i);
    if (word == QLatin1String("--")) {
      ++i;
      break;
    }
    if (!word.startsWith(QLatin1Char('-')) || word.size() == 1) break;
    const bool plain = !word.startsWith(QLatin1String("--")) &&
                       std::all_of(word.begin() + 1, word.end(), [&](QChar c) { return flags.contains(c); });
    if (!plain) return unreadableBecause(QString::fromUtf8(kCodeWord).arg(program, word));
  }
  if (i >= command.size() || command.at(i) == QLatin1String("-"))
    return unreadableBecause(QString::fromUtf8(kNoScript).arg(program));
  if (Judged j = judgedPath(command.at(i)); !j.why.isEmpty()) return j;
  return judgedWords(command.mid(i + 1));
}

// awk: its program comes from files named after -f (judged); any other
// option, or a program written in the command, is code not checked.
Judged judgedAwk(const QStringList& command) {
  const QString& program = command.first();
  qsizetype i = 1;
  int scripts = 0;
  for (; i < command.size(); ++i) {
    const QString& word = command.at(i);
    if (word == QLatin1String("--")) {
      ++i;
      break;
    }
    if (!word.startsWith(QLatin1Char('-')) || word.size() == 1) break;
    if (word != QLatin1String("-f") || i + 1 >= command.size())
      return unreadableBecause(QString::fromUtf8(kCodeWord).arg(program, word));
    if (Judged j = judgedPath(command.at(++i)); !j.why.isEmpty()) return j;
    ++scripts;
  }
  if (scripts == 0) {
    if (i < command.size()) return unreadableBecause(QString::fromUtf8(kCodeWord).arg(program, command.at(i)));
    return unreadableBecause(QString::fromUtf8(kNoScript).arg(program));
  }
  return judgedWords(command.mid(i));
}

// env: the program it starts is judged as the command's own, with what env
// finds for a bare name on PATH, and every folder of PATH before it (one
// others could write could take the name first); an option or a variable
// set for the program is not checked.
Judged judgedEnv(const QStringList& command, int depth) {
  const QString& program = command.first();
  if (command.size() < 2) return unreadableBecause(QString::fromUtf8(kStartsNothing).arg(program));
  const QString& name = command.at(1);
  if (name.startsWith(QLatin1Char('-')) || name.contains(QLatin1Char('=')))
    return unreadableBecause(QString::fromUtf8(kEnvWord).arg(name, program));
  const QString found = resolveProgram(name);
  if (found.isEmpty()) return unreadableBecause(QString::fromUtf8(kNotFound).arg(name, program));
  if (!name.contains(QLatin1Char('/'))) {
    const QString home = startFolder();
    for (const QString& entry : QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'))) {
      // An empty entry is the folder the program starts in.
      const QString folder = QDir::cleanPath(entry.isEmpty() ? home : QDir(home).absoluteFilePath(entry));
      if (found == QDir::cleanPath(folder + QLatin1Char('/') + name)) break;
      if (Judged j = judgedPath(folder); !j.why.isEmpty()) return j;
    }
  }
  return judgedProgram(QStringList{found} + command.mid(2), depth + 1);
}

// The program of a command, judged as a file, its words by what a program
// of its name does with them, and for a script, its interpreter as the
// program with the script as its argument.
Judged judgedProgram(const QStringList& command, int depth) {
  const QString& program = command.first();
  if (depth > kMaxScriptDepth) return unreadableBecause(QString::fromUtf8(kTooDeep).arg(program));
  const Walk w = walk(program, true);
  if (!w.changeable.isEmpty()) return Judged{w.changeable};
  // By the name it is called by, or the name of the file a link leads to
  // ("python3" may be a link to "python3.11", or a script of its own).
  Runs runs = kindOf(program.section(QLatin1Char('/'), -1));
  if (runs == Runs::Program && w.found) runs = kindOf(QFile::decodeName(w.name.c_str()));
  Judged byKind;
  switch (runs) {
    case Runs::Program: byKind = judgedWords(command.mid(1)); break;
    case Runs::Awk: byKind = judgedAwk(command); break;
    case Runs::Env: byKind = judgedEnv(command, depth); break;
    case Runs::Starter: byKind = unreadableBecause(QString::fromUtf8(kRunsAnother).arg(program)); break;
    default: byKind = judgedInterpreter(command, runs); break;
  }
  if (!byKind.why.isEmpty()) return byKind;
  if (w.found && S_ISREG(w.st.st_mode) && w.holder.ok()) {
    QString interpreter, argument;
    switch (hashbang(w.holder, w.name, interpreter, argument)) {
      case Hashbang::Unreadable: return unreadableBecause(QString::fromUtf8(kUnreadableLine).arg(program));
      case Hashbang::Read: {
        QStringList run{interpreter};
        if (!argument.isEmpty()) run << argument;
        return judgedProgram(run + command, depth + 1);
      }
      case Hashbang::None: break;
    }
  }
  return {};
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

// Keeps an approval in the user's store. Empty when it was kept; else why
// not, and it holds for this run only (the question comes again in the
// next one).
QString remember(const QString& place, const QString& source, const QString& value) {
  try {
    UserStore store;
    if (store.readString(storeKey(place), source) != value) store.writeString(storeKey(place), source, value);
    session().remove(place + QLatin1Char('\n') + source);
    return QString();
  } catch (const RegistryError& e) {
    session().insert(place + QLatin1Char('\n') + source, value);
    return QString::fromUtf8(e.what());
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
  const QDir base(startFolder());
  if (w.contains(QLatin1Char('/'))) {
    const QString path = QDir::cleanPath(base.absoluteFilePath(w));
    return runnable(path) ? path : QString();
  }
  for (const QString& folder : QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString path = QDir::cleanPath(base.absoluteFilePath(folder) + QLatin1Char('/') + w);
    if (runnable(path)) return path;
  }
  return QString();
}

QString startFolder() {
  // $HOME as the user's programs know it, when it is a folder; else the
  // home folder of the user's entry.
  const QByteArray home = qgetenv("HOME");
  struct stat st {};
  if (home.startsWith('/') && ::stat(home.constData(), &st) == 0 && S_ISDIR(st.st_mode))
    return QDir::cleanPath(QFile::decodeName(home));
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
    return QDir::cleanPath(QFile::decodeName(pw->pw_dir));
  return QStringLiteral("/");
}

QString changeableBy(const QStringList& command, bool* unreadable) {
  if (unreadable) *unreadable = false;
  if (command.isEmpty()) return QString();
  const Judged j = judgedProgram(command, 0);
  if (unreadable) *unreadable = j.unreadable;
  return j.why;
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

bool mayRun(const Request& request, QWidget* parent, QString* changeable, bool* unreadable) {
  if (changeable) changeable->clear();
  if (unreadable) *unreadable = false;
  if (request.command.isEmpty() || request.command.first().isEmpty()) return false;
  const QString source = sourcePath(request.source);
  const QString value = record(request.command);
  // The source is judged as the reader had it open, whatever its name leads
  // to by now.
  testpoint::reach("approval.source");
  // Never started when someone else can change it, whoever set or approved
  // it: their change would run as this user.
  if (const QString why = changeableBy(request.command, unreadable); !why.isEmpty()) {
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
  if (const QString why = remember(request.place, source, value); !why.isEmpty()) {
    QString reason = why;
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    ui::messageBox(QString::fromUtf8(kNotKept).arg(shown, reason), QString(), ui::Icon::Warning, ui::Buttons::Ok,
                   ui::Sound::Exclamation, parent);
  }
  return true;
}

void recordOwn(const QString& place, const Source& source, const QStringList& command) {
  if (command.isEmpty() || command.first().isEmpty()) return;
  remember(place, sourcePath(source), record(command));
}

}  // namespace sys::approval
