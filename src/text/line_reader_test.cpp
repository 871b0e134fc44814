/*
 * Checks how LineReader cuts bytes into lines and blocks, and how FindBareLineFeed finds an LF
 * without a CR before it. Small tables of inputs are run through several buffer sizes, so that a
 * CR LF or a long line is split between reads in different places. For random bytes the expected
 * lines, offsets and Ctrl-Z mark come from ReferenceRead, a plain loop over the whole input with
 * no buffer. ExpectBlocksFollowTheRules uses the same reference for TakeCleanLines, falling back
 * to ReadLine where no block is given, and keeps each block held until the next one is taken.
 */
#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "doubles/short_read_source.h"
#include "text/failure.h"
#include "text/text.h"

namespace kavlor {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Small buffers make every line rule meet a buffer boundary at each possible place.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 7, 256 * 1024};

// Every line as read; each view's readable bytes after it are touched, so that the address
// sanitizer sees a view that lacks them.
Lines ReadAll(const std::string& bytes, std::size_t buffer_size) {
  MemorySource source(bytes);
  LineReader reader(source, 0, buffer_size);
  Lines lines;
  // Storing into a volatile keeps the loop below from being dropped as dead code, and with it the
  // reads past the line's end.
  volatile char sink = 0;
  while (!reader.AtEndOfFile()) {
    std::string_view line = reader.ReadLine();
    for (std::size_t i = 0; i < LineReader::kReadableAfterLine; ++i)
      sink = line.data()[line.size() + i];
    // The view is only valid until the next ReadLine, so the line is copied here.
    lines.emplace_back(line);
  }
  static_cast<void>(sink);
  return lines;
}

// In "a\n\rb\r\nc" the CR at index 2 follows an LF and stays in the line, so the first line ends
// at the CR at index 4. Two NULs alone still give one empty line, since there are bytes to read,
// while the empty file gives no line.
TEST(LineReaderTest, LineRules) {
  static const struct {
    const char* name;
    // Cases with a NUL need the s suffix, as a plain literal would be cut at its first NUL when it
    // becomes a string. Literals are split after \x1a where the next character is a hex digit,
    // which the escape would otherwise take in: "\x1a" "c" is two bytes.
    std::string bytes;
    Lines want;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb", {"a", "b"}},
      {"LF inside a line", "a\nb\r\n", {"a\nb"}},
      {"empty line after CR LF", "a\r\n\r\n", {"a", ""}},
      {"two CRs give an empty line", "a\r\rb", {"a", "", "b"}},
      {"LF CR never ends a line", "a\n\rb\r\nc", {"a\n\rb", "c"}},
      {"run of LFs keeps the CR", "\n\n\rx\r", {"\n\n\rx"}},
      {"ordinary byte after LF lets CR end", "\na\rb", {"\na", "b"}},
      {"LF alone", "\n", {"\n"}},
      {"NUL dropped", "a\0b\0\r\n\0c"s, {"ab", "c"}},
      {"NUL after CR is no LF", "a\r\0\nb"s, {"a", "\nb"}},
      {"NUL after LF lets the CR end the line", "a\n\0\rb"s, {"a\n", "b"}},
      {"NUL inside a run of LFs", "\n\n\0\rx\r"s, {"\n\n", "x"}},
      {"Ctrl-Z ends the file",
       "a\r\nb\x1a"
       "c\r\n",
       {"a", "b"}},
      {"Ctrl-Z after the line end", "a\r\n\x1a", {"a"}},
      {"Ctrl-Z first",
       "\x1a"
       "abc\r\n",
       {}},
      {"empty file", "", {}},
      {"last line without CR", "a\r\nbc", {"a", "bc"}},
      {"CR at the very end", "a\r", {"a"}},
      {"TAB and high bytes stay", "\t\xdb\x82 \r\n", {"\t\xdb\x82 "}},
      {"only NULs", "\0\0"s, {""}},
  };
  for (const auto& c : cases) {
    for (std::size_t size : kBufferSizes) {
      EXPECT_EQ(ReadAll(c.bytes, size), c.want) << c.name << ", buffer " << size;
    }
  }
}

