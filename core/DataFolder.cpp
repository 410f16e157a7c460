#include "core/DataFolder.h"

#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TestPoint.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <charconv>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace datafolder {
namespace {

// A failure while reading the delivered rows; the text names file and line.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return false;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += size_t(extra) + 1;
  }
  return true;
}

int utf8Length(const std::string& s) {
  int n = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// ---- CSV ------------------------------------------------------------------------

struct Record {
  int line = 0;                     // line of the file where the record starts
  std::vector<std::string> cells;
};

// RFC 4180 records; line ends LF or CR LF. A line break inside a quoted cell
// is kept as LF. A leading byte-order mark is skipped.
std::vector<Record> parseCsv(const std::string& text, const std::string& file) {
  std::vector<Record> out;
  size_t i = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  int line = 1;
  Record rec;
  rec.line = line;
  std::string cell;
  bool quoted = false;     // inside a quoted cell
  bool wasQuoted = false;  // the current cell started with a quote
  auto endCell = [&] {
    rec.cells.push_back(std::move(cell));
    cell.clear();
    wasQuoted = false;
  };
  auto endRecord = [&] {
    endCell();
    // A line with nothing on it (the last line end, a blank line) is no record.
    if (!(rec.cells.size() == 1 && rec.cells[0].empty())) out.push_back(std::move(rec));
    rec = Record{};
    rec.line = line;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          i += 2;
          continue;
        }
        quoted = false;
        ++i;
        continue;
      }
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
        continue;
      }
      if (c == '\n') ++line;
      cell += c;
      ++i;
      continue;
    }
    if (c == '"') {
      if (!cell.empty() || wasQuoted) {
        throw BuildError(file + " line " + std::to_string(line) + ": a quote inside an unquoted cell");
      }
      quoted = wasQuoted = true;
      ++i;
      continue;
    }
    if (c == ',') {
      endCell();
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n') {
      ++line;
      endRecord();
      ++i;
      continue;
    }
    if (wasQuoted) {
      throw BuildError(file + " line " + std::to_string(line) + ": text after the closing quote of a cell");
    }
    cell += text[i];
    ++i;
  }
  if (quoted) throw BuildError(file + " line " + std::to_string(rec.line) + ": a quoted cell is never closed");
  endRecord();
  return out;
}

// ---- values -----------------------------------------------------------------------

