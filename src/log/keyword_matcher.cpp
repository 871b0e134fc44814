#include "log/keyword_matcher.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/failure.h"
#include "text/text.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVLOR_MATCHER_AVX2 1
#include <immintrin.h>
#endif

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
    if (pattern.text.size() < 3) Fail(msg::kIllegalFunctionCall);
    shortest_ = p == 0 ? pattern.text.size() : std::min(shortest_, pattern.text.size());
    for (std::size_t k = 0; k < can_be_.size(); ++k) {
      auto c = static_cast<unsigned char>(pattern.text[k]);
      for (unsigned x = 0; x < 256; ++x) {
        if (Stands(static_cast<unsigned char>(x), c, pattern.upper_cased)) {
          can_be_[k][x] |= PatternSet{1} << p;
        }
      }
    }
  }
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    const MatchPattern& pattern = patterns_[p];
    if (pattern.text.size() < sizeof(std::uint64_t)) continue;
    std::memcpy(&heads_[p], pattern.text.data(), sizeof(std::uint64_t));
    unsigned char fold[sizeof(std::uint64_t)];
    for (std::size_t k = 0; k < sizeof fold; ++k) {
      auto c = static_cast<unsigned char>(pattern.text[k]);
      // Clearing bit 5 of a letter maps exactly its two cases onto the capital.
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      fold[k] = pattern.upper_cased && letter ? 0xDF : 0xFF;
    }
    std::memcpy(&head_folds_[p], fold, sizeof fold);
  }
  AssignGroups();
#if defined(KAVLOR_MATCHER_AVX2)
  has_avx2_ = __builtin_cpu_supports("avx2");
#endif
  for (unsigned pair = 0; pair < 65536; ++pair) {
    if ((can_be_[0][pair & 0xFF] & can_be_[1][pair >> 8]) != 0) {
      pair_starts_[pair >> 3] = static_cast<std::uint8_t>(pair_starts_[pair >> 3] | (1u << (pair & 7)));
    }
  }
}

void KeywordMatcher::AssignGroups() {
  // Each group starts as one pattern; the two groups whose union costs least are merged until
  // eight are left. The patterns' own texts stand in for the lines: a group costs one full
  // comparison for each of their three-byte runs that passes its tables, times each of its
  // patterns that the run does not begin.
  struct Group {
    PatternSet patterns = 0;
    std::array<std::uint16_t, 3> low{}, high{};  // bit h: half h stands at that place
  };
  auto passes = [](const Group& g, const char* run) {
    for (std::size_t k = 0; k < 3; ++k) {
      auto x = static_cast<unsigned char>(run[k]);
      if ((g.low[k] & (1u << (x & 15))) == 0 || (g.high[k] & (1u << (x >> 4))) == 0) return false;
    }
    return true;
  };
  auto begins = [this](std::size_t p, const char* run) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!Stands(static_cast<unsigned char>(run[k]), static_cast<unsigned char>(patterns_[p].text[k]),
                  patterns_[p].upper_cased)) {
        return false;
      }
    }
    return true;
  };
  auto cost = [&](const Group& g) {
    std::size_t n = 0;
    for (const MatchPattern& sample : patterns_) {
      for (std::size_t i = 0; i + 3 <= sample.text.size(); ++i) {
        const char* run = sample.text.data() + i;
        if (!passes(g, run)) continue;
        for (PatternSet ps = g.patterns; ps != 0; ps &= ps - 1) {
          if (!begins(static_cast<std::size_t>(std::countr_zero(ps)), run)) ++n;
        }
      }
    }
    return n;
  };
  auto unite = [](const Group& a, const Group& b) {
    Group u;
    u.patterns = a.patterns | b.patterns;
    for (std::size_t k = 0; k < 3; ++k) {
      u.low[k] = static_cast<std::uint16_t>(a.low[k] | b.low[k]);
      u.high[k] = static_cast<std::uint16_t>(a.high[k] | b.high[k]);
    }
    return u;
  };
  std::vector<Group> groups;
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    Group g;
    g.patterns = PatternSet{1} << p;
    for (std::size_t k = 0; k < 3; ++k) {
      auto c = static_cast<unsigned char>(patterns_[p].text[k]);
      for (unsigned x = 0; x < 256; ++x) {
        if (!Stands(static_cast<unsigned char>(x), c, patterns_[p].upper_cased)) continue;
        g.low[k] = static_cast<std::uint16_t>(g.low[k] | (1u << (x & 15)));
        g.high[k] = static_cast<std::uint16_t>(g.high[k] | (1u << (x >> 4)));
      }
    }
    groups.push_back(g);
  }
  while (groups.size() > group_patterns_.size()) {
    std::size_t best_a = 0, best_b = 1;
    std::size_t best_cost = SIZE_MAX;
    for (std::size_t a = 0; a < groups.size(); ++a) {
      for (std::size_t b = a + 1; b < groups.size(); ++b) {
        std::size_t c = cost(unite(groups[a], groups[b])) - cost(groups[a]) - cost(groups[b]);
        if (c < best_cost) best_cost = c, best_a = a, best_b = b;
      }
    }
    groups[best_a] = unite(groups[best_a], groups[best_b]);
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(best_b));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    group_patterns_[g] = groups[g].patterns;
    for (std::size_t k = 0; k < 3; ++k) {
      for (unsigned h = 0; h < 16; ++h) {
        if (groups[g].low[k] & (1u << h)) low_half_groups_[k][h] |= static_cast<std::uint8_t>(1u << g);
        if (groups[g].high[k] & (1u << h)) high_half_groups_[k][h] |= static_cast<std::uint8_t>(1u << g);
      }
    }
  }
}

