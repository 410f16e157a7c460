// Normalize through the repair window: each pass's corrections on the
// delivered tables with damaged rows added, and a run refused while another
// program holds a table it writes.
#include "RepairFixture.h"
#include "TableDamage.h"

#include "core/Utility.h"

#include <QDate>
#include <QDir>

#include <functional>
#include <map>
#include <variant>

using namespace repairtest;

namespace {

using Assign = std::map<std::string, dbe::Value>;

// Appends one row, sets each named field and posts it; names not in the map keep their defaults.
void add(dbe::Database& db, const char* table, const Assign& values) {
  auto c = db.table(table);
  c->open();
  c->append();
  for (const auto& [name, v] : values) c->fieldByName(name).setValue(v);
  c->post();
}

// The field's value in the row of `table` found by its primary key.
dbe::Value valueOf(dbe::Database& db, const char* table, const std::vector<dbe::Value>& key, const char* field) {
  auto c = db.table(table);
  c->open();
  if (!c->findKey(key)) return std::string("<no row>");
  return c->fieldByName(field).value();
}

bool hasRow(dbe::Database& db, const char* table, const std::vector<dbe::Value>& key) {
  auto c = db.table(table);
  c->open();
  return c->findKey(key);
}

// These helpers give a dbe::Value of the intended type, so string and integer literals do not
// convert into some other alternative.
std::string text(const char* s) { return s; }
dbe::Value i64(int64_t v) { return v; }

}  // namespace

class NormalizeTest : public RepairTest {
 protected:
  // Chooses the table, runs Normalize and gives the log lines it wrote.
  QStringList normalize(const QString& table) {
    choose(table);
    // The log size before the click marks where this run's lines start, so earlier runs' lines are
    // left out.
    const int first = window().logLines().size();
    window().btNormalize->click();
    return logFrom(first);
  }
};