template <typename T>
bool parseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  const char* first = s.data();
  if (*first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

bool parseTime(const std::string& s, dbe::Time& out) {
  // hh:mm:ss or hh:mm:ss.zzz
  auto digits = [&](size_t pos, size_t n, int& v) {
    if (pos + n > s.size()) return false;
    v = 0;
    for (size_t k = pos; k < pos + n; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      v = v * 10 + (s[k] - '0');
    }
    return true;
  };
  int h = 0, m = 0, sec = 0, ms = 0;
  if (s.size() != 8 && s.size() != 12) return false;
  if (!digits(0, 2, h) || s[2] != ':' || !digits(3, 2, m) || s[5] != ':' || !digits(6, 2, sec)) return false;
  if (s.size() == 12 && (s[8] != '.' || !digits(9, 3, ms))) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  out.ms = ((h * 60 + m) * 60 + sec) * 1000 + ms;
  return true;
}

bool parseDate(const std::string& s, dbe::Date& out) {
  if (s.size() != 10) return false;
  const QDate d = QDate::fromString(QString::fromLatin1(s.data(), int(s.size())), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return false;
  out.day = static_cast<int32_t>(QDate(1899, 12, 30).daysTo(d));
  return true;
}

// The bytes of a picture named by a path relative to the source folder.
dbe::Blob readPicture(const QString& sourceDir, const std::string& rel, std::string& why) {
  const QString path = QString::fromStdString(rel);
  if (QDir::isAbsolutePath(path) || path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
    why = "a picture must be named by a path inside the source folder";
    return {};
  }
  QByteArray bytes;
  if (!utility::ReadSharedFile(QDir(sourceDir).filePath(path), bytes)) {
    why = "cannot read the picture file " + rel;
    return {};
  }
  if (bytes.isEmpty()) why = "the picture file " + rel + " is empty";
  return dbe::Blob(bytes.begin(), bytes.end());
}

// The value a cell gives a field; throws BuildError naming file, line and field.
dbe::Value cellValue(const std::string& cell, const dbe::FieldDef& f, const QString& sourceDir,
                     const std::string& where) {
  using dbe::FieldType;
  auto fail = [&](const std::string& why) -> BuildError {
    return BuildError(where + ", field " + f.name + ": " + why + " (\"" + cell + "\")");
  };
  if (cell.empty()) {
    if (f.type == FieldType::Alpha || f.type == FieldType::Memo) return std::string();
    return std::monostate{};
  }
  switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Memo: {
      // Lines of a cell are stored with CR LF, as the program writes them.
      std::string text;
      text.reserve(cell.size() + 8);
      for (char c : cell) {
        if (c == '\n') text += '\r';
        text += c;
      }
      if (f.type == FieldType::Alpha && utf8Length(text) > f.size) {
        throw fail("text longer than " + std::to_string(f.size) + " characters");
      }
      return text;
    }
    case FieldType::Short:
    case FieldType::Integer: {
      int64_t v = 0;
      if (!parseNumber(cell, v)) throw fail("not a whole number");
      const int64_t lo = f.type == FieldType::Short ? INT16_MIN : INT32_MIN;
      const int64_t hi = f.type == FieldType::Short ? INT16_MAX : INT32_MAX;
      if (v < lo || v > hi) throw fail("number out of range");
      return v;
    }
    case FieldType::Number:
    case FieldType::Money: {
      double v = 0;
      if (!parseNumber(cell, v)) throw fail("not a number");
      return v;
    }
    case FieldType::Date: {
      dbe::Date d;
      if (!parseDate(cell, d)) throw fail("not a date yyyy-mm-dd");
      return d;
    }
    case FieldType::Time: {
      dbe::Time t;
      if (!parseTime(cell, t)) throw fail("not a time hh:mm:ss[.zzz]");
      return t;
    }
    case FieldType::Logical:
      if (cell == "T") return true;
      if (cell == "F") return false;
      throw fail("not a logical T or F");
    case FieldType::Graphic:
    case FieldType::Blob: {
      std::string why;
      dbe::Blob b = readPicture(sourceDir, cell, why);
      if (!why.empty()) throw fail(why);
      return b;
    }
    case FieldType::DateTime:
      break;
  }
  throw fail("this field type is not delivered");
}

QString findCsv(const QString& sourceDir, const std::string& table) {
  const std::string base = table.substr(0, table.size() - 3);   // without ".DB"
  const QString wanted = QString::fromStdString(base) + QStringLiteral(".csv");
  const QStringList found = QDir(sourceDir).entryList({wanted}, QDir::Files);
  return found.isEmpty() ? QString() : QDir(sourceDir).filePath(found.first());
}

// Creates one table in `db` and fills it from its CSV file.
void buildTable(dbe::Database& db, const std::string& table, const QString& sourceDir, const QString& overrideDir) {
  const dbe::TableSchema& schema = tables::tableSchema(table);
  QString csvPath = overrideDir.isEmpty() ? QString() : findCsv(overrideDir, table);
  if (csvPath.isEmpty()) csvPath = findCsv(sourceDir, table);
  const std::string file = QFileInfo(csvPath).fileName().toStdString();
  if (csvPath.isEmpty()) {
    throw BuildError("no rows file for " + table + " in " + sourceDir.toStdString() + " (expected " +
                     table.substr(0, table.size() - 3) + ".csv)");
  }
  QByteArray bytes;
  if (!utility::ReadSharedFile(csvPath, bytes)) throw BuildError("cannot read " + csvPath.toStdString());
  const std::string text(bytes.constData(), size_t(bytes.size()));
  if (!validUtf8(text)) throw BuildError(file + ": not UTF-8 text");
  const std::vector<Record> records = parseCsv(text, file);
  if (records.empty()) throw BuildError(file + ": no header line");

  // The header names fields of the table, each once, in any order.
  std::vector<int> columns;   // header column -> schema field
  std::vector<bool> named(schema.fields.size(), false);
  for (const std::string& name : records[0].cells) {
    int pos = -1;
    for (size_t k = 0; k < schema.fields.size(); ++k) {
      if (lowerAscii(schema.fields[k].name) == lowerAscii(name)) pos = int(k);
    }
    if (pos < 0) throw BuildError(file + " line 1: " + table + " has no field \"" + name + "\"");
    if (named[size_t(pos)]) throw BuildError(file + " line 1: field \"" + name + "\" is named twice");
    named[size_t(pos)] = true;
    columns.push_back(pos);
  }

  dbe::TableSchema create = schema;
  if (create.passwordProtected) {
    create.password = dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword);
    dbe::Session::instance().addPassword(create.password);
  }
  db.createTable(table, create);

  std::unique_ptr<dbe::Cursor> cur = db.table(table);
  cur->open(dbe::OpenMode::Exclusive);
  dbe::BulkScope bulk = db.bulk(table);
  for (size_t r = 1; r < records.size(); ++r) {
    const Record& rec = records[r];
    const std::string where = file + " line " + std::to_string(rec.line);
    if (rec.cells.size() != columns.size()) {
      throw BuildError(where + ": " + std::to_string(rec.cells.size()) + " cells where the header names " +
                       std::to_string(columns.size()));
    }
    cur->append();
    for (size_t c = 0; c < columns.size(); ++c) {
      const dbe::FieldDef& def = schema.fields[size_t(columns[c])];
      const dbe::Value v = cellValue(rec.cells[c], def, sourceDir, where);
      if (!dbe::isBlank(v)) cur->fieldByName(def.name).setValue(v);
    }
    try {
      cur->post();
    } catch (const dbe::Error& e) {
      cur->cancel();
      throw BuildError(where + ": " + e.what());
    }
  }
  bulk.end();
  cur->close();
}

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

