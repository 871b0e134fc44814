#pragma once

#include <cstdint>

namespace kavlor {

// Something that shows one step of progress per unit of work; the domain's loops call it.
class Spinner {
 public:
  virtual ~Spinner() = default;
  // Advances the progress display by one step.
  virtual void Spin() = 0;
  // Advances the display by steps steps, as that many Spin calls would; a block of log lines
  // takes one call.
  virtual void SpinSteps(std::uint64_t steps) {
    for (std::uint64_t i = 0; i < steps; ++i) Spin();
  }
};

}  // namespace kavlor
