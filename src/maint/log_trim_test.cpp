/*
 * Runs small logs held in memory through TrimCopy and compares, byte for byte, what reaches the
 * temporary file or the sink. A log string goes into a MemorySource, a LineReader splits it into
 * lines, and the scan helpers drive the trim. Some tests go on from the state the scan left: they
 * let the log grow and call TakeIn, or call GiveBackUnfinishedLine and then TakeIn. In those,
 * handled_to() tells how far the log has been dealt with, so the order of the calls matters.
 */
#include "maint/log_trim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "doubles/trim_helpers.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using namespace std::string_literals;
using testing::kHead;
using testing::LogOnLine;
using testing::SessionBlock;

// With seven days kept, the oldest recent date is 06/08/26. So 06/14/26 starts a copy in the tests
// below, while 06/01/26 and 01/01/26 do not.
constexpr CalendarDate kToday2026 = {6, 15, 2026};

// Buffer sizes that put line ends, and the start of the copy, across buffer boundaries.
constexpr std::size_t kBufferSizes[] = {1, 7, 4096, 256 * 1024};

// What the scan leaves in the temporary file for log, line by line; the scan in blocks of
// lines must leave the same and stop at the same place.
std::string TrimmedCopy(const std::string& log, int days_to_keep, const CalendarDate& today,
                        std::size_t buffer_size = 256 * 1024) {
  // Declared before the trims so that it is destroyed after them: their destructors still have to
  // remove the temporary files from this directory.
  testing::TempDir dir;
  const Settings settings = testing::TrimSettings(dir.File("LOG.TXT"), days_to_keep);
  TrimCopy trim({}, settings, today);
  // Names the same log as the first trim, so both temporary files lie in one directory at once.
  // That works because BeginScan picks a new name for each.
  TrimCopy by_blocks({}, settings, today);
  {
    MemorySource source(log);
    LineReader reader(source, 0, buffer_size);
    testing::ScanInto(trim, reader);
  }
  {
    // Starts over with a fresh source and reader, as the first reader has already gone through the
    // log.
    MemorySource source(log);
    LineReader reader(source, 0, buffer_size);
    testing::ScanBlocksInto(by_blocks, reader, settings);
  }
  // The file has to be read while the trim is alive, as its destructor removes it. If no copy
  // started, the file exists but is empty, so the result is "".
  const std::string copy = testing::ReadFileBytes(trim.temp_host_path());
  EXPECT_EQ(testing::ReadFileBytes(by_blocks.temp_host_path()), copy) << "in blocks";
  // Equal bytes alone would not do: a later TakeIn goes on from handled_to(), so a block scan that
  // stopped elsewhere would repeat or lose bytes then.
  EXPECT_EQ(by_blocks.handled_to(), trim.handled_to()) << "in blocks";
  EXPECT_EQ(by_blocks.copying(), trim.copying()) << "in blocks";
  return copy;
}

