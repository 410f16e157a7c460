#include "CLocale.h"
#include "ForeignTestUtil.h"
#include "platform/dbe/foreign/DbfFile.h"

#include <gtest/gtest.h>

#include "PlantedLink.h"
#include "SmallDisk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using dbe::Date;
using dbe::DbfFile;
using dbe::FieldType;
using dbe::Time;
using dbe::Value;
using namespace foreigntest;

namespace {

Value text(const char* s) { return std::string(s); }

const std::vector<DbfFile::Field> kAllTypes = {
    {"Name", 'C', 12, 0}, {"Count", 'N', 6, 0}, {"Amount", 'N', 20, 4},
    {"Born", 'D', 8, 0},  {"Ok", 'L', 1, 0},    {"Notes", 'M', 10, 0}};

struct Row {
  std::vector<Value> in;    // written
  std::vector<Value> want;  // read back
};

std::vector<Row> allTypeRows() {
  const std::string longMemo(1500, 'm');  // spans three memo blocks
  return {
      {{text("Zoë Müller €"), int64_t(42), -1234.5678, Date{22053}, true, text("Line one\r\nLine two")},
       {text("Zoë Müller €"), int64_t(42), -1234.5678, Date{22053}, true, text("Line one\r\nLine two")}},
      {{std::monostate(), std::monostate(), std::monostate(), std::monostate(), std::monostate(), std::monostate()},
       {text(""), std::monostate(), std::monostate(), std::monostate(), std::monostate(), text("")}},
      {{text("A name longer than twelve"), int64_t(-32768), 0.0001, Date{-1}, false, Value(longMemo)},
       {text("A name longe"), int64_t(-32768), 0.0001, Date{-1}, false, Value(longMemo)}},
      {{text("Ω and ✓ sign"), int64_t(0), int64_t(7), Date{-693593}, true, text("")},
       {text("? and ? sign"), int64_t(0), 7.0, Date{-693593}, true, text("")}},
  };
}

void writeRows(DbfFile& dbf, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    dbf.append();
    for (size_t i = 0; i < r.in.size(); ++i) dbf.setValue(static_cast<int>(i), r.in[i]);
    dbf.post();
  }
}

void expectRows(DbfFile& dbf, const std::vector<Row>& rows) {
  ASSERT_EQ(dbf.recordCount(), rows.size());
  size_t n = 0;
  for (bool ok = dbf.first(); ok; ok = dbf.next(), ++n) {
    ASSERT_LT(n, rows.size());
    EXPECT_FALSE(dbf.deleted());
    for (size_t i = 0; i < rows[n].want.size(); ++i) {
      EXPECT_EQ(dbf.value(static_cast<int>(i)), rows[n].want[i]) << "row " << n << " field " << i;
    }
  }
  EXPECT_EQ(n, rows.size());
  EXPECT_TRUE(dbf.eof());
}

