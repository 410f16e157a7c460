// The record importer: conversions, posted rows, the import loops, random
// acceptance, and what a damaged source, a failing post or a full disk do.
#include "ImportFixture.h"
#include "Child.h"
#include "core/Common.h"
#include "core/OpRecord.h"
#include "import/Importm.h"
#include "import/Common.h"
#include "import/Count.h"
#include "import/Frandom.h"
#include "import/SourceTable.h"
#include "platform/dbe/foreign/DbfFile.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

using namespace obimport;

namespace {

// One row of the conversion table. It holds targets by source field position, date codes by source
// field, the mixed-case setting, one CSV line and the field texts expected on the posted row.
struct ConversionCase {
  const char* what;
  QStringList mapping;            // target of source field 1, 2, ...
  std::map<int, int> dateCodes;   // source field -> date code
  bool mixed;
  QByteArray line;
  // Keys are field names as text() takes them; a field left out is not checked.
  std::map<const char*, QString> expected;
};

}  // namespace

// All cases share one importer and one settings object; only the globals and mixedCase change from
// case to case.
TEST_F(ImportEngine, ConversionsAsOneTableOfCases) {
  // Salutation and honorific formatting are on, and FormatWhich 3 picks templates[3], the LATIN
  // one, when neither country nor zip decides; the "FormatWhich when neither tells" case expects
  // it.
  settings.FormatSalut = true;
  settings.FormatHonor = true;
  settings.FormatWhich = 3;
  settings.lblCity = QStringLiteral("City");
  settings.lblState = QStringLiteral("State");
  settings.lblZip = QStringLiteral("Zip");
  settings.lblCountry = QStringLiteral("Country");
  // There are six template slots, the last two empty. The first word of MailAddr shows which
  // template a row got: CA for the Canadian one, LATIN for the fallback, none for the United
  // States one.
  settings.templates = {QStringLiteral("<name>\r\n<address1>\r\n<city>, <state>  <zip>"),
                        QStringLiteral("CA <name>\r\n<zip>"), QStringLiteral("UK <name>"),
                        QStringLiteral("LATIN <name>\r\n<Company>"), QString(), QString()};
  // Built before the loop while each case changes the globals afterwards, so the test relies on
  // importonerecord reading them at each call.
  RecordImporter importer(*contact, settings);

  // Worked cases: with mixed case, CALIFORNIA becomes California while the two-letter CA stays.
  // "$1,234.50" is stored as 1234.5, and "abc" leaves a number field null. Under date code 3,
  // "12/30/99" leaves Date1 null, while codes 4, 1 and 10 each read their string as 1999-12-03.
  const ConversionCase cases[] = {
      {"mixed case except codes, Zip, Honor and e-mail addresses",
       {"Company", "State", "Country", "Zip", "Honor", "Email1", "User1", "Title"}, {}, true,
       "ACME WIDGETS,CA,USA,k1a 0b1,PHD,JOHN.DOE@EXAMPLE.COM,JANE@EXAMPLE.COM,VICE PRESIDENT OF SALES",
       {{"Company", "Acme Widgets"}, {"State", "CA"}, {"Country", "USA"}, {"Zip", "k1a 0b1"}, {"Honor", "PHD"},
        {"Email1", "JOHN.DOE@EXAMPLE.COM"}, {"User1", "JANE@EXAMPLE.COM"}, {"Title", "Vice President of Sales"}}},
      {"a long State and Country get mixed case", {"State", "Country", "LastName"}, {}, true,
       "CALIFORNIA,CANADA,O'BRIEN", {{"State", "California"}, {"Country", "Canada"}, {"LastName", "O'brien"}}},
      {"without the tick nothing changes case", {"Company", "LastName"}, {}, false, "ACME WIDGETS,o'brien",
       {{"Company", "ACME WIDGETS"}, {"LastName", "o'brien"}}},
      {"categories to codes", {"Category", "LastName"}, {}, false, "\"Prospect, VIP\",Lee",
       {{"Category", "CEIOPRSTV"}}},
      {"category digits after letters", {"Category", "LastName"}, {}, true, "Gold 1,Lee", {{"Category", "DGLO1"}}},
      {"Dear from FirstName", {"FirstName", "LastName"}, {}, true, "ANN,LEE",
       {{"FirstName", "Ann"}, {"Dear", "Ann"}, {"LastName", "Lee"}}},
      {"Dear in mixed case from a FirstName kept as an address", {"FirstName", "LastName"}, {}, true, "ANN@X.COM,LEE",
       {{"FirstName", "ANN@X.COM"}, {"Dear", "Ann@x.com"}}},
      {"Dear from a FirstName beyond ASCII", {"FirstName", "LastName"}, {}, true, "\xC3\x89MILE JO,LEE",
       {{"FirstName", QString::fromUtf8("\xC3\x89mile Jo")}, {"Dear", QString::fromUtf8("\xC3\x89mile Jo")}}},
      {"a mapped Dear wins over (First & Last)", {"Dear", "x2firstlast"}, {}, false, "Annie,Dr. Ann Lee PhD",
       {{"Dear", "Annie"}, {"Salut", "Dr."}, {"FirstName", "Ann"}, {"LastName", "Lee"}, {"Honor", "PhD"},
        {"MailAddr", "LATIN Dr. Ann Lee PhD\r\n"}}},
      {"a mapped Dear wins over FirstName after it", {"FirstName", "Dear"}, {}, false, "ann,Annie",
       {{"FirstName", "ann"}, {"Dear", "Annie"}}},
      {"(Last & First) with mixed case", {"x3lastfirst"}, {}, true, "\"SMITH, DR. JOHN J.\"",
       {{"LastName", "Smith"}, {"FirstName", "John J."}, {"Dear", "John"}, {"Salut", "Dr."}}},
      {"money and numbers", {"Money1", "Money2", "Money3", "Num1", "Num2", "Num3", "LastName"}, {}, false,
       "\"$1,234.50\",# 12,12f,3.25,abc,-7,Lee",
       {{"Money1", "1234.5"}, {"Money2", "12"}, {"Money3", "12"}, {"Num1", "3.25"}, {"Num2", ""}, {"Num3", "-7"}}},
      {"dates by their codes", {"Date1", "Date2", "Date3", "Date4"}, {{1, 3}, {2, 4}, {3, 1}, {4, 10}}, false,
       "12/30/99,12/03/1999,991203,\"December 3, 1999\"",
       {{"Date1", ""}, {"Date2", "1999-12-03"}, {"Date3", "1999-12-03"}, {"Date4", "1999-12-03"}}},
      {"one memo line per mapped memo field", {"Memo", "LastName", "Memo"}, {}, false,
       "first note,Lee,\"second\r\nline, with \"\"quotes\"\"\"",
       {{"Memo", "first note\r\nsecond\r\nline, with \"quotes\""}}},
      {"address format by zip", {"FirstName", "LastName", "Zip", "City", "State"}, {}, false,
       "Ann,Lee,90210,Beverly Hills,CA", {{"MailAddr", "Ann Lee \r\nBeverly Hills, CA  90210\r\n"},
                                          {"SecondAddr", "Ann Lee \r\nBeverly Hills, CA  90210\r\n"}}},
      {"letters beyond ASCII in the address", {"FirstName", "LastName", "Zip", "Addr1"}, {}, false,
       "Zo\xC3\xAB,Lee,90210,Stra\xC3\x9F" "e 1",
       {{"MailAddr", QString::fromUtf8("Zo\xC3\xAB Lee \r\nStra\xC3\x9F" "e 1\r\n,   90210\r\n")},
        {"SecondAddr", QString::fromUtf8("Zo\xC3\xAB Lee \r\nStra\xC3\x9F" "e 1\r\n,   90210\r\n")}}},
      {"address format by country before the zip", {"LastName", "Country", "Zip"}, {}, false, "Lee,Canada,90210",
       {{"MailAddr", "CA  Lee \r\n90210\r\n"}}},
      {"FormatWhich when neither tells", {"LastName", "Zip", "Company"}, {}, false, "Lee,SW1A 1AA,Acme",
       {{"MailAddr", "LATIN  Lee \r\nAcme\r\n"}}},
      {"place, middle initial and address pseudo-fields",
       {"x5citystatezip", "FirstName", "x6middleinitial", "x8addr1&2"}, {}, true,
       "ST. LOUIS MO 63101,ANN,B,\"1234 VERY LONG STREET NAME APARTMENT 56, BUILDING 7\"",
       {{"City", "St. Louis"}, {"State", "MO"}, {"Zip", "63101"}, {"FirstName", "Ann B"}, {"Dear", "Ann"},
        {"Addr1", "1234 Very Long Street Name Apartment"}, {"Addr2", "56, Building 7"}}},
      {"city and state, zip suffix", {"x4citystate", "Zip", "x7zipsuffix"}, {}, true, "\"boston, ma\",02101,1234",
       {{"City", "Boston"}, {"State", "ma"}, {"Zip", "02101 1234"}}},
  };

  int n = 0;
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The mapping is global, so it is cleared before each case's assignments.
    ResetMapping();
    for (int i = 0; i < c.mapping.size(); ++i) {
      // An empty target leaves that source field unassigned; positions count from 1.
      if (!c.mapping[i].isEmpty()) AssignSourceField(i + 1, c.mapping[i]);
    }
    for (const auto& [field, code] : c.dateCodes) DateCodes[field] = code;
    // No file is read here: setting the type, field count and CurrentLine hands importonerecord
    // the record directly.
    SourceType = kCommaDelimited;
    SourceFieldCount = static_cast<int>(c.mapping.size());
    CurrentLine = QString::fromUtf8(c.line);
    // A fresh logical database per case lets locate on DB find exactly that case's row.
    setTarget(QStringLiteral("CASE%1").arg(++n));
    importer.mixedCase = c.mixed;
    ASSERT_EQ(importer.importonerecord(), RecordImporter::Outcome::Posted);
    // locate leaves the cursor on the row that text() then reads.
    ASSERT_TRUE(contact->locate("DB", {TargetDB.toStdString()}));
    for (const auto& [field, value] : c.expected) EXPECT_EQ(text(field), value) << field;
  }

  // A record whose mapped fields are all empty adds no row and is not counted.
  ResetMapping();
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("Company"));
  SourceFieldCount = 2;
  CurrentLine = QStringLiteral(" , \"\"");
  setTarget(QStringLiteral("EMPTY"));
  const int accepted = AcceptedCount;
  EXPECT_EQ(importer.importonerecord(), RecordImporter::Outcome::Empty);
  // AcceptedCount is captured first because the cases above raised it.
  EXPECT_EQ(AcceptedCount, accepted);
  EXPECT_EQ(rowsOf(QStringLiteral("EMPTY")), 0);
}

