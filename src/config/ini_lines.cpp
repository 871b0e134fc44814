#include "config/ini_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "console/console_cp437.h"

namespace kavlor {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kEndMark = '\x1A';
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The code point of one UTF-8 sequence at text[i], with i moved past it; kNoCharacter, with i
// moved past the first byte, when the sequence is malformed.
char32_t DecodeOne(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int more = lead >= 0xC2 && lead <= 0xDF   ? 1
             : lead >= 0xE0 && lead <= 0xEF ? 2
             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                            : 0;
  if (more == 0 || i + static_cast<std::size_t>(more) >= text.size()) {
    ++i;
    return kNoCharacter;
  }
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  char32_t code = lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    unsigned char next = byte(i + static_cast<std::size_t>(k));
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      ++i;
      return kNoCharacter;
    }
    code = (code << 6) | (next & 0x3F);
  }
  i += static_cast<std::size_t>(more) + 1;
  return code;
}

// The code point of the glyph of a code page 437 byte.
char32_t GlyphCode(int byte) {
  std::string_view glyph = Cp437Glyph(static_cast<unsigned char>(byte));
  std::size_t i = 0;
  return DecodeOne(glyph, i);
}

// The code page 437 byte of each character that has a glyph there, beyond ASCII.
const std::map<char32_t, char>& GlyphBytes() {
  static const std::map<char32_t, char> bytes = [] {
    std::map<char32_t, char> map;
    // Printable ASCII stands for itself, and the glyph of a control byte gives no byte: the
    // byte would act on the caller's screen instead of showing the glyph.
    for (int b = 0x80; b < 256; ++b) map.emplace(GlyphCode(b), static_cast<char>(b));
    return map;
  }();
  return bytes;
}

}  // namespace

bool IsControlGlyph(char32_t code) {
  if (code < 0x80) return false;
  if (code == GlyphCode(0x7F)) return true;
  for (int b = 1; b < 0x20; ++b) {
    if (code == GlyphCode(b)) return true;
  }
  return false;
}

IniLineSplitter::IniLineSplitter(ByteSource& source, std::size_t max_length)
    : source_(source), max_length_(max_length), buffer_(kBufferSize) {}

bool IniLineSplitter::Fill() {
  if (position_ < length_) return true;
  if (ended_) return false;
  position_ = 0;
  length_ = source_.Read(buffer_.data(), buffer_.size());
  if (length_ == 0) ended_ = true;
  return length_ > 0;
}

bool IniLineSplitter::Next(Text& line) {
  line.clear();
  if (!Fill() || buffer_[position_] == kEndMark) {
    ended_ = true;
    length_ = position_;
    return false;
  }
  while (Fill()) {
    // Take the run of ordinary bytes in one piece.
    std::size_t end = position_;
    while (end < length_ && buffer_[end] != kCr && buffer_[end] != kLf && buffer_[end] != kNul &&
           buffer_[end] != kEndMark) {
      ++end;
    }
    if (end > position_) {
      std::size_t take =
          std::min(end - position_, max_length_ - std::min(max_length_, line.size()));
      line.append(buffer_.data() + position_, take);
      position_ = end;
      continue;
    }
    char c = buffer_[position_];
    if (c == kEndMark) break;  // left in place, so the next call ends the file
    ++position_;
    if (c == kLf) return true;
    if (c == kCr) {
      if (Fill() && buffer_[position_] == kLf) ++position_;
      return true;
    }
    if (c != kNul && line.size() < max_length_) line += c;
  }
  return true;
}

IniCharset CharsetOf(ByteSource& source) {
  std::vector<char> chunk(kBufferSize);
  std::uint64_t offset = 0;
  std::string pending;  // the start of a sequence that the chunk cut
  bool multi_byte = false;
  bool invalid = false;
  for (;;) {
    std::size_t got = source.ReadAt(offset, chunk.data(), chunk.size());
    offset += got;
    std::string_view bytes(chunk.data(), got);
    bool end = got == 0;
    std::size_t mark = bytes.find(kEndMark);
    if (mark != std::string_view::npos) {
      bytes = bytes.substr(0, mark);
      end = true;
    }
    std::string text = pending + std::string(bytes);
    pending.clear();
    std::size_t i = 0;
    while (i < text.size()) {
      if (static_cast<unsigned char>(text[i]) < 0x80) {
        ++i;
        continue;
      }
      std::size_t start = i;
      if (DecodeOne(text, i) != kNoCharacter) {
        multi_byte = true;
      } else if (!end && text.size() - start < 4) {
        // A sequence cut by the chunk's end is finished by the next chunk.
        pending = text.substr(start);
        break;
      } else {
        invalid = true;
      }
      if (multi_byte && invalid) return IniCharset::kMixed;
    }
    if (end) {
      if (!pending.empty()) invalid = true;
      return !multi_byte ? IniCharset::kCp437 : invalid ? IniCharset::kMixed : IniCharset::kUtf8;
    }
  }
}

Cp437Text Cp437FromUtf8(std::string_view utf8) {
  Cp437Text out;
  const std::map<char32_t, char>& bytes = GlyphBytes();
  std::size_t i = 0;
  while (i < utf8.size() && out.text.size() < kMaxTextLength) {
    std::size_t start = i;
    char32_t code = DecodeOne(utf8, i);
    if (code < 0x80 && code != static_cast<unsigned char>(kNul) && code != kLf && code != kCr &&
        code != static_cast<unsigned char>(kEndMark)) {
      out.text += static_cast<char>(code);
      continue;
    }
    auto found = bytes.find(code);
    if (found != bytes.end()) {
      out.text += found->second;
      continue;
    }
    out.text += '?';
    out.missing.push_back(code == kNoCharacter ? static_cast<unsigned char>(utf8[start]) : code);
  }
  return out;
}

}  // namespace kavlor
