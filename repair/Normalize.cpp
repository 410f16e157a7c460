/*
 * Runs the Normalize repair on a data folder's database, choosing the passes by words found in the
 * chosen table's name. NormalizeOneDatabase finds the database from the folder of the table's path
 * and picks the passes. A Normalizer then opens every table those passes write in exclusive mode
 * and runs the passes in their fixed order. If any exclusive open fails, no pass runs and the
 * status line says why. Each pass walks its table: it deletes orphaned rows, sets blank logicals
 * to false, replaces negative values and upper-cases database names, logging changes through
 * RepairRun.
 */
#include "repair/Normalize.h"

#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/LongLoop.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace repair {
namespace {

// ---- texts -----------------------------------------------------------------------
const char* const kNormalizing = "Normalizing ";
// The %n markers are filled by QString::arg; here %1 is the table name and %2 the clock time.
const char* const kNormalizeFor = "Normalize for table %1 at %2";
const char* const kCompleted = "Normalize completed";
const char* const kNotRun = "Normalize was not run: %1";
const char* const kCitiesBusy = "Could not open cities database in exclusive mode!  Could not normalize.";
const char* const kOrphanContact = "Orphaned contact %1 will create a matching database";
const char* const kNamelessContact = "Orphaned contact %1 without a database name. Will be deleted.";
const char* const kUnnamedDatabase = "Unnamed database deleted";
const char* const kNoFormsFolder = "Warning: %1 forms directory \"%2\" does not exist";
const char* const kNoLettersFolder = "Warning: %1 letters directory \"%2\" does not exist";
const char* const kFilterBlanked = "The %1 database filtername has been set to blank";
const char* const kOrphanEvent = "Orphaned Event %1 %2 deleted";
const char* const kUnknownEvent = "Unidentifed event type for %1, deleted";
const char* const kNoteCompleted = "   Note for %1 \"COMPLETED\" field set to TRUE";
const char* const kBadEventDate = "   Event for %1 with invalid date setting to %2";
const char* const kBadEventTime = "   Event for %1 with invalid time setting to %2";
const char* const kNoFormFile = "Could not locate form file %1, deleting reference to form letter.";
const char* const kOrphanPopup = "Orphaned quick pick deleted for database = %1";
// A pick-list row whose DB value equals this text belongs to no single database and is never
// deleted as an orphan.
const char* const kAllDatabases = "ALL!!!!!";

// Rows between two updates of the row count in the status line.
constexpr int kCountEvery = 500;

// Only converts UTF-8 text to a QString; no translation is looked up. q and s8 convert between
// std::string and QString as UTF-8.
QString tr(const char* text) { return QString::fromUtf8(text); }
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s8(const QString& s) { return s.toStdString(); }

// The passes in their order: the word of the chosen name that runs each, and
// the tables it writes.
enum class Pass { Contacts, Events, Databases, Files, Popups, Settings, Cities };
// writes lists the tables held exclusively before any pass runs. The contacts pass also writes
// databases, because it inserts a database row for each orphaned contact.
struct PassInfo {
  Pass pass;
  const char* word;
  std::vector<const char*> writes;
};
// The vector's order is the order passes run in, since passesFor, hold and NormalizeTables all
// iterate it.
const std::vector<PassInfo>& passes() {
  static const std::vector<PassInfo> all = {
      {Pass::Contacts, "CONTACT", {tables::kContact, tables::kDatabase}},
      {Pass::Events, "EVENT", {tables::kEvent}},
      {Pass::Databases, "DATABASE", {tables::kDatabase}},
      {Pass::Files, "FILE", {tables::kFiles}},
      {Pass::Popups, "POPUP", {tables::kPopup}},
      {Pass::Settings, "SETTING", {tables::kSettings}},
      {Pass::Cities, "CITIES", {tables::kCities}},
  };
  return all;
}

// Matches by substring of the upper-cased name. For example, "Contacts" becomes "CONTACTS", which
// contains "CONTACT", so only the contacts pass runs. A name matching no word gives an empty list,
// and the run then reports completion having done nothing.
std::vector<Pass> passesFor(const QString& chosenName) {
  const QString upper = chosenName.toUpper();
  std::vector<Pass> out;
  for (const PassInfo& p : passes())
    if (upper.contains(QLatin1String(p.word))) out.push_back(p.pass);
  return out;
}

// A null field never counts as negative. Dates compare their day number, times their milliseconds,
// and every other type goes through asFloat.
bool isNegative(const dbe::Field& f) {
  if (f.isNull()) return false;
  switch (f.type()) {
    case dbe::FieldType::Date: return f.asDate().day < 0;
    case dbe::FieldType::Time: return f.asTime().ms < 0;
    default: return f.asFloat() < 0;
  }
}

// Enters edit only from Browse, so several fixes on one row start a single edit.
void editRow(dbe::Cursor& c) {
  if (c.state() == dbe::State::Browse) c.edit();
}

// Posts only when an edit or insert is pending, so rows with no change are not written back.
void postIfEdited(dbe::Cursor& c) {
  if (c.state() != dbe::State::Browse) c.post();
}

// The logical fields of the cursor's table.
std::vector<dbe::Field*> logicalFields(dbe::Cursor& c) {
  std::vector<dbe::Field*> out;
  for (int i = 0; i < c.fieldCount(); ++i)
    if (c.field(i).kind() == dbe::Field::Kind::Data && c.field(i).type() == dbe::FieldType::Logical)
      out.push_back(&c.field(i));
  return out;
}

// Blank logical fields become false.
void clearNullLogicals(dbe::Cursor& c, const std::vector<dbe::Field*>& logicals) {
  // The row goes into edit at its first null logical; the caller posts it.
  for (dbe::Field* f : logicals) {
    if (!f->isNull()) continue;
    editRow(c);
    f->setAsBoolean(false);
  }
}

// One run of Normalize: the tables it holds and what every pass shares.
class Normalizer {
 public:
  // Both references must outlive the Normalizer. Every cursor it opens stays in held_ for the
  // whole run.
  Normalizer(RepairRun& run, dbe::Database& db) : run_(run), db_(db) {}