unsigned KeywordMatcher::LiveGroups(PatternSet found) const {
  unsigned live = 0;
  for (std::size_t g = 0; g < group_patterns_.size(); ++g) {
    if ((group_patterns_[g] & ~found) != 0) live |= 1u << g;
  }
  return live;
}

bool KeywordMatcher::MatchesAt(std::string_view line, std::size_t i, std::size_t p) const {
  const MatchPattern& pattern = patterns_[p];
  std::size_t n = pattern.text.size();
  if (n > line.size() - i) return false;
  const char* at = line.data() + i;
  std::size_t k = 0;
  if (n >= sizeof(std::uint64_t)) {
    // Most places fail within the first eight bytes, compared at once.
    std::uint64_t head;
    std::memcpy(&head, at, sizeof head);
    if ((head & head_folds_[p]) != heads_[p]) return false;
    k = sizeof head;
  }
  for (; k < n; ++k) {
    if (!Stands(static_cast<unsigned char>(at[k]), static_cast<unsigned char>(pattern.text[k]),
                pattern.upper_cased)) {
      return false;
    }
  }
  return true;
}

PatternSet KeywordMatcher::Matches(std::string_view line) const { return MatchesByBlocks(line); }

PatternSet KeywordMatcher::MatchesByBlocks(std::string_view line) const {
  return has_avx2_ ? MatchesByBlocksAvx2(line) : MatchesByPairs(line);
}

#if defined(KAVLOR_MATCHER_AVX2)
__attribute__((target("avx2"))) PatternSet KeywordMatcher::MatchesByBlocksAvx2(
    std::string_view line) const {
  constexpr std::size_t kPlaces = 32;
  constexpr std::size_t kLoad = kPlaces + 2;  // a block reads three bytes at each place
  PatternSet found = 0;
  if (line.size() < shortest_) return found;
  const std::size_t places = line.size() - shortest_ + 1;  // the places a pattern fits in
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i low[3], high[3];
  for (std::size_t k = 0; k < 3; ++k) {
    low[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(low_half_groups_[k].data())));
    high[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high_half_groups_[k].data())));
  }
  alignas(32) std::uint8_t groups[kPlaces];
  // The last block reads from a copy, so that no byte after the line is touched.
  alignas(32) char tail[kLoad + kPlaces];
  for (std::size_t i = 0; i < places; i += kPlaces) {
    const char* at = line.data() + i;
    if (line.size() - i < kLoad) {
      std::memcpy(tail, at, line.size() - i);
      at = tail;
    }
    __m256i passed = _mm256_set1_epi8(-1);
    for (std::size_t k = 0; k < 3; ++k) {
      __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
      __m256i lo = _mm256_and_si256(bytes, nibble);
      __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
      passed = _mm256_and_si256(passed, _mm256_and_si256(_mm256_shuffle_epi8(low[k], lo),
                                                         _mm256_shuffle_epi8(high[k], hi)));
    }
    auto hits = ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(passed, _mm256_setzero_si256())));
    if (places - i < kPlaces) hits &= (std::uint32_t{1} << (places - i)) - 1;
    if (hits == 0) continue;
    _mm256_store_si256(reinterpret_cast<__m256i*>(groups), passed);
    unsigned live = LiveGroups(found);
    while (hits != 0) {
      auto place = static_cast<std::size_t>(std::countr_zero(hits));
      hits &= hits - 1;
      unsigned g = groups[place] & live;
      if (g == 0) continue;
      PatternSet candidates = 0;
      for (; g != 0; g &= g - 1) {
        candidates |= group_patterns_[static_cast<std::size_t>(std::countr_zero(g))];
      }
      candidates &= ~found;
      PatternSet before = found;
      while (candidates != 0) {
        auto p = static_cast<std::size_t>(std::countr_zero(candidates));
        candidates &= candidates - 1;
        if (MatchesAt(line, i + place, p)) found |= PatternSet{1} << p;
      }
      if (found == before) continue;
      // A group whose patterns are all found lets no further place through: a separator line
      // would otherwise be looked at once for every asterisk.
      live = LiveGroups(found);
      __m256i alive = _mm256_and_si256(passed, _mm256_set1_epi8(static_cast<char>(live)));
      hits &= ~static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(alive, _mm256_setzero_si256())));
      if (live == 0) return found;
    }
  }
  return found;
}
#else
PatternSet KeywordMatcher::MatchesByBlocksAvx2(std::string_view line) const {
  return MatchesByPairs(line);
}
#endif

PatternSet KeywordMatcher::MatchesByPairs(std::string_view line) const {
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
