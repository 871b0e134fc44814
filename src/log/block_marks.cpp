#include "log/block_marks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/text.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVLOR_MATCHER_AVX2 1
#include <immintrin.h>
#endif

namespace kavlor {

BlockMarks::BlockMarks(std::span<const MatchPattern> patterns)
    : patterns_(patterns.begin(), patterns.end()) {
  PatternSet run_patterns = 0;  // the patterns that are one byte repeated
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    const std::string_view text = patterns_[p].text;
    if (!patterns_[p].upper_cased && text.find_first_not_of(text[0]) == std::string_view::npos) {
      run_patterns |= PatternSet{1} << p;
      run_byte_ = static_cast<unsigned char>(text[0]);
    }
  }
  for (std::size_t p = 0; p < patterns_.size() && run_byte_ >= 0; ++p) {
    if ((run_patterns >> p) & 1) {
      if (static_cast<unsigned char>(patterns_[p].text[0]) != run_byte_) run_byte_ = -1;
      continue;
    }
    if (StandsFor(static_cast<unsigned char>(run_byte_),
                  static_cast<unsigned char>(patterns_[p].text[0]), patterns_[p].upper_cased) &&
        StandsFor(static_cast<unsigned char>(run_byte_),
                  static_cast<unsigned char>(patterns_[p].text[1]), patterns_[p].upper_cased))
      run_byte_ = -1;
  }
  AssignGroups();
#if defined(KAVLOR_MATCHER_AVX2)
  usable_ = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
            __builtin_cpu_supports("popcnt") && BuildPlaceTable();
#endif
}

void BlockMarks::AssignGroups() {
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
    for (std::size_t k = 0; k < std::min<std::size_t>(3, patterns_[p].text.size()); ++k) {
      if (!StandsFor(static_cast<unsigned char>(run[k]),
                     static_cast<unsigned char>(patterns_[p].text[k]), patterns_[p].upper_cased)) {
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
      // A two-byte pattern lets any third byte through.
      if (k >= patterns_[p].text.size()) {
        g.low[k] = g.high[k] = 0xFFFF;
        continue;
      }
      auto c = static_cast<unsigned char>(patterns_[p].text[k]);
      for (unsigned x = 0; x < 256; ++x) {
        if (!StandsFor(static_cast<unsigned char>(x), c, patterns_[p].upper_cased)) continue;
        g.low[k] = static_cast<std::uint16_t>(g.low[k] | (1u << (x & 15)));
        g.high[k] = static_cast<std::uint16_t>(g.high[k] | (1u << (x >> 4)));
      }
    }
    groups.push_back(g);
  }
  while (groups.size() > 8) {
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
    for (std::size_t k = 0; k < 3; ++k) {
      for (unsigned h = 0; h < 16; ++h) {
        if (groups[g].low[k] & (1u << h))
          low_half_groups_[k][h] |= static_cast<std::uint8_t>(1u << g);
        if (groups[g].high[k] & (1u << h))
          high_half_groups_[k][h] |= static_cast<std::uint8_t>(1u << g);
      }
    }
  }
}

#if defined(KAVLOR_MATCHER_AVX2)
namespace {

// The nibble tables of the block test in AVX2 registers: for each of the first three bytes of
// a place, the groups that its low half and its high half may be.
struct NibbleTables {
  __m256i low[3];
  __m256i high[3];
  __m256i nibble;
};

using HalfGroups = std::array<std::array<std::uint8_t, 16>, 3>;

__attribute__((target("avx2"), always_inline)) inline NibbleTables LoadNibbleTables(
    const HalfGroups& low_half, const HalfGroups& high_half) {
  NibbleTables tables;
  tables.nibble = _mm256_set1_epi8(0x0F);
  for (std::size_t k = 0; k < 3; ++k) {
    tables.low[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(low_half[k].data())));
    tables.high[k] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high_half[k].data())));
  }
  return tables;
}

