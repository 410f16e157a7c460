#include "letters/OutsideEdit.h"

#include "core/Common.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Xfercont.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/SaveFile.h"
#include "platform/sys/TestPoint.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace outsideedit {
namespace {

namespace text {
const char* const kNotCopied = "The document \"%1\" was not handed to the word processor: %2.";
const char* const kChanged =
    "%1 was changed or opened by another program after it was handed to your word processor, so your edit was "
    "not saved over it: it is kept beside it as %2.";
const char* const kDeleted =
    "The letter %1 was deleted by another program after it was handed to your word processor: your edit is kept "
    "as %2.";
const char* const kNotSaved =
    "Your word processor's save of %1 could not be saved there: %2. It stays in %3 and is saved when it can be.";
const char* const kLastSave =
    "The last save your word processor made of %1 had not been saved there yet; it is saved there now.";
const char* const kLastSaveKept = "The last save your word processor made of %1 had not been saved there yet.";
const char* const kNotPlain = "the letter's event names \"%1\", which is not a file directly in the letter folder %2";
const char* const kNoName = "the letter's event names no file";
const char* const kNoLetterFolder = "the letter's event names %1, and the contact's database has no letter folder";
const char* const kFolderNotOpened = "the letter folder %1 cannot be opened: %2";
const char* const kNotRecorded = "the record of the edit could not be written (%1)";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// A reason put into a sentence of its own: without the full stop it may
// end in.
QString clause(QString why) {
  while (why.endsWith(QLatin1Char('.'))) why.chop(1);
  return why;
}

// "Your word processor's save of ... could not be saved there: ...".
QString notSaved(const QString& document, const QString& why, const QString& copy) {
  return tr8(text::kNotSaved).arg(document, clause(why), copy);
}
// What a close or a start says of the last save of `target` it carried
// back (`step`: Carried or Kept) after what the carry-back said (`said`).
// An edit a stopped run had kept already, unsaid, is said as kept.
QString lastSaveSaid(Edit::Step step, const QString& target, const QString& said, bool keptBefore) {
  if (keptBefore) return said;
  const QString last = tr8(step == Edit::Step::Carried ? text::kLastSave : text::kLastSaveKept).arg(target);
  return said.isEmpty() ? last : last + QLatin1Char(' ') + said;
}

std::string std8(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString fromStd(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// The hand-off's record of the edit, beside the copy (read by a deletion
// too: handedover).
const char* const kStateName = handedover::kRecordName;
const char* const kKeptMark = " (edited copy";

QByteArray digest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Whether two looks at a file saw the same file, unchanged: the same inode,
// size, and times of its last write and change.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads what the descriptor `fd` holds, from its start; closes it. False
// when it cannot be read.
bool readAllOf(int fd, QByteArray& bytes) {
  QFile f;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  bytes = f.readAll();
  return f.error() == QFileDevice::NoError;
}

// The file `name` of the open folder `folder` saved whole as `bytes`: a new
// file renamed over the name through the folder. With `newOnly`, only
// where nothing has the name (*taken then).
bool saveIn(const sys::OpenFolder& folder, const QString& name, const QByteArray& bytes, bool newOnly, bool* taken,
            QString* why) {
  sys::SaveFile file(folder, name);
  file.setNewNameOnly(newOnly);
  bool ok = sys::openWhole(file, why) && sys::writeWhole(file, bytes, why) && sys::commitWhole(file, why);
  if (!ok && taken) *taken = newOnly && file.nameTaken();
  return ok;
}

// "NAME (edited copy).EXT", and "NAME (edited copy 2).EXT" on.
QString keptName(const QString& name, int n) {
  const QFileInfo f(name);
  const QString stem = f.suffix().isEmpty() ? name : name.left(name.size() - f.suffix().size() - 1);
  const QString mark = tr8(kKeptMark) + (n > 1 ? QStringLiteral(" %1)").arg(n) : QStringLiteral(")"));
  return stem + mark + (f.suffix().isEmpty() ? QString() : QLatin1Char('.') + f.suffix());
}

// Where a save goes: the folder holding the document now, opened, and its
// name there.
struct Target {
  sys::OpenFolder folder;
  QString name;
  QString path;            // for messages and the record
  bool deleted = false;    // the letter's event is gone: nowhere to save it
  bool waiting = false;    // another program moves or deletes the contact
  QString refused;         // why it cannot be reached
  std::unique_ptr<xfercont::HeldContacts> held;   // the contact's hold while the save goes
};

// The folder `path` names, opened as the shared setup names it (a link in
// its own place only when the user's or the system's).
sys::OpenFolder openNamed(const QString& path) {
  QString named = path;
  while (named.size() > 1 && named.endsWith(QLatin1Char('/'))) named.chop(1);
  return sys::OpenFolder::openFollowing(std8(named));
}

// Why the letter folder `named` cannot be opened, learnt by opening it once
// more: a link of another user's in its way is named with its owner.
QString folderRefusal(const QString& named) {
  QString folder = named.trimmed();
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  const sys::OpenFolder again = sys::OpenFolder::openFollowing(std8(folder));
  const int err = again.ok() ? ENOENT : errno;   // there now: it was not a moment ago
  QString why = fromStd(sys::OpenFolder::whyNotOpened(err));
  if (err == ELOOP) {
    if (const QString owner = sys::refusedLinkOwner(folder); !owner.isEmpty())
      why.replace(QLatin1String("belongs to another user"), QStringLiteral("belongs to ") + owner);
  }
  return tr8(text::kFolderNotOpened).arg(named, why);
}

QString notPlain(const QString& given, const QString& letters) { return tr8(text::kNotPlain).arg(given, letters); }

// The file `path`, which the event's name `given` leads to, directly in the
// letter folder `folder`: the open folder holding it and its name. A file
// below a folder of it is no plain file of the letter folder: refused.
void placeIn(const QString& path, const QString& folder, const QString& given, Target& t) {
  const common::LetterFolder letters(folder);
  const QFileInfo file(path);
  t.name = file.fileName();
  t.path = path;
  if (!letters.ok()) {
    t.refused = folderRefusal(folder);
    return;
  }
  if (QDir::cleanPath(file.absolutePath()) != letters.real() || !sys::plainName(std8(t.name))) {
    t.refused = notPlain(given, folder);
    t.path.clear();
    return;
  }
  t.folder = letters.folder().duplicate();
  if (!t.folder.ok()) t.refused = folderRefusal(folder);
}

// Where the LETTER event of `o` names its file now, under the contact's
// hold. Only a plain file name of the letter folder is saved to: a bare
// name, or a full path whose folder is the letter folder. Any other name (a
// folder part, "..", a full path elsewhere) is refused as it stands, never
// cut to its last part.
Target letterTarget(const Owner& o) {
  Target t;
  try {
    dbe::Database& db = dbe::Session::instance().databaseAt(std8(o.dataDir));
    t.held = std::make_unique<xfercont::HeldContacts>(db);
    if (!t.held->hold(o.recno)) {
      t.waiting = true;
      return t;
    }
    auto events = db.table(tables::kEvent);
    events->open();
    if (!events->findKey({dbe::Date{o.eventDate}, dbe::Time{o.eventTimeMs}, o.recno.toStdString(),
                          std::string("LETTER")})) {
      t.deleted = true;
      return t;
    }
    const QString summary = QString::fromStdString(events->fieldByName("Summary").asString());
    const QString given = summary.trimmed();
    const QString letters = xfercont::LetterFolderOf(db, t.held->databaseOf(o.recno));
    if (given.isEmpty()) {
      t.refused = tr8(text::kNoName);
      return t;
    }
    const bool absolute = QDir::isAbsolutePath(given);
    if (!absolute && (given.contains(QLatin1Char('/')) || given == QLatin1String(".") || given == QLatin1String(".."))) {
      t.refused = notPlain(given, letters);
      return t;
    }
    QString path, folder;
    if (t.held->fileOf(o.recno, summary, path, folder)) {
      placeIn(path, folder, given, t);
      return t;
    }
    // Nothing, or no regular file, at the name in the letter folder of the
    // contact's database: looked at there (a file is made anew; anything
    // else is not saved over).
    if (letters.trimmed().isEmpty()) {
      t.refused = tr8(text::kNoLetterFolder).arg(given);
      return t;
    }
    const common::LetterFolder named(letters);
    if (!named.ok()) {
      t.refused = folderRefusal(letters);
      return t;
    }
    if (absolute) {
      const QString dir = QDir::cleanPath(QFileInfo(given).absolutePath());
      if (dir != QDir::cleanPath(letters) && dir != named.real()) {
        t.refused = notPlain(given, letters);
        return t;
      }
    }
    placeIn(QDir(named.real()).filePath(QFileInfo(given).fileName()), letters, given, t);
  } catch (const std::exception& e) {
    t.refused = QString::fromLocal8Bit(e.what());
  }
  return t;
}

Target placeTarget(const Owner& o) {
  Target t;
  t.folder = openNamed(o.folder);
  t.name = o.name;
  t.path = QDir(o.folder).filePath(o.name);
  if (!t.folder.ok())
    t.refused = QStringLiteral("its folder cannot be opened (%1)").arg(fromStd(sys::OpenFolder::whyNotOpened(errno)));
  return t;
}

QJsonObject ownerJson(const Owner& o) {
  return QJsonObject{{QStringLiteral("letter"), o.letter},
                     {QStringLiteral("dataDir"), o.dataDir},
                     {QStringLiteral("recno"), o.recno},
                     {QStringLiteral("date"), o.eventDate},
                     {QStringLiteral("time"), o.eventTimeMs},
                     {QStringLiteral("folder"), o.folder},
                     {QStringLiteral("name"), o.name}};
}

Owner ownerFrom(const QJsonObject& j) {
  Owner o;
  o.letter = j.value(QStringLiteral("letter")).toBool();
  o.dataDir = j.value(QStringLiteral("dataDir")).toString();
  o.recno = j.value(QStringLiteral("recno")).toString();
  o.eventDate = j.value(QStringLiteral("date")).toInt();
  o.eventTimeMs = j.value(QStringLiteral("time")).toInt();
  o.folder = j.value(QStringLiteral("folder")).toString();
  o.name = j.value(QStringLiteral("name")).toString();
  return o;
}

}  // namespace

// ---- what names a document -------------------------------------------------------------

namespace {

// `text` as a literal of a filter expression: in double quotes, each quote
// in it doubled.
std::string filterLiteral(const QString& text) {
  std::string literal = "\"";
  for (const char c : text.toStdString()) {
    literal += c;
    if (c == '"') literal += '"';
  }
  return literal + '"';
}

// The Summaries by which a LETTER event names the file `rel` (its path below
// the letter folder that lies at `real`) as the program writes them: `rel`
// itself, and the file's full path through that folder as it lies and as
// each database whose letter folder it is names it.
QStringList summariesNaming(dbe::Database& db, const QString& rel, const QString& real) {
  QStringList named{rel, real + QLatin1Char('/') + rel};
  for (const QString& folder : common::LetterFolders(db)) {
    if (common::LetterFolder(folder).real() != real) continue;
    named << utility::PathAndName(folder, rel) << QDir::cleanPath(folder) + QLatin1Char('/') + rel;
  }
  named.removeDuplicates();
  return named;
}

// Walks the events of `events` (open on its primary index) that the filter
// `expression` lets through, newest first by their date, the key's leading
// field: a range of days at a time, going back from the newest event's day,
// each range twice as long as the one before and the last reaching back to
// the oldest event and the undated ones. So the engine reads the events of
// the ranges down to the first that holds one `owns` takes, never the
// table's older events. True once one is taken: the newest taken of that
// range.
bool newestTaken(dbe::Cursor& events, const std::string& expression, const std::function<bool()>& owns) {
  events.setFiltered(false);
  events.cancelRange();
  events.last();
  if (events.isEmpty()) return false;
  const dbe::Field& date = events.fieldByName("EventDate");
  const bool dated = !date.isNull();
  const int64_t newest = dated ? date.asDate().day : 0;
  // The oldest dated event (the undated sort first).
  events.findNearest({dbe::Value(dbe::Date{INT32_MIN})});
  const int64_t oldest = dated ? date.asDate().day : 0;
  const auto day = [](int64_t d) { return dbe::Value(dbe::Date{static_cast<int32_t>(d)}); };
  events.setFilter(expression);
  for (int64_t high = newest, span = 1;; high -= span, span *= 2) {
    const bool last = !dated || high - span < oldest;
    // (The range goes to its first row: the filter comes on within it.)
    events.setRange({last ? dbe::Value() : day(high - span + 1)}, {dated ? day(high) : dbe::Value()});
    events.setFiltered(true);
    bool taken = false;
    for (; !events.isEmpty() && !events.eof(); events.next()) taken = owns() || taken;
    if (taken) return true;
    if (last) return false;
  }
}

}  // namespace

Owner OwnerOf(const QString& document, const QString& letterFolder, const QString& dataDir) {
  Owner o;
  const QFileInfo doc(document);
  o.folder = doc.absolutePath();
  o.name = doc.fileName();
  if (letterFolder.trimmed().isEmpty() || dataDir.isEmpty()) return o;
  const QString real = doc.canonicalFilePath();
  const QString letters = common::LetterFolder(letterFolder).real();
  if (real.isEmpty() || letters.isEmpty() || !real.startsWith(letters + QLatin1Char('/'))) return o;
  try {
    dbe::Database& db = dbe::Session::instance().databaseAt(std8(dataDir));
    // The LETTER events that name the document, newest first: the newest
    // whose file it is as its contact is now owns it. No index holds the
    // Summary: the engine reads the events back from the newest through
    // ranges of the key and passes over every other kind and name (its
    // filter), so a letter is found without reading the events older than
    // it.
    auto events = db.table(tables::kEvent);
    events->open();
    xfercont::HeldContacts held(db);
    const auto owns = [&]() {
      const QString recno = QString::fromStdString(events->fieldByName("Recno").asString());
      const QString summary = QString::fromStdString(events->fieldByName("Summary").asString());
      QString path, folder;
      if (!held.fileOf(recno, summary, path, folder) || QFileInfo(path).canonicalFilePath() != real) return false;
      o.letter = true;
      o.dataDir = dataDir;
      o.recno = recno;
      o.eventDate = events->fieldByName("EventDate").asDate().day;
      o.eventTimeMs = events->fieldByName("EventTime").asTime().ms;
      return true;
    };
    // First by the names the program gives letter files.
    const QString rel = real.mid(letters.size() + 1);
    const QStringList named = summariesNaming(db, rel, letters);
    std::string names;
    for (const QString& n : named) names += (names.empty() ? "Summary = " : " OR Summary = ") + filterLiteral(n);
    if (newestTaken(*events, "Type = \"LETTER\" AND (" + names + ")", owns)) return o;
    // Then by any other name that may lead to the file (typed into the
    // event, with a folder part or spaces): each letter event read.
    const QSet<QString> looked(named.begin(), named.end());
    const QString name = QFileInfo(real).fileName();
    events->setReadAhead(256);
    newestTaken(*events, "Type = \"LETTER\"", [&]() {
      const QString summary = QString::fromStdString(events->fieldByName("Summary").asString());
      if (looked.contains(summary)) return false;
      const QString given = summary.trimmed();
      const QStringList steps = (QDir::isAbsolutePath(given) ? QDir::cleanPath(given) : given)
                                    .split(QLatin1Char('/'), Qt::SkipEmptyParts);
      return !steps.isEmpty() && steps.last().trimmed() == name && owns();
    });
  } catch (const std::exception&) {
    // Not found through the tables: it goes back where it lies.
  }
  return o;
}

std::string EditsFolder(QString* error) {
  const sys::OpenFolder edits = handedover::OpenEditsFolder(true, error);
  return edits.ok() ? edits.path() : std::string();
}

namespace {

// Whether `p` is the folder `f` or a path below it.
bool within(const std::string& p, const std::string& f) {
  return !f.empty() && p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == '/');
}

// Whether `look` says yes of a process of the user's other than this one:
// each is given its folder in /proc, which shows a process's open files and
// arguments to its own user.
bool anyProcessOfTheUser(const std::function<bool(const sys::OpenFolder& process)>& look) {
  const sys::OpenFolder proc = sys::OpenFolder::open("/proc");
  if (!proc.ok()) return false;
  const std::string self = std::to_string(::getpid());
  for (const std::string& name : proc.list()) {
    if (name == self || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const sys::OpenFolder process = proc.child(name);
    struct stat st {};
    if (!process.ok() || !process.status(st) || st.st_uid != ::geteuid()) continue;
    if (look(process)) return true;
  }
  return false;
}

// Whether a process of the user's other than this one holds the hand-off
// folder `folder` or its copy `copy` (Edit::inUse): has the copy, another
// file of the folder (an earlier copy a save replaced, named "(deleted)")
// or the folder itself open, works in the folder, or names the copy or the
// folder in its command line. Looked at in /proc, which shows a process's
// open files and arguments to its own user.
bool heldByAProcess(const sys::OpenFolder& folder, const std::string& copy) {
  struct stat dir {}, file {};
  if (!folder.status(dir)) return false;
  const bool haveFile = folder.entryStatus(copy, file) && S_ISREG(file.st_mode);
  const std::string named = folder.path(), real = folder.realPath();
  const auto inFolder = [&](const std::string& p) { return within(p, named) || within(p, real); };
  // The entry `name` of the open folder `at`, a link /proc gives (an open
  // file, the working folder): the kernel follows it to the file itself.
  const auto leadsHere = [&](int at, const char* name) {
    struct stat st {};
    if (::fstatat(at, name, &st, 0) == 0 &&
        ((st.st_dev == dir.st_dev && st.st_ino == dir.st_ino) ||
         (haveFile && st.st_dev == file.st_dev && st.st_ino == file.st_ino)))
      return true;
    char buf[4096];
    const ssize_t n = ::readlinkat(at, name, buf, sizeof buf);
    return n > 0 && size_t(n) < sizeof buf && inFolder(std::string(buf, size_t(n)));
  };
  return anyProcessOfTheUser([&](const sys::OpenFolder& process) {
    if (leadsHere(process.fd(), "cwd")) return true;
    const sys::OpenFolder fds = process.child("fd");
    for (const std::string& fd : fds.ok() ? fds.list() : std::vector<std::string>())
      if (leadsHere(fds.fd(), fd.c_str())) return true;
    const int cmd = process.openRegular("cmdline", O_RDONLY);
    std::string args;
    char buf[4096];
    for (ssize_t n = 0; cmd >= 0 && (n = ::read(cmd, buf, sizeof buf)) > 0;) args.append(buf, size_t(n));
    if (cmd >= 0) ::close(cmd);
    for (size_t at = 0; at < args.size();) {
      const size_t end = std::min(args.find('\0', at), args.size());
      if (inFolder(args.substr(at, end - at))) return true;
      at = end + 1;
    }
    return false;
  });
}

// Whether a process of the user's other than this one has the copy `copy`
// of the hand-off folder `folder` open for writing (a save written into the
// copy in place, under way): its descriptors in /proc that lead to the
// copy, and their flags there.
bool writtenByAProcess(const sys::OpenFolder& folder, const std::string& copy) {
  struct stat file {};
  if (!folder.entryStatus(copy, file) || !S_ISREG(file.st_mode)) return false;
  return anyProcessOfTheUser([&](const sys::OpenFolder& process) {
    const sys::OpenFolder fds = process.child("fd"), infos = process.child("fdinfo");
    if (!fds.ok() || !infos.ok()) return false;
    for (const std::string& fd : fds.list()) {
      struct stat st {};
      if (::fstatat(fds.fd(), fd.c_str(), &st, 0) != 0 || st.st_dev != file.st_dev || st.st_ino != file.st_ino)
        continue;
      // "flags:" and the open flags in octal.
      const int info = infos.openRegular(fd, O_RDONLY);
      char buf[512];
      const ssize_t n = info >= 0 ? ::read(info, buf, sizeof buf - 1) : -1;
      if (info >= 0) ::close(info);
      if (n <= 0) return true;   // gone meanwhile, or not shown: taken as writing
      const std::string text(buf, size_t(n));
      const size_t at = text.find("flags:");
      if (at == std::string::npos) return true;
      int flags = 0;
      for (size_t i = text.find_first_not_of(" \t", at + 6); i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i)
        flags = flags * 8 + (text[i] - '0');
      if ((flags & O_ACCMODE) != O_RDONLY) return true;
    }
    return false;
  });
}

}  // namespace

// ---- one edit ----------------------------------------------------------------------------

struct Edit::Parts {
  sys::OpenFolder parent, folder;   // the edits folder and this hand-off folder
  std::string folderName;
  int mark = -1;
  Owner owner;
  QString copy;                     // the copy's name
  QByteArray base;                  // digest of what the document held when last read or saved
  QByteArray carried;               // digest of what of the copy was carried back last
  QByteArray pending;               // digest of a save going over the document (the rename not known done)
  QString target;                   // where it was carried last
  QString kept, keptIn;             // the file an edit was kept in, and that file's folder
  // A kept file being made (its name, its folder, the digest of what it is
  // to hold): written down before it is made, so a run stopped between the
  // file and its record leaves a record that knows the file.
  QString keeping, keepingIn;
  QByteArray keepingHolds;
  bool keptBefore = false;          // the last keep found the file a stopped run had made
  // The word processors started on the copy: each process and its start.
  std::vector<std::pair<qint64, qint64>> programs;
  struct stat seen {};              // the copy as looked at last
  struct stat lastRead {};          // the copy as its last read found it (zero: that read failed)
  bool readNone = false;            // the last read found no copy

  ~Parts() {
    if (mark >= 0) ::close(mark);
  }

  bool save() const {
    QJsonArray started;
    for (const auto& [pid, start] : programs) started.append(QJsonArray{double(pid), double(start)});
    const QJsonObject j{{QStringLiteral("owner"), ownerJson(owner)},
                        {QStringLiteral("copy"), copy},
                        {QStringLiteral("base"), QString::fromLatin1(base)},
                        {QStringLiteral("carried"), QString::fromLatin1(carried)},
                        {QStringLiteral("pending"), QString::fromLatin1(pending)},
                        {QLatin1String(handedover::kTargetKey), target},
                        {QStringLiteral("kept"), kept},
                        {QStringLiteral("keptIn"), keptIn},
                        {QStringLiteral("keeping"), keeping},
                        {QStringLiteral("keepingIn"), keepingIn},
                        {QStringLiteral("keepingHolds"), QString::fromLatin1(keepingHolds)},
                        {QStringLiteral("programs"), started}};
    return sys::writePrivateFile(folder, kStateName, QJsonDocument(j).toJson().toStdString(), nullptr, true);
  }
  bool load() {
    const std::optional<QJsonObject> record = handedover::ReadRecord(folder);
    if (!record) return false;
    const QJsonObject& j = *record;
    copy = j.value(QStringLiteral("copy")).toString();
    if (!sys::plainName(std8(copy))) return false;
    owner = ownerFrom(j.value(QStringLiteral("owner")).toObject());
    base = j.value(QStringLiteral("base")).toString().toLatin1();
    carried = j.value(QStringLiteral("carried")).toString().toLatin1();
    pending = j.value(QStringLiteral("pending")).toString().toLatin1();
    target = j.value(QLatin1String(handedover::kTargetKey)).toString();
    kept = j.value(QStringLiteral("kept")).toString();
    keptIn = j.value(QStringLiteral("keptIn")).toString();
    keeping = j.value(QStringLiteral("keeping")).toString();
    keepingIn = j.value(QStringLiteral("keepingIn")).toString();
    keepingHolds = j.value(QStringLiteral("keepingHolds")).toString().toLatin1();
    for (const QJsonValue& p : j.value(QStringLiteral("programs")).toArray()) {
      const QJsonArray pair = p.toArray();
      programs.emplace_back(qint64(pair.at(0).toDouble()), qint64(pair.at(1).toDouble()));
    }
    // A record that names one program alone, by "pid" and "started".
    if (const qint64 pid = qint64(j.value(QStringLiteral("pid")).toDouble()); pid > 0)
      programs.emplace_back(pid, qint64(j.value(QStringLiteral("started")).toDouble()));
    return true;
  }
  // Reads the copy whole: false when it cannot be read, or changed while it
  // was read (a save under way). `lastRead` gets the copy as the read found
  // it.
  bool readCopy(QByteArray& bytes) {
    lastRead = {};
    const int fd = folder.openRegular(std8(copy), O_RDONLY | O_NONBLOCK, true);
    readNone = fd < 0 && errno == ENOENT;
    struct stat before {}, after {};
    if (fd < 0 || ::fstat(fd, &before) != 0) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    // Read through a second descriptor, so that this one still tells what
    // the copy was once the read is done.
    const int reading = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const bool read = reading >= 0 && readAllOf(reading, bytes);
    const bool same = read && ::fstat(fd, &after) == 0 && sameFile(before, after);
    ::close(fd);
    if (!same) return false;
    lastRead = after;
    return true;
  }
  // Whether the copy is still the file its last read read, unchanged since:
  // the same file, size and times. A save that came after the read is not
  // in what was carried back.
  bool unchangedSinceRead() const {
    struct stat now {};
    const bool there = folder.entryStatus(std8(copy), now);
    if (readNone) return !there && errno == ENOENT;   // none then, none now: nothing to carry
    return lastRead.st_ino != 0 && there && sameFile(now, lastRead);
  }
  QString copyPath() const { return fromStd(folder.pathOf(std8(copy))); }

  // Whether this edit is of the document `document` that `o` names: the same
  // letter (its event), or the same file where it was carried back last.
  bool names(const Owner& o, const QString& document) const {
    if (owner.letter && o.letter)
      return owner.dataDir == o.dataDir && owner.recno == o.recno && owner.eventDate == o.eventDate &&
             owner.eventTimeMs == o.eventTimeMs;
    const QString file = QFileInfo(document).canonicalFilePath();
    return !file.isEmpty() && file == QFileInfo(target).canonicalFilePath();
  }

  // Whether the file `name` of `in` holds the bytes whose digest is `holds`.
  static bool holding(const sys::OpenFolder& in, const QString& name, const QByteArray& holds) {
    const int fd = in.openRegular(std8(name), O_RDONLY | O_NONBLOCK);
    QByteArray there;
    return fd >= 0 && readAllOf(fd, there) && digest(there) == holds;
  }

  // Whether a run stopped between a kept file it made in `in` and its
  // record left that file there (holding what it was to hold).
  bool keptUnrecorded(const sys::OpenFolder& in) const {
    return !keeping.isEmpty() && keepingIn == fromStd(in.realPath()) && holding(in, keeping, keepingHolds);
  }

  // The edit kept beside the document in `in` (or where it was kept before,
  // when that is the same folder); `*where` gets its path. A new kept file
  // is one step with its record: written down as being made before it is
  // made; the caller records it as made. A file a stopped run made that way
  // (there, holding what it was to hold) is the kept file: no second one is
  // made beside it.
  bool keep(const sys::OpenFolder& in, const QString& docName, const QByteArray& bytes, QString* where, QString* why,
            bool* fresh) {
    const QString real = fromStd(in.realPath());
    keptBefore = false;
    if (keptUnrecorded(in)) {
      // Made by a run stopped before it recorded it, and never said.
      kept = keeping;
      keptIn = real;
      keeping.clear();
      keptBefore = *fresh = true;
      *where = QDir(real).filePath(kept);
      return digest(bytes) == keepingHolds || saveIn(in, kept, bytes, false, nullptr, why);
    }
    keeping.clear();
    *fresh = kept.isEmpty() || keptIn != real;
    if (!*fresh) {
      *where = QDir(real).filePath(kept);
      return saveIn(in, kept, bytes, false, nullptr, why);
    }
    for (int n = 1; n < 100; ++n) {
      const QString name = keptName(docName, n);
      keeping = name;
      keepingIn = real;
      keepingHolds = digest(bytes);
      if (!save()) {
        *why = tr8(text::kNotRecorded).arg(QString::fromLocal8Bit(std::strerror(errno)));
        keeping.clear();
        return false;
      }
      bool taken = false;
      if (saveIn(in, name, bytes, true, &taken, why)) {
        testpoint::reach("outsideedit.kept");
        kept = name;
        keptIn = real;
        keeping.clear();
        *where = QDir(real).filePath(name);
        return true;
      }
      keeping.clear();
      if (!taken) {
        save();
        return false;
      }
    }
    save();
    return false;
  }
};

Edit::Edit(std::shared_ptr<Parts> parts, bool again) : d_(std::move(parts)), again_(again) {}
Edit::~Edit() = default;

std::unique_ptr<Edit> Edit::begin(const Owner& owner, const QString& document, QString* error) {
  const auto refuse = [&](QString why) {
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);   // the message puts its own
    if (error) *error = tr8(text::kNotCopied).arg(document, why);
    return std::unique_ptr<Edit>();
  };
  // Read once, through the gate: another user's link at the name is not
  // followed, and only a regular file is read.
  const int fd = sys::openSavedFile(document);
  QByteArray bytes;
  if (fd < 0) return refuse(sys::whyNotRead(document, errno));
  if (!readAllOf(fd, bytes)) return refuse(QStringLiteral("it could not be read"));
  // Handed over again while its first hand-over is watched, and holding what
  // that edit read or saved last: the word processor gets the same copy, so
  // the saves of both are one edit (never one kept beside the other's).
  if (std::unique_ptr<Edit> same = again(owner, document, digest(bytes))) return same;
  QString why;
  sys::OpenFolder edits = handedover::OpenEditsFolder(true, &why);
  if (!edits.ok()) return refuse(why);
  auto d = std::make_shared<Parts>();
  d->copy = QFileInfo(document).fileName();
  std::string whyNot;
  // The hand-offs ended runs left here stay: the next start carries back
  // what they hold (FinishEndedEdits).
  d->folder = sys::makeHandOffCopy(edits, std8(d->copy), bytes.toStdString(), &whyNot, &d->mark, false);
  if (!d->folder.ok()) return refuse(fromStd(whyNot));
  d->parent = std::move(edits);
  d->folderName = QFileInfo(fromStd(d->folder.path())).fileName().toStdString();
  d->owner = owner;
  d->base = d->carried = digest(bytes);
  d->target = document;
  if (!d->save()) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    d->parent.removeWorkFolder(d->folderName, d->folder);
    return refuse(reason);
  }
  d->folder.entryStatus(std8(d->copy), d->seen);
  return std::unique_ptr<Edit>(new Edit(std::move(d)));
}

std::unique_ptr<Edit> Edit::adopt(const sys::OpenFolder& parent, const std::string& name) {
  auto d = std::make_shared<Parts>();
  d->folder = parent.child(name);
  if (!d->folder.ok() || !d->folder.isPrivate()) return nullptr;
  d->mark = d->folder.markInUse();
  if (d->mark < 0 || !d->load()) return nullptr;
  d->parent = parent.duplicate();
  d->folderName = name;
  d->folder.entryStatus(std8(d->copy), d->seen);
  return std::unique_ptr<Edit>(new Edit(std::move(d)));
}

QString Edit::copyPath() const { return d_->copyPath(); }
QString Edit::target() const { return d_->target; }

void Edit::setProgram(qint64 pid) {
  auto& programs = d_->programs;
  // The ended ones go; one started on the copy before that still runs stays.
  programs.erase(std::remove_if(programs.begin(), programs.end(),
                                [](const auto& p) { return !oprecord::processRuns(p.first, p.second); }),
                 programs.end());
  if (pid > 0) programs.emplace_back(pid, oprecord::processStart(pid));
  d_->save();
}

bool Edit::inUse() const {
  for (const auto& [pid, started] : d_->programs)
    if (oprecord::processRuns(pid, started)) return true;
  return common::OfficeLockBeside(d_->folder, std8(d_->copy)) || heldByAProcess(d_->folder, std8(d_->copy));
}

bool Edit::copyChanged() {
  ::futimens(d_->folder.fd(), nullptr);
  struct stat now {};
  d_->folder.entryStatus(std8(d_->copy), now);
  const bool changed = !sameFile(now, d_->seen);
  d_->seen = now;
  return changed;
}

Edit::Step Edit::carryBack(QString* said) {
  said->clear();
  Parts& d = *d_;
  QByteArray bytes;
  if (!d.readCopy(bytes)) return Step::Nothing;   // the word processor is writing it anew
  const QByteArray now = digest(bytes);
  if (now == d.carried && d.pending.isEmpty()) return Step::Nothing;
  Target t = d.owner.letter ? letterTarget(d.owner) : placeTarget(d.owner);
  if (t.waiting) return Step::Waiting;
  const QString shown = t.path.isEmpty() ? d.target : t.path;
  QString why, where;
  bool fresh = false;
  if (t.deleted) {
    // Kept where the letter lay last, else in the user's home folder.
    const QString lastFolder = QFileInfo(d.target).absolutePath();
    sys::OpenFolder last = openNamed(lastFolder);
    const QString name = QFileInfo(d.target).fileName();
    if (!(last.ok() && d.keep(last, name, bytes, &where, &why, &fresh))) {
      last = openNamed(fromStd(sys::homeFolder()));
      if (!last.ok() || !d.keep(last, name, bytes, &where, &why, &fresh)) {
        *said = notSaved(d.target, why, d.copyPath());
        return Step::Failed;
      }
    }
    d.carried = now;
    d.save();
    if (fresh) *said = tr8(text::kDeleted).arg(d.target, where);
    return Step::Kept;
  }
  if (!t.refused.isEmpty()) {
    *said = notSaved(shown, t.refused, d.copyPath());
    return Step::Failed;
  }
  // The document as it stands: only a regular file, never through a link;
  // its bytes must be those the copy was made from (or saved last), and no
  // word processor there may have it open. An edit kept beside it before
  // (by this run, or by one stopped before it recorded the kept file) goes
  // on there.
  bool changed = !d.kept.isEmpty() || d.keptUnrecorded(t.folder);
  bool missing = false;
  if (!changed) {
    const std::string name = std8(t.name);
    const int fd = t.folder.openRegular(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      missing = errno == ENOENT;
      changed = !missing;
    } else {
      const bool open = common::FileHeldOpen(fd) || common::OfficeLockBeside(t.folder, name);
      QByteArray there;
      const bool read = readAllOf(fd, there);
      const QByteArray holds = read ? digest(there) : QByteArray();
      // A save a run recorded as going over the document and did not record
      // as gone (it was stopped between the two): the document holding it
      // is the document as saved last.
      if (read && !d.pending.isEmpty() && holds == d.pending) d.base = d.carried = d.pending;
      d.pending.clear();
      if (read && !open && holds == now) {
        // There already: a run stopped between the save and its record.
        d.base = d.carried = now;
        d.target = shown;
        d.save();
        return Step::Nothing;
      }
      changed = open || !read || holds != d.base;
    }
  }
  d.pending.clear();
  if (changed) {
    if (!d.keep(t.folder, t.name, bytes, &where, &why, &fresh)) {
      *said = notSaved(shown, why, d.copyPath());
      return Step::Failed;
    }
    d.carried = now;
    d.target = shown;
    d.save();
    if (fresh) *said = tr8(text::kChanged).arg(shown, where);
    return Step::Kept;
  }
  // Written down as going before it goes, and as gone after: a run stopped
  // between the rename and the record leaves a record that knows the save.
  d.pending = now;
  if (!d.save()) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    d.pending.clear();
    *said = notSaved(shown, tr8(text::kNotRecorded).arg(reason), d.copyPath());
    return Step::Failed;
  }
  bool taken = false;
  if (!saveIn(t.folder, t.name, bytes, missing, &taken, &why)) {
    // Made by another program right now: kept beside it on the next save.
    *said = notSaved(shown, why, d.copyPath());
    return Step::Failed;
  }
  testpoint::reach("outsideedit.saved");
  d.base = d.carried = now;
  d.pending.clear();
  d.target = shown;
  d.save();
  return Step::Carried;
}

