#include "text/line_reader.h"

#include <algorithm>

#include "text/failure.h"
#include "text/text.h"

namespace kavlor {

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kEndMark = '\x1A';
}  // namespace

LineReader::LineReader(ByteSource& source, std::uint64_t start_offset, std::size_t buffer_size)
    : source_(source), buffer_(std::max<std::size_t>(buffer_size, 1)), buffer_offset_(start_offset) {
  line_.reserve(256);
}

bool LineReader::Refill() {
  buffer_offset_ += length_;
  position_ = 0;
  length_ = source_.Read(buffer_.data(), buffer_.size());
  if (raw_copy_ != nullptr && length_ > 0) raw_copy_->Write({buffer_.data(), length_});
  return length_ > 0;
}

bool LineReader::AtEndOfFile() {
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
  line_.clear();
  line_offset_ = offset();
  bool after_lf = false;  // an LF that is part of the line keeps a following CR in it too
  while (position_ < length_ || Refill()) {
    const char* data = buffer_.data();
    std::size_t i = position_;
    // Take the run of ordinary bytes in one piece.
    while (i < length_) {
      char c = data[i];
      if (c == kCr || c == kNul || c == kEndMark || c == kLf) break;
      ++i;
    }
    if (i > position_) {
      std::size_t room = kMaxTextLength - line_.size();
      line_.append(data + position_, std::min(room, i - position_));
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
    if (c == kNul) continue;
    if (c == kCr && !after_lf) {
      if ((position_ < length_ || Refill()) && buffer_[position_] == kLf) ++position_;
      break;
    }
    after_lf = (c == kLf);
    if (line_.size() < kMaxTextLength) line_ += c;
  }
  return line_;
}

void LineReader::StartRawCopy(std::uint64_t from, ByteSink& sink) {
  raw_copy_ = &sink;
  std::vector<char> chunk;
  if (from < buffer_offset_) {
    // The line began in a part of the source that no longer stands in the buffer.
    chunk.resize(std::min<std::uint64_t>(buffer_.size(), buffer_offset_ - from));
    while (from < buffer_offset_) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), buffer_offset_ - from));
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