  // Opens every table the passes write exclusively; TableBusy (and the
  // other engine errors) when one cannot be had.
  void hold(const std::vector<Pass>& ps) {
    // A table written by two passes is opened once, because held_ already has it. If an open
    // throws, the tables opened before it stay in held_.
    for (const PassInfo& p : passes()) {
      if (std::find(ps.begin(), ps.end(), p.pass) == ps.end()) continue;
      for (const char* t : p.writes) {
        if (held_.count(t)) continue;
        auto c = db_.table(t);
        c->open(dbe::OpenMode::Exclusive);
        held_[t] = std::move(c);
      }
    }
  }

  void run(Pass p) {
    switch (p) {
      case Pass::Contacts: NormalizeContacts(); break;
      case Pass::Events: NormalizeEvents(); break;
      case Pass::Databases: NormalizeDatabases(); break;
      case Pass::Files: NormalizeFiles(); break;
      case Pass::Popups: NormalizePopups(); break;
      case Pass::Settings: NormalizeSettings(); break;
      case Pass::Cities: NormalizeCities(); break;
    }
  }

 private:
  void AddLogLine(const QString& text) { run_.log(text); }

  // The cursor of a table: the held one for a table the run writes, else a
  // shared one of its own, in primary-key order at its first row.
  dbe::Cursor& table(const char* name) {
    auto it = held_.find(name);
    if (it == held_.end()) {
      auto c = db_.table(name);
      c->setReadOnly(true);
      c->open();
      it = held_.emplace(name, std::move(c)).first;
    }
    dbe::Cursor& c = *it->second;
    if (!c.indexName().empty()) c.setIndexName("");
    c.first();
    return c;
  }

  void showCount(int n) {
    // With kCountEvery at 500, the count shows at rows 1, 501, 1001 and so on. processMessages
    // lets the window repaint during long walks.
    if (n % kCountEvery != 1) return;
    run_.setStatus(QString::number(n));
    ui::processMessages();
  }

