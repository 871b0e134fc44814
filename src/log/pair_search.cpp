/*
 * Finds which patterns occur in a line by putting each position through up to three tests: one bit
 * for its byte pair, the sets of patterns that its two bytes allow, and a full comparison in
 * MatchesAt. The constructor builds the tables for all three, and Matches only reads them.
 * Patterns of eight bytes or more are compared a word at a time, shorter ones byte by byte.
 */
#include "log/pair_search.h"

#include <bit>
#include <cstring>

namespace kavlor {

PairSearch::PairSearch(std::span<const MatchPattern> patterns)
    : patterns_(patterns.begin(), patterns.end()) {
  for (auto& table : can_be_) table.fill(0);
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    const MatchPattern& pattern = patterns_[p];
    for (std::size_t k = 0; k < can_be_.size(); ++k) {
      auto c = static_cast<unsigned char>(pattern.text[k]);
      for (unsigned x = 0; x < 256; ++x) {
        if (StandsFor(static_cast<unsigned char>(x), c, pattern.upper_cased)) {
          // For an upper-cased pattern, "A" sets its bit for both "A" and "a"; a small letter in
          // such a pattern matches no byte, so its text must come in capitals.
          can_be_[k][x] |= PatternSet{1} << p;
        }
      }
    }
  }
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    const MatchPattern& pattern = patterns_[p];
    const std::size_t n = pattern.text.size();
    word_begin_[p] = word_tests_.size();
    if (n < sizeof(std::uint64_t)) continue;
    for (std::size_t offset = 0;; offset += sizeof(std::uint64_t)) {
      // The last word is moved back to end with the pattern, so it may overlap the one before: 11
      // characters give words at 0 and 3, 16 give words at 0 and 8.
      if (offset + sizeof(std::uint64_t) > n) offset = n - sizeof(std::uint64_t);
      WordTest test{offset, 0, 0};
      std::memcpy(&test.word, pattern.text.data() + offset, sizeof test.word);
      unsigned char fold[sizeof(std::uint64_t)];
      for (std::size_t k = 0; k < sizeof fold; ++k) {
        auto c = static_cast<unsigned char>(pattern.text[offset + k]);
        // Clearing bit 5 of a letter maps exactly its two cases onto the capital.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        fold[k] = pattern.upper_cased && letter ? 0xDF : 0xFF;
      }
      std::memcpy(&test.fold, fold, sizeof fold);
      word_tests_.push_back(test);
      if (offset + sizeof(std::uint64_t) == n) break;
    }
  }
  word_begin_[patterns_.size()] = word_tests_.size();
  // The first byte is the low half of the index, whatever the processor's byte order, and Matches
  // must build it the same way. "AB" is 0x4241, so it has bit 1 of byte 0x848.
  for (unsigned pair = 0; pair < 65536; ++pair) {
    if ((can_be_[0][pair & 0xFF] & can_be_[1][pair >> 8]) != 0) {
      pair_starts_[pair >> 3] =
          static_cast<std::uint8_t>(pair_starts_[pair >> 3] | (1u << (pair & 7)));
    }
  }
}

bool PairSearch::MatchesAt(std::string_view line, std::size_t i, std::size_t p) const {
  const MatchPattern& pattern = patterns_[p];
  std::size_t n = pattern.text.size();
  // The subtraction cannot wrap, since Matches passes an i below line.size().
  if (n > line.size() - i) return false;
  const char* at = line.data() + i;
  if (n >= sizeof(std::uint64_t)) {
    // Most places fail within the first eight bytes, the first word tested.
    for (std::size_t w = word_begin_[p]; w < word_begin_[p + 1]; ++w) {
      const WordTest& test = word_tests_[w];
      std::uint64_t bytes;
      std::memcpy(&bytes, at + test.offset, sizeof bytes);
      if ((bytes & test.fold) != test.word) return false;
    }
    return true;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!StandsFor(static_cast<unsigned char>(at[k]), static_cast<unsigned char>(pattern.text[k]),
                   pattern.upper_cased)) {
      return false;
    }
  }
  return true;
}

PatternSet PairSearch::Matches(std::string_view line) const {
  PatternSet found = 0;
  // An empty line would make last wrap to the largest size_t, and the loop would read past the
  // line.
  if (line.size() < 2) return found;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t last = line.size() - 1;  // the last index that begins a pair
  for (std::size_t i = 0; i < last; ++i) {
    unsigned pair = bytes[i] | (unsigned{bytes[i + 1]} << 8);
    if ((pair_starts_[pair >> 3] & (1u << (pair & 7))) == 0) continue;
    // A pattern already found needs no second look.
    PatternSet candidates = can_be_[0][bytes[i]] & can_be_[1][bytes[i + 1]] & ~found;
    while (candidates != 0) {
      auto p = static_cast<std::size_t>(std::countr_zero(candidates));
      candidates &= candidates - 1;
      if (MatchesAt(line, i, p)) found |= PatternSet{1} << p;
    }
  }
  return found;
}

}  // namespace kavlor
