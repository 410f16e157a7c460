/*
 * Reads a time of day typed as text, along a time format, and words every refusal. showsOf scans
 * the format once for what it shows: an AM/PM mark, seconds, fractions and the hour separator.
 * readTime trims blanks, then reads hours, minutes, optional seconds and fraction, and an optional
 * AM/PM mark from left to right. Only after the whole text is read does it check ranges against
 * what the format shows. Every refusal goes through refuse, which quotes the trimmed text and
 * appends howToTypeTime's advice and example.
 */
#include "platform/dbe/TimeText.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/FilterExpr.h"

namespace dbe {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds an ASCII capital to its small letter, for example 'A' (0x41) becomes 'a'
// (0x61), so one range test covers both cases.
bool isLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The length of the blank at text[at]: a space, a tab, or a no-break space
// (U+00A0) or narrow no-break space (U+202F), as some locales' time formats
// put before the AM/PM mark. 0 for anything else.
size_t blankAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == ' ' || text[at] == '\t') return 1;
  if (text.substr(at, 2) == "\xC2\xA0") return 2;
  if (text.substr(at, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

std::string_view trimBlanks(std::string_view s) {
  for (size_t n; (n = blankAt(s, 0)) > 0;) s.remove_prefix(n);
  // A blank is found only from its first byte, so each pass tries a last blank of 1, 2 and then 3
  // bytes. A text ending in U+202F matches at n=3, and a lone trailing 0xA0 byte is not taken as a
  // blank.
  for (bool more = true; more && !s.empty();) {
    more = false;
    for (size_t n : {1, 2, 3})
      if (n <= s.size() && blankAt(s, s.size() - n) == n) {
        s.remove_suffix(n);
        more = true;
        break;
      }
  }
  return s;
}

// What a time format shows, its quoted texts left out.
struct Shows {
  bool twelveHour = false;
  bool seconds = false;
  bool fraction = false;
  char separator = ':';   // between hours and minutes
};

Shows showsOf(std::string_view format) {
  Shows s;
  bool quoted = false, afterHours = false;
  for (const char c : format) {
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    if (c == 'A' || c == 'a') s.twelveHour = true;
    if (c == 's') s.seconds = true;
    if (c == 'z') s.fraction = true;
    // The separator is the character right after an h or H. "hh.mm" gives '.', while a format with
    // no such character keeps ':'.
    if (afterHours && (c == ':' || c == '.')) s.separator = c;
    afterHours = c == 'h' || c == 'H';
  }
  return s;
}

std::string quotedText(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

bool twelveHourClock(std::string_view format) { return showsOf(format).twelveHour; }

std::string howToTypeTime(std::string_view format) {
  const Shows s = showsOf(format);
  const std::string sep(1, s.separator);
  DateFormats fmt;
  fmt.longTime = std::string(format);
  // The example is 15:30, which is (15*60+30)*60000 = 55,800,000 ms, so a 12-hour format shows it
  // with PM.
  return " Type the time as hours" + sep + "minutes" + (s.seconds ? sep + "seconds" : std::string()) +
         (s.twelveHour ? " AM or PM" : "") + ", for example " + detail::formatTime(Time{(15 * 60 + 30) * 60000}, fmt) +
         ".";
}

TimeReading readTime(std::string_view raw, std::string_view format) {
  const std::string_view text = trimBlanks(raw);
  const Shows shows = showsOf(format);
  const auto refuse = [&](const std::string& why) {
    TimeReading r;
    r.refusal = quotedText(text) + why + howToTypeTime(format);
    return r;
  };
  const std::string notATime = " is not a time.";
  if (text.empty()) return refuse(" is not a time: the text is blank.");

  size_t j = 0;
  // Up to `most` digits at j; how many were read.
  const auto digits = [&](size_t most, int& v) {
    size_t k = 0;
    v = 0;
    while (k < most && j < text.size() && isDigit(text[j])) v = v * 10 + (text[j++] - '0'), ++k;
    return k;
  };
  const auto separatorAt = [&](size_t at) { return at < text.size() && (text[at] == ':' || text[at] == '.'); };

  int hour = 0, minute = 0, second = 0, fraction = 0;
  // At most two hour digits are read. In "123:00" the third digit is not a separator and is not an
  // hour alone, so it is refused as not a time.
  if (digits(2, hour) == 0) return refuse(notATime);
  if (!separatorAt(j)) {
    // "3", "3 PM": an hour alone.
    const bool hourAlone = j == text.size() || blankAt(text, j) > 0 || isLetter(text[j]);
    return refuse(hourAlone ? " is not a complete time: it needs hours and minutes." : notATime);
  }
  ++j;
  // The minutes need exactly two digits and no third one, so "3:5" and "3:505" are refused.
  if (digits(2, minute) != 2 || (j < text.size() && isDigit(text[j]))) return refuse(notATime);
  bool hasSeconds = false, hasFraction = false;
  if (separatorAt(j)) {
    ++j;
    if (digits(2, second) != 2 || (j < text.size() && isDigit(text[j]))) return refuse(notATime);
    hasSeconds = true;
    // A '.' or ',' starts a fraction only when a digit follows it.
    if (j + 1 < text.size() && (text[j] == '.' || text[j] == ',') && isDigit(text[j + 1])) {
      ++j;
      const size_t k = digits(3, fraction);
      if (j < text.size() && isDigit(text[j])) return refuse(notATime);
      // This scales the fraction to thousandths: ".5" reads k=1 and gives 500 ms, and ".05" gives
      // 50 ms.
      fraction *= k == 1 ? 100 : k == 2 ? 10 : 1;
      hasFraction = true;
    }
  }
  for (size_t n; (n = blankAt(text, j)) > 0;) j += n;
  int mark = -1;   // 0 AM, 1 PM
  if (j < text.size()) {
    // The mark takes an a or p, an optional '.', an optional m and an optional '.', so "p", "PM"
    // and "p.m." are all read. Nothing may follow the mark.
    const char c = static_cast<char>(text[j] | 0x20);
    if (c != 'a' && c != 'p') return refuse(notATime);
    mark = c == 'p';
    ++j;
    if (j < text.size() && text[j] == '.') ++j;
    if (j < text.size() && (text[j] | 0x20) == 'm') {
      ++j;
      if (j < text.size() && text[j] == '.') ++j;
    }
    if (j != text.size()) return refuse(notATime);
  }

  if (minute > 59) return refuse(" is not a possible time: there is no minute " + std::to_string(minute) + ".");
  if (second > 59) return refuse(" is not a possible time: there is no second " + std::to_string(second) + ".");
  // A format without seconds still takes ":00", because that is the time it shows.
  if ((hasSeconds && !shows.seconds && (second != 0 || fraction != 0)) ||
      (hasFraction && !shows.fraction && fraction != 0))
    return refuse(shows.seconds ? " is not taken: times are shown without fractions of a second."
                                : " is not taken: times are shown without seconds.");
  if (mark >= 0) {
    if (hour < 1 || hour > 12) return refuse(" is not a possible time: with AM or PM the hour is 1 to 12.");
    // hour%12 maps 12 AM to 0, 12 PM to 12 and 3 PM to 15.
    hour = hour % 12 + (mark == 1 ? 12 : 0);
  } else if (hour > 23) {
    return refuse(" is not a possible time: there is no hour " + std::to_string(hour) + ".");
  } else if (shows.twelveHour && hour >= 1 && hour <= 12) {
    return refuse(" could be morning or evening: type AM or PM after it.");
  }
  TimeReading r;
  r.ok = true;
  // For example, 15:30:05.250 gives ((15*60+30)*60+5)*1000+250 = 55,805,250 ms.
  r.time = Time{((hour * 60 + minute) * 60 + second) * 1000 + fraction};
  return r;
}

}  // namespace dbe
