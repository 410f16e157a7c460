// The world time-zone table and the clock of its places: the table's shape,
// its fixed entries, daylight saving from the system's zone database, and the
// letter jumps of the time-zones window.
#include "comms/Timezn2.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

namespace {

using timezn::kZoneCount;
using timezn::ZoneTable;

QDateTime utc(int y, int m, int d, int h = 12, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}
// A wall-clock reading as text: the date and the time of day, whatever the zone.
std::string wallOf(const QDateTime& t) {
  return (t.date().toString(Qt::ISODate) + QLatin1Char(' ') + t.time().toString(QStringLiteral("hh:mm"))).toStdString();
}
std::string wall(int y, int m, int d, int h, int min = 0) { return wallOf(QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC)); }

// The machine's own zone for the life of the object (the C library's TZ).
class MachineZone {
 public:
  explicit MachineZone(const char* zone) : old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~MachineZone() {
    qputenv("TZ", old_);
    tzset();
  }
  MachineZone(const MachineZone&) = delete;
  MachineZone& operator=(const MachineZone&) = delete;

 private:
  QByteArray old_;
};

// The order of country names: without regard to case or accents.
QString plain(const QString& name) {
  QString out;
  for (QChar c : name.normalized(QString::NormalizationForm_KD))
    if (c.category() != QChar::Mark_NonSpacing) out += c;
  return out.toCaseFolded();
}

QString countryKey(int index) {
  QString c = timezn::zoneCountry(index);
  if (c.endsWith(QLatin1Char('*'))) c.chop(1);
  return plain(c);
}

}  // namespace

TEST(ZoneTable, CountriesStandTogetherInAlphabeticalOrderWithinTheFieldWidths) {
  std::set<QString> seen;
  for (int i = 1; i <= kZoneCount; ++i) {
    SCOPED_TRACE(i);
    const timezn::TimeZoneRecord& r = ZoneTable[i - 1];
    const QString country = QString::fromUtf8(r.ZoneCountry);
    EXPECT_FALSE(country.isEmpty());
    EXPECT_LE(country.size(), 30);
    EXPECT_LE(QString::fromUtf8(r.ZoneCity).size(), 40);
    EXPECT_LE(QString::fromUtf8(r.ZoneCityCode).size(), 10);
    EXPECT_TRUE(r.ZoneDstRule == 0 || r.ZoneDstRule == 1 || r.ZoneDstRule == 2 || r.ZoneDstRule == 3 ||
                r.ZoneDstRule == 5);
    // Every zone is one the system knows (tzdata installed).
    EXPECT_TRUE(QTimeZone(QByteArray(r.ZoneName)).isValid()) << r.ZoneName;
    if (i > 1 && timezn::zoneCountry(i) != timezn::zoneCountry(i - 1)) {
      EXPECT_LT(countryKey(i - 1), countryKey(i));
      EXPECT_TRUE(seen.insert(country).second) << "country split: " << country.toStdString();
    }
    if (i == 1) seen.insert(country);
  }
  EXPECT_GT(seen.size(), 200u);
}

TEST(ZoneTable, FixedEntriesStandAtTheirPlaces) {
  struct Fixed {
    int index;
    const char* country;
    const char* city;
    int dial;
    const char* cityCode;
    int rule;
    int offset;
  };
  const Fixed fixed[] = {
      {1, "Afghanistan", "Kabul", 93, "", 0, 33},
      {2, "Albania", "Durres", 355, "54", 2, 26},
      {91, "Australia", "Sydney", 61, "2", 5, 44},
      {253, "Canada", "Newfoundland", 1, "709", 1, 16},
      {1504, "Russia", "Moscow", 7, "095", 3, 30},
      {1935, "United Kingdom", "Sheffield", 44, "1944", 2, 24},
      {1937, "United States*", "Washington EASTERN", 1, "", 1, 14},
      {1941, "United States*", "Arizona", 1, "", 0, 10},
      {2009, "Zimbabwe", "Mutare", 263, "20", 0, 28},
  };
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.index);
    const timezn::TimeZoneRecord& r = timezn::zoneEntry(f.index);
    EXPECT_STREQ(r.ZoneCountry, f.country);
    EXPECT_STREQ(r.ZoneCity, f.city);
    EXPECT_EQ(r.ZoneDialCode, f.dial);
    EXPECT_STREQ(r.ZoneCityCode, f.cityCode);
    EXPECT_EQ(r.ZoneDstRule, f.rule);
    EXPECT_EQ(r.ZoneOffset, f.offset);
  }
}

