#pragma once

#include "console/progress.h"

namespace kavlor::testing {

// A spinner that only counts its steps.
struct CountingSpinner : Spinner {
  void Spin() override { ++spins; }
  int spins = 0;
};

}  // namespace kavlor::testing