// For each of the 32 places from at, the groups whose block test the place passes.
__attribute__((target("avx2"), always_inline)) inline __m256i PassedGroups(const char* at,
                                                                           const NibbleTables& t) {
  __m256i passed = _mm256_set1_epi8(-1);
  for (std::size_t k = 0; k < 3; ++k) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
    __m256i lo = _mm256_and_si256(bytes, t.nibble);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), t.nibble);
    passed = _mm256_and_si256(passed, _mm256_and_si256(_mm256_shuffle_epi8(t.low[k], lo),
                                                       _mm256_shuffle_epi8(t.high[k], hi)));
  }
  return passed;
}

}  // namespace
#endif

bool BlockMarks::BuildPlaceTable() {
  constexpr std::uint32_t kFold = 0xDFDFDFDF;
  place_tests_.assign(kMaxMatchPatterns + 1, PlaceTest{});
  // The pattern that never matches: every byte counts and none can equal its folded form.
  place_tests_[kMaxMatchPatterns].need = ~std::uint64_t{0};
  place_tests_[kMaxMatchPatterns].bytes.fill(0xFF);
  std::vector<std::uint32_t> keys;
  std::vector<std::size_t> keyed;  // the pattern of each key
  short_fold_ = 0;
  short_key_ = 1;
  short_pattern_ = kMaxMatchPatterns;
  for (std::size_t p = 0; p < patterns_.size(); ++p) {
    const MatchPattern& pattern = patterns_[p];
    if (pattern.text.size() > 64) return false;
    PlaceTest& test = place_tests_[p];
    for (std::size_t k = 0; k < pattern.text.size(); ++k) {
      auto c = static_cast<unsigned char>(pattern.text[k]);
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      test.fold[k] = pattern.upper_cased && letter ? 0xDF : 0xFF;
      test.bytes[k] = c;
      test.need |= std::uint64_t{1} << k;
    }
    if (pattern.text.size() < sizeof(std::uint32_t)) {
      // One pattern shorter than a key is looked for by its own compare.
      if (short_pattern_ != kMaxMatchPatterns) return false;
      short_pattern_ = static_cast<std::uint32_t>(p);
      for (std::size_t k = 0; k < pattern.text.size(); ++k) {
        short_fold_ |= std::uint32_t{test.fold[k]} << (8 * k);
        short_key_ = (short_key_ & ~(0xFFu << (8 * k))) | (std::uint32_t{test.bytes[k]} << (8 * k));
      }
      short_key_ &= short_fold_;
      continue;
    }
    std::uint32_t key;
    std::memcpy(&key, pattern.text.data(), sizeof key);
    keys.push_back(key & kFold);
    keyed.push_back(p);
  }
  // A place holds at most one pattern for the compare to find, so no pattern may begin with
  // the short one, in any case.
  if (short_pattern_ != kMaxMatchPatterns) {
    const std::string_view short_text = patterns_[short_pattern_].text;
    for (std::size_t p : keyed) {
      if (UpperCase(patterns_[p].text.substr(0, short_text.size())) == UpperCase(short_text))
        return false;
    }
  }
  // Tries multipliers until no two keys share a slot.
  for (std::uint32_t seed = 1; seed < 100000; ++seed) {
    const std::uint32_t multiplier = (seed * 0x9E3779B9u) | 1u;
    place_slots_.fill(PlaceSlot{});
    bool perfect = true;
    for (std::size_t i = 0; i < keys.size() && perfect; ++i) {
      const std::size_t p = keyed[i];
      PlaceSlot& slot = place_slots_[(keys[i] * multiplier) >> (32 - kPlaceSlotBits)];
      if (slot.patterns[0] == kMaxMatchPatterns) {
        slot.key = keys[i];
        slot.patterns = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p)};
      } else if (slot.key == keys[i] && slot.patterns[0] == slot.patterns[1]) {
        // Two patterns of one key: the first byte where they cannot both stand tells them apart.
        const PlaceTest& a = place_tests_[slot.patterns[0]];
        const PlaceTest& b = place_tests_[p];
        const std::size_t n =
            std::min(patterns_[slot.patterns[0]].text.size(), patterns_[p].text.size());
        std::size_t k = 0;
        while (k < n &&
               (a.bytes[k] & a.fold[k] & b.fold[k]) == (b.bytes[k] & a.fold[k] & b.fold[k]))
          ++k;
        if (k == n) return false;  // one begins the other
        slot.patterns[1] = static_cast<std::uint8_t>(p);
        slot.tell_at = static_cast<std::uint8_t>(k);
        slot.tell_fold = static_cast<std::uint8_t>(a.fold[k] & b.fold[k]);
        slot.tell_byte = static_cast<std::uint8_t>(b.bytes[k] & slot.tell_fold);
      } else {
        perfect = false;
      }
    }
    if (perfect) {
      place_multiplier_ = multiplier;
      return true;
    }
  }
  return false;
}

