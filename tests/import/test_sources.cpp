// Reading import sources: detection, counting, records field by field, line
// ends and encodings, quoted comma-delimited fields, and sources that cannot
// be read.
#include "TestEnv.h"
#include "import/Accept.h"
#include "import/Count.h"
#include "import/Files.h"
#include "import/Impgen.h"
#include "import/SourceTable.h"
#include "platform/dbe/foreign/DbfFile.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <unistd.h>

using namespace obimport;

namespace {

// Every file the tests write goes inside the scratch folder.
QString scratchFile(const QString& name) { return testenv::scratchDir() + QLatin1Char('/') + name; }

// Creates any missing parent folders before writing, so names containing subfolders work. The path
// is returned even if the open fails; the EXPECT records that failure.
QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = scratchFile(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  return path;
}

// Builds a dBase table with text, date, text and numeric columns. The expectations below read the
// dates back as m/d/yyyy text and the amounts with no trailing zeros.
QString writeDbf(const QString& name) {
  using dbe::DbfFile;
  const QString path = scratchFile(name);
  DbfFile t = DbfFile::create(path.toStdString(), {{"NAME", 'C', 30, 0}, {"BORN", 'D', 8, 0},
                                                   {"CITY", 'C', 30, 0}, {"AMOUNT", 'N', 10, 2}});
  struct Row {
    const char* name;
    int born;
    const char* city;
    double amount;
  } rows[] = {{"Ann Lee", 36130, "Boston, MA", 12.5}, {"Bob Stone", 20000, "Ottawa, ON", 0.25},
              {"Cy Young", 45351, "Chicago, IL", 1000}};
  for (const Row& r : rows) {
    // Each row is appended, filled and posted in turn. The table is closed after the loop so the
    // rows are in the file before detection reads it.
    t.append();
    t.setValue("NAME", std::string(r.name));
    t.setValue("BORN", dbe::Date{r.born});
    t.setValue("CITY", std::string(r.city));
    t.setValue("AMOUNT", r.amount);
    t.post();
  }
  t.close();
  return path;
}

// The n-th record of the detected source, field by field, as the sample
// readers give it.
QStringList recordFields(int n, int fields) {
  QStringList out;
  for (int i = 1; i <= fields; ++i) {
    // The sample reader depends on the SourceType that the last DetectSourceType call set.
    switch (SourceType) {
      case kCommaDelimited: out << CsvSample(i, n); break;
      case kOneFieldPerLine: out << LineSample(SourceFieldCount * (n - 1) + i + 2, 1); break;
      // Table columns are indexed from 0, while i counts from 1.
      default: out << TableFieldAsText(i - 1, n); break;
    }
  }
  return out;
}

}  // namespace