TEST_F(ImportEngine, OneSourceRecordBecomesOnePostedRow) {
  const QString path = writeSource(QStringLiteral("people.csv"),
                                   "\"Lee, Ann\",Acme Tools,Boston,MA,02101\r\n"
                                   "\"Stone, Bob\",,Ottawa,ON,K1A 0B1\r\n"
                                   "\"Young, Cy\",Young & Co,Chicago,IL,60601\r\n");
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(path, type, count));
  int field = 0;
  // (Last & First) splits "Lee, Ann" into LastName and FirstName; the other four columns map in
  // order.
  for (const char* target : {"x3lastfirst", "Company", "City", "State", "Zip"}) {
    AssignSourceField(++field, QLatin1String(target));
  }
  RecordImporter importer(*contact, settings);
  // Percent mode at probability 1 accepts each record.
  RandomByPercent = true;
  AcceptProbability = 1.0;
  const QDateTime before = QDateTime::currentDateTime();
  ASSERT_TRUE(importer.startReading());
  importer.importAll(false);
  EXPECT_FALSE(importer.stopped());
  EXPECT_EQ(AcceptedCount, 3);
  EXPECT_EQ(RejectedCount, 0);
  ASSERT_EQ(rowsOf(QStringLiteral("IMPTEST")), 3);

  ASSERT_TRUE(contact->locate("LastName", {std::string("Lee")}));
  EXPECT_EQ(text("FirstName"), QStringLiteral("Ann"));
  EXPECT_EQ(text("Company"), QStringLiteral("Acme Tools"));
  EXPECT_EQ(text("DB"), QStringLiteral("IMPTEST"));
  EXPECT_EQ(text("DateAdded"), before.date().toString(Qt::ISODate));
  const QTime added = QTime::fromString(text("TimeAdded"), QStringLiteral("hh:mm:ss"));
  EXPECT_LE(std::abs(added.secsTo(before.time())), 5);
  const QString recno = text("Recno");
  EXPECT_EQ(recno.size(), 20);  // 7 letters of the names, 6 of the date, 7 of the time
  // The key opens with letters of the company and the last name (ACME, LEE), then the date as
  // yyMMdd.
  EXPECT_TRUE(recno.startsWith(QStringLiteral("ACMELEE") + before.date().toString(QStringLiteral("yyMMdd"))))
      << recno.toStdString();
  // The address from the delivered United States template.
  EXPECT_TRUE(text("MailAddr").contains(QStringLiteral("Ann Lee")));
  EXPECT_TRUE(text("MailAddr").contains(QStringLiteral("Boston, MA  02101")));
  EXPECT_EQ(text("SecondAddr"), text("MailAddr"));

  ASSERT_TRUE(contact->locate("LastName", {std::string("Stone")}));
  EXPECT_TRUE(text("Recno").startsWith(QStringLiteral("STONE")));
  EXPECT_TRUE(text("MailAddr").contains(QStringLiteral("Ottawa ON")));  // Canadian template

  // Keys hold the time to a ten-millionth of a day: rows added at once differ.
  const QString key = MakeContactRecnoAt(QStringLiteral("Acme Tools"), QStringLiteral("O'Hara"),
                                         QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
  // At 12:00 the day's fraction is 0.5, so the seven time digits are 5000000; O'Hara gives OHAR,
  // apostrophe dropped.
  EXPECT_EQ(key, QStringLiteral("ACMEOHAR2403055000000"));
  // A blank company adds nothing before the name.
  EXPECT_TRUE(MakeContactRecnoAt(QStringLiteral("   "), QStringLiteral("Lee"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)))
                  .startsWith(QStringLiteral("LEE240305")));
  // Spaces and & are dropped from the company, leaving AB.
  EXPECT_TRUE(MakeContactRecnoAt(QStringLiteral("A & B"), QStringLiteral("Ng"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)))
                  .startsWith(QStringLiteral("ABNG240305")));
  // 00:05:37.5 is 0.00390625 of a day, halfway between two time parts: rounded up.
  EXPECT_EQ(MakeContactRecnoAt(QString(), QStringLiteral("Lee"), QDateTime(QDate(2024, 3, 5), QTime(0, 5, 37, 500))),
            QStringLiteral("LEE2403050039063"));
}

