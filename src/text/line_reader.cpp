#include "text/line_reader.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVLOR_READER_AVX2 1
#include <immintrin.h>
#endif

#include "text/failure.h"
#include "text/text.h"

namespace kavlor {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kEndMark = '\x1A';

// Bytes that FindLineByte loads at once.
constexpr std::size_t kBlock = 16;
// Bytes after the held ones that may be read, never used, so that a whole block can be
// loaded near the end of the buffer and a line view has its readable bytes after it.
constexpr std::size_t kSlack = LineReader::kReadableAfterLine;
static_assert(kSlack >= kBlock);

// Index of the first line byte in data[from, length), or length; data holds kSlack
// readable bytes after length.
std::size_t FindLineByte(const char* data, std::size_t from, std::size_t length) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i nul = _mm_setzero_si128();
  const __m128i end_mark = _mm_set1_epi8(kEndMark);
  for (std::size_t i = from; i < length; i += kBlock) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, end_mark)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return std::min(length, i + static_cast<std::size_t>(std::countr_zero(mask)));
  }
  return length;
#else
  std::size_t i = from;
  while (i < length && data[i] != kCr && data[i] != kNul && data[i] != kEndMark && data[i] != kLf)
    ++i;
  return i;
#endif
}

// The bytes of data[from, from + 64) as bit masks: CRs, LFs, and NULs or Ctrl-Zs.
struct ByteMasks {
  std::uint64_t cr, lf, stop;
};

inline ByteMasks MasksOf64(const char* data) {
  ByteMasks m{0, 0, 0};
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i nul = _mm_setzero_si128();
  const __m128i end_mark = _mm_set1_epi8(kEndMark);
  for (int k = 0; k < 4; ++k) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
    auto shift = static_cast<unsigned>(16 * k);
    m.cr |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)))}
            << shift;
    m.lf |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)))}
            << shift;
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(block, nul), _mm_cmpeq_epi8(block, end_mark));
    m.stop |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(stop))} << shift;
  }
#else
  for (unsigned i = 0; i < 64; ++i) {
    const char c = data[i];
    m.cr |= std::uint64_t{c == kCr} << i;
    m.lf |= std::uint64_t{c == kLf} << i;
    m.stop |= std::uint64_t{c == kNul || c == kEndMark} << i;
  }
#endif
  return m;
}

#if defined(KAVLOR_READER_AVX2)
// MasksOf64 with AVX2 at hand; FindCleanWordsAvx2 takes it in whole.
__attribute__((target("avx2"))) inline ByteMasks MasksOf64Avx2(const char* data) {
  const __m256i cr = _mm256_set1_epi8(kCr);
  const __m256i lf = _mm256_set1_epi8(kLf);
  const __m256i nul = _mm256_setzero_si256();
  const __m256i end_mark = _mm256_set1_epi8(kEndMark);
  ByteMasks m{0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * k));
    const auto shift = static_cast<unsigned>(32 * k);
    m.cr |= std::uint64_t{static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(block, cr)))}
            << shift;
    m.lf |= std::uint64_t{static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)))}
            << shift;
    const __m256i stop =
        _mm256_or_si256(_mm256_cmpeq_epi8(block, nul), _mm256_cmpeq_epi8(block, end_mark));
    m.stop |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(stop))} << shift;
  }
  return m;
}
#endif