// A line over the limit loses its excess bytes but is still read to its real end, so that the next
// ReadLine starts at "next" and not in the middle of the cut line. The line rules hold for the
// dropped bytes too: in the LF CR case the CR right after the LF ends nothing, and the line runs
// on past the y.
TEST(LineReaderTest, LongLineIsCutAndTheNextLineStillRead) {
  static const struct {
    const char* name;
    std::string bytes;
    Lines want;
  } cases[] = {
      {"plain bytes",
       std::string(40000, 'x') + "\r\nnext\r\n",
       {std::string(kMaxTextLength, 'x'), "next"}},
      {"exactly the limit",
       std::string(kMaxTextLength, 'y') + "\rnext",
       {std::string(kMaxTextLength, 'y'), "next"}},
      {"LF CR past the limit keeps the line going",
       std::string(kMaxTextLength, 'x') + "\n\ry\rnext",
       {std::string(kMaxTextLength, 'x'), "next"}},
      {"NULs inside do not count",
       std::string(10, '\0') + std::string(kMaxTextLength, 'z') + "\rnext",
       {std::string(kMaxTextLength, 'z'), "next"}},
  };
  for (const auto& c : cases) {
    // With buffers of 1 and 3 bytes a long line has to be put together from thousands of reads;
    // 256 KiB holds even the case of 40000 bytes whole.
    for (std::size_t size :
         {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{256 * 1024}}) {
      EXPECT_EQ(ReadAll(c.bytes, size), c.want) << c.name << ", buffer " << size;
    }
  }
}

TEST(LineReaderTest, Offsets) {
  struct Step {
    std::string line;
    // Both count from the start of bytes; the reader's own start offset is added in the checks.
    // For "ab\r\nc\rd" the first line covers 0 to 4 with its CR LF, the second 4 to 6, and the
    // third 6 to 7 without a line end.
    std::uint64_t line_offset, offset;
  };
  static const struct {
    const char* name;
    std::string bytes;
    std::vector<Step> want;
    std::optional<std::uint64_t> end_mark;
  } cases[] = {
      {"CR LF, CR and none", "ab\r\nc\rd", {{"ab", 0, 4}, {"c", 4, 6}, {"d", 6, 7}}, std::nullopt},
      {"NULs count as bytes", "\0a\0\r\n\0b"s, {{"a", 0, 5}, {"b", 5, 7}}, std::nullopt},
      {"Ctrl-Z mark",
       "a\r\nb\x1a"
       "c",
       {{"a", 0, 3}, {"b", 3, 4}},
       4},
      {"Ctrl-Z first", "\x1a", {}, 0},
  };
  for (const auto& c : cases) {
    for (std::size_t size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(size));
      MemorySource source(c.bytes);
      // A start other than 0 shows that the offsets are places in the file and not indexes into
      // what this source has given.
      LineReader reader(source, 1000, size);
      for (const Step& step : c.want) {
        ASSERT_FALSE(reader.AtEndOfFile());
        EXPECT_EQ(reader.ReadLine(), step.line);
        EXPECT_EQ(reader.line_offset(), 1000 + step.line_offset);
        EXPECT_EQ(reader.offset(), 1000 + step.offset);
      }
      // Asked before the mark is checked, because end_mark_offset has a value only once reading
      // has stopped in front of the Ctrl-Z.
      EXPECT_TRUE(reader.AtEndOfFile());
      std::optional<std::uint64_t> want_mark;
      if (c.end_mark) want_mark = 1000 + *c.end_mark;
      EXPECT_EQ(reader.end_mark_offset(), want_mark);
    }
  }
}

// With no CR at all, "ab\ncd\nef\n" is a single line that holds three LFs. With a buffer of one
// byte the LF of a CR LF comes in a later read than its CR, and still must not be counted.
TEST(LineReaderTest, CountsTheLfBytesWithinLines) {
  static const struct {
    const char* name;
    std::string bytes;
    std::uint64_t want;
  } cases[] = {
      {"CR LF line ends", "ab\r\ncd\r\n", 0},
      {"bare CR line ends", "ab\rcd\r", 0},
      {"LF-only line ends", "ab\ncd\nef\n", 3},
      {"LF before a CR", "ab\n\rcd\r\n", 1},
  };
  for (const auto& c : cases) {
    for (std::size_t buffer_size : {1, 3, 256}) {
      MemorySource source(c.bytes);
      LineReader reader(source, 0, buffer_size);
      while (!reader.AtEndOfFile()) reader.ReadLine();
      EXPECT_EQ(reader.bare_lf_count(), c.want) << c.name << ", buffer " << buffer_size;
    }
  }
}