// The window includes its oldest day: on 06/15/94 with 7 days, 06/08/94 starts the copy and
// 06/07/94 does not. In 2026 the year 95 must mean 1995, since 2095 would count as a date after
// today and start the copy. The date is looked for at the line's first slash, even one inside a
// name: the name "06/12/26 X" starts the copy for a session of 01/01/90, while "A/B" hides the
// date 06/15/26.
TEST(TrimCopyTest, CopyStartsAtTheFirstRecentLogOnLine) {
  static const struct {
    const char* name;
    CalendarDate today;
    int days_to_keep;
    std::vector<std::string> log_on_lines;
    int first_kept;  // index into log_on_lines, -1 for none
  } cases[] = {
      {"seven days back", {6, 15, 1994}, 7, {LogOnLine("06/08/94")}, 0},
      {"eight days back", {6, 15, 1994}, 7, {LogOnLine("06/07/94"), LogOnLine("06/09/94")}, 1},
      {"across February", {3, 1, 1994}, 7, {LogOnLine("02/21/94"), LogOnLine("02/22/94")}, 1},
      {"one day kept", {1, 2, 1995}, 1, {LogOnLine("12/31/94"), LogOnLine("01/01/95")}, 1},
      {"a date after today", {6, 15, 1994}, 7, {LogOnLine("07/01/94")}, 0},
      {"older sessions after the start are kept",
       {6, 15, 1994},
       7,
       {LogOnLine("05/01/94"), LogOnLine("06/10/94"), LogOnLine("01/01/90")},
       1},
      {"this century", {6, 15, 2026}, 7, {LogOnLine("06/15/95"), LogOnLine("06/14/26")}, 1},
      {"across the turn of the century", {1, 3, 2000}, 7, {LogOnLine("12/31/99")}, 0},
      {"no recent session", {6, 15, 2026}, 7, {LogOnLine("06/01/26"), LogOnLine("06/15/25")}, -1},
      {"first slash at position 2",
       {6, 15, 2026},
       7,
       {"A/B logged on 06/15/26 14:02", LogOnLine("06/14/26")},
       1},
      {"no slash at all", {6, 15, 2026}, 7, {"JOHN logged on", LogOnLine("06/14/26")}, 1},
      {"logged on at the line's start",
       {6, 15, 2026},
       7,
       {"logged on 06/15/26", LogOnLine("06/14/26")},
       0},
      {"a name whose year overflows",
       {6, 15, 2026},
       7,
       {LogOnLine("06/15/26", "12/34/E9"), LogOnLine("06/14/26")},
       1},
      {"a name that reads as a recent date",
       {6, 15, 2026},
       7,
       {LogOnLine("01/01/90", "06/12/26 X")},
       0},
  };
  for (const auto& c : cases) {
    std::string log;
    std::string want;
    for (std::size_t i = 0; i < c.log_on_lines.size(); ++i) {
      if (static_cast<int>(i) == c.first_kept) want = kHead + std::string(40, '*') + "\r\n";
      log += SessionBlock(c.log_on_lines[i]);
    }
    // The copy is the head and then the log from the kept line to its end, older sessions
    // included; what its block holds before that line is gone. For -1, want stays empty, as the
    // head is written only when a recent line starts the copy.
    if (c.first_kept >= 0) {
      std::size_t at = log.find(c.log_on_lines[static_cast<std::size_t>(c.first_kept)]);
      want = kHead + log.substr(at);
    }
    EXPECT_EQ(TrimmedCopy(log, c.days_to_keep, c.today), want) << c.name;
  }
}

// The finding follows copying(), not the dates themselves. After a Ctrl-Z copying() is true even
// if every session is old, since the bytes from the Ctrl-Z on are kept, so that row wants no
// finding.
TEST(KeepsNothingFindingTest, OnlyWhenNoRecentSessionStartsTheCopy) {
  static const struct {
    const char* name;
    std::string log;
    int days_to_keep;
    std::string want;
  } cases[] = {
      {"a recent session", SessionBlock(LogOnLine("06/14/26")), 7, ""},
      {"old sessions only", SessionBlock(LogOnLine("06/01/26")), 7,
       "LOG.TXT has no session of the last 7 days (DaysToKeep=7): a run leaves it whole, as a "
       "trim would keep nothing."},
      {"one day", SessionBlock(LogOnLine("06/13/26")), 1,
       "LOG.TXT has no session of the last day (DaysToKeep=1): a run leaves it whole, as a trim "
       "would keep nothing."},
      {"a Ctrl-Z keeps what follows it", SessionBlock(LogOnLine("06/01/26")) + "\x1A", 7, ""},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    // The trimmed copy is made beside the log, so the log lies in the test's directory.
    Settings settings = testing::TrimSettings(dir.File("LOG.TXT"), c.days_to_keep);
    TrimCopy trim({}, settings, kToday2026);
    MemorySource source(c.log);
    LineReader reader(source);
    testing::ScanInto(trim, reader);
    std::optional<Finding> finding = KeepsNothingFinding(trim.copying(), settings);
    // The finding shows the log's full path, so the 7 characters of "LOG.TXT" at the start of the
    // expected text are swapped for it. The empty case is split off because substr(7) throws on an
    // empty string.
    std::string want = c.want.empty() ? "" : dir.File("LOG.TXT") + c.want.substr(7);
    EXPECT_EQ(finding ? finding->text : "", want) << c.name;
  }
}

