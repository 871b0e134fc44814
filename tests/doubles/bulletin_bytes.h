#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavlor::testing {

// Turns the box-drawing look-alikes in which bulletin lines are easy to read into the code
// page 437 bytes that the files hold; ASCII passes unchanged.
inline std::string Cp437(std::string_view utf8) {
  static const struct {
    std::string_view glyph;
    char byte;
  } kGlyphs[] = {
      {"\u2584", '\xDC'}, {"\u2580", '\xDF'}, {"\u258C", '\xDD'},
      {"\u2590", '\xDE'}, {"\u2588", '\xDB'}, {"\u2591", '\xB0'},
      {"\u2592", '\xB1'}, {"\u2500", '\xC4'}, {"\u221A", '\xFB'},
  };
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    bool known = false;
    for (const auto& g : kGlyphs) {
      if (utf8.substr(i, g.glyph.size()) == g.glyph) {
        out += g.byte;
        i += g.glyph.size();
        known = true;
        break;
      }
    }
    if (!known) {
      ADD_FAILURE() << "no code page 437 byte for the text at " << i << " of " << utf8;
      return out;
    }
  }
  return out;
}

// Joins lines with CR LF between them and none after the last, as a bulletin ends.
inline std::string BulletinBytes(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

// Splits a bulletin's bytes at CR LF into its lines, the last one unended.
inline std::vector<std::string> BulletinLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace kavlor::testing
