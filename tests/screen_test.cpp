#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// Splits captured screen text into its rows.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// Runs the example board in an 80 x 25 terminal, with environment settings put before the
// command, and reads back the screen a sysop would see (with its colour sequences when
// capture_flags holds -e).
std::string ExampleBoardScreen(const std::string& environment, const std::string& capture_flags) {
  TempDir dir;
  CopyTree(SourceDir() / "examples", dir.path() / "board");
  std::string socket = (dir.path() / "tmux.sock").string();
  std::string tmux = "tmux -S '" + socket + "' ";
  // The exit status is read inside the pane's shell, so its $ must reach that shell.
  std::string command = "cd '" + (dir.path() / "board").string() + "' && " + environment + " '" +
                        KavlorBinary() + "'; echo EXIT=\\$?; sleep 60";
  EXPECT_EQ(system((tmux + "-f /dev/null new-session -d -x 80 -y 25 \"" + command + "\"").c_str()),
            0);
  std::string screen;
  for (int i = 0; i < 300 && screen.find("EXIT=") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessResult capture =
        RunProcess("/bin/sh", {"-c", tmux + "capture-pane -p " + capture_flags}, dir.path());
    screen = capture.output;
  }
  RunProcess("/bin/sh", {"-c", tmux + "kill-server >/dev/null 2>&1"}, dir.path());
  return screen;
}

TEST(ScreenTest, ExampleBoardOnAnEightyColumnTerminal) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  std::string screen = ExampleBoardScreen("", "");
  std::vector<std::string> rows = Rows(screen);
  ASSERT_GE(rows.size(), 7u) << screen;
  EXPECT_EQ(rows[0], "") << screen;
  EXPECT_EQ(rows[1].rfind("\xE2\x96\x88\xE2\x96\x80", 0), 0u) << screen;
  EXPECT_NE(rows[2].find("Kavlor 1.00"), std::string::npos) << screen;
  EXPECT_EQ(rows[3].rfind("\xE2\x96\x88\xE2\x96\x84", 0), 0u) << screen;
  EXPECT_EQ(rows[4], "") << "one empty line under the box\n" << screen;
  EXPECT_EQ(rows[5], "Reading KAVLOR.INI file ... done.") << screen;
  EXPECT_EQ(rows[6], "Reading from ACTIVITY.LOG ... done.") << screen;
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;
}

// A terminal that knows no cursor moves or colours gets the plain lines of a redirected run.
TEST(ScreenTest, DumbTerminalGetsPlainLines) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  static const struct {
    const char* name;
    const char* environment;
    bool want_colour;
  } cases[] = {
      {"a terminal that knows colours", "TERM=screen", true},
      {"TERM=dumb", "TERM=dumb", false},
      {"TERM unset", "env -u TERM", false},
  };
  for (const auto& c : cases) {
    std::string screen = ExampleBoardScreen(c.environment, "-e");
    EXPECT_NE(screen.find("Reading from ACTIVITY.LOG ... done."), std::string::npos)
        << c.name << "\n"
        << screen;
    EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << c.name << "\n" << screen;
    // tmux shows the banner's white on blue as a colour sequence.
    EXPECT_EQ(screen.find("\x1b[") != std::string::npos, c.want_colour) << c.name << "\n" << screen;
  }
}

}  // namespace
}  // namespace kavlor::testing
