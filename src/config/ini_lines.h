#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// Splits the INI file's bytes into lines: CR LF, a bare CR and a bare LF each end a line, NUL
// bytes are dropped and a Ctrl-Z ends the file. The log keeps its own rules (line_reader.h).
class IniLineSplitter {
 public:
  // Reads source from its current position; a line is cut after max_length bytes.
  explicit IniLineSplitter(ByteSource& source, std::size_t max_length = kMaxTextLength);

  // Puts the next line, without its line end, into line; false once the file has ended.
  bool Next(Text& line);

 private:
  // True when a byte is at hand at position_, reading more when needed.
  bool Fill();

  ByteSource& source_;
  std::size_t max_length_;
  std::vector<char> buffer_;
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// What the bytes of an INI file are, as far as UTF-8 goes.
enum class IniCharset {
  kCp437,  // no valid UTF-8 sequence beyond ASCII: code page 437 bytes
  kUtf8,   // valid UTF-8 with at least one multi-byte sequence
  kMixed,  // UTF-8 sequences beside bytes that are no UTF-8: read as code page 437
};

// The charset of the bytes of source from offset 0 up to a Ctrl-Z or the end; source's current
// position stays where it is.
IniCharset CharsetOf(ByteSource& source);

// The UTF-8 byte-order mark, which an INI file read as UTF-8 may start with.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A line of UTF-8 turned into code page 437.
struct Cp437Text {
  Text text;                      // the code page 437 bytes, at most kMaxTextLength
  std::vector<char32_t> missing;  // the characters that code page 437 has no byte for, each a "?"
};

// Converts UTF-8 text to code page 437 by the glyphs of console_cp437.h; a character without
// a glyph there, a malformed sequence, and the glyph of a control byte (IsControlGlyph)
// become "?". ASCII stays as it is, but for NUL, LF, CR and Ctrl-Z, which no INI line holds.
Cp437Text Cp437FromUtf8(std::string_view utf8);

// True for a character that code page 437 shows for a control byte (0x01 to 0x1F, 0x7F: "☺",
// "←", "⌂"), so that it has no byte that a bulletin could show it by.
bool IsControlGlyph(char32_t code);

}  // namespace kavlor
