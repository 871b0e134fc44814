/*
 * Compares the keyword search with a slow substring search that is simple enough to check by eye.
 * Hand-written cases pin down both searches first; after that, generated lines and sample logs
 * need no written answers, as the plain search supplies them. Whole blocks are then marked by the
 * matcher under test and by a portable one, in one go and shared out in parts, and the lists must
 * agree. The generated tests also count how much they really compared, so that they cannot pass on
 * almost nothing.
 */
#include "log/keyword_matcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "log/log_scanner.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace kavlor {
namespace {

using namespace std::string_literals;

// The oracle: one plain substring search per pattern, in the upper-cased line where case
// does not count.
PatternSet PlainMatches(const KeywordMatcher& matcher, std::string_view line) {
  // Only the line is upper-cased, not the pattern, so a pattern marked upper_cased that has a
  // small letter can never be found.
  const Text upper = UpperCase(line);
  PatternSet found = 0;
  for (std::size_t p = 0; p < matcher.patterns().size(); ++p) {
    const MatchPattern& pattern = matcher.patterns()[p];
    const std::string_view haystack = pattern.upper_cased ? std::string_view(upper) : line;
    // A place above 0 means found, so a pattern at the very start of the line must count too, as
    // the case "pattern is the line" checks.
    if (Find(haystack, pattern.text) > 0) found |= PatternSet{1} << p;
  }
  return found;
}

// Matches checked against the plain search.
void ExpectSameAnswers(const KeywordMatcher& matcher, std::string_view line,
                       const std::string& name) {
  EXPECT_EQ(matcher.Matches(line), PlainMatches(matcher, line))
      << name << ": line '" << line << "'";
}

// Turns pattern indexes into a set: Bits({0, 2}) is 1 | 4 = 5.
PatternSet Bits(std::initializer_list<int> bits) {
  PatternSet set = 0;
  for (int b : bits) set |= PatternSet{1} << b;
  return set;
}

TEST(KeywordMatcherTest, FindsEachPatternThatALineHolds) {
  // The place in this list is the bit in the answers below: "abc" is 0, "XYZ" is 2 and ":\\" is 7.
  // "abc" begins "abcd", so a line with the longer one must report both.
  static const MatchPattern patterns[] = {
      {"abc"}, {"abcd"},           {"XYZ", true},       {"Q-R2", true},
      {"***"}, {"WX-YZ_12", true}, {"LOWERcase", true}, {":\\"}};
  const KeywordMatcher matcher(patterns);
  // Some lines differ from a pattern only in bit 5, the bit that separates small from capital
  // letters: 0x0D against '-' (0x2D), and 0x7F against '_' (0x5F). Folding that bit in every byte
  // would wrongly accept them.
  static const struct {
    const char* name;
    std::string line;
    PatternSet want;
  } cases[] = {
      {"empty line", "", 0},
      {"shorter than every pattern", "ab", 0},
      {"pattern is the line", "abc", Bits({0})},
      {"one pattern inside another", "xabcdx", Bits({0, 1})},
      {"at the line end", "..........abcd", Bits({0, 1})},
      {"longer pattern cut by the line end", "xxabc", Bits({0})},
      {"case counts where exact", "ABCD", 0},
      {"any case where upper-cased", "xYz q-r2", Bits({2, 3})},
      {"non-letters stay exact", "Q_R2 q-R2", Bits({3})},
      {"lower case is never capital", "xyz\xd8YZ", Bits({2})},
      {"run longer than the pattern", "*****", Bits({4})},
      {"NUL and high bytes around", "\0abc\xff\x80XYZ\0"s, Bits({0, 2})},
      {"bit 5 folding is for letters only", "\x18yz xy\x1a", 0},
      {"long upper-cased pattern in any case", "wX-yZ_12", Bits({5})},
      {"long upper-cased pattern, non-letter off by bit 5",
       "WX\x0dYZ_12 WX-YZ\x7f"
       "12",
       0},
      {"upper-cased pattern with a small letter never matches", "LOWERCASE lowercase", 0},
      {"each pattern once, far apart", std::string(70, '.') + "XYZ" + std::string(40, '-') + "abcd",
       Bits({0, 1, 2})},
      {"two-byte pattern", "C:\\DOORS", Bits({7})},
      {"two-byte pattern ends the line", "abc C:\\", Bits({0, 7})},
      {"two-byte pattern cut by the line end", "C:", 0},
      {"two-byte pattern is the line", ":\\", Bits({7})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The plain search is held to the written answer first; otherwise both searches could agree on
    // the same wrong one.
    EXPECT_EQ(PlainMatches(matcher, c.line), c.want);
    ExpectSameAnswers(matcher, c.line, c.name);
  }
}

TEST(KeywordMatcherTest, PatternsItCannotHoldAreRefused) {
  static const MatchPattern too_short[] = {{"a"}};
  // Each of these patterns is long enough by itself, so only their number can cause the refusal.
  std::vector<MatchPattern> too_many(KeywordMatcher::kMaxPatterns + 1, MatchPattern{"abc"});
  static const struct {
    const char* name;
    std::span<const MatchPattern> patterns;
  } cases[] = {{"one character", too_short}, {"one more than the limit", too_many}};
  for (const auto& c : cases) {
    try {
      KeywordMatcher matcher(c.patterns);
      // Reached only when the constructor returns. ADD_FAILURE does not leave the test, so the
      // other case still runs.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.message(), msg::kIllegalFunctionCall) << c.name;
    }
  }
}

// Lines built from the scan's own patterns, whole, cut short, in changed case and with single
// bytes changed, between random bytes of every value, at every length up to a few blocks.
std::string RandomLine(std::mt19937& random, const std::vector<std::string>& pieces) {
  std::uniform_int_distribution<int> choice(0, 9);
  std::uniform_int_distribution<int> any_byte(0, 255);
  // pieces must not be empty, or size() - 1 would wrap round to a huge index.
  std::uniform_int_distribution<std::size_t> piece_index(0, pieces.size() - 1);
  std::string line;
  int parts = std::uniform_int_distribution<int>(0, 6)(random);
  for (int i = 0; i < parts; ++i) {
    // Of ten equally likely kinds, 0 gives random bytes, 1 and 2 a run from "a" up to
    // "abcdefghijkl", 3 a cut piece, 4 and 5 changed case, 6 one flipped bit, and 7 to 9 the piece
    // as it is.
    int kind = choice(random);
    if (kind < 3) {
      int n = std::uniform_int_distribution<int>(1, 12)(random);
      for (int k = 0; k < n; ++k)
        line += static_cast<char>(kind == 0 ? any_byte(random) : 'a' + k % 26);
      continue;
    }
    std::string piece = pieces[piece_index(random)];
    // The cut may leave nothing or the whole piece, as both ends of the range can be drawn.
    if (kind == 3)
      piece.resize(std::uniform_int_distribution<std::size_t>(0, piece.size())(random));
    if (kind == 4 || kind == 5) {
      for (char& c : piece) {
        // About half of the letters change case: 'a' (0x61) ^ 0x20 is 'A' (0x41). Other bytes are
        // left alone, since the flip would turn them into different characters.
        if (choice(random) < 5 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
      }
    }
    if (kind == 6 && !piece.empty()) {
      // Flips a single bit of one byte, which makes a near miss, or just the other case when bit 5
      // of a letter is hit.
      piece[std::uniform_int_distribution<std::size_t>(0, piece.size() - 1)(random)] ^=
          static_cast<char>(1 << std::uniform_int_distribution<int>(0, 7)(random));
    }
    line += piece;
  }
  return line;
}

// The texts the scan looks for, near misses of them and bytes around them, as pieces of
// generated lines.
std::vector<std::string> ScanPieces() {
  // The run of 39 stands beside the run of 40 to try a run that is one short. Pieces can also land
  // side by side in a line and form longer runs.
  return {std::string(40, '*'),
          std::string(39, '*'),
          "logged on",
          "logged off",
          "graphics mode",
          "Executed door:",
          "Downloaded file",
          "Uploaded",
          "Entered message",
          "Read Bulletin",
          "ewsletter",
          "Requested chat",
          "Chat started",
          "Loss of carrier detected!",
          "NEW USER",
          "ORLMAIL",
          "Keyboard input time exceeded",
          "CALLBACK",
          "Questionnaire",
          "Incorrect password",
          "CD-ROM",
          "ANSI",
          "ASCII",
          "RIPScrip",
          ":\\",
          " ",
          "\xdb\x8a",
          "q:",
          "Q:"};
}

TEST(KeywordMatcherTest, ScanPatternsOnGeneratedLines) {
  std::vector<std::string> pieces = ScanPieces();
  // Matches takes a line as plain bytes, so even a CR may stand inside it here. The s suffix keeps
  // the NUL; without it the piece would be an empty string.
  pieces.insert(pieces.end(), {"\r", "\0"s});
  const KeywordMatcher& matcher = ScanMatcher();
  // The fixed seed draws the same lines on every run with the same standard library, so a failing
  // line number can be found again.
  std::mt19937 random(20261218);
  int lines_with_keywords = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line = RandomLine(random, pieces);
    if (PlainMatches(matcher, line) != 0) ++lines_with_keywords;
    ExpectSameAnswers(matcher, line, "generated line " + std::to_string(i));
    // Stops at the first difference, which would otherwise be followed by many thousands of
    // reports.
    if (HasFailure()) return;
  }
  // The generator must reach the patterns often, or the comparison proves little.
  EXPECT_GT(lines_with_keywords, 50000);
}

TEST(KeywordMatcherTest, ScanPatternsOnEveryLineOfTheSampleLogs) {
  static const char* const files[] = {KAVLOR_LOG_TESTDATA "/three_nights.log",
                                      KAVLOR_EXAMPLES "/ACTIVITY.LOG"};
  for (const char* file : files) {
    // Binary mode keeps the bytes as they are on disk, with no translation of line ends.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    MemorySource source(std::string(std::istreambuf_iterator<char>(in), {}));
    LineReader reader(source);
    int lines = 0;
    while (!reader.AtEndOfFile()) {
      std::string_view line = reader.ReadLine();
      ExpectSameAnswers(ScanMatcher(), line,
                        std::string(file) + " line " + std::to_string(++lines));
    }
    // An empty or nearly empty file would pass the loop without comparing much.
    EXPECT_GT(lines, 10) << file;
  }
}

// True when a and b name the same places with the same marks.
bool SameMarkedLines(const std::vector<MarkedLine>& a, const std::vector<MarkedLine>& b) {
  // Given both ends, std::equal also answers false for lists of different length, so a list that
  // merely begins like the other does not pass.
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const MarkedLine& x, const MarkedLine& y) { return x.at == y.at && x.marks == y.marks; });
}