bool holdsTables(const QString& folder) {
  QDir dir(folder);
  dir.setNameFilters({QStringLiteral("*.db")});   // name filters ignore case by default
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  return !dir.entryList().isEmpty();
}

// The delivered report definitions (sourceDir/reports/*.rpt) go into the
// open folder `target` beside the tables, each made new; a definition
// already there is kept.
bool copyReportDefinitions(const QString& sourceDir, const sys::OpenFolder& target) {
  QDir reports(QDir(sourceDir).filePath(QStringLiteral("reports")));
  reports.setNameFilters({QStringLiteral("*.rpt")});
  for (const QString& name : reports.entryList(QDir::Files)) {
    QByteArray bytes;
    if (!utility::ReadSharedFile(reports.filePath(name), bytes)) return false;
    const int fd = target.createFile(QFile::encodeName(name).toStdString(), 0666);   // as the umask allows
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = sys::writeAll(fd, bytes.constData(), size_t(bytes.size()));
    if (::close(fd) != 0 || !written) return false;
  }
  return true;
}

// The process's file mode creation mask, read without changing it (setting
// it, even for a moment, changes it for every thread of the program): the
// "Umask:" line of /proc/self/status. Where the kernel gives no such line,
// the mask is told by what it left of the rights of a file made with all of
// them in the open private folder `work`; failing that too, 077 keeps the
// folder the user's own.
mode_t currentUmask(const sys::OpenFolder& work) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok && mask <= 0777) return mode_t(mask);
    }
  }
  std::string probe;
  const int fd = work.createWorkFile(".umask-", &probe, 0777);
  if (fd < 0) return 077;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  work.removeFile(probe);
  return known ? mode_t(~st.st_mode & 0777) : mode_t(077);
}

