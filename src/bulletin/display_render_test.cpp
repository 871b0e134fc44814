/*
 * Tests the three renderings of a display file: text for a terminal, ANSI art with its SAUCE
 * record, and the web page. The inputs are short byte strings laid out by ParseDisplayFile first,
 * so wrapping at column 80 and the reading of colour codes are exercised along with each renderer.
 * Terminal and ANSI output are compared whole, the SAUCE record field by field at fixed offsets,
 * and the page by texts that must or must not occur in it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bulletin/display_ansi.h"
#include "bulletin/display_file.h"
#include "bulletin/display_html.h"
#include "bulletin/display_terminal.h"

namespace kavlor {
namespace {

// Used around the row width: 80 fill a row exactly, 81 push one character onto the next.
std::string Xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

TEST(TerminalTextTest, GlyphsColoursAndRows) {
  // The digits of a code are background, then foreground, in PC order, where blue is 1 and red is
  // 4; ANSI has them the other way round. So 1E becomes 93 (bright yellow) on 44 (blue), and C7
  // becomes 37 on 101, bright red from the range that starts at 100. The reset stands before the
  // line end.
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
  // Here brightness is an attribute: 1E gives bold with 33, and F0 gives blink with 47. Each
  // sequence starts with 0 to clear the bold or blink of the one before. Colours stay in force
  // across a line end, so the B after the first CR LF gets no sequence. The NUL case passes its
  // length, because the literal alone would end at the NUL.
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
    // The date goes only into the SAUCE record, which ArtBody cuts off, so its value does not
    // matter here.
    EXPECT_EQ(ArtBody(AnsiArt(ParseDisplayFile(c.bytes), {12, 24, 2026})), c.want) << c.name;
  }
}

TEST(AnsiArtTest, SauceRecordDeclaresWidthLinesAndIceColours) {
  std::string art = AnsiArt(ParseDisplayFile("A\r\nB\r\nC"), {3, 14, 1995});
  // The last Ctrl-Z is the one before the record because nothing in this record is byte 1A: the
  // art is 21 bytes long and has three rows.
  std::size_t body = art.rfind('\x1a');
  ASSERT_NE(body, std::string::npos);
  std::string sauce = art.substr(body + 1);
  ASSERT_EQ(sauce.size(), 128u);
  // Reads two bytes, low byte first. The casts keep a byte above 7F from turning negative and
  // spoiling the higher bits.
  auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(sauce[at]) | static_cast<unsigned char>(sauce[at + 1]) << 8;
  };
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  // The date follows the 7-byte mark and blank fields of 35, 20 and 20 bytes: 7 + 35 + 20 + 20 =
  // 82.
  EXPECT_EQ(sauce.substr(82, 8), "19950314");
  // The size is four bytes, read as two words. It counts the art without the Ctrl-Z, which equals
  // the position of the Ctrl-Z.
  EXPECT_EQ(static_cast<std::size_t>(word(90) | word(92) << 16), body) << "file size";
  EXPECT_EQ(sauce[94], 1) << "character data";
  EXPECT_EQ(sauce[95], 1) << "ANSI";
  EXPECT_EQ(word(96), 80) << "columns";
  // The last row counts although no line end follows the C.
  EXPECT_EQ(word(98), 3) << "lines";
  EXPECT_EQ(sauce[105] & 1, 1) << "iCE colours";
  EXPECT_EQ(sauce.substr(106, 7), "IBM VGA");
}

TEST(HtmlPageTest, SpansEscapesAndTitle) {
  HtmlPageOptions options;
  options.title = "A <B> & \"C\"";
  // The file opens with an empty row because HTML parsers drop one line end right after the
  // opening pre tag. The page writes one of its own to be dropped, so two line ends must show up
  // before the first span.
  std::string page = HtmlPage(ParseDisplayFile("\r\n@X1E<&>\xDB"), options);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
  EXPECT_NE(page.find("<title>A &lt;B&gt; &amp; &quot;C&quot;</title>"), std::string::npos);
  EXPECT_NE(page.find("role=\"img\" aria-label=\"A &lt;B&gt; &amp; &quot;C&quot;\">\n\n"
                      "<span class=\"kavlor-fE kavlor-b1\">&lt;&amp;&gt;</span>"
                      "<span class=\"kavlor-fE kavlor-b1 kavlor-full\">\u2588</span>\n"),
            std::string::npos)
      << "the first row is empty and survives the parser's dropped line end; a block is its "
         "own span\n"
      << page;
  // The class digit is the PC colour number in hex: 9 is bright blue and 6 is brown, which the PC
  // shows as AA5500 rather than a dark yellow.
  EXPECT_NE(page.find(".kavlor-f9{color:#5555FF;"), std::string::npos);
  EXPECT_NE(page.find(".kavlor-b6{background-color:#AA5500;"), std::string::npos);
  EXPECT_NE(page.find("monospace"), std::string::npos);
  // Texts by which HTML or CSS would fetch something. The whole page is searched, so the title of
  // this test must not contain one either.
  for (const char* external : {"http", "src=", "url(", "@import", "<link"}) {
    EXPECT_EQ(page.find(external), std::string::npos) << "loads nothing: " << external;
  }
}

// The three ways of a page: the whole document or only its element, the table hidden from
// sight or shown, and the art hidden from screen readers whenever the table stands beside it.
TEST(HtmlPageTest, FragmentTableAndTime) {
  // The name holds angle brackets so that the cases also show that cells are escaped.
  HtmlTable table{{"Name", "Date"}, {{"PAT <1>", "03/14/95"}}};
  // The searched texts include their surroundings because the style rules name the same classes:
  // "kavlor-hidden" alone occurs in every page, but "kavlor-lists kavlor-hidden" only where the
  // table is really hidden.
  static const struct {
    const char* name;
    bool fragment;
    bool show_table;
    bool with_table;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"page with hidden table",
       false,
       false,
       true,
       {"<!DOCTYPE html>", "body{", "<pre class=\"kavlor-art\" aria-hidden=\"true\">",
        "<div class=\"kavlor-lists kavlor-hidden\">", "<caption>Callers</caption>",
        "<th scope=\"col\">Name</th><th scope=\"col\">Date</th>",
        "<td>PAT &lt;1&gt;</td><td>03/14/95</td>",
        "<time datetime=\"2026-12-24T00:05:00+01:00\">2026-12-24 00:05</time>"},
       {"role=\"img\""}},
      {"page with shown table",
       false,
       true,
       true,
       {"<div class=\"kavlor-lists\">", "aria-hidden=\"true\""},
       {"kavlor-lists kavlor-hidden"}},
      {"fragment",
       true,
       false,
       true,
       {"<div class=\"kavlor-bulletin\">\n<style>\n", "<th scope=\"col\">Name</th>"},
       {"<!DOCTYPE", "<html", "<head", "<body", "body{", "<title>"}},
      {"page without table",
       false,
       false,
       false,
       {"role=\"img\" aria-label=\"Callers\""},
       {"<table", "aria-hidden"}},
  };
  for (const auto& c : cases) {
    HtmlPageOptions options;
    options.title = "Callers";
    options.generated = "2026-12-24T00:05:00+01:00";
    // Without this the optional stays empty, and the art must then be announced as an image under
    // the title.
    if (c.with_table) options.table = table;
    options.show_table = c.show_table;
    options.fragment = c.fragment;
    std::string page = HtmlPage(ParseDisplayFile("@X07\xDC\xDF"), options);
    for (const char* text : c.present) {
      EXPECT_NE(page.find(text), std::string::npos) << c.name << ": " << text << "\n" << page;
    }
    for (const char* text : c.absent) {
      EXPECT_EQ(page.find(text), std::string::npos) << c.name << ": " << text << "\n" << page;
    }
    if (c.fragment) {
      // Every rule of a fragment is under its element's class: nothing reaches the host page.
      std::string rules = page.substr(page.find("<style>") + 8);
      // The 8 characters skipped above are the opening style tag, 7 characters, and its line end;
      // the text now stops before the closing tag, leaving just the lines of rules.
      rules = rules.substr(0, rules.find("</style>"));
      std::istringstream lines(rules);
      for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // asks whether the line begins with the class prefix.
        EXPECT_EQ(line.rfind(".kavlor-", 0), 0u) << c.name << ": " << line;
      }
    }
  }
}

}  // namespace
}  // namespace kavlor
