#include "text/line_reader.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

LineReader::LineReader(ByteSource& source, std::uint64_t start_offset, std::size_t buffer_size)
    : source_(source),
      buffer_(std::max<std::size_t>(buffer_size, 1) + kSlack),
      buffer_offset_(start_offset),
      line_(kMaxTextLength + kSlack) {}

std::size_t LineReader::capacity() const { return buffer_.size() - kSlack; }

bool LineReader::Refill() {
  buffer_offset_ += length_;
  position_ = 0;
  length_ = source_.Read(buffer_.data(), capacity());
  if (raw_copy_ != nullptr && length_ > 0) raw_copy_->Write({buffer_.data(), length_});
  return length_ > 0;
}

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
