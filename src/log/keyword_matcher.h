#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "log/block_marks.h"
#include "log/match_pattern.h"
#include "log/pair_search.h"
#include "text/line_reader.h"

namespace kavlor {

// Tells which of a fixed list of patterns occur anywhere in a line.
class KeywordMatcher {
 public:
  // The most patterns one matcher holds.
  static constexpr std::size_t kMaxPatterns = kMaxMatchPatterns;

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
  PatternSet Matches(std::string_view line) const { return pairs_.Matches(line); }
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
  // MarkLines by Matches on each line.
  void MarkLinesOneByOne(const LineBlock& block, std::size_t from, std::size_t to,
                         std::vector<MarkedLine>& out) const;

  std::vector<MatchPattern> patterns_;
  PairSearch pairs_;
  std::optional<BlockMarks> blocks_;  // where the processor and the patterns suit the pass
};

}  // namespace kavlor
