#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "log/match_pattern.h"

namespace kavlor {

// Tells which of a fixed list of patterns occur anywhere in a line, one byte pair at a time
// through a table of the pairs that can begin a pattern; needs nothing of the processor.
class PairSearch {
 public:
  // Prepares the search for at most kMaxMatchPatterns patterns, each at least two characters
  // long; the texts must outlive the search.
  explicit PairSearch(std::span<const MatchPattern> patterns);

  // The patterns that line holds.
  PatternSet Matches(std::string_view line) const;

 private:
  // True when pattern p stands in line at index i.
  bool MatchesAt(std::string_view line, std::size_t i, std::size_t p) const;

  std::vector<MatchPattern> patterns_;
  // For each byte value, the patterns whose k-th character that byte can be.
  std::array<std::array<PatternSet, 256>, 2> can_be_;
  // One bit per pair of bytes: set when some pattern can begin with the pair.
  std::array<std::uint8_t, 65536 / 8> pair_starts_{};
  // Eight bytes of a pattern at least that long, as one word, and the mask that folds a
  // line's word so that it equals them where the pattern stands.
  struct WordTest {
    std::size_t offset;
    std::uint64_t word;
    std::uint64_t fold;
  };
  // Each such pattern's words, the first at its start and the last ending with it, so that
  // together they cover it; pattern p's run from word_begin_[p] to word_begin_[p + 1].
  std::vector<WordTest> word_tests_;
  std::array<std::size_t, kMaxMatchPatterns + 1> word_begin_{};
};

}  // namespace kavlor