  // today and now are texts for log lines; todayDay and nowTime are the engine values written into
  // fields.
  QString today() const { return QDate::currentDate().toString(utility::ShortDateFormat()); }
  QString now() const { return QTime::currentTime().toString(utility::LongTimeFormat()); }
  static dbe::Date todayDay() { return dbe::Date{static_cast<int32_t>(utility::dayOfDate(QDate::currentDate()))}; }
  static dbe::Time nowTime() { return dbe::Time{QTime::currentTime().msecsSinceStartOfDay()}; }

  // Negative dates and times become today and now, negative numbers 0.
  static void replaceNegative(dbe::Cursor& c, std::initializer_list<dbe::Field*> fields) {
    // The caller must post; this only puts the row into edit and sets the values.
    for (dbe::Field* f : fields) {
      if (!isNegative(*f)) continue;
      editRow(c);
      if (f->type() == dbe::FieldType::Date)
        f->setAsDate(todayDay());
      else if (f->type() == dbe::FieldType::Time)
        f->setAsTime(nowTime());
      else
        f->setAsInteger(0);
    }
  }
  // Looks each field up by name and applies the field overload to it.
  static void replaceNegative(dbe::Cursor& c, std::initializer_list<const char*> fields) {
    for (const char* name : fields) replaceNegative(c, {&c.fieldByName(name)});
  }

  static void setUpper(dbe::Cursor& c, const char* field) {
    dbe::Field& f = c.fieldByName(field);
    const QString value = q(f.asString());
    // Writes only when upper-casing changes the text.
    if (value != value.toUpper()) {
      editRow(c);
      f.setAsString(s8(value.toUpper()));
    }
  }

  // A row deleted under a walk: the cursor stands on the row that took its
  // place, or, after the last row, on the row before (then the walk ends).
  static bool stepAfterDelete(dbe::Cursor& c, const dbe::Bookmark& previous) {
    // Stops when the table is empty or past its end. If the cursor now stands on the last kept
    // row, the deleted row was the last one and the walk ends. For rows A, B, C with previous = B,
    // deleting C leaves the cursor on B, so this returns false. With no previous row yet, any row
    // counts as new.
    if (c.eof() || c.isEmpty()) return false;
    return !(previous.valid() && c.bookmark() == previous);
  }

  // ---- contacts
  void NormalizeContacts() {
    dbe::Cursor& databases = table(tables::kDatabase);
    dbe::Cursor& contacts = table(tables::kContact);
    const dbe::ReadAheadScope ahead(contacts, 1024);
    // The fields the pass checks: the name, the database, the date and time
    // added and every logical field; an edited row is read whole.
    const std::vector<dbe::Field*> logicals = logicalFields(contacts);
    std::vector<std::string> read = {"LastName", "FirstName", "DB", "DateAdded", "TimeAdded"};
    for (const dbe::Field* f : logicals) read.push_back(f->name());
    const dbe::WalkFieldsScope walk(contacts, std::move(read));
    dbe::Field& lastNameField = contacts.fieldByName("LastName");
    dbe::Field& firstNameField = contacts.fieldByName("FirstName");
    dbe::Field& dbField = contacts.fieldByName("DB");
    dbe::Field* const added[] = {&contacts.fieldByName("DateAdded"), &contacts.fieldByName("TimeAdded")};
    auto bulkContacts = db_.bulk(tables::kContact);
    auto bulkDatabases = db_.bulk(tables::kDatabase);
    // Each name is looked up or inserted once; later contacts with the same database skip the
    // search.
    std::set<QString> known;   // database names found or made
    // Each database name as stored, with its upper-case form, made once.
    struct Upper {
      QString text;
      bool same;   // the name is already in upper case
    };
    // Keyed by the stored text, so "smith" and "SMITH" get separate entries that both map to
    // "SMITH".
    std::map<std::string, Upper> upperOf;
    dbe::Bookmark previous;
    int n = 0;
    while (!contacts.eof() && !contacts.isEmpty()) {
      showCount(++n);
      // Built only when a log line needs the contact's name.
      const auto name = [&] {
        return q(lastNameField.asString()) + QStringLiteral(", ") + q(firstNameField.asString());
      };
      const std::string dbName = dbField.asString();
      auto it = upperOf.find(dbName);
      if (it == upperOf.end()) {
        const QString text = q(dbName);
        const QString upper = text.toUpper();
        it = upperOf.emplace(dbName, Upper{upper, upper == text}).first;
      }
      const QString& upper = it->second.text;
      // An empty name is never put into known, so every nameless contact takes this branch and is
      // deleted. A non-empty name missing from the databases gets a new row with defaults.
      if (!known.count(upper)) {
        if (!upper.isEmpty() && databases.findKey({s8(upper)})) {
          known.insert(upper);
        } else if (!dbName.empty()) {
          AddLogLine(tr(kOrphanContact).arg(name()));
          databases.insert();
          databases.fieldByName("DB").setAsString(s8(upper));
          InitDatabaseFields(databases);
          databases.post();
          known.insert(upper);
        } else {
          AddLogLine(tr(kNamelessContact).arg(name()));
          contacts.deleteRecord();
          if (!stepAfterDelete(contacts, previous)) break;
          // No next(): the delete already moved the cursor onto the following row.
          continue;
        }
      }
      clearNullLogicals(contacts, logicals);
      // Writes the upper-case name back only when the stored text differs.
      if (!it->second.same) {
        editRow(contacts);
        dbField.setAsString(s8(upper));
      }
      replaceNegative(contacts, {added[0], added[1]});
      postIfEdited(contacts);
      // Taken after posting, for stepAfterDelete on a later delete.
      previous = contacts.bookmark();
      if (!contacts.next()) break;
    }
  }

