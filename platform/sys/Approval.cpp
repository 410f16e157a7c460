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
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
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
  std::string path;        // its path, the links on the way followed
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
    w.path = path;
    return w;
  }
  w.found = true;
  w.st = levels.back().st;
  w.path = levels.back().path;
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

// A folder names are looked up in (a folder of PATH, XDG_DATA_DIRS or
// XDG_CONFIG_DIRS): judged as every path here, and the folder itself closed
// to others with the sticky bit as well. The sticky bit keeps others from
// replacing the user's entries, not from adding a name that a lookup finds
// first.
Judged judgedLookupFolder(const QString& folder) {
  const Walk w = walk(folder, true);
  if (!w.changeable.isEmpty()) return Judged{w.changeable};
  if (w.found && S_ISDIR(w.st.st_mode)) return Judged{openToOthers(w.st, w.path, false)};
  return {};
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

// A shell or interpreter: only flags ("-e", "+e"), then a script file named
// by its path (judged), then the script's arguments (judged as words).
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
    // A shell takes its options after "+" as well as after "-" ("+e", "+O
    // extglob"): either way only flags that give it no code pass.
    const bool option = word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('+'));
    if (!option || word.size() == 1) break;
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

// A bare name a program looks up on PATH when it runs, found at `found`:
// every folder of PATH before it (one others could write could take the
// name first) and the one it is found in (a program started gets a PATH
// without a folder others may write, and would find the name elsewhere),
// each judged as a folder names are looked up in.
Judged judgedFoldersBefore(const QString& name, const QString& found) {
  if (name.contains(QLatin1Char('/'))) return {};
  const QString home = startFolder();
  for (const QString& entry : QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'))) {
    // An empty entry is the folder the program starts in.
    const QString folder = QDir::cleanPath(entry.isEmpty() ? home : QDir(home).absoluteFilePath(entry));
    if (Judged j = judgedLookupFolder(folder); !j.why.isEmpty()) return j;
    if (found == QDir::cleanPath(folder + QLatin1Char('/') + name)) break;
  }
  return {};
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
  if (Judged j = judgedFoldersBefore(name, found); !j.why.isEmpty()) return j;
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

// ---- what this computer registers for a job ------------------------------------------------

const char* const kEntryNotClosed = "the desktop entry %1 that registers it does not count: %2";
const char* const kEntryNoDocument =
    "the desktop entry %1 that registers it gives it no document (its Exec line has no %f, %F, %u or %U)";
const char* const kEntryUnreadable = "the Exec line of the desktop entry %1 that registers it cannot be read";
const char* const kEntryWordChangeable =
    "the word \"%1\" of the desktop entry %2 that registers it names what others can change: %3";
const char* const kEntryWordUnreadable =
    "the word \"%1\" of the desktop entry %2 that registers it holds a name that cannot be checked";
const char* const kNotSystemSendmail = "%1 is not the system's sendmail (%2)";
const char* const kNoSystemSendmail = "this computer has no sendmail at %1";
const char* const kNotPlainOption =
    "\"%1\" is not one of sendmail's plain options (-t, -i, -oi, -f ADDRESS, -F NAME)";
const char* const kNotAddress =
    "\"%1\" after -f is not one plain address (one \"@\", no blank or control character, not starting with \"-\")";
const char* const kNotName = "\"%1\" after -F is not a plain name (no control character, not starting with \"-\")";
const char* const kInvisibleAddress =
    "the address after -f holds a character that does not show (%2), so what is asked about is not what is sent: "
    "\"%1\"";
const char* const kInvisibleName =
    "the name after -F holds a character that does not show (%2), so what is asked about is not what is sent: "
    "\"%1\"";
const char* const kNoAddress = "-f is not followed by an address";
const char* const kNoName = "-F is not followed by a name";

// The document types a word processor is registered for: the ones this
// program writes forms and letters in, and the ones it reads.
const char* const kDocumentTypes[] = {
    "application/rtf",
    "text/rtf",
    "application/msword",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
};

QStringList& sendmailOverride() {
  static QStringList paths;
  return paths;
}

QStringList systemSendmailPaths() {
  if (!sendmailOverride().isEmpty()) return sendmailOverride();
  return {QStringLiteral("/usr/sbin/sendmail"), QStringLiteral("/usr/lib/sendmail")};
}

// A file as the system tells files apart, its links followed.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileId(const QString& path) {
  const Walk w = walk(path, false);
  if (!w.found || !S_ISREG(w.st.st_mode)) return std::nullopt;
  return FileId{w.st.st_dev, w.st.st_ino};
}

