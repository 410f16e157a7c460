// Replacing every secondary index of a table in one step: all or nothing.
#include "EngineFixture.h"

using namespace dbe;
using namespace enginetest;

// Builds a three-row contact table, then checks that replaceIndexes either installs a whole new
// index set or throws Error and keeps the old index names. Three bad sets are tried first, then a
// good set whose stored definitions and cursor use are checked.
TEST(ReplaceIndexes, TheNewSetOrTheOldOne) {
  Database& db = freshDatabase("replace");
  db.createTable("CONTACT.DB", contactSchema());
  {
    auto c = db.table("CONTACT.DB");
    c->open();
    // All three rows share LastName "Same", so any unique index on LastName must be rejected.
    for (const char* recno : {"R1", "R2", "R3"})
      addRow(*c, {{"Recno", std::string(recno)}, {"DB", std::string("MAIN")}, {"LastName", std::string("Same")}});
  }
  const std::vector<std::string> old{"LastFirst", "DbDate"};

  IndexDef uniqueName = index("OneName", {"LastName"});
  uniqueName.unique = true;
  const struct {
    const char* what;
    std::vector<IndexDef> defs;
  } failing[] = {
      {"a unique index the rows break", {index("ByCompany", {"Company"}), uniqueName}},
      {"a field the table lacks", {index("ByCompany", {"Company"}), index("ByCity", {"City"})}},
      {"a name given twice", {index("ByCompany", {"Company"}), index("bycompany", {"DB"})}},
  };
  for (const auto& f : failing) {
    SCOPED_TRACE(f.what);
    EXPECT_THROW(db.replaceIndexes("contact", f.defs), Error);
    // Each failing set starts with a valid ByCompany, so this also shows earlier good definitions
    // are not kept.
    EXPECT_EQ(db.indexNames("CONTACT.DB"), old);
  }

  db.replaceIndexes("contact", {index("ByCompany", {"company"}, true), index("LastFirst", {"LastName", "FirstName"})});
  EXPECT_EQ(db.indexNames("CONTACT.DB"), (std::vector<std::string>{"ByCompany", "LastFirst"}));
  const TableSchema s = db.schema("CONTACT.DB");
  // The field was given as "company" but is stored with the schema's spelling.
  EXPECT_EQ(s.indexes[0].fieldsText(), "Company");
  EXPECT_TRUE(s.indexes[0].caseInsensitive);
  EXPECT_EQ(s.indexes[1].fieldsText(), "LastName;FirstName");
  auto c = db.table("CONTACT.DB");
  c->setIndexName("LastFirst");
  c->open();
  EXPECT_EQ(c->recordCount(), 3);
}
