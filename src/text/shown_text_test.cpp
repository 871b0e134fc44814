#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavlor {
namespace {

TEST(ShownLogTextTest, ControlBytesAndColourCodesBecomeQuestionMarks) {
  static const struct {
    const char* name;
    std::string raw, want;
  } cases[] = {
      {"plain name", "PAT EXAMPLE", "PAT EXAMPLE"},
      {"code page 437 letters stay", "J\x81RGEN \xDB", "J\x81RGEN \xDB"},
      {"bell, escape and delete", "A\aB\x1B[2JC\x7F", "A?B?[2JC?"},
      {"line ends", "A\rB\nC", "A?B?C"},
      {"NUL stays, it shows as a blank", std::string("A\0B", 3), std::string("A\0B", 3)},
      {"a colour code", "@X1FBOSS", "?X1FBOSS"},
      {"lower-case hex digits", "@Xaf", "?Xaf"},
      {"no code without two hex digits", "@XG1 @X1", "@XG1 @X1"},
      {"small x is no code", "@x1F", "@x1F"},
      {"an e-mail address", "PAT@XYZ", "PAT@XYZ"},
      {"two codes", "@X01@X02", "?X01?X02"},
  };
  for (const auto& c : cases) {
    std::string shown = ShownLogText(c.raw);
    EXPECT_EQ(shown, c.want) << c.name;
    EXPECT_EQ(shown.size(), c.raw.size()) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