// The work folder the tables are built in: made private beside the target
// through the parent folder opened once ("." + kWorkStem + "-<pid>-XXXXXX",
// marked in use while the build runs, so that the next start removes it
// when a kill left it), and removed with what is in it unless it was put
// in place.
const char* const kWorkStem = "newdata";
struct WorkFolder {
  sys::OpenFolder parent, folder;
  std::string name;
  int mark = -1;
  bool keep = false;
  ~WorkFolder() {
    if (folder.ok() && !keep) parent.removeWorkFolder(name);
    if (mark >= 0) ::close(mark);
  }
  QString path() const { return QFile::decodeName(QByteArray::fromStdString(parent.pathOf(name))); }
  // Whether the work folder's path still leads to the folder made: the
  // engine and the copies reach it by path, which another user of the
  // parent folder could have turned into a link elsewhere.
  bool stillThere() const { return folder.reachedBy(parent.pathOf(name)); }
};

}  // namespace

bool makeDataFolder(const QString& sourceDir, const QString& target, QString* error, const QString& overrideDir) {
  const QFileInfo targetInfo(target);
  const QString targetPath = targetInfo.absoluteFilePath();
  if (targetInfo.exists() && !targetInfo.isDir()) {
    return fail(error, QStringLiteral("%1 exists and is not a folder.").arg(targetPath));
  }
  if (targetInfo.exists() && holdsTables(targetPath)) {
    return fail(error, QStringLiteral("The folder %1 already holds tables; it was left as it is.").arg(targetPath));
  }
  if (!QFileInfo(sourceDir).isDir()) {
    return fail(error, QStringLiteral("The folder of the delivered rows %1 does not exist.").arg(sourceDir));
  }

  // Build beside the target, on the same volume, so the result moves into
  // place by renaming. The parent folder is opened once; the work folder is
  // made, checked, given its mode and moved through descriptors.
  const QString parent = targetInfo.absolutePath();
  const std::string targetName = QFile::encodeName(targetInfo.fileName()).toStdString();
  WorkFolder work;
  work.parent = sys::OpenFolder::makePath(QFile::encodeName(parent).toStdString());
  if (!work.parent.ok() && errno != ELOOP)
    return fail(error, QStringLiteral("Cannot create the folder %1.").arg(parent));
  if (work.parent.ok())
    work.folder = work.parent.makeWorkFolder("." + std::string(kWorkStem) + "-" + std::to_string(::getpid()) + "-",
                                             &work.name);
  if (work.folder.ok() && (work.mark = work.folder.markInUse()) < 0) {
    const int err = errno;
    work.folder = sys::OpenFolder();
    work.parent.removeWorkFolder(work.name);
    errno = err;
  }
  if (!work.folder.ok()) {
    return fail(error, QStringLiteral("Cannot create a work folder in %1: %2")
                           .arg(parent, QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(errno))));
  }
  const QString replaced =
      QStringLiteral("The work folder %1 was replaced by another entry while the tables were made in it; nothing "
                     "was put in place.");
  testpoint::reach("datafolder.made");
  if (!work.stillThere()) return fail(error, replaced.arg(work.path()));
  try {
    dbe::Database& db = dbe::Session::instance().databaseAt(work.path().toStdString());
    for (const std::string& table : tables::coreTableNames()) buildTable(db, table, sourceDir, overrideDir);
  } catch (const std::exception& e) {
    return fail(error, QString::fromStdString(e.what()));
  }
  if (!copyReportDefinitions(sourceDir, work.folder))
    return fail(error, QStringLiteral("Cannot copy the report definitions to %1.").arg(work.path()));
  testpoint::reach("datafolder.built");
  if (!work.stillThere()) return fail(error, replaced.arg(work.path()));

  // Move the finished tables (and with a new folder the definitions) into place.
  QStringList files;
  for (const std::string& entry : work.folder.list()) {
    struct stat st {};
    const QString name = QFile::decodeName(QByteArray::fromStdString(entry));
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) && work.folder.entryStatus(entry, st) &&
        S_ISREG(st.st_mode))
      files << name;
  }
  if (!targetInfo.exists()) {
    // The engine's lock file of the work folder holds no state; a new data
    // folder starts without one.
    work.folder.removeFile(dbe::LockManager::kLockFileName);
    // Nor does its mark of use go with it: the data folder is no work folder.
    work.folder.removeFile(sys::OpenFolder::kInUseName);
    testpoint::reach("datafolder.move");
    if (!work.parent.rename(work.name, work.parent, targetName, true)) {
      return fail(error, QStringLiteral("Cannot move the new tables to %1.").arg(targetPath));
    }
    // What went into place must be the folder made: an entry swapped in
    // under the work folder's name at the last moment is taken out again
    // (a link itself, never what it points to).
    if (!work.parent.entryIs(targetName, work.folder.fd())) {
      struct stat placed {};
      if (work.parent.entryStatus(targetName, placed) && S_ISLNK(placed.st_mode)) work.parent.removeFile(targetName, false);
      work.folder = sys::OpenFolder();   // wherever it went, it is not reached by name again
      return fail(error, replaced.arg(work.path()));
    }
    work.keep = true;
    testpoint::reach("datafolder.placed");
    // The work folder was made private; the data folder gets the usual
    // permissions, as a folder made by hand would: set on the folder made,
    // held open, never by its name (which another user may have given to a
    // link by now). A folder made in a folder whose group shares what is
    // made in it (set-group-ID) took that on: it keeps it, so that the
    // group's members reach the new tables too.
    const mode_t mask = currentUmask(work.folder);
    struct stat made {};
    const mode_t inherited = work.folder.status(made) ? made.st_mode & S_ISGID : 0;
    work.folder.setMode((0777 & ~mask) | inherited);
    work.parent.sync();
    return true;
  }
  const sys::OpenFolder targetDir = sys::OpenFolder::openFollowing(QFile::encodeName(targetPath).toStdString());
  if (!targetDir.ok()) {
    return fail(error, QStringLiteral("Cannot open the folder %1: %2.")
                           .arg(targetPath, QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(errno))));
  }
  QStringList moved;
  for (const QString& name : files) {
    const std::string entry = QFile::encodeName(name).toStdString();
    if (!work.folder.rename(entry, targetDir, entry, true)) {
      for (const QString& back : moved) {
        const std::string b = QFile::encodeName(back).toStdString();
        targetDir.rename(b, work.folder, b, true);
      }
      return fail(error, QStringLiteral("Cannot move %1 to %2.").arg(name, targetPath));
    }
    moved << name;
  }
  if (!copyReportDefinitions(sourceDir, targetDir))
    return fail(error, QStringLiteral("Cannot copy the report definitions to %1.").arg(targetPath));
  return true;
}