TEST_F(NormalizeTest, EachPassPutsItsRowsRight) {
  // Today's day number: N3's DateAdded is expected to become this, while N2's blank one stays
  // blank.
  const dbe::Date today{static_cast<int32_t>(utility::dayOfDate(QDate::currentDate()))};
  // Contacts: a database name in lower case, two of a missing database, two without one.
  add(*db, tables::kDatabase, {{"DB", text("SALES")}, {"Description", text("Sales")}});
  // The lower-case "sales" should become SALES, matching the database row added above.
  add(*db, tables::kContact, {{"Recno", text("N1")}, {"DB", text("sales")}, {"LastName", text("Low")}});
  // Two contacts of the missing ZZ, yet only one log line about creating a database is expected.
  add(*db, tables::kContact, {{"Recno", text("N2")}, {"DB", text("ZZ")}, {"LastName", text("Zed")}});
  add(*db, tables::kContact,
      {{"Recno", text("N3")}, {"DB", text("ZZ")}, {"LastName", text("Zed")}, {"DateAdded", dbe::Date{-5}}});
  // Contacts with no DB value are logged and deleted.
  add(*db, tables::kContact, {{"Recno", text("0A")}, {"LastName", text("Nobody")}, {"FirstName", text("One")}});
  add(*db, tables::kContact, {{"Recno", text("0B")}, {"LastName", text("Nobody")}, {"FirstName", text("Two")}});
  // Counted before SLOTS is added, so the later check expects this plus ZZ and SLOTS.
  const int databases = count(tables::kDatabase);
  // Form letters: one whose folder and name pass 120 characters and exists, one missing.
  const QString forms = folder + QLatin1Char('/') + QString(70, QLatin1Char('f')) + QStringLiteral("/") +
                        QString(60, QLatin1Char('g'));
  ASSERT_TRUE(QDir().mkpath(forms));
  // An empty LETTER1.DOC in the long folder: that file exists, and GONE.DOC does not.
  QFile(forms + QStringLiteral("/LETTER1.DOC")).open(QIODevice::WriteOnly);
  // Logical databases: field slots, a filter that is gone, a long forms folder that exists.
  add(*db, tables::kDatabase,
      {{"DB", text("SLOTS")}, {"Description", text("Slots")}, {"FldSlot1", i64(3)}, {"FldSlot2", i64(3)},
       {"FldSlot3", i64(0)}, {"FldSlot4", i64(45)}, {"filtername", text("Gone filter")}, {"Ntimes", i64(-2)},
       {"FormPath", forms.toStdString()}});
  // Events.
  const std::string someone = "N1";
  // No contact has this Recno, so the event is expected to be deleted as orphaned.
  add(*db, tables::kEvent, {{"EventDate", dbe::Date{45000}}, {"Recno", text("NOBODY")}, {"Type", text("CALL")}});
  // HOLIDAY and ATTEMPT are expected to be deleted as unidentified; NOTE gets Completed set, and
  // the lower-case "note" stays with Completed false.
  for (const char* kind : {"HOLIDAY", "ATTEMPT", "NOTE", "note"})
    add(*db, tables::kEvent, {{"EventDate", dbe::Date{45001}}, {"Recno", someone}, {"Type", text(kind)}});
  add(*db, tables::kEvent,
      {{"EventDate", dbe::Date{45002}}, {"Recno", someone}, {"Type", text("CALL")}, {"Duration", i64(-3)}});
  // A time before midnight only damage can write.
  testenv::rawExec(path("EVENT.DB").toStdString(), "UPDATE data SET EventTime = -1000 WHERE EventDate = 45002");
  add(*db, tables::kFiles, {{"Path", forms.toStdString()}, {"Name", text("LETTER1.DOC")}});
  add(*db, tables::kFiles, {{"Path", forms.toStdString()}, {"Name", text("GONE.DOC")}});
  // A pick list of a missing database that comes first.
  add(*db, tables::kPopup, {{"DB", text("AAA")}, {"ListName", text("Country")}, {"ItemText", text("Nowhere")}});
  // Cities without their indexes.
  db->deleteIndex(tables::kCities, "cityzip");
  db->deleteIndex(tables::kCities, "ZIP");

  QStringList log = normalize(QStringLiteral("CONTACT.DB"));
  EXPECT_EQ(log.count(QStringLiteral("Orphaned contact Zed,  will create a matching database")), 1)
      << log.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Orphaned contact Nobody, One without a database name. Will be deleted.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Orphaned contact Nobody, Two without a database name. Will be deleted.")));
  EXPECT_EQ(log.last(), QStringLiteral("  Normalize completed"));
  EXPECT_EQ(window().MessageLB->text(), QStringLiteral("Normalize completed"));
  EXPECT_EQ(count(tables::kDatabase), databases + 2);   // ZZ and SLOTS
  EXPECT_EQ(valueOf(*db, tables::kContact, {text("N1")}, "DB"), dbe::Value(text("SALES")));
  EXPECT_FALSE(hasRow(*db, tables::kContact, {text("0A")}));
  EXPECT_FALSE(hasRow(*db, tables::kContact, {text("0B")}));
  // N2's blank DateAdded stays blank.
  EXPECT_TRUE(dbe::isBlank(valueOf(*db, tables::kContact, {text("N2")}, "DateAdded")));
  EXPECT_EQ(valueOf(*db, tables::kContact, {text("N3")}, "DateAdded"), dbe::Value(today));
  EXPECT_EQ(valueOf(*db, tables::kContact, {text("N2")}, "DateAdded"), dbe::Value());
  // Default values expected in the ZZ row that the contact pass made.
  for (const auto& [field, value] : std::vector<std::pair<const char*, dbe::Value>>{
           {"FontDataName", text("Arial")}, {"FontGridSize", i64(9)}, {"User3", text("User3")},
           {"Cat32", text("Category32")}, {"FldSlot7", i64(7)}, {"PageName2", text("Page2")},
           {"UseAddDefaults", dbe::Value(false)}})
    EXPECT_EQ(valueOf(*db, tables::kDatabase, {text("ZZ")}, field), value) << field;

  log = normalize(QStringLiteral("DATABASE.DB"));
  EXPECT_TRUE(log.contains(QStringLiteral("The SLOTS database filtername has been set to blank")));
  EXPECT_TRUE(log.contains(QStringLiteral("Warning: SLOTS letters directory \"\" does not exist")));
  // The forms folder exists, so its length alone brings no warning.
  EXPECT_TRUE(log.filter(QStringLiteral("Warning: SLOTS forms directory")).isEmpty());
  EXPECT_EQ(valueOf(*db, tables::kDatabase, {text("SLOTS")}, "filtername"), dbe::Value(text("")));
  EXPECT_EQ(valueOf(*db, tables::kDatabase, {text("SLOTS")}, "Ntimes"), dbe::Value(i64(0)));
  std::vector<dbe::Value> slotValues;
  for (const char* f : {"FldSlot1", "FldSlot2", "FldSlot3", "FldSlot4"})
    slotValues.push_back(valueOf(*db, tables::kDatabase, {text("SLOTS")}, f));
  EXPECT_EQ(slotValues, (std::vector<dbe::Value>{i64(3), i64(0), i64(0), i64(0)}));

  log = normalize(QStringLiteral("EVENT.DB"));
  // The log writes the date in the short date format, so the expected line is built the same way.
  const QString date = utility::dateOfDay(45000).toString(utility::ShortDateFormat());
  EXPECT_TRUE(log.contains(QStringLiteral("Orphaned Event CALL %1 deleted").arg(date)))
      << log.join(QLatin1Char('|')).toStdString();
  // The log's spelling "Unidentifed" is matched as it stands.
  EXPECT_EQ(log.count(QStringLiteral("Unidentifed event type for Low, , deleted")), 2);
  EXPECT_EQ(log.count(QStringLiteral("   Note for Low,  \"COMPLETED\" field set to TRUE")), 1);
  EXPECT_EQ(log.filter(QStringLiteral("   Event for Low,  with invalid time setting to ")).size(), 1);
  {
    auto e = db->table(tables::kEvent);
    e->open();
    // The range keeps the walk to N1's events through the iRecnoType index.
    e->setIndexName("iRecnoType");
    std::map<std::string, std::pair<bool, int64_t>> kinds;   // kind -> completed, duration
    e->setRange({someone}, {someone});
    for (e->first(); !e->eof(); e->next()) {
      kinds[e->fieldByName("Type").asString()] = {e->fieldByName("Completed").asBoolean(),
                                                  e->fieldByName("Duration").asInteger()};
      // The negative time must have been replaced by one that is not negative.
      EXPECT_GE(e->fieldByName("EventTime").asTime().ms, 0);
    }
    EXPECT_EQ(kinds, (std::map<std::string, std::pair<bool, int64_t>>{
                         {"NOTE", {true, 0}}, {"note", {false, 0}}, {"CALL", {false, 0}}}));
    e->cancelRange();
    EXPECT_FALSE(e->locate("Recno", {text("NOBODY")}));
  }

  log = normalize(QStringLiteral("FILES.DB"));
  EXPECT_EQ(log.filter(QStringLiteral("Could not locate form file ")),
            QStringList{QStringLiteral("Could not locate form file %1/GONE.DOC, deleting reference to form letter.")
                            .arg(forms)});
  EXPECT_EQ(count(tables::kFiles), 1);

  log = normalize(QStringLiteral("POPUP.DB"));
  EXPECT_TRUE(log.contains(QStringLiteral("Orphaned quick pick deleted for database = AAA")));
  EXPECT_FALSE(hasRow(*db, tables::kPopup, {text("AAA"), text("Country"), text("Nowhere")}));
  // A second run finds nothing more to delete.
  EXPECT_EQ(normalize(QStringLiteral("POPUP.DB")).filter(QStringLiteral("Orphaned")).size(), 0);

  log = normalize(QStringLiteral("CITIES.DB"));
  EXPECT_EQ(log.last(), QStringLiteral("  Normalize completed"));
  std::vector<std::string> cityIndexes;
  for (const auto& ix : db->schema(tables::kCities).indexes)
    cityIndexes.push_back(ix.name + "=" + ix.fieldsText() + (ix.caseInsensitive || ix.unique ? "!" : ""));
  EXPECT_EQ(cityIndexes, (std::vector<std::string>{"cityzip=City;Zip", "ZIP=Zip"}));
}

