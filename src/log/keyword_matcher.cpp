#include "log/keyword_matcher.h"

#include <bit>
#include <cstring>

#include "text/failure.h"
#include "text/text.h"

namespace kavlor {

namespace {

// The byte as UpperCase leaves it: a to z made capital, every other byte as it is.
constexpr unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when the line's byte x stands for the pattern character c.
bool Stands(unsigned char x, unsigned char c, bool upper_cased) {
  return (upper_cased ? Upper(x) : x) == c;
}

}  // namespace

KeywordMatcher::KeywordMatcher(std::span<const MatchPattern> patterns)
    : patterns_(patterns.begin(), patterns.end()) {
  if (patterns_.size() > kMaxPatterns) Fail(msg::kIllegalFunctionCall);
  for (auto& table : can_be_) table.fill(0);
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    const MatchPattern& pattern = patterns_[p];
    if (pattern.text.size() < 2) Fail(msg::kIllegalFunctionCall);
    for (std::size_t k = 0; k < can_be_.size(); ++k) {
      auto c = static_cast<unsigned char>(pattern.text[k]);
      for (unsigned x = 0; x < 256; ++x) {
        if (Stands(static_cast<unsigned char>(x), c, pattern.upper_cased)) {
          can_be_[k][x] |= PatternSet{1} << p;
        }
      }
    }
  }
  for (unsigned pair = 0; pair < 65536; ++pair) {
    if ((can_be_[0][pair & 0xFF] & can_be_[1][pair >> 8]) != 0) {
      pair_starts_[pair >> 3] = static_cast<std::uint8_t>(pair_starts_[pair >> 3] | (1u << (pair & 7)));
    }
  }
}

bool KeywordMatcher::MatchesAt(std::string_view line, std::size_t i, std::size_t p) const {
  const MatchPattern& pattern = patterns_[p];
  std::size_t n = pattern.text.size();
  if (n > line.size() - i) return false;
  const char* at = line.data() + i;
  if (!pattern.upper_cased) return std::memcmp(at, pattern.text.data(), n) == 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (Upper(static_cast<unsigned char>(at[k])) != static_cast<unsigned char>(pattern.text[k])) {
      return false;
    }
  }
  return true;
}

PatternSet KeywordMatcher::Matches(std::string_view line) const {
  PatternSet found = 0;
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

PatternSet KeywordMatcher::MatchesOneByOne(std::string_view line) const {
  const Text upper = UpperCase(line);
  PatternSet found = 0;
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    std::string_view haystack = patterns_[p].upper_cased ? std::string_view(upper) : line;
    if (Find(haystack, patterns_[p].text) > 0) found |= PatternSet{1} << p;
  }
  return found;
}

}  // namespace kavlor
