#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "testing/bulletin_reading.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// The 16 PC colours as the test knows them, 0xRRGGBB.
constexpr unsigned kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The browser on this machine, or "" when there is none.
std::string FindChromium() {
  // The shell's "command -v" succeeds only for a command it can find, and the first name found is
  // used.
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (system(probe.c_str()) == 0) return name;
  }
  return "";
}

// A decoded screenshot: 8-bit RGB pixels, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  // The caller must keep x and y inside the picture, as nothing is checked here. In a picture 900
  // wide, x 2 and y 1 give byte (900 + 2) * 3 = 2706, where the red of that pixel stands.
  unsigned At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
  }
};

// On failure the picture keeps width 0, which is how the caller tells that there is no screenshot.
Picture ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  // The format must be set before the buffer is sized, since PNG_IMAGE_SIZE computes from it:
  // three bytes a pixel here.
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    picture.rgb.clear();
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

// The page with a script that writes the box of every character of the <pre> into the DOM as
// "row,column,left,top,width,height;..." of a hidden element, which moves no other element.
std::string WithCellBoxes(const std::string& page) {
  const std::string script = R"(<script>
const pre = document.querySelector('pre.kavlor-art');
const range = document.createRange();
const boxes = [];
let row = 0, column = 0;
const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  for (let i = 0; i < node.data.length; i++) {
    if (node.data[i] === '\n') { row++; column = 0; continue; }
    range.setStart(node, i);
    range.setEnd(node, i + 1);
    const b = range.getBoundingClientRect();
    boxes.push([row, column, b.left, b.top, b.width, b.height].join(','));
    column++;
  }
}
const out = document.createElement('div');
out.id = 'cell-boxes';
out.hidden = true;
out.textContent = boxes.join(';');
document.body.appendChild(out);
</script>)";
  std::string copy = page;
  copy.insert(copy.rfind("</body>"), script);
  return copy;
}

// The text between the tags of the <pre>, entities of the page decoded.
std::string PreText(const std::string& dom) {
  std::size_t start = dom.find("<pre class=\"kavlor-art\"");
  std::size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  std::string inner = dom.substr(start, end - start);
  inner = inner.substr(inner.find('>') + 1);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') {
      i = inner.find('>', i);
    } else if (inner[i] == '&') {
      std::size_t semi = inner.find(';', i);
      std::string entity = inner.substr(i, semi - i + 1);
      text += entity == "&lt;" ? "<" : entity == "&gt;" ? ">" : entity == "&amp;" ? "&" : "\"";
      i = semi;
    } else {
      text += inner[i];
    }
  }
  return text;
}

// The place of one character in the text, counted from 0, and its box in the page in CSS pixels.
struct CellBox {
  int row, column;
  double left, top, width, height;
};

// Reads back the list that the script of WithCellBoxes wrote, and gives no boxes when its element
// is missing. An item "0,1,9,0,9,16" is row 0, column 1, left 9, top 0, width 9 and height 16.
std::vector<CellBox> CellBoxes(const std::string& dom) {
  std::vector<CellBox> boxes;
  std::size_t start = dom.find("id=\"cell-boxes\"");
  if (start == std::string::npos) return boxes;
  start = dom.find('>', start) + 1;
  std::string list = dom.substr(start, dom.find('<', start) - start);
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ';');) {
    CellBox box{};
    char comma;
    std::istringstream fields(item);
    fields >> box.row >> comma >> box.column >> comma >> box.left >> comma >> box.top >> comma >>
        box.width >> comma >> box.height;
    boxes.push_back(box);
  }
  return boxes;
}

// Compares each channel by itself and lets it differ by at most 3: 0xAD0000 passes for 0xAA0000,
// 0xAE0000 does not.
bool Near(unsigned got, unsigned want) {
  for (int shift : {0, 8, 16}) {
    int a = static_cast<int>((got >> shift) & 0xFF);
    int b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > 3) return false;
  }
  return true;
}

