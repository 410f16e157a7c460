// The field mapping and its import specification (.IMP) file.
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "import/Common.h"
#include "import/Diskspc.h"
#include "import/Impgen.h"
#include "platform/dbe/Alias.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace obimport;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file fails the
// count checks below with 0 instead of stopping the test.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads a contact field's use mark: ContactFieldPosition turns the field name into an index, and
// FieldUseMarks is read at that index.
int markOf(const char* field) { return FieldUseMarks[ContactFieldPosition(QLatin1String(field), true)]; }

}  // namespace

// The word the import program uses for its .IMP files in its messages.
const QString kSpecKind = QStringLiteral("specification file");

TEST(ImportMapping, SavedAndLoadedGivesTheSameMapping) {
  ResetMapping();
  // After a reset, entry 0 of DateCodes holds 20 and every other entry holds -1; the rest of the
  // test relies on starting from this state.
  EXPECT_EQ(DateCodes[0], 20);
  EXPECT_TRUE(std::all_of(DateCodes.begin() + 1, DateCodes.end(), [](int c) { return c == -1; }));

  // The source type is set before saving because the saved file carries it on its first line: the
  // bytes checked below begin with "1" for this comma-delimited mapping.
  SourceType = kCommaDelimited;
  AssignSourceField(1, QStringLiteral("x3lastfirst"));
  AssignSourceField(2, QStringLiteral("company"));  // spelt as the table spells it
  AssignSourceField(3, QStringLiteral("x5citystatezip"));
  // Slots 4, 6 and 8 stay unassigned. Each one is still written as an empty line, which is why the
  // saved bytes show a blank line between x5citystatezip and Date1.
  AssignSourceField(5, QStringLiteral("Date1"));
  AssignSourceField(7, QStringLiteral("Memo"));
  AssignSourceField(9, QStringLiteral("x8addr1&2"));
  // DateCodes[5] gives the date code for source field 5, which holds Date1. Entry 0 is moved off
  // its reset value of 20 so that the reload has to restore it and cannot just leave the reset
  // value in place.
  DateCodes[5] = 4;
  DateCodes[0] = 30;
  // The slot holds the spelling from the field table, "Company", even though the assignment passed
  // "company".
  EXPECT_EQ(ImportMapping[2], QStringLiteral("Company"));
  // LastName is never assigned directly, yet it reaches 2 through the x3lastfirst assignment
  // alone. A field assigned directly, such as Company, reaches 1.
  EXPECT_EQ(markOf("LastName"), 2);
  EXPECT_EQ(markOf("Company"), 1);
  // Each pseudo-field assignment sets the flag whose index is the digit after the x in its name:
  // 3, 5 and 8.
  EXPECT_TRUE(PseudoFieldFlags[3] && PseudoFieldFlags[5] && PseudoFieldFlags[8]);

  // A path longer than 80 characters is kept whole.
  const QString folder = testenv::scratchDir() + QStringLiteral("/specifications kept in a folder with a long name");
  QDir().mkpath(folder);
  SpecFilePath = folder + QStringLiteral("/customers from the trade show of last spring.IMP");
  // Guards the premise: unless the path really is longer than 80 characters, the save would not
  // exercise the long-path case.
  ASSERT_GT(SpecFilePath.size(), 80);
  ASSERT_TRUE(SaveImpSpec());
  const QByteArray bytes = readFile(SpecFilePath);
  // Checking both counts at 422 proves that every line end is CRLF and that no bare LF was
  // written.
  EXPECT_EQ(bytes.count("\r\n"), 422);
  EXPECT_EQ(bytes.count('\n'), 422);
  EXPECT_TRUE(bytes.startsWith("1\r\nx3lastfirst\r\nCompany\r\nx5citystatezip\r\n\r\nDate1\r\n"));

  // Copies are taken before the reset so they can be compared after the reload.
  const auto mapping = ImportMapping;
  const auto codes = DateCodes;
  ResetMapping();
  // Both values are set to differ from what was saved. LoadImpSpec must therefore restore the type
  // from the file and recompute the field count.
  SourceType = kOneFieldPerLine;
  SourceFieldCount = 0;
  ASSERT_TRUE(LoadImpSpec(SpecFilePath));
  EXPECT_TRUE(SpecLoaded);
  EXPECT_EQ(SourceType, kCommaDelimited);
  EXPECT_EQ(ImportMapping, mapping);
  EXPECT_EQ(DateCodes, codes);
  // The count comes out as 9 because that is the highest slot with a field assigned (x8addr1&2 in
  // slot 9), even though slots 4, 6 and 8 are empty.
  EXPECT_EQ(SourceFieldCount, 9);
  EXPECT_EQ(markOf("Company"), 1);
  EXPECT_EQ(markOf("Date1"), 1);
  EXPECT_EQ(markOf("Memo"), 1);
  EXPECT_EQ(markOf("City"), 0);  // filled by a pseudo-field, marked only by the assignment

  // Without a chosen file the mapping goes to IMPORT.IMP in the program
  // folder, wherever the program was started from.
  const QString previous = QDir::currentPath();
  // The current folder is moved to scratch before saving, so the check below can show that the
  // default file is not written relative to it.
  QDir::setCurrent(testenv::scratchDir());
  SpecFilePath.clear();
  EXPECT_TRUE(SaveImpSpec());
  QDir::setCurrent(previous);
  EXPECT_FALSE(QFile::exists(testenv::scratchDir() + QStringLiteral("/IMPORT.IMP")));
  // The default file is found in the program folder with the same 422 CRLF line ends as the file
  // saved under the chosen name.
  EXPECT_EQ(readFile(testenv::programDir() + QStringLiteral("/IMPORT.IMP")).count("\r\n"), 422);
}