#if defined(KAVLOR_MATCHER_AVX2)
__attribute__((target("avx2,bmi,popcnt"))) void BlockMarks::MarkLines(
    const LineBlock& block, std::size_t from, std::size_t to, std::vector<MarkedLine>& out) const {
  constexpr std::size_t kPlaces = 32;
  // The block goes in pieces whose places and hits stay in the first-level cache.
  constexpr std::size_t kPiece = 2048;
  static_assert(kPlaces + 3 <= LineReader::kReadableAfterLine);
  static_assert(sizeof(PlaceTest::bytes) <= LineReader::kReadableAfterLine);
  const std::string_view text = block.text;
  const std::size_t n = to;
  // Every place of a piece may pass, and the write-out stores up to 7 places past the last.
  std::uint32_t places[kPiece + 8];
  struct Hit {
    std::uint32_t pos;
    std::uint32_t pattern;
  };
  Hit hits[2 * kPiece];
  MarkedLine lines[2 * kPiece];  // the lines of a piece's hits that are done
  // The CRs of the block before each word of the piece: a hit's line is their count and
  // that of the CRs before it in its word, so hits are put into lines without a search.
  std::uint64_t crs_before[kPiece / 64];
  std::uint64_t crs_so_far = 0;
  // The line that the last hit lies in: its number, a place in it and its patterns so far.
  std::uint64_t line = ~std::uint64_t{0};
  std::uint32_t line_at = 0;
  PatternSet line_marks = 0;
  // Pieces begin at a word of CR bits; the places of the first one before from are left out.
  for (std::size_t piece = from / 64 * 64; piece < n; piece += kPiece) {
    const std::size_t piece_end = std::min(n, piece + kPiece);
    const std::uint64_t* piece_crs = block.cr_bits + piece / 64;
    for (std::size_t w = 0; w * 64 < piece_end - piece; ++w) {
      crs_before[w] = crs_so_far;
      crs_so_far += static_cast<std::uint64_t>(std::popcount(piece_crs[w]));
    }
    std::size_t count = 0;
    {
      const NibbleTables tables = LoadNibbleTables(low_half_groups_, high_half_groups_);
      const __m256i run_byte = _mm256_set1_epi8(static_cast<char>(run_byte_));
      const bool skip_runs = run_byte_ >= 0;
      // Two blocks of places at a time, so that one write-out serves 64 places.
      for (std::size_t i = piece; i < piece_end; i += 2 * kPlaces) {
        std::uint64_t bits = 0;
        for (std::size_t half = 0; half < 2; ++half) {
          const std::size_t g = i + half * kPlaces;
          if (g >= piece_end) break;
          const char* at = text.data() + g;
          __m256i passed = PassedGroups(at, tables);
          __m256i fails = _mm256_cmpeq_epi8(passed, _mm256_setzero_si256());
          if (skip_runs && g > 0) {
            // Inside a run of the separator's byte only the run's first place needs a look.
            __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
            __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            fails = _mm256_or_si256(fails, _mm256_and_si256(_mm256_cmpeq_epi8(here, run_byte),
                                                            _mm256_cmpeq_epi8(before, run_byte)));
          }
          auto half_bits = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(fails));
          if (piece_end - g < kPlaces) half_bits &= (std::uint32_t{1} << (piece_end - g)) - 1;
          if (g < from) half_bits &= from - g >= kPlaces ? 0 : ~std::uint32_t{0} << (from - g);
          bits |= std::uint64_t{half_bits} << (kPlaces * half);
        }
        // Written out without a branch per place: eight at a time, most blocks need one round.
        const auto passing = static_cast<std::size_t>(std::popcount(bits));
        std::uint32_t* into = places + count;
        for (std::size_t round = 0; round < passing; round += 8) {
          for (std::size_t j = 0; j < 8; ++j) {
            into[round + j] =
                static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(std::countr_zero(bits));
            bits &= bits - 1;
          }
        }
        count += passing;
      }
    }
    std::size_t found = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t pos = places[k];
      const char* at = text.data() + pos;
      std::uint32_t raw;
      std::memcpy(&raw, at, sizeof raw);
      const std::uint32_t key = raw & 0xDFDFDFDFu;
      const PlaceSlot& slot = place_slots_[(key * place_multiplier_) >> (32 - kPlaceSlotBits)];
      const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
      // Chosen by masks, not branches: a place that no pattern begins is as common as one
      // that a pattern does.
      const auto tell = static_cast<unsigned char>(at[slot.tell_at]) & slot.tell_fold;
      const std::uint32_t chosen = slot.patterns[tell == slot.tell_byte ? 1 : 0];
      const std::uint32_t same = 0u - static_cast<std::uint32_t>(slot.key == key);
      const std::uint32_t keyed = (chosen & same) | (std::uint32_t{kMaxMatchPatterns} & ~same);
      const std::uint32_t is_short =
          0u - static_cast<std::uint32_t>((raw & short_fold_) == short_key_);
      const std::uint32_t p = (short_pattern_ & is_short) | (keyed & ~is_short);
      const PlaceTest& test = place_tests_[p];
      const __m256i* bytes = reinterpret_cast<const __m256i*>(test.bytes.data());
      const __m256i* fold = reinterpret_cast<const __m256i*>(test.fold.data());
      const auto low_eq = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
          _mm256_and_si256(first, _mm256_load_si256(fold)), _mm256_load_si256(bytes))));
      const auto high_eq = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
          _mm256_and_si256(second, _mm256_load_si256(fold + 1)), _mm256_load_si256(bytes + 1))));
      const std::uint64_t eq = (std::uint64_t{high_eq} << 32) | low_eq;
      hits[found] = {pos, p};
      found += (eq & test.need) == test.need;
    }
    // Without a branch per hit, as about one hit in ten shares its line with the one before:
    // the line in hand is stored at every hit and kept once a hit opens the next line.
    std::size_t done = 0;
    for (std::size_t h = 0; h < found; ++h) {
      const std::uint32_t pos = hits[h].pos;
      const std::size_t w = (pos - piece) / 64;
      const std::uint64_t hit_line =
          crs_before[w] + static_cast<std::uint64_t>(
                              std::popcount(piece_crs[w] & ((std::uint64_t{1} << (pos % 64)) - 1)));
      const bool fresh = hit_line != line;
      lines[done] = {line_at, line_marks};
      done += fresh && line_marks != 0;
      line = hit_line;
      line_at = fresh ? pos : line_at;
      line_marks = (fresh ? 0 : line_marks) | (PatternSet{1} << hits[h].pattern);
    }
    out.insert(out.end(), lines, lines + done);
  }
  if (line_marks != 0) out.push_back({line_at, line_marks});
}
#endif

#if !defined(KAVLOR_MATCHER_AVX2)
void BlockMarks::MarkLines(const LineBlock&, std::size_t, std::size_t,
                           std::vector<MarkedLine>&) const {}
#endif

}  // namespace kavlor