bool Edit::finish(QString* said) {
  said->clear();
  if (again_) return false;   // the copy stays with the watch of its first hand-over
  const Step step = carryBack(said);
  if (step == Step::Waiting || step == Step::Failed) return false;
  // Said, and removed, only while the copy holds what was carried back: a
  // save that came meanwhile stays for a later look.
  if (!d_->unchangedSinceRead()) return false;
  if (step != Step::Nothing) *said = lastSaveSaid(step, d_->target, *said, d_->keptBefore);
  return removeFolder();
}

bool Edit::removeFolder() {
  Parts& d = *d_;
  // Checked after the last read, as it goes: a copy saved into since it was
  // read stays.
  if (!d.unchangedSinceRead() || !d.parent.ok() || !d.parent.removeWorkFolder(d.folderName, d.folder)) return false;
  ::close(d.mark);
  d.mark = -1;
  return true;
}

bool Edit::settled() {
  Parts& d = *d_;
  if (!copyChanged() && !writtenByAProcess(d.folder, std8(d.copy))) return true;
  // Holding what was carried back last, there is nothing to wait for.
  QByteArray bytes;
  return d.readCopy(bytes) && digest(bytes) == d.carried && d.pending.isEmpty() && d.keeping.isEmpty();
}

// ---- watching ----------------------------------------------------------------------------

