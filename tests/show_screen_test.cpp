#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/bulletin_reading.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// One screen cell: its glyph in UTF-8 and its colours as ANSI colour numbers 0 to 15, -1 for
// the terminal's own colour.
struct ScreenCell {
  std::string glyph;
  int foreground = -1;
  int background = -1;
};
using Screen = std::vector<std::vector<ScreenCell>>;

// The bulletin's cells with their colours as ANSI colour numbers: the PC counts blue as 1
// where ANSI counts it as 4, red as 4 where ANSI has 1.
Screen ExpectedScreen(const std::string& bytes) {
  static const int kAnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  Screen screen;
  for (const auto& row : ReadBulletinScreen(bytes)) {
    screen.emplace_back();
    for (const BulletinCell& cell : row) {
      screen.back().push_back({cell.glyph, kAnsiOfPc[cell.foreground], kAnsiOfPc[cell.background]});
    }
  }
  return screen;
}

// The cells of tmux's captured rows, reading the SGR sequences that capture-pane -e writes.
Screen CapturedScreen(const std::vector<std::string>& rows) {
  Screen screen;
  int fg = -1;
  int bg = -1;
  for (const std::string& row : rows) {
    screen.emplace_back();
    for (std::size_t i = 0; i < row.size();) {
      if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
        std::size_t end = row.find('m', i);
        std::vector<int> params;
        std::string text = row.substr(i + 2, end - i - 2);
        for (std::size_t p = 0; p <= text.size();) {
          std::size_t semi = text.find(';', p);
          if (semi == std::string::npos) semi = text.size();
          params.push_back(semi == p ? 0 : std::stoi(text.substr(p, semi - p)));
          p = semi + 1;
        }
        for (std::size_t k = 0; k < params.size(); ++k) {
          int n = params[k];
          if (n == 0) fg = bg = -1;
          if (n >= 30 && n <= 37) fg = n - 30;
          if (n >= 90 && n <= 97) fg = n - 90 + 8;
          if (n >= 40 && n <= 47) bg = n - 40;
          if (n >= 100 && n <= 107) bg = n - 100 + 8;
          if (n == 39) fg = -1;
          if (n == 49) bg = -1;
          if ((n == 38 || n == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (n == 38 ? fg : bg) = params[k + 2];
            k += 2;
          }
        }
        i = end + 1;
        continue;
      }
      std::size_t length = 1;
      unsigned char lead = static_cast<unsigned char>(row[i]);
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      screen.back().push_back({row.substr(i, length), fg, bg});
      i += length;
    }
  }
  return screen;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// What a terminal pane showed for a command line of the shell.
struct PaneRun {
  std::vector<std::string> rows;  // captured with their SGR sequences, between BEGIN and END
  std::string status_line;        // "END=" and the exit status
  std::string captured;           // the whole capture, for messages
};

// Runs shell_command (with KAVLOR standing for the binary) in an 80 x 25 tmux pane.
PaneRun RunInPane(const std::string& shell_command) {
  PaneRun run;
  TempDir dir;
  std::string socket = (dir.path() / "tmux.sock").string();
  std::string tmux = "tmux -S '" + socket + "' ";
  // A script file keeps the command's own quotes and its "$?" away from the shell that
  // starts tmux.
  std::string script = dir.Write("pane.sh", "printf 'BEGIN\\n'\nKAVLOR='" + KavlorBinary() + "'\n" +
                                                shell_command + "\necho END=$?\nsleep 60\n");
  if (system((tmux + "-f /dev/null new-session -d -x 80 -y 25 'sh " + script + "'").c_str()) != 0) {
    return run;
  }
  for (int i = 0; i < 300 && run.captured.find("END=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.captured =
        RunProcess("/bin/sh", {"-c", tmux + "capture-pane -p -e -N -S - -E -"}, dir.path()).output;
  }
  RunProcess("/bin/sh", {"-c", tmux + "kill-server >/dev/null 2>&1"}, dir.path());
  std::vector<std::string> lines = Lines(run.captured);
  std::size_t begin = 0;
  while (begin < lines.size() && lines[begin].find("BEGIN") == std::string::npos) ++begin;
  std::size_t end = begin;
  while (end < lines.size() && lines[end].find("END=") == std::string::npos) ++end;
  if (end >= lines.size()) return run;
  run.status_line = lines[end];
  run.rows.assign(lines.begin() + static_cast<long>(begin) + 1,
                  lines.begin() + static_cast<long>(end));
  return run;
}

// Shows a display file with --show in an 80 x 25 tmux pane and checks every cell's glyph and
// colours against what the file's own bytes and @X codes say.
void ExpectShownAsItsCodesSay(const std::filesystem::path& bulletin) {
  SCOPED_TRACE(bulletin.string());
  PaneRun run = RunInPane("\"$KAVLOR\" --show '" + bulletin.string() + "'");
  EXPECT_NE(run.status_line.find("END=0"), std::string::npos) << run.captured;
  Screen shown = CapturedScreen(run.rows);
  std::string captured = run.captured;
  Screen want = ExpectedScreen(ReadFileBytes(bulletin));
  ASSERT_EQ(shown.size(), want.size()) << "rows\n" << captured;
  for (std::size_t r = 0; r < want.size(); ++r) {
    ASSERT_GE(shown[r].size(), want[r].size()) << "row " << r + 1;
    for (std::size_t c = 0; c < shown[r].size(); ++c) {
      const ScreenCell& got = shown[r][c];
      if (c >= want[r].size()) {
        EXPECT_EQ(got.glyph, " ") << "row " << r + 1 << " column " << c + 1 << " is blank";
        continue;
      }
      const ScreenCell& w = want[r][c];
      EXPECT_EQ(got.glyph, w.glyph) << "row " << r + 1 << " column " << c + 1;
      EXPECT_EQ(got.foreground, w.foreground) << "row " << r + 1 << " column " << c + 1;
      EXPECT_EQ(got.background, w.background) << "row " << r + 1 << " column " << c + 1;
    }
  }
}

TEST(ShowScreenTest, GoldenBulletinsShowCellByCellAsTheirCodesSay) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  std::vector<std::filesystem::path> bulletins = GoldenBulletins();
  ASSERT_FALSE(bulletins.empty());
  for (const std::filesystem::path& bulletin : bulletins) ExpectShownAsItsCodesSay(bulletin);
}

// Rows of 80 and 81 characters wrap on the terminal as on the caller's: the 80 leave an empty
// row before the next line, the 81st character starts a row of its own.
TEST(ShowScreenTest, FullAndOverlongRowsWrapAsOnTheCallersTerminal) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::string full(80, '\xDB');
  std::string overlong = "@X1E" + std::string(40, 'a') + "@XC0" + std::string(41, 'b');
  ExpectShownAsItsCodesSay(dir.Write("WIDE.BBS", full + "\r\n" + overlong + "\r\nend\r\n"));
}