// The time part of a key is the day's fraction as "%0.7f" gives it, halfway
// cases rounded up, over the day and at its end.
TEST(ImportKeys, TimePartIsTheFormattedFractionOfTheDay) {
  // Computes the expected tick without ContactRecnoTick: exact halfway cases by integer
  // arithmetic, the rest from the digits snprintf's %0.7f prints.
  auto formatted = [](int ms) {
    // ms * 10^7 / 86400000 reduces to 25 * ms / 216. An odd multiple of 337500 ms lands exactly on
    // .5 (337500 gives 39062.5), and (50 * ms + 216) / 432 rounds it up.
    if (ms % 337500 == 0 && (ms / 337500) % 2 == 1) return ((50 * static_cast<int64_t>(ms) + 216) / 432) % 10000000;
    char text[32];
    std::snprintf(text, sizeof text, "%0.7f", ms / 86400000.0);
    // text + 2 skips the two characters before the decimals, leaving the seven digits that atoi
    // reads.
    return static_cast<int64_t>(std::atoi(text + 2));
  };
  // Covers the first 200 seconds, the last 100 before midnight and a stride through the day. It
  // also covers 108 + 216k ms, where 25 * ms / 216 is exactly k-and-a-half.
  std::vector<int> times;
  for (int ms = 0; ms < 200000; ++ms) times.push_back(ms);
  for (int ms = 86400000 - 100000; ms < 86400000; ++ms) times.push_back(ms);
  for (int ms = 0; ms < 86400000; ms += 7919) times.push_back(ms);
  for (int ms = 108; ms < 86400000; ms += 216 * 997) times.push_back(ms);  // halfway in exact arithmetic
  for (int ms : times) ASSERT_EQ(ContactRecnoTick(QTime::fromMSecsSinceStartOfDay(ms)), formatted(ms)) << ms;
  // ContactRecnoOf joins the prefix, the date as yyMMdd and the tick padded to seven digits, so 42
  // becomes 0000042.
  EXPECT_EQ(ContactRecnoOf(QStringLiteral("ACMELEE"), QDate(2009, 1, 2), 42), QStringLiteral("ACMELEE0901020000042"));
  EXPECT_EQ(ContactRecnoOf(QStringLiteral("ACMESMIT"), QDate(2024, 12, 31), 9999999),
            QStringLiteral("ACMESMIT2412319999999"));
}

