#include "core/Common.h"

#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/Application.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace common {

// ---- clock --------------------------------------------------------------------

namespace {
std::function<QDateTime()>& clockFunction() {
  static std::function<QDateTime()> clock;
  return clock;
}
}  // namespace

QDateTime Now() {
  const auto& clock = clockFunction();
  return clock ? clock() : QDateTime::currentDateTime();
}

QDate Today() { return NowMoment().date; }

LocalMoment NowMoment() {
  if (const auto& clock = clockFunction()) {
    const QDateTime now = clock();
    return {now.date(), now.time()};
  }
  // The broken-down local time of the current second, made again (after the
  // time zone is read anew) when the second changes.
  thread_local time_t second = -1;
  thread_local tm local{};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != second) {
    tzset();
    if (!localtime_r(&ts.tv_sec, &local)) {
      const QDateTime now = QDateTime::currentDateTime();
      return {now.date(), now.time()};
    }
    second = ts.tv_sec;
  }
  return {QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000))};
}

void SetClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

// ---- contact keys -------------------------------------------------------------

QString MakeContactRecno(const QString& company, const QString& lastName) {
  return MakeContactRecno(company, lastName, Now());
}

QString MakeContactRecno(const QString& company, const QString& lastName, const QDateTime& when) {
  const QString datePart = when.date().toString(QStringLiteral("yyMMdd"));
  // The time of day as a fraction of the day with seven decimals, without
  // the leading "0." .
  const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
  const QString timePart = QString::asprintf("%0.7f", fraction).mid(2);

  QString namePart;
  if (company.isEmpty()) {
    namePart = utility::LettersAndDigitsOnly(lastName).left(8);
  } else if (lastName.isEmpty()) {
    namePart = utility::LettersAndDigitsOnly(company).left(8);
  } else {
    namePart = utility::LettersAndDigitsOnly(company).left(4) + utility::LettersAndDigitsOnly(lastName).left(4);
  }
  return utility::RemoveBlanks(namePart + datePart + timePart).toUpper();
}

// ---- event slots --------------------------------------------------------------

namespace {
constexpr int kMsPerDay = 86400000;
constexpr int kLastSecondMs = kMsPerDay - 1000;   // 23:59:59.000
constexpr int kFreeTimeSteps = 1000;

int msOf(const QTime& time) { return time.isValid() ? time.msecsSinceStartOfDay() : 0; }
}  // namespace

QTime FreeEventTime(const QString& recno, const QString& kind, const QDate& date, const QTime& time,
                    const QTime& timeAdded) {
  return FreeEventTime(dbe::Session::instance().database(globals::kAlias), recno, kind, date, time, timeAdded);
}

QTime FreeEventTime(dbe::Database& db, const QString& recno, const QString& kind, const QDate& date,
                    const QTime& time, const QTime& timeAdded) {
  auto events = db.table(tables::kEvent);
  events->open(dbe::OpenMode::Shared);
  const dbe::Date day{utility::dayOfDate(date)};
  const std::string key = recno.toStdString();
  const std::string type = kind.toStdString();
  const int ownAdded = msOf(timeAdded);
  int ms = msOf(time);
  for (int step = 0; step < kFreeTimeSteps; ++step) {
    if (!events->findKey({day, dbe::Time{ms}, key, type})) break;
    const dbe::Field& added = events->fieldByName("TimeAdded");
    if ((added.isNull() ? 0 : added.asTime().ms) == ownAdded) break;   // the caller's own row
    if (ms >= kLastSecondMs) {
      throw dbe::KeyViolation(QStringLiteral("The %1 event cannot be given a free time on %2: every second from "
                                             "%3 to 23:59:59 is taken.")
                                  .arg(kind, date.toString(utility::ShortDateFormat()),
                                       QTime::fromMSecsSinceStartOfDay(msOf(time)).toString(QStringLiteral("HH:mm:ss")))
                                  .toStdString(),
                              tables::kEvent);
    }
    ms = (ms / 1000 + 1) * 1000;
  }
  return QTime::fromMSecsSinceStartOfDay(ms);
}

QTime AddOneSecond(const QTime& time) {
  const int seconds = msOf(time) / 1000 + 1;
  return QTime::fromMSecsSinceStartOfDay((seconds * 1000) % kMsPerDay);
}

QTime AlarmTimeBefore(int leadMinutes, const QTime& eventTime) {
  const QTime event = eventTime.isValid() ? eventTime : QTime(0, 0);
  const int m = event.hour() * 60 + event.minute() - leadMinutes;
  if (m <= 0 || m >= 1440) return event;
  return QTime(m / 60, m % 60, event.second(), event.msec());
}

namespace {
int settingsMinutes(dbe::Cursor* settings, const QString& kind, const char* meeting, const char* call,
                    const char* todo) {
  const char* name = nullptr;
  if (kind == QLatin1String("MEETING")) name = meeting;
  else if (kind == QLatin1String("CALL")) name = call;
  else if (kind == QLatin1String("TO-DO")) name = todo;
  if (!name || !settings || !settings->isOpen()) return 0;
  try {
    const dbe::Field* f = settings->findField(name);
    return f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
  } catch (const dbe::Error&) {
    return 0;
  }
}
}  // namespace