TEST(TrimCopyTest, TrimmedLogHoldsTheLogsBytesExactly) {
  const std::string recent = LogOnLine("06/14/26");
  // 01/01/26 is 165 days before kToday2026, so this block never starts a copy.
  const std::string old = SessionBlock(LogOnLine("01/01/26"));
  // Two rows put this line before or inside the copied part. The copy must still hold all 40000
  // bytes of it, as it is made from the log's bytes and not from the line handed to OnLine.
  const std::string long_line(40000, 'a');
  // The rows with NUL bytes need the s suffix, as a plain literal would end at the first NUL when
  // made into a string. Where a Ctrl-Z starts the copy, the wanted bytes begin with the Ctrl-Z
  // itself and have no head; once a copy runs, a Ctrl-Z is a byte like the others.
  static const struct {
    const char* name;
    std::string log;
    std::string want;
  } cases[] = {
      {"NUL bytes in and after the first line", "JO\0HN logged on 06/14/26\r\nA\0B\r\n\0\0"s,
       kHead + "JO\0HN logged on 06/14/26\r\nA\0B\r\n\0\0"s},
      {"lone CR and lone LF", old + recent + "\rX\nY\r\nZ\n\r\n",
       kHead + recent + "\rX\nY\r\nZ\n\r\n"},
      {"LF then CR stays in the line", "x\n\r" + recent + "\r\n",
       kHead + "x\n\r" + recent + "\r\n"},
      {"longer separator with text", std::string(60, '*') + " welcome\r\n" + recent + "\r\n",
       kHead + recent + "\r\n"},
      {"recent line first, no separator", recent + "\r\nend\r\n", kHead + recent + "\r\nend\r\n"},
      {"Ctrl-Z after the copy started", old + recent + "\r\n\x1A" + old + "more\r\n",
       kHead + recent + "\r\n\x1A" + old + "more\r\n"},
      {"sessions after a Ctrl-Z, none recent before it", old + "\x1A" + SessionBlock(recent),
       "\x1A" + SessionBlock(recent)},
      {"Ctrl-Z first", "\x1A" + old, "\x1A" + old},
      {"Ctrl-Z in the middle of a line", old + "half\x1Aline\r\n", "\x1Aline\r\n"},
      {"nothing recent, no Ctrl-Z", old + old, ""},
      {"last line without a line end", old + recent + "\r\nlast", kHead + recent + "\r\nlast"},
      {"recent line last without a line end", old + recent, kHead + recent},
      {"line end split CR | LF at the end", old + recent + "\r", kHead + recent + "\r"},
      {"a line longer than a text", old + long_line + "\r\n" + recent + "\r\n",
       kHead + recent + "\r\n"},
      {"a recent line longer than a text", old + recent + long_line + "\r\nend",
       kHead + recent + long_line + "\r\nend"},
  };
  for (const auto& c : cases) {
    for (std::size_t buffer_size : kBufferSizes) {
      EXPECT_EQ(TrimmedCopy(c.log, 7, kToday2026, buffer_size), c.want)
          << c.name << ", buffer " << buffer_size;
    }
  }
}

