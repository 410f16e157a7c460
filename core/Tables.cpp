/*
 * Builds the fixed schema of every core table and looks them up by name. Each schema function
 * chains calls on a Def builder: fields are appended in call order, key(n) makes the first n
 * fields the primary key, index adds secondary indexes, and done hands the schema out. The
 * Registry is built on the first call to registry(). It keeps the names in registration order,
 * which is what coreTableNames returns, and a map from name to schema. canonicalTableName
 * normalises a name and checks it against that map; findTableSchema returns null for an unknown
 * table, and tableSchema throws for one.
 */
#include "core/Tables.h"

#include <map>
#include <string>

namespace tables {
namespace {

using dbe::FieldDef;
using dbe::FieldType;
using dbe::IndexDef;
using dbe::TableSchema;

// Small builder so each definition reads as the list of its fields.
class Def {
 public:
  // The width becomes the Alpha field's size.
  Def& alpha(const std::string& name, int width) { return add(name, FieldType::Alpha, width); }
  Def& shortInt(const std::string& name) { return add(name, FieldType::Short); }
  Def& integer(const std::string& name) { return add(name, FieldType::Integer); }
  Def& number(const std::string& name) { return add(name, FieldType::Number); }
  Def& money(const std::string& name) { return add(name, FieldType::Money); }
  Def& date(const std::string& name) { return add(name, FieldType::Date); }
  Def& time(const std::string& name) { return add(name, FieldType::Time); }
  Def& logical(const std::string& name) { return add(name, FieldType::Logical); }
  // The second argument becomes the memo field's size.
  Def& memo(const std::string& name, int inRow) { return add(name, FieldType::Memo, inRow); }
  Def& graphic(const std::string& name) { return add(name, FieldType::Graphic); }
  // Applies to the field added last, so it must follow the field it marks.
  Def& required() {
    schema_.fields.back().required = true;
    return *this;
  }

  // Fields nameFirst .. nameLast, all alike.
  Def& alphas(const std::string& name, int first, int last, int width) {
    // alphas("Phone", 1, 8, 20) adds Phone1 to Phone8, each 20 wide; if first is greater than
    // last, nothing is added.
    for (int i = first; i <= last; ++i) alpha(name + std::to_string(i), width);
    return *this;
  }
  Def& series(const std::string& name, int first, int last, FieldType type) {
    // The same numbering as alphas, for types without a width; their size stays 0.
    for (int i = first; i <= last; ++i) add(name + std::to_string(i), type);
    return *this;
  }

  Def& key(int count) {
    // The first `count` fields in the order added form the primary key; 0 means none.
    schema_.keyFieldCount = count;
    return *this;
  }
  Def& index(const std::string& name, std::vector<std::string> fields, bool caseInsensitive) {
    IndexDef ix;
    ix.name = name;
    ix.fields = std::move(fields);
    ix.caseInsensitive = caseInsensitive;
    schema_.indexes.push_back(std::move(ix));
    return *this;
  }
  Def& passwordProtected() {
    schema_.passwordProtected = true;
    return *this;
  }

  // Moves the schema out, so one Def yields one schema.
  TableSchema done() { return std::move(schema_); }

