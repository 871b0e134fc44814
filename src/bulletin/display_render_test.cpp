#include <gtest/gtest.h>

#include <string>

#include "bulletin/display_ansi.h"
#include "bulletin/display_file.h"
#include "bulletin/display_html.h"
#include "bulletin/display_terminal.h"

namespace kavlor {
namespace {

std::string Xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

TEST(TerminalTextTest, GlyphsColoursAndRows) {
  static const struct {
    const char* name;
    std::string bytes;
    bool colour;
    std::string want;
  } cases[] = {
      {"plain glyphs as UTF-8", "@X1EA\xDB\r\nB", false, "A\u2588\nB\n"},
      {"bright foreground on blue", "@X1EA", true, "\x1b[93;44mA\x1b[0m\n"},
      {"bright background is a bright colour, not blink", "@XC7A", true, "\x1b[37;101mA\x1b[0m\n"},
      {"the default colours are sent too", "A", true, "\x1b[37;40mA\x1b[0m\n"},
      {"an empty row carries no sequence", "\r\nA", true, "\n\x1b[37;40mA\x1b[0m\n"},
      {"each change of colours", "@X01A@X02B", true, "\x1b[34;40mA\x1b[32;40mB\x1b[0m\n"},
      {"a full row then CR LF shows an empty row", Xs(80) + "\r\n", false, Xs(80) + "\n\n"},
      {"81 characters take two rows", Xs(81), false, Xs(80) + "\nx\n"},
      {"the empty file prints nothing", "", true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalText(ParseDisplayFile(c.bytes), c.colour), c.want) << c.name;
  }
}

// The ANSI art before its Ctrl-Z and SAUCE record.
std::string ArtBody(const std::string& art) { return art.substr(0, art.rfind('\x1a')); }

TEST(AnsiArtTest, SequencesAndLineEnds) {
  static const struct {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"bold for a bright foreground", "@X1EA\r\nB", "\x1b[0;1;33;44mA\r\nB\x1b[0m"},
      {"blink for a bright background", "@XF0A", "\x1b[0;5;30;47mA\x1b[0m"},
      {"code page 437 bytes stay", "\xDB\xB0", "\x1b[0;37;40m\xDB\xB0\x1b[0m"},
      {"a wrapped row has no line end", Xs(81), "\x1b[0;37;40m" + Xs(81) + "\x1b[0m"},
      {"a full row keeps its own line end", Xs(80) + "\r\n",
       "\x1b[0;37;40m" + Xs(80) + "\r\n\x1b[0m"},
      {"empty lines", "\r\n\r\n", "\r\n\r\n\x1b[0m"},
      // An old bulletin or a sysop's art may hold them; only Kavlor's own sequences may act.
      {"an escape sequence of the file shows as text", "\x1b[2JA", "\x1b[0;37;40m?[2JA\x1b[0m"},
      {"tab, bell, backspace, Ctrl-Z, DEL", "\t\x07\x08\x1a\x7f", "\x1b[0;37;40m?????\x1b[0m"},
      {"NUL", std::string("A\0B", 3), "\x1b[0;37;40mA?B\x1b[0m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArtBody(AnsiArt(ParseDisplayFile(c.bytes), {12, 24, 2026})), c.want) << c.name;
  }
}

TEST(AnsiArtTest, SauceRecordDeclaresWidthLinesAndIceColours) {
  std::string art = AnsiArt(ParseDisplayFile("A\r\nB\r\nC"), {3, 14, 1995});
  std::size_t body = art.rfind('\x1a');
  ASSERT_NE(body, std::string::npos);
  std::string sauce = art.substr(body + 1);
  ASSERT_EQ(sauce.size(), 128u);
  auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(sauce[at]) | static_cast<unsigned char>(sauce[at + 1]) << 8;
  };
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(82, 8), "19950314");
  EXPECT_EQ(static_cast<std::size_t>(word(90) | word(92) << 16), body) << "file size";
  EXPECT_EQ(sauce[94], 1) << "character data";
  EXPECT_EQ(sauce[95], 1) << "ANSI";
  EXPECT_EQ(word(96), 80) << "columns";
  EXPECT_EQ(word(98), 3) << "lines";
  EXPECT_EQ(sauce[105] & 1, 1) << "iCE colours";
  EXPECT_EQ(sauce.substr(106, 7), "IBM VGA");
}

TEST(HtmlPageTest, SpansEscapesAndTitle) {
  std::string page = HtmlPage(ParseDisplayFile("\r\n@X1E<&>\xDB"), "A <B> & \"C\"");
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>A &lt;B&gt; &amp; &quot;C&quot;</title>"), std::string::npos);
  EXPECT_NE(
      page.find("<pre class=\"screen\">\n\n<span class=\"fE b1\">&lt;&amp;&gt;\u2588</span>\n"),
      std::string::npos)
      << "the first row is empty and survives the parser's dropped line end\n"
      << page;
  EXPECT_NE(page.find(".f9{color:#5555FF}"), std::string::npos);
  EXPECT_NE(page.find(".b6{background-color:#AA5500}"), std::string::npos);
  EXPECT_NE(page.find("monospace"), std::string::npos);
  for (const char* external : {"http", "src=", "url(", "@import", "<link"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << "loads nothing: " << external;
  }
}

}  // namespace
}  // namespace kavlor