// The files a registered program runs: the program and, for a script, the
// interpreter of its "#!" line (as deep as Linux follows them) with the
// program a bare name on that line stands for on PATH ("#!/usr/bin/env
// python3"). What the program does with its words is not guessed: being
// registered for the job decides that.
Judged judgedRunFiles(const QString& program, int depth) {
  if (depth > kMaxScriptDepth) return Judged{QString::fromUtf8(kTooDeep).arg(program), true};
  const Walk w = walk(program, true);
  if (!w.changeable.isEmpty()) return Judged{w.changeable};
  if (!w.found || !S_ISREG(w.st.st_mode) || !w.holder.ok()) return {};
  QString interpreter, argument;
  switch (hashbang(w.holder, w.name, interpreter, argument)) {
    case Hashbang::None: return {};
    case Hashbang::Unreadable: return Judged{QString::fromUtf8(kUnreadableLine).arg(program), true};
    case Hashbang::Read: break;
  }
  if (Judged j = judgedRunFiles(interpreter, depth + 1); !j.why.isEmpty()) return j;
  const bool bareName = !argument.isEmpty() && !argument.contains(QLatin1Char('/')) &&
                        !argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char(' ')) &&
                        !argument.contains(QLatin1Char('\t'));
  if (const QString found = bareName ? resolveProgram(argument) : QString(); !found.isEmpty()) {
    if (Judged j = judgedFoldersBefore(argument, found); !j.why.isEmpty()) return j;
    return judgedRunFiles(found, depth + 1);
  }
  return argument.isEmpty() ? Judged{} : judgedWord(argument);
}

// ---- desktop entries

// The "applications" folders of the XDG data folders, the user's first.
QStringList applicationFolders() {
  QStringList out;
  const auto add = [&out](const QString& base) {
    if (base.startsWith(QLatin1Char('/'))) out << QDir::cleanPath(base + QStringLiteral("/applications"));
  };
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  add(home.startsWith(QLatin1Char('/')) ? home : startFolder() + QStringLiteral("/.local/share"));
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) add(dir);
  out.removeDuplicates();
  return out;
}

struct EntryFile {
  QString id;     // its desktop file ID: "kde-writer.desktop" for kde/writer.desktop
  QString path;
};

// The desktop entries in the open folder `folder` (named `path`) and the
// folders in it, in name order.
void listEntries(const OpenFolder& folder, const QString& path, const QString& prefix, int depth,
                 std::vector<EntryFile>& out) {
  std::vector<OpenFolder::Entry> entries = folder.entries();
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const OpenFolder::Entry& e : entries) {
    const QString name = QFile::decodeName(e.name.c_str());
    unsigned char type = e.type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (!folder.entryStatus(e.name, st)) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR && depth < 4) {
      if (const OpenFolder sub = folder.child(e.name); sub.ok())
        listEntries(sub, path + QLatin1Char('/') + name, prefix + name + QLatin1Char('-'), depth + 1, out);
    } else if ((type == DT_REG || type == DT_LNK) && name.endsWith(QLatin1String(".desktop"))) {
      out.push_back(EntryFile{prefix + name, path + QLatin1Char('/') + name});
    }
  }
}

// A desktop entry's text read through a walk of its path; with `strict`
// only when nobody but the user or root can change it (`changeable` says
// why not).
struct EntryText {
  bool read = false;
  QByteArray text;
  QString changeable;
};

EntryText entryText(const QString& path, bool strict) {
  constexpr qint64 kMaxEntry = 1 << 20;
  EntryText out;
  const Walk w = walk(path, strict);
  out.changeable = w.changeable;
  if (!out.changeable.isEmpty() || !w.found || !S_ISREG(w.st.st_mode) || !w.holder.ok()) return out;
  const int fd = w.holder.openRegular(w.name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  QFile f;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return out;
  }
  out.text = f.read(kMaxEntry);
  out.read = f.error() == QFileDevice::NoError;
  return out;
}

struct DesktopEntry {
  QString type, exec, name, icon;
  QStringList mimeTypes;
  bool hidden = false;
};

// A value as the entry writes it, its escapes (\s, \n, \t, \r, \\) undone;
// any other backslash stays for the Exec line's own quoting.
QString unescapedValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c != QLatin1Char('\\') || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const QChar n = value.at(++i);
    if (n == QLatin1Char('s')) out += QLatin1Char(' ');
    else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
    else if (n == QLatin1Char('\\')) out += QLatin1Char('\\');
    else out += QLatin1Char('\\') + QString(n);
  }
  return out;
}

// The keys of the "[Desktop Entry]" group that tell what the entry starts
// and for which types (the untranslated ones).
DesktopEntry parsedEntry(const QByteArray& text) {
  DesktopEntry e;
  bool inGroup = false;
  for (QByteArray line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const QString l = QString::fromUtf8(line).trimmed();
    if (l.isEmpty() || l.startsWith(QLatin1Char('#'))) continue;
    if (l.startsWith(QLatin1Char('['))) {
      inGroup = l == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = l.indexOf(QLatin1Char('='));
    if (!inGroup || eq <= 0) continue;
    const QString key = l.left(eq).trimmed();
    const QString value = unescapedValue(l.mid(eq + 1).trimmed());
    if (key == QLatin1String("Type")) e.type = value;
    else if (key == QLatin1String("Exec")) e.exec = value;
    else if (key == QLatin1String("Name")) e.name = value;
    else if (key == QLatin1String("Icon")) e.icon = value;
    else if (key == QLatin1String("Hidden")) e.hidden = value == QLatin1String("true");
    else if (key == QLatin1String("MimeType")) {
      for (const QString& type : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) e.mimeTypes << type.trimmed();
    }
  }
  return e;
}

bool opensDocuments(const DesktopEntry& e) {
  for (const char* type : kDocumentTypes)
    if (e.mimeTypes.contains(QLatin1String(type), Qt::CaseInsensitive)) return true;
  return false;
}

// An Exec line in words, as the desktop entry format quotes them: a word in
// double quotes may hold blanks, and there \" \` \$ \\ stand for the
// character. Empty for a line that cannot be read.
QStringList execWords(const QString& exec) {
  QStringList words;
  QString word;
  bool inWord = false, quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec.at(i + 1))) {
        word += exec.at(++i);
      } else {
        word += c;
      }
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
    } else if (c == QLatin1Char('"')) {
      quoted = inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return {};
  if (inWord) words << word;
  return words;
}

