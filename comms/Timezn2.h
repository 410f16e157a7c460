#pragma once
// The built-in table of world places (country, city, dialling codes, zone)
// and the clock of any of them, for the time-zones window.
//
// Entries are numbered 1 to kZoneCount; the number is an entry's identity
// (the settings file stores it). Each entry names its zone in the system's
// time-zone database; daylight saving and offsets come from there. An entry
// whose zone the system lacks keeps its fixed standard offset and is never in
// daylight saving. `ZoneDstRule` says which kind of daylight saving the place
// has (0 none, 1 North America, 2 Europe, 3 Russia, 5 southern hemisphere);
// the clock does not use it.
//
// The clock of the table: the PC's clock stands for an instant (its own
// zone is known), and "now" at an entry is that instant in the entry's zone.
// No wall-clock reading is carried from one zone to another, so the hour a
// daylight-saving change skips or repeats somewhere changes nothing. The
// local area only says which entry is "here".
#include <QString>

class QDateTime;

namespace timezn {

struct TimeZoneRecord {
  const char* ZoneCountry;   // up to 30 characters; "*": its cities need no city code
  const char* ZoneCity;      // up to 40 characters, may be empty
  int ZoneDialCode;          // the country's international dialling code
  const char* ZoneCityCode;  // up to 10 characters, may be empty
  int ZoneDstRule;           // 0, 1, 2, 3 or 5
  int ZoneOffset;            // standard time in half hours from UTC-12
  const char* ZoneName;      // the zone in the system's database ("Europe/London")
};

inline constexpr int kZoneCount = 2009;
inline constexpr int kDefaultLocal = 1935;   // United Kingdom, Sheffield

// Entries 0 .. kZoneCount-1 are table entries 1 .. kZoneCount.
extern const TimeZoneRecord ZoneTable[kZoneCount];

// Entry `index` (1-based); an index outside 1..kZoneCount gives entry
// kDefaultLocal.
const TimeZoneRecord& zoneEntry(int index);
// An entry number read from the settings file: 1..kZoneCount as it is,
// anything else (0, negative, past the table) kDefaultLocal.
int validZoneIndex(int index);

QString zoneCountry(int index);
QString zoneCity(int index);
// Country, a blank, city.
QString zoneCaption(int index);

// Whether entry `index` is in daylight saving at the instant `at`.
bool zoneInDaylightSaving(int index, const QDateTime& at);
// ... now.
bool zoneInDaylightSaving(int index);

// The date and time at entry `index` at the instant `now`, in whatever zone
// `now` is given: a wall-clock reading whose date() and time() are the
// place's, carried in UTC so that every reading exists whatever the
// machine's own zone.
QDateTime zoneTimeBetween(int index, const QDateTime& now);
// ... at the PC's clock now.
QDateTime zoneTimeBetween(int index);

// The letter tabs: the entry after `selected` (wrapping round to entry 1
// and on up to `selected`) whose country starts with `letter` and differs
// from the country of `selected`; 0 when there is none.
int nextCountryWithLetter(int selected, QChar letter);

}  // namespace timezn