  // ---- logical databases
  void NormalizeDatabases() {
    dbe::Cursor& filters = table(tables::kSelect);
    dbe::Cursor& databases = table(tables::kDatabase);
    auto bulk = db_.bulk(tables::kDatabase);
    // Upper-casing a name moves its row in key order: walk the rows as they were.
    std::vector<dbe::Bookmark> rows;
    while (!databases.eof() && !databases.isEmpty()) {
      rows.push_back(databases.bookmark());
      if (!databases.next()) break;
    }
    for (const dbe::Bookmark& b : rows) {
      databases.gotoBookmark(b);
      const QString db = q(databases.fieldByName("DB").asString());
      if (db.isEmpty()) {
        AddLogLine(tr(kUnnamedDatabase));
        databases.deleteRecord();
        continue;
      }
      ClearNullLogicals(databases);
      setUpper(databases, "DB");
      // Read after setUpper, so warnings show the upper-case name.
      const QString shown = q(databases.fieldByName("DB").asString());
      replaceNegative(databases, {"DateCreated", "DateLastLogin", "TimeCreated", "TimeLastLogin", "NumImport"});
      // Field slots: each number 1-30 once; the others become 0.
      std::set<int64_t> taken;
      for (int i = 1; i <= 30; ++i) {
        dbe::Field& f = databases.fieldByName("FldSlot" + std::to_string(i));
        const int64_t v = f.isNull() ? 0 : f.asInteger();
        if (v >= 1 && v <= 30 && taken.insert(v).second) continue;
        if (v != 0) {
          editRow(databases);
          f.setAsInteger(0);
        }
      }
      const QString forms = q(databases.fieldByName("FormPath").asString());
      // Missing folders are only logged; the paths are left as they are.
      if (!QFileInfo(forms).isDir()) AddLogLine(tr(kNoFormsFolder).arg(shown, forms));
      const QString letters = q(databases.fieldByName("LetterPath").asString());
      if (!QFileInfo(letters).isDir()) AddLogLine(tr(kNoLettersFolder).arg(shown, letters));
      replaceNegative(databases, {"Ntimes"});
      dbe::Field& filter = databases.fieldByName("filtername");
      // A non-empty filtername must be a key of the select table, else it is blanked.
      if (!filter.asString().empty() && !filters.findKey({filter.asString()})) {
        editRow(databases);
        filter.setAsString("");
        AddLogLine(tr(kFilterBlanked).arg(shown));
      }
      // One post covers every fix made to this row.
      postIfEdited(databases);
    }
  }