// What a registered command starts, and what of it is judged beyond its
// program: the fixed words as they are judged (the text a caption put in
// them left out), the program env starts for it (when it starts through
// env), and the desktop entry that registers it.
struct Registered {
  Launch launch;
  QStringList judged;
  QString started;
  QString entry;
};

// A word env reads as a variable to set: NAME=VALUE.
bool setsVariable(const QString& word) {
  static const QRegularExpression variable(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
  return variable.match(word).hasMatch();
}

// Whether `word` names env: by the name it is called by, or the name of the
// file it leads to.
bool namesEnv(const QString& word) {
  if (kindOf(word.section(QLatin1Char('/'), -1)) == Runs::Env) return true;
  const QString found = resolveProgram(word);
  return !found.isEmpty() && kindOf(found.section(QLatin1Char('/'), -1)) == Runs::Env;
}

// The index of the word of an Exec line that names the program: the first,
// or, when the first starts it through env, the first after env's NAME=VALUE
// words; -1 when there is none (env with an option of its own).
qsizetype programIndex(const QStringList& words) {
  if (words.isEmpty()) return -1;
  if (!namesEnv(words.first())) return 0;
  qsizetype i = 1;
  while (i < words.size() && setsVariable(words.at(i))) ++i;
  return i < words.size() && !words.at(i).startsWith(QLatin1Char('-')) && !words.at(i).contains(QLatin1Char('%'))
             ? i
             : -1;
}

// What the entry at `location` starts for one document: the Exec line's
// words with its field codes filled in (%f, %F, %u, %U: the document, %F and
// %U in a word of their own, %f and %u maybe with text around them; %i:
// "--icon" and the icon; %c: the name; %k: the entry; %%: "%"; the old %d,
// %D, %n, %N, %v, %m: nothing). The word at `programAt` of the Exec line
// names the program (programIndex); it holds no field code. `problem` says
// why there is none.
std::optional<Registered> launchOf(const DesktopEntry& e, const QString& location, qsizetype programAt,
                                   QString* problem) {
  const QStringList words = execWords(e.exec);
  if (words.isEmpty() || programAt < 0 || programAt >= words.size() ||
      words.at(programAt).contains(QLatin1Char('%'))) {
    *problem = QString::fromUtf8(kEntryUnreadable).arg(location);
    return std::nullopt;
  }
  // The words as they start, and as they are judged: a caption is no file.
  QStringList out, checked;
  qsizetype slot = -1, programOut = -1;
  QString prefix, suffix, checkedPrefix, checkedSuffix;
  for (qsizetype w = 0; w < words.size(); ++w) {
    const QString& word = words.at(w);
    if (w == programAt) programOut = out.size();
    if (word == QLatin1String("%F") || word == QLatin1String("%U") || word == QLatin1String("%f") ||
        word == QLatin1String("%u")) {
      if (slot >= 0 || out.isEmpty()) {
        *problem = QString::fromUtf8(kEntryUnreadable).arg(location);
        return std::nullopt;
      }
      slot = out.size();
      continue;
    }
    if (word == QLatin1String("%i")) {
      if (!e.icon.isEmpty()) {
        out << QStringLiteral("--icon") << e.icon;
        checked << QStringLiteral("--icon") << e.icon;
      }
      continue;
    }
    QString filled, judged;
    qsizetype documentAt = -1, judgedDocumentAt = -1;
    bool onlyOld = true;
    for (qsizetype i = 0; i < word.size(); ++i) {
      if (word.at(i) != QLatin1Char('%')) {
        filled += word.at(i);
        judged += word.at(i);
        onlyOld = false;
        continue;
      }
      const QChar code = i + 1 < word.size() ? word.at(++i) : QChar();
      if (QStringView(u"dDnNvm").contains(code)) continue;
      onlyOld = false;
      if (code == QLatin1Char('%')) {
        filled += QLatin1Char('%');
        judged += QLatin1Char('%');
      } else if (code == QLatin1Char('c')) {
        filled += e.name;
      } else if (code == QLatin1Char('k')) {
        filled += location;
        judged += location;
      } else if ((code == QLatin1Char('f') || code == QLatin1Char('u')) && documentAt < 0 && slot < 0 &&
                 !out.isEmpty()) {
        documentAt = filled.size();
        judgedDocumentAt = judged.size();
      } else {
        *problem = QString::fromUtf8(kEntryUnreadable).arg(location);
        return std::nullopt;
      }
    }
    if (documentAt >= 0) {
      slot = out.size();
      prefix = filled.left(documentAt);
      suffix = filled.mid(documentAt);
      checkedPrefix = judged.left(judgedDocumentAt);
      checkedSuffix = judged.mid(judgedDocumentAt);
      continue;
    }
    if (!onlyOld) {
      out << filled;
      checked << judged;
    }
  }
  if (slot < 0) {
    *problem = QString::fromUtf8(kEntryNoDocument).arg(location);
    return std::nullopt;
  }
  Registered r;
  r.launch = Launch{out.first(), out.mid(1, slot - 1), out.mid(slot), prefix, suffix};
  r.entry = location;
  // The program (and env's program) are judged as programs, not as words.
  for (qsizetype k = 1; k < checked.size(); ++k)
    if (k != programOut) r.judged << checked.at(k);
  for (const QString& piece : {checkedPrefix, checkedSuffix})
    if (!piece.isEmpty()) r.judged << piece;
  return r;
}

// The word processor a desktop entry registers `program` as (see the
// header); `why` tells of an entry for it that does not count.
std::optional<Registered> registeredWordProcessor(const QStringList& command, QString* why) {
  if (command.size() != 1) return std::nullopt;
  const std::optional<FileId> target = fileId(command.first());
  if (!target) return std::nullopt;
  // The entry's launch when it registers the program; `problem` when it
  // would but cannot.
  const auto registers = [&](const QByteArray& text, const QString& path,
                              QString* problem) -> std::optional<Registered> {
    const DesktopEntry e = parsedEntry(text);
    if (e.hidden || e.type != QLatin1String("Application") || !opensDocuments(e)) return std::nullopt;
    const QStringList words = execWords(e.exec);
    const qsizetype at = programIndex(words);
    if (at < 0) return std::nullopt;
    const QString found = resolveProgram(words.at(at));
    if (found.isEmpty() || fileId(found) != target) return std::nullopt;
    QString entryProblem;
    std::optional<Registered> r = launchOf(e, path, at, &entryProblem);
    if (!r) {
      *problem = entryProblem;
      return std::nullopt;
    }
    if (at == 0) {
      r->launch.program = found;
      return r;
    }
    // Through env: env by its full path, handed the program's full path, so
    // that nothing is looked up on PATH when it starts.
    const QString env = resolveProgram(words.first());
    if (env.isEmpty()) return std::nullopt;
    if (at - 1 >= r->launch.before.size()) return std::nullopt;
    r->launch.program = env;
    r->launch.before[at - 1] = found;
    r->started = found;
    return r;
  };
  QSet<QString> seen;
  for (const QString& folderPath : applicationFolders()) {
    const OpenFolder folder = OpenFolder::openFollowing(QFile::encodeName(folderPath).toStdString());
    if (!folder.ok()) continue;
    std::vector<EntryFile> files;
    listEntries(folder, folderPath, QString(), 0, files);
    for (const EntryFile& file : files) {
      if (seen.contains(file.id)) continue;   // an entry of the same name before it hides it
      const EntryText loose = entryText(file.path, false);
      if (!loose.read) continue;
      seen.insert(file.id);
      QString problem;
      if (!registers(loose.text, file.path, &problem)) {
        if (!problem.isEmpty() && why && why->isEmpty()) *why = problem;
        continue;
      }
      // What counts is read through a walk that finds nobody else can
      // change the entry.
      const EntryText closed = entryText(file.path, true);
      if (!closed.changeable.isEmpty()) {
        if (why && why->isEmpty()) *why = QString::fromUtf8(kEntryNotClosed).arg(file.path, closed.changeable);
        continue;
      }
      if (!closed.read) continue;
      if (std::optional<Registered> r = registers(closed.text, file.path, &problem)) return r;
    }
  }
  return std::nullopt;
}

// ---- the system's sendmail

// A character that does not show as itself, beside the controls and
// separators the plain address and name refuse on their own: a format
// character (U+202E, U+200B, U+FEFF), a private-use, unassigned or
// surrogate code, and the other characters Unicode has programs show as
// nothing (variation selectors, fillers, the combining grapheme joiner).
bool invisible(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned: return true;
    default: break;
  }
  const auto within = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
  return c == 0x034F || within(0x115F, 0x1160) || within(0x17B4, 0x17B5) || within(0x180B, 0x180F) ||
         c == 0x3164 || within(0xFE00, 0xFE0F) || c == 0xFFA0 || within(0xFFF0, 0xFFF8) ||
         within(0xE0000, 0xE0FFF);
}