TEST(LineReaderTest, AtEndOfFileConsumesNothing) {
  MemorySource source("ab\r\ncd");
  // The buffer of one byte makes the reader fetch from the source to answer; the byte fetched must
  // still be there for ReadLine, and offset must not move.
  LineReader reader(source, 0, 1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reader.AtEndOfFile());
  EXPECT_EQ(reader.offset(), 0u);
  EXPECT_EQ(reader.ReadLine(), "ab");
  EXPECT_FALSE(reader.AtEndOfFile());
  EXPECT_FALSE(reader.AtEndOfFile());
  EXPECT_EQ(reader.ReadLine(), "cd");
  EXPECT_TRUE(reader.AtEndOfFile());
  EXPECT_TRUE(reader.AtEndOfFile());
}

TEST(LineReaderTest, ReadingAtTheEndFails) {
  static const struct {
    const char* name;
    std::string bytes;
    int lines;
  } cases[] = {
      {"empty file", "", 0},
      {"after the last line", "a\r\n", 1},
      {"in front of Ctrl-Z",
       "a\r\n\x1a"
       "b\r\n",
       1},
  };
  for (const auto& c : cases) {
    MemorySource source(c.bytes);
    LineReader reader(source, 0, 2);
    for (int i = 0; i < c.lines; ++i) reader.ReadLine();
    try {
      reader.ReadLine();
      // Reached only when ReadLine returned. It does not stop the test, so the remaining cases
      // still run.
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.message(), msg::kInputPastEnd) << c.name;
    }
  }
}

TEST(LineReaderTest, RawCopyGivesTheSourceBytes) {
  // The four lines start at 0, 5, 11 and 20; the Ctrl-Z is byte 24 and the whole is 31 bytes. The
  // copy has to bring back what the lines leave out: the NUL, the line ends, the Ctrl-Z and the
  // tail after it.
  const std::string bytes = "one\r\ntwo\0\r\n"s + "three\n\rx\r" + "four\x1a" + "tail\r\n";
  static const struct {
    const char* name;
    int lines_before;      // lines read before the copy starts
    bool from_line_start;  // copy from the start of the last line read, else from offset()
    int lines_after;
  } cases[] = {
      {"from the start, nothing read", 0, false, 4},
      {"from the last line's start", 2, true, 2},
      {"from the current offset", 2, false, 2},
      {"from the first line after reading all", 4, true, 0},
  };
  for (const auto& c : cases) {
    for (std::size_t size : kBufferSizes) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(size));
      MemorySource source(bytes);
      LineReader reader(source, 0, size);
      for (int i = 0; i < c.lines_before; ++i) reader.ReadLine();
      // The four cases give 0, 5, 11 and 20. None lies past offset(), as StartRawCopy demands.
      std::uint64_t from = c.from_line_start ? reader.line_offset() : reader.offset();
      MemorySink copy;
      reader.StartRawCopy(from, copy);
      for (int i = 0; i < c.lines_after; ++i) reader.ReadLine();
      EXPECT_TRUE(reader.AtEndOfFile());
      // Reading has stopped in front of the Ctrl-Z, so the bytes from there on reach the sink
      // through this call. Afterwards the reader must still report the end, although "tail" lies
      // behind the mark.
      reader.DrainRawCopy();
      EXPECT_EQ(copy.bytes(), bytes.substr(static_cast<std::size_t>(from)));
      EXPECT_TRUE(reader.AtEndOfFile());
      EXPECT_EQ(reader.source_offset(), bytes.size());
    }
  }
}

TEST(LineReaderTest, RawCopyFromWellBeforeTheBuffer) {
  const std::string bytes = std::string(5000, 'a') + "\r\n" + std::string(3000, 'b') + "\r\nend";
  MemorySource source(bytes);
  LineReader reader(source, 0, 16);
  reader.ReadLine();
  reader.ReadLine();
  MemorySink copy;
  // By now offset() is 8004 and the buffer takes 16 bytes, so nearly all that is asked for has
  // long left it and must still arrive in the sink, in order and once.
  reader.StartRawCopy(0, copy);
  reader.ReadLine();
  reader.DrainRawCopy();
  EXPECT_EQ(copy.bytes(), bytes);
}

