// The area-code and internet-suffix windows and their lists, and the full
// ZIP tables delivered in data/.
#include "DataFolder.h"
#include "Tables.h"
#include "TestEnv.h"
#include "comms/RefLists.h"
#include "comms/areacode.h"
#include "core/DataFolder.h"
#include "core/Tables.h"
#include "platform/ui/TTablist.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Each list line holds its fields separated by tabs.
QStringList columns(const QString& line) { return line.split(QLatin1Char('\t')); }

}  // namespace

// Each area-code line has four fields: code, zone, state and description.
TEST(AreaCodes, TheListHoldsEveryCodeOnceInOrderWithItsZoneAndState) {
  const QStringList lines = reflists::areaCodeLines();
  ASSERT_EQ(lines.size(), 276);
  std::map<QString, int> perZone, perState;
  QString previous;
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    const QStringList c = columns(line);
    ASSERT_EQ(c.size(), 4);
    // Codes must rise strictly, which also rules out a code appearing twice.
    EXPECT_GT(c[0], previous);
    previous = c[0];
    ++perZone[c[1]];
    const QString state = c[2];
    // CAN, "--" and US are counted on their own, and every other value is counted as a state; the
    // four counts and the seven zone counts each add up to the 276 lines.
    ++perState[state == QStringLiteral("CAN") || state == QStringLiteral("--") || state == QStringLiteral("US")
                   ? state
                   : QStringLiteral("state")];
    // Both "--" and "US" pass as two-character values, so only CAN is allowed to be longer.
    EXPECT_EQ(state.size() == 2 || state == QStringLiteral("CAN"), true);
    EXPECT_FALSE(c[3].isEmpty());
    EXPECT_LE(c[3].size(), 81);
  }
  const std::map<QString, int> zones{{"EASTERN", 135}, {"CENTRAL", 72}, {"MOUNTAIN", 16}, {"PACIFIC", 48},
                                     {"ATLANTIC", 3},  {"ALASKA", 1},   {"HAWAIIP-2", 1}};
  EXPECT_EQ(perZone, zones);
  const std::map<QString, int> states{{"CAN", 19}, {"--", 21}, {"US", 1}, {"state", 235}};
  EXPECT_EQ(perState, states);

  // These sample lines are matched whole, tabs included.
  for (const char* given : {"201\tEASTERN\tNJ\tN New Jersey: Jersey City, Hackensack (see 973)",
                            "204\tCENTRAL\tCAN\tManitoba", "224\tCENTRAL\tIL\tNorthern NE Illinois: (overlay with 847)",
                            "242\tEASTERN\t--\tBahamas", "506\tATLANTIC\tCAN\tNew Brunswick",
                            "710\tEASTERN\tUS\tUS Government", "808\tHAWAIIP-2\tHI\tHawaii",
                            "809\tEASTERN\t--\tBermuda, Puerto Rico, Virgin Islands, Caribbean (see 441)",
                            "867\tPACIFIC\t--\tCanada: Yukon and Northwest Territories (split from 403/819)",
                            "907\tALASKA\tAK\tAlaska",
                            "978\tEASTERN\tMA\tCentral Mass. (split, 978 is northern half of 508)"}) {
    EXPECT_TRUE(lines.contains(QString::fromUtf8(given))) << given;
  }
}

// findLineStarting returns a line index, or -1 when nothing matches. "2" and "20" both give 202
// even though 201 also starts with them; only the full "201" reaches 201.
TEST(AreaCodes, SearchFindsTheFirstLineAfterTheFirst) {
  const QStringList lines = reflists::areaCodeLines();
  const struct {
    const char* typed;
    const char* code;   // nullptr: nothing found
  } cases[] = {{"2", "202"}, {"20", "202"}, {"201", "201"}, {"999", nullptr}, {"r", nullptr}, {"90", "901"}};
  for (const auto& c : cases) {
    const int row = reflists::findLineStarting(lines, QString::fromLatin1(c.typed));
    if (!c.code) {
      EXPECT_EQ(row, -1) << c.typed;
    } else {
      ASSERT_GE(row, 0) << c.typed;
      EXPECT_EQ(columns(lines[row])[0], QString::fromLatin1(c.code)) << c.typed;
    }
  }
  // Case does not matter.
  EXPECT_EQ(reflists::findLineStarting({"x", "Abc", "abd"}, QStringLiteral("AB")), 1);
}