namespace {

constexpr int kLookMs = 1000;
int g_lookMs = kLookMs;
int g_looks = 0;
// How long the close waits at most for the copies to settle.
constexpr int kCloseWaitMs = 3000;
int g_closeWaitMs = kCloseWaitMs;

struct WatchedEdit {
  std::unique_ptr<Edit> edit;
  QPointer<QWidget> parent;
  bool pending = false;   // the copy changed and has not been carried back
  QString said;           // said last: a save that keeps failing is said once

  void tell(const QString& text, Edit::Step step) {
    if (text.isEmpty() || text == said) return;
    said = text;
    if (step == Edit::Step::Kept || step == Edit::Step::Failed)
      utility::ShowWarningBox(text, parent);
    else
      utility::ShowInfoBox(text, parent);
  }
};

std::vector<WatchedEdit>& watched() {
  static std::vector<WatchedEdit> list;
  return list;
}

// One look at every copy: a save is carried back once the copy stayed the
// same since the look before. Nothing is finished here: the copies stay
// while the program runs (EndWatch).
void look() {
  static bool looking = false;   // a box shown below lets the timer in again
  if (looking) return;
  looking = true;
  ++g_looks;
  // By index: a box shown below lets the user hand over another document,
  // which adds to the list.
  for (size_t i = 0; i < watched().size(); ++i) {
    WatchedEdit& w = watched()[i];
    if (w.edit->copyChanged()) {
      w.pending = true;   // carried back once it stays so for a look
    } else if (w.pending) {
      QString said;
      const Edit::Step step = w.edit->carryBack(&said);
      // Tried again at the next look until it went somewhere.
      w.pending = step == Edit::Step::Waiting || step == Edit::Step::Failed;
      w.tell(said, step);   // the last use of `w`
    }
  }
  looking = false;
}

QTimer* timer() {
  static QPointer<QTimer> t;
  if (!t && QCoreApplication::instance()) {
    t = new QTimer(QCoreApplication::instance());
    t->setInterval(g_lookMs);
    QObject::connect(t, &QTimer::timeout, [] {
      look();
      if (watched().empty()) timer()->stop();
    });
  }
  return t;
}

}  // namespace

