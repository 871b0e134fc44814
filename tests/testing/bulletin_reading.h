#pragma once

#include <iconv.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_binary.h"

namespace kavlor::testing {

// One cell of a caller's screen as a bulletin's bytes say: its glyph in UTF-8 and its PC
// colours 0 to 15.
struct BulletinCell {
  std::string glyph;
  int foreground = 7;
  int background = 0;
};
using BulletinScreen = std::vector<std::vector<BulletinCell>>;

// The UTF-8 of a code page 437 byte, as glibc's converter has it.
inline std::string Cp437ToUtf8(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  return std::string(out, sizeof out - out_left);
}

// The value of an upper-case hex digit, -1 for any other byte.
inline int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The rows a caller's 80-column screen shows for a bulletin, read straight from its bytes:
// "@X" and two hex digits set background and foreground, CR LF ends a row, a row that
// reaches column 80 continues on the next. Holds only what the bulletins use.
inline BulletinScreen ReadBulletinScreen(const std::string& bytes) {
  BulletinScreen screen(1);
  int fg = 7;
  int bg = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 2, "@X") == 0 && i + 3 < bytes.size() &&
        UpperHexValue(bytes[i + 2]) >= 0 && UpperHexValue(bytes[i + 3]) >= 0) {
      bg = UpperHexValue(bytes[i + 2]);
      fg = UpperHexValue(bytes[i + 3]);
      i += 3;
    } else if (bytes.compare(i, 2, "\r\n") == 0) {
      screen.emplace_back();
      ++i;
    } else {
      screen.back().push_back({Cp437ToUtf8(static_cast<unsigned char>(bytes[i])), fg, bg});
      if (screen.back().size() == 80) screen.emplace_back();
    }
  }
  if (screen.back().empty()) screen.pop_back();
  return screen;
}

// Every golden bulletin, wherever the golden cases keep it: the .BBS files of the expected
// folders under tests/golden, and those of the bulletins' own tests, whose boards are dated
// (the statistics bulletins).
inline std::vector<std::filesystem::path> GoldenBulletins() {
  std::vector<std::filesystem::path> bulletins;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(SourceDir() / "tests" / "golden")) {
    if (entry.path().extension() == ".BBS" && entry.path().parent_path().filename() == "expected") {
      bulletins.push_back(entry.path());
    }
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(SourceDir() / "src" / "bulletin" / "testdata")) {
    if (entry.path().extension() == ".BBS") bulletins.push_back(entry.path());
  }
  return bulletins;
}

}  // namespace kavlor::testing
