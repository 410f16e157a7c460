#pragma once
// The one reading of a time of day typed or written as text: every time box
// of the windows and the engine (time and date-time fields set as text,
// filter literals) read times by it, along the run's time format.
//
// What is read:
// - hours and minutes, the minutes in two digits, apart by ':' or '.' (in a
//   time neither can stand for anything else);
// - seconds where the format shows them; where it shows none, seconds are
//   refused, so that the time kept is the time shown: only ":00" is read
//   there, which is the time shown (a text of a format that showed seconds);
//   thousandths of a second likewise where the format shows none;
// - the other clock's form where it cannot be mistaken: an AM or PM mark
//   ("a", "pm", "p.m.", any case) after an hour of 1 to 12, under a 24-hour
//   format too; without a mark, the hours 0 and 13 to 23 under a 12-hour
//   format. Without a mark an hour of 1 to 12 under a 12-hour format could be
//   morning or evening, and is refused.
// Every refusal names the text and says how to type a time, with an example
// in the format.
#include "platform/dbe/Types.h"

#include <string>
#include <string_view>

namespace dbe {

struct TimeReading {
  bool ok = false;
  Time time{};
  std::string refusal;   // when not ok: what is wrong with the text, and what to type
};

// Reads `text` (blanks around it dropped) along the time format `format`
// (Qt's letters: h hh H HH m mm s ss z zzz AP ap). A blank text is refused.
TimeReading readTime(std::string_view text, std::string_view format);

// True when `format` shows a 12-hour clock (an AM/PM mark).
bool twelveHourClock(std::string_view format);

// " Type the time as hours:minutes AM or PM, for example 3:30 PM.": how to
// type a time along `format`, for the end of a message.
std::string howToTypeTime(std::string_view format);

}  // namespace dbe