// The characters of `value`, a lone surrogate as itself.
std::vector<char32_t> codePoints(const QString& value) {
  std::vector<char32_t> out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
      out.push_back(QChar::surrogateToUcs4(c, value.at(i + 1)));
      ++i;
    } else {
      out.push_back(c.unicode());
    }
  }
  return out;
}

// The code of the character `c` as Unicode writes it ("U+202E").
QString codeOf(char32_t c) { return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper(); }

// The characters of `value` that do not show, by their code ("U+202E"),
// each once; empty when every one shows.
QStringList invisibleCodes(const QString& value) {
  QStringList codes;
  for (char32_t c : codePoints(value)) {
    if (!invisible(c)) continue;
    if (const QString code = codeOf(c); !codes.contains(code)) codes << code;
  }
  return codes;
}

// `value` as a message shows it: each character that does not show as its
// code in angle brackets ("<U+202E>").
QString shownVisibly(const QString& value) {
  QString out;
  for (char32_t c : codePoints(value)) {
    if (invisible(c)) out += QLatin1Char('<') + codeOf(c) + QLatin1Char('>');
    else out += QString::fromUcs4(&c, 1);
  }
  return out;
}

// One address for sendmail's -f: one "@" with something either side, no
// blank or control character, not starting with "-".
bool plainAddress(const QString& value) {
  if (value.isEmpty() || value.startsWith(QLatin1Char('-')) || value.count(QLatin1Char('@')) != 1 ||
      value.startsWith(QLatin1Char('@')) || value.endsWith(QLatin1Char('@')))
    return false;
  return std::none_of(value.begin(), value.end(),
                      [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

// A name for sendmail's -F: no control character, not starting with "-".
bool plainName(const QString& value) {
  if (value.isEmpty() || value.startsWith(QLatin1Char('-'))) return false;
  return std::none_of(value.begin(), value.end(), [](QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
}

std::optional<Registered> registeredMailCommand(const QStringList& command, QString* why) {
  const auto refused = [why](const QString& text) {
    if (why) *why = text;
    return std::nullopt;
  };
  const std::optional<FileId> program = fileId(command.first());
  QStringList installed;
  QString systems;   // the system's path of the program
  for (const QString& path : systemSendmailPaths()) {
    const std::optional<FileId> system = fileId(path);
    if (!system) continue;
    installed << path;
    if (program && *program == *system && systems.isEmpty()) systems = path;
  }
  if (installed.isEmpty())
    return refused(QString::fromUtf8(kNoSystemSendmail).arg(systemSendmailPaths().join(QStringLiteral(" or "))));
  if (systems.isEmpty()) return refused(QString::fromUtf8(kNotSystemSendmail).arg(command.first(), installed.first()));
  const QString flags = QStringLiteral("ti");
  for (qsizetype i = 1; i < command.size(); ++i) {
    const QString& word = command.at(i);
    if (word == QLatin1String("-oi")) continue;
    // -t and -i, alone or together ("-ti").
    if (word.size() > 1 && word.startsWith(QLatin1Char('-')) &&
        std::all_of(word.begin() + 1, word.end(), [&](QChar c) { return flags.contains(c); }))
      continue;
    const bool address = word.startsWith(QLatin1String("-f")), name = word.startsWith(QLatin1String("-F"));
    if (!address && !name) return refused(QString::fromUtf8(kNotPlainOption).arg(word));
    if (word.size() == 2 && i + 1 >= command.size())
      return refused(QString::fromUtf8(address ? kNoAddress : kNoName));
    const QString value = word.size() > 2 ? word.mid(2) : command.at(++i);
    if (const QStringList codes = invisibleCodes(value); !codes.isEmpty())
      return refused(QString::fromUtf8(address ? kInvisibleAddress : kInvisibleName)
                         .arg(shownVisibly(value), codes.join(QStringLiteral(", "))));
    if (address && !plainAddress(value)) return refused(QString::fromUtf8(kNotAddress).arg(value));
    if (name && !plainName(value)) return refused(QString::fromUtf8(kNotName).arg(value));
  }
  // Started as the system's path: a program that is sendmail and more at
  // once (a shell too) acts by the name it is started under.
  Registered r;
  r.launch = Launch{systems, command.mid(1), {}};
  return r;
}

std::optional<Registered> registered(Job job, const QStringList& command, QString* why) {
  if (why) why->clear();
  if (command.isEmpty() || command.first().isEmpty()) return std::nullopt;
  return job == Job::WordProcessor ? registeredWordProcessor(command, why) : registeredMailCommand(command, why);
}

// What a registered command runs, judged: its files (and those of the
// program it starts through env), and for a word processor every path its
// entry's fixed words hold, a word that fails named with its entry
// (sendmail's plain options hold none).
Judged judgedRegistered(Job job, const Registered& r) {
  if (Judged j = judgedRunFiles(r.launch.program, 0); !j.why.isEmpty()) return j;
  if (job != Job::WordProcessor) return {};
  if (!r.started.isEmpty())
    if (Judged j = judgedRunFiles(r.started, 0); !j.why.isEmpty()) return j;
  for (const QString& word : r.judged) {
    const Judged j = judgedWord(word);
    if (j.why.isEmpty()) continue;
    // Said as a word that cannot be checked, naming it and its entry: the
    // program itself may be nobody's but the system's.
    if (j.unreadable) return Judged{QString::fromUtf8(kEntryWordUnreadable).arg(word, r.entry), true};
    return Judged{QString::fromUtf8(kEntryWordChangeable).arg(word, r.entry, j.why), true};
  }
  return {};
}

// The entry is the source file or a file the table engine keeps beside it.
bool belongsToSource(const QString& entry, const QString& file) {
  if (entry.compare(file, Qt::CaseInsensitive) == 0) return true;
  return entry.size() > file.size() && entry.at(file.size()) == QLatin1Char('-') &&
         entry.left(file.size()).compare(file, Qt::CaseInsensitive) == 0;
}

// What the store keeps of an approval: the command, whether the user set
// it (through a setup dialog, or in a source of the user's alone), and for
// an answer to the question what it started as (the entry's command, the
// system's sendmail).
QString record(const QStringList& command, bool own, const QStringList& started = QStringList()) {
  QJsonObject o;
  o.insert(QStringLiteral("command"), QJsonArray::fromStringList(command));
  if (own) o.insert(QStringLiteral("own"), true);
  if (!started.isEmpty()) o.insert(QStringLiteral("started"), QJsonArray::fromStringList(started));
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

struct Approved {
  QStringList command;
  bool own = false;
  QStringList started;
};

// What an approval kept (older approvals kept more beside it; those of
// before "own" was kept count as answers to the question, and those of
// before "started" was kept have none).
Approved recorded(const QString& value) {
  const QJsonObject o = QJsonDocument::fromJson(value.toUtf8()).object();
  Approved out;
  for (const QJsonValue& word : o.value(QStringLiteral("command")).toArray()) out.command << word.toString();
  out.own = o.value(QStringLiteral("own")).toBool();
  for (const QJsonValue& word : o.value(QStringLiteral("started")).toArray()) out.started << word.toString();
  return out;
}

QString storeKey(const QString& place) { return QString::fromLatin1(kStoreKey) + QLatin1Char('\\') + place; }

// The command approved or set for `place` and `source`: the one of this
// run when the store could not keep it, else the store's.
Approved approvedBefore(const QString& place, const QString& source) {
  const auto it = session().constFind(place + QLatin1Char('\n') + source);
  if (it != session().constEnd()) return recorded(*it);
  return recorded(UserStore().readString(storeKey(place), source));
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

namespace {

// Whether `path` leads to a program this user may run (or to another
// user's link, judged where it is run: changeableBy names the link).
bool runnable(const QString& path) {
  const Walk found = walk(path, false);
  if (found.blocked) return true;
  return found.found && S_ISREG(found.st.st_mode) &&
         ::faccessat(found.holder.fd(), found.name.c_str(), X_OK, AT_EACCESS) == 0;
}

// The folders of a PATH value (the process's own when none is given), made
// absolute from the start folder.
QStringList pathFolders(const std::optional<QString>& value = std::nullopt) {
  const QDir base(startFolder());
  QStringList out;
  const QString path = value ? *value : QString::fromLocal8Bit(qgetenv("PATH"));
  for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    out << QDir::cleanPath(base.absoluteFilePath(folder));
  return out;
}

// PATH as the user had it before makeEnvironmentOwn left folders out of it:
// a program of the program's own found in a folder left out is named as
// passed over when nothing else is found.
std::optional<QString>& pathAtStart() {
  static std::optional<QString> path;
  return path;
}

// ---- the environment's folders of names

// The variables that name folders programs and libraries look names up in.
const char* const kLookupVariables[] = {"PATH", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};

// A value that names no folder (/dev/null is none, and only root can change
// it): a lookup in it finds nothing, where an empty value would stand for
// the defaults, or for PATH the current folder.
const char* const kNoFolder = "/dev/null";

// What an unset or empty variable stands for.
QString lookupDefaults(const QString& name) {
  if (name == QLatin1String("XDG_DATA_DIRS")) return QStringLiteral("/usr/local/share:/usr/share");
  if (name == QLatin1String("XDG_CONFIG_DIRS")) return QStringLiteral("/etc/xdg");
  // PATH: what the C library looks programs up in without one.
  QByteArray path(static_cast<qsizetype>(::confstr(_CS_PATH, nullptr, 0)), '\0');
  if (path.isEmpty() || ::confstr(_CS_PATH, path.data(), static_cast<size_t>(path.size())) == 0)
    return QStringLiteral("/bin:/usr/bin");
  return QString::fromLocal8Bit(path.constData());
}

// The folders of the list `value` of the variable `name` that nobody but the
// user and root can add a name to or change, in their order, each once. A
// relative folder of PATH is taken from the start folder, as a program
// started there finds it; one of the XDG lists counts for nothing (so the
// XDG base directory rules say).
QStringList ownFolders(const QString& name, const QString& value) {
  const bool path = name == QLatin1String("PATH");
  const QDir base(startFolder());
  QStringList kept;
  for (const QString& entry : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (!path && !entry.startsWith(QLatin1Char('/'))) continue;
    const QString folder = QDir::cleanPath(base.absoluteFilePath(entry));
    if (!kept.contains(folder) && judgedLookupFolder(folder).why.isEmpty()) kept << folder;
  }
  return kept;
}

// The value the variable `name` gets when it was `value` (std::nullopt:
// unset), or std::nullopt when it stays as it is. One naming no folder at
// all stands for its defaults, and so does one that keeps no folder: the
// defaults that pass are set then, never an empty value that a tool would
// read as its defaults again (or, in PATH, as the current folder).
std::optional<QString> ownValue(const QString& name, const std::optional<QString>& value) {
  const bool path = name == QLatin1String("PATH");
  bool namesAFolder = false;
  if (value) {
    for (const QString& entry : value->split(QLatin1Char(':'), Qt::SkipEmptyParts))
      if (path || entry.startsWith(QLatin1Char('/'))) namesAFolder = true;
  }
  QStringList kept = namesAFolder ? ownFolders(name, *value) : QStringList();
  const QString defaults = lookupDefaults(name);
  // Unset with every default passing: as it is.
  if (!namesAFolder && !value && ownFolders(name, defaults) == pathFolders(defaults)) return std::nullopt;
  if (kept.isEmpty()) kept = ownFolders(name, defaults);
  const QString own = kept.isEmpty() ? QString::fromLatin1(kNoFolder) : kept.join(QLatin1Char(':'));
  if (value && *value == own) return std::nullopt;
  return own;
}

QStringList& foldersOverride() {
  static QStringList folders;
  return folders;
}

// The folders the system keeps its programs in, as root's PATH lists them.
QStringList systemFolders() {
  if (!foldersOverride().isEmpty()) return foldersOverride();
  return {QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/sbin"),
          QStringLiteral("/usr/bin"),        QStringLiteral("/sbin"),           QStringLiteral("/bin")};
}

QSet<QString>& told() {
  static QSet<QString> notices;
  return notices;
}

}  // namespace

QString resolveProgram(const QString& word) {
  const QString w = word.trimmed();
  if (w.isEmpty()) return QString();
  if (w.contains(QLatin1Char('/'))) {
    // "~/bin/x" as the user's shell reads it: in the home folder.
    const QDir base(startFolder());
    const QString path = w.startsWith(QLatin1String("~/")) ? QDir::cleanPath(base.path() + w.mid(1))
                                                             : QDir::cleanPath(base.absoluteFilePath(w));
    return runnable(path) ? path : QString();
  }
  for (const QString& folder : pathFolders()) {
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + w);
    if (runnable(path)) return path;
  }
  return QString();
}

SystemProgram systemProgram(const QStringList& names) {
  // The system's places for every name first, then PATH's.
  QStringList candidates;
  for (const QString& name : names) {
    if (name == QLatin1String("sendmail")) {
      candidates << systemSendmailPaths();
      continue;
    }
    for (const QString& folder : systemFolders()) candidates << QDir::cleanPath(folder + QLatin1Char('/') + name);
  }
  // PATH as the user had it: a program in a folder left out of it is
  // passed over, and named when nothing else is found.
  const qsizetype fromPath = candidates.size();
  QStringList lookedIn;
  for (const QString& name : names) {
    for (const QString& folder : pathFolders(pathAtStart())) {
      candidates << QDir::cleanPath(folder + QLatin1Char('/') + name);
      lookedIn << folder;
    }
  }
  SystemProgram out;
  QStringList passedOver;
  QSet<QString> tried;
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    const QString& path = candidates.at(i);
    if (tried.contains(path)) continue;
    tried.insert(path);
    if (!runnable(path)) continue;
    Judged j = judgedRunFiles(path, 0);
    // Found by its name in a folder of PATH: others may not add names there.
    if (j.why.isEmpty() && i >= fromPath) j = judgedLookupFolder(lookedIn.at(i - fromPath));
    if (j.why.isEmpty()) {
      out.path = path;
      break;
    }
    passedOver << QStringLiteral("the program %1 was not used: %2").arg(path, j.why);
  }
  out.notUsed = passedOver.join(QStringLiteral("; "));
  return out;
}

void makeEnvironmentOwn() {
  if (!pathAtStart() && qEnvironmentVariableIsSet("PATH")) pathAtStart() = qEnvironmentVariable("PATH");
  for (const char* name : kLookupVariables) {
    const std::optional<QString> value =
        qEnvironmentVariableIsSet(name) ? std::optional<QString>(qEnvironmentVariable(name)) : std::nullopt;
    if (const std::optional<QString> own = ownValue(QLatin1String(name), value)) qputenv(name, QFile::encodeName(*own));
  }
}

void prepareStart(QProcess& process) {
  process.setWorkingDirectory(startFolder());
  // The program's own environment is the user's own from its start; what
  // was put in it since is judged again.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : kLookupVariables) {
    const QString key = QLatin1String(name);
    const std::optional<QString> value =
        environment.contains(key) ? std::optional<QString>(environment.value(key)) : std::nullopt;
    if (const std::optional<QString> own = ownValue(key, value)) environment.insert(key, *own);
  }
  process.setProcessEnvironment(environment);
}

bool firstTelling(const QString& notice) {
  if (told().contains(notice)) return false;
  told().insert(notice);
  return true;
}

QString sourcePath(const Source& source) {
  return QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(source.folder.path().c_str())) +
                         QLatin1Char('/') + source.file);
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
    // A character that does not show is shown by its code, so that what is
    // read is what runs.
    const QString visible = shownVisibly(word);
    shown << (quote ? QLatin1Char('"') + visible + QLatin1Char('"') : visible);
  }
  return shown.join(QLatin1Char(' '));
}

std::optional<Launch> registeredFor(Job job, const QStringList& command, QString* why) {
  const std::optional<Registered> r = registered(job, command, why);
  if (!r) return std::nullopt;
  return r->launch;
}

bool mayRun(const Request& request, QWidget* parent, Launch* launch, Refusal* refusal) {
  Refusal ignored;
  Refusal& refused = refusal ? *refusal : ignored;
  refused = Refusal{};
  if (launch) *launch = Launch{};
  if (request.command.isEmpty() || request.command.first().isEmpty()) {
    refused.kind = Refusal::Kind::NotRegistered;
    return false;
  }
  const QString source = sourcePath(request.source);
  // The source is judged as the reader had it open, whatever its name leads
  // to by now.
  testpoint::reach("approval.source");
  QString owner;
  const bool alone = isPrivate(request.source, &owner);
  const Approved before = approvedBefore(request.place, source);
  if (alone || (before.own && before.command == request.command)) {
    // The user's own command starts as set, once nobody else can change
    // what it runs.
    bool unreadable = false;
    if (const QString why = changeableBy(request.command, &unreadable); !why.isEmpty()) {
      refused = Refusal{unreadable ? Refusal::Kind::Unreadable : Refusal::Kind::Changeable, why};
      return false;
    }
    // Kept as the user's own, so that it stays theirs once others share the folder.
    if (alone) remember(request.place, source, record(request.command, true));
    if (launch) *launch = Launch{request.command.first(), request.command.mid(1), {}};
    return true;
  }
  // Another user's setting: only what this computer registers for the job,
  // and never what others can change, whoever approved it.
  QString why;
  const std::optional<Registered> starts = registered(request.job, request.command, &why);
  if (!starts) {
    refused = Refusal{Refusal::Kind::NotRegistered, why};
    return false;
  }
  if (const Judged j = judgedRegistered(request.job, *starts); !j.why.isEmpty()) {
    refused = Refusal{j.unreadable ? Refusal::Kind::Unreadable : Refusal::Kind::Changeable, j.why};
    return false;
  }
  if (before.command != request.command) {
    const QString where = owner.isEmpty() ? QString::fromUtf8(kWhere).arg(source)
                                          : QString::fromUtf8(kWhereOwned).arg(source, owner);
    // The question names what will start: the entry's command, the system's
    // sendmail; and what was allowed before as it started then (the user's
    // own command: as set; an answer that did not keep it: as it would
    // start now, else as it was set).
    const QString shown = shownCommand(starts->launch.command());
    QStringList allowed = before.own ? before.command : before.started;
    if (allowed.isEmpty() && !before.command.isEmpty()) {
      const std::optional<Registered> then = registered(request.job, before.command, nullptr);
      allowed = then ? then->launch.command() : before.command;
    }
    const QString asked = before.command.isEmpty()
                              ? QString::fromUtf8(kQuestion).arg(shown, request.purpose)
                              : QString::fromUtf8(kChangedQuestion).arg(shown, request.purpose,
                                                                        shownCommand(allowed));
    if (ui::messageBox(asked + QStringLiteral("\n\n") + where, QString(), ui::Icon::Warning, ui::Buttons::YesNo,
                       ui::Sound::Exclamation, parent) != ui::IdYes) {
      refused.kind = Refusal::Kind::Declined;
      return false;
    }
    if (const QString notKept =
            remember(request.place, source, record(request.command, false, starts->launch.command()));
        !notKept.isEmpty()) {
      QString reason = notKept;
      while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
      ui::messageBox(QString::fromUtf8(kNotKept).arg(shown, reason), QString(), ui::Icon::Warning, ui::Buttons::Ok,
                     ui::Sound::Exclamation, parent);
    }
  }
  if (launch) *launch = starts->launch;
  return true;
}

void recordOwn(const QString& place, const Source& source, const QStringList& command) {
  if (command.isEmpty() || command.first().isEmpty()) return;
  remember(place, sourcePath(source), record(command, true));
}

namespace testing {
void setSystemSendmail(const QStringList& paths) { sendmailOverride() = paths; }
void setSystemFolders(const QStringList& folders) { foldersOverride() = folders; }
void forgetTold() { told().clear(); }
void forgetPathAtStart() { pathAtStart().reset(); }
}  // namespace testing

}  // namespace sys::approval