TEST(ImportSources, DetectedCountedAndReadFieldByField) {
  struct Case {
    const char* what;
    std::function<QString()> make;
    int type;
    int fieldCount;
    int linesPerRecord;  // one field per line: set as the field assignment sets it
    int records;
    QStringList first;
    QStringList last;
  };
  // CSV case: quoted commas stay in their field, a quoted CRLF becomes LF, doubled quotes become
  // one, blanks around a quoted field are dropped, and ",," gives an empty field. Text case:
  // quotes around a whole line are dropped. The Paradox case reads a fixture table kept with the
  // sources.
  const Case cases[] = {
      {"comma-delimited, quoted commas, line breaks and quotes",
       [] {
         return writeFile(QStringLiteral("people.csv"),
                          "\"Lee, Ann\",Acme,\"Boston, MA\",\"Line one\r\nLine \"\"two\"\"\"\r\n"
                          "Bob Stone,,\"Ottawa, ON\",plain\r\n"
                          "  \"Young, Cy\" , \"Young & Co\",Chicago,\"x\"\r\n");
       },
       kCommaDelimited, 4, 0, 3,
       {QStringLiteral("Lee, Ann"), QStringLiteral("Acme"), QStringLiteral("Boston, MA"),
        QStringLiteral("Line one\nLine \"two\"")},
       {QStringLiteral("Young, Cy"), QStringLiteral("Young & Co"), QStringLiteral("Chicago"), QStringLiteral("x")}},
      {"one field per line, LF line ends, a path longer than 64 characters",
       [] {
         return writeFile(QStringLiteral("a-folder-whose-name-makes-the-path-longer-than-sixty-four-characters/"
                                         "people.txt"),
                          "Ann Lee\nBoston\n555-1234\nBob Stone\nOttawa\n555-9876\n\"Cy Young\"\nChicago\n555-0000\n");
       },
       kOneFieldPerLine, 1, 3, 3, {QStringLiteral("Ann Lee"), QStringLiteral("Boston"), QStringLiteral("555-1234")},
       {QStringLiteral("Cy Young"), QStringLiteral("Chicago"), QStringLiteral("555-0000")}},
      {"dBase", [] { return writeDbf(QStringLiteral("people.dbf")); }, kDBaseTable, 4, 0, 3,
       {QStringLiteral("Ann Lee"), QStringLiteral("12/1/1998"), QStringLiteral("Boston, MA"), QStringLiteral("12.5")},
       {QStringLiteral("Cy Young"), QStringLiteral("2/29/2024"), QStringLiteral("Chicago, IL"), QStringLiteral("1000")}},
      {"Paradox", [] { return testenv::sourceDir() + QStringLiteral("/tests/import/fixtures/PEOPLE.DB"); },
       kParadoxTable, 6, 0, 3,
       {QStringLiteral("Ann Lee"), QStringLiteral("Acme Tools"), QStringLiteral("12/1/1998"),
        QStringLiteral("Boston, MA"), QStringLiteral("12.5"), QStringLiteral("3")},
       {QStringLiteral("Cy Young"), QStringLiteral("Young & Co"), QStringLiteral("2/29/2024"),
        QStringLiteral("Chicago, IL"), QStringLiteral("1000"), QStringLiteral("7")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = c.make();
    int type = -1, count = -1;
    // Detection fills both out parameters and also sets the global SourceType checked two lines
    // below.
    ASSERT_TRUE(DetectSourceType(path, type, count));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(count, c.fieldCount);
    EXPECT_EQ(SourceType, c.type);
    // A one-field-per-line source is detected with 1 field. The lines per record are set
    // afterwards, the way the field assignment sets them, because the counter and LineSample both
    // depend on SourceFieldCount.
    if (c.linesPerRecord) SourceFieldCount = c.linesPerRecord;

    TfrmCount counter;
    // doit counts the detected source into RecordTotal. The CSV case counts 3, not 4, because its
    // quoted line break does not start a record.
    counter.doit();
    EXPECT_EQ(RecordTotal, c.records);

    const int fields = c.linesPerRecord ? c.linesPerRecord : c.fieldCount;
    EXPECT_EQ(recordFields(1, fields), c.first);
    EXPECT_EQ(recordFields(c.records, fields), c.last);
    // The source is closed before the next case detects and opens another one.
    CloseImportFiles();
  }
}

TEST(ImportSources, LineEndsAndEncodings) {
  // The rows show that CRLF, LF and a lone CR each end a line and that an empty line is kept. A
  // tab reads as a blank and a trailing DOS end-of-file mark is dropped. A UTF-8 byte-order mark
  // is stripped, and bytes that are not valid UTF-8 are read as Latin-1. An empty file gives no
  // lines at all.
  const std::pair<QByteArray, QStringList> cases[] = {
      {"a\r\nb\r\n", {QStringLiteral("a"), QStringLiteral("b")}},
      {"a\nb", {QStringLiteral("a"), QStringLiteral("b")}},
      {"a\rb\r", {QStringLiteral("a"), QStringLiteral("b")}},
      {"a\r\n\r\nb\r\n", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
      {"a\tb\r\n\x1A", {QStringLiteral("a b")}},  // tab as a blank, DOS end-of-file mark
      {"\xEF\xBB\xBFZo\xC3\xAB\n", {QString::fromUtf8("Zo\xC3\xAB")}},  // UTF-8 with byte-order mark
      {"Zo\xC3\xAB\n", {QString::fromUtf8("Zo\xC3\xAB")}},              // UTF-8
      {"Zo\xEB M\xFCller\r\n", {QString::fromUtf8("Zo\xC3\xAB M\xC3\xBCller")}},  // Latin-1
      {"", {}},
  };
  for (const auto& [bytes, lines] : cases) {
    // The second argument is the name the file goes by in its messages.
    FileObject f(writeFile(QStringLiteral("lines.txt"), bytes), QStringLiteral("Source file"));
    // Assign has to come before Reset, and Reset before the first read.
    ASSERT_TRUE(f.Assign());
    ASSERT_TRUE(f.Reset());
    QStringList read;
    while (!f.Eof()) read << ReadSourceLine(f);
    EXPECT_EQ(read, lines) << bytes.toStdString();
    EXPECT_TRUE(f.Close());
  }

  // A line longer than the limit comes back as two lines, with no empty line
  // after a line that ends exactly at the limit.
  FileObject f(writeFile(QStringLiteral("long.txt"), QByteArray(4500, 'x') + "\r\n" + QByteArray(4000, 'y') + "\r\nz\r\n"),
               QStringLiteral("Source file"));
  // Each step must succeed before the lines are read.
  ASSERT_TRUE(f.Assign() && f.Reset());
  QList<int> sizes;
  while (!f.Eof()) sizes << int(ReadSourceLine(f).size());
  // Worked: 4500 x's come back as 4000 and then 500. The 4000 y's end exactly at the limit and
  // come back as a single line with no empty line after them. Then comes the 1-character line.
  EXPECT_EQ(sizes, (QList<int>{4000, 500, 4000, 1}));
  f.Close();
}

// Whole records of a comma-delimited file, as the importer reads them:
// quoted line breaks kept as LF, control characters as blanks, a DOS
// end-of-file mark outside quotes ending the record; every byte counted off.
TEST(ImportSources, RecordsOfACommaDelimitedFile) {
  struct Case {
    QByteArray bytes;
    QStringList records;
  };
  // A 3000-character piece. Doubled and joined with quotes and a comma, it makes a 6003-character
  // record. That record is read whole and not flagged as too long, unlike the 4000-character cut
  // in line mode.
  const QString long1(3000, QLatin1Char('y'));
  // In record mode, a doubled quote is kept as two characters, and a tab inside quotes also
  // becomes a blank. An end-of-file mark inside quotes becomes a blank, while one outside quotes
  // ends the record. A lone CR ends a record. The stray byte in the sixth case is read as Latin-1
  // on its own line only.
  const Case cases[] = {
      {"a,\"b,\r\nc\",d\r\nx\r\n", {QStringLiteral("a,\"b,\nc\",d"), QStringLiteral("x")}},
      {"a\tb , \"c\td\"\"e\" f,\r\n,,\r\n", {QStringLiteral("a b , \"c d\"\"e\" f,"), QStringLiteral(",,")}},
      {"a,b\x1A" "c,\"d\x1A" "e\"\n", {QStringLiteral("a,b"), QStringLiteral("c,\"d e\"")}},
      {"Zo\xC3\xAB,\"M\xC3\xBCller, \xE2\x82\xAC\"\r\"q\"x,y\r", {QString::fromUtf8("Zo\xC3\xAB,\"M\xC3\xBCller, \xE2\x82\xAC\""), QStringLiteral("\"q\"x,y")}},
      {"Zo\xEB,\"M\xFCller\"\r\nnext\n", {QString::fromUtf8("Zo\xC3\xAB,\"M\xC3\xBCller\""), QStringLiteral("next")}},
      {"Zo\xC3\xAB\r\nM\xFCller\r\n\xE2\x82\xAC,a\r\n\xC3\r\nb\n",   // one stray byte changes its own line only
       {QString::fromUtf8("Zo\xC3\xAB"), QString::fromUtf8("M\xC3\xBCller"), QString::fromUtf8("\xE2\x82\xAC,a"),
        QString::fromUtf8("\xC3\x83"), QStringLiteral("b")}},
      {"\"" + long1.toLatin1() + "\"," + long1.toLatin1() + "\r\n", {QLatin1Char('"') + long1 + QStringLiteral("\",") + long1}},
  };
  for (const auto& [bytes, records] : cases) {
    FileObject f(writeFile(QStringLiteral("records.csv"), bytes), QStringLiteral("Source file"));
    ASSERT_TRUE(f.Assign() && f.Reset());
    QStringList read;
    while (!f.Eof()) {
      // Both flags start as true, so the expectation only holds if ReadSourceLine clears them for
      // a good record.
      bool unterminated = true, tooLong = true;
      read << ReadSourceLine(f, LineMode::Record, &unterminated, &tooLong);
      EXPECT_FALSE(unterminated || tooLong) << bytes.toStdString();
    }
    EXPECT_EQ(read, records) << bytes.toStdString();
    // byteCounter reaching 0 shows that every byte of the file was consumed.
    EXPECT_EQ(f.byteCounter, 0) << bytes.toStdString();
    f.Close();
  }

  // The bytes not yet read, record by record, in a file mixing encodings.
  {
    FileObject f(writeFile(QStringLiteral("mixed.csv"), "Zo\xC3\xAB\r\nM\xFCller\r\n\xE2\x82\xAC,a\r\n\xC3\r\nb\n"),
                 QStringLiteral("Source file"));
    ASSERT_TRUE(f.Assign() && f.Reset());
    QList<qint64> left;
    while (!f.Eof()) {
      ReadSourceLine(f, LineMode::Record);
      left << f.byteCounter;
    }
    // Worked: the file is 26 bytes, with records of 6, 8, 7, 3 and 2 bytes counting their line
    // ends. Subtracting each record in turn leaves 20, 12, 5, 2 and 0 bytes, so the counter
    // follows raw bytes, not decoded characters.
    EXPECT_EQ(left, (QList<qint64>{20, 12, 5, 2, 0}));
    f.Close();
  }

  // A quote left open, and a record past the limit, say so.
  for (const QByteArray& bytes : {QByteArray("a,\"b\r\nc"), QByteArray("a,\"") + QByteArray(kMaxRecordChars + 5, 'x'),
                                  QByteArray(kMaxRecordChars + 5, 'x') + "\r\nz\r\n"}) {
    FileObject f(writeFile(QStringLiteral("bad.csv"), bytes), QStringLiteral("Source file"));
    ASSERT_TRUE(f.Assign() && f.Reset());
    bool unterminated = false, tooLong = false;
    const QString record = ReadSourceLine(f, LineMode::Record, &unterminated, &tooLong);
    // Only the inputs that begin with "a," open a quote, so they are the ones that must be flagged
    // as unterminated and not as too long.
    const bool quoted = bytes.startsWith("a,");
    EXPECT_EQ(unterminated, quoted);
    EXPECT_EQ(tooLong, !quoted);
    // Worked: a record past the limit returns kMaxRecordChars+1 characters. The open-quote file
    // returns a, comma, quote, b, LF, c: 6 characters, with its quoted CRLF read as LF.
    EXPECT_EQ(record.size(), bytes.size() > kMaxRecordChars ? kMaxRecordChars + 1 : 6);
    f.Close();
  }
}

TEST(ImportSources, CommaDelimitedFields) {
  const QString line = QStringLiteral("\"Smith, John\",Boston");
  EXPECT_EQ(CsvField(line, 1), QStringLiteral("Smith, John"));
  EXPECT_EQ(CsvField(line, 2), QStringLiteral("Boston"));
  // Asking for a field beyond the last one gives an empty string.
  EXPECT_EQ(CsvField(line, 3), QString());
  // Blanks around unquoted fields are trimmed, a doubled quote inside quotes gives one quote, and
  // both an empty field and "" give empty strings.
  EXPECT_EQ(CsvFields(QStringLiteral(" a , \"b \"\"c\"\" d\" ,,\"\"")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b \"c\" d"), QString(), QString()}));
  // A quote inside an unquoted field is kept as a literal character.
  EXPECT_EQ(CsvField(QStringLiteral("5\" floppy,x"), 1), QStringLiteral("5\" floppy"));
  // Text after a closing quote is appended to the field. A quote that is never closed runs to the
  // end of the record, commas included. A trailing comma adds one empty field. Blanks inside
  // quotes are kept, and tabs around fields are trimmed like blanks.
  const std::pair<const char*, QStringList> records[] = {
      {"\"a\" ,b", {QStringLiteral("a"), QStringLiteral("b")}},
      {"\"a\"x ,b", {QStringLiteral("ax"), QStringLiteral("b")}},
      {"\"un,x", {QStringLiteral("un,x")}},
      {"a,", {QStringLiteral("a"), QString()}},
      {",", {QString(), QString()}},
      {"\"\",x", {QString(), QStringLiteral("x")}},
      {"  \"q\"  ", {QStringLiteral("q")}},
      {"a\t,\tb\t", {QStringLiteral("a"), QStringLiteral("b")}},
      {"\"x\"\"y\",z", {QStringLiteral("x\"y"), QStringLiteral("z")}},
      {"\"a,b\",", {QStringLiteral("a,b"), QString()}},
      {"p,\" q \",r s ,\"t\"", {QStringLiteral("p"), QStringLiteral(" q "), QStringLiteral("r s"), QStringLiteral("t")}},
  };
  for (const auto& [record, fields] : records) EXPECT_EQ(CsvFields(QString::fromUtf8(record)), fields) << record;
  EXPECT_EQ(CountCsvFields(QStringLiteral("a,b,c")), 3);
  EXPECT_EQ(CountCsvFields(QStringLiteral("\"a,b\",c")), 2);
  // Empty text still counts as one field, and a comma inside quotes is not counted.
  EXPECT_EQ(CountCsvFields(QString()), 1);
  EXPECT_EQ(TrimmedLineText(QStringLiteral("  \"Boston\"  "), 12), QStringLiteral("Boston"));

  // Field counts: only a record with more fields than all before it fails;
  // a quoted line break does not start a record.
  EXPECT_FALSE(CheckFieldCounts(writeFile(QStringLiteral("c1.csv"), "a,b,c\r\na,b,c,d,e\r\na,b,c,d\r\n")));
  EXPECT_EQ(SourceFieldCount, 5);
  // No record exceeds the first record's 5 fields, so the check passes. The quoted line break in
  // the last record does not split it into two records.
  EXPECT_TRUE(CheckFieldCounts(writeFile(QStringLiteral("c2.csv"), "a,b,c,d,e\r\na,b,c,d\r\n\"x\r\ny,z\",b,c")));
  EXPECT_EQ(SourceFieldCount, 5);
  // The final line has no line end but is still counted. Its 3 fields exceed the 2 before it, so
  // the check fails and the count becomes 3.
  EXPECT_FALSE(CheckFieldCounts(writeFile(QStringLiteral("c3.csv"), "a,b\r\na,b,c")));  // last line without a line end
  EXPECT_EQ(SourceFieldCount, 3);

  // Detection: two commas make a comma-delimited source, one does not.
  int type = -1, count = -1;
  // Three fields separated by two commas are detected as comma-delimited, and count reports 3.
  ASSERT_TRUE(DetectSourceType(writeFile(QStringLiteral("names.txt"), "a,b,c\r\n"), type, count));
  EXPECT_EQ(type, kCommaDelimited);
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(DetectSourceType(writeFile(QStringLiteral("names.txt"), "a,b\r\n"), type, count));
  EXPECT_EQ(type, kOneFieldPerLine);
  // A folder whose name holds ".db" does not make a text file a table.
  ASSERT_TRUE(DetectSourceType(writeFile(QStringLiteral("MY.DBX/LIST.TXT"), "a,b,c\r\n"), type, count));
  EXPECT_EQ(type, kCommaDelimited);
  CloseImportFiles();
}

TEST(ImportSources, CountsFollowRecordsNotLineBreaks) {
  // 30 lines, 3 lines per record: 10 records.
  QByteArray lines;
  // Writes 30 short lines, each ending in CRLF.
  for (int i = 1; i <= 30; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeFile(QStringLiteral("thirty.txt"), lines), type, count));
  // The lines per record are set after detection, as in the detection test. 30 lines divided by 3
  // lines per record gives the 10 records expected below.
  SourceFieldCount = 3;
  TfrmCount counter;
  counter.doit();
  EXPECT_EQ(RecordTotal, 10);

  // 100 records ending with a line break: 100, and one quoted line break
  // inside a record changes nothing.
  QByteArray csv = "\"a\r\nb\",c,d\r\n";
  for (int i = 2; i <= 100; ++i) csv += "x" + QByteArray::number(i) + ",y,z\r\n";
  ASSERT_TRUE(DetectSourceType(writeFile(QStringLiteral("hundred.csv"), csv), type, count));
  // The same counter object is reused; doit counts the newly detected source.
  counter.doit();
  EXPECT_EQ(RecordTotal, 100);
  CloseImportFiles();
}