// The line rules one byte at a time, as plainly as they can be written.
struct ReferenceLine {
  std::string line;
  std::uint64_t line_offset, offset;
};
// Each round of the outer loop reads one line from index i on. It returns only at the start of a
// line, at the end of bytes or at a Ctrl-Z, so no empty line is added after a final line end.
std::vector<ReferenceLine> ReferenceRead(const std::string& bytes,
                                         std::optional<std::uint64_t>& end_mark) {
  std::vector<ReferenceLine> lines;
  std::size_t i = 0;
  end_mark.reset();
  while (true) {
    if (i == bytes.size()) return lines;
    if (bytes[i] == '\x1a') {
      end_mark = i;
      return lines;
    }
    ReferenceLine line{"", i, 0};
    bool after_lf = false;
    while (i < bytes.size()) {
      char c = bytes[i];
      // The Ctrl-Z ends the line but is not taken, so the next round finds it at a line start and
      // sets the mark: "b\x1a" gives the line "b" with offset 1, then the mark 1.
      if (c == '\x1a') break;
      ++i;
      if (c == '\0') continue;
      if (c == '\r' && !after_lf) {
        // Looks at the very next raw byte, so a NUL between CR and LF leaves the LF to the next
        // line.
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      // Set before the length check, so that an LF dropped past the limit still shields the CR
      // after it. A CR kept this way clears the flag, so a second CR right after it ends the line.
      after_lf = c == '\n';
      if (line.line.size() < kMaxTextLength) line.line += c;
    }
    line.offset = i;
    lines.push_back(line);
  }
}

TEST(LineReaderTest, SameAsTheRulesByteByByteOnRandomBytes) {
  // The fixed seed makes the engine give the same numbers on every run, so a failing round named
  // in the trace can be run again.
  std::mt19937 random(1218);
  const std::string alphabet = "ab \r\r\r\n\n\0\x1a\xdb"s;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    int pieces = std::uniform_int_distribution<int>(0, 30)(random);
    for (int i = 0; i < pieces; ++i) {
      // Every fiftieth round draws runs of up to 33000 bytes, to bring in very long lines without
      // slowing down the other rounds.
      int run = std::uniform_int_distribution<int>(0, round % 50 == 0 ? 33000 : 40)(random);
      bytes.append(static_cast<std::size_t>(run), 'x');
      // Ctrl-Z only now and then, so that most sources run on past it rarely.
      char c = alphabet[pick(random)];
      if (c == '\x1a' && std::uniform_int_distribution<int>(0, 9)(random) != 0) c = '\r';
      bytes += c;
    }
    std::size_t buffer = std::uniform_int_distribution<std::size_t>(1, 100)(random);
    if (round % 3 == 0) buffer = 256 * 1024;
    SCOPED_TRACE("round " + std::to_string(round) + ", buffer " + std::to_string(buffer));
    std::optional<std::uint64_t> want_mark;
    std::vector<ReferenceLine> want = ReferenceRead(bytes, want_mark);
    MemorySource source(bytes);
    LineReader reader(source, 0, buffer);
    for (const ReferenceLine& line : want) {
      ASSERT_FALSE(reader.AtEndOfFile());
      // Stops at the first difference, since a line cut in the wrong place would make the ones
      // after it differ too.
      ASSERT_EQ(reader.ReadLine(), line.line);
      ASSERT_EQ(reader.line_offset(), line.line_offset);
      ASSERT_EQ(reader.offset(), line.offset);
    }
    ASSERT_TRUE(reader.AtEndOfFile());
    ASSERT_EQ(reader.end_mark_offset(), want_mark);
  }
}

// A block as taken, held, with copies of its bytes and CR bits to tell whether it stayed valid.
struct TakenBlock {
  // Owns the hold: while it lives the reader must leave the bytes and CR bits alone, which the two
  // copies below are there to prove.
  HeldBlock held;
  std::string text;
  std::vector<std::uint64_t> cr_bits;
};

