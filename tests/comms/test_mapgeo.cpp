// The US map's grid, its distances and the ZIP look-up with its 20-ZIP bound.
#include "Tables.h"
#include "comms/MapGeo.h"
#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <gtest/gtest.h>

namespace {

void addRow(dbe::Cursor& c, const char* zip, const char* x, const char* y) {
  c.append();
  c.fieldByName("Zip").setAsString(zip);
  c.fieldByName("XLong").setAsString(x);
  c.fieldByName("YLat").setAsString(y);
  c.post();
}

}  // namespace

TEST(MapGeometry, ProjectsBothWaysOnTheGrid) {
  EXPECT_EQ(usmap::MapPixel(130.5, 50), QPoint(0, 0));
  EXPECT_EQ(usmap::MapPixel(96.5, 39), QPoint(243, 100));
  EXPECT_EQ(usmap::MapPixel(-96.5, -39), QPoint(243, 100));
  const QPointF back = usmap::MapPlace(243, 100);
  EXPECT_NEAR(back.x(), 96.48, 1e-9);
  EXPECT_NEAR(back.y(), 39, 1e-9);
}

TEST(MapGeometry, DistancesInMilesAndKilometres) {
  struct Case {
    bool miles, unit;
    double x1, y1, x2, y2;
    const char* text;
  } cases[] = {
      {true, true, 90, 30, 100, 40, "892 mi"},   {true, false, 90, 30, 100, 40, "892"},
      {false, true, 90, 30, 100, 40, "1439 km"}, {true, true, -90, 30, 100, -40, "892 mi"},
      {true, true, 96.5, 39, 96.5, 39, "0 mi"},  {false, false, 96.5, 39, 96.5, 39, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usmap::ApproxMapDistance(c.miles, c.unit, c.x1, c.y1, c.x2, c.y2), QString::fromLatin1(c.text))
        << c.text;
}

TEST(MapGeometry, BestMatchAcceptsANeighbourWithinTwentyZips) {
  dbe::Database& db = testenv::openDataFolder();
  auto t = testenv::openTable(db, tables::kLatLong);
  addRow(*t, "61000", "-89.1", "41.1");
  addRow(*t, "61020", "-89.2", "41.2");
  addRow(*t, "62000", "-89.5", "40.5");
  addRow(*t, "62500", "-1", "-1");
  addRow(*t, "62501", "-89.6", "40.6");
  addRow(*t, "99999", "-1", "-1");
  double x = 0, y = 0;

  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("00501")));   // known row, coordinates missing
  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("62500")));   // even with a known neighbour
  ASSERT_TRUE(usmap::GotoBestMatch(*t, QStringLiteral("61000")));
  EXPECT_EQ(t->fieldByName("Zip").asString(), "61000");
  ASSERT_TRUE(usmap::GotoBestMatch(*t, QStringLiteral("61000")));
  ASSERT_TRUE(usmap::GotoBestMatch(*t, QStringLiteral("61001")));
  EXPECT_EQ(t->fieldByName("Zip").asString(), "61020");
  ASSERT_TRUE(usmap::RowPlace(*t, x, y));
  EXPECT_DOUBLE_EQ(x, -89.2);
  EXPECT_DOUBLE_EQ(y, 41.2);
  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("61979")));   // next is 21 higher
  ASSERT_TRUE(usmap::GotoBestMatch(*t, QStringLiteral("61980")));    // next is 20 higher
  EXPECT_EQ(t->fieldByName("Zip").asString(), "62000");
  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("62499")));   // next row has no coordinates
  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("6x000")));   // no number
  t->last();
  t->deleteRecord();   // 99999 gone: 98101 is now the last ZIP
  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("98110")));   // past the last ZIP
}

TEST(MapGeometry, ZoneOfAZipByItsFirstThreeDigits) {
  struct Case {
    const char* zip;
    int zone;
  } cases[] = {{"00301", -1}, {"00401", 0}, {"32401", 1}, {"39801", -1}, {"48101", -1}, {"49801", -1},
               {"49901", 0},  {"57701", 2}, {"60601", 1}, {"80202", 2}, {"88601", -1}, {"95814", 3},
               {"97901", 2},  {"99401", 3}, {"99501", -1}};
  for (const Case& c : cases) EXPECT_EQ(usmap::UsZoneOfZip(QString::fromLatin1(c.zip)), c.zone) << c.zip;
  bool ok = true;
  usmap::UsZoneOfZip(QStringLiteral("1a345"), &ok);
  EXPECT_FALSE(ok);
}
