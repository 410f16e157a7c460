// The engine's SQL statements and the resolution of the tables they name.
#include "platform/dbe/LocalSql.h"
#include "platform/dbe/Types.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace dbe;

namespace {

// Each case gives a statement and what the parse must yield. Keywords match without regard to case
// and a trailing semicolon is dropped. In a double-quoted name a doubled quote is read back as
// one, so "a ""b"".db" becomes a "b".db.
TEST(LocalSql, ParsesTheStatementsTheProgramsRun) {
  struct Case {
    const char* text;
    LocalStatement::Kind kind;
    const char* index;
    const char* table;
    // The fields of a CREATE INDEX in the order written, a quoted one keeping its space; a SELECT
    // has none.
    std::vector<std::string> fields;
    // The text after WHERE, kept as written with its single-quoted strings, doubled quotes and
    // spacing, minus the trailing semicolon.
    const char* where;
  } cases[] = {
      {R"(CREATE index cityzip on "/data/Folder/cities.db" (City, Zip))", LocalStatement::CreateIndex, "cityzip",
       "/data/Folder/cities.db", {"City", "Zip"}, ""},
      {R"(create INDEX ZIP ON "/d/cities.db" (Zip);)", LocalStatement::CreateIndex, "ZIP", "/d/cities.db", {"Zip"}, ""},
      {R"(CREATE INDEX ix on popup ("Label Name"))", LocalStatement::CreateIndex, "ix", "popup", {"Label Name"}, ""},
      {R"(select * from "popup" where DB="FITNESS")", LocalStatement::Select, "", "popup", {}, R"(DB="FITNESS")"},
      {R"(SELECT * FROM "database" WHERE DB="DB")", LocalStatement::Select, "", "database", {}, R"(DB="DB")"},
      {"Select * From popup Where DB = 'it''s' and Kind <> 3 ;", LocalStatement::Select, "", "popup", {},
       "DB = 'it''s' and Kind <> 3"},
      {R"(SELECT * FROM "a ""b"".db")", LocalStatement::Select, "", "a \"b\".db", {}, ""},
  };
  for (const auto& c : cases) {
    const LocalStatement st = parseLocalSql(c.text);
    EXPECT_EQ(st.kind, c.kind) << c.text;
    EXPECT_EQ(st.indexName, c.index) << c.text;
    EXPECT_EQ(st.table, c.table) << c.text;
    EXPECT_EQ(st.fields, c.fields) << c.text;
    EXPECT_EQ(st.whereExpression, c.where) << c.text;
  }
}

// Each of these must throw SqlError: a select list other than *, a WHERE without a comparison, OR,
// a quoted field name or a field on the right side, a single-quoted table, two tables, an index
// without a name, an open or empty field list, UNIQUE, trailing words, an unclosed quote, and a
// second statement after the semicolon.
TEST(LocalSql, RefusesEverythingElse) {
  for (const char* text : {
           "", "DROP TABLE popup", "SELECT DB FROM popup", "SELECT * FROM popup WHERE DB", "SELECT * FROM popup, x",
           "SELECT * FROM popup WHERE DB = \"x\" OR DB = \"y\"", "SELECT * FROM popup WHERE \"DB\" = 'x'",
           "SELECT * FROM popup WHERE DB = Recno", "SELECT * FROM 'popup'", "CREATE INDEX ON \"t\" (a)",
           "CREATE INDEX ix ON \"t\" (a", "CREATE INDEX ix ON \"t\" ()", "CREATE UNIQUE INDEX ix ON t (a)",
           "CREATE INDEX ix ON t (a) extra", "SELECT * FROM \"unterminated", "SELECT * FROM t; DELETE FROM t"}) {
    EXPECT_THROW(parseLocalSql(text), SqlError) << text;
  }
}

class ResolveTable : public ::testing::Test {
 protected:
  // Builds root_/Data as the data folder with files whose names differ in case from the names
  // asked for, a sibling folder Other, and a subfolder named popup beside the file Popup.Db.
  void SetUp() override {
    root_ = testenv::scratchDir().toStdString() + "/resolve";
    data_ = root_ + "/Data";
    ::mkdir(root_.c_str(), 0700);
    ::mkdir(data_.c_str(), 0700);
    ::mkdir((root_ + "/Other").c_str(), 0700);
    ::mkdir((data_ + "/popup").c_str(), 0700);  // a folder, never a table
    // The file settings has no extension and must still resolve by its bare name.
    for (const char* name : {"CONTACT.DB", "cities.db", "Popup.Db", "WRD.DBF", "settings"})
      std::ofstream(data_ + "/" + name) << "x";
    std::ofstream(root_ + "/Other/EVENT.DB") << "x";
  }
  std::string root_, data_;
};

// Bare names are looked for in the data folder, with or without the extension. The folder popup is
// passed over for the file Popup.Db. Every folder part of a path is matched without regard to
// case, and a relative path with .. starts from the data folder.
TEST_F(ResolveTable, FindsTheFileWithoutRegardToCase) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"contact.db", data_ + "/CONTACT.DB"},
      {"CONTACT", data_ + "/CONTACT.DB"},
      {"popup", data_ + "/Popup.Db"},
      {"CITIES.DB", data_ + "/cities.db"},
      {"wrd.dbf", data_ + "/WRD.DBF"},
      {"settings", data_ + "/settings"},
      {data_ + "/cities.db", data_ + "/cities.db"},
      {root_ + "/DATA/Cities.DB", data_ + "/cities.db"},  // folders too
      {root_ + "/other/event.db", root_ + "/Other/EVENT.DB"},  // another folder than the data folder
      {"../Other/event", root_ + "/Other/EVENT.DB"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveTableFile(data_, c.text), c.want) << c.text;

  // Each of these is refused: a table that exists only in Other asked for by bare name, an empty
  // name, a name with no file, a path through a missing folder, and the data folder itself.
  for (const std::string& text : std::vector<std::string>{"event.db", "", "nothing", root_ + "/missing/CONTACT.DB", root_ + "/Data"}) {
    EXPECT_THROW(resolveTableFile(data_, text), TableNotFound) << text;
  }
}

}  // namespace