// Reads bytes as the block scan does: TakeCleanLines while it gives lines, holding each block
// until the next one has been taken, else ReadLine with no block held; checks each line,
// offset and CR bit against the reference, and that a block is still as taken when the next
// one comes.
void ExpectBlocksFollowTheRules(const std::string& bytes, std::size_t buffer,
                                const std::vector<std::size_t>& reads = {}) {
  std::optional<std::uint64_t> want_mark;
  const std::vector<ReferenceLine> want = ReferenceRead(bytes, want_mark);
  testing::ShortReadSource source(bytes, reads.empty() ? std::vector<std::size_t>{buffer} : reads);
  LineReader reader(source, 0, buffer);
  std::size_t next = 0;  // the next reference line
  volatile char sink = 0;
  // Declared after reader so that it is destroyed first: a HeldBlock releases itself through its
  // pointer to the reader.
  std::optional<TakenBlock> before;
  while (!reader.AtEndOfFile()) {
    const std::uint64_t start = reader.offset();
    // Taken while the block before is still held, the one overlap the reader allows; the checks
    // that follow then show whether this read touched the older block.
    HeldBlock held = reader.TakeCleanLines();
    // A copy of the views, since held is moved away below. They point into the reader's storage
    // and not into the handle, so they stay good while before keeps the hold.
    const LineBlock block = held.block();
    if (before) {
      const LineBlock& was = before->held.block();
      ASSERT_EQ(was.text, before->text) << "the block before the one at " << start;
      ASSERT_TRUE(std::equal(before->cr_bits.begin(), before->cr_bits.end(), was.cr_bits))
          << "CR bits of the block before the one at " << start;
      // Released before ReadLine or the next TakeCleanLines can run. Otherwise a read might need
      // this block's buffer, or two blocks would be held at the next take, and either fails.
      before.reset();
    }
    // No clean line is at hand, so ReadLine takes one line by the full rules and the next round
    // tries for a block again. The empty handle holds nothing that could stand in its way.
    if (block.lines == 0) {
      ASSERT_LT(next, want.size());
      ASSERT_EQ(reader.ReadLine(), want[next].line) << "line " << next;
      ASSERT_EQ(reader.offset(), want[next].offset) << "line " << next;
      ++next;
      continue;
    }
    // Copies size / 64 + 1 words, which stays within those a block has: 8 bytes give one word, 64
    // bytes give two, the second being the word of zeros at the end.
    before = TakenBlock{
        std::move(held), std::string(block.text),
        std::vector<std::uint64_t>(block.cr_bits, block.cr_bits + block.text.size() / 64 + 1)};
    ASSERT_EQ(reader.offset(), start + block.text.size());
    for (std::size_t i = 0; i < LineReader::kReadableAfterLine; ++i)
      sink = block.text.data()[block.text.size() + i];
    // begin is the start of the current line. For "ab\r\ncd\r\n" the CR at 2 closes bytes 0 to 2
    // and moves begin to 4; the CR at 6 closes 4 to 6 and moves it to 8, the block's size.
    std::size_t begin = 0, crs = 0;
    for (std::size_t i = 0; i < block.text.size(); ++i) {
      // Byte 70, for example, is bit 6 of word 1. Each byte is compared, so a stray bit is found
      // as well as a missing one.
      const bool cr = (block.cr_bits[i / 64] >> (i % 64)) & 1;
      ASSERT_EQ(cr, block.text[i] == '\r') << "byte " << i << " of the block at " << start;
      if (!cr) continue;
      ++crs;
      ASSERT_LT(next, want.size());
      EXPECT_EQ(block.text.substr(begin, i - begin), want[next].line) << "line " << next;
      EXPECT_EQ(start + begin, want[next].line_offset) << "line " << next;
      // The LF is looked for only inside the block. Had the block left out the LF of its last CR
      // LF, begin would fall one short of the reference offset checked next.
      begin = i + 1 < block.text.size() && block.text[i + 1] == '\n' ? i + 2 : i + 1;
      EXPECT_EQ(start + begin, want[next].offset) << "line " << next;
      ++next;
    }
    // Nothing may follow the last line end, so a block never carries the first part of an
    // unfinished line.
    ASSERT_EQ(begin, block.text.size());
    ASSERT_EQ(crs, block.lines);
    // A block moves line_offset on to its last line, just as reading its lines one by one would.
    // next is at least 1 here, because the block had a line.
    EXPECT_EQ(reader.line_offset(), want[next - 1].line_offset);
  }
  static_cast<void>(sink);
  // Catches lines lost at the end, which the checks inside the loop would not notice.
  EXPECT_EQ(next, want.size());
  EXPECT_EQ(reader.end_mark_offset(), want_mark);
}