std::string dbfdumpOutput(const std::string& path, const std::string& options = "-h -r -m") {
  std::string out;
  if (FILE* p = ::popen(("dbfdump " + options + " '" + path + "' 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace

// Every field type and the memo file survive a write and a fresh read, for
// both memo layouts; text is stored in Windows-1252.
TEST(DbfFile, WrittenTableReadsBackWithEveryFieldAndMemo) {
  for (auto level : {DbfFile::Level::DBase3, DbfFile::Level::DBase4}) {
    SCOPED_TRACE(level == DbfFile::Level::DBase3 ? "dBase III" : "dBase IV");
    const std::string path = scratch(level == DbfFile::Level::DBase3 ? "ALL3.DBF" : "ALL4.DBF");
    const auto rows = allTypeRows();
    {
      DbfFile dbf = DbfFile::create(path, kAllTypes, level);
      writeRows(dbf, rows);
      expectRows(dbf, rows);  // readable while still open for writing
    }
    const std::string bytes = readAll(path);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), level == DbfFile::Level::DBase3 ? 0x83 : 0x8B);
    EXPECT_EQ(bytes[29], 0x03) << "language driver: Windows ANSI";
    EXPECT_NE(bytes.find("Zo\xEB M\xFCller \x80"), std::string::npos) << "text stored in Windows-1252";
    EXPECT_EQ(bytes.back(), '\x1A');

    DbfFile dbf = DbfFile::open(path);
    ASSERT_EQ(dbf.fieldCount(), 6);
    const std::pair<FieldType, int> want[] = {{FieldType::Alpha, 12}, {FieldType::Integer, 0}, {FieldType::Number, 0},
                                              {FieldType::Date, 0},   {FieldType::Logical, 0}, {FieldType::Memo, 0}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(dbf.fieldDef(i).type, want[i].first) << i;
      EXPECT_EQ(dbf.fieldDef(i).size, want[i].second) << i;
    }
    EXPECT_EQ(dbf.field(2).width, 20);
    EXPECT_EQ(dbf.field(2).decimals, 4);
    expectRows(dbf, rows);
    ASSERT_TRUE(dbf.goTo(2));
    EXPECT_EQ(dbf.value("notes"), Value(std::string(1500, 'm')));
    EXPECT_EQ(dbf.fieldIndex("AMOUNT"), 2);
    EXPECT_EQ(dbf.fieldIndex("nothing"), -1);
    EXPECT_THROW(dbf.value("nothing"), dbe::FieldNotFound);
  }
}

// shapelib's dbfdump, another dBase reader, sees our fields and values.
TEST(DbfFile, DbfdumpReadsOurTable) {
  if (!std::filesystem::exists("/usr/bin/dbfdump")) GTEST_SKIP() << "dbfdump (shapelib) is not installed";
  const std::string path = scratch("DUMP.DBF");
  {
    DbfFile dbf = DbfFile::create(path, kAllTypes);
    writeRows(dbf, allTypeRows());
  }
  const std::string out = dbfdumpOutput(path);
  for (const char* expected : {"Title=`NAME', Width=12, Decimals=0", "Title=`AMOUNT', Width=20, Decimals=4",
                            "Title=`BORN', Width=8", "Type=M/String, Title=`NOTES', Width=10",
                            "NAME: Zo\xEB M\xFCller \x80", "AMOUNT: -1234.5678", "BORN: 19600517", "OK: T",
                            "NAME: A name longe", "COUNT: -32768", "OK: F"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  EXPECT_EQ(out.find("rror"), std::string::npos) << out;
}

// Under a locale whose decimal point is a comma (a program's QApplication
// sets the C library's from LANG) numbers are written in dBase's form all
// the same: "." and the field's decimals, a number in a character field with
// fifteen digits. dBase readers (dbfdump here) and ours read the values stored.
TEST(DbfFile, NumbersKeepTheDbaseFormUnderAGermanLocale) {
  testenv::CLocale german;
  if (!german.ok()) GTEST_SKIP() << german.why().toStdString();
  if (!std::filesystem::exists("/usr/bin/dbfdump")) GTEST_SKIP() << "dbfdump (shapelib) is not installed";
  const std::vector<DbfFile::Field> fields = {
      {"MONEY", 'N', 20, 4}, {"RATE", 'F', 10, 2}, {"COUNT", 'N', 6, 0}, {"NOTE", 'C', 24, 0}};
  struct Case {
    std::vector<Value> in;
    std::vector<const char*> dumped;   // as dbfdump reads and shows each field
    std::vector<Value> back;           // as our reader reads it
  } cases[] = {
      {{49.9, 2.5, int64_t(42), 1234.5},
       {"49.9000", "2.50", "42", "1234.5"},
       {49.9, 2.5, int64_t(42), text("1234.5")}},
      {{-0.00001, -0.001, int64_t(-7), 1e20},
       {"0.0000", "0.00", "-7", "1e+20"},
       {0.0, 0.0, int64_t(-7), text("1e+20")}},
      {{int64_t(12), 1234567.891, int64_t(0), 2.0 / 3},
       {"12.0000", "1234567.89", "0", "0.666666666666667"},
       {12.0, 1234567.89, int64_t(0), text("0.666666666666667")}},
  };
  const std::string path = scratch("MONEY.DBF");
  {
    DbfFile dbf = DbfFile::create(path, fields);
    for (const Case& c : cases) {
      dbf.append();
      for (size_t i = 0; i < c.in.size(); ++i) dbf.setValue(static_cast<int>(i), c.in[i]);
      dbf.post();
    }
  }
  // dbfdump reads each number as a number (-r would show the text as stored).
  const std::string out = dbfdumpOutput(path, "-h -m");
  std::vector<std::string> dumped;
  for (size_t at = out.find("MONEY: "); at != std::string::npos; at = out.find("MONEY: ", at + 1)) {
    for (const char* name : {"MONEY: ", "RATE: ", "COUNT: ", "NOTE: "}) {
      const size_t from = out.find(name, at);
      ASSERT_NE(from, std::string::npos) << out;
      const size_t start = out.find_first_not_of(' ', from + std::strlen(name));
      const size_t end = out.find_last_not_of(' ', out.find('\n', start) - 1);
      dumped.push_back(out.substr(start, end + 1 - start));
    }
  }
  std::vector<std::string> want;
  for (const Case& c : cases) want.insert(want.end(), c.dumped.begin(), c.dumped.end());
  EXPECT_EQ(dumped, want) << out;

  DbfFile dbf = DbfFile::open(path);
  size_t n = 0;
  for (bool ok = dbf.first(); ok; ok = dbf.next(), ++n) {
    ASSERT_LT(n, std::size(cases));
    for (size_t i = 0; i < cases[n].back.size(); ++i)
      EXPECT_EQ(dbf.value(static_cast<int>(i)), cases[n].back[i]) << "row " << n << " field " << i;
  }
  EXPECT_EQ(n, std::size(cases));
}

// The label data file: ten character fields of 80, rows appended, fields
// written by position, read back by upper-case name through another spelling
// of the file name; creating it again starts it empty.
TEST(DbfFile, LabelDataFileRoundTrips) {
  std::vector<DbfFile::Field> fields;
  for (int i = 1; i <= 10; ++i) fields.push_back({"Field_" + std::to_string(i), 'C', 80, 0});
  const std::vector<std::vector<std::string>> rows = {
      {"L1", "L2", "L3"}, {"C", "L1", "", "L2"}, {std::string(80, 'x') + "cut", "", "", "", "", "", "", "", "", "10th"}};
  for (int run = 0; run < 2; ++run) {
    DbfFile dbf = DbfFile::create(scratch("WRD.dbf"), fields, DbfFile::Level::DBase4);
    for (const auto& row : rows) {
      dbf.append();
      for (size_t i = 0; i < row.size(); ++i) dbf.setValue(static_cast<int>(i), row[i]);
      dbf.post();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(scratch("WRD.dbt")));

  DbfFile dbf = DbfFile::open(scratch("WRD.DBF"));
  ASSERT_EQ(dbf.fieldCount(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(dbf.fieldDef(i).name, "FIELD_" + std::to_string(i + 1));
    EXPECT_EQ(dbf.fieldDef(i).type, FieldType::Alpha);
    EXPECT_EQ(dbf.fieldDef(i).size, 80);
  }
  ASSERT_EQ(dbf.recordCount(), rows.size());
  size_t n = 0;
  for (bool ok = dbf.first(); ok; ok = dbf.next(), ++n) {
    for (int i = 1; i <= 10; ++i) {
      std::string want = size_t(i) <= rows[n].size() ? rows[n][i - 1] : "";
      if (want.size() > 80) want.resize(80);
      EXPECT_EQ(dbf.value("FIELD_" + std::to_string(i)), Value(want)) << "row " << n << " field " << i;
    }
  }
  EXPECT_EQ(n, rows.size());
}

// A table read from a folder others may write (the label data file in the
// data folder, a table picked for an import): another user's link at its
// name is not followed into a file of the user's, and a FIFO there is not
// waited on; the user's own link leads to the table.
TEST(DbfFile, OpeningATableFollowsOnlyTheUsersOwnLink) {
  namespace fs = std::filesystem;
  const std::string shared = scratch("shared");
  fs::create_directory(shared);
  {
    DbfFile mine = DbfFile::create(scratch("mine.dbf"), {{"Name", 'C', 10, 0}}, DbfFile::Level::DBase4);
    mine.append();
    mine.setValue(0, std::string("private"));
    mine.post();
  }
  enum class Put { OthersLink, OwnLink, Fifo };
  struct Case {
    Put put;
    const char* what;
  } cases[] = {{Put::OthersLink, "another user's link"}, {Put::OwnLink, "the user's own link"}, {Put::Fifo, "a FIFO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.put == Put::OthersLink && !testenv::PlantedLink::othersCanBePlanted()) continue;
    const std::string name = shared + "/WRD.DBF";
    fs::remove(name);
    if (c.put == Put::Fifo) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(scratch("mine.dbf").c_str(), name.c_str()), 0);
      if (c.put == Put::OthersLink) {
        ASSERT_EQ(::lchown(name.c_str(), 65534, 65534), 0);
      }
    }
    if (c.put == Put::OwnLink) {
      DbfFile dbf = DbfFile::open(name);
      ASSERT_TRUE(dbf.first());
      EXPECT_EQ(dbf.value("NAME"), Value(std::string("private")));
    } else {
      try {
        DbfFile::open(name);
        ADD_FAILURE() << "opened";
      } catch (const dbe::IoError& e) {
        EXPECT_NE(std::string(e.what()).find(c.put == Put::Fifo ? "is not a file" : "a link of another user"),
                  std::string::npos)
            << e.what();
      }
    }
  }
  fs::remove_all(shared);
}

// Another user of the folder swaps the work file for a file of theirs while
// the table is written: what they put there never takes the table's name.
TEST(DbfFile, AWorkFileSwappedWhileWrittenNeverGoesInPlace) {
  const std::string dir = scratch("swap");
  std::filesystem::create_directory(dir);
  writeAll(dir + "/OUT.DBF", "earlier");
  DbfFile dbf = DbfFile::create(dir + "/OUT.DBF", {{"C", 'C', 5, 0}});
  dbf.append();
  dbf.setValue(0, std::string("x"));
  dbf.post();
  std::string work;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".OUT.DBF.new-", 0) == 0) work = e.path().string();
  ASSERT_FALSE(work.empty());
  std::filesystem::rename(work, dir + "/moved-away");
  writeAll(work, "theirs");
  EXPECT_THROW(dbf.close(), dbe::IoError);
  EXPECT_EQ(readAll(dir + "/OUT.DBF"), "earlier");
  EXPECT_EQ(readAll(work), "theirs");
}

// Rows are written in batches: more rows than one batch holds read back
// whole while the table is still being written, after its close, and when
// it is dropped without a close.
TEST(DbfFile, RowsOfManyBatchesReadBackWhileWritingAndAfter) {
  std::vector<DbfFile::Field> named;
  for (int i = 0; i < 10; ++i) named.push_back({"F" + std::to_string(i), 'C', 80, 0});
  const uint32_t rows = 1000;   // 801 bytes each
  auto rowText = [](uint32_t n, int f) { return "row " + std::to_string(n) + " field " + std::to_string(f); };
  for (const bool closed : {true, false}) {
    const std::string path = scratch(closed ? "MANY.DBF" : "DROPPED.DBF");
    {
      DbfFile dbf = DbfFile::create(path, named);
      for (uint32_t n = 0; n < rows; ++n) {
        dbf.append();
        for (int f = 0; f < 10; ++f) dbf.setValue(f, Value(rowText(n, f)));
        dbf.post();
        if (n == 700) {
          ASSERT_TRUE(dbf.goTo(700));
          EXPECT_EQ(dbf.value(9), Value(rowText(700, 9)));
          ASSERT_TRUE(dbf.first());
          EXPECT_EQ(dbf.value(0), Value(rowText(0, 0)));
        }
      }
      if (closed) dbf.close();
    }
    DbfFile back = DbfFile::open(path);
    ASSERT_EQ(back.recordCount(), rows) << path;
    uint32_t n = 0;
    for (bool ok = back.first(); ok; ok = back.next(), ++n)
      for (int f = 0; f < 10; f += 9) ASSERT_EQ(back.value(f), Value(rowText(n, f))) << path << " row " << n;
    EXPECT_EQ(n, rows);
    EXPECT_EQ(readAll(path).back(), '\x1A') << path;
  }
}

TEST(DbfFile, Utf8TablesKeepEveryCharacterAndCutAtWholeCharacters) {
  const std::string path = scratch("UTF8.DBF");
  {
    DbfFile dbf = DbfFile::create(path, {{"T", 'C', 6, 0}, {"M", 'M', 10, 0}}, DbfFile::Level::DBase4,
                                  DbfFile::TextEncoding::Utf8);
    // Text and what stays of it in six bytes: a character is never split.
    for (const char* text : {"\u0141\u00f3d\u017a", "ab\u20ac\u20ac", "a\U0001F600xy", "\xe9t\xe9"}) {
      dbf.append();
      dbf.setValue(0, std::string(text));
      dbf.setValue(1, std::string(text));
      dbf.post();
    }
  }
  const std::vector<std::string> kept = {"\u0141\u00f3d", "ab\u20ac", "a\U0001F600x", "\u00e9t\u00e9"};
  const std::vector<std::string> memos = {"\u0141\u00f3d\u017a", "ab\u20ac\u20ac", "a\U0001F600xy", "\u00e9t\u00e9"};
  DbfFile dbf = DbfFile::open(path);
  size_t n = 0;
  for (bool ok = dbf.first(); ok; ok = dbf.next(), ++n) {
    ASSERT_LT(n, kept.size());
    EXPECT_EQ(dbf.value(0), Value(kept[n])) << n;
    EXPECT_EQ(dbf.value(1), Value(memos[n])) << n;
  }
  EXPECT_EQ(n, kept.size());
}

// Long and clashing names become unique names of at most 10 characters.
TEST(DbfFile, ExportNamesAreUniqueAndShort) {
  std::vector<dbe::FieldDef> defs = {{"LastLetterNo", FieldType::Short}, {"LastLetterName", FieldType::Alpha, 14},
                                     {"Recno", FieldType::Alpha, 21},    {"Phone#1", FieldType::Alpha, 20},
                                     {"1st", FieldType::Alpha, 5}};
  for (int i = 0; i < 10; ++i) defs.push_back({"LastLetterX" + std::to_string(i), FieldType::Alpha, 5});
  const auto fields = DbfFile::exportFields(defs);
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.name);
  const std::vector<std::string> want = {"LASTLETTER", "LASTLETTE1", "RECNO",      "PHONE_1",    "F1ST",
                                         "LASTLETTE2", "LASTLETTE3", "LASTLETTE4", "LASTLETTE5", "LASTLETTE6",
                                         "LASTLETTE7", "LASTLETTE8", "LASTLETTE9", "LASTLETT10", "LASTLETT11"};
  EXPECT_EQ(names, want);
  EXPECT_THROW(DbfFile::exportFields({{"Picture", FieldType::Graphic}}), dbe::Unsupported);
}

// A dBase IV copy of contact-like rows: the type mapping, times as text, and
// the memo in the .DBT file.
TEST(DbfFile, ContactExportWithMemoRoundTrips) {
  const std::vector<dbe::FieldDef> defs = {
      {"Recno", FieldType::Alpha, 21}, {"LastName", FieldType::Alpha, 20},  {"Memo", FieldType::Memo, 80},
      {"Date1", FieldType::Date},      {"Num1", FieldType::Number},         {"Money1", FieldType::Money},
      {"TimeChanged", FieldType::Time}, {"LastLetterNo", FieldType::Short}, {"LastLetterName", FieldType::Alpha, 14},
      {"NTimes", FieldType::Integer},  {"Marked", FieldType::Logical},      {"MailAddr", FieldType::Alpha, 300}};
  const auto fields = DbfFile::exportFields(defs);
  const std::vector<std::tuple<char, int, int>> want = {{'C', 21, 0}, {'C', 20, 0},  {'M', 10, 0}, {'D', 8, 0},
                                                        {'N', 20, 4}, {'N', 20, 4},  {'C', 8, 0},  {'N', 6, 0},
                                                        {'C', 14, 0}, {'N', 11, 0},  {'L', 1, 0},  {'C', 254, 0}};
  ASSERT_EQ(fields.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(std::make_tuple(fields[i].type, fields[i].width, fields[i].decimals), want[i]) << fields[i].name;
  }

  const std::string path = scratch("export.dbf");
  const std::vector<Value> in = {text("20240101120000000001"), text("Smith"), text("Called twice.\r\nLikes tea."),
                                 Date{45351}, 3.25, 1234567.891, Time{13 * 3600000 + 5 * 60000 + 9 * 1000 + 999},
                                 int64_t(-32768), text("LTR00001.RTF"), int64_t(-2147483648LL), true,
                                 text("1 Main St\r\nSpringfield")};
  const std::vector<Value> out = {text("20240101120000000001"), text("Smith"), text("Called twice.\r\nLikes tea."),
                                  Date{45351}, 3.25, 1234567.891, text("13:05:09"), int64_t(-32768),
                                  text("LTR00001.RTF"), int64_t(-2147483648LL), true, text("1 Main St\r\nSpringfield")};
  {
    DbfFile dbf = DbfFile::create(path, fields);
    dbf.append();
    for (size_t i = 0; i < in.size(); ++i) dbf.setValue(static_cast<int>(i), in[i]);
    dbf.post();
  }
  EXPECT_TRUE(std::filesystem::exists(scratch("export.dbt")));
  DbfFile dbf = DbfFile::open(path);
  EXPECT_EQ(dbf.level(), DbfFile::Level::DBase4);
  ASSERT_TRUE(dbf.first());
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(dbf.value(static_cast<int>(i)), out[i]) << fields[i].name;
  EXPECT_EQ(dbf.value("LASTLETTE1"), text("LTR00001.RTF"));
}

// Values and definitions a dBase table cannot hold are refused with typed
// errors, and the row being written is not posted.
TEST(DbfFile, WriterRefusesWhatDbaseCannotHold) {
  using Fields = std::vector<DbfFile::Field>;
  const struct {
    const char* what;
    Fields fields;
  } badTables[] = {
      {"no fields", {}},
      {"name too long", {{"ELEVENCHARS", 'C', 5, 0}}},
      {"name with a blank", {{"A B", 'C', 5, 0}}},
      {"name starting with a digit", {{"1A", 'C', 5, 0}}},
      {"same name twice", {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}},
      {"character field too wide", {{"A", 'C', 255, 0}}},
      {"too many decimals", {{"A", 'N', 5, 4}}},
      {"unknown type", {{"A", 'X', 5, 0}}},
  };
  for (const auto& c : badTables) {
    EXPECT_THROW(DbfFile::create(scratch("BAD.DBF"), c.fields), dbe::Unsupported) << c.what;
  }

  DbfFile dbf = DbfFile::create(scratch("NUM.DBF"), {{"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"C", 'C', 5, 0}});
  dbf.append();
  const struct {
    int field;
    Value v;
  } badValues[] = {{0, 1000.0}, {0, int64_t(12345)}, {0, text("12")}, {0, std::nan("")},
                   {1, text("2024-01-01")}, {1, Date{3000000}}, {2, dbe::Blob{1, 2}}, {2, Time{-5}}};
  for (const auto& c : badValues) EXPECT_THROW(dbf.setValue(c.field, c.v), dbe::ConversionError) << c.field;
  dbf.setValue(0, 999.99);
  dbf.setValue(2, Time{0});
  dbf.cancel();
  EXPECT_EQ(dbf.recordCount(), 0u);
  EXPECT_THROW(dbf.setValue(0, 1.0), dbe::InvalidState);
  dbf.close();   // a written table is there once closed
  EXPECT_THROW(DbfFile::open(scratch("NUM.DBF")).append(), dbe::InvalidState);
}

// A table written over an existing one takes its place only when closed; a
// close that fails is an error and leaves what was there.
TEST(DbfFile, WritingOverATableReplacesItOnlyWhenClosed) {
  const std::string path = scratch("KEEP.DBF");
  auto writeNames = [&](std::initializer_list<const char*> names) {
    DbfFile dbf = DbfFile::create(path, {{"NAME", 'C', 10, 0}});
    for (const char* n : names) {
      dbf.append();
      dbf.setValue(0, text(n));
      dbf.post();
    }
    return dbf;
  };
  writeNames({"old"}).close();
  const std::string before = readAll(path);
  {
    DbfFile dbf = writeNames({"new", "newer"});
    EXPECT_EQ(readAll(path), before);   // still the old table while writing
    dbf.close();
  }
  EXPECT_EQ(DbfFile::open(path).recordCount(), 2u);

  // The place is taken by a folder: the close fails, and no work file stays.
  const std::string blocked = scratch("BLOCKED.DBF");
  std::filesystem::create_directories(blocked + "/inside");
  DbfFile dbf = DbfFile::create(blocked, {{"NAME", 'C', 10, 0}});
  EXPECT_THROW(dbf.close(), dbe::Error);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(blocked).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}

// A written table and its memo file are made as any new file of the user's
// (0666 less the umask): a group sharing the data folder keeps write access
// to the label run's table, and a private umask keeps it private.
TEST(DbfFile, TablesAndMemosFollowTheUmask) {
  for (const mode_t mask : {mode_t(002), mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const std::string path = scratch("MODE" + std::to_string(mask) + ".DBF");
    const mode_t old = ::umask(mask);
    {
      DbfFile dbf = DbfFile::create(path, {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
      dbf.append();
      dbf.setValue(0, text("Albright"));
      dbf.setValue(1, text("a memo"));
      dbf.post();
      dbf.close();
    }
    ::umask(old);
    for (const std::string& file : {path, path.substr(0, path.size() - 1) + "T"}) {
      struct stat st {};
      ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << file;
    }
  }
}

// Deleted records are passed over by the walk unless asked for; text from
// other programs is read as UTF-8 when it is, else in the file's code page.
TEST(DbfFile, ReadsDeletedMarksAndForeignCodePages) {
  const std::string path = scratch("OLD.DBF");
  {
    DbfFile dbf = DbfFile::create(path, {{"NAME", 'C', 10, 0}});
    for (const char* s : {"one", "two", "three"}) {
      dbf.append();
      dbf.setValue(0, text(s));
      dbf.post();
    }
  }
  std::string bytes = readAll(path);
  const size_t headerLen = 32 + 32 + 1, recordLen = 11;
  bytes[headerLen + recordLen] = '*';                                             // "two" deleted
  bytes.replace(headerLen + 1, 10, "M\x81ller    ");                              // code page 437
  bytes.replace(headerLen + 2 * recordLen + 1, 10, "Gr\xC3\xBC\xC3\x9F" "e    ");  // UTF-8
  bytes[29] = 0x01;                                                               // code page 437
  writeAll(path, bytes);

  DbfFile dbf = DbfFile::open(path);
  std::vector<std::string> seen;
  for (bool ok = dbf.first(); ok; ok = dbf.next()) seen.push_back(std::get<std::string>(dbf.value(0)));
  EXPECT_EQ(seen, (std::vector<std::string>{"Müller", "Grüße"}));
  dbf.setShowDeleted(true);
  ASSERT_TRUE(dbf.first() && dbf.next());
  EXPECT_TRUE(dbf.deleted());
  EXPECT_EQ(dbf.value(0), text("two"));
  EXPECT_EQ(dbf.recordCount(), 3u);
}

// A damaged or truncated table raises a typed error when opened or read,
// never a crash or a huge allocation.
TEST(DbfFile, DamagedTablesRaiseTypedErrors) {
  const std::string good = scratch("GOOD.DBF");
  {
    DbfFile dbf = DbfFile::create(good, kAllTypes);
    writeRows(dbf, allTypeRows());
  }
  const std::string dbf0 = readAll(good), dbt0 = readAll(scratch("GOOD.DBT"));
  const size_t headerLen = 32 + 32 * kAllTypes.size() + 1;
  const size_t recordLen = 1 + 12 + 6 + 20 + 8 + 1 + 10;
  const size_t memo0 = headerLen + recordLen - 10;  // memo pointer of the first record
  const std::vector<Damage> damages = {
      {"empty file", [](std::string& b, std::string&) { b.clear(); }, dbe::Code::CorruptTable},
      {"truncated header", [](std::string& b, std::string&) { b.resize(20); }, dbe::Code::CorruptTable},
      {"cut inside the field list", [](std::string& b, std::string&) { b.resize(100); }, dbe::Code::CorruptTable},
      {"more records than the file holds", [](std::string& b, std::string&) { put32le(b, 4, 1000000); },
       dbe::Code::CorruptTable},
      {"last record cut short", [&](std::string& b, std::string&) { b.resize(headerLen + 3 * recordLen + 5); },
       dbe::Code::CorruptTable},
      {"header length zero", [](std::string& b, std::string&) { put16le(b, 8, 0); }, dbe::Code::CorruptTable},
      {"header longer than the file", [](std::string& b, std::string&) { put16le(b, 8, 0xFFFF); },
       dbe::Code::CorruptTable},
      {"record length zero", [](std::string& b, std::string&) { put16le(b, 10, 0); }, dbe::Code::CorruptTable},
      {"field of width zero", [](std::string& b, std::string&) { b[32 + 16] = 0; }, dbe::Code::CorruptTable},
      {"field without a type", [](std::string& b, std::string&) { b[32 + 11] = 0; }, dbe::Code::CorruptTable},
      {"field without a name", [](std::string& b, std::string&) { b[32] = 0; }, dbe::Code::CorruptTable},
      {"date field of width 3", [](std::string& b, std::string&) { b[32 + 3 * 32 + 16] = 3; },
       dbe::Code::CorruptTable},
      {"field list without its end", [&](std::string& b, std::string&) { b[headerLen - 1] = 'X'; },
       dbe::Code::CorruptTable},
      {"not a dBase file", [](std::string& b, std::string&) { b[0] = 'P'; }, dbe::Code::CorruptTable},
      {"dBase 7 file", [](std::string& b, std::string&) { b[0] = 0x04; }, dbe::Code::Unsupported},
      {"memo pointer past the memo file", [&](std::string& b, std::string&) { b.replace(memo0, 10, "     99999"); },
       dbe::Code::CorruptTable},
      {"memo pointer not a number", [&](std::string& b, std::string&) { b.replace(memo0, 10, "    12abcd"); },
       dbe::Code::CorruptTable},
      {"memo length past the memo file", [](std::string&, std::string& m) { put32le(m, 512 + 4, 0x7FFFFFF0); },
       dbe::Code::CorruptTable},
      {"memo file truncated", [](std::string&, std::string& m) { m.resize(512 + 20); }, dbe::Code::CorruptTable},
      {"memo file missing", [](std::string&, std::string& m) { m = "<none>"; }, dbe::Code::TableNotFound},
      {"date that is no date", [&](std::string& b, std::string&) { b.replace(headerLen + 1 + 12 + 6 + 20, 8, "2024AB01"); },
       dbe::Code::ConversionError},
      {"number that is no number", [&](std::string& b, std::string&) { b.replace(headerLen + 1 + 12, 6, "  1x2 "); },
       dbe::Code::ConversionError},
  };
  expectDamageErrors(damages, dbf0, dbt0, "BROKEN.DBF", "BROKEN.DBT", [](const std::string& path) {
    DbfFile t = DbfFile::open(path);
    t.setShowDeleted(true);
    for (bool ok = t.first(); ok; ok = t.next()) {
      for (int i = 0; i < t.fieldCount(); ++i) t.value(i);
    }
  });
}

namespace {

// The names in a folder, the small disk's filler left out.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != ".filler") out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Writes a table of one name field and one memo field, a row for each memo.
void writeMemoTable(const std::string& path, const std::vector<std::string>& memos) {
  DbfFile dbf = DbfFile::create(path, {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
  for (const std::string& memo : memos) {
    dbf.append();
    dbf.setValue(0, text("row"));
    dbf.setValue(1, Value(memo));
    dbf.post();
  }
  dbf.close();
}

}  // namespace

// The disk fills while a table with memos is written, over an earlier table
// or beside it: the earlier table and its memo file stay byte for byte, and
// neither a new memo file nor a work file is left, whether the failure comes
// at a post (the table dropped by the exception) or at the close.
TEST(DbfFile, AFailedWriteKeepsTheEarlierTableWithItsMemosAndLeavesNothingBeside) {
  const struct {
    const char* how;
    const char* name;
    std::vector<std::string> memos;
  } cases[] = {
      {"long memos over it", "MEMO.DBF", std::vector<std::string>(40, std::string(2000, 'm'))},
      {"many rows over it", "MEMO.DBF", std::vector<std::string>(8000, "")},
      {"long memos beside it", "OTHER.DBF", std::vector<std::string>(40, std::string(2000, 'm'))},
      {"many rows beside it", "OTHER.DBF", std::vector<std::string>(8000, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    testenv::SmallDisk disk(512 * 1024);
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    const std::string folder = disk.path().toStdString();
    writeMemoTable(folder + "/MEMO.DBF", {"earlier one", "earlier two"});
    const std::string table = readAll(folder + "/MEMO.DBF"), memo = readAll(folder + "/MEMO.DBT");
    ASSERT_TRUE(disk.fillLeaving(16 * 1024));
    EXPECT_THROW(writeMemoTable(folder + "/" + c.name, c.memos), dbe::Error);
    EXPECT_EQ(readAll(folder + "/MEMO.DBF"), table);
    EXPECT_EQ(readAll(folder + "/MEMO.DBT"), memo);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"MEMO.DBF", "MEMO.DBT"}));
  }
}

// The table and its memo file are written as new work files of their own,
// ".<name>.new-<pid>-" and six letters or digits: a link or a FIFO another
// user planted under the fixed work name ".<name>.new-<pid>" is neither
// written through nor touched, and the table is written right.
TEST(DbfFile, WorkFilesAreMadeNewUnderNamesOfTheirOwn) {
  const std::string folder = scratch("work");
  const std::string outside = scratch("outside.txt");
  std::filesystem::create_directories(folder);
  writeAll(outside, "not yours");
  const std::string pid = std::to_string(::getpid());
  for (const char* planted : {"link", "fifo"}) {
    SCOPED_TRACE(planted);
    for (const char* name : {"T.DBF", "T.DBT"}) {
      const std::string at = folder + "/." + name + ".new-" + pid;
      std::filesystem::remove(at);
      if (std::string(planted) == "link") std::filesystem::create_symlink(outside, at);
      else ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    }
    {
      DbfFile dbf = DbfFile::create(folder + "/T.DBF", {{"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
      dbf.append();
      dbf.setValue(0, text("kept"));
      dbf.setValue(1, text("a memo"));
      dbf.post();
      const std::regex work("\\.T\\.DB[FT]\\.new-" + pid + "-[A-Za-z0-9]{6}");
      int works = 0;
      for (const std::string& n : namesIn(folder)) works += std::regex_match(n, work) ? 1 : 0;
      EXPECT_EQ(works, 2);
      dbf.close();
    }
    EXPECT_EQ(readAll(outside), "not yours");
    for (const char* name : {"T.DBF", "T.DBT"}) {
      const auto status = std::filesystem::symlink_status(folder + "/." + name + ".new-" + pid);
      EXPECT_EQ(status.type(), std::string(planted) == "link" ? std::filesystem::file_type::symlink
                                                              : std::filesystem::file_type::fifo);
    }
    DbfFile back = DbfFile::open(folder + "/T.DBF");
    ASSERT_EQ(back.recordCount(), 1u);
    ASSERT_TRUE(back.first());
    EXPECT_EQ(back.value(0), text("kept"));
    EXPECT_EQ(back.value(1), text("a memo"));
    EXPECT_EQ(namesIn(folder).size(), 4u);   // the table, its memo file and the two planted names
  }
}