int DefaultDuration(dbe::Cursor* settings, const QString& kind) {
  return settingsMinutes(settings, kind, "DurationMeeting", "DurationCall", "DurationTodo");
}

int DefaultAlarmLead(dbe::Cursor* settings, const QString& kind) {
  return settingsMinutes(settings, kind, "AlarmMeeting", "AlarmCall", "AlarmTodo");
}

// ---- event-kind and call-result words -----------------------------------------

namespace {
struct KindWords {
  const char* kind;
  const char* done;
  const char* toDo;
  const char* completed;
  const char* scheduled;
};

constexpr KindWords kKindWords[] = {
    {"CALL", "Called", "Call to", "Call completed", "Call scheduled"},
    {"MEETING", "Met with", "Meet with", "Meeting held", "Meeting scheduled"},
    {"TO-DO", "To-done for", "To-do for", "To-do completed", "To-do scheduled"},
    {"LETTER", "Sent to", "Send to", "Letter completed", "Letter scheduled"},
    {"NOTE", "Note for", "Note for", "", ""},
    {"HOLIDAY", "Holiday", "Holiday", "", ""},
};

const KindWords* wordsOf(const QString& kind) {
  for (const auto& w : kKindWords) {
    if (kind == QLatin1String(w.kind)) return &w;
  }
  return nullptr;
}

struct ResultWords {
  char code;
  const char* shortWord;
  const char* longWord;
  const char* text;
};

constexpr ResultWords kResultWords[] = {
    {'B', "Busy", "Busy", "Busy"},
    {'H', "Sched", "Scheduled", "Scheduled"},
    {'I', "InCome", "Incoming", "Incoming"},
    {'L', "Lftmsg", "LeftMessage", "Left Message"},
    {'N', "NoAns", "NoAnswer", "No Answer"},
    {'R', "Rcvd", "Received", "Received"},
    {'S', "Sucss", "Success", "Successful"},
    {'T', "Sent", "Sent", "Sent"},
    {'V', "Voicml", "VoiceMail", "Voice Mail"},
};

const ResultWords* resultOf(QChar code) {
  for (const auto& r : kResultWords) {
    if (code == QLatin1Char(r.code)) return &r;
  }
  return nullptr;
}
}  // namespace

QString EventDoneVerb(const QString& kind) {
  const KindWords* w = wordsOf(kind);
  return w ? QString::fromLatin1(w->done) : QString();
}

QString EventToDoVerb(const QString& kind) {
  const KindWords* w = wordsOf(kind);
  return w ? QString::fromLatin1(w->toDo) : QString();
}

QString EventStatusText(const QString& kind, bool completed) {
  const KindWords* w = wordsOf(kind);
  if (!w) return QString();
  return QString::fromLatin1(completed ? w->completed : w->scheduled);
}

QString CallResultWord(const QString& statusText, bool shortWord) {
  if (statusText.isEmpty()) return QString();
  const ResultWords* r = resultOf(statusText.at(0));
  if (!r) return QString();
  return QString::fromLatin1(shortWord ? r->shortWord : r->longWord);
}

QString CallResultText(QChar code) {
  const ResultWords* r = resultOf(code);
  return r ? QString::fromLatin1(r->text) : QStringLiteral("Unknown");
}

QString JoinNameParts(const QString& a, const QString& b, const QString& c) {
  QString out = a;
  if (!b.isEmpty()) out = out.isEmpty() ? b : out + QLatin1Char(' ') + b;
  if (!c.isEmpty()) out = out.isEmpty() ? c : out + QLatin1String(" of ") + c;
  return out;
}

// ---- counts and the engine ----------------------------------------------------

int TableRecordCount(dbe::Cursor& table) {
  if (!table.isOpen()) return 0;
  try {
    return static_cast<int>(table.recordCount());
  } catch (const dbe::Error&) {
    return 0;
  }
}

bool GetSeqNoAndCount(dbe::Cursor& table, int& seqNo, int& count) {
  if (!table.isOpen()) return false;
  try {
    const auto seq = table.sequenceNumber();
    if (!seq) return false;
    const int64_t n = table.recordCount();
    seqNo = static_cast<int>(*seq);
    count = static_cast<int>(n);
    return true;
  } catch (const dbe::Error&) {
    return false;
  }
}

bool IsBdeVersion5() { return IsBdeVersion5(dbe::Session::instance().version().engineVersion); }

bool IsBdeVersion5(int engineVersion) { return engineVersion >= 500; }

// ---- paths --------------------------------------------------------------------

QString AliasPath(const QString& alias) {
  try {
    QString path;
    for (const std::string& line : dbe::AliasRegistry::params(alias.toStdString())) {
      const QString text = QString::fromStdString(line);
      if (text.contains(QLatin1String("PATH="))) path = text.mid(5);
    }
    return path;
  } catch (const std::exception&) {
    return QString();
  }
}

