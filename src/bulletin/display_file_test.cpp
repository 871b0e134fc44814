/*
 * Tests the layout of display files by turning the parsed rows back into a short text that shows
 * colours, bytes and row ends at once. Most cases go through ParseDisplayFile, then RunsOf inside
 * Describe, and compare one string. The last test looks at the cells directly, so it does not
 * depend on RunsOf.
 */
#include "bulletin/display_file.h"

#include <gtest/gtest.h>

#include <string>

namespace kavlor {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The rows in a compact notation: "{bf}" before each run of colours, then the end of each
// row: "$" a line end, "~" a wrap at column 80, "." the end of the file.
std::string Describe(const DisplayFile& file) {
  // "@X1EA" and a line end come out as "{1E}A$". A row without cells shows only its end mark, as
  // in "$$" for two empty lines.
  std::string out;
  for (const DisplayRow& row : file.rows) {
    for (const DisplayRun& run : RunsOf(row)) {
      out += std::string("{") + kHex[run.background] + kHex[run.foreground] + "}" + run.bytes;
    }
    out += row.end == RowEnd::kLineEnd ? "$" : row.end == RowEnd::kWrap ? "~" : ".";
  }
  return out;
}

std::string Xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

TEST(ParseDisplayFileTest, CodesLineEndsAndWrapping) {
  // The cases near 80 characters fix when the cursor moves: after exactly 80 the row ends with "~"
  // and nothing follows, while a CR LF right behind it ends a further, empty row.
  static const struct {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"plain text in light grey on black", "Hi", "{07}Hi."},
      {"a code sets background then foreground", "@X1EHi", "{1E}Hi."},
      {"a code in the middle of a line", "A@X4FB", "{07}A{4F}B."},
      {"a bright background", "@XF0A", "{F0}A."},
      {"lowercase hex digits", "@X1eHi@Xa0!", "{1E}Hi{A0}!."},
      {"a lowercase x is no code", "@x1EHi", "{07}@x1EHi."},
      {"@X at the end of the file", "A@X", "{07}A@X."},
      {"@X with one digit at the end", "A@X1", "{07}A@X1."},
      {"@X with one digit and a non-digit", "@X1GZ", "{07}@X1GZ."},
      {"@Y is no code", "@Y1EZ", "{07}@Y1EZ."},
      {"an @ before a code is text", "@@X1EZ", "{07}@{1E}Z."},
      {"a code only writes nothing", "@X1E", ""},
      {"the empty file", "", ""},
      {"CR LF ends a row", "A\r\nB", "{07}A${07}B."},
      {"a final CR LF leaves no row behind", "A\r\n", "{07}A$"},
      {"empty lines", "\r\n\r\n", "$$"},
      {"a lone LF and a lone CR end rows too", "A\nB\rC", "{07}A${07}B${07}C."},
      {"colours carry over a line end", "@X1EA\r\nB", "{1E}A${1E}B."},
      {"control bytes are characters", "\x1b[\x07\xDB", "{07}\x1b[\x07\xDB."},
      {"a line of exactly 80 characters", Xs(80), "{07}" + Xs(80) + "~"},
      {"80 characters and CR LF give an empty row", Xs(80) + "\r\nB", "{07}" + Xs(80) + "~${07}B."},
      {"a line of 81 characters", Xs(81), "{07}" + Xs(80) + "~{07}x."},
      {"a code right before column 80", Xs(79) + "@X1Ey", "{07}" + Xs(79) + "{1E}y~"},
      {"160 characters fill two rows", Xs(160), "{07}" + Xs(80) + "~{07}" + Xs(80) + "~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(ParseDisplayFile(c.bytes)), c.want) << c.name;
  }
}

// The byte 0xB0 lies above 0x7F, so this also shows that it is stored as an unsigned value.
TEST(ParseDisplayFileTest, CellsKeepTheirBytesAndColours) {
  DisplayFile file = ParseDisplayFile("@X9Ca\xB0");
  ASSERT_EQ(file.rows.size(), 1u);
  // In "@X9Ca" the letter a is a hex digit too, but a code takes only two, so it is text.
  // Background 9 comes first in the code but last in the cell.
  DisplayCell a{'a', 0xC, 0x9};
  DisplayCell shade{0xB0, 0xC, 0x9};
  EXPECT_EQ(file.rows[0].cells, (std::vector<DisplayCell>{a, shade}));
}

}  // namespace
}  // namespace kavlor