std::unique_ptr<Edit> Edit::again(const Owner& owner, const QString& document, const QByteArray& holds) {
  for (const WatchedEdit& w : watched()) {
    const std::shared_ptr<Parts>& d = w.edit->d_;
    if (d->names(owner, document) && d->base == holds && d->folder.exists(std8(d->copy)))
      return std::unique_ptr<Edit>(new Edit(d, true));
  }
  return nullptr;
}

void Watch(std::unique_ptr<Edit> edit, QWidget* parent, const QString& said) {
  if (!edit) return;
  // A copy handed over again is watched once, as its first hand-over.
  for (const WatchedEdit& w : watched())
    if (w.edit->d_ == edit->d_) return;
  // Looked at once at the first look: an edit taken over from an earlier
  // run may hold a save not carried back yet.
  watched().push_back(WatchedEdit{std::move(edit), parent, true, said});
  if (QTimer* t = timer(); t && !t->isActive()) t->start();
}

int Watched() { return int(watched().size()); }

QStringList EndWatch() {
  std::vector<WatchedEdit> list = std::move(watched());
  watched().clear();
  if (QTimer* t = timer()) t->stop();
  // Each copy is carried back once it settled (Edit::settled), and carried
  // again when a save came into it while it was carried; for a few seconds
  // at most. A copy still being written then is left for the next start,
  // and nothing is said of it.
  struct Closing {
    WatchedEdit* w = nullptr;
    Edit::Step step = Edit::Step::Nothing;   // what the close did with a save (Carried or Kept)
    QStringList told;                        // what its carry-backs said
    bool keptBefore = false;                 // kept already by a stopped run, unsaid
    bool whole = false;                      // what was carried back is what the copy holds
    bool done = false;
  };
  std::vector<Closing> closing;
  for (WatchedEdit& w : list) {
    closing.emplace_back();
    closing.back().w = &w;
  }
  const int lookMs = std::clamp(g_closeWaitMs / 15, 1, 200);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_closeWaitMs);
  for (;;) {
    bool waiting = false;
    for (Closing& c : closing) {
      if (c.done) continue;
      Edit& e = *c.w->edit;
      if (!e.settled()) {
        waiting = true;
        continue;
      }
      QString text;
      const Edit::Step step = e.carryBack(&text);
      if (!text.isEmpty() && !c.told.contains(text)) c.told << text;
      if (step == Edit::Step::Carried || step == Edit::Step::Kept) c.step = step;
      if (step == Edit::Step::Kept) c.keptBefore = c.keptBefore || e.d_->keptBefore;
      if (step == Edit::Step::Failed) {
        c.done = true;   // said; the copy stays for the next start
        continue;
      }
      if (step == Edit::Step::Waiting || !e.d_->unchangedSinceRead()) {
        waiting = true;
        continue;
      }
      c.done = c.whole = true;
      // Nothing holds it: it goes (its mark goes with the edit otherwise,
      // and the next start takes it over).
      if (!e.inUse()) e.removeFolder();
    }
    if (!waiting || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(lookMs));
  }
  QStringList said;
  for (const Closing& c : closing) {
    QString text = c.told.join(QLatin1Char(' '));
    if (c.whole && c.step != Edit::Step::Nothing) text = lastSaveSaid(c.step, c.w->edit->target(), text, c.keptBefore);
    if (!text.isEmpty() && text != c.w->said) said << text;
  }
  return said;
}