  // ---- events
  void NormalizeEvents() {
    dbe::Cursor& contacts = table(tables::kContact);
    dbe::Cursor& events = table(tables::kEvent);
    // Ordered by contact key, so events of one contact are adjacent and the contact check runs
    // once per contact.
    events.setIndexName("iRecno");
    const dbe::ReadAheadScope ahead(events, 1024);
    const dbe::WalkFieldsScope walk(events, {"Recno", "Type", "EventDate", "EventTime", "Completed", "DateAdded",
                                             "TimeAdded", "AlarmLead", "Duration"});
    // Needed because table() left the cursor on the first row of primary order, before the index
    // change.
    events.first();
    dbe::Field& recnoField = events.fieldByName("Recno");
    dbe::Field& typeField = events.fieldByName("Type");
    dbe::Field& dateField = events.fieldByName("EventDate");
    dbe::Field& timeField = events.fieldByName("EventTime");
    dbe::Field& completed = events.fieldByName("Completed");
    dbe::Field* const others[] = {&events.fieldByName("DateAdded"), &events.fieldByName("TimeAdded"),
                                  &events.fieldByName("AlarmLead"), &events.fieldByName("Duration")};
    auto bulk = db_.bulk(tables::kEvent);
    // The contacts' keys, read in one walk: a look-up per contact would
    // cost a read transaction each. A key not among them is looked up after
    // all (a contact added meanwhile); a name is read only for a log line.
    std::unordered_set<std::string> contactKeys;
    {
      const dbe::ReadAheadScope ahead(contacts, 1024);
      const dbe::WalkFieldsScope walk(contacts, {"Recno"});
      const dbe::Field& keyField = contacts.fieldByName("Recno");
      while (!contacts.eof() && !contacts.isEmpty()) {
        std::string key = keyField.asString();
        // Empty keys are not stored, so events with an empty Recno fall through to a direct
        // look-up.
        if (!key.empty()) contactKeys.insert(std::move(key));
        if (!contacts.next()) break;
      }
    }
    // The contact of the last event: events come in contact order.
    std::optional<std::string> lastRecno;
    bool contactFound = false;
    std::optional<QString> lastName;
    // Looks the contact up at most once per contact, and only when a log line needs it. An unfound
    // contact gives an empty name.
    auto contactName = [&]() -> const QString& {
      if (!lastName)
        lastName = contacts.findKey({*lastRecno}) ? q(contacts.fieldByName("LastName").asString()) +
                                                        QStringLiteral(", ") +
                                                        q(contacts.fieldByName("FirstName").asString())
                                                  : QString();
      return *lastName;
    };
    // Date and time are key fields: rows whose key changes are put right
    // after the walk, so the walk does not meet them twice or pass others.
    struct KeyFix {
      dbe::Bookmark row;
      bool date, time;
    };
    std::vector<KeyFix> keyFixes;
    dbe::Bookmark previous;
    int n = 0;
    while (!events.eof() && !events.isEmpty()) {
      showCount(++n);
      const std::string recno = recnoField.asString();
      const std::string kind = typeField.asString();
      // On the first row lastRecno is empty, so this always differs and starts the first contact.
      if (recno != lastRecno) {
        lastRecno = recno;
        lastName.reset();
        contactFound = contactKeys.count(recno) || contacts.findKey({recno});
      }
      if (!contactFound) {
        const QDate date = utility::dateOfDay(dateField.asDate().day);
        AddLogLine(tr(kOrphanEvent).arg(q(kind), date.toString(utility::ShortDateFormat())));
        events.deleteRecord();
        if (!stepAfterDelete(events, previous)) break;
        continue;
      }
      // Only the upper-cased first letter is tested: types starting with C, L, M, N or T are kept,
      // so "note" passes.
      const char first = kind.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
      if (first == '\0' || std::string_view("CLMNT").find(first) == std::string_view::npos) {
        AddLogLine(tr(kUnknownEvent).arg(contactName()));
        events.deleteRecord();
        if (!stepAfterDelete(events, previous)) break;
        continue;
      }
      // Exact text only: a "Note" or "note" row passes the letter test but keeps its Completed
      // value.
      if (kind == "NOTE" && !completed.asBoolean()) {
        AddLogLine(tr(kNoteCompleted).arg(contactName()));
        editRow(events);
        completed.setAsBoolean(true);
      }
      // Bad dates and times are logged now but fixed after the walk; the four other fields are not
      // key fields and are fixed in place.
      const bool badDate = isNegative(dateField);
      const bool badTime = isNegative(timeField);
      if (badDate) AddLogLine(tr(kBadEventDate).arg(contactName(), today()));
      if (badTime) AddLogLine(tr(kBadEventTime).arg(contactName(), now()));
      replaceNegative(events, {others[0], others[1], others[2], others[3]});
      postIfEdited(events);
      // The bookmark is taken after the post, so it names the row as stored.
      if (badDate || badTime) keyFixes.push_back({events.bookmark(), badDate, badTime});
      previous = events.bookmark();
      if (!events.next()) break;
    }
    // Each row gets its own edit and post; changing the key no longer disturbs any walk.
    for (const KeyFix& fix : keyFixes) {
      events.gotoBookmark(fix.row);
      events.edit();
      if (fix.date) dateField.setAsDate(todayDay());
      if (fix.time) timeField.setAsTime(nowTime());
      events.post();
    }
    // Returns the cursor to primary order for later passes.
    events.setIndexName("");
  }