// Index of the first CR at or after pos; the block has one there. Most lines are short, so
// the CR is looked for in pos's word and the next one without a branch between them.
std::size_t NextCr(const std::uint64_t* cr_bits, std::size_t pos) {
  std::size_t w = pos / 64;
  const std::uint64_t here = cr_bits[w] & (~std::uint64_t{0} << (pos % 64));
  const bool in_here = here != 0;
  std::uint64_t bits = in_here ? here : cr_bits[w + 1];
  w += in_here ? 0 : 1;
  while (bits == 0) bits = cr_bits[++w];
  return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

// Index of the first byte of the line that holds pos: after the CR before pos and the LF
// right after that CR, or 0. Like NextCr, two words are looked at without a branch.
std::size_t LineStart(std::string_view text, const std::uint64_t* cr_bits, std::size_t pos) {
  std::size_t w = pos / 64;
  const std::uint64_t here = cr_bits[w] & ((std::uint64_t{1} << (pos % 64)) - 1);
  const bool in_here = here != 0 || w == 0;
  std::uint64_t bits = in_here ? here : cr_bits[w - 1];
  w -= in_here ? 0 : 1;
  while (bits == 0 && w > 0) bits = cr_bits[--w];
  if (bits == 0) return 0;
  const std::size_t start = w * 64 + 64 - static_cast<std::size_t>(std::countl_zero(bits));
  return text[start] == kLf ? start + 1 : start;
}

// What the word pass of TakeCleanLines found.
struct CleanWords {
  std::size_t words;  // the words of CR bits written, each the CRs that end a block line
  std::size_t lines;  // the CRs in them
  bool stopped;       // a stop byte or a line too long ends the block, not the held bytes
};

// MasksOf64 by the instructions that kAvx2 says are at hand.
template <bool kAvx2>
inline ByteMasks Masks(const char* data) {
#if defined(KAVLOR_READER_AVX2)
  if constexpr (kAvx2) return MasksOf64Avx2(data);
#endif
  return MasksOf64(data);
}

// The CR bits of the 64-byte words of data[0, held) up to where the block's lines end, into
// cr_bits; a template so that the AVX2 copy is compiled whole with AVX2 and POPCNT.
template <bool kAvx2>
inline CleanWords FindCleanWords(const char* data, std::size_t held, std::uint64_t* cr_bits) {
  constexpr std::size_t kWord = 64;
  std::size_t words = 0;       // the words of cr_bits_ that hold the block's CRs
  std::size_t line_start = 0;  // start of the line that the next CR ends, or one byte earlier
  bool cr_before = false;      // the byte before the word is a CR
  std::size_t lines = 0;
  for (std::size_t at = 0; at < held; at += kWord) {
    ByteMasks m = Masks<kAvx2>(data + at);
    const std::size_t valid = std::min(kWord, held - at);
    const std::uint64_t in = valid == kWord ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
    m.cr &= in;
    // A CR is no line end for the block unless the byte after it is held: it may be an LF.
    if (at + valid == held) m.cr &= ~(std::uint64_t{1} << (valid - 1));
    const std::uint64_t bare_lf = m.lf & ~((m.cr << 1) | std::uint64_t{cr_before}) & in;
    cr_before = (m.cr >> 63) != 0;
    const std::uint64_t stops = (m.stop & in) | bare_lf;
    // Only the CRs before the first stop end lines of the block.
    std::uint64_t crs =
        stops == 0 ? m.cr : m.cr & ((std::uint64_t{1} << std::countr_zero(stops)) - 1);
    // A line longer than kMaxTextLength is cut by ReadLine, so the block ends before it.
    if (crs != 0 &&
        at + static_cast<std::size_t>(std::countr_zero(crs)) - line_start > kMaxTextLength)
      return {words, lines, true};
    if (crs == 0 && at + valid - line_start > kMaxTextLength) return {words, lines, true};
    cr_bits[words++] = crs;
    if (crs != 0) {
      lines += static_cast<std::size_t>(std::popcount(crs));
      line_start = at + 64 - static_cast<std::size_t>(std::countl_zero(crs));
    }
    if (crs != m.cr || stops != 0) return {words, lines, true};
  }
  return {words, lines, false};
}

// FindCleanWords for any processor.
CleanWords FindCleanWordsPlain(const char* data, std::size_t held, std::uint64_t* cr_bits) {
  return FindCleanWords<false>(data, held, cr_bits);
}

#if defined(KAVLOR_READER_AVX2)
// FindCleanWords where the processor has AVX2, POPCNT and BMI; flattened, so that the loop
// and the masks are compiled for them.
__attribute__((target("avx2,popcnt,bmi"), flatten)) CleanWords FindCleanWordsAvx2(
    const char* data, std::size_t held, std::uint64_t* cr_bits) {
  return FindCleanWords<true>(data, held, cr_bits);
}

// True when FindCleanWordsAvx2 may run here.
bool ReaderHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
  }();
  return has;
}
#endif

// The CR bits of the clean lines held in data[0, held), into cr_bits, grown to fit.
CleanWords FindHeldCleanWords(const char* data, std::size_t held,
                              std::vector<std::uint64_t>& cr_bits) {
  cr_bits.resize(held / 64 + 2);
#if defined(KAVLOR_READER_AVX2)
  return ReaderHasAvx2() ? FindCleanWordsAvx2(data, held, cr_bits.data())
                         : FindCleanWordsPlain(data, held, cr_bits.data());
#else
  return FindCleanWordsPlain(data, held, cr_bits.data());
#endif
}

}  // namespace