FirstStart makeFirstStartDataFolder(const QString& target, const QString& programFolder, QString* error) {
  // Judged without following a link first: a link another user put under
  // the name leads to a folder that is not the user's.
  const QFileInfo entry(target);
  if (entry.isSymLink() || entry.exists()) {
    const sys::OpenFolder there = sys::OpenFolder::openFollowing(QFile::encodeName(target).toStdString());
    if (!there.ok() && errno == ELOOP) {
      if (error) *error = QString::fromStdString(sys::OpenFolder::whyNotOpened(ELOOP));
      return FirstStart::Refused;
    }
    if (there.ok() || entry.exists()) return FirstStart::FolderExists;
  }
  const QString delivered = sys::deliveredDir();
  if (delivered.isEmpty() || findCsv(delivered, tables::kContact).isEmpty()) return FirstStart::NothingDelivered;
  if (!makeDataFolder(delivered, target, error)) return FirstStart::Failed;
  // The sample forms go beside the program, each made new through the
  // program folder opened once: a form already there (or anything another
  // user put under its name) is left as it is.
  const QDir forms(sys::joinPath(delivered, QStringLiteral("forms")));
  const sys::OpenFolder home = sys::OpenFolder::openFollowing(QFile::encodeName(programFolder).toStdString());
  for (const QString& name : forms.entryList(QDir::Files)) {
    if (!home.ok()) break;
    const int source = utility::OpenSharedFile(forms.filePath(name));
    if (source < 0) continue;
    const std::string entry = QFile::encodeName(name).toStdString();
    const int out = home.createFile(entry, 0666);
    if (out >= 0) {
      // A copy cut short goes, while its name still is the file made.
      if (!sys::copyAll(source, out) && home.entryIs(entry, out)) home.removeFile(entry);
      ::close(out);
    }
    ::close(source);
  }
  return FirstStart::Made;
}

}  // namespace datafolder
