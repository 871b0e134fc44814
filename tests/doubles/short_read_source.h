#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "text/byte_stream.h"

namespace kavlor::testing {

// A source whose reads give at most the sizes of a list in turn, over and over, as a pipe or
// a log still being written gives less than was asked.
class ShortReadSource : public ByteSource {
 public:
  ShortReadSource(std::string bytes, std::vector<std::size_t> sizes)
      : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}
  std::size_t Read(char* buffer, std::size_t n) override {
    const std::size_t most = sizes_[next_++ % sizes_.size()];
    const std::size_t got = ReadAt(position_, buffer, std::min(n, most));
    position_ += got;
    return got;
  }
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, bytes_.size() - offset);
    std::copy_n(bytes_.data() + offset, got, buffer);
    return got;
  }

 private:
  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
  std::size_t position_ = 0;
};

}  // namespace kavlor::testing
