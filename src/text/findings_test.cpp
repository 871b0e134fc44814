/*
 * Checks the edit distance, the hint at a misspelt name and the quoting of values, each with a
 * table of cases run in one loop that prints the case's name on failure.
 */
#include "text/findings.h"

#include <gtest/gtest.h>

#include <string>

namespace kavlor {
namespace {

// Swapped neighbours cost 2, because the distance has no step for a swap.
TEST(EditDistanceTest, CountsTheEditsWithoutRegardToCase) {
  static const struct {
    const char* name;
    std::string_view a, b;
    int want;
  } cases[] = {
      {"same", "Yellow", "Yellow", 0},
      {"case only", "yELLOW", "Yellow", 0},
      {"one left out", "Yelow", "Yellow", 1},
      {"one replaced", "Grey", "Gray", 1},
      {"two swapped", "TitelText", "TitleText", 2},
      {"empty against a name", "", "Red", 3},
      {"blank inside", "Bright Blue", "BrightBlue", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(EditDistance(c.a, c.b), c.want) << c.name;
}

// A hint needs three times the distance to be at most the name's length plus 2. "LightBlue" is 2
// edits from "BrightBlue", and 6 is within 12; empty text is 4 from "Blue", and 12 is over 6.
// Distance 0 gives no hint.
TEST(ClosestNameTest, HintsOnlyAtLikelyMisspellings) {
  static constexpr std::string_view kNames[] = {"Black", "Blue", "Gray", "BrightBlue", "Yellow"};
  static const struct {
    const char* name;
    std::string_view text;
    std::optional<std::string_view> want;
  } cases[] = {
      {"a letter missing", "Yelow", "Yellow"},
      {"another spelling", "Grey", "Gray"},
      {"a word of its own", "LightBlue", "BrightBlue"},
      {"nothing like a name", "Purple", std::nullopt},
      {"the name itself needs no hint", "blue", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClosestName(c.text, kNames), c.want) << c.name;
}

// The long value has 43 characters: 40 are kept and "..." follows.
TEST(ShownValueTest, QuotesBlanksAtTheEndsAndCutsLongValues) {
  static const struct {
    const char* name;
    std::string_view value;
    std::string want;
  } cases[] = {
      {"plain", "Yellow", "Yellow"},
      {"blank before", " Yellow", "\" Yellow\""},
      {"blank after", "PCH.BBS ", "\"PCH.BBS \""},
      {"inner blank only", "Bright Blue", "Bright Blue"},
      {"empty", "", ""},
      {"long", std::string_view("0123456789012345678901234567890123456789ABC"),
       "0123456789012345678901234567890123456789..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownValue(c.value), c.want) << c.name;
}

}  // namespace
}  // namespace kavlor
