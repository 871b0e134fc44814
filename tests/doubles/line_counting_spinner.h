#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/progress.h"
#include "text/byte_stream.h"

namespace kavlor::testing {

// Records, at each spin, how many complete lines the sink held.
class LineCountingSpinner : public Spinner {
 public:
  explicit LineCountingSpinner(const MemorySink& sink) : sink_(sink) {}
  void Spin() override {
    std::size_t lines = 0;
    const std::string& bytes = sink_.bytes();
    for (std::size_t p = bytes.find("\r\n"); p != std::string::npos;
         p = bytes.find("\r\n", p + 2)) {
      ++lines;
    }
    lines_at_spin.push_back(lines);
  }
  // The count of complete lines at each spin, first spin first.
  std::vector<std::size_t> lines_at_spin;

 private:
  const MemorySink& sink_;
};

}  // namespace kavlor::testing
