#pragma once
// The two fixed reference lists: North American area codes and internet
// domain suffixes. Each line holds its columns separated by tabs.
namespace reflists {

inline constexpr int kAreaCodeCount = 276;
inline constexpr int kSuffixCount = 252;

// code, zone, state ("CAN" Canada, "--" outside the US and Canada), description
extern const char* const kAreaCodeLines[kAreaCodeCount];
// suffix, meaning
extern const char* const kSuffixLines[kSuffixCount];

}  // namespace reflists