  // ---- form letters
  void NormalizeFiles() {
    dbe::Cursor& files = table(tables::kFiles);
    auto bulk = db_.bulk(tables::kFiles);
    dbe::Bookmark previous;
    // Rows whose Path joined with Name is not an existing regular file are deleted; kept rows
    // advance with next.
    while (!files.eof() && !files.isEmpty()) {
      const QString file =
          common::JoinPath(q(files.fieldByName("Path").asString()), q(files.fieldByName("Name").asString()));
      if (QFileInfo(file).isFile()) {
        previous = files.bookmark();
        if (!files.next()) break;
        continue;
      }
      AddLogLine(tr(kNoFormFile).arg(file));
      files.deleteRecord();
      if (!stepAfterDelete(files, previous)) break;
    }
  }

  // ---- pick lists: the first row's group
  void NormalizePopups() {
    // Only the first row, in primary-key order, is checked; its DB value is cut to 10 characters
    // before the look-up.
    dbe::Cursor& databases = table(tables::kDatabase);
    dbe::Cursor& popups = table(tables::kPopup);
    if (popups.eof() || popups.isEmpty()) return;
    const QString db = q(popups.fieldByName("DB").asString()).left(10);
    if (db != QLatin1String(kAllDatabases) && !databases.findKey({s8(db)})) {
      AddLogLine(tr(kOrphanPopup).arg(db));
      popups.deleteRecord();
    }
  }

  // ---- settings
  void NormalizeSettings() {
    // Only the first settings row is normalized.
    dbe::Cursor& settings = table(tables::kSettings);
    if (settings.eof() || settings.isEmpty()) return;
    ClearNullLogicals(settings);
    dbe::Field& format = settings.fieldByName("FormatWhich");
    // A null FormatWhich, or one outside 0 to 5, becomes 0; for example 7 becomes 0.
    if (format.isNull() || format.asInteger() < 0 || format.asInteger() > 5) {
      editRow(settings);
      format.setAsInteger(0);
    }
    // Letter file names: styles 0 to 3; anything else becomes the first.
    dbe::Field& style = settings.fieldByName("LetterNameStyle");
    // A null style is left null; only a value outside 0 to 3 is reset.
    if (!style.isNull() && (style.asInteger() < 0 || style.asInteger() > 3)) {
      editRow(settings);
      style.setAsInteger(0);
    }
    postIfEdited(settings);
  }

  // ---- city indexes, made anew in one step
  void NormalizeCities() {
    // No rows are read: the index definitions come from the table's schema and replace the
    // existing indexes in one call.
    std::vector<dbe::IndexDef> indexes;
    for (const dbe::IndexDef& ix : tables::tableSchema(tables::kCities).indexes) indexes.push_back(ix);
    db_.replaceIndexes(tables::kCities, indexes);
  }