TEST_F(ImportEngine, TableSourcesKeepDatesAndNumbers) {
  // The date would not survive a trip through this display format.
  utility::SetShortDateFormat(QStringLiteral("d MMM yyyy"));
  const QString path = testenv::scratchDir() + QStringLiteral("/members.dbf");
  {
    // DUES has width 12 and 4 decimals, so 3.1416 is stored whole; NOTES is a memo holding a line
    // break.
    dbe::DbfFile t = dbe::DbfFile::create(path.toStdString(), {{"NAME", 'C', 30, 0}, {"JOINED", 'D', 8, 0},
                                                               {"DUES", 'N', 12, 4}, {"NOTES", 'M', 10, 0}});
    t.append();
    t.setValue("NAME", std::string("Lee"));
    t.setValue("JOINED", dbe::Date{36130});
    t.setValue("DUES", 3.1416);
    t.setValue("NOTES", std::string("first line\r\nsecond line"));
    t.post();
    t.close();
  }
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(path, type, count));
  ASSERT_EQ(type, kDBaseTable);
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("Date1"));
  AssignSourceField(3, QStringLiteral("Num1"));
  AssignSourceField(4, QStringLiteral("Memo"));
  // No assignment window runs here, so the table-date code it would set is put in by hand.
  DateCodes[2] = 4;  // as the assignment gives table dates
  RecordImporter importer(*contact, settings);
  ASSERT_TRUE(importer.startReading());
  // readNextRecord loads one record, which importonerecord then posts.
  ASSERT_EQ(importer.readNextRecord(), RecordImporter::ReadResult::Record);
  ASSERT_EQ(importer.importonerecord(), RecordImporter::Outcome::Posted);
  ASSERT_TRUE(contact->locate("DB", {std::string("IMPTEST")}));
  EXPECT_EQ(text("Date1"), QStringLiteral("1998-12-01"));
  EXPECT_DOUBLE_EQ(contact->fieldByName("Num1").asFloat(), 3.1416);  // not cut to two decimals
  EXPECT_EQ(text("Memo"), QStringLiteral("first line\r\nsecond line"));
  utility::SetShortDateFormat(QStringLiteral("M/d/yyyy"));
}

TEST_F(ImportEngine, AcceptXAtRandomAcceptsX) {
  QByteArray csv;
  for (int i = 1; i <= 20; ++i) csv += "Person" + QByteArray::number(i) + ",Town,CA\r\n";
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("twenty.csv"), csv), type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("City"));
  // A fixed seed makes the five accepted records the same on each run.
  SeedRandom(7);

  TfrmRandom random;
  random.rbAcceptX->setChecked(true);
  // setChecked emits no clicked signal, so the click handler is called by hand, as OKBtnClick and
  // btCountClick are below.
  random.rbAcceptXClick();
  // Without a count, X at random cannot be chosen.
  ui::testing::setNextAnswer(ui::IdOk);
  // Without a counted total the dialog refuses Accept X and stays rejected.
  random.OKBtnClick();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text,
            QStringLiteral("In order to accurately select a random number of records you need first to count the "
                           "total number of records in the import file using the COUNT button\n\n This may be a "
                           "lengthy operation."));
  EXPECT_EQ(random.result(), QDialog::Rejected);

  // Counting reads the whole file and caps the spin box at the 20 records found.
  random.btCountClick();
  EXPECT_EQ(RecordTotal, 20);
  EXPECT_EQ(random.SEx->maximum(), 20);
  random.rbAcceptX->setChecked(true);
  random.rbAcceptXClick();
  random.SEx->setValue(5);
  random.OKBtnClick();
  EXPECT_EQ(random.result(), QDialog::Accepted);
  EXPECT_EQ(AcceptTarget, 5);
  EXPECT_FALSE(RandomByPercent);

  RecordImporter importer(*contact, settings);
  ASSERT_TRUE(importer.startReading());
  // Derives the acceptance probability for the chosen target before the run; the test then expects
  // exactly 5 of 20 accepted and 15 rejected.
  UpdateAcceptProbability();
  importer.importAll(false);
  EXPECT_EQ(AcceptedCount, 5);
  EXPECT_EQ(RejectedCount, 15);
  EXPECT_EQ(rowsOf(QStringLiteral("IMPTEST")), 5);

  // A percentage of 100 takes every record.
  TfrmRandom percent;
  percent.btCountClick();
  percent.SEPercent->setValue(100);
  // At 100 percent, percent mode is set and AcceptTarget holds the kPercentTarget marker instead
  // of a count.
  percent.OKBtnClick();
  EXPECT_TRUE(RandomByPercent);
  EXPECT_EQ(AcceptTarget, kPercentTarget);
  // Counters and target are reset so the second run is counted alone; startReading starts the file
  // over, since all 20 are expected again.
  ResetAcceptCounters();
  setTarget(QStringLiteral("ALL"));
  ASSERT_TRUE(importer.startReading());
  importer.importAll(false);
  EXPECT_EQ(AcceptedCount, 20);
  EXPECT_EQ(rowsOf(QStringLiteral("ALL")), 20);
}