TEST(LineReaderTest, CleanBlocksEndAtEveryRuleAndBufferEnd) {
  const std::string plain = "ab\r\ncd\r\n";
  static const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CR LF lines", plain + plain + plain},
      {"CR lines", "ab\rcd\ref\r"},
      {"CR as the last byte held", plain + "ef\r"},
      {"CR then a LF in the next read", plain + "ef\r\ngh\r\n"},
      {"two CRs give an empty line", plain + "\r\r\n" + plain},
      {"NUL", plain + "e\0f\r\n"s + plain},
      {"NUL after CR", plain + "e\r\0\nf\r\n"s + plain},
      {"Ctrl-Z", plain + "ef\x1a" + plain},
      {"Ctrl-Z after a line end", plain + "\x1a" + plain},
      {"LF not after a CR", plain + "e\nf\r\n" + plain},
      {"LF after CR LF", plain + "\n" + plain},
      {"LF CR keeps the CR", plain + "e\n\rf\r\n" + plain},
      {"a keyword split by the buffer", plain + "Downloaded file X\r\nlogged on\r\n" + plain},
      {"last line without a line end", plain + "tail"},
      {"line at the length limit", plain + std::string(kMaxTextLength, 'x') + "\r\n" + plain},
      {"line past the length limit", plain + std::string(kMaxTextLength + 1, 'x') + "\r\n" + plain},
      {"long line then a stop", std::string(kMaxTextLength + 70, 'x') + "\r\n\0"s + plain},
      {"first line past the length limit", std::string(kMaxTextLength + 1, 'x') + "\r\n" + plain},
      {"line past the length limit after a bare CR",
       "\r" + std::string(kMaxTextLength + 1, 'x') + "\r\n" + plain},
      {"line past the length limit after a line with a bare CR",
       plain + "ab\r" + std::string(kMaxTextLength + 1, 'x') + "\r\n" + plain},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> buffers = {1, 2, 3, 64, 65, 256 * 1024};
    // Short inputs get every size up to one more than their length, so the first read ends after
    // each byte in turn. Long ones get sizes around kMaxTextLength, where a line at the limit and
    // its line end just fit in the buffer or just do not.
    if (c.bytes.size() < 200) {
      for (std::size_t b = 4; b <= c.bytes.size() + 1; ++b) buffers.push_back(b);
    } else {
      for (std::size_t b = kMaxTextLength - 3; b <= kMaxTextLength + 80; ++b) buffers.push_back(b);
    }
    for (std::size_t buffer : buffers) {
      SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
      ExpectBlocksFollowTheRules(c.bytes, buffer);
      // A failed ASSERT in the helper leaves only the helper, so this keeps one fault from being
      // reported again for each further buffer size.
      if (HasFailure()) return;
    }
  }
}

TEST(LineReaderTest, CleanBlocksFollowTheRulesOnRandomBytes) {
  std::mt19937 random(1224);
  const std::string alphabet = "ab*\r\r\r\r\n\n\n\0\x1a\xdb"s;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const int pieces = std::uniform_int_distribution<int>(0, 200)(random);
    for (int i = 0; i < pieces; ++i) {
      const int run = std::uniform_int_distribution<int>(0, round % 50 == 0 ? 33000 : 70)(random);
      bytes.append(static_cast<std::size_t>(run), 'x');
      // Mostly CR LF, so that blocks grow long; the other rules now and then.
      char c = alphabet[pick(random)];
      // Replaces three out of four drawn bytes by a CR; half of all CRs then get an LF after them.
      if (std::uniform_int_distribution<int>(0, 3)(random) != 0) c = '\r';
      bytes += c;
      if (c == '\r' && std::uniform_int_distribution<int>(0, 1)(random) == 0) bytes += '\n';
    }
    std::size_t buffer = std::uniform_int_distribution<std::size_t>(1, 300)(random);
    if (round % 3 == 0) buffer = 256 * 1024;
    SCOPED_TRACE("round " + std::to_string(round) + ", buffer " + std::to_string(buffer));
    // The same bytes are read twice, first with the buffer size as the only read size, then with a
    // list of mixed sizes, so the lines must not depend on how the reads fall.
    ExpectBlocksFollowTheRules(bytes, buffer);
    // Reads that fall short, as from a log still being written.
    ExpectBlocksFollowTheRules(bytes, buffer, {buffer, 1 + random() % 40, 1, buffer / 2 + 1});
    if (HasFailure()) return;
  }
}

