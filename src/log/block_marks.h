#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "log/match_pattern.h"
#include "text/line_reader.h"

namespace kavlor {

// Marks every line of a block that holds a pattern in one AVX2 pass over the block: a nibble
// test of the first three bytes of every place, a perfect hash of its first four bytes and
// one masked compare of the one pattern the place can begin.
class BlockMarks {
 public:
  // Prepares the pass for patterns, each at least two characters long, which must outlive it;
  // usable() tells whether the pass can serve them on this processor.
  explicit BlockMarks(std::span<const MatchPattern> patterns);

  // True where the processor has AVX2, BMI and POPCNT, and the patterns, at most 64 bytes
  // long, hold at most one shorter than four bytes, which begins none of the others.
  bool usable() const { return usable_; }
  // Appends to out, in order, every line of block that begins in text[from, to) and holds a
  // pattern, with the patterns it holds; from and to are each the start of a line or the
  // block's end. No pattern may hold a CR or an LF; only when usable().
  void MarkLines(const LineBlock& block, std::size_t from, std::size_t to,
                 std::vector<MarkedLine>& out) const;

 private:
  // Spreads the patterns over the eight groups of the nibble test.
  void AssignGroups();
  // Builds the place table; false when the patterns do not suit it.
  bool BuildPlaceTable();

  std::vector<MatchPattern> patterns_;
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
  // kMaxMatchPatterns is the one that never matches.
  struct PlaceSlot {
    std::uint32_t key = 0;
    // The place can be patterns[1] when its byte at tell_at, masked by tell_fold, is
    // tell_byte, else patterns[0].
    std::array<std::uint8_t, 2> patterns = {kMaxMatchPatterns, kMaxMatchPatterns};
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
  std::uint32_t short_pattern_ = kMaxMatchPatterns;
  // Each pattern's bytes, with the bits the fold keeps, and which of the 64 bytes count.
  struct alignas(32) PlaceTest {
    std::array<std::uint8_t, 64> bytes{};
    std::array<std::uint8_t, 64> fold{};
    std::uint64_t need = 0;
  };
  std::vector<PlaceTest> place_tests_;
  bool usable_ = false;
};

}  // namespace kavlor