TEST(ImportMapping, UnknownFieldsAreReportedAndSkipped) {
  // A short file: the missing lines leave fields unmapped and dates uncoded.
  const QString path = testenv::scratchDir() + QStringLiteral("/old.imp");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file uses LF line ends and a first line of "0". Company is padded with blanks,
    // "Nickname" and "x9bogus" are names not in the table, "lastname" is in lower case, and after
    // two empty lines FirstName lands in slot 7.
    f.write("0\nCompany                   \nNickname\nx9bogus\nlastname\n\n\nFirstName\n");
  }
  ResetMapping();
  SourceFieldCount = 0;
  // Queues the answer for the message box the load is expected to show for the unknown names.
  ui::testing::setNextAnswer(ui::IdOk);
  ASSERT_TRUE(LoadImpSpec(path));
  // The unknown names are gathered into a single box rather than one box per name.
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString message = ui::testing::shownBoxes().first().text;
  EXPECT_TRUE(message.contains(QLatin1String("Nickname")) && message.contains(QLatin1String("x9bogus")))
      << message.toStdString();
  EXPECT_EQ(ImportMapping[1], QStringLiteral("Company"));  // 26 characters, read as its first 20
  // Slots 2 and 3 held the unknown names, so they are left empty rather than filled.
  EXPECT_TRUE(ImportMapping[2].isEmpty());
  EXPECT_TRUE(ImportMapping[3].isEmpty());
  // The lower-case "lastname" is matched against the table and stored in the table's spelling.
  EXPECT_EQ(ImportMapping[4], QStringLiteral("LastName"));
  EXPECT_EQ(ImportMapping[7], QStringLiteral("FirstName"));
  // The count is 7 because FirstName on the last line is in slot 7; the empty lines in slots 5 and
  // 6 do not lower it.
  EXPECT_EQ(SourceFieldCount, 7);
  // The file has no date-code lines, so the values from ResetMapping stay: 20 in entry 0 and -1
  // for slot 7.
  EXPECT_EQ(DateCodes[0], 20);
  EXPECT_EQ(DateCodes[7], -1);
  EXPECT_EQ(markOf("FirstName"), 1);

  // A file that is not a specification leaves the mapping as it was.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("PK\x03\x04 not a specification\n");
  }
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // The load is refused, and the Company in slot 1 from the previous load is still there.
  EXPECT_FALSE(LoadImpSpec(path));
  EXPECT_EQ(ImportMapping[1], QStringLiteral("Company"));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().first().text.contains(path));

  // A missing file says so.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // A path that does not exist fails, and the message is built from kSpecKind and the full path,
  // exactly as asserted.
  EXPECT_FALSE(LoadImpSpec(path + QStringLiteral(".gone")));
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text,
            QStringLiteral("unable to reset the ") + kSpecKind + QStringLiteral(" called ") + path + QStringLiteral(".gone"));
}

