#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kavlor {

// A text that log lines are searched for.
struct MatchPattern {
  std::string_view text;
  // True when the search is made in the upper-cased line, so that letter case does not count.
  bool upper_cased = false;
};

// The patterns that a line holds: bit i stands for pattern i.
using PatternSet = std::uint32_t;

// Tells which of a fixed list of patterns occur anywhere in a line.
class KeywordMatcher {
 public:
  // The most patterns one matcher holds.
  static constexpr std::size_t kMaxPatterns = 32;

  // Prepares the search for patterns, each at least two characters long; the texts must
  // outlive the matcher.
  explicit KeywordMatcher(std::span<const MatchPattern> patterns);

  // The patterns that line holds, found in one pass over it.
  PatternSet Matches(std::string_view line) const;
  // The same answer as Matches, by one plain substring search per pattern.
  PatternSet MatchesOneByOne(std::string_view line) const;

 private:
  // True when pattern p stands in line at index i.
  bool MatchesAt(std::string_view line, std::size_t i, std::size_t p) const;

  std::vector<MatchPattern> patterns_;
  // For each byte value, the patterns whose k-th character that byte can be.
  std::array<std::array<PatternSet, 256>, 2> can_be_;
  // One bit per pair of bytes: set when some pattern can begin with the pair.
  std::array<std::uint8_t, 65536 / 8> pair_starts_{};
};

}  // namespace kavlor
