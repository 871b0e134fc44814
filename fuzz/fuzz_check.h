#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kavlor::fuzz {

// Reports a broken promise of the code under test and stops, so that libFuzzer keeps the
// input that broke it.
[[noreturn]] inline void Broken(std::string_view what) {
  std::fprintf(stderr, "kavlor fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Stops as Broken unless holds.
inline void Expect(bool holds, std::string_view what) {
  if (!holds) Broken(what);
}

}  // namespace kavlor::fuzz