TEST(ImportMapping, LowDiskSpaceKeepsTheFileUnwritten) {
  const QString data = testenv::scratchDir() + QStringLiteral("/data");
  QDir().mkpath(data);
  // Registers the program's alias so that it points at the data folder; the free-space check asks
  // about that folder.
  dbe::AliasRegistry::add(globals::kAlias, "PARADOX", data.toStdString());
  QString asked;
  // Swaps in a fake free-space query that records the folder it was asked about and reports 9999
  // bytes. The expectations below show that this is too little for the save to go ahead.
  SetFreeBytesQueryForTesting([&](const QString& path) {
    asked = path;
    return 9999.0;
  });
  ResetMapping();
  SpecFilePath = testenv::scratchDir() + QStringLiteral("/low.IMP");
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(SaveImpSpec());
  // Passing an empty function puts the real query back, so later tests see true disk figures.
  SetFreeBytesQueryForTesting({});
  // The space is checked on the alias's data folder, not on the folder of the specification file.
  EXPECT_EQ(asked, data);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text, QStringLiteral("Disk space less then 5k. IMP file will not be saved."));
  EXPECT_FALSE(QFile::exists(SpecFilePath));

  // The real query: the volume of the data folder has room.
  EXPECT_GT(FreeBytesOnDrive(data), 10000.0);
  double free = 0, total = 0;
  // GetDiskSpace fills both figures through its reference parameters. Total can never be less than
  // free.
  EXPECT_TRUE(GetDiskSpace(data, free, total));
  EXPECT_GE(total, free);
}

TEST(ImportCommon, AliasFolderAndAddressTags) {
  // An alias path containing a blank comes back unchanged.
  dbe::AliasRegistry::add("OMBRX", "PARADOX", "/srv/ombrex data");
  EXPECT_EQ(common::AliasPathOrError(QStringLiteral("OMBRX")), QStringLiteral("/srv/ombrex data"));
  dbe::AliasRegistry::add("EMPTYPATH", "PARADOX", "");
  // An alias that exists but has an empty path gives an empty string and shows no box, as the next
  // line confirms. This differs from an unknown alias, which shows an error.
  EXPECT_EQ(common::AliasPathOrError(QStringLiteral("EMPTYPATH")), QString());
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  ui::testing::setNextAnswer(ui::IdOk);
  // An unknown alias also gives an empty string, but shows exactly one box with the fixed wording
  // checked below.
  EXPECT_EQ(common::AliasPathOrError(QStringLiteral("NoSuchAlias")), QString());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().first().text,
            QStringLiteral("Could not locate the table engine's alias \"NoSuchAlias\". \n\nStart ombrx once: its first start sets up the alias and the data folder."));

  ImportAddressValues v;
  v.salut = QStringLiteral("Dr.");
  v.name = QStringLiteral("Ann Lee");
  v.honor = QStringLiteral("PhD");
  v.company = QStringLiteral("<dear> & Sons");  // a value is not searched for tags again
  v.dear = QStringLiteral("Ann");
  v.salutFlag = v.honorFlag = true;
  v.cityLabel = QStringLiteral("Town");
  v.stateLabel = QStringLiteral("State");
  v.zipLabel = QStringLiteral("Postal Code");
  v.countryLabel = QStringLiteral("Country");
  v.city = QStringLiteral("Leeds");
  SetImportAddressTags(v);
  // Worked trace: <NAME> becomes "Dr. Ann Lee PhD" because both flags are set. <Company> is
  // matched regardless of case. <town> matches cityLabel and gives Leeds. <postal code> matches
  // zipLabel, but no zip value is set, so only a trailing blank is left.
  EXPECT_EQ(ReplaceImportAddressTags(QStringLiteral("<NAME> of <Company>, <town> <postal code>")),
            QStringLiteral("Dr. Ann Lee PhD of <dear> & Sons, Leeds "));
  v.salut.clear();
  SetImportAddressTags(v);
  // With the salutation cleared, the name starts at "Ann" with no leading blank.
  EXPECT_EQ(ReplaceImportAddressTags(QStringLiteral("<name>")), QStringLiteral("Ann Lee PhD"));
  // The output is capped: 250 characters in give 200 out.
  EXPECT_EQ(ReplaceImportAddressTags(QString(250, QLatin1Char('x'))).size(), 200);
  // Lines that come out blank are dropped; a template of such lines gives nothing.
  EXPECT_TRUE(FillAddressMemo({QStringLiteral("<address1>"), QStringLiteral("  <address2>")}, &ReplaceImportAddressTags,
                              false)
                  .isEmpty());
  ui::testing::setNextAnswer(ui::IdOk);
  // Code 6 gives an empty string plus an error box that names the code.
  EXPECT_EQ(format2field(6), QString());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("ERROR! in format2field, f = 6"));
}
