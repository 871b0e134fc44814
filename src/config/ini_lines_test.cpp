/*
 * Holds the splitter, the charset test and the conversion to code page 437 to their edge cases.
 * The first two read from a ByteSource, either whole from memory or one byte a call through
 * TrickleSource, which brings out whatever state must survive from one read to the next. The
 * conversion works on text alone and is checked in both directions against Cp437Glyph, so the
 * glyph table itself is the measure.
 */
#include "config/ini_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console_cp437.h"

namespace kavlor {
namespace {

// A source that hands out one byte a call, so that every line end and every UTF-8 sequence
// is cut between two reads.
class TrickleSource : public ByteSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  // Moves on by what ReadAt gave; at the end that is 0, so further calls keep reporting the end.
  std::size_t Read(char* buffer, std::size_t n) override {
    std::size_t got = ReadAt(position_, buffer, n);
    position_ += got;
    return got;
  }
  // Leaves position_ alone, so CharsetOf can look through the bytes before a splitter reads them.
  // A return of 0 is what both take for the end.
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override {
    if (n == 0 || offset >= bytes_.size()) return 0;
    buffer[0] = bytes_[offset];
    return 1;
  }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// Every line that the splitter hands out of source.
std::vector<std::string> LinesOf(ByteSource& source, std::size_t max_length = kMaxTextLength) {
  IniLineSplitter splitter(source, max_length);
  std::vector<std::string> lines;
  Text line;
  while (splitter.Next(line)) lines.push_back(line);
  return lines;
}

TEST(IniLineSplitterTest, LineEndsCutBetweenReads) {
  // The length is given because the text holds a NUL, at which a plain C string would stop. The CR
  // after "D\n" has no LF behind it and so ends an empty line; Ctrl-Z closes "EF", and G is never
  // reached.
  TrickleSource source(std::string("A\r\nB\rC\nD\n\rE\0F\x1AG\r\n", 17));
  EXPECT_EQ(LinesOf(source), (std::vector<std::string>{"A", "B", "C", "D", "", "EF"}));
}

TEST(IniLineSplitterTest, CutsALongLineAndGoesOnAfterIt) {
  // The 90 bytes past the limit are read and dropped up to the LF; they do not become a line of
  // their own.
  MemorySource source(std::string(100, 'x') + "\nnext\n");
  EXPECT_EQ(LinesOf(source, 10), (std::vector<std::string>{std::string(10, 'x'), "next"}));
}

// Bytes that are no UTF-8 make a file mixed only beside a valid multi-byte sequence. The overlong
// form, the surrogate and the value past U+10FFFF stand alone in their rows, so those files count
// as code page 437.
TEST(CharsetOfTest, ValidUtf8WithAMultiByteSequenceOnlyIsUtf8) {
  using enum IniCharset;
  static const struct {
    const char* name;
    std::string bytes;
    IniCharset want;
  } cases[] = {
      {"two-byte character", "TitleText=Caf\xC3\xA9\r\n", kUtf8},
      {"three-byte character", "CheckMarkSymbol=\xE2\x88\x9A\r\n", kUtf8},
      {"four-byte character", "TitleText=\xF0\x9F\x98\x80\r\n", kUtf8},
      {"byte-order mark only", "\xEF\xBB\xBF[PCH_Bulletin]\r\n", kUtf8},
      {"plain ASCII", "[PCH_Bulletin]\r\nLogFile=A.LOG\r\n", kCp437},
      {"code page 437 check mark", "CheckMarkSymbol=\xFB\r\n", kCp437},
      {"code page 437 e acute", "TitleText=Caf\x82\r\n", kCp437},
      {"UTF-8, then a stray byte", "A=\xC3\xA9\r\nB=\x82\r\n", kMixed},
      {"a stray byte, then UTF-8", "B=\xFB\r\nA=\xC3\xA9\r\n", kMixed},
      {"overlong form", "A=\xC0\xAF", kCp437},
      {"surrogate", "A=\xED\xA0\x80", kCp437},
      {"past U+10FFFF", "A=\xF4\x90\x80\x80", kCp437},
      {"sequence cut by the end", "A=\xC3\xA9\xC3", kMixed},
      {"sequence cut by a line end", "A=\xE2\x88\r\n\x9A", kCp437},
      {"bytes after a Ctrl-Z do not count", "A=\xC3\xA9\x1A\x82", kUtf8},
      {"UTF-8 only after a Ctrl-Z", "A=1\x1A\xC3\xA9", kCp437},
  };
  for (const auto& c : cases) {
    MemorySource whole(c.bytes);
    EXPECT_EQ(CharsetOf(whole), c.want) << c.name;
    // Here each multi-byte sequence is cut, so CharsetOf has to carry its start along: E2, then E2
    // 88, and only with 9A does the check mark decode.
    TrickleSource trickle(c.bytes);
    EXPECT_EQ(CharsetOf(trickle), c.want) << c.name << ", a byte a read";
  }
}

TEST(CharsetOfTest, LeavesTheReadingPositionAlone) {
  MemorySource source("[A]\nKey=Caf\xC3\xA9\n");
  ASSERT_EQ(CharsetOf(source), IniCharset::kUtf8);
  EXPECT_EQ(LinesOf(source), (std::vector<std::string>{"[A]", "Key=Caf\xC3\xA9"}));
}

TEST(Cp437FromUtf8Test, GlyphsBecomeTheirBytes) {
  static const struct {
    const char* name;
    std::string utf8;
    std::string want;
    // The characters that became "?", in order. A malformed byte is listed by its own value, as
    // 0x82 for "A\x82".
    std::vector<char32_t> missing;
  } cases[] = {
      {"ASCII stays", "Kavlor BBS", "Kavlor BBS", {}},
      {"e acute", "Caf\xC3\xA9", "Caf\x82", {}},
      {"square root, the check mark", "\xE2\x88\x9A", "\xFB", {}},
      {"box drawing", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB", {}},
      {"a glyph of a control byte", "\xE2\x98\xBA", "?", {0x263A}},
      {"control bytes typed as such stay", "A\tB\x1B", "A\tB\x1B", {}},
      {"no glyph: snowman", "Snow \xE2\x98\x83!", "Snow ?!", {0x2603}},
      {"no glyph: emoji", "\xF0\x9F\x98\x80", "?", {0x1F600}},
      {"the note whose byte is a CR", "\xE2\x99\xAA", "?", {0x266A}},
      {"the arrow whose byte is Ctrl-Z", "\xE2\x86\x92", "?", {0x2192}},
      {"a malformed byte", "A\x82", "A?", {0x82}},
  };
  for (const auto& c : cases) {
    Cp437Text got = Cp437FromUtf8(c.utf8);
    EXPECT_EQ(got.text, c.want) << c.name;
    EXPECT_EQ(got.missing, c.missing) << c.name;
  }
}

TEST(Cp437FromUtf8Test, EveryGlyphOutsideAsciiComesBackToItsByte) {
  for (int b = 0x80; b < 0x100; ++b) {
    std::string byte(1, static_cast<char>(b));
    // Should two bytes share a glyph, the conversion would keep the lower one and the higher would
    // fail here.
    EXPECT_EQ(Cp437FromUtf8(std::string(Cp437Glyph(static_cast<unsigned char>(b)))).text, byte)
        << "byte " << b;
  }
}

// The 32 glyphs that code page 437 draws for its control bytes would put those bytes, which
// act on the caller's screen (ESC, BEL, form feed, TAB, backspace), into a bulletin.
TEST(Cp437FromUtf8Test, NoGlyphOfAControlByteBecomesItsByte) {
  std::vector<int> positions;
  for (int b = 0x01; b < 0x20; ++b) positions.push_back(b);
  positions.push_back(0x7F);
  ASSERT_EQ(positions.size(), 32u);
  for (int b : positions) {
    std::string glyph(Cp437Glyph(static_cast<unsigned char>(b)));
    // The letters on both sides show that a glyph of several UTF-8 bytes gives a single "?" and
    // takes nothing of its neighbours.
    Cp437Text got = Cp437FromUtf8("A" + glyph + "B");
    EXPECT_EQ(got.text, "A?B") << "byte " << b;
    // Must hold before missing[0] is read.
    ASSERT_EQ(got.missing.size(), 1u) << "byte " << b;
    EXPECT_TRUE(IsControlGlyph(got.missing[0])) << "byte " << b;
  }
  EXPECT_FALSE(IsControlGlyph(0x2603)) << "a snowman, which code page 437 lacks";
  EXPECT_FALSE(IsControlGlyph(0x221A)) << "the check mark, byte 0xFB";
  EXPECT_FALSE(IsControlGlyph(U'A'));
}

TEST(Cp437FromUtf8Test, StopsAtTheLongestText) {
  std::string utf8;
  // One character more than fits, two bytes each. The conversion stops at the limit, so the last
  // one is neither converted nor listed as missing.
  for (std::size_t i = 0; i <= kMaxTextLength; ++i) utf8 += "\xC3\xA9";
  Cp437Text got = Cp437FromUtf8(utf8);
  EXPECT_EQ(got.text, std::string(kMaxTextLength, '\x82'));
  EXPECT_TRUE(got.missing.empty());
}

}  // namespace
}  // namespace kavlor