  RepairRun& run_;
  dbe::Database& db_;
  // Keyed by table name; holds both the exclusive cursors of written tables and the read-only
  // cursors of the others.
  std::map<std::string, std::unique_ptr<dbe::Cursor>> held_;
};

}  // namespace

// Lists, without duplicates, the tables the chosen name's passes would write, in pass order. For
// example "CONTACT" gives the contact and database tables.
QStringList NormalizeTables(const QString& chosenName) {
  QStringList out;
  const std::vector<Pass> ps = passesFor(chosenName);
  for (const PassInfo& p : passes()) {
    if (std::find(ps.begin(), ps.end(), p.pass) == ps.end()) continue;
    for (const char* t : p.writes)
      if (!out.contains(QLatin1String(t))) out << QLatin1String(t);
  }
  return out;
}

// Does not post: the caller posts the row afterwards.
void ClearNullLogicals(dbe::Cursor& table) { clearNullLogicals(table, logicalFields(table)); }

// Fills the row being inserted with default values. DB must already be set, because Description
// copies it. The numbered fields get their label plus number, for example Cat1 to Cat32 get
// "Category1" to "Category32". FldSlot i gets i, which already meets the slot rule of the
// databases pass.
void InitDatabaseFields(dbe::Cursor& t) {
  auto set = [&t](const std::string& name, const std::string& value) { t.fieldByName(name).setAsString(value); };
  auto setInt = [&t](const std::string& name, int64_t value) { t.fieldByName(name).setAsInteger(value); };
  for (const char* font : {"FontData", "FontLabel", "FontGrid"}) {
    const std::string f = font;
    setInt(f + "Size", 9);
    setInt(f + "Color", 0);
    setInt(f + "Style", 0);
    set(f + "Name", "Arial");
  }
  const struct {
    const char* field;
    const char* text;
    int count;
  } numbered[] = {{"User", "User", 10}, {"Num", "Num", 5}, {"Money", "Money", 5}, {"Date", "Date", 10},
                  {"Cat", "Category", 32}};
  for (const auto& n : numbered)
    for (int i = 1; i <= n.count; ++i) set(n.field + std::to_string(i), n.text + std::to_string(i));
  for (int i = 1; i <= 30; ++i) setInt("FldSlot" + std::to_string(i), i);
  for (int i = 1; i <= 3; ++i) set("PageName" + std::to_string(i), "Page" + std::to_string(i));
  t.fieldByName("PromptForCopy").setAsBoolean(false);
  t.fieldByName("UseAddDefaults").setAsBoolean(false);
  // The description is a required field: the new database is described by its name.
  set("Description", t.fieldByName("DB").asString());
}

void NormalizeOneDatabase(RepairRun& run, const ChosenTable& table) {
  run.setStatus(tr(kNormalizing));
  // Holds the busy cursor until the function returns.
  BusyCursor busy;
  run.log(QStringLiteral(" "));
  run.log(tr(kNormalizeFor).arg(table.name, QTime::currentTime().toString(utility::LongTimeFormat())));
  // The database is found from the folder holding the chosen table.
  dbe::Database& db = dbe::Session::instance().databaseAt(s8(QFileInfo(table.path).absolutePath()));
  const std::vector<Pass> ps = passesFor(table.name);
  Normalizer normalizer(run, db);
  try {
    // Exclusive opens come before any pass, so no table changes unless every written table could
    // be held.
    normalizer.hold(ps);
  } catch (const dbe::Error& e) {
    // A failure on the cities table gets its own message; any other failure reports the engine's
    // text.
    const QString text = q(e.table()).compare(QLatin1String(tables::kCities), Qt::CaseInsensitive) == 0
                             ? tr(kCitiesBusy)
                             : tr(kNotRun).arg(q(e.what()));
    run.setStatus(text);
    run.log(QStringLiteral("  ") + text);
    return;
  }
  // Passes run in passes() order. An error thrown inside a pass is not caught here.
  for (Pass p : ps) normalizer.run(p);
  run.setStatus(tr(kCompleted));
  run.log(QStringLiteral("  ") + tr(kCompleted));
}

}  // namespace repair
