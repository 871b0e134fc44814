/*
 * Checks the byte-to-glyph mapping in two passes. The first pins chosen bytes, control codes among
 * them, to exact UTF-8 text. The second sweeps the full byte range for properties a wrong table
 * entry would break, such as a glyph used twice.
 */
#include "console/console_cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kavlor {
namespace {

TEST(Cp437GlyphTest, ShowsTheCharacterOfThePcFont) {
  static const struct {
    unsigned char byte;
    const char* want;
    const char* name;
  } cases[] = {
      {0xDB, "\u2588", "full block"},
      {0xDF, "\u2580", "upper half block"},
      {0xDC, "\u2584", "lower half block"},
      {0xDD, "\u258C", "left half block"},
      {0xDE, "\u2590", "right half block"},
      {0xFE, "\u25A0", "small square"},
      {0xB0, "\u2591", "light shade"},
      {0xC9, "\u2554", "double corner"},
      {0x81, "\u00FC", "u with diaeresis"},
      {0xE1, "\u00DF", "sharp s"},
      {0xFF, "\u00A0", "last byte"},
      {'A', "A", "letter"},
      {' ', " ", "blank"},
      {0x00, " ", "zero byte shows blank"},
      {0x01, "\u263A", "smiling face"},
      {0x07, "\u2022", "bell byte as a dot"},
      {0x1B, "\u2190", "escape byte as an arrow"},
      {0x0D, "\u266A", "carriage return as a note"},
      {0x0A, "\u25D9", "line feed as a circle"},
      {0x7F, "\u2302", "house"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.want) << c.name;
}

TEST(Cp437GlyphTest, EveryByteIsOneDistinctPrintableCharacter) {
  std::set<std::string> seen;
  for (int byte = 0; byte < 256; ++byte) {
    std::string glyph(Cp437Glyph(static_cast<unsigned char>(byte)));
    ASSERT_FALSE(glyph.empty()) << byte;
    // Read as unsigned, since UTF-8 bytes from 0x80 up would be negative in a signed char and fail
    // the range check.
    for (unsigned char b : glyph) {
      EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << byte << " would act as a control";
    }
    // One UTF-8 sequence: a lead byte, then continuation bytes only.
    std::size_t length = glyph.size();
    unsigned char lead = static_cast<unsigned char>(glyph[0]);
    // The lead byte gives the sequence length: 0xC3, which starts U+00FC, gives 2, and 0xE2, which
    // starts U+2588, gives 3.
    std::size_t want = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(length, want) << byte;
    // Byte 0 shows the same blank as 0x20, so it stays out of the set; otherwise 0x20 would count
    // as a repeat.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "byte " << byte << " repeats a glyph";
    }
  }
}

}  // namespace
}  // namespace kavlor