// The search box takes at most three characters, the length of an area code.
TEST(AreaCodes, TypingSearchesAndALetterInTheListMovesToTheSearchBox) {
  TfrmAreaCode w;
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Area Code Lookup for the US, Canada and Carribean"));
  ASSERT_EQ(w.lb->count(), 276);
  EXPECT_EQ(w.lb->TabWidth(), 25);
  EXPECT_EQ(w.Edit1->maxLength(), 3);

  QTest::keyClicks(w.Edit1, QStringLiteral("20"));
  ASSERT_NE(w.lb->currentItem(), nullptr);
  EXPECT_TRUE(w.lb->currentItem()->text().startsWith(QStringLiteral("202\t")));
  QTest::keyClick(w.Edit1, Qt::Key_1);
  EXPECT_TRUE(w.lb->currentItem()->text().startsWith(QStringLiteral("201\t")));
  // Text that matches no line leaves the list with no current item and nothing selected.
  w.Edit1->setText(QStringLiteral("999"));
  EXPECT_EQ(w.lb->currentItem(), nullptr);
  EXPECT_TRUE(w.lb->selectedItems().isEmpty());

  // A letter typed while the list has focus goes into the search box, with the cursor after it.
  // Since no code starts with "r", the list's selection is cleared.
  w.lb->setCurrentRow(10);
  w.lb->setFocus();
  QTest::keyClick(w.lb, Qt::Key_R);
  EXPECT_EQ(w.Edit1->text(), QStringLiteral("r"));
  EXPECT_EQ(w.Edit1->cursorPosition(), 1);
  EXPECT_TRUE(w.lb->selectedItems().isEmpty());
  w.close();
}

// The first 243 lines, indexes 0 to 242, are two-letter country codes in ascending order, from AD
// to ZW. They include former codes such as CS and SU.
TEST(InternetSuffixes, CountriesInOrderThenTheGenericSuffixes) {
  const QStringList lines = reflists::suffixLines();
  ASSERT_EQ(lines.size(), 252);
  EXPECT_EQ(lines.first(), QStringLiteral("AD\tAndorra"));
  EXPECT_EQ(lines[242], QStringLiteral("ZW\tZimbabwe"));
  for (int i = 1; i < 243; ++i) {
    EXPECT_EQ(columns(lines[i])[0].size(), 2) << lines[i].toStdString();
    EXPECT_LT(columns(lines[i - 1])[0], columns(lines[i])[0]);
    EXPECT_FALSE(columns(lines[i])[1].isEmpty());
  }
  for (const char* given : {"CS\tCzechoslovakia (former)", "FX\tFrance, Metropolitan", "GB\tGreat Britain (UK)",
                            "UK\tUnited Kingdom", "NT\tNeutral Zone", "SU\tUSSR (former)",
                            "UM\tUS Minor Outlying Islands", "VA\tVatican City State (Holy See)", "ZR\tZaire"}) {
    EXPECT_TRUE(lines.contains(QString::fromUtf8(given))) << given;
  }
  // The nine generic suffixes follow in this fixed order, which is not alphabetical: ARPA and NATO
  // come last.
  const QStringList generic{"COM\tUS Commercial",     "EDU\tUS Educational", "GOV\tUS Government",
                            "INT\tInternational",     "MIL\tUS Military",    "NET\tNetwork",
                            "ORG\tNon-Profit Organization", "ARPA\tOld style Arpanet", "NATO\tNato field"};
  EXPECT_EQ(lines.mid(243), generic);

  TfrmInternet w;
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Internet WWW Country Suffixes"));
  // The window's list shows every line, with a wider tab stop than the area-code list's 25.
  EXPECT_EQ(w.Box->count(), 252);
  EXPECT_EQ(w.Box->TabWidth(), 65);
  w.close();
}

// The ZIP tables as delivered (the other tests use small sample rows).
TEST(ReferenceData, TheDeliveredZipTablesAreFull) {
  // Builds a data folder from the delivered data into a scratch folder and opens it; any failure's
  // message is streamed with the assertion.
  const QString folder = QDir(testenv::scratchDir()).filePath(QStringLiteral("full"));
  QString error;
  ASSERT_TRUE(datafolder::makeDataFolder(QDir(testenv::sourceDir()).filePath(QStringLiteral("data")), folder, &error))
      << error.toStdString();
  dbe::Database& db = testenv::openFolder(folder);

  auto coords = testenv::openTable(db, tables::kLatLong);
  EXPECT_GT(coords->recordCount(), 40000);
  // The look-up uses the table's current index, keyed by ZIP alone.
  ASSERT_TRUE(coords->findKey({dbe::Value(std::string("10001"))}));
  // The table's texts of numbers are in the C form, whatever the locale.
  const double x = QString::fromStdString(coords->fieldByName("XLong").asString()).toDouble();
  const double y = QString::fromStdString(coords->fieldByName("YLat").asString()).toDouble();
  // Within a few miles of Midtown Manhattan.
  EXPECT_LT(std::fabs(x - -73.99), 0.05);
  EXPECT_LT(std::fabs(y - 40.75), 0.05);

  auto cities = testenv::openTable(db, tables::kCities);
  EXPECT_GT(cities->recordCount(), 40000);
  // On the cities table the ZIP index is chosen by name; "cityzip" then keys on city first and ZIP
  // second.
  cities->setIndexName("ZIP");
  ASSERT_TRUE(cities->findKey({dbe::Value(std::string("10001"))}));
  EXPECT_EQ(cities->fieldByName("City").asString(), "New York");
  EXPECT_EQ(cities->fieldByName("State").asString(), "NY");
  // A US row leaves Country empty.
  EXPECT_TRUE(cities->fieldByName("Country").asString().empty());
  cities->setIndexName("cityzip");
  ASSERT_TRUE(cities->findKey({dbe::Value(std::string("Holtsville")), dbe::Value(std::string("00501"))}));
  EXPECT_EQ(cities->fieldByName("State").asString(), "NY");
}