QStringList FinishEndedEdits() {
  QStringList said;
  // Looked for, never made: a run that handed nothing over left none.
  const sys::OpenFolder parent = handedover::OpenEditsFolder(false, nullptr);
  if (!parent.ok()) return said;
  const std::string prefix = sys::kHandOffPrefix;
  for (const std::string& name : parent.list()) {
    if (name.compare(0, prefix.size(), prefix) != 0 || parent.workFolderInUse(name)) continue;
    std::unique_ptr<Edit> edit = Edit::adopt(parent, name);
    if (!edit) continue;
    QString text;
    // Held still: watched again, its save not carried back yet going at the
    // first look (and said then).
    if (!edit->inUse() && edit->finish(&text)) {
      if (!text.isEmpty()) said << text;
      continue;
    }
    if (!text.isEmpty()) said << text;
    Watch(std::move(edit), nullptr, text);
  }
  return said;
}

namespace testing {
void setLookMs(int ms) {
  g_lookMs = ms > 0 ? ms : kLookMs;
  if (QTimer* t = timer()) t->setInterval(g_lookMs);
}
int looks() { return g_looks; }
void setCloseWaitMs(int ms) { g_closeWaitMs = ms > 0 ? ms : kCloseWaitMs; }
}  // namespace testing

}  // namespace outsideedit
