/*
 * Checks the program's HTML output as a real browser renders it. Each golden bulletin becomes a
 * page that chromium loads twice: a copy with a measuring script is dumped as a DOM, which gives
 * the text and the box of each character, and the plain page is captured as a screenshot. The
 * boxes then tell where in the picture to look for the colours that the bulletin's cells call for.
 * This works only while both loads lay the page out alike, so they share the same flags.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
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
  // A newline starts a new row and gets no box, so "AB", a newline and "C" give the cells 0,0 then
  // 0,1 then 1,0. Rows and columns count from 0, as the indexes into the bulletin do.
  const std::string script = R"(<script>
const pre = document.querySelector('pre.screen');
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
  // Placed at the end of the body, the script runs once the <pre> has been parsed.
  copy.insert(copy.rfind("</body>"), script);
  return copy;
}

// The text between the tags of the <pre>, entities of the page decoded.
std::string PreText(const std::string& dom) {
  std::size_t start = dom.find("<pre class=\"screen\">");
  std::size_t end = dom.find("</pre>", start);
  // An empty result makes the comparison with the bulletin's text fail.
  if (start == std::string::npos || end == std::string::npos) return "";
  std::string inner = dom.substr(start, end - start);
  inner = inner.substr(inner.find('>') + 1);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') {
      // Stops on the closing bracket, and the loop's own step then moves past it, so tags add
      // nothing to the text.
      i = inner.find('>', i);
    } else if (inner[i] == '&') {
      std::size_t semi = inner.find(';', i);
      std::string entity = inner.substr(i, semi - i + 1);
      // An entity other than the first three is read as a double quote.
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

}  // namespace
}  // namespace kavlor::testing
