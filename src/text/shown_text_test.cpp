/*
 * Checks the log text masking in two ways. A table pairs raw texts with the exact text expected
 * and also checks that the change test agrees with it. A seeded random run then looks for leftover
 * controls or codes in short texts, using its own reading of a code.
 */
#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>

namespace kavlor {
namespace {

TEST(ShownLogTextTest, ControlBytesAndColourCodesBecomeQuestionMarks) {
  static const struct {
    const char* name;
    // A std::string rather than a char pointer, so that a row can hold a NUL when its length is
    // given.
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain name", "PAT EXAMPLE", "PAT EXAMPLE"},
      {"escape sequences", "\x1B[2J\x1B[31mRED", "?[2J?[31mRED"},
      {"tab, bell, backspace", "TABBY\tCAT\x07\x08", "TABBY?CAT??"},
      {"NUL and DEL", std::string("A\0B\x7F", 4), "A?B?"},
      {"capital X code", "@X4FHACKER @X1E", "?X4FHACKER ?X1E"},
      {"small x code, small hex digits", "@x4fHACKER", "?x4fHACKER"},
      {"code cut by the end after its X", "JOHN@X", "JOHN?X"},
      {"code cut by the end after one digit", "JOHN@X4", "JOHN?X4"},
      {"an @ alone at the end stays", "JOHN@", "JOHN@"},
      {"no hex digit after the X", "@XYZ @X4G", "@XYZ @X4G"},
      {"blanks after a cut code: no code", "JOHN@X  ", "JOHN@X  "},
      {"mail address", "bob@x12.com", "bob?x12.com"},
      {"an @ before a code", "@@X07", "@?X07"},
      {"code page 437 letters and box characters stay", "J\x81RGEN \xC9\xCD\xBB \xB0\xDB",
       "J\x81RGEN \xC9\xCD\xBB \xB0\xDB"},
      {"high bytes are no control", "\x80\x9B\xFF", "\x80\x9B\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownLogText(c.raw), c.shown) << c.name;
    // The flag is worked out from the row itself, so unchanged rows also test for false.
    EXPECT_EQ(ShownLogTextChanges(c.raw), c.raw != c.shown) << c.name;
  }
}

// No text, however it was cut, shows a control byte or a colour code, or changes its length.
TEST(ShownLogTextTest, NoShownTextHoldsAControlOrACode) {
  std::mt19937 random(22);
  // Mostly bytes that start, continue or break a code, so codes turn up often; the 14 must match
  // the byte count.
  const std::string alphabet = std::string("@Xx0Ff9 G?\x1B\t\x7F\x01", 14);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 8, which covers the empty text and many codes cut by the end.
    std::string raw(round % 9, ' ');
    for (char& c : raw) c = alphabet[pick(random)];
    std::string shown = ShownLogText(raw);
    ASSERT_EQ(shown.size(), raw.size()) << raw;
    // No code can be read from the shown text, nor from it followed by two hex digits.
    std::string followed = shown + "0F";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      ASSERT_FALSE(IsControlByte(shown[i])) << raw;
      auto hex = [&](std::size_t k) {
        return std::isxdigit(static_cast<unsigned char>(followed[k])) != 0;
      };
      // The two added bytes keep i + 1 in range, and let a final "@X" be read as "@X0F".
      bool code = followed[i] == '@' && (followed[i + 1] == 'X' || followed[i + 1] == 'x') &&
                  i + 3 < followed.size() && hex(i + 2) && hex(i + 3);
      ASSERT_FALSE(code) << raw;
    }
  }
}

}  // namespace
}  // namespace kavlor
