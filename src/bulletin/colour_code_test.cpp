/*
 * Checks how colour names turn into the hex digits of "@X" codes. The first table covers single
 * names, the second pairs of names, and the last test a foreground on black. A name that is not
 * known counts as black rather than as an error, and the tests pin that down at each of the three
 * levels.
 */
#include "bulletin/colour_code.h"

#include <gtest/gtest.h>

namespace kavlor {
namespace {

TEST(ColourDigitTest, NamesMapToPaletteDigits) {
  // Letter case is ignored but blanks and partial names are not forgiven: "brightwhite" gives F,
  // while " White" and "Whit" give 0.
  static const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"Black", "0"},
      {"Blue", "1"},
      {"Green", "2"},
      {"Cyan", "3"},
      {"Red", "4"},
      {"Magenta", "5"},
      {"Brown", "6"},
      {"White", "7"},
      {"Gray", "8"},
      {"BrightBlue", "9"},
      {"BrightGreen", "A"},
      {"BrightCyan", "B"},
      {"BrightRed", "C"},
      {"BrightMagenta", "D"},
      {"Yellow", "E"},
      {"BrightWhite", "F"},
      {"brightwhite", "F"},
      {"YELLOW", "E"},
      {"gRaY", "8"},
      // Anything that is not one of the sixteen names whole is black.
      {"Grey", "0"},
      {"LightBlue", "0"},
      {"", "0"},
      {" White", "0"},
      {"White ", "0"},
      {"Bright White", "0"},
      {"Whit", "0"},
      {"BrightWhiteX", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourDigit(c.name), c.want) << "'" << c.name << "'";
  }
}

TEST(ColourCodeTest, BackgroundDigitComesFirst) {
  // White is 7 and BrightWhite is F, so that pair gives "@X7F" and a swap would give "@XF7". Grey
  // and Teal are both unknown, hence "@X00".
  static const struct {
    const char* background;
    const char* foreground;
    const char* want;
  } cases[] = {
      {"White", "BrightWhite", "@X7F"}, {"Black", "BrightBlue", "@X09"}, {"White", "Gray", "@X78"},
      {"Blue", "Yellow", "@X1E"},       {"Grey", "Teal", "@X00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourCode(c.background, c.foreground), c.want)
        << c.background << " / " << c.foreground;
  }
}

TEST(ColourCodeTest, OnBlackCodeHasBackgroundZero) {
  EXPECT_EQ(OnBlackCode("BrightWhite"), "@X0F");
  EXPECT_EQ(OnBlackCode("Gray"), "@X08");
  EXPECT_EQ(OnBlackCode("nonsense"), "@X00");
}

}  // namespace
}  // namespace kavlor