std::size_t FindBareLineFeed(std::string_view bytes, bool cr_before) {
  constexpr std::size_t kWord = 64;
  std::size_t at = 0;
  for (; at + kWord <= bytes.size(); at += kWord) {
    const ByteMasks m = MasksOf64(bytes.data() + at);
    const std::uint64_t bare = m.lf & ~((m.cr << 1) | std::uint64_t{cr_before});
    if (bare != 0) return at + static_cast<std::size_t>(std::countr_zero(bare));
    cr_before = (m.cr >> 63) != 0;
  }
  for (; at < bytes.size(); ++at) {
    if (bytes[at] == kLf && !cr_before) return at;
    cr_before = bytes[at] == kCr;
  }
  return bytes.size();
}

HeldBlock& HeldBlock::operator=(HeldBlock&& other) noexcept {
  if (this != &other) {
    Release();
    reader_ = std::exchange(other.reader_, nullptr);
    block_ = std::exchange(other.block_, LineBlock{});
  }
  return *this;
}

void HeldBlock::Release() {
  if (reader_ != nullptr) std::exchange(reader_, nullptr)->Release(block_);
  block_ = LineBlock{};
}

std::string_view LineAt(const LineBlock& block, std::size_t pos) {
  const std::size_t begin = LineStart(block.text, block.cr_bits, pos);
  return block.text.substr(begin, NextCr(block.cr_bits, pos) - begin);
}

std::size_t NextLineStart(const LineBlock& block, std::size_t pos) {
  const std::size_t start = NextCr(block.cr_bits, pos) + 1;
  return start < block.text.size() && block.text[start] == kLf ? start + 1 : start;
}

LineReader::LineReader(ByteSource& source, std::uint64_t start_offset, std::size_t buffer_size)
    : source_(source),
      buffer_(std::max<std::size_t>(buffer_size, 1) + kSlack),
      other_buffer_(buffer_.size()),
      buffer_offset_(start_offset),
      line_(kMaxTextLength + kSlack) {}

std::size_t LineReader::capacity() const { return buffer_.size() - kSlack; }

void LineReader::Release(const LineBlock& block) {
  // The vectors' bytes stay where they are when the vectors swap, so a block's buffer is the
  // one whose bytes hold its text.
  const char* text = block.text.data();
  const bool in_buffer = text >= buffer_.data() && text < buffer_.data() + buffer_.size();
  --(in_buffer ? buffer_holds_ : other_holds_);
  --(block.cr_bits == cr_bits_.data() ? cr_bits_holds_ : other_cr_bits_holds_);
}

std::size_t LineReader::ReadIntoOtherBuffer(std::size_t keep_from) {
  // A held block's bytes must stay as they are until it is released.
  if (other_holds_ != 0) Fail(msg::kIllegalFunctionCall);
  const std::size_t kept = length_ - keep_from;
  std::copy_n(buffer_.data() + keep_from, kept, other_buffer_.data());
  std::swap(buffer_, other_buffer_);
  std::swap(buffer_holds_, other_holds_);
  buffer_offset_ += keep_from;
  position_ = 0;
  const std::size_t got = source_.Read(buffer_.data() + kept, capacity() - kept);
  // The kept bytes reached the raw copy when they were first read.
  if (raw_copy_ != nullptr && got > 0) raw_copy_->Write({buffer_.data() + kept, got});
  length_ = kept + got;
  return got;
}

bool LineReader::Refill() { return ReadIntoOtherBuffer(length_) > 0; }

bool LineReader::RefillKeepingHeld() { return ReadIntoOtherBuffer(position_) > 0; }

bool LineReader::AtEndOfFileSlowly() {
  if (end_mark_ || drained_) return true;
  if (position_ == length_ && !Refill()) return true;
  if (buffer_[position_] == kEndMark) {
    end_mark_ = offset();
    return true;
  }
  return false;
}