 private:
  Def& add(const std::string& name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = name;
    f.type = type;
    // Size 0 for every type that takes no width.
    f.size = size;
    schema_.fields.push_back(std::move(f));
    return *this;
  }
  TableSchema schema_;
};

// A contact key is 21 characters; every field that holds one is as wide.
constexpr int kRecnoWidth = 21;
// Folder paths and grid layouts (texts of up to 245 characters plus a triple).
constexpr int kPathWidth = 255;
constexpr int kLayoutWidth = 255;

TableSchema contactSchema() {
  Def d;
  // key(1) below makes Recno, the first field, the primary key.
  d.alpha("Recno", kRecnoWidth)
      .alpha("DB", 8)
      .alpha("FirstName", 20)
      .alpha("LastName", 20)
      .alpha("Company", 45)
      .alpha("Title", 40)
      .alpha("Dear", 20)
      .alpha("Salut", 20)
      .alpha("Honor", 10)
      .alpha("Addr1", 40)
      .alpha("Addr2", 40)
      .alpha("City", 20)
      .alpha("State", 20)
      .alpha("Zip", 13)
      .alpha("Country", 20)
      .alpha("Assistant", 40)
      .alphas("Phone", 1, 8, 20)
      .alphas("PhExt", 1, 8, 10)
      .alphas("PhDesc", 1, 8, 10)
      .alphas("Fax", 1, 2, 20)
      .alphas("FaxExt", 1, 2, 10)
      .alphas("Email", 1, 3, 60)
      .alphas("EmailExt", 1, 3, 10)
      .alpha("MailAddr", 240)
      .alpha("SecondAddr", 240)
      .alpha("Category", 32)
      .memo("Memo", 80)
      .alphas("User", 1, 10, 40)
      .series("Date", 1, 10, FieldType::Date)
      .series("Num", 1, 5, FieldType::Number)
      .series("Money", 1, 5, FieldType::Money)
      .date("DateAdded")
      .time("TimeAdded")
      .date("DateChanged")
      .time("TimeChanged")
      .date("DateCall")
      .date("DateAttempt")
      .date("DateMeet")
      .date("DateLetter")
      .shortInt("LastLetterNo")
      .alpha("LastLetterName", 14)
      .logical("Marked")
      .key(1)
      // The first index other than LastFirstname must lead with DB: the
      // filter count takes it for its range on one logical database.
      .index("LastFirstname", {"LastName", "FirstName"}, true)
      .index("LastFirst", {"DB", "LastName", "FirstName"}, true);
  // Both indexes compare without case.
  return d.done();
}

TableSchema eventSchema() {
  Def d;
  // key(4) makes EventDate, EventTime, Recno and Type the primary key, so their order here
  // matters.
  d.date("EventDate")
      .time("EventTime")
      .alpha("Recno", kRecnoWidth)
      .alpha("Type", 10)
      .alpha("Summary", 80)
      .alpha("Where", 40)
      .alpha("Status", 1)
      .logical("Completed")
      .memo("Memo", 40)
      .alpha("TemplateName", 12)
      .logical("Alarm")
      .time("AlarmTime")
      .shortInt("AlarmLead")
      .integer("Duration")
      .integer("ElapsedTime")
      .date("DateAdded")
      .time("TimeAdded")
      .date("DateChanged")
      .time("TimeChanged")
      .key(4)
      // As the repair program makes them: each with the case-insensitive option.
      .index("iAlarmDateTime", {"EventDate", "AlarmTime"}, true)
      .index("iDate", {"EventDate"}, true)
      .index("iDateTime", {"EventDate", "EventTime"}, true)
      .index("iRecno", {"Recno", "EventDate", "EventTime"}, true)
      .index("iRecnoType", {"Recno", "Type"}, true);
  return d.done();
}

TableSchema databaseSchema() {
  Def d;
  // key(1) makes DB the primary key; Description is the only required field.
  d.alpha("DB", 8)
      .alpha("Description", 80)
      .required()
      .date("DateCreated")
      .time("TimeCreated")
      .date("DateLastLogin")
      .time("TimeLastLogin")
      .integer("Ntimes")
      .alpha("IndexName", 20)
      .alpha("LastRecno", kRecnoWidth)
      .alpha("LastAdded", kRecnoWidth)
      .alpha("LastCalled", kRecnoWidth)
      .alpha("LastChanged", kRecnoWidth)
      .alpha("LastLetter", kRecnoWidth)
      .alpha("LastMarked", kRecnoWidth)
      .alpha("LastNote", kRecnoWidth)
      .alpha("FormPath", kPathWidth)
      .alpha("LetterPath", kPathWidth)
      .alpha("GridContact1", kLayoutWidth)
      .alpha("GridContact2", kLayoutWidth)
      // The third layout text takes every triple the first two had no room
      // for, without limit: the contact list can show every contact field.
      .alpha("GridContact3", 4000)
      .alpha("FontLabelName", 40)
      .alpha("FontDataName", 40)
      .alpha("FontGridName", 40)
      .integer("FontLabelSize")
      .integer("FontLabelColor")
      .integer("FontLabelStyle")
      .integer("FontDataSize")
      .integer("FontDataColor")
      .integer("FontDataStyle")
      .integer("FontGridSize")
      .integer("FontGridColor")
      .integer("FontGridStyle")
      .alphas("Cat", 1, 32, 30)
      .alphas("User", 1, 10, 40)
      .alphas("Date", 1, 10, 40)
      .alphas("Num", 1, 5, 40)
      .alphas("Money", 1, 5, 40)
      .series("QAge", 1, 10, FieldType::Logical)
      .series("FldSlot", 1, 30, FieldType::Integer)
      .alphas("PageName", 1, 3, 20)
      .logical("PromptForCopy")
      .logical("UseAddDefaults")
      .alpha("DefCompany", 45)
      .alpha("DefTitle", 40)
      .alpha("DefAddress1", 40)
      .alpha("DefAddress2", 40)
      .alpha("DefCity", 20)
      .alpha("DefState", 20)
      .alpha("DefZip", 13)
      .alpha("DefCountry", 20)
      .date("DateImport")
      .time("TimeImport")
      .integer("NumImport")
      .alpha("filtername", 60)
      .key(1);
  return d.done();
}

TableSchema settingsSchema() {
  Def d;
  // The one-field key that nothing looks up: the single row holds 1.
  d.shortInt("SettingsNo")
      // Word processor
      .shortInt("WordProc")
      .alpha("WPPath", kPathWidth)
      .shortInt("Int1")
      .shortInt("LetterNameStyle")
      // Address formats
      .shortInt("FormatWhich")
      .memo("FormatUS", 80)
      .memo("FormatCanada", 80)
      .memo("FormatUK", 80)
      .memo("FormatLatin", 80)
      .memo("FormatEurope", 80)
      .memo("FormatSpecial", 80)
      .logical("FormatSalut")
      .logical("FormatHonor")
      .logical("FormatAsk")
      .logical("Flag1")
      .logical("Flag2")
      // Address labels
      .alpha("lblCity", 15)
      .alpha("lblState", 15)
      .alpha("lblZip", 15)
      .alpha("lblCountry", 15)
      .alpha("lblAssistant", 15)
      // Dialer
      .shortInt("ComPort")
      .shortInt("int2")
      .shortInt("DialSpeed")
      .logical("Tone")
      .alpha("AreaCode", 20)
      .alpha("International", 20)
      .alpha("OutsideLine", 20)
      .alpha("LocalPrefix", 20)
      .alpha("LocalSuffix", 20);
  // The outer loop runs over parts, so the order is Carrier1Name, Carrier2Name, Carrier3Name, then
  // the three Prefix fields, then the three Suffix fields.
  for (const char* part : {"Name", "Prefix", "Suffix"}) {
    for (int i = 1; i <= 3; ++i) d.alpha("Carrier" + std::to_string(i) + part, 20);
  }
  // The chain starts again on `d` because the loop above broke it.
  d.series("UseCarrier", 1, 3, FieldType::Logical)
      .series("Method", 1, 3, FieldType::Logical)
      // Alarms and durations
      .logical("AlarmEnabled")
      .shortInt("AlarmCall")
      .shortInt("AlarmMeeting")
      .shortInt("AlarmTodo")
      .shortInt("DurationCall")
      .shortInt("DurationMeeting")
      .shortInt("DurationTodo")
      // Screen and entry
      .logical("ShowHint")
      .logical("QAnimation")
      .logical("UseEnter")
      .logical("AutoNameCap")
      .logical("AutoCompanyCap")
      .logical("AutoTitleCap")
      .logical("AutoAddressCap")
      .logical("AutoCityCap")
      .logical("AutoStateCap")
      .logical("AutoCountryCap")
      // Printing
      .memo("ReturnAddress", 80)
      .shortInt("EnvelopeSize")
      .shortInt("EnvelopeOrient")
      .alpha("EnvFontName", 40)
      .alpha("RepFontName", 40)
      .integer("EnvFontSize")
      .integer("EnvFontColor")
      .integer("EnvFontStyle")
      .integer("RepFontSize")
      .integer("RepFontColor")
      .integer("RepFontStyle")
      // State
      .alpha("GridLookup", kLayoutWidth)
      .alpha("GridHistoryAll", kLayoutWidth)
      .alpha("GridHistoryCall", kLayoutWidth)
      .alpha("GridHistoryLetter", kLayoutWidth)
      .alpha("GridHistoryMeeting", kLayoutWidth)
      .alpha("GridHistoryTodo", kLayoutWidth)
      .alpha("LastDB", 8)
      .date("DateBackup")
      .time("TimeBackup")
      .key(1)
      .passwordProtected();
  return d.done();
}

TableSchema popupSchema() {
  Def d;
  // Every access goes by field position: group, list name, entry.
  d.alpha("DB", 20).alpha("ListName", 30).alpha("ItemText", 80).key(3);
  return d.done();
}

TableSchema filesSchema() {
  Def d;
  // key(2): Path and Name together form the key.
  d.alpha("Path", kPathWidth)
      .alpha("Name", 12)
      .shortInt("Kind")
      .shortInt("WPType")
      .alpha("Description", 40)
      .date("DateCreated")
      .time("TimeCreated")
      .key(2);
  return d.done();
}

TableSchema selectSchema() {
  Def d;
  // The short name alone is the key.
  d.alpha("shortname", 60).alpha("dbase", 8).alpha("type", 10).memo("selection", 240).key(1);
  return d.done();
}

TableSchema labelDefSchema() {
  Def d;
  // The field names contain spaces and are stored exactly as written.
  d.alpha("Label Name", 40)
      .number("Left Margin")
      .number("Top Margin")
      .number("Height")
      .number("Width")
      .number("Horizontal Gap")
      .number("Vertical Gap")
      .integer("Across")
      .integer("Down")
      .logical("Continuous Feed")
      .key(1);
  return d.done();
}

TableSchema exchangeSchema() {
  Def d;
  // Exchange, three characters wide, is the key.
  d.alpha("Exchange", 3).logical("IsSpecial").key(1);
  return d.done();
}

TableSchema citiesSchema() {
  Def d;
  // No primary key; neither index is unique, and both compare with case.
  d.alpha("City", 20)
      .alpha("State", 20)
      .alpha("Zip", 13)
      .alpha("Country", 20)
      .key(0)
      .index("cityzip", {"City", "Zip"}, false)
      .index("ZIP", {"Zip"}, false);
  return d.done();
}

TableSchema latLongSchema() {
  Def d;
  // Zip is only 5 wide here, against 13 in the contact and city tables.
  d.alpha("Zip", 5).alpha("XLong", 10).alpha("YLat", 10).key(1);
  return d.done();
}

TableSchema inetSchema() {
  Def d;
  // Description is both the key and required.
  d.alpha("Description", 60)
      .required()
      .memo("Command", 240)
      .alpha("Space", 10)
      .logical("Opt1")
      .logical("Opt2")
      .key(1);
  return d.done();
}

TableSchema bitmapsSchema() {
  Def d;
  // EventName is the key; the graphic field has no size.
  d.alpha("EventName", 10).graphic("EventBitMap").key(1);
  return d.done();
}

struct Registry {
  std::vector<std::string> names;
  std::map<std::string, dbe::TableSchema> schemas;

