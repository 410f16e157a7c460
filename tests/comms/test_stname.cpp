// The state under a pixel of the US map, the state names, and the map picture
// drawn from the same runs.
#include "comms/MapGeo.h"
#include "comms/Stname.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString codeAt(int x, int y) {
  QString name = QStringLiteral("unchanged"), code = QStringLiteral("stale");
  stname::StateAtMapPoint(x, y, name, code);
  return code;
}

}  // namespace

TEST(StateLookup, PixelsNameTheirStates) {
  struct Case {
    int x, y;
    const char* code;
    const char* name;
  } cases[] = {
      {50, 100, "CA", "California"},   {60, 100, "CA1", "N. California"}, {80, 100, "NV", "Nevada"},
      {252, 10, "MN", "Minnesota"},    {90, 150, "CA2", "S. California"}, {105, 149, "CA2", "S. California"},
      {230, 180, "TX", "Texas"},       {438, 30, "ME", "Maine"},          {350, 200, "FL", "Florida"},
  };
  for (const Case& c : cases) {
    QString name, code;
    stname::StateAtMapPoint(c.x, c.y, name, code);
    EXPECT_EQ(code, QLatin1String(c.code)) << c.x << "," << c.y;
    EXPECT_EQ(name, QLatin1String(c.name)) << c.x << "," << c.y;
  }
  // Nothing: the name stays as the caller had it, the code is emptied.
  QString name = QStringLiteral("kept"), code = QStringLiteral("XX");
  stname::StateAtMapPoint(10, 100, name, code);
  EXPECT_TRUE(code.isEmpty());
  EXPECT_EQ(name, QStringLiteral("kept"));
  for (int x = 0; x < usmap::kMapWidth; x += 3) {
    for (int y = 0; y <= 8; ++y) ASSERT_TRUE(codeAt(x, y).isEmpty()) << x << "," << y;
    for (int y = 224; y < usmap::kMapHeight; ++y) ASSERT_TRUE(codeAt(x, y).isEmpty()) << x << "," << y;
  }
}

// Along latitude 39 the borders lie where the grid puts them: within three
// columns of a reference row measured on the grid.
TEST(StateLookup, BordersAlongRow100FallOnTheGrid) {
  struct Border {
    const char *west, *east;
    int lastWest, firstEast;
  } borders[] = {{"NV", "UT", 115, 117}, {"UT", "CO", 151, 153}, {"CO", "KS", 201, 203}, {"KS", "MO", 254, 256},
                 {"MO", "IL", 282, 285}, {"IL", "IN", 304, 306}};
  EXPECT_LE(std::abs([] {
              int x = 0;
              while (codeAt(x, 100).isEmpty()) ++x;
              return x;
            }() - 48),
            3);
  for (const Border& b : borders) {
    SCOPED_TRACE(b.west);
    int x = b.lastWest - 3;
    while (x < b.firstEast + 3 && codeAt(x, 100) != QLatin1String(b.east)) ++x;
    EXPECT_EQ(codeAt(x, 100), QLatin1String(b.east));
    EXPECT_LE(std::abs(x - b.firstEast), 3);
    EXPECT_EQ(codeAt(b.lastWest - 3, 100), QLatin1String(b.west));
  }
  // California's northern half gives way to Nevada where they meet.
  int x = 60;
  while (codeAt(x, 100) == QLatin1String("CA1")) ++x;
  EXPECT_EQ(codeAt(x, 100), QStringLiteral("NV"));
  EXPECT_LE(std::abs(x - 74), 3);
}

TEST(StateLookup, NamesAreExactAndCaseSensitive) {
  EXPECT_EQ(stname::StateCodeToName(QStringLiteral("TX")), QStringLiteral("Texas"));
  EXPECT_EQ(stname::StateCodeToName(QStringLiteral("DC")), QStringLiteral("Washington, DC"));
  EXPECT_EQ(stname::StateCodeToName(QStringLiteral("CA2")), QStringLiteral("S. California"));
  EXPECT_TRUE(stname::StateCodeToName(QStringLiteral("tx")).isEmpty());
  EXPECT_TRUE(stname::StateCodeToName(QStringLiteral("XX")).isEmpty());
  EXPECT_TRUE(stname::StateCodeToName(QString()).isEmpty());
  // No run carries the District of Columbia.
  for (int i = 0; i < stname::StateSpanCount; ++i) ASSERT_STRNE(stname::StateSpanTable[i].code, "DC");
}

TEST(StateLookup, TheMapPictureIsColouredByTimeZone) {
  const QImage& map = stname::MapPicture();
  ASSERT_EQ(map.size(), QSize(usmap::kMapWidth, usmap::kMapHeight));
  EXPECT_EQ(map.pixel(5, 5), qRgb(192, 192, 192));       // no state: silver
  EXPECT_EQ(map.pixel(50, 100), qRgb(0, 255, 255));      // California: Pacific
  EXPECT_EQ(map.pixel(60, 100), qRgb(0, 255, 255));      // its northern half too
  EXPECT_EQ(map.pixel(180, 100), qRgb(0, 255, 0));       // Colorado: Mountain
  EXPECT_EQ(map.pixel(230, 100), qRgb(255, 255, 0));     // Kansas: Central
  EXPECT_EQ(map.pixel(340, 100), qRgb(255, 255, 255));   // Ohio: Eastern
  EXPECT_EQ(map.pixel(203, 100), qRgb(0, 0, 0));         // the Colorado-Kansas line
  for (int x = 0; x < map.width(); ++x) {
    ASSERT_EQ(map.pixel(x, 8), qRgb(192, 192, 192));
    ASSERT_EQ(map.pixel(x, 224), qRgb(192, 192, 192));
  }
}