// Each case damages a different kind of source at a known record. The test checks that the message
// names that record and that the rows before it stay whole.
TEST_F(ImportEngine, DamagedSourceNamesTheRecordAndKeepsTheRowsBefore) {
  struct Case {
    const char* what;
    std::function<QString()> make;
    int recordNamed;
  };
  const Case cases[] = {
      {"comma-delimited file ending inside a quoted field",
       [this] {
         // The fourth line opens a quote that is never closed, so the rest of the file is one
         // unfinished field.
         return writeSource(QStringLiteral("broken.csv"),
                            "Lee,Ann,1\r\nStone,Bob,2\r\nYoung,Cy,3\r\n\"Hart, Dee,4\r\nMoss,Ed,5\r\n");
       },
       4},
      {"dBase table with an unreadable number in its third record",
       [this] {
         const QString path = testenv::scratchDir() + QStringLiteral("/broken.dbf");
         {
           dbe::DbfFile t = dbe::DbfFile::create(path.toStdString(), {{"LAST", 'C', 20, 0}, {"FIRST", 'N', 10, 0}});
           for (int i = 1; i <= 4; ++i) {
             t.append();
             t.setValue("LAST", std::string("Name") + std::to_string(i));
             t.setValue("FIRST", int64_t(i));
             t.post();
           }
           t.close();
         }
         // Header of 32 bytes, two field descriptors and the end mark, then
         // records of 31 bytes (deleted flag, 20 + 10 characters).
         QFile f(path);
         EXPECT_TRUE(f.open(QIODevice::ReadWrite));
         // 32 + 64 + 1 + 62 + 1 + 20 = 180 bytes skips to the third record's FIRST, so the ten
         // bytes overwrite that number.
         f.seek(32 + 2 * 32 + 1 + 2 * 31 + 1 + 20);
         f.write("12x4.5..zz");
         return path;
       },
       3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMapping();
    ResetAcceptCounters();
    setTarget(QStringLiteral("BROKEN%1").arg(++n));
    int type = -1, count = -1;
    const QString path = c.make();
    ASSERT_TRUE(DetectSourceType(path, type, count));
    AssignSourceField(1, QStringLiteral("LastName"));
    // The CSV's second column goes to FirstName, and the table's numeric FIRST goes to Num1.
    AssignSourceField(2, type == kDBaseTable ? QStringLiteral("Num1") : QStringLiteral("FirstName"));
    RecordImporter importer(*contact, settings);
    // Probability 1 accepts each readable record, so the counts equal the records before the
    // damage.
    RandomByPercent = true;
    AcceptProbability = 1.0;
    ASSERT_TRUE(importer.startReading());
    ui::testing::clearShownBoxes();
    // OK for the single box the damage raises.
    ui::testing::setNextAnswer(ui::IdOk);
    importer.importAll(false);
    EXPECT_TRUE(importer.stopped());
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    const QString message = ui::testing::shownBoxes().first().text;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Reading the source file %1 stopped at record %2: ").arg(path).arg(c.recordNamed)))
        << message.toStdString();
    // Every row before the damage is there, and whole.
    EXPECT_EQ(AcceptedCount, c.recordNamed - 1);
    EXPECT_EQ(rowsOf(TargetDB), c.recordNamed - 1);
    for (contact->first(); !contact->eof(); contact->next()) {
      if (text("DB") != TargetDB) continue;
      // No company is mapped, so Recno begins with the upper-cased last name, of which up to eight
      // letters are compared.
      EXPECT_TRUE(text("Recno").startsWith(text("LastName").toUpper().left(8)));
      EXPECT_FALSE(text("LastName").isEmpty());
      EXPECT_FALSE(text("MailAddr").isEmpty());
    }
    // Closes this case's source before the next case writes its own.
    CloseImportFiles();
  }
}

TEST_F(ImportEngine, LowDiskSpaceStopsTheImport) {
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("three.csv"), "Lee,a,b\r\nStone,a,b\r\nYoung,a,b\r\n"), type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  QString asked;
  // The stub keeps the path it was asked about and reports 9,999 free bytes, under the 10k the
  // message names.
  SetFreeBytesQueryForTesting([&](const QString& path) {
    asked = path;
    return 9999.0;
  });
  RecordImporter importer(*contact, settings);
  RandomByPercent = true;
  ASSERT_TRUE(importer.startReading());
  ui::testing::setNextAnswer(ui::IdOk);
  importer.importAll(false);
  EXPECT_TRUE(importer.stopped());
  // The free space checked is the data folder's, compared after resolving links.
  EXPECT_EQ(QDir(asked).canonicalPath(), QDir(folder).canonicalPath());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text,
            QStringLiteral("Disk space less then 10k. No more records will be imported."));
  EXPECT_EQ(ui::testing::shownBoxes().first().icon, ui::Icon::Information);
  // The test expects one row posted before the import stops.
  EXPECT_EQ(rowsOf(QStringLiteral("IMPTEST")), 1);
}

TEST_F(ImportEngine, APostThatKeepsFailingIsReportedAfterBoundedRetries) {
  ResetMapping();
  AssignSourceField(1, QStringLiteral("LastName"));
  SourceType = kCommaDelimited;
  SourceFieldCount = 1;
  CurrentLine = QStringLiteral("Lee");
  int attempts = 0;
  // Every post throws a key violation, so each retry fails the same way.
  contact->beforePost = [&](dbe::Cursor&) {
    ++attempts;
    throw dbe::KeyViolation("Key violation.", "CONTACT.DB");
  };
  RecordImporter importer(*contact, settings);
  ui::testing::setNextAnswer(ui::IdOk);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(importer.importonerecord(), RecordImporter::Outcome::Failed);
  // The test allows the retries five seconds in all.
  EXPECT_LT(timer.elapsed(), 5000);
  contact->beforePost = nullptr;
  // Retries stop at kMaxPostAttempts.
  EXPECT_EQ(attempts, RecordImporter::kMaxPostAttempts);
  EXPECT_TRUE(importer.stopped());
  // A refused row is not counted as accepted.
  EXPECT_EQ(AcceptedCount, 0);
  EXPECT_EQ(rowsOf(QStringLiteral("IMPTEST")), 0);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().first().text.contains(QStringLiteral("Key violation.")));
}

