// Reads arbitrary bytes as a setting's number and rounds it, as every numeric setting is read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "text/failure.h"
#include "text/number.h"

namespace {

using kavlor::fuzz::Expect;

// Rounds x and checks the result against the rule: nearest integer, halves to the even one,
// and "Overflow" exactly for the values that round outside 16 bits.
void CheckRounding(double x) {
  const bool fits = x >= -32768.5 && x < 32767.5;
  try {
    std::int16_t rounded = kavlor::RoundToInt16(x);
    Expect(fits, "RoundToInt16 gave a result for a value beyond 16 bits");
    double distance = std::fabs(x - rounded);
    Expect(distance <= 0.5, "RoundToInt16 missed the nearest integer");
    if (distance == 0.5) Expect(rounded % 2 == 0, "RoundToInt16 sent a half to the odd neighbour");
    Expect(kavlor::NumberValue(kavlor::NumberText(rounded)) == rounded,
           "NumberText does not read back as its number");
  } catch (const kavlor::RunEnded& end) {
    Expect(!fits, "RoundToInt16 overflowed on a value within 16 bits");
    Expect(end.message() == kavlor::msg::kOverflow, "RoundToInt16 failed with another message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = kavlor::NumberValue(text);
  Expect(!std::isnan(value), "NumberValue gave NaN");
  CheckRounding(value);
  // The same bytes as a double reach the values no text gives: NaN, infinities, subnormals.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckRounding(raw);
  }
  return 0;
}