TEST(ZoneTable, IndexesOutsideTheTableMeanTheDefaultLocalArea) {
  for (int bad : {0, -1, 2010, 5000}) EXPECT_EQ(timezn::validZoneIndex(bad), 1935) << bad;
  for (int good : {1, 1935, 2009}) EXPECT_EQ(timezn::validZoneIndex(good), good);
  EXPECT_EQ(timezn::zoneCaption(5000), QStringLiteral("United Kingdom Sheffield"));
}

TEST(ZoneClock, EveryEntryIsThePcInstantInItsZoneAcrossDaylightSavingChanges) {
  // The PC's clock (in UTC) inside the hour that springs forward in the UK,
  // the US and Sydney, and at both readings of the hour that falls back there.
  const QDateTime instants[] = {
      utc(2026, 3, 29, 1, 30), utc(2026, 3, 8, 2, 30),   utc(2026, 10, 4, 2, 30),
      utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 1, 30), utc(2026, 11, 1, 5, 30),
      utc(2026, 11, 1, 6, 30),  utc(2026, 4, 4, 15, 30),  utc(2026, 4, 4, 16, 30),
  };
  for (const QDateTime& at : instants) {
    SCOPED_TRACE(at.toString(Qt::ISODate).toStdString());
    for (int i = 1; i <= kZoneCount; ++i) {
      const QDateTime there = at.toTimeZone(QTimeZone(QByteArray(ZoneTable[i - 1].ZoneName)));
      ASSERT_EQ(wallOf(timezn::zoneTimeBetween(i, at)), wallOf(there)) << i;
      // The same instant given in another zone changes nothing.
      ASSERT_EQ(wallOf(timezn::zoneTimeBetween(i, at.toTimeZone(QTimeZone("Asia/Kolkata")))), wallOf(there)) << i;
    }
  }
  // A few by hand: Sheffield, Washington and Sydney.
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(1935, utc(2026, 3, 29, 1, 30))), wall(2026, 3, 29, 2, 30));
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(1937, utc(2026, 3, 8, 2, 30))), wall(2026, 3, 7, 21, 30));
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(91, utc(2026, 10, 4, 2, 30))), wall(2026, 10, 4, 13, 30));
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(1935, utc(2026, 10, 25, 0, 30))), wall(2026, 10, 25, 1, 30));
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(1935, utc(2026, 10, 25, 1, 30))), wall(2026, 10, 25, 1, 30));
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(91, utc(2024, 7, 15, 10))), wall(2024, 7, 15, 20));
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(91, utc(2024, 1, 15, 10))), wall(2024, 1, 15, 21));
}