TEST(LineReaderTest, NoReadFillsTheBufferOfAHeldBlock) {
  // Buffers of four bytes: each read brings one line.
  const std::string bytes = "ab\r\ncd\r\nef\r\ngh\r\n";
  static const struct {
    const char* name;
    bool release_first;  // the first block is released before the last step
    bool by_block;       // the last step takes a block, not a line
  } cases[] = {
      {"a line read over a held block", false, false},
      {"a third block taken while two are held", false, true},
      {"a line read once the block is released", true, false},
      {"a block taken once the block is released", true, true},
  };
  for (const auto& c : cases) {
    MemorySource source(bytes);
    LineReader reader(source, 0, 4);
    // The first read fills one buffer with "ab\r\n"; taking the second block fills the other with
    // "cd\r\n". With both held, a further read has no buffer left to go into.
    HeldBlock first = reader.TakeCleanLines();
    ASSERT_EQ(first.lines(), 1u) << c.name;
    // The next read goes into the other buffer, so the first block stays as it was.
    HeldBlock second = reader.TakeCleanLines();
    ASSERT_EQ(second.lines(), 1u) << c.name;
    EXPECT_EQ(first.block().text, "ab\r\n") << c.name;
    // Frees one of the two buffers, which is enough for the next read although second is still
    // held.
    if (c.release_first) first.Release();
    try {
      if (c.by_block) {
        // The temporary handle lives until the comparison is done, so the text it gives is still
        // held while it is compared.
        EXPECT_EQ(reader.TakeCleanLines().block().text, "ef\r\n") << c.name;
      } else {
        EXPECT_EQ(reader.ReadLine(), "ef") << c.name;
      }
      // Reached only when the last step did not fail, which is right only after the release.
      EXPECT_TRUE(c.release_first) << c.name << ": went on over a held block";
    } catch (const RunEnded& ended) {
      EXPECT_FALSE(c.release_first) << c.name;
      EXPECT_EQ(ended.message(), msg::kIllegalFunctionCall) << c.name;
      // The refused read must not have written over the first block before it failed.
      EXPECT_EQ(first.block().text, "ab\r\n") << c.name;
    }
  }
}

TEST(FindBareLineFeedTest, FindsTheFirstLfAfterNoCr) {
  // With 63 bytes in front, the next byte is the last of a 64-byte word, so the CR of word +
  // "\r\n" is at 63 and its LF at 64, in the next word.
  const std::string word(63, 'x');
  static const struct {
    const char* name;
    std::string bytes;
    bool cr_before;
    std::size_t want;
  } cases[] = {
      {"nothing", "", false, 0},
      {"CR LF only", "a\r\nb\r\n", false, 6},
      {"a bare LF", "a\r\nb\nc", false, 4},
      {"LF first", "\nab", false, 0},
      {"LF first after a CR before", "\nab", true, 3},
      {"CR NUL LF", "a\r\0\n"s, false, 3},
      {"LF CR", "a\n\r", false, 1},
      {"CR at a word's end, LF after it", word + "\r\n" + word, false, 128},
      {"CR LF across the word end, then a bare LF", word + "\r\n" + word + "\n", false, 128},
      {"bare LF at a word's start", word + "x\n", false, 64},
      {"bare LF in the tail after whole words", word + "x" + word + "x" + "ab\n", false, 130},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindBareLineFeed(c.bytes, c.cr_before), c.want) << c.name;
  }
  std::mt19937 random(1224);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int n = std::uniform_int_distribution<int>(0, 300)(random);
    // The index stays below 6, so it picks from the six bytes written, the \0 among them, and not
    // the literal's own terminator. CR is listed twice, to make an LF after a CR more common.
    for (int i = 0; i < n; ++i) bytes += "\r\r\nab\0"[random() % 6];
    const bool cr_before = random() % 2 == 0;
    // The size stands for "none found" and also keeps the loop below going; the first bare LF sets
    // a smaller index and ends it.
    std::size_t want = bytes.size();
    for (std::size_t i = 0; i < bytes.size() && want == bytes.size(); ++i) {
      // The first byte has none before it in bytes, so cr_before answers for it.
      if (bytes[i] == '\n' && !(i == 0 ? cr_before : bytes[i - 1] == '\r')) want = i;
    }
    ASSERT_EQ(FindBareLineFeed(bytes, cr_before), want) << "round " << round;
  }
}

}  // namespace
}  // namespace kavlor