TEST(TrimCopyTest, CopyIsANewFileBesideTheLogAndGoesWithTheTrim) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "LOGS");
  // Files under the name the trim file once had belong to someone else now.
  dir.Write("KAVLOR.TMP", "left by an earlier version\r\n");
  dir.Write("LOGS/LOG.TMP", "not the trim's\r\n");
  // Lives outside the block so that the path can still be checked after the trim is destroyed.
  std::string temp;
  {
    TrimCopy trim({}, testing::TrimSettings(dir.File("LOGS/LOG.TXT")), kToday2026);
    // An old session only: no copy starts, yet the temporary file must exist during the scan and
    // go afterwards.
    MemorySource source(SessionBlock(LogOnLine("01/01/26")));
    LineReader reader(source);
    testing::ScanInto(trim, reader);
    temp = trim.temp_host_path();
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), dir.path() / "LOGS");
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    // Masks out the file type and compares the permission bits: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy of the log is for no one else to read";
#endif
    EXPECT_FALSE(trim.copying());
  }
  // TempBecameLog() was not called, so the destructor had to remove the file.
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(dir.Read("KAVLOR.TMP"), "left by an earlier version\r\n");
  EXPECT_EQ(dir.Read("LOGS/LOG.TMP"), "not the trim's\r\n");
}

// Keeps every write apart, to see where the BBS could put a line of its own between two.
class WriteRecorder : public ByteSink {
 public:
  void Write(std::string_view bytes) override {
    // Stores a string of its own for each call, as a string_view does not keep its bytes alive.
    writes_.emplace_back(bytes);
    bytes_ += bytes;
  }
  const std::string& bytes() const { return bytes_; }
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  std::string bytes_;
  std::vector<std::string> writes_;
};

// The bytes that TakeIn hands on when the log has grown by `appended` after the scan.
TEST(TrimCopyTest, TakeInCarriesTheCopyOverAppendedBytes) {
  const std::string recent = LogOnLine("06/14/26");
  const std::string old = SessionBlock(LogOnLine("01/01/26"));
  std::string many_lines;
  // Goes past 300 KiB so that TakeIn needs more than one read. Each lone CR is followed by the
  // next round's "A", which settles that no LF belongs to it.
  while (many_lines.size() < 300 * 1024)
    many_lines += "An event line of some length, CR LF\r\nlone CR\r";
  // Without this the text would end in a CR, which a call that is not final holds back in case its
  // LF follows. The row wants everything from the first call.
  many_lines += "\r\n";
  // Once copying, a finished line is handed on at once: of "A\r\nB" the first call gives "A\r\n"
  // and the final one "B". Before a copy has started, a recent line at the very end waits for the
  // final call even if its CR LF is there. A line the scan read only half of is judged again from
  // its start, so "JOHN DOE logged o" plus the rest still starts the copy.
  static const struct {
    const char* name;
    std::string scanned;
    std::string appended;
    std::string want_whole_lines;  // before the final call
    std::string want_final;        // what the final call adds
  } cases[] = {
      {"copying: whole lines", old + recent + "\r\n", "A\r\nB\r\n", "A\r\nB\r\n", ""},
      {"copying: a line still being written", old + recent + "\r\n", "A\r\nB", "A\r\n", "B"},
      {"copying: CR waiting for its LF", old + recent + "\r\n", "A\r", "", "A\r"},
      {"copying: lone CR ends a line", old + recent + "\r\n", "A\rB", "A\r", "B"},
      {"copying: the scan read half a line", old + recent + "\r\nhal", "f\r\n", "f\r\n", ""},
      {"copying: nothing appended", old + recent + "\r\n", "", "", ""},
      {"not copying: a recent session arrives", old, SessionBlock(recent) + "A\r\n",
       kHead + recent + "\r\nDownloaded file GAME.ZIP\r\nJOHN DOE logged off at 14:30\r\nA\r\n",
       ""},
      {"not copying: only old lines arrive", old, old, "", ""},
      {"not copying: the scan read half a logged on line", old + "JOHN DOE logged o",
       "n 06/14/26 14:02\r\nA\r\n", kHead + "JOHN DOE logged on 06/14/26 14:02\r\nA\r\n", ""},
      {"not copying: a recent line still being written", old, recent, "", kHead + recent},
      {"not copying: LF of the scan's last CR arrives", old + "x\r", "\n" + recent + "\r\nA\r\n",
       kHead + recent + "\r\nA\r\n", ""},
      {"not copying: the last line waits for the final call", old, recent + "\r\n", "",
       kHead + recent + "\r\n"},
      {"not copying: a Ctrl-Z arrives", old, "A\r\n\x1A" + recent + "\r\n",
       "\x1A" + recent + "\r\n", ""},
      {"copying: more lines than one read takes", old + recent + "\r\n", many_lines, many_lines,
       ""},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    TrimCopy trim({}, testing::TrimSettings(dir.File("LOG.TXT")), kToday2026);
    MemorySource source(c.scanned);
    LineReader reader(source, 0, 5);
    testing::ScanInto(trim, reader);
    // The same source grows after the scan, as the log does when the BBS writes to it during a
    // run.
    source.Append(c.appended);
    std::uint64_t size = c.scanned.size() + c.appended.size();
    WriteRecorder out;
    trim.TakeIn(source, size, out, false);
    EXPECT_EQ(out.bytes(), c.want_whole_lines) << c.name;
    // Checked before the final call, whose last piece may end inside a line.
    for (const std::string& piece : out.writes()) {
      EXPECT_TRUE(piece.back() == '\n' || piece.back() == '\r')
          << c.name << ": a write ends inside a line";
    }
    // Nothing was appended since, so a second call must add nothing: neither lines already handed
    // on nor the held-back one.
    trim.TakeIn(source, size, out, false);
    EXPECT_EQ(out.bytes(), c.want_whole_lines) << c.name << ", taken in again";
    trim.TakeIn(source, size, out, true);
    EXPECT_EQ(out.bytes(), c.want_whole_lines + c.want_final) << c.name << ", final";
    // Holds whether or not a copy started, as old lines that are judged not to belong count as
    // handled too.
    EXPECT_EQ(trim.handled_to(), size) << c.name;
  }
}