QString AliasPathOrError(const QString& alias) {
  QString path;
  try {
    for (const std::string& line : dbe::AliasRegistry::params(alias.toStdString())) {
      const QString text = QString::fromStdString(line);
      if (text.startsWith(QLatin1String("PATH="), Qt::CaseInsensitive)) path = text.mid(5);
    }
  } catch (const dbe::Error&) {
    utility::ShowErrorBox(QStringLiteral("Could not locate the table engine's alias \"") + alias +
                          QStringLiteral("\". \n\nStart ombrx once: its first start sets up the alias and the data folder."));
    return QString();
  }
  return path;
}

bool RegisterCompanionPasswords() {
  try {
    auto& session = dbe::Session::instance();
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

QString JoinPath(const QString& folder, const QString& name) { return utility::PathAndName(folder, name); }

QString FindIgnoringCase(const QStringList& names, const QString& name) {
  if (names.contains(name)) return name;
  for (const QString& entry : names)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return QString();
}

QString FindFileIgnoringCase(const QString& folder, const QString& name) {
  if (name.isEmpty()) return QString();
  const QString exact = JoinPath(folder, name);
  if (QFileInfo::exists(exact)) return exact;
  // Listed through the folder opened by the link rule: a folder others may
  // write is never read through another user's link.
  const sys::OpenFolder dir =
      sys::OpenFolder::openFollowing(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).toStdString());
  if (!dir.ok()) return QString();
  QStringList names;
  for (const std::string& n : dir.list()) names << QFile::decodeName(QByteArray::fromStdString(n));
  const QString found = FindIgnoringCase(names, name);
  return found.isEmpty() ? QString() : JoinPath(folder, found);
}

// ---- lines and months ---------------------------------------------------------

int LineCount(const QString& text) { return static_cast<int>(text.count(QLatin1Char('\r'))) + 1; }

QString NthLine(const QString& text, int n) {
  const QStringList parts = text.split(QLatin1Char('\r'));
  if (n < 1 || n > parts.size()) return QString();
  QString line = parts.at(n - 1);
  if (n > 1 && line.startsWith(QLatin1Char('\n'))) line.remove(0, 1);
  return line;
}

QString MemoToText(const QStringList& memo) { return memo.join(QLatin1String("\r\n")); }

QDate FirstOfNextMonth(const QDate& date) {
  if (!date.isValid()) return date;
  return QDate(date.year(), date.month(), 1).addMonths(1);
}

QDate FirstOfPreviousMonth(const QDate& date) {
  if (!date.isValid()) return date;
  return QDate(date.year(), date.month(), 1).addMonths(-1);
}

// ---- grid layout texts --------------------------------------------------------

namespace {

// The fields of a table cursor, in the cursor's field list.
class CursorLayoutFields : public GridLayoutFields {
 public:
  explicit CursorLayoutFields(dbe::Cursor& c) : c_(c) {}
  int fieldCount() const override { return c_.fieldCount(); }
  QString fieldName(int p) const override { return QString::fromStdString(c_.field(p).name()); }
  bool fieldVisible(int p) const override { return c_.field(p).visible; }
  int displayWidth(int p) const override { return c_.field(p).displayWidth; }
  int positionOf(const QString& name) const override {
    const dbe::Field* f = c_.findField(name.toStdString());
    return f ? f->position() : -1;
  }
  void moveField(int from, int to) override { c_.field(from).setPosition(to); }
  void setDisplayWidth(int p, int width) override { c_.field(p).displayWidth = width; }

 private:
  dbe::Cursor& c_;
};

void applyTriple(GridLayoutFields& fields, const QString& name, const QString& index, const QString& width) {
  const int from = fields.positionOf(name);
  if (from < 0) return;
  bool ok = false;
  const int to = index.toInt(&ok);
  if (!ok || to < 0 || to >= fields.fieldCount()) return;
  fields.moveField(from, to);
  const int w = width.toInt(&ok);
  if (!ok) return;
  const int at = fields.positionOf(name);
  if (at >= 0) fields.setDisplayWidth(at, w);
}

}  // namespace

void GridLayoutToText(const GridLayoutFields& fields, QString& text1, QString& text2, QString& text3) {
  text1.clear();
  text2.clear();
  text3.clear();
  for (int p = 0; p < fields.fieldCount(); ++p) {
    if (!fields.fieldVisible(p)) continue;
    const QString triple = QStringLiteral("%1 %2 %3 ").arg(fields.fieldName(p)).arg(p).arg(fields.displayWidth(p));
    if (text2.isEmpty() && text1.size() + triple.size() < kGridLayoutTextLimit) {
      text1 += triple;
    } else if (text3.isEmpty() && text2.size() + triple.size() < kGridLayoutTextLimit) {
      text2 += triple;
    } else {
      text3 += triple;
    }
  }
}

void GridLayoutToText(dbe::Cursor& dataset, QString& text1, QString& text2, QString& text3) {
  const CursorLayoutFields fields(dataset);
  GridLayoutToText(fields, text1, text2, text3);
}

void TextToGridLayout(const QString& text1, const QString& text2, const QString& text3, GridLayoutFields& fields) {
  for (const QString* text : {&text1, &text2, &text3}) {
    if (utility::IsBlankText(*text)) return;
    int pos = 1;
    for (;;) {
      if (!utility::HasWordFrom(*text, pos)) break;
      const QString name = utility::NextBlankWord(*text, pos);
      if (!utility::HasWordFrom(*text, pos)) break;
      const QString index = utility::NextBlankWord(*text, pos);
      if (!utility::HasWordFrom(*text, pos)) break;
      const QString width = utility::NextBlankWord(*text, pos);
      applyTriple(fields, name, index, width);
    }
  }
}

void TextToGridLayout(const QString& text1, const QString& text2, const QString& text3, dbe::Cursor& dataset) {
  CursorLayoutFields fields(dataset);
  TextToGridLayout(text1, text2, text3, fields);
}

// ---- grid selection texts -----------------------------------------------------

QString GridSelectionToText(const QStringList& items) {
  QString out = QString::number(items.size()) + QLatin1Char('~');
  for (const QString& item : items) out += item + QLatin1Char('~');
  return out;
}

void TextToGridSelection(const QString& text, QStringList& items) {
  const qsizetype first = text.indexOf(QLatin1Char('~'));
  if (first < 0) return;
  const QString countText = text.left(first);
  bool ok = false;
  int count = countText.trimmed().toInt(&ok);
  if (!ok) throw std::invalid_argument("'" + countText.toStdString() + "' is not a valid integer value");
  count = std::min(count, static_cast<int>(items.size()));
  QString rest = text.mid(first + 1);
  for (int i = 0; i < count; ++i) {
    const qsizetype end = rest.indexOf(QLatin1Char('~'));
    if (end < 0) continue;
    items[i] = rest.left(end);
    rest = rest.mid(end + 1);
  }
}

namespace {
QString selectionKey(const QString& section) { return utility::SettingsFilePath() + QLatin1Char('\\') + section; }
}  // namespace

void SaveGridSelection(const QString& section, const QString& identifier, const SelectedFieldsGrid& grid) {
  sys::UserStore().writeString(selectionKey(section), identifier, GridSelectionToText(grid.selectedFields()));
}

void LoadGridSelection(const QString& section, const QString& identifier, SelectedFieldsGrid& grid) {
  const QString text = sys::UserStore().readString(selectionKey(section), identifier);
  if (text.isEmpty()) return;
  QStringList items = grid.selectedFields();
  TextToGridSelection(text, items);
  grid.setSelectedFields(items);
  grid.rebuildColumns();
}

// ---- letter folders and user fields -------------------------------------------

namespace {

// The letter file `summary` names below a letter folder, reached from the
// open folder (the shared tables name it and its path is trusted as set, but
// a link another user put in the folder's own place is not followed) step by
// step without following a link: the open folder holding it (the letter
// folder itself, or a folder below it) and its name there. `path` receives
// the file's path (the folder's real place and the steps); `kind` says
// whether it is Inside (a regular file there), Missing or Outside (the name
// leads out of the folder, through a link or to something that is not a
// regular file).
struct LetterPlace {
  const sys::OpenFolder* top = nullptr;   // the letter folder's
  sys::OpenFolder below;                  // a folder below it holding the file
  std::string name;
  LetterFile kind = LetterFile::Missing;
  QString path;
  const sys::OpenFolder& folder() const { return below.ok() || !top ? below : *top; }
};

// The steps below `folder` (a path as named, without a trailing "/") that
// `path` takes; false when it does not lead below it.
bool stepsBelow(const QString& path, const QString& folder, QStringList& steps) {
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  if (!path.startsWith(prefix)) return false;
  steps = path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return true;
}

// The letter folder a table names, opened. Its path is the shared setup and
// is taken as it is set; a link in its last step is followed only when the
// user or the owner of the folder holding it put it there, not a link
// another user put in the folder's place.
sys::OpenFolder openLetterFolder(const QString& letterFolder) {
  QString named = letterFolder.trimmed().isEmpty() ? QString() : letterFolder;
  while (named.size() > 1 && named.endsWith(QLatin1Char('/'))) named.chop(1);
  return named.isEmpty() ? sys::OpenFolder() : sys::OpenFolder::openFollowing(QFile::encodeName(named).toStdString());
}

// The names of the entries of an open folder, case-folded.
QSet<QString> namesIn(const sys::OpenFolder& dir) {
  QSet<QString> names;
  if (!dir.ok()) return names;
  for (const std::string& n : dir.list()) names.insert(QFile::decodeName(QByteArray::fromStdString(n)).toCaseFolded());
  return names;
}

}  // namespace

LetterFolder::LetterFolder(const QString& letterFolder) : named_(letterFolder), top_(openLetterFolder(letterFolder)) {
  testpoint::reach("letterfile.folderopened");
  if (top_.ok()) real_ = QString::fromStdString(top_.realPath());
}

namespace {

// With `look` false the file's entry is not looked at: a name below the
// folder is taken as Inside, for a caller that opens the file and so learns
// the same. With `listing`, the kind of a file directly in the folder is
// taken from it.
LetterPlace placeOf(const QString& summary, const LetterFolder& letters, bool look = true,
                    const LetterListing* listing = nullptr) {
  LetterPlace p;
  const QString given = summary.trimmed().isEmpty() ? QString() : summary;
  if (given.isEmpty()) {
    p.path = summary;
    return p;
  }
  const sys::OpenFolder& top = letters.folder();
  const QString& real = letters.real();
  QStringList steps;
  bool below = false;
  if (!top.ok()) {
    below = false;
  } else if (QDir::isAbsolutePath(given)) {
    // An absolute name counts when it leads into the folder as the table
    // names it or as it really lies.
    below = stepsBelow(QDir::cleanPath(given), QDir::cleanPath(letters.named()), steps) ||
            (!real.isEmpty() && stepsBelow(QDir::cleanPath(given), real, steps));
  } else {
    steps = given.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    below = true;
  }
  if (below) below = !steps.isEmpty() && !steps.contains(QStringLiteral("..")) && !steps.contains(QStringLiteral("."));
  if (!below) {
    p.path = QFileInfo(given).isAbsolute() || real.isEmpty() ? given : QDir(real).filePath(given);
    p.kind = QFileInfo::exists(p.path) ? LetterFile::Outside : LetterFile::Missing;
    return p;
  }
  // (The folder's real place, read from its descriptor, is an absolute path
  // joined here as QDir::filePath joins it, without building a QDir a file.)
  const QString tail = steps.join(QLatin1Char('/'));
  p.path = real.isEmpty()               ? QDir(real).filePath(tail)
           : real.endsWith(QLatin1Char('/')) ? real + tail
                                             : real + QLatin1Char('/') + tail;
  p.name = QFile::encodeName(steps.takeLast()).toStdString();
  p.top = &top;
  for (const QString& step : steps) {
    sys::OpenFolder next = p.folder().child(QFile::encodeName(step).toStdString());
    if (!next.ok()) {
      p.kind = errno == ENOENT ? LetterFile::Missing : LetterFile::Outside;
      p.below = sys::OpenFolder();
      p.top = nullptr;
      return p;
    }
    p.below = std::move(next);
  }
  if (!look) {
    p.kind = LetterFile::Inside;
    return p;
  }
  struct stat st {};
  const bool listed = listing && steps.isEmpty();   // directly in the listed folder
  const auto entry = listed ? listing->kinds.find(p.name) : LetterListing::Map::const_iterator();
  if (listed ? entry == listing->kinds.end() : !p.folder().entryStatus(p.name, st)) {
    p.kind = LetterFile::Missing;
    p.below = sys::OpenFolder();
    p.top = nullptr;
    return p;
  }
  p.kind = listed ? entry->second : S_ISREG(st.st_mode) ? LetterFile::Inside : LetterFile::Outside;
  return p;
}

}  // namespace

LetterFile LetterFolder::find(const QString& summary, QString& path) const { return find(summary, path, nullptr); }

LetterFile LetterFolder::find(const QString& summary, QString& path, const LetterListing* listing) const {
  const LetterPlace p = placeOf(summary, *this, true, listing);
  path = p.path;
  return p.kind;
}

std::optional<LetterListing> LetterFolder::listingFor(size_t lookups) const {
  // A listing reads every entry, at a small part of the cost of looking at
  // one: worth it while the folder holds up to some sixteen entries a
  // look-up. A folder's size is at least about 16 bytes an entry on the
  // usual file systems, so it does not understate how many it holds.
  constexpr size_t kEntriesPerLookup = 16, kBytesPerEntry = 16;
  struct stat folder {};
  if (!top_.ok() || ::fstat(top_.fd(), &folder) != 0 ||
      size_t(folder.st_size) / kBytesPerEntry > kEntriesPerLookup * lookups)
    return std::nullopt;
  LetterListing listed;
  for (const sys::OpenFolder::Entry& e : top_.entries()) {
    bool regular = e.type == DT_REG;
    struct stat st {};
    if (e.type == DT_UNKNOWN) {   // the file system does not say: its entry does
      if (!top_.entryStatus(e.name, st)) continue;
      regular = S_ISREG(st.st_mode);
    }
    listed.kinds.emplace(e.name, regular ? LetterFile::Inside : LetterFile::Outside);
  }
  return listed;
}

int LetterFolder::openFile(const QString& path) const {
  const LetterPlace p = placeOf(path, *this);
  return p.kind == LetterFile::Inside ? p.folder().openRegular(p.name, O_RDONLY) : -1;
}

bool LetterFolder::removeFile(const QString& path, QString* why, bool* wasOpen) const {
  const LetterPlace p = placeOf(path, *this);
  QString reason;
  bool removed = false;
  if (wasOpen) *wasOpen = false;
  if (p.kind == LetterFile::Inside) {
    if (wasOpen) *wasOpen = FileOpenIn(p.folder(), p.name);
    removed = p.folder().removeFile(p.name, true);
    if (!removed && wasOpen) *wasOpen = false;
    if (!removed && errno != ENOENT) reason = QStringLiteral("could not be removed");
  } else if (p.kind == LetterFile::Outside) {
    // Reached, but not a regular file; or the name leads out of the folder.
    reason = p.folder().ok() ? QStringLiteral("not a regular file") : QStringLiteral("outside the database's letter folder");
  }
  if (why) *why = reason;
  return removed;
}

namespace {

// Whether the letter file at `p` (Inside) is open in a word processor: an
// office suite's lock file beside it (looked for in `listing` when given and
// the file lies directly in the listed folder), or a lock on it, looked at
// through `fd` (the file opened for reading; -1 when it could not be).
bool heldOpen(const LetterPlace& p, int fd, const LetterListing* listing = nullptr) {
  const bool listed = listing && !p.below.ok();
  const bool officeLock =
      listed ? listing->kinds.count(".~lock." + p.name + "#") > 0 : OfficeLockBeside(p.folder(), p.name);
  return officeLock || (fd >= 0 && FileHeldOpen(fd));
}

}  // namespace

bool LetterFolder::fileOpen(const QString& path) const {
  const LetterPlace p = placeOf(path, *this);
  return p.kind == LetterFile::Inside && FileOpenIn(p.folder(), p.name);
}

bool LetterFolder::sync() const { return top_.ok() && top_.sync(); }

QSet<QString> LetterFolder::takenNames() const { return namesIn(top_); }

LetterFile FindLetterFile(const QString& summary, const QString& letterFolder, QString& path) {
  return LetterFolder(letterFolder).find(summary, path);
}

int OpenLetterFile(const QString& path, const QString& letterFolder) { return LetterFolder(letterFolder).openFile(path); }

bool RemoveLetterFile(const QString& path, const QString& letterFolder, QString* why, bool* wasOpen) {
  return LetterFolder(letterFolder).removeFile(path, why, wasOpen);
}

bool FileOpenIn(const sys::OpenFolder& folder, const std::string& name) {
  if (OfficeLockBeside(folder, name)) return true;
  const int fd = folder.openRegular(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = FileHeldOpen(fd);
  ::close(fd);
  return held;
}

QString DeletedWhileOpenText(const QStringList& files) {
  if (files.isEmpty()) return {};
  return QStringLiteral("These letter files were deleted while a word processor had them open:\n%1")
      .arg(files.join(QLatin1Char('\n')));
}

bool CopyLetterFile(const QString& sourcePath, const QString& sourceFolder, const QString& targetFolder,
                    const QString& targetName, bool* taken, bool* missing) {
  return CopyLetterFile(sourcePath, LetterFolder(sourceFolder), LetterFolder(targetFolder), targetName, taken, missing);
}

namespace {

// Whether a call failed with `err` because the disk takes nothing more.
bool diskFull(int err) { return err == ENOSPC || err == EDQUOT; }

}  // namespace

bool CopyLetterFile(const QString& sourcePath, const LetterFolder& sourceFolder, const LetterFolder& targetFolder,
                    const QString& targetName, bool* taken, bool* missing, bool* full) {
  if (taken) *taken = false;
  if (missing) *missing = false;
  if (full) *full = false;
  const LetterPlace from = placeOf(sourcePath, sourceFolder);
  if (from.kind != LetterFile::Inside) {
    if (missing) *missing = from.kind == LetterFile::Missing;
    return false;
  }
  const int in = from.folder().openRegular(from.name, O_RDONLY);
  if (in < 0) {
    if (missing) *missing = errno == ENOENT;
    return false;
  }
  const sys::OpenFolder& to = targetFolder.folder();
  const std::string name = QFile::encodeName(targetName).toStdString();
  // Written as a file without a name (or, where the file system cannot make
  // one, under a work name of this process's, which the next start knows for
  // a copy left), then given its name only when no file has it.
  // (What failed is kept from the step that failed: a full disk is told
  // apart from every other failure.)
  std::string work;
  int out = to.ok() ? ::openat(to.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
  if (out < 0 && to.ok()) out = to.createWorkFile(".copy-" + std::to_string(::getpid()) + "-", &work);
  int err = out >= 0 ? 0 : to.ok() ? errno : EBADF;
  struct stat st {};
  if (err == 0 && ::fstat(in, &st) != 0) err = errno;
  if (err == 0 && !sys::copyAll(in, out)) err = errno;
  // Given its source's mode (never more open) once written.
  if (err == 0 && (::fchmod(out, st.st_mode & 0777) != 0 || ::fsync(out) != 0)) err = errno;
  ::close(in);
  if (err == 0) {
    testpoint::reach("copy.written");
    bool named = false;
    if (work.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(out);
      named = ::linkat(AT_FDCWD, self.c_str(), to.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    } else {
      named = to.rename(work, to, name, true);
    }
    if (!named) err = errno;
    if (!named && taken) *taken = err == EEXIST;
  }
  if (out >= 0) ::close(out);
  if (err != 0 && !work.empty()) to.removeFile(work);
  if (full) *full = diskFull(err);
  return err == 0;
}

bool MoveLetterFile(const QString& sourcePath, const QString& sourceFolder, const QString& targetFolder,
                    const QString& targetName, bool* taken, bool* missing, bool* otherDisk) {
  return MoveLetterFile(sourcePath, LetterFolder(sourceFolder), LetterFolder(targetFolder), targetName, taken, missing,
                        otherDisk);
}

bool MoveLetterFile(const QString& sourcePath, const LetterFolder& sourceFolder, const LetterFolder& targetFolder,
                    const QString& targetName, bool* taken, bool* missing, bool* otherDisk, bool* open,
                    const LetterListing* listing, bool* full) {
  if (taken) *taken = false;
  if (missing) *missing = false;
  if (otherDisk) *otherDisk = false;
  if (open) *open = false;
  if (full) *full = false;
  // Whether the file is open is looked at right before the rename: the
  // file opened for that says whether it is there and a regular file (one
  // this user may not read is looked at by its entry).
  LetterPlace from = placeOf(sourcePath, sourceFolder, !open);
  int fd = -1;
  if (open && from.kind == LetterFile::Inside) {
    fd = from.folder().openRegular(from.name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) from = placeOf(sourcePath, sourceFolder);
  }
  if (from.kind != LetterFile::Inside) {
    if (missing) *missing = from.kind == LetterFile::Missing;
    return false;
  }
  if (open) {
    *open = heldOpen(from, fd, listing);
    if (fd >= 0) ::close(fd);
    if (*open) return false;
    testpoint::reach("letterfile.lookedat");
  }
  const sys::OpenFolder& to = targetFolder.folder();
  if (!to.ok()) return false;
  if (from.folder().rename(from.name, to, QFile::encodeName(targetName).toStdString(), true)) return true;
  const int err = errno;
  if (taken) *taken = err == EEXIST;
  if (missing) *missing = err == ENOENT;
  if (otherDisk) *otherDisk = err == EXDEV;
  if (full) *full = diskFull(err);
  errno = err;
  return false;
}

bool SyncLetterFolder(const QString& letterFolder) { return LetterFolder(letterFolder).sync(); }

bool FileHeldOpen(int fd) {
  // A record lock of any process (classic or open-file-description) on any
  // part of the file.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK) return true;
  // A whole-file lock (flock): taken, it goes with the caller's close.
  return ::flock(fd, LOCK_EX | LOCK_NB) != 0;
}

bool OfficeLockBeside(const sys::OpenFolder& folder, const std::string& name) {
  struct stat office {};
  return folder.entryStatus(".~lock." + name + "#", office);
}

bool LetterFileOpen(const QString& path, const QString& letterFolder) { return LetterFolder(letterFolder).fileOpen(path); }

QJsonObject LetterFileEntry(const QString& path, const QString& summary) {
  return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("summary"), summary}};
}

QStringList LetterFolders(dbe::Database& db) {
  QStringList folders;
  auto databases = db.table(tables::kDatabase);
  databases->open();
  for (databases->first(); !databases->eof(); databases->next()) {
    const QString folder = QString::fromStdString(databases->fieldByName("LetterPath").asString()).trimmed();
    if (!folder.isEmpty()) folders << folder;
  }
  return folders;
}

int RemoveLetterFilesWithoutEvent(dbe::Database& db, const QJsonArray& entries) {
  if (entries.isEmpty()) return 0;
  // The summaries that events still name: their files stay.
  QSet<QString> inUse;
  auto events = db.table(tables::kEvent);
  events->open();
  events->setReadAhead(200);
  events->setRecordFilter([](const dbe::RowView& row) {
    return QString::fromStdString(row.fieldByName("Type").asString()).compare(QLatin1String("LETTER"),
                                                                             Qt::CaseInsensitive) == 0;
  });
  events->setFiltered(true);
  for (events->first(); !events->eof(); events->next())
    inUse.insert(QString::fromStdString(events->fieldByName("Summary").asString()).trimmed());
  // The record names the files; only those below a letter folder the
  // databases name are taken, whatever else it may say, and they are reached
  // from that folder without following a link.
  const QStringList folders = LetterFolders(db);
  int removed = 0;
  for (const QJsonValue& v : entries) {
    const QJsonObject f = v.toObject();
    const QString path = f.value(QStringLiteral("path")).toString();
    if (inUse.contains(f.value(QStringLiteral("summary")).toString()) || !QFileInfo(path).isAbsolute()) continue;
    for (const QString& folder : folders) {
      if (RemoveLetterFile(path, folder)) {
        ++removed;
        break;
      }
    }
  }
  return removed;
}

namespace {
std::string databaseHoldName(const QString& name) { return "logical database " + name.toUpper().toStdString(); }
}  // namespace

std::unique_ptr<dbe::NameHold> HoldDatabaseForWriting(dbe::Database& db, const QString& name, QString* message) {
  std::unique_ptr<dbe::NameHold> hold;
  try {
    hold = std::make_unique<dbe::NameHold>(db.holdName(databaseHoldName(name), false));
    auto row = db.table(tables::kDatabase);
    row->open();
    if (!row->findKey({dbe::Value(name.toStdString())})) hold.reset();
  } catch (const dbe::TableBusy&) {
    hold.reset();   // its deletion runs
  }
  if (!hold && message) *message = QStringLiteral("The database %1 was deleted by another user.").arg(name);
  return hold;
}

bool HoldDatabaseForRecovery(dbe::Database& db, const QString& name, std::unique_ptr<dbe::NameHold>& hold,
                             QString* message) {
  hold = HoldDatabaseForWriting(db, name, message);
  if (hold) return true;
  auto databases = db.table(tables::kDatabase);
  databases->open();
  return !databases->findKey({dbe::Value(name.toStdString())});
}

std::unique_ptr<dbe::NameHold> HoldDatabaseForDeleting(dbe::Database& db, const QString& name) {
  try {
    return std::make_unique<dbe::NameHold>(db.holdName(databaseHoldName(name), true));
  } catch (const dbe::TableBusy&) {
    return nullptr;
  }
}

bool CheckLetterFolders(const QString& formFolder, const QString& letterFolder, QWidget* parent) {
  if (utility::IsBlankText(formFolder)) {
    utility::ShowErrorBox(QStringLiteral("The form directory has not been setup!  Specify a form directory where "
                                         "your forms will be stored."),
                          parent);
    return false;
  }
  if (utility::IsBlankText(letterFolder)) {
    utility::ShowErrorBox(QStringLiteral("The generated letter directory has not been setup! Specify a generated "
                                         "letter directory where your letters will be stored."),
                          parent);
    return false;
  }
  bool ok = true;
  if (!QFileInfo(formFolder).isDir()) {
    utility::ShowErrorBox(QStringLiteral("The form directory %1 does not exist").arg(formFolder) +
                              QStringLiteral("  Specify a form directory where your forms will be stored."),
                          parent);
    ok = false;
  }
  if (!QFileInfo(letterFolder).isDir()) {
    utility::ShowErrorBox(
        QStringLiteral("The generated letter directory %1 does not exist").arg(letterFolder) +
            QStringLiteral("Specify a generated letter directory where your letters will be stored."),
        parent);
    ok = false;
  }
  return ok;
}

namespace {

QString freeName(const QString& name, const std::function<bool(const QString&)>& taken) {
  if (!taken(name)) return name;
  // Where the counter stands: the whole extension ("BASE.nnn"), or the three
  // digits before the extension ("BASEnnn.doc"), or none yet.
  static const QRegularExpression counterExt(QStringLiteral("^(.*\\.)(\\d{3})()$"));
  static const QRegularExpression counterStem(QStringLiteral("^(.*?)(\\d{3})(\\.[^.]*)?$"));
  QString head, tail;
  int first = 1;
  QRegularExpressionMatch m = counterExt.match(name);
  if (!m.hasMatch()) m = counterStem.match(name);
  if (m.hasMatch()) {
    head = m.captured(1);
    tail = m.captured(3);
    first = m.captured(2).toInt() + 1;
  } else {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    head = dot > 0 ? name.left(dot) : name;
    tail = dot > 0 ? name.mid(dot) : QString();
  }
  for (int n = first; n <= 999; ++n) {
    const QString candidate = head + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + tail;
    if (!taken(candidate)) return candidate;
  }
  QTime at = Now().time();
  for (int step = 0; step < 86400; ++step, at = at.addSecs(1)) {
    const QString candidate = TimeLetterFileName(at);
    if (!taken(candidate)) return candidate;
  }
  return QString();
}

}  // namespace

QString FreeLetterFileName(const QString& folder, const QString& name) {
  // The folder listed once for every name tried, never opened again for each.
  return FreeLetterFileName(TakenLetterFileNames(folder), name);
}

QSet<QString> TakenLetterFileNames(const QString& folder) {
  // Listed through the folder opened by the link rule, as FindFileIgnoringCase
  // lists it.
  return namesIn(
      sys::OpenFolder::openFollowing(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).toStdString()));
}

QString FreeLetterFileName(const QSet<QString>& taken, const QString& name) {
  return freeName(name, [&](const QString& n) { return taken.contains(n.toCaseFolded()); });
}

QString TimeLetterFileName(const QTime& at) {
  return QStringLiteral("ZZ%1%2%3.doc").arg(at.hour()).arg(at.minute()).arg(at.second());
}

bool IsCustomFieldName(const QString& name) {
  static const QStringList names = [] {
    QStringList out;
    for (int i = 1; i <= 10; ++i) out << QStringLiteral("User%1").arg(i);
    for (int i = 1; i <= 10; ++i) out << QStringLiteral("Date%1").arg(i);
    for (int i = 1; i <= 5; ++i) out << QStringLiteral("Num%1").arg(i);
    for (int i = 1; i <= 5; ++i) out << QStringLiteral("Money%1").arg(i);
    out << QStringLiteral("Category");
    return out;
  }();
  return names.contains(name, Qt::CaseSensitive);
}

QHash<QString, QPixmap> EventKindPictures(dbe::Database& db) {
  QHash<QString, QPixmap> pictures;
  try {
    auto bitmaps = db.table(tables::kBitmaps);
    bitmaps->open(dbe::OpenMode::Shared);
    for (const char* kind : {"ATTEMPT", "CALL", "LETTER", "MEETING", "NOTE", "TO-DO"}) {
      if (!bitmaps->findKey({dbe::Value(std::string(kind))})) continue;
      const dbe::Blob bytes = bitmaps->fieldByName("EventBitMap").asBlob();
      QPixmap pm;
      if (pm.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) pictures.insert(QString::fromLatin1(kind), pm);
    }
  } catch (const std::exception&) {
    // Without the picture table the kinds show as words.
  }
  return pictures;
}


}  // namespace common