std::string Hex(unsigned rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

// Each golden bulletin's HTML page in headless chromium: the text it shows is the bulletin's
// text row by row, and in a screenshot blanks and full blocks show the colours of their @X
// codes, half blocks both colours in their halves.
TEST(HtmlBrowserTest, GoldenBulletinsShowTheirTextAndColoursInChromium) {
  std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh test)";
  // A scale factor of 1 makes one CSS pixel one picture pixel, so box coordinates can index the
  // screenshot directly. The sRGB profile keeps the machine's own colour profile from shifting the
  // colours.
  std::string flags =
      " --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1"
      " --force-color-profile=srgb --window-size=900,1200 ";
  for (const std::filesystem::path& bulletin : GoldenBulletins()) {
    SCOPED_TRACE(bulletin.string());
    TempDir dir;
    ProcessResult html =
        RunProcess(KavlorBinary(), {"--html", bulletin.string(), "Golden bulletin"}, dir.path());
    ASSERT_EQ(html.exit_status, 0) << html.output;
    std::string page = dir.Write("page.html", html.output);
    // The measured copy is a file of its own, so the screenshot shows the page just as the program
    // wrote it.
    std::string measured = dir.Write("measured.html", WithCellBoxes(html.output));
    std::string shot = dir.File("page.png");
    ProcessResult dom = RunProcess(
        "/bin/sh", {"-c", chromium + flags + "--dump-dom 'file://" + measured + "' 2>/dev/null"},
        dir.path());
    ProcessResult screenshot = RunProcess(
        "/bin/sh", {"-c", chromium + flags + "--screenshot='" + shot + "' 'file://" + page + "'"},
        dir.path());
    ASSERT_EQ(screenshot.exit_status, 0) << screenshot.output;

    BulletinScreen want = ReadBulletinScreen(ReadFileBytes(bulletin));
    std::string want_text;
    // Every row ends with a newline, the last one too, and the text of the <pre> must match that.
    for (const auto& row : want) {
      for (const BulletinCell& cell : row) want_text += cell.glyph;
      want_text += '\n';
    }
    EXPECT_NE(dom.output.find("<title>Golden bulletin</title>"), std::string::npos);
    EXPECT_EQ(PreText(dom.output), want_text);

    Picture picture = ReadPng(shot);
    ASSERT_GT(picture.width, 0) << "no screenshot";
    std::vector<CellBox> boxes = CellBoxes(dom.output);
    ASSERT_FALSE(boxes.empty()) << dom.output;
    int checked = 0;
    for (const CellBox& box : boxes) {
      // Checked before the cell is looked up, because a page with too much text would otherwise
      // index past the bulletin.
      if (box.row >= static_cast<int>(want.size()) ||
          box.column >= static_cast<int>(want[box.row].size())) {
        ADD_FAILURE() << "a character beyond the bulletin at row " << box.row + 1;
        continue;
      }
      const BulletinCell& cell = want[box.row][box.column];
      unsigned fg = kPcRgb[cell.foreground];
      unsigned bg = kPcRgb[cell.background];
      // Points inside the cell, as fractions of its box, and the colour each must show.
      std::vector<std::pair<std::pair<double, double>, unsigned>> points;
      // Other glyphs leave points empty: which pixels a letter covers depends on the font, so its
      // colours are not sampled.
      if (cell.glyph == " ") points = {{{0.5, 0.5}, bg}};
      if (cell.glyph == "\u2588") points = {{{0.5, 0.5}, fg}};
      if (cell.glyph == "\u2580") points = {{{0.5, 0.25}, fg}, {{0.5, 0.75}, bg}};
      if (cell.glyph == "\u2584") points = {{{0.5, 0.25}, bg}, {{0.5, 0.75}, fg}};
      for (const auto& [at, colour] : points) {
        // A box at left 18 and 9 wide has its middle at 22.5, which is cut to pixel 22.
        int x = static_cast<int>(box.left + box.width * at.first);
        int y = static_cast<int>(box.top + box.height * at.second);
        // These stop the test before At could read outside the pixels.
        ASSERT_LT(x, picture.width);
        ASSERT_LT(y, picture.height);
        EXPECT_TRUE(Near(picture.At(x, y), colour))
            << "row " << box.row + 1 << " column " << box.column + 1 << " '" << cell.glyph
            << "' at " << x << "," << y << ": " << Hex(picture.At(x, y)) << " instead of "
            << Hex(colour);
        ++checked;
      }
    }
    // Counts sampled points, two for a half block, so that a page with hardly anything to sample
    // cannot pass.
    EXPECT_GT(checked, 200) << "cells checked in the screenshot";
  }
}

