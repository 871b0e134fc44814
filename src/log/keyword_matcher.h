#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/line_reader.h"

namespace kavlor {

// A text that log lines are searched for.
struct MatchPattern {
  std::string_view text;
  // True when the search is made in the upper-cased line, so that letter case does not count.
  bool upper_cased = false;
};

// The patterns that a line holds: bit i stands for pattern i.
using PatternSet = std::uint32_t;

// One line of a block that holds at least one pattern, and the patterns it holds; LineAt
// gives the line itself, which most lines never need.
struct MarkedLine {
  std::uint32_t at;  // index in the block's text of a byte of the line, its line end excepted
  PatternSet marks;
};

// Tells which of a fixed list of patterns occur anywhere in a line.
class KeywordMatcher {
 public:
  // The most patterns one matcher holds.
  static constexpr std::size_t kMaxPatterns = 32;

  // How MarkLines finds the lines of a block.
  enum class Path {
    kFastest,   // one pass over the whole block where the processor has AVX2, else kPortable
    kPortable,  // each line by Matches, which needs nothing of the processor
  };

  // Prepares the search for patterns, each at least two characters long; the texts must
  // outlive the matcher. MarkLines takes its AVX2 pass for patterns of at most 64 bytes of
  // which at most one is shorter than four and begins none of the others.
  explicit KeywordMatcher(std::span<const MatchPattern> patterns, Path path = Path::kFastest);

  // The patterns that line holds, one byte pair at a time through a table of the pairs that
  // can begin a pattern.
  PatternSet Matches(std::string_view line) const;
  // Appends to out, in order, every line of block that holds a pattern, with the answer of
  // Matches for it. No pattern may hold a CR or an LF.
  void MarkLines(const LineBlock& block, std::vector<MarkedLine>& out) const {
    MarkLines(block, 0, block.text.size(), out);
  }
  // MarkLines for the lines of block that begin in text[from, to), where from and to are
  // each the start of a line or the block's end, so that threads can share a block.
  void MarkLines(const LineBlock& block, std::size_t from, std::size_t to,
                 std::vector<MarkedLine>& out) const;
  // The patterns, in the order of their bits.
  std::span<const MatchPattern> patterns() const { return patterns_; }

 private:
  // True when pattern p stands in line at index i.
  bool MatchesAt(std::string_view line, std::size_t i, std::size_t p) const;
  // Spreads the patterns over the eight groups of the AVX2 pass's first test.
  void AssignGroups();
  // MarkLines by Matches on each line.
  void MarkLinesOneByOne(const LineBlock& block, std::size_t from, std::size_t to,
                         std::vector<MarkedLine>& out) const;
  // MarkLines with AVX2 at hand and the place table built.
  void MarkLinesAvx2(const LineBlock& block, std::size_t from, std::size_t to,
                     std::vector<MarkedLine>& out) const;
  // Builds the place table of MarkLinesAvx2; false when the patterns do not suit it.
  bool BuildPlaceTable();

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
  std::array<std::size_t, kMaxPatterns + 1> word_begin_{};
  // The patterns are spread over eight groups; a place passes the first test for a group
  // when its k-th byte's low half and high half are both in the group's tables for k.
  std::array<std::array<std::uint8_t, 16>, 3> low_half_groups_{};
  std::array<std::array<std::uint8_t, 16>, 3> high_half_groups_{};
  // A byte that only patterns of that byte repeated begin with twice over, or -1: a place
  // whose byte and the byte before it are this one begins nothing that an earlier place does
  // not.
  int run_byte_ = -1;
  // MarkLinesAvx2 looks up a place by its first four bytes with their bit 5 cleared (the key):
  // a perfect hash picks the slot of the key's at most two patterns, one byte of the place
  // tells which of them it can be, and one masked compare of 64 bytes decides. Pattern
  // kMaxPatterns is the one that never matches.
  struct PlaceSlot {
    std::uint32_t key = 0;
    // The place can be patterns[1] when its byte at tell_at, masked by tell_fold, is
    // tell_byte, else patterns[0].
    std::array<std::uint8_t, 2> patterns = {kMaxPatterns, kMaxPatterns};
    std::uint8_t tell_at = 0;
    std::uint8_t tell_fold = 0;
    std::uint8_t tell_byte = 1;
  };
  static constexpr int kPlaceSlotBits = 8;
  std::array<PlaceSlot, 1u << kPlaceSlotBits> place_slots_{};
  std::uint32_t place_multiplier_ = 0;
  // The one pattern shorter than a key, if any: a place holds it when its first four bytes,
  // masked by short_fold_, are short_key_. Without one the fold is 0 and the key 1.
  std::uint32_t short_fold_ = 0;
  std::uint32_t short_key_ = 1;
  std::uint32_t short_pattern_ = kMaxPatterns;
  // Each pattern's bytes, with the bits the fold keeps, and which of the 64 bytes count.
  struct alignas(32) PlaceTest {
    std::array<std::uint8_t, 64> bytes{};
    std::array<std::uint8_t, 64> fold{};
    std::uint64_t need = 0;
  };
  std::vector<PlaceTest> place_tests_;
  bool place_table_ = false;
};

}  // namespace kavlor
