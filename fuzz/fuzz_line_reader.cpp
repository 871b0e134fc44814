// Reads arbitrary bytes as log lines, with a small buffer and a large one, and starts the raw
// copy that the log trim makes at one of the lines; reads them in blocks of clean lines too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace {

using kavlor::fuzz::Broken;
using kavlor::fuzz::Expect;

// Buffer sizes that put every line rule across a buffer boundary somewhere.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 4, 5, 7, 8, 16, 64, 4096};
constexpr std::size_t kLargeBuffer = 256 * 1024;

// One line as the reader gave it, with the offsets of its first byte and of the next line.
struct LineRead {
  std::string text;
  std::uint64_t begin;
  std::uint64_t end;
  bool operator==(const LineRead&) const = default;
};

// Everything a reading of the bytes produced.
struct Reading {
  std::vector<LineRead> lines;
  std::optional<std::uint64_t> end_mark;
  std::string raw_copy;  // the bytes the raw copy received, when one was started
  bool operator==(const Reading&) const = default;
};

// Reads every line; the raw copy starts at line number copy_from (from 1), 0 for none.
Reading ReadAll(std::string_view bytes, std::size_t buffer_size, std::size_t copy_from) {
  kavlor::MemorySource source{std::string(bytes)};
  kavlor::LineReader reader(source, 0, buffer_size);
  kavlor::MemorySink copy;
  Reading reading;
  while (!reader.AtEndOfFile()) {
    std::string_view line = reader.ReadLine();
    reading.lines.push_back({std::string(line), reader.line_offset(), reader.offset()});
    if (reading.lines.size() == copy_from) reader.StartRawCopy(reader.line_offset(), copy);
  }
  reading.end_mark = reader.end_mark_offset();
  if (copy_from > 0 && copy_from <= reading.lines.size()) {
    reader.DrainRawCopy();
    Expect(reader.source_offset() == bytes.size(), "the drained copy stopped before the end");
    reading.raw_copy = copy.bytes();
  }
  try {
    reader.ReadLine();
    Broken("ReadLine gave a line after the end of the file");
  } catch (const kavlor::RunEnded& end) {
    Expect(end.message() == kavlor::msg::kInputPastEnd, "reading past the end failed wrongly");
  }
  return reading;
}

// Reads every line as the scan does: in blocks of clean lines while there are any, else one
// by one; checks each block's CR bits and line count on the way.
Reading ReadInBlocks(std::string_view bytes, std::size_t buffer_size) {
  kavlor::MemorySource source{std::string(bytes)};
  kavlor::LineReader reader(source, 0, buffer_size);
  Reading reading;
  while (!reader.AtEndOfFile()) {
    const std::uint64_t start = reader.offset();
    const kavlor::HeldBlock held = reader.TakeCleanLines();
    const kavlor::LineBlock& block = held.block();
    if (block.lines == 0) {
      std::string_view line = reader.ReadLine();
      reading.lines.push_back({std::string(line), reader.line_offset(), reader.offset()});
      continue;
    }
    Expect(reader.offset() == start + block.text.size(),
           "a block does not end where reading goes on");
    std::size_t begin = 0, lines = 0;
    for (std::size_t i = 0; i < block.text.size(); ++i) {
      const bool cr = (block.cr_bits[i / 64] >> (i % 64)) & 1;
      Expect(cr == (block.text[i] == '\r'), "a block's CR bit is wrong");
      if (!cr) continue;
      std::size_t end = i + 1 < block.text.size() && block.text[i + 1] == '\n' ? i + 2 : i + 1;
      reading.lines.push_back(
          {std::string(block.text.substr(begin, i - begin)), start + begin, start + end});
      begin = end;
      ++lines;
    }
    Expect(begin == block.text.size(), "a block does not end with a line end");
    Expect(lines == block.lines, "a block's line count is wrong");
    Expect(reader.line_offset() == reading.lines.back().begin,
           "a block's last line offset is wrong");
  }
  reading.end_mark = reader.end_mark_offset();
  return reading;
}

std::string WithoutNuls(std::string_view bytes) {
  std::string kept;
  for (char c : bytes) {
    if (c != '\0') kept += c;
  }
  return kept;
}

std::string Cut(std::string_view text) {
  return std::string(text.substr(0, kavlor::kMaxTextLength));
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Checks each line against the bytes it came from: nothing lost, added or moved.
void CheckLines(std::string_view bytes, const Reading& reading) {
  std::uint64_t next = 0;
  for (const LineRead& line : reading.lines) {
    Expect(line.begin == next, "a line does not begin where the previous one ended");
    Expect(line.end > line.begin && line.end <= bytes.size(), "a line's offsets lie outside");
    Expect(line.text.size() <= kavlor::kMaxTextLength, "a line is longer than a text");
    Expect(line.text.find('\0') == std::string::npos, "a line holds a NUL byte");
    Expect(line.text.find('\x1A') == std::string::npos, "a line holds a Ctrl-Z");
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      if (line.text[i] == '\r')
        Expect(i > 0 && line.text[i - 1] == '\n', "a CR did not end its line");
    }
    // The line is its bytes without NULs, less the CR or CR LF that ended it, cut to a text.
    std::string body = WithoutNuls(bytes.substr(line.begin, line.end - line.begin));
    bool matches = line.text == Cut(body) ||
                   (EndsWith(body, "\r") &&
                    line.text == Cut(std::string_view(body).substr(0, body.size() - 1))) ||
                   (EndsWith(body, "\r\n") &&
                    line.text == Cut(std::string_view(body).substr(0, body.size() - 2)));
    Expect(matches, "a line differs from the bytes it was read from");
    next = line.end;
  }
  std::size_t first_mark = bytes.find('\x1A');
  if (first_mark == std::string_view::npos) {
    Expect(!reading.end_mark, "an end mark was found where the bytes hold no Ctrl-Z");
    Expect(next == bytes.size(), "the lines stop before the end of the bytes");
  } else {
    Expect(reading.end_mark == first_mark, "the end mark is not the first Ctrl-Z");
    Expect(next == first_mark, "the lines do not stop at the Ctrl-Z");
  }
}

}  // namespace

// The first byte picks the buffer size, the second the line at which the raw copy starts;
// the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t buffer_size = kBufferSizes[data[0] % std::size(kBufferSizes)];
  std::size_t copy_from = data[1];
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  Reading small = ReadAll(bytes, buffer_size, copy_from);
  CheckLines(bytes, small);
  if (copy_from > 0 && copy_from <= small.lines.size()) {
    Expect(small.raw_copy == bytes.substr(small.lines[copy_from - 1].begin),
           "the raw copy differs from the bytes from its line on");
  }
  Expect(ReadAll(bytes, kLargeBuffer, copy_from) == small, "the buffer size changed the reading");
  Reading plain = small;
  plain.raw_copy.clear();
  for (std::size_t buffer : {buffer_size, kLargeBuffer}) {
    Expect(ReadInBlocks(bytes, buffer) == plain, "reading in blocks changed the reading");
  }
  return 0;
}