TEST(ZoneClock, APlacesWallTimeInTheMachinesOwnSpringForwardGapIsKept) {
  // The machine's clock in London: 01:00-02:00 on 29 March 2026 does not
  // exist there, but it does in Reykjavik (UTC, no daylight saving), in
  // Lisbon an hour earlier and in many places of the table.
  MachineZone london("Europe/London");
  EXPECT_FALSE(QDateTime(QDate(2026, 3, 29), QTime(1, 30)).isValid()) << "the machine zone did not take";
  const QDateTime instants[] = {utc(2026, 3, 29, 1, 30), utc(2026, 3, 29, 0, 30), utc(2026, 3, 28, 23, 15),
                                utc(2026, 3, 29, 2, 45), utc(2026, 10, 25, 1, 30)};
  for (const QDateTime& at : instants) {
    SCOPED_TRACE(at.toString(Qt::ISODate).toStdString());
    for (int i = 1; i <= kZoneCount; ++i) {
      const QDateTime there = at.toTimeZone(QTimeZone(QByteArray(ZoneTable[i - 1].ZoneName)));
      const QDateTime got = timezn::zoneTimeBetween(i, at);
      ASSERT_TRUE(got.isValid()) << i;
      ASSERT_EQ(wallOf(got), wallOf(there)) << i;
    }
  }
  int akureyri = 1;
  while (akureyri < kZoneCount && timezn::zoneCity(akureyri) != QLatin1String("Akureyri")) ++akureyri;
  ASSERT_STREQ(timezn::zoneEntry(akureyri).ZoneName, "Atlantic/Reykjavik");
  EXPECT_EQ(wallOf(timezn::zoneTimeBetween(akureyri, utc(2026, 3, 29, 1, 30))), wall(2026, 3, 29, 1, 30));
}

TEST(ZoneClock, DaylightSavingComesFromTheZoneDatabase) {
  const struct {
    int index;
    QDateTime at;
    bool inDst;
  } cases[] = {
      {91, utc(2024, 1, 15), true},     // Sydney in summer
      {91, utc(2024, 5, 15), false},
      {1937, utc(2024, 3, 15), true},   // Washington from 10 March 2024
      {1935, utc(2024, 3, 30), false},  // Sheffield: not before Sunday 31 March
      {1935, utc(2024, 3, 31), true},
      {1935, utc(2024, 10, 27, 12), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timezn::zoneInDaylightSaving(c.index, c.at), c.inDst)
        << c.index << " " << c.at.toString(Qt::ISODate).toStdString();
  }
  // Arizona and Kabul never.
  for (int month = 1; month <= 12; ++month) {
    EXPECT_FALSE(timezn::zoneInDaylightSaving(1941, utc(2024, month, 15))) << month;
    EXPECT_FALSE(timezn::zoneInDaylightSaving(1, utc(2024, month, 15))) << month;
  }
}

TEST(ZoneLetters, JumpsGoToTheNextCountryWithTheLetterAndWrapRound) {
  // From Sheffield, "U" goes to the United States, then to the countries
  // after it, and from the last U country back to the first.
  const int us = timezn::nextCountryWithLetter(1935, QLatin1Char('u'));
  EXPECT_EQ(us, 1937);
  std::vector<int> visited{us};
  int at = us;
  for (int n = 0; n < 20; ++n) {
    at = timezn::nextCountryWithLetter(at, QLatin1Char('U'));
    ASSERT_GT(at, 0);
    if (at == us) break;
    visited.push_back(at);
  }
  ASSERT_EQ(at, us) << "the jumps never came back round";
  // Each stop is the first entry of a new U country; one of them lies before
  // the United Kingdom (wrapping round).
  bool wrapped = false;
  for (size_t k = 0; k < visited.size(); ++k) {
    const int i = visited[k];
    EXPECT_TRUE(timezn::zoneCountry(i).startsWith(QLatin1Char('U')));
    EXPECT_NE(timezn::zoneCountry(i), timezn::zoneCountry(i - 1));
    if (k > 0 && i < visited[k - 1]) wrapped = true;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_GE(visited.size(), 3u);   // Uganda, Ukraine, ... United States, Uruguay, ...

  // No country with the letter, or only the current one: nothing.
  EXPECT_EQ(timezn::nextCountryWithLetter(1935, QLatin1Char('X')), 0);
  const int z = timezn::nextCountryWithLetter(1, QLatin1Char('Z'));
  ASSERT_GT(z, 0);
  EXPECT_EQ(timezn::zoneCountry(z).left(1), QStringLiteral("Z"));
}