TEST(ImportSources, UnreadableSourcesSaySo) {
  struct Case {
    const char* what;
    std::function<QString()> make;
    const char* messageStart;
    // An optional field: only the UTF-16 cases set it, and the loop checks that it is named in the
    // message.
    const char* charset = nullptr;  // a text the reader cannot take is named by its character set
  };
  // A UTF-16 little-endian byte-order mark followed by the text of one record in that encoding.
  // The next case is the same kind of text in big-endian order with no mark.
  const QByteArray utf16le = QByteArray("\xFF\xFE", 2) + QByteArray("F\0i\0r\0s\0t\0,\0L\0a\0s\0t\0\r\0\n\0", 24);
  // Cases that cannot be read or reset start their message with "unable to reset". A damaged dBase
  // table or a missing Paradox table starts with "Unable to open". Text in an encoding the reader
  // does not take starts with "The Source file called".
  std::vector<Case> cases = {
      {"missing text file", [] { return scratchFile(QStringLiteral("nothing.txt")); }, "unable to reset the Source file called "},
      {"folder", [] { QDir().mkpath(scratchFile(QStringLiteral("folder.csv"))); return scratchFile(QStringLiteral("folder.csv")); },
       "unable to reset the Source file called "},
      {"damaged dBase", [] { return writeFile(QStringLiteral("bad.dbf"), QByteArray(40, 'x')); },
       "Unable to open the Source file called "},
      {"missing Paradox", [] { return scratchFile(QStringLiteral("gone.db")); }, "Unable to open the Source file called "},
      {"UTF-16 with its mark", [&] { return writeFile(QStringLiteral("wide.csv"), utf16le); }, "The Source file called ",
       "UTF-16 (little-endian)"},
      {"UTF-16 without a mark", [] { return writeFile(QStringLiteral("wide.txt"), QByteArray("\0A\0n\0n\0,\0L\0e\0e\0\n", 16)); },
       "The Source file called ", "UTF-16 (big-endian)"},
  };
  // Giving a link to another user's id needs root, so this case is added only when the test runs
  // as root.
  if (::geteuid() == 0) {
    // A source in a folder others write, swapped for another user's link to
    // a file of the user's: the link is not followed.
    cases.push_back({"another user's link",
                     [] {
                       writeFile(QStringLiteral("private.csv"), "\"Lee, Ann\",555-0100\r\n");
                       const QString link = scratchFile(QStringLiteral("theirs.csv"));
                       QFile::link(scratchFile(QStringLiteral("private.csv")), link);
                       // lchown changes the owner of the link itself, not of the file it points
                       // to.
                       EXPECT_EQ(::lchown(QFile::encodeName(link).constData(), 12345, 12345), 0);
                       return link;
                     },
                     "unable to reset the Source file called "});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = c.make();
    // Earlier boxes are cleared so that the count of one box below belongs to this case alone.
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    int type = -1, count = -1;
    EXPECT_FALSE(DetectSourceType(path, type, count));
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    const QString text = ui::testing::shownBoxes().first().text;
    EXPECT_TRUE(text.startsWith(QLatin1String(c.messageStart) + path)) << text.toStdString();
    // Every failure here is shown with the error icon.
    EXPECT_EQ(ui::testing::shownBoxes().first().icon, ui::Icon::Error);
    if (std::string(c.what) == "another user's link") {   // the link and its owner are named
      // The message ends by naming both the link's path and the id of the user who owns it.
      EXPECT_TRUE(text.endsWith(QStringLiteral("\n\nthe link %1 belongs to user 12345 and is not followed").arg(path)))
          << text.toStdString();
    }
    if (c.charset) {
      EXPECT_TRUE(text.contains(QLatin1String(c.charset) + QLatin1String(" text"))) << text.toStdString();
      // The message also names the encodings the reader does take.
      EXPECT_TRUE(text.contains(QLatin1String("UTF-8 or Windows-1252"))) << text.toStdString();
    }
  }
}