std::string_view LineReader::ReadLine() {
  if (AtEndOfFile()) Fail(msg::kInputPastEnd);
  line_offset_ = offset();
  const char* data = buffer_.data();
  std::size_t end = FindLineByte(data, position_, length_);
  // Most lines stand whole in the buffer with a CR after them and an LF or a next byte held
  // after that; they need no copy.
  if (end + 1 < length_ && data[end] == kCr && end - position_ <= kMaxTextLength) {
    std::string_view line(data + position_, end - position_);
    position_ = data[end + 1] == kLf ? end + 2 : end + 1;
    return line;
  }
  line_length_ = 0;
  bool after_lf = false;  // an LF that is part of the line keeps a following CR in it too
  while (position_ < length_ || Refill()) {
    data = buffer_.data();
    // Take the run of ordinary bytes in one piece.
    std::size_t i = FindLineByte(data, position_, length_);
    if (i > position_) {
      std::size_t take = std::min(kMaxTextLength - line_length_, i - position_);
      std::copy_n(data + position_, take, line_.data() + line_length_);
      line_length_ += take;
      position_ = i;
      after_lf = false;
      continue;
    }
    char c = data[position_];
    if (c == kEndMark) {
      end_mark_ = offset();
      break;
    }
    ++position_;
    if (c == kNul) {
      // A NUL is left out of the line but still stands between its neighbours, so a CR after
      // LF NUL does not directly follow the LF and ends the line.
      after_lf = false;
      continue;
    }
    if (c == kCr && !after_lf) {
      if ((position_ < length_ || Refill()) && buffer_[position_] == kLf) ++position_;
      break;
    }
    after_lf = (c == kLf);
    if (after_lf) ++bare_lf_count_;  // only here: a line with an LF never takes the fast path
    if (line_length_ < kMaxTextLength) line_[line_length_++] = c;
  }
  return {line_.data(), line_length_};
}

HeldBlock LineReader::TakeCleanLines() {
  constexpr std::size_t kWord = 64;
  static_assert(kSlack >= kWord);
  // The CR bits go where the block before the one in hand had them.
  if (other_cr_bits_holds_ != 0) Fail(msg::kIllegalFunctionCall);
  CleanWords found =
      FindHeldCleanWords(buffer_.data() + position_, length_ - position_, other_cr_bits_);
  // A line cut by the buffer's end is read whole after a refill, not by ReadLine, so that
  // the lines of a large log come in blocks from its first byte to its last; where the refill
  // would fill a held block's buffer, ReadLine takes the line once the block is released.
  if (found.lines == 0 && !found.stopped && length_ - position_ < capacity() && other_holds_ == 0 &&
      RefillKeepingHeld())
    found = FindHeldCleanWords(buffer_.data(), length_, other_cr_bits_);
  const char* data = buffer_.data() + position_;
  const std::size_t words = found.words;
  const std::size_t lines = found.lines;
  if (lines == 0) return {};
  // The CR bits of the block before stay as they are, for a scan that still handles it.
  std::swap(cr_bits_, other_cr_bits_);
  std::swap(cr_bits_holds_, other_cr_bits_holds_);
  // The block ends after its last CR, and after the LF that follows it.
  std::size_t w = words;
  while (cr_bits_[w - 1] == 0) --w;
  const std::size_t last_cr =
      (w - 1) * kWord + 63 - static_cast<std::size_t>(std::countl_zero(cr_bits_[w - 1]));
  std::size_t end = last_cr + 1;
  if (data[end] == kLf) ++end;
  // The last line starts after the CR (and its LF) before its own, or at the block's start.
  std::uint64_t before = cr_bits_[w - 1] & ~(std::uint64_t{1} << (last_cr % kWord));
  while (before == 0 && w > 1) before = cr_bits_[--w - 1];
  std::size_t last_line = 0;
  if (before != 0) {
    last_line = (w - 1) * kWord + 64 - static_cast<std::size_t>(std::countl_zero(before));
    if (data[last_line] == kLf) ++last_line;
  }
  std::fill(cr_bits_.begin() + static_cast<std::ptrdiff_t>(words), cr_bits_.end(), 0);
  line_offset_ = offset() + last_line;
  position_ += end;
  ++buffer_holds_;
  ++cr_bits_holds_;
  return HeldBlock(*this, {std::string_view(data, end), cr_bits_.data(), lines});
}

void LineReader::StartRawCopy(std::uint64_t from, ByteSink& sink) {
  raw_copy_ = &sink;
  std::vector<char> chunk;
  if (from < buffer_offset_) {
    // The line began in a part of the source that no longer stands in the buffer.
    chunk.resize(std::min<std::uint64_t>(capacity(), buffer_offset_ - from));
    while (from < buffer_offset_) {
      std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), buffer_offset_ - from));
      std::size_t got = source_.ReadAt(from, chunk.data(), want);
      if (got == 0) Fail(msg::kInputPastEnd);
      sink.Write({chunk.data(), got});
      from += got;
    }
  }
  std::size_t begin = static_cast<std::size_t>(from - buffer_offset_);
  if (begin < length_) sink.Write({buffer_.data() + begin, length_ - begin});
}

void LineReader::DrainRawCopy() {
  while (Refill()) {
  }
  drained_ = true;
}

}  // namespace kavlor