// The example board with lines put first into its [PCH_Bulletin] section (the first of two
// equal keys counts), run once: its directory.
std::filesystem::path RunExampleBoard(const TempDir& dir, const std::string& pch_lines) {
  std::filesystem::path board = dir.path() / "board";
  CopyTree(SourceDir() / "examples", board);
  std::string ini = ReadFileBytes(board / "KAVLOR.INI");
  std::size_t section = ini.find("[PCH_Bulletin]\r\n");
  EXPECT_NE(section, std::string::npos);
  ini.insert(section + 16, pch_lines);
  WriteFileBytes(board / "KAVLOR.INI", ini);
  ProcessResult run = RunProcess(KavlorBinary(), {"KAVLOR.INI"}, board);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  return board;
}

// What chromium made of a page: the value of a script run in it and its accessibility tree.
struct LoadedPage {
  nlohmann::json value;
  nlohmann::json ax;  // nodes with id, role, name, ignored, children
};

LoadedPage LoadInChromium(const std::string& chromium, const std::filesystem::path& page, int width,
                          const std::string& script) {
  ProcessResult load =
      RunProcess("/usr/bin/env",
                 {"python3", (SourceDir() / "tests/testing/chromium_page.py").string(), chromium,
                  "file://" + page.string(), std::to_string(width), "800", script},
                 page.parent_path());
  EXPECT_EQ(load.exit_status, 0) << load.output;
  LoadedPage loaded;
  nlohmann::json answer = nlohmann::json::parse(load.output, nullptr, false);
  if (answer.is_discarded()) {
    ADD_FAILURE() << "no answer from chromium: " << load.output;
    return loaded;
  }
  loaded.value = nlohmann::json::parse(answer["value"].get<std::string>(), nullptr, false);
  loaded.ax = answer["ax"];
  return loaded;
}

// The names of the nodes of a role that a screen reader meets (not ignored), in tree order.
std::vector<std::string> NamesOfRole(const nlohmann::json& ax, const std::string& role) {
  std::vector<std::string> names;
  for (const nlohmann::json& node : ax) {
    if (node["role"] == role && !node["ignored"].get<bool>()) names.push_back(node["name"]);
  }
  return names;
}

// A script that measures the page for the tests: whether anything scrolls sideways, the box of
// the art and of its element, the page's title, the time it shows, and the look of the page
// around the element.
const std::string kMeasure = R"(JSON.stringify((() => {
  const art = document.querySelector('pre.kavlor-art');
  const element = document.querySelector('.kavlor-bulletin');
  const time = document.querySelector('.kavlor-bulletin time');
  const cell = [...art.querySelectorAll('span')].find(s => s.textContent.includes('BEA QUINLAN'));
  return {
    scroll_width: document.documentElement.scrollWidth,
    inner_width: innerWidth,
    art_left: art.getBoundingClientRect().left,
    art_right: art.getBoundingClientRect().right,
    art_scroll_width: art.scrollWidth,
    art_client_width: art.clientWidth,
    element_right: element.getBoundingClientRect().right,
    font_size: parseFloat(getComputedStyle(art).fontSize),
    title: document.title,
    time: time ? time.getAttribute('datetime') : '',
    body_background: getComputedStyle(document.body).backgroundColor,
    heading_font: document.querySelector('h1') ?
        getComputedStyle(document.querySelector('h1')).fontFamily : '',
    caller_colour: cell ? getComputedStyle(cell).color : '',
    caller_class: cell ? cell.className : '',
  };
})()))";

const std::vector<std::string> kCallerHeaders = {"Name",    "Date",     "On",       "Off",
                                                 "Speed",   "Graphics", "Messages", "Downloads",
                                                 "Uploads", "Doors",    "Node",     "Marks"};

