#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavlor {

// A text that log lines are searched for.
struct MatchPattern {
  std::string_view text;
  // True when the search is made in the upper-cased line, so that letter case does not count.
  bool upper_cased = false;
};

// The patterns that a line holds: bit i stands for pattern i.
using PatternSet = std::uint32_t;

// The most patterns one search holds, one bit of a PatternSet each.
inline constexpr std::size_t kMaxMatchPatterns = 32;

// One line of a block that holds at least one pattern, and the patterns it holds; LineAt
// gives the line itself, which most lines never need.
struct MarkedLine {
  std::uint32_t at;  // index in the block's text of a byte of the line, its line end excepted
  PatternSet marks;
};

// True when a line's byte x stands for the pattern character c: the same byte, or where
// upper_cased, a byte that upper-cases to it (a to z made capital, every other byte as it is).
constexpr bool StandsFor(unsigned char x, unsigned char c, bool upper_cased) {
  const auto upper = x >= 'a' && x <= 'z' ? static_cast<unsigned char>(x - 'a' + 'A') : x;
  return (upper_cased ? upper : x) == c;
}

}  // namespace kavlor
