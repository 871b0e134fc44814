/*
 * Finds which patterns of a fixed list occur in lines of text. The constructor refuses unusable
 * patterns and chooses once between a single pass over whole blocks and a search line by line;
 * MarkLines then follows that choice.
 */
#include "log/keyword_matcher.h"

#include <bit>

#include "text/failure.h"

namespace kavlor {

namespace {

// The patterns, refused unless a matcher can hold them.
std::vector<MatchPattern> Checked(std::span<const MatchPattern> patterns) {
  if (patterns.size() > KeywordMatcher::kMaxPatterns) Fail(msg::kIllegalFunctionCall);
  for (const MatchPattern& pattern : patterns) {
    if (pattern.text.size() < 2) Fail(msg::kIllegalFunctionCall);
  }
  return {patterns.begin(), patterns.end()};
}

}  // namespace

// patterns_ is declared before pairs_, so Checked refuses a bad list before the pair table is
// built from it.
KeywordMatcher::KeywordMatcher(std::span<const MatchPattern> patterns, Path path)
    : patterns_(Checked(patterns)), pairs_(patterns) {
  if (path == Path::kFastest) {
    blocks_.emplace(patterns);
    if (!blocks_->usable()) blocks_.reset();
  }
}

void KeywordMatcher::MarkLines(const LineBlock& block, std::size_t from, std::size_t to,
                               std::vector<MarkedLine>& out) const {
  if (blocks_) {
    blocks_->MarkLines(block, from, to, out);
  } else {
    MarkLinesOneByOne(block, from, to, out);
  }
}

void KeywordMatcher::MarkLinesOneByOne(const LineBlock& block, std::size_t from, std::size_t to,
                                       std::vector<MarkedLine>& out) const {
  const std::string_view text = block.text;
  std::size_t begin = from;
  for (std::size_t w = from / 64; begin < to; ++w) {
    std::uint64_t bits = block.cr_bits[w];
    // Line ends before from belong to earlier lines: with from = 70, word 1 loses its bits 0 to 5.
    if (w == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
    for (; bits != 0 && begin < to; bits &= bits - 1) {
      const std::size_t cr = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const PatternSet marks = Matches(text.substr(begin, cr - begin));
      if (marks != 0) out.push_back({static_cast<std::uint32_t>(begin), marks});
      // A CR at 9 followed by an LF puts the next line at 11, a lone CR at 10.
      begin = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
  }
}

}  // namespace kavlor