// With NO_COLOR on the terminal, and with the output going through a pipe, --show prints the
// bulletin's glyphs and no escape sequence at all.
TEST(ShowScreenTest, NoColorAndRedirectedOutputCarryNoEscapes) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  std::filesystem::path bulletin = GoldenBulletins().at(0);
  std::string want;
  for (const auto& row : ReadBulletinScreen(ReadFileBytes(bulletin))) {
    for (const BulletinCell& cell : row) want += cell.glyph;
    want += '\n';
  }
  static const struct {
    const char* name;
    const char* command;
  } cases[] = {
      {"NO_COLOR set", "NO_COLOR=1 \"$KAVLOR\" --show "},
      {"through a pipe", "\"$KAVLOR\" --show %s | cat"},
  };
  for (const auto& c : cases) {
    std::string command = c.command;
    std::size_t hole = command.find("%s");
    std::string quoted = "'" + bulletin.string() + "'";
    if (hole == std::string::npos) {
      command += quoted;
    } else {
      command.replace(hole, 2, quoted);
    }
    PaneRun run = RunInPane(command);
    EXPECT_NE(run.status_line.find("END=0"), std::string::npos) << c.name << "\n" << run.captured;
    std::string shown;
    for (std::string row : run.rows) {
      EXPECT_EQ(row.find('\x1b'), std::string::npos) << c.name << ": " << row;
      while (!row.empty() && row.back() == ' ') row.pop_back();
      shown += row + '\n';
    }
    std::string want_trimmed;
    for (std::string line : Lines(want)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      want_trimmed += line + '\n';
    }
    EXPECT_EQ(shown, want_trimmed) << c.name;
  }
}

}  // namespace
}  // namespace kavlor::testing