  // The order of these calls is the order coreTableNames returns.
  Registry() {
    add(kContact, contactSchema());
    add(kEvent, eventSchema());
    add(kDatabase, databaseSchema());
    add(kSettings, settingsSchema());
    add(kPopup, popupSchema());
    add(kFiles, filesSchema());
    add(kLabelDef, labelDefSchema());
    add(kSelect, selectSchema());
    add(kExchange, exchangeSchema());
    add(kCities, citiesSchema());
    add(kLatLong, latLongSchema());
    add(kInet, inetSchema());
    add(kBitmaps, bitmapsSchema());
  }
  // A map's emplace never replaces an entry, so a name added twice would keep its first schema
  // while `names` would list it twice.
  void add(const char* name, dbe::TableSchema schema) {
    names.emplace_back(name);
    schemas.emplace(name, std::move(schema));
  }
};

const Registry& registry() {
  // Built once on first use; since C++11 this static's initialisation is also thread-safe.
  static const Registry r;
  return r;
}

}  // namespace

const std::vector<std::string>& coreTableNames() { return registry().names; }

// Uppercases only ASCII a-z and appends ".DB" when missing, so "contact" and "Contact.db" both
// become "CONTACT.DB"; the result is empty unless that name is registered.
std::string canonicalTableName(std::string_view name) {
  std::string upper;
  // Three spare bytes leave room for the ".DB" suffix.
  upper.reserve(name.size() + 3);
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  // Names shorter than three characters always get the suffix, so "db" becomes "DB.DB".
  if (upper.size() < 3 || upper.compare(upper.size() - 3, 3, ".DB") != 0) upper += ".DB";
  return registry().schemas.count(upper) ? upper : std::string();
}

const dbe::TableSchema* findTableSchema(std::string_view name) {
  const std::string canonical = canonicalTableName(name);
  if (canonical.empty()) return nullptr;
  // at() finds the entry here, because canonicalTableName returns a non-empty name only when the
  // map holds it.
  return &registry().schemas.at(canonical);
}

const dbe::TableSchema& tableSchema(std::string_view name) {
  if (const auto* s = findTableSchema(name)) return *s;
  // The message and the exception both carry the name as given, not its canonical form.
  throw dbe::TableNotFound("Table does not exist: " + std::string(name), std::string(name));
}

}  // namespace tables