// The walks read only the fields they check; a row they put right keeps every other field.
TEST_F(NormalizeTest, RowsPutRightKeepTheFieldsThePassDoesNotCheck) {
  add(*db, tables::kDatabase, {{"DB", text("SALES")}, {"Description", text("Sales")}});
  add(*db, tables::kContact,
      {{"Recno", text("K1")}, {"DB", text("sales")}, {"LastName", text("Kept")}, {"Company", text("Acme")},
       {"Memo", text("Called twice")}});
  add(*db, tables::kContact,
      {{"Recno", text("K2")}, {"DB", text("SALES")}, {"LastName", text("Kept")}, {"Marked", dbe::Value(true)}});
  add(*db, tables::kEvent,
      {{"EventDate", dbe::Date{45001}}, {"Recno", text("K1")}, {"Type", text("NOTE")}, {"Summary", text("Met")},
       {"Memo", text("Long talk")}, {"Where", text("Office")}});
  // Marked is set to NULL past the cursor, so the pass must make it false.
  testenv::rawExec(path("CONTACT.DB").toStdString(), "UPDATE data SET Marked = NULL WHERE Recno = 'K1'");

  normalize(QStringLiteral("CONTACT.DB"));
  normalize(QStringLiteral("EVENT.DB"));
  const struct {
    const char* field;
    dbe::Value want;
  } contact[] = {{"DB", text("SALES")}, {"Company", text("Acme")}, {"Memo", text("Called twice")},
                 {"Marked", dbe::Value(false)}};
  for (const auto& c : contact) EXPECT_EQ(valueOf(*db, tables::kContact, {text("K1")}, c.field), c.want) << c.field;
  // A Marked value that is already set is left as it was.
  EXPECT_EQ(valueOf(*db, tables::kContact, {text("K2")}, "Marked"), dbe::Value(true));
  auto e = db->table(tables::kEvent);
  e->open();
  ASSERT_TRUE(e->locate("Recno", {text("K1")}));
  EXPECT_TRUE(e->fieldByName("Completed").asBoolean());
  EXPECT_EQ(e->fieldByName("Summary").asString(), "Met");
  EXPECT_EQ(e->fieldByName("Memo").asString(), "Long talk");
  EXPECT_EQ(e->fieldByName("Where").asString(), "Office");
}