// Checks MarkLines on every block that a reader of log takes, against the portable path and
// against the plain search on each line; returns the lines looked at in blocks.
int ExpectSameMarkedLines(const KeywordMatcher& matcher, const std::string& log, std::size_t buffer,
                          const std::string& name) {
  // Built from the same patterns in the same order, so a bit means the same pattern in both
  // answers.
  const KeywordMatcher portable(matcher.patterns(), KeywordMatcher::Path::kPortable);
  MemorySource source(log);
  LineReader reader(source, 0, buffer);
  int block_lines = 0;
  while (!reader.AtEndOfFile()) {
    const HeldBlock held = reader.TakeCleanLines();
    const LineBlock& block = held.block();
    if (block.lines == 0) {
      // With no lines to take as a block, one line is read singly; otherwise the loop would not
      // move on.
      reader.ReadLine();
      continue;
    }
    block_lines += static_cast<int>(block.lines);
    std::vector<MarkedLine> got, want;
    matcher.MarkLines(block, got);
    portable.MarkLines(block, want);
    EXPECT_EQ(got.size(), want.size()) << name;
    // EXPECT_EQ lets the test go on after unequal sizes, so the shorter list bounds the loop.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
      const std::string_view line = LineAt(block, want[i].at);
      const std::string_view got_line = LineAt(block, got[i].at);
      // The plain marking names each line by its first byte, so LineAt is checked too.
      EXPECT_EQ(line.data(), block.text.data() + want[i].at) << name << ": line '" << line << "'";
      // Reads the byte just past the view, where the CR must stand: the line has to stop right
      // before its ending.
      EXPECT_EQ(line.data()[line.size()], '\r') << name << ": line '" << line << "'";
      EXPECT_EQ(got_line.data(), line.data()) << name << ": line '" << line << "'";
      EXPECT_EQ(got_line.size(), line.size()) << name << ": line '" << line << "'";
      EXPECT_EQ(got[i].marks, want[i].marks) << name << ": line '" << line << "'";
      // As got equals want above, this one comparison ties both markings to the plain search.
      EXPECT_EQ(want[i].marks, PlainMatches(matcher, line)) << name << ": line '" << line << "'";
    }
    // Shared out in parts at line starts, both markings give the lines of the whole block.
    const std::size_t size = block.text.size();
    for (std::size_t parts : {2, 3, 7}) {
      std::vector<MarkedLine> fast, plain;
      std::size_t from = 0;
      for (std::size_t k = 1; k <= parts; ++k) {
        // A block of 100 bytes in 3 parts is cut near 33 and 66, each cut being moved to a line
        // start, and ends at 100. The test for 0 keeps pos - 1 from wrapping, and the maximum
        // keeps a part from ending before it begins; a long line can leave a part empty.
        const std::size_t pos = size * k / parts;
        const std::size_t to =
            k == parts ? size : std::max(from, pos == 0 ? 0 : NextLineStart(block, pos - 1));
        matcher.MarkLines(block, from, to, fast);
        portable.MarkLines(block, from, to, plain);
        // Each part begins where the last one ended, so no line is missed or marked twice and the
        // joined lists stay in text order.
        from = to;
      }
      EXPECT_TRUE(SameMarkedLines(fast, got)) << name << ", in " << parts << " parts";
      EXPECT_TRUE(SameMarkedLines(plain, want)) << name << ", in " << parts << " parts, one by one";
    }
    if (::testing::Test::HasFailure()) return block_lines;
  }
  return block_lines;
}