// A CR at the very end counts as unfinished, so "A\r" gives back 2 bytes, while in "A\rB" the CR
// is settled and only "B" goes back. If the recent line itself is unfinished, its own length is
// wanted without the head, which is no part of the log.
TEST(TrimCopyTest, GivesBackTheBytesAfterTheLastFinishedLine) {
  const std::string recent = LogOnLine("06/14/26");
  const std::string old = SessionBlock(LogOnLine("01/01/26"));
  static const struct {
    const char* name;
    std::string scanned;
    std::uint64_t want;
  } cases[] = {
      {"ends with a whole line", old + recent + "\r\nA\r\n", 0},
      {"ends inside a line", old + recent + "\r\nhal", 3},
      {"ends with a CR whose LF may follow", old + recent + "\r\nA\r", 2},
      {"ends after a lone CR", old + recent + "\r\nA\rB", 1},
      {"the recent line itself unfinished", old + recent, recent.size()},
      {"not copying", old + "hal", 0},
      {"bytes after a Ctrl-Z without a line end", old + "\x1A" + "abc", 4},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    TrimCopy trim({}, testing::TrimSettings(dir.File("LOG.TXT")), kToday2026);
    MemorySource source(c.scanned);
    LineReader reader(source);
    testing::ScanInto(trim, reader);
    // Taken before the call, which moves handled_to() back by the bytes it returns.
    std::uint64_t copied_to = trim.handled_to();
    EXPECT_EQ(trim.GiveBackUnfinishedLine(source), c.want) << c.name;
    if (trim.copying()) {
      EXPECT_EQ(trim.handled_to(), copied_to - c.want) << c.name;
    }
    // What was given back is copied again by the next take-in.
    MemorySink out;
    // Final, so that the unfinished line is handed on and not held back again. The wanted bytes
    // are the last c.want bytes of the log without a second head; for 0, substr starts at the
    // string's end and gives "".
    trim.TakeIn(source, c.scanned.size(), out, true);
    EXPECT_EQ(out.bytes(), trim.copying() ? c.scanned.substr(c.scanned.size() - c.want) : "")
        << c.name;
  }
}

}  // namespace
}  // namespace kavlor
