// The US map's grid, its distances and the ZIP look-up with its 20-ZIP bound.
#include "Tables.h"
#include "comms/MapGeo.h"
#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <gtest/gtest.h>

namespace {

// Appends one row and posts it, with all three fields given as text; in the rows below, "-1" for
// both coordinates marks a ZIP whose place is missing, as the look-up test shows.
void addRow(dbe::Cursor& c, const char* zip, const char* x, const char* y) {
  c.append();
  c.fieldByName("Zip").setAsString(zip);
  c.fieldByName("XLong").setAsString(x);
  c.fieldByName("YLat").setAsString(y);
  c.post();
}

}  // namespace

// The grid's origin sits at longitude 130.5, latitude 50, and the sign of a coordinate is ignored,
// so (-96.5, -39) lands on the same pixel as (96.5, 39). The round trip through MapPlace gives
// 96.48, not 96.5, because pixels are whole.
TEST(MapGeometry, ProjectsBothWaysOnTheGrid) {
  EXPECT_EQ(usmap::MapPixel(130.5, 50), QPoint(0, 0));
  EXPECT_EQ(usmap::MapPixel(96.5, 39), QPoint(243, 100));
  EXPECT_EQ(usmap::MapPixel(-96.5, -39), QPoint(243, 100));
  const QPointF back = usmap::MapPlace(243, 100);
  EXPECT_NEAR(back.x(), 96.48, 1e-9);
  EXPECT_NEAR(back.y(), 39, 1e-9);
}

// Each case gives the miles flag, whether the unit is appended, the two places and the expected
// text. Signs are ignored here too: (-90, 30) to (100, -40) gives the same 892 as the all-positive
// pair.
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

// The rows are added in ZIP order, so each miss lands on the next higher ZIP in the table.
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
  // A second look-up of the same ZIP succeeds after the cursor has already moved onto it.
  ASSERT_TRUE(usmap::GotoBestMatch(*t, QStringLiteral("61000")));
  // 61001 is not in the table; the next row, 61020, is 19 higher and has coordinates, so it is
  // accepted and the cursor stays there.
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
  // Deleting the last row leaves a ZIP the test expects to be the table's last, so 98110 falls
  // past the end.
  t->last();
  t->deleteRecord();   // 99999 gone: 98101 is now the last ZIP
  EXPECT_FALSE(usmap::GotoBestMatch(*t, QStringLiteral("98110")));   // past the last ZIP
}

// The runs must cover prefixes 0 to 999 with no gap or overlap; each is checked at both ends with
// "01" appended, so prefix 4 becomes "00401".
TEST(MapGeometry, ZoneOfAZipByItsFirstThreeDigits) {
  // Every run of three-digit prefixes, tested at both ends (-1 no zone,
  // 0 Eastern, 1 Central, 2 Mountain, 3 Pacific).
  const struct {
    int first, last, zone;
  } runs[] = {{0, 3, -1},     {4, 323, 0},    {324, 325, 1},  {326, 349, 0},  {350, 397, 1},  {398, 398, -1},
              {399, 400, 0},  {401, 401, 1},  {402, 462, 0},  {463, 465, 1},  {466, 466, 0},  {467, 467, -1},
              {468, 468, 0},  {469, 469, 1},  {470, 474, 0},  {475, 477, 1},  {478, 478, 0},  {479, 479, 1},
              {480, 480, 0},  {481, 498, -1}, {499, 499, 0},  {500, 576, 1},  {577, 577, 2},  {578, 579, -1},
              {580, 585, 1},  {586, 586, 2},  {587, 588, 1},  {589, 589, -1}, {590, 599, 2},  {600, 799, 1},
              {800, 884, 2},  {885, 885, 1},  {886, 888, -1}, {889, 978, 3},  {979, 979, 2},  {980, 994, 3},
              {995, 999, -1}};
  int next = 0;
  for (const auto& r : runs) {
    EXPECT_EQ(r.first, next) << "the runs leave a gap";
    next = r.last + 1;
    for (int prefix : {r.first, r.last}) {
      const QString zip = QStringLiteral("%1").arg(prefix, 3, 10, QLatin1Char('0')) + QStringLiteral("01");
      EXPECT_EQ(usmap::UsZoneOfZip(zip), r.zone) << zip.toStdString();
    }
  }
  EXPECT_EQ(next, 1000);
  bool ok = true;
  // A ZIP with a non-digit in its first three places clears the ok flag.
  usmap::UsZoneOfZip(QStringLiteral("1a345"), &ok);
  EXPECT_FALSE(ok);
}