TEST(KeywordMatcherTest, MarkedLinesOfBlocksOnGeneratedLogs) {
  std::vector<std::string> pieces = ScanPieces();
  pieces.insert(pieces.end(), {std::string(81, '*'), "====", "==x", "==xy", "aBcD", "ABCD1",
                               "abcd2", "abcD1", "XYZWq", "XYZWQ", std::string(65, '-'), "x==y"});
  // "ABC" and "rip" are both shorter than four, one more than the AVX2 pass accepts, so this list
  // is searched line by line on every processor.
  static const MatchPattern kRunAndShort[] = {{"===="}, {"x==y"}, {"ABC", true}, {"rip"}};
  // A short pattern beside a long one, both upper-cased, fits the place table.
  static const MatchPattern kTwoBytes[] = {{"Q:", true}, {"====", true}, {"ABCD", true}};
  // 64 bytes is the longest pattern the AVX2 pass takes; the generated run of 65 dashes holds it
  // at two places, yet must give its bit once.
  static const std::string kLongest(64, '-');
  // "====" and "==xy" share their first two bytes, and "XYZWq" and "XYZWQ" differ only in the case
  // of the last one. "Abcd" can never match, as it is looked for in upper-cased text.
  static const MatchPattern kRunNotAlone[] = {{"===="},   {"==xy"},        {"Abcd", true},
                                              {kLongest}, {"ABCD1", true}, {"abcd2"},
                                              {"XYZWq"},  {"XYZWQ"}};
  const KeywordMatcher run_and_short(kRunAndShort);
  const KeywordMatcher run_not_alone(kRunNotAlone);
  const KeywordMatcher two_bytes(kTwoBytes);
  static const struct {
    const char* name;
    const KeywordMatcher& matcher;
  } cases[] = {
      {"scan patterns", ScanMatcher()},
      {"a run pattern and a short one (line by line)", run_and_short},
      {"a two-byte pattern in any case", two_bytes},
      {"a run pattern that another begins like, the longest pattern", run_not_alone},
  };
  // One generator runs through all cases, so the lines of a case depend on the cases before it.
  std::mt19937 random(20261224);
  for (const auto& c : cases) {
    int block_lines = 0;
    for (int round = 0; round < 300; ++round) {
      std::string log;
      for (int i = 0; i < 200; ++i) {
        std::string line = RandomLine(random, pieces);
        for (char& ch : line) {
          // Random bytes and flipped bits can produce these characters: ':' (0x3A) with bit 5
          // flipped is 0x1A, and a space becomes NUL. A CR or LF left inside would split the line
          // in two.
          if (ch == '\r' || ch == '\n' || ch == '\0' || ch == '\x1a') ch = ' ';
        }
        // Every seventh line ends in a lone CR, so that both steps to the next line are taken, by
        // one byte and by two.
        log += line + (i % 7 == 0 ? "\r" : "\r\n");
      }
      // Even rounds use a buffer larger than any log made here, as 200 lines of at most six
      // 81-byte pieces stay below 100,000 bytes. Odd rounds use 65 to 363 bytes, so that the log
      // is taken in many small pieces.
      const std::size_t buffer = round % 2 == 0 ? 256 * 1024 : 64 + static_cast<std::size_t>(round);
      block_lines += ExpectSameMarkedLines(
          c.matcher, log, buffer, std::string(c.name) + ", round " + std::to_string(round));
      if (HasFailure()) return;
    }
    // Most lines must come in blocks, or the comparison proves little.
    EXPECT_GT(block_lines, 50000) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
