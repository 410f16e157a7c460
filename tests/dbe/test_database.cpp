// Data folders: tables and indexes, the SQL dialect, passwords, damaged
// files, copies and bulk scopes.
#include "EngineFixture.h"

#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Query.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/TableFileCheck.h"

#include <sqlite3.h>

#include <fstream>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

using namespace dbe;
using namespace enginetest;

namespace {

TEST(Database, TablesIndexesAndNames) {
  EXPECT_GE(Session::instance().version().engineVersion, 500);
  // A database is reached through its alias.
  const std::string folder = freshFolder("tables");
  AliasRegistry::add("TESTDATA", "PARADOX", folder);
  Database& db = Session::instance().database("testdata");
  EXPECT_EQ(&db, &Session::instance().databaseAt(folder + "/"));
  EXPECT_THROW(Session::instance().database("NOSUCHALIAS"), AliasNotFound);
  db.createTable("contact", contactSchema());
  db.createTable("Event.db", eventSchema());
  EXPECT_EQ(db.tableNames(), (std::vector<std::string>{"CONTACT.DB", "EVENT.DB"}));
  EXPECT_EQ(db.tableNames("c*.DB"), (std::vector<std::string>{"CONTACT.DB"}));
  EXPECT_TRUE(db.tableExists("contact.db"));
  EXPECT_TRUE(db.tableExists("CONTACT"));
  EXPECT_FALSE(db.tableExists("nothing"));
  EXPECT_THROW(db.createTable("CONTACT", contactSchema()), InvalidState);

  const TableSchema s = db.schema("event");
  EXPECT_EQ(s.keyFieldCount, 4);
  ASSERT_EQ(s.fields.size(), 8u);
  EXPECT_EQ(s.fields[3].name, "Type");
  EXPECT_EQ(s.fields[3].size, 10);
  EXPECT_EQ(db.indexNames("EVENT"), (std::vector<std::string>{"iRecnoType", "iAlarmDateTime", "iRecno"}));

  // A cursor that is open sees an index added meanwhile, and keeps its row
  // when the index it uses is deleted.
  auto c = db.table("contact");
  c->open();
  addRow(*c, {{"Recno", std::string("1")}, {"DB", std::string("X")}, {"Company", std::string("b")}});
  addRow(*c, {{"Recno", std::string("2")}, {"DB", std::string("X")}, {"Company", std::string("a")}});
  db.addIndex("CONTACT", index("ByCompany", {"company"}, true));
  EXPECT_EQ(db.indexNames("contact").back(), "ByCompany");
  // An index added here is one the engine makes: such a table is restored.
  EXPECT_EQ(inspectTableFile(db.tablePath("CONTACT")).structureProblem, "");
  c->setIndexName("bycompany");
  EXPECT_EQ(walk(*c, "Recno"), (std::vector<std::string>{"2", "1"}));
  EXPECT_THROW(db.addIndex("CONTACT", index("BYCOMPANY", {"DB"})), IndexExists);
  EXPECT_THROW(db.addIndex("CONTACT", index("Other", {"NoField"})), FieldNotFound);
  EXPECT_THROW(db.deleteIndex("CONTACT", "NoSuchIndex"), IndexNotFound);
  db.deleteIndex("CONTACT", "ByCompany");
  EXPECT_EQ(c->fieldByName("Recno").asString(), "1");
  c->next();
  EXPECT_EQ(c->indexName(), "");
  EXPECT_EQ(db.indexNames("contact"), (std::vector<std::string>{"LastFirst", "DbDate"}));

  db.emptyTable("contact");
  c->first();
  EXPECT_TRUE(c->isEmpty());
  EXPECT_TRUE(c->bof() && c->eof());

  // Replacing a table: not while it is open; afterwards empty with the new structure.
  EXPECT_THROW(db.createTable("contact", citiesSchema(), true), TableBusy);
  c->close();
  db.createTable("contact", citiesSchema(), true);
  EXPECT_EQ(db.schema("CONTACT").fields.size(), 4u);

  // A descending index walks from the highest key down.
  auto e = db.table("event");
  e->open();
  for (int i = 1; i <= 3; ++i)
    addRow(*e, {{"EventDate", day(2024, 1, i)}, {"EventTime", hms(9, 0, 0)}, {"Recno", "R" + std::to_string(i)},
                {"Type", std::string("CALL")}});
  IndexDef down = index("Newest", {"EventDate"});
  down.descending = true;
  db.addIndex("event", down);
  e->setIndexName("Newest");
  EXPECT_EQ(walk(*e, "Recno"), (std::vector<std::string>{"R3", "R2", "R1"}));

  // A file named in another case than the engine's is found by any spelling.
  db.snapshotTable("event", db.physicalPath() + "/Other.db");
  EXPECT_EQ(db.tablePath("other"), db.physicalPath() + "/Other.db");
  EXPECT_EQ(db.tablePath("OTHER.DB"), db.physicalPath() + "/Other.db");
  auto o = db.table("OTHER");
  o->open();
  EXPECT_EQ(o->recordCount(), 3);
}

TEST(Database, TableWithoutPrimaryKeyAndSqlIndexes) {
  Database& db = freshDatabase("cities");
  db.createTable("CITIES", citiesSchema());
  auto c = db.table("cities");
  c->open();
  // Duplicates are allowed; rows come in the order they were added.
  const char* rows[][3] = {{"Zurich", "ZH", "8000"}, {"Aarau", "AG", "5000"}, {"Bern", "BE", "3000"},
                           {"Aarau", "AG", "5000"}, {"Aarau", "AG", "4999"}};
  for (auto& r : rows)
    addRow(*c, {{"City", std::string(r[0])}, {"State", std::string(r[1])}, {"Zip", std::string(r[2])}});
  EXPECT_EQ(walk(*c, "City"), (std::vector<std::string>{"Zurich", "Aarau", "Bern", "Aarau", "Aarau"}));

  // CREATE INDEX through the dialect, the table named by its full path in other case.
  std::string path = db.physicalPath() + "/cities.db";
  db.execSql("CREATE index cityzip on \"" + path + "\" (City, Zip)");
  db.execSql("CREATE INDEX ZIP on \"cities\" (Zip)");
  EXPECT_EQ(db.indexNames("cities"), (std::vector<std::string>{"cityzip", "ZIP"}));
  EXPECT_FALSE(db.schema("cities").indexes[0].caseInsensitive);
  EXPECT_THROW(db.execSql("CREATE INDEX x ON \"nothere\" (City)"), TableNotFound);
  EXPECT_THROW(db.execSql("DROP TABLE cities"), SqlError);

  c->setIndexName("cityzip");
  EXPECT_EQ(walk(*c, "Zip"), (std::vector<std::string>{"4999", "5000", "5000", "3000", "8000"}));
  EXPECT_TRUE(c->findKey({std::string("Bern")}));
  c->setIndexName("ZIP");
  c->findNearest({std::string("5")});
  EXPECT_EQ(c->fieldByName("City").asString(), "Aarau");
  // A later open uses the index too; new rows go in.
  c->close();
  auto d = db.table("CITIES.DB");
  d->setIndexName("CityZip");
  d->open();
  addRow(*d, {{"City", std::string("Aarau")}, {"Zip", std::string("5000")}});
  EXPECT_EQ(d->recordCount(), 6);
  d->setRange({std::string("Aarau")}, {std::string("Aarau")});
  EXPECT_EQ(d->recordCount(), 4);
}

TEST(Database, SelectComparesTheLiteralNotAColumn) {
  Database& db = freshDatabase("popup");
  TableSchema s;
  s.fields = {{"DB", FieldType::Alpha, 20}, {"List", FieldType::Alpha, 30}, {"Entry", FieldType::Alpha, 80}};
  s.keyFieldCount = 3;
  db.createTable("POPUP", s);
  auto c = db.table("popup");
  c->open();
  for (const char* dbName : {"DB", "db", "SALES", "DB"})
    addRow(*c, {{"DB", std::string(dbName)}, {"List", std::string("L")}, {"Entry", std::string("e") + dbName + std::to_string(c->recordCount())}});
  auto q = db.query("select * from \"popup\" where DB=\"DB\"");
  q->open();
  Cursor& r = q->result();
  EXPECT_EQ(walk(r, "DB"), (std::vector<std::string>{"DB", "DB"}));
  EXPECT_THROW(r.edit(), InvalidState);
  EXPECT_THROW(db.query("select * from"), SqlError);
}

TEST(Database, ProtectedTablesNeedTheirPassword) {
  Database& db = freshDatabase("passwords");
  TableSchema s;
  s.fields = {{"Key", FieldType::Alpha, 10}};
  s.passwordProtected = true;
  EXPECT_THROW(db.createTable("SETTINGS", s), InvalidState);
  s.password = "secret";
  db.createTable("SETTINGS", s);
  Session::instance().removeAllPasswords();
  auto c = db.table("settings");
  EXPECT_THROW(c->open(), PasswordRequired);
  EXPECT_FALSE(c->isOpen());
  Session::instance().addPassword("wrong");
  EXPECT_THROW(c->open(), PasswordRequired);
  Session::instance().addPassword("secret");
  c->open();
  EXPECT_TRUE(c->isOpen());
  // A copy of the structure keeps the protection.
  db.createTable("COPY", db.schema("settings"));
  EXPECT_TRUE(db.schema("copy").passwordProtected);
  Session::instance().removeAllPasswords();
  EXPECT_THROW(db.table("copy")->open(), PasswordRequired);
}

TEST(Database, FilesThatAreNotTablesGiveTypedErrors) {
  Database& db = freshDatabase("bad");
  const std::string dir = db.physicalPath();
  {
    std::ofstream(dir + "/RANDOM.DB", std::ios::binary) << std::string("\x13\x88garbage bytes that are no table at all", 40)
                                                        << std::string(5000, '\x5a');
    std::ofstream(dir + "/EMPTY.DB", std::ios::binary);
  }
  db.createTable("NEWER", citiesSchema());
  {
    sqlite3* raw = nullptr;
    sqlite3_open((dir + "/NEWER.DB").c_str(), &raw);
    sqlite3_exec(raw, "UPDATE _dbe_meta SET value = '99' WHERE key = 'format'", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  db.createTable("NOMETA", citiesSchema());
  {
    sqlite3* raw = nullptr;
    sqlite3_open((dir + "/NOMETA.DB").c_str(), &raw);
    sqlite3_exec(raw, "DROP TABLE _dbe_fields", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  struct Case {
    const char* table;
    Code code;
  } cases[] = {{"random", Code::CorruptTable}, {"empty", Code::CorruptTable}, {"newer", Code::CorruptTable},
               {"nometa", Code::CorruptTable}, {"missing", Code::TableNotFound}};
  for (const auto& k : cases) {
    auto c = db.table(k.table);
    try {
      c->open();
      ADD_FAILURE() << k.table << " opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), k.code) << k.table << ": " << e.what();
      EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_FALSE(c->isOpen());
  }
  // Nothing was written to the files.
  std::ifstream empty(dir + "/EMPTY.DB", std::ios::binary | std::ios::ate);
  EXPECT_EQ(empty.tellg(), 0);
  EXPECT_THROW(db.schema("random"), CorruptTable);
}

TEST(Database, SnapshotsAndBulkScopes) {
  Database& db = freshDatabase("bulk");
  db.createTable("CONTACT", contactSchema());
  auto c = db.table("contact");
  c->open();
  const std::string path = db.tablePath("contact");
  {
    auto bulk = db.bulk("CONTACT");
    for (int i = 0; i < 50; ++i) addRow(*c, {{"Recno", "R" + std::to_string(i)}});
    // A key violation inside the scope fails only its own row.
    c->insert();
    c->fieldByName("Recno").setAsString("R7");
    EXPECT_THROW(c->post(), KeyViolation);
    c->cancel();
    addRow(*c, {{"Recno", std::string("R50")}});
    EXPECT_EQ(c->recordCount(), 51);   // this program sees its own rows at once
    c->flush();                        // and others after a save
    EXPECT_EQ(countRows(path), 51);
    addRow(*c, {{"Recno", std::string("R51")}});
  }
  EXPECT_EQ(countRows(path), 52);

  const std::string copy = db.physicalPath() + "/copy/SAFE.DB";
  std::filesystem::create_directories(db.physicalPath() + "/copy");
  db.snapshotTable("contact", copy);
  Database& other = Session::instance().databaseAt(db.physicalPath() + "/copy");
  auto s = other.table("safe");
  s->open();
  EXPECT_EQ(s->recordCount(), 52);
  EXPECT_EQ(LockManager::forFolder(db.physicalPath()).probe("CONTACT.DB"), LockState::Free);
}

#if defined(__x86_64__)
// Whether the upper halves of the AVX registers are in use (the processor's
// XINUSE bit for them); -1 where the processor does not say.
int upperHalvesInUse() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return -1;
  if (!__get_cpuid_count(0xd, 1, &a, &b, &c, &d) || !(a & (1u << 2))) return -1;   // XGETBV with ECX = 1
  unsigned lo = 0, hi = 0;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
  return (lo >> 2) & 1;
}

// Code SQLite runs may leave the upper halves of the vector registers in
// use; the engine's statements leave them clear, or every SSE instruction
// of this program's code after them pays for it.
TEST(Database, StatementsLeaveTheUpperVectorHalvesClear) {
  Database& db = freshDatabase("vectors");
  db.createTable("CONTACT", contactSchema());
  auto c = db.table("contact");
  c->open();
  addRow(*c, {{"Recno", std::string("R1")}});
  if (upperHalvesInUse() < 0) GTEST_SKIP() << "the processor does not say whether they are in use";
  asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");   // what such code leaves behind
  if (upperHalvesInUse() != 1) GTEST_SKIP() << "the processor does not track their use";
  c->first();
  EXPECT_EQ(c->fieldByName("Recno").asString(), "R1");
  EXPECT_EQ(upperHalvesInUse(), 0);
}
#endif

}  // namespace
