/*
 * Serves reads from a string in memory and sends text to a sink; Read is ReadAt at the stored
 * position plus an advance by what was copied, so Append can make an ended source readable again.
 */
#include "text/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace kavlor {

std::size_t MemorySource::Read(char* buffer, std::size_t n) {
  std::size_t count = ReadAt(position_, buffer, n);
  position_ += count;
  return count;
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
  // This test also keeps the subtraction below from wrapping round.
  if (offset >= bytes_.size()) return 0;
  std::size_t count = std::min(n, bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

void WriteText(ByteSink& sink, std::string_view text) { sink.Write(text); }

void WriteLine(ByteSink& sink, std::string_view text) {
  sink.Write(text);
  sink.Write("\r\n");
}

}  // namespace kavlor