// The caller history page of a run, at the width of a phone, with the table for sight and for
// screen readers only: nothing scrolls sideways, the art fits the width whole, and a screen
// reader meets a table with its column headers and the callers, and none of the art.
TEST(HtmlBrowserTest, WebPageFitsAPhoneAndReadsAsATable) {
  std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh test)";
  static const struct {
    const char* name;
    const char* lines;
  } cases[] = {
      {"table for screen readers", "TitleText=\r\nHtmlFile=PCH.HTM\r\n"},
      {"table shown", "TitleText=\r\nHtmlFile=PCH.HTM\r\nHtmlShowTable=Yes\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::path board = RunExampleBoard(dir, c.lines);
    LoadedPage page = LoadInChromium(chromium, board / "PCH.HTM", 360, kMeasure);
    const nlohmann::json& v = page.value;
    ASSERT_TRUE(v.is_object()) << v;
    EXPECT_LE(v["scroll_width"], v["inner_width"]) << "the page scrolls sideways: " << v;
    EXPECT_GE(v["art_left"], 0) << v;
    EXPECT_LE(v["art_right"], v["inner_width"]) << v;
    EXPECT_LE(v["art_scroll_width"], v["art_client_width"]) << "the art is cut: " << v;
    EXPECT_GT(v["font_size"].get<double>(), 5.0) << v;
    EXPECT_EQ(v["title"], "Previous Caller History") << "the title of an empty TitleText";
    EXPECT_EQ(v["time"].get<std::string>().size(), 25u) << v;

    EXPECT_EQ(NamesOfRole(page.ax, "table").size(), 1u);
    EXPECT_EQ(NamesOfRole(page.ax, "columnheader"), kCallerHeaders);
    std::vector<std::string> cells = NamesOfRole(page.ax, "cell");
    EXPECT_NE(std::find(cells.begin(), cells.end(), "BEA QUINLAN"), cells.end());
    for (const nlohmann::json& node : page.ax) {
      if (node["ignored"].get<bool>()) continue;
      std::string name = node["name"];
      for (const char* art : {"\u2584", "\u2580", "\u2550", "\u2591"}) {
        EXPECT_EQ(name.find(art), std::string::npos)
            << "a screen reader meets the art: " << node["role"] << " '" << name << "'";
      }
    }
  }
}

// The fragment of a page put into a sysop's own page with a stylesheet of its own: the page
// keeps its own look, the art fits the box the sysop gives it and keeps its colours, and the
// table reads as one.
TEST(HtmlBrowserTest, FragmentTakesItsPlaceInTheSysopsPage) {
  std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh test)";
  TempDir dir;
  std::filesystem::path board = RunExampleBoard(dir, "HtmlFile=PCH.HTM\r\nHtmlFragment=Yes\r\n");
  std::string fragment = ReadFileBytes(board / "PCH.HTM");
  ASSERT_EQ(fragment.rfind("<div class=\"kavlor-bulletin\">", 0), 0u) << fragment;
  std::string host =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>My board</title>\n<style>\n"
      "body{margin:20px;background:#FFFFFF;color:#123456;font-family:serif}\n"
      "pre{font-size:40px}\nspan{color:#00FF00}\n.kavlor-bulletin{width:300px}\n"
      "</style>\n</head>\n<body>\n<h1>My board</h1>\n<main>\n" +
      fragment + "</main>\n</body>\n</html>\n";
  std::string page = dir.Write("host.html", host);
  LoadedPage loaded = LoadInChromium(chromium, page, 800, kMeasure);
  const nlohmann::json& v = loaded.value;
  ASSERT_TRUE(v.is_object()) << v;
  EXPECT_EQ(v["body_background"], "rgb(255, 255, 255)") << "the fragment set the page's body";
  EXPECT_EQ(v["heading_font"], "serif") << v;
  EXPECT_LE(v["art_right"], v["element_right"]) << "the art spills out of its box: " << v;
  EXPECT_LE(v["art_scroll_width"], v["art_client_width"]) << v;
  // The caller's colour class "kavlor-fX ..." and the colour the sysop's span rule did not take.
  std::string colour_class = v["caller_class"];
  ASSERT_GT(colour_class.size(), 8u) << v;
  unsigned rgb = kPcRgb[std::stoi(colour_class.substr(8, 1), nullptr, 16)];
  EXPECT_EQ(v["caller_colour"], "rgb(" + std::to_string(rgb >> 16) + ", " +
                                    std::to_string((rgb >> 8) & 0xFF) + ", " +
                                    std::to_string(rgb & 0xFF) + ")")
      << "a caller's name in its colour: " << v;
  EXPECT_EQ(v["title"], "My board");
  EXPECT_EQ(NamesOfRole(loaded.ax, "columnheader"), kCallerHeaders);
}

}  // namespace
}  // namespace kavlor::testing
