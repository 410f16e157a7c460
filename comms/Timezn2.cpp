#include "comms/Timezn2.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

namespace timezn {
namespace {

// The zone of an entry: the system's zone by name, else the entry's fixed
// standard offset. Looked up once per entry.
const QTimeZone& zoneOf(int index) {
  static QHash<int, QTimeZone> cache;
  const int i = validZoneIndex(index);
  auto it = cache.find(i);
  if (it == cache.end()) {
    const TimeZoneRecord& r = ZoneTable[i - 1];
    QTimeZone tz(QByteArray(r.ZoneName));
    if (!tz.isValid()) tz = QTimeZone((r.ZoneOffset - 24) * 30 * 60);
    it = cache.insert(i, tz);
  }
  return *it;
}

}  // namespace

int validZoneIndex(int index) { return index >= 1 && index <= kZoneCount ? index : kDefaultLocal; }

const TimeZoneRecord& zoneEntry(int index) { return ZoneTable[validZoneIndex(index) - 1]; }

QString zoneCountry(int index) { return QString::fromUtf8(zoneEntry(index).ZoneCountry); }
QString zoneCity(int index) { return QString::fromUtf8(zoneEntry(index).ZoneCity); }
QString zoneCaption(int index) { return zoneCountry(index) + QLatin1Char(' ') + zoneCity(index); }

bool zoneInDaylightSaving(int index, const QDateTime& at) {
  const QTimeZone& tz = zoneOf(index);
  // A fixed offset (a zone the system lacks) never has daylight saving.
  return tz.hasDaylightTime() && tz.isDaylightTime(at);
}

bool zoneInDaylightSaving(int index) { return zoneInDaylightSaving(index, QDateTime::currentDateTimeUtc()); }

QDateTime zoneTimeBetween(int index, const QDateTime& now) {
  const QDateTime there = now.toTimeZone(zoneOf(index));
  // Held as UTC, which has no gaps: the same reading as machine local time
  // would be invalid whenever it falls in the machine's own spring-forward hour.
  return QDateTime(there.date(), there.time(), Qt::UTC);
}

QDateTime zoneTimeBetween(int index) { return zoneTimeBetween(index, QDateTime::currentDateTimeUtc()); }

int nextCountryWithLetter(int selected, QChar letter) {
  const QChar wanted = letter.toUpper();
  const int from = validZoneIndex(selected);
  const QString current = zoneCountry(from);
  auto matches = [&](int i) {
    const QString country = zoneCountry(i);
    return !country.isEmpty() && country.at(0).toUpper() == wanted && country != current;
  };
  for (int i = from + 1; i <= kZoneCount; ++i)
    if (matches(i)) return i;
  for (int i = 1; i <= from; ++i)
    if (matches(i)) return i;
  return 0;
}

}  // namespace timezn