// The refusal of a post counts attempts only when the post was tried again:
// a failure that is not retried (a full disk) says its reason alone.
TEST_F(ImportEngine, ARefusedPostNamesItsAttemptsOnlyWhenItRetried) {
  struct Case {
    const char* what;
    std::function<void(int attempt)> fail;   // throws at the attempt'th post
    int attempts;
    QString expected;
  };
  const QString tail = QStringLiteral("\n\nNo more records will be imported.");
  const QString refused = QStringLiteral("The contact of record 1 could not be added to the contact table");
  // A full disk is not retried, so its case expects one attempt and a message without an attempt
  // count.
  const auto diskFull = [](int) { throw dbe::DiskFull("The disk holding CONTACT.DB is full", "CONTACT.DB"); };
  const Case cases[] = {
      {"a full disk at the first post", diskFull, 1,
       refused + QStringLiteral(": The disk holding CONTACT.DB is full") + tail},
      {"a busy table, then a full disk",
       [&diskFull](int attempt) {
         // A busy table is retried, so the disk failure comes at attempt 2, and the message says
         // after 2 attempts.
         if (attempt == 1) throw dbe::TableBusy("CONTACT.DB is busy.", "CONTACT.DB");
         diskFull(attempt);
       },
       2, refused + QStringLiteral(" after 2 attempts: The disk holding CONTACT.DB is full") + tail},
      {"a key taken at every attempt", [](int) { throw dbe::KeyViolation("Key violation.", "CONTACT.DB"); },
       RecordImporter::kMaxPostAttempts,
       refused + QStringLiteral(" after %1 attempts: Key violation.").arg(RecordImporter::kMaxPostAttempts) + tail},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMapping();
    ResetAcceptCounters();
    setTarget(QStringLiteral("REFUSED%1").arg(++n));
    int type = -1, count = -1;
    ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("one%1.csv").arg(n), "Lee,Ann\r\n"), type, count));
    AssignSourceField(1, QStringLiteral("LastName"));
    int attempts = 0;
    // Posts of this case are numbered from 1 and passed to its failure function.
    contact->beforePost = [&](dbe::Cursor&) { c.fail(++attempts); };
    RecordImporter importer(*contact, settings);
    RandomByPercent = true;
    ASSERT_TRUE(importer.startReading());
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    importer.importAll(false);
    contact->beforePost = nullptr;
    EXPECT_TRUE(importer.stopped());
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(rowsOf(TargetDB), 0);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes().first().text, c.expected);
    CloseImportFiles();
  }
}

TEST_F(ImportEngine, RowsOfTheSameNamesGetKeysOfTheirOwnWithoutRetrying) {
  QByteArray lines;
  // Three hundred identical names all get the LEE prefix, so only the date and time parts can keep
  // their keys apart.
  for (int i = 0; i < 300; ++i) lines += "Lee,Ann,Boston\r\n";
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("lees.csv"), lines), type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("FirstName"));
  QStringList tried;
  // Records each key offered to post, including the refused one.
  contact->beforePost = [&](dbe::Cursor& c) {
    tried << QString::fromStdString(c.fieldByName("Recno").asString());
    // As if another program had just taken the first key.
    if (tried.size() == 1) throw dbe::KeyViolation("Key violation.", "CONTACT.DB");
  };
  RecordImporter importer(*contact, settings);
  RandomByPercent = true;
  ASSERT_TRUE(importer.startReading());
  importer.importAll(false);
  contact->beforePost = nullptr;
  EXPECT_FALSE(importer.stopped());
  EXPECT_EQ(AcceptedCount, 300);
  // The refused key is tried again with a new one; after that every row is
  // posted at its first attempt (a key met on the table would show as a
  // second attempt of the same row).
  ASSERT_EQ(tried.size(), 301);
  EXPECT_NE(tried[1], tried[0]);
  // The 300 keys posted are all distinct.
  EXPECT_EQ(QSet<QString>(tried.begin() + 1, tried.end()).size(), 300);
  // A key is 16 characters: LEE, six date digits and seven time digits.
  for (const QString& key : tried) EXPECT_TRUE(key.startsWith(QStringLiteral("LEE")) && key.size() == 16) << key.toStdString();
}

namespace {

// The values of one field of a logical database's rows, in key order.
QStringList fieldOfRows(dbe::Cursor& c, const QString& logicalDb, const char* field) {
  // Rows come in the cursor's key order, so callers sort before comparing.
  QStringList out;
  for (c.first(); !c.eof(); c.next())
    if (QString::fromStdString(c.fieldByName("DB").asString()) == logicalDb)
      out << QString::fromStdString(c.fieldByName(field).asString());
  return out;
}

}  // namespace

