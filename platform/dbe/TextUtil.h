#pragma once
// Scanning helpers shared by the engine's small parsers (filter expressions
// and local SQL statements). Internal to platform/dbe.
#include <cstddef>
#include <string>
#include <string_view>

namespace dbe::detail {

// White space between tokens.
inline bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the quoted text whose opening quote (' or ") stands at text[open];
// inside it the quote written twice stands for one. Puts the text without its
// quotes in `value` and returns the position after the closing quote, or
// npos when the closing quote is missing.
inline size_t readQuoted(std::string_view text, size_t open, std::string& value) {
  const char quote = text[open];
  value.clear();
  size_t q = open + 1;
  for (;;) {
    if (q >= text.size()) return std::string_view::npos;
    if (text[q] == quote) {
      if (q + 1 < text.size() && text[q + 1] == quote) {
        value += quote;
        q += 2;
        continue;
      }
      return q + 1;
    }
    value += text[q++];
  }
}

}  // namespace dbe::detail