TEST_F(NormalizeTest, SettingsKeepTheirFormatAndLetterStyleInRange) {
  const struct {
    int64_t format, style, wantFormat, wantStyle;
  } cases[] = {{6, -1, 0, 0}, {5, 7, 5, 0}, {-2, 2, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    {
      auto s = db->table(tables::kSettings);
      s->open();
      s->first();
      s->edit();
      s->fieldByName("FormatWhich").setAsInteger(c.format);
      s->fieldByName("LetterNameStyle").setAsInteger(c.style);
      // ShowHint is cleared, and the pass must fill it in again.
      s->fieldByName("ShowHint").clear();
      s->post();
    }
    normalize(QStringLiteral("SETTINGS.DB"));
    auto s = db->table(tables::kSettings);
    s->open();
    s->first();
    EXPECT_EQ(s->fieldByName("FormatWhich").asInteger(), c.wantFormat);
    EXPECT_EQ(s->fieldByName("LetterNameStyle").asInteger(), c.wantStyle);
    EXPECT_FALSE(s->fieldByName("ShowHint").isNull());
  }
}

TEST_F(NormalizeTest, ATableHeldElsewhereIsLeftAlone) {
  add(*db, tables::kDatabase, {{"DB", text("lower")}, {"Description", text("Lower")}});
  repair::TfrmMain& f = window();   // the window is shown first
  // Another program holds the DATABASE table, so Normalize must refuse to write it.
  testenv::TableHolder holder(folder.toStdString(), tables::kDatabase);
  ASSERT_TRUE(holder.ready());
  const QByteArray before = bytesOf(path("DATABASE.DB"));
  const QStringList log = normalize(QStringLiteral("DATABASE.DB"));
  EXPECT_TRUE(f.MessageLB->text().startsWith(QStringLiteral("Normalize was not run: ")));
  // A reason must follow the prefix.
  EXPECT_GT(f.MessageLB->text().size(), QStringLiteral("Normalize was not run: ").size());
  EXPECT_EQ(log.last(), QStringLiteral("  ") + f.MessageLB->text());
  // The file is unchanged byte for byte, and the lower-case row is still there.
  EXPECT_EQ(bytesOf(path("DATABASE.DB")), before);
  EXPECT_TRUE(hasRow(*db, tables::kDatabase, {text("lower")}));
}