TEST_F(ImportEngine, TextSourcesKeepEveryFieldInItsPlaceAndReadEachLineInItsOwnEncoding) {
  // One field per line: a line of 4,500 characters is one field.
  ResetMapping();
  setTarget(QStringLiteral("LINES"));
  // 4,500 characters is long for a line yet under the record limit.
  const QByteArray longCompany(4500, 'c');
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("lines.txt"), "Ames\r\nFirst Co\r\nAkron\r\nBrandt\r\n" +
                                                                            longCompany + "\r\nBerlin\r\nCole\r\nThird Co\r\nCairo\r\n"),
                               type, count));
  ASSERT_EQ(type, kOneFieldPerLine);
  // Three lines per record, set by hand after detection as the window's Next Record would set it.
  SourceFieldCount = 3;
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("Company"));
  AssignSourceField(3, QStringLiteral("City"));
  {
    RecordImporter importer(*contact, settings);
    RandomByPercent = true;
    ASSERT_TRUE(importer.startReading());
    importer.importAll(false);
    EXPECT_FALSE(importer.stopped());
  }
  EXPECT_EQ(AcceptedCount, 3);
  QStringList last = fieldOfRows(*contact, QStringLiteral("LINES"), "LastName");
  QStringList city = fieldOfRows(*contact, QStringLiteral("LINES"), "City");
  last.sort();
  city.sort();
  // The long company line does not shift the lines after it: the last names and cities are the
  // expected three.
  EXPECT_EQ(last, (QStringList{QStringLiteral("Ames"), QStringLiteral("Brandt"), QStringLiteral("Cole")}));
  EXPECT_EQ(city, (QStringList{QStringLiteral("Akron"), QStringLiteral("Berlin"), QStringLiteral("Cairo")}));
  CloseImportFiles();

  // One byte that is not UTF-8 changes only its own record.
  ResetMapping();
  ResetAcceptCounters();
  setTarget(QStringLiteral("ENCODE"));
  QByteArray csv;
  // Fifty valid UTF-8 lines come first, then three lines that are not UTF-8.
  for (int i = 0; i < 50; ++i) csv += "M\xC3\xBCller,Anna,Bonn\r\n";
  csv += "Gr\xFC\xDF,Bert,Wien\r\n";        // Latin-1
  csv += "\xED\xA0\x80x,Cy,Oslo\r\n";       // a surrogate: not UTF-8
  csv += "\x93Q\x94,Di,Rome\r\n";           // Windows-1252 quotes
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("names.csv"), csv), type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("FirstName"));
  {
    RecordImporter importer(*contact, settings);
    RandomByPercent = true;
    ASSERT_TRUE(importer.startReading());
    importer.importAll(false);
  }
  const QStringList names = fieldOfRows(*contact, QStringLiteral("ENCODE"), "LastName");
  // All 53 lines become rows. The UTF-8 names are kept as they are, and each of the other three is
  // read in the encoding its expected string shows.
  ASSERT_EQ(names.size(), 53);
  EXPECT_EQ(names.count(QString::fromUtf8("M\xC3\xBCller")), 50);
  EXPECT_TRUE(names.contains(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F")));
  EXPECT_TRUE(names.contains(QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC" "x")));
  EXPECT_TRUE(names.contains(QString::fromUtf8("\xE2\x80\x9CQ\xE2\x80\x9D")));
  CloseImportFiles();
}

TEST_F(ImportEngine, AnOverlongRecordIsCalledWhatItIs) {
  ResetMapping();
  setTarget(QStringLiteral("LONG"));
  int type = -1, count = -1;
  const QString path = writeSource(QStringLiteral("long.csv"),
                                   "Lee,Ann,Boston\r\nMoss,Ed," + QByteArray(kMaxRecordChars + 10, 'x') + "\r\nYoung,Cy,Oslo\r\n");
  ASSERT_TRUE(DetectSourceType(path, type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  RecordImporter importer(*contact, settings);
  RandomByPercent = true;
  ASSERT_TRUE(importer.startReading());
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  importer.importAll(false);
  EXPECT_TRUE(importer.stopped());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString message = ui::testing::shownBoxes().first().text;
  EXPECT_TRUE(message.contains(QStringLiteral("stopped at record 2: the record is longer than 1048576 characters.")))
      << message.toStdString();
  // Record 1 is posted before the stop; record 3 is not imported.
  EXPECT_EQ(rowsOf(QStringLiteral("LONG")), 1);
}

TEST_F(ImportEngine, AnImportMeetingALongReaderSavesEveryRowOrSaysWhichItCouldNot) {
  struct Case {
    int readerMs, commitWaitMs;
    bool gaveUp;
  };
  QByteArray lines;
  for (int i = 0; i < 1500; ++i) lines += "Name" + QByteArray::number(i) + ",Ann,Boston\r\n";
  int n = 0;
  // In the first case the reader holds for 0.9 s against a 20 s commit wait, so all 1,500 rows go
  // in. In the second it holds until after the import against a 0.4 s wait, so the import gives
  // up.
  for (const Case c : {Case{900, 20000, false}, Case{0, 400, true}}) {
    SCOPED_TRACE(c.gaveUp ? "reader outlasts the wait" : "reader ends first");
    ResetMapping();
    ResetAcceptCounters();
    setTarget(QStringLiteral("READER%1").arg(++n));
    int type = -1, count = -1;
    ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("many.csv"), lines), type, count));
    AssignSourceField(1, QStringLiteral("LastName"));
    // Another program (the sqlite3 shell) reading the contact table.
    const QString ready = testenv::scratchDir() + QStringLiteral("/reader-ready%1").arg(n);
    // The reader that outlasts the wait holds on until the import has ended, however slow the machine.
    const QString gate = testenv::scratchDir() + QStringLiteral("/reader-gate%1").arg(n);
    // While the gate file exists the reader keeps holding; removing it after importAll lets the
    // reader commit.
    if (c.gaveUp) QFile(gate).open(QIODevice::WriteOnly);
    const std::string hold = c.gaveUp ? "\n.shell while [ -e " + gate.toStdString() + " ]; do sleep 0.05; done"
                                      : "\n.shell sleep " + QString::number(c.readerMs / 1000.0).toStdString();
    // The sqlite3 script opens a read transaction on table data and signals through the ready
    // file. It then holds and commits.
    const std::string script = "BEGIN;\nSELECT count(*) FROM data;\n.shell touch " + ready.toStdString() + hold +
                               "\nCOMMIT;\n";
    const std::string scriptPath = (testenv::scratchDir() + QStringLiteral("/reader%1.sql").arg(n)).toStdString();
    { std::ofstream(scriptPath) << script; }
    const std::string table = (folder + QStringLiteral("/CONTACT.DB")).toStdString();
    // The child reads the script on stdin, sends its output to /dev/null and runs sqlite3; 127 is
    // its exit status if exec fails.
    const pid_t reader = ::fork();
    if (reader == 0) {
      const int in = ::open(scriptPath.c_str(), O_RDONLY);
      const int out = ::open("/dev/null", O_WRONLY);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::execlp("sqlite3", "sqlite3", table.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(reader, 0);
    // Waits up to about five seconds (5000 × 1 ms) for the reader to hold its transaction before
    // the import starts.
    for (int i = 0; i < 5000 && !QFile::exists(ready); ++i) ::usleep(1000);
    ASSERT_TRUE(QFile::exists(ready));
    // A short busy timeout and the case's commit wait apply to this import only.
    dbe::Session::instance().setBusyTimeout(200);
    dbe::Session::instance().setCommitWait(c.commitWaitMs);
    RecordImporter importer(*contact, settings);
    RandomByPercent = true;
    ASSERT_TRUE(importer.startReading());
    ui::testing::clearShownBoxes();
    if (c.gaveUp) ui::testing::setNextAnswer(ui::IdOk);
    importer.importAll(false);
    QFile::remove(gate);
    dbe::Session::instance().setBusyTimeout(5000);
    // Both session waits go back to 5 s and 120 s before the checks.
    dbe::Session::instance().setCommitWait(120000);
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_EQ(importer.stopped(), c.gaveUp);
    // The accepted count is what the table holds.
    EXPECT_EQ(rowsOf(TargetDB), AcceptedCount);
    if (c.gaveUp) {
      EXPECT_LT(AcceptedCount, 1500);
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      // The message says which records were not imported.
      EXPECT_TRUE(ui::testing::shownBoxes().first().text.contains(QStringLiteral("were not imported")))
          << ui::testing::shownBoxes().first().text.toStdString();
    } else {
      EXPECT_EQ(AcceptedCount, 1500);
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    }
    CloseImportFiles();
  }
}

// Rows of one name take consecutive keys running ahead of the clock; the
// next run of the same file starts after them instead of failing on them.
TEST_F(ImportEngine, TheSameFileImportedThreeTimesInARowGivesThreeTimesItsRows) {
  // A fixed clock at 10:00 makes each run start from the same key: 10/24 of a day is 0.416666…,
  // which gives tick 4166667.
  common::SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(10, 0)); });
  QByteArray lines;
  for (int i = 0; i < 500; ++i) lines += "Lee,Ann,Boston\r\n";
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("lees.csv"), lines), type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("FirstName"));
  RandomByPercent = true;
  QStringList tried;
  // Records every key offered, whether refused or posted.
  contact->beforePost = [&](dbe::Cursor& c) { tried << QString::fromStdString(c.fieldByName("Recno").asString()); };
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    ResetAcceptCounters();
    RecordImporter importer(*contact, settings);
    ASSERT_TRUE(importer.startReading());
    importer.importAll(false);
    EXPECT_FALSE(importer.stopped());
    EXPECT_EQ(AcceptedCount, 500);
    EXPECT_EQ(rowsOf(QStringLiteral("IMPTEST")), 500 * run);
  }
  contact->beforePost = nullptr;
  // The first row of a later run tries the clock's key, is refused, and is
  // posted at once after the last key of the run before: the keys run on.
  ASSERT_EQ(tried.size(), 1502);
  // Index 500 is the first key run 2 offers, the clock's own, refused because run 1 took it; index
  // 1001 is the same for run 3.
  EXPECT_EQ(tried[500], QStringLiteral("LEE2405064166667"));
  EXPECT_EQ(tried[1001], QStringLiteral("LEE2405064166667"));
  // 1001 is removed before 500 so that the earlier index does not shift.
  tried.removeAt(1001);
  tried.removeAt(500);
  // The 1,500 posted keys are consecutive ticks from 4166667.
  for (int i = 0; i < tried.size(); ++i)
    ASSERT_EQ(tried[i], QStringLiteral("LEE240506%1").arg(4166667 + i, 7, 10, QLatin1Char('0')));
  // No operation record stays pending in the data folder after the runs.
  EXPECT_TRUE(oprecord::pending(folder).isEmpty());
  common::SetClock(nullptr);
}

// An import killed midway: the next start of the import program says how
// many records of which file went in.
TEST_F(ImportEngine, AKilledImportIsReportedAtTheNextStart) {
  // The child process finds the data folder and the source through these variables.
  QProcessEnvironment env;
  env.insert(QStringLiteral("OB_DATA"), folder);
  env.insert(QStringLiteral("OB_SOURCE"), testenv::scratchDir() + QStringLiteral("/many.csv"));
  {
    QByteArray lines;
    for (int i = 0; i < 3000; ++i) lines += "Name" + QByteArray::number(i) + ",Ann,Boston\r\n";
    writeSource(QStringLiteral("many.csv"), lines);
  }
  // Runs the disabled case below as another process with env, killed at its 1200th import.record
  // point.
  ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("ImportCrash.DISABLED_ImportKilledAtRecord1200"), env,
                                       "import.record", 1200));
  // refresh lets this cursor see the rows that the killed process wrote.
  contact->refresh();
  const int rows = rowsOf(QStringLiteral("IMPTEST"));
  ui::testing::setNextAnswer(ui::IdOk);
  // The number it reports must equal the rows found in the table.
  FinishInterruptedImports();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(
      QStringLiteral("The import of %1 into database IMPTEST was interrupted. %2 of its records went in")
          .arg(env.value(QStringLiteral("OB_SOURCE")))
          .arg(rows)))
      << ui::testing::shownBoxes()[0].text.toStdString();
  // Once reported, the interrupted import leaves no pending operation record.
  EXPECT_TRUE(oprecord::pending(folder).isEmpty());
}

// The import program killed by the test above.
TEST(ImportCrash, DISABLED_ImportKilledAtRecord1200) {
  // The DISABLED_ prefix keeps gtest from running this case unless asked, and OB_DATA is set only
  // by the test above.
  const QString folder = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(folder.isEmpty());
  auto& session = dbe::Session::instance();
  session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  session.addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
  // Opens the folder directly, without the OMBRX alias.
  dbe::Database& db = session.databaseAt(folder.toStdString());
  auto contact = db.table("CONTACT.DB");
  contact->open();
  auto settingsTable = db.table("SETTINGS.DB");
  settingsTable->open();
  settingsTable->first();
  ResetMapping();
  ResetAcceptCounters();
  TargetDB = QStringLiteral("IMPTEST");
  RandomByPercent = true;
  AcceptProbability = 1.0;
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(qEnvironmentVariable("OB_SOURCE"), type, count));
  AssignSourceField(1, QStringLiteral("LastName"));
  AssignSourceField(2, QStringLiteral("FirstName"));
  RecordImporter importer(*contact, ReadImportSettings(*settingsTable));
  ASSERT_TRUE(importer.startReading());
  // The parent kills this process during importAll; left alone it would import all 3,000 lines.
  importer.importAll(false);
}
