#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/doc_reading.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// Where the README's commands find what an installed Kavlor has: the program itself and the
// installed documentation, here the build's program and the source tree.
constexpr std::string_view kInstalledProgram = "/usr/bin/kavlor";
constexpr std::string_view kInstalledDoc = "/usr/share/doc/kavlor/";
// The home directory the README's commands and INI lines name.
constexpr std::string_view kSysopHome = "/home/sysop";

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The command of a crontab line: what follows its five time fields; other lines as they are.
std::string CommandOf(const std::string& line) {
  std::size_t at = 0;
  for (int field = 0; field < 5; ++field) {
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos || end == at ||
        line.substr(at, end - at).find_first_not_of("0123456789*,/-") != std::string::npos) {
      return line;
    }
    at = line.find_first_not_of(' ', end);
  }
  return line.substr(at);
}

// One step of a part of the README: a command to run, or lines to put into the INI file.
struct Step {
  std::string command;  // a shell command, when ini_lines is empty
  std::vector<std::string> ini_lines;
};

// The steps of a part of the README in the order they stand: the lines of its shell blocks
// (comments left out), its "ini" blocks and, when spans is set, its code spans that start
// with "kavlor ".
std::vector<Step> StepsOf(const std::string& part, bool spans) {
  std::vector<Step> steps;
  std::size_t at = 0;
  while (at < part.size()) {
    std::size_t fence = part.find("```", at);
    std::string prose =
        part.substr(at, fence == std::string::npos ? std::string::npos : fence - at);
    if (spans) {
      for (const std::string& span : CodeSpans(prose)) {
        if (span.starts_with("kavlor ")) steps.push_back({span, {}});
      }
    }
    if (fence == std::string::npos) break;
    std::size_t close = part.find("```", fence + 3);
    std::size_t end = close == std::string::npos ? part.size() : close + 3;
    std::size_t line_start = part.rfind('\n', fence);
    std::string block_text = part.substr(line_start + 1, end - line_start - 1) + "\n";
    for (const std::vector<std::string>& block : FencedBlocks(block_text, "sh")) {
      for (const std::string& line : block) {
        // A command run as root changes the machine, not the board: what it installs is the
        // package's own check (tools/package.sh).
        if (line.empty() || line.starts_with("#") || line.starts_with("sudo ")) continue;
        steps.push_back({CommandOf(line), {}});
      }
    }
    for (std::vector<std::string>& block : FencedBlocks(block_text, "ini")) {
      steps.push_back({{}, std::move(block)});
    }
    at = end;
  }
  return steps;
}

// The INI file with the lines of an "ini" block put in: each key line in place of the first
// line of its section that starts with its key and "=", or after the section's header; a
// section that the file lacks is added at its end with the block's lines.
std::string WithBlockApplied(std::string ini, const std::vector<std::string>& block) {
  std::string line_end = ini.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  // Where the header line of a section starts, or npos; a header stands at a line's start.
  auto header_of = [&](const std::string& section) {
    std::size_t at = (line_end + upper(ini)).find(line_end + upper(section) + line_end);
    return at;  // the line end put before the file makes this the header's own offset
  };
  std::string section;
  for (const std::string& line : block) {
    if (line.starts_with("[")) {
      section = line;
      if (header_of(line) == std::string::npos) {
        if (!ini.ends_with(line_end)) ini += line_end;
        ini += line + line_end;
      }
      continue;
    }
    std::string key = line.substr(0, line.find('=') + 1);
    std::size_t header = header_of(section);
    std::size_t body = header + section.size() + line_end.size();
    std::size_t next = ini.find(line_end + "[", body - line_end.size());
    std::size_t section_end = next == std::string::npos ? ini.size() : next + line_end.size();
    std::size_t old = upper(ini).find(line_end + upper(key), body - line_end.size());
    if (old != std::string::npos && old < section_end) {
      std::size_t begin = old + line_end.size();
      ini.replace(begin, ini.find(line_end, begin) - begin, line);
    } else {
      ini.insert(section_end, line + line_end);
    }
  }
  return ini;
}

// A new sysop's board set up by the README's steps as written, the example board in place of
// the BBS's own files, then run as the nightly section says.
TEST(ReadmeSetUpTest, TheStepsAndTheNightlyRunWorkAsWritten) {
  const std::string readme = ReadFileBytes(SourceDir() / "README.md");
  const std::string set_up = MarkdownSection(readme, "## Setting up a real board");
  const std::string nightly = MarkdownSection(readme, "### Nightly use");
  ASSERT_FALSE(set_up.empty());
  ASSERT_FALSE(nightly.empty());

  TempDir dir;
  const std::filesystem::path home = dir.path() / "home" / "sysop";
  const std::filesystem::path board = home / "dos" / "ORLAMO";
  std::filesystem::create_directories(board / "DISPLAY");
  std::filesystem::copy(SourceDir() / "examples" / "ACTIVITY.LOG", board / "ACTIVITY.LOG");
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_symlink(std::filesystem::absolute(KavlorBinary()), bin / "kavlor");

  auto as_installed = [&](std::string text) {
    text = Replaced(std::move(text), kInstalledProgram, (bin / "kavlor").string());
    text = Replaced(std::move(text), kInstalledDoc, SourceDir().string() + "/");
    return Replaced(std::move(text), kSysopHome, home.string());
  };
  auto run = [&](const std::string& command) {
    return RunProcess("/usr/bin/env",
                      {"HOME=" + home.string(), "PATH=" + bin.string() + ":/usr/bin:/bin", "sh",
                       "-c", as_installed(command)},
                      board);
  };

  std::vector<Step> steps = StepsOf(set_up, true);
  ASSERT_FALSE(steps.empty());
  for (const Step& step : steps) {
    if (!step.ini_lines.empty()) {
      std::string ini = ReadFileBytes(board / "KAVLOR.INI");
      ASSERT_FALSE(ini.empty()) << "the steps do not put KAVLOR.INI into the board first";
      std::vector<std::string> lines;
      for (const std::string& line : step.ini_lines) lines.push_back(as_installed(line));
      WriteFileBytes(board / "KAVLOR.INI", WithBlockApplied(ini, lines));
      continue;
    }
    ProcessResult result = run(step.command);
    EXPECT_EQ(result.exit_status, 0) << step.command << "\n" << result.output;
  }
  EXPECT_FALSE(ReadFileBytes(board / "DISPLAY" / "PCH.BBS").empty());
  EXPECT_FALSE(ReadFileBytes(board / "DISPLAY" / "NEWUSER.BBS").empty());

  std::vector<Step> nightly_steps = StepsOf(nightly, false);
  ASSERT_FALSE(nightly_steps.empty());
  for (const Step& step : nightly_steps) {
    ProcessResult result = run(step.command);
    EXPECT_EQ(result.exit_status, 0) << step.command << "\n" << result.output;
    // A mail comes only when something needs the sysop.
    EXPECT_EQ(result.output, "") << step.command;
  }
}

}  // namespace
}  // namespace kavlor::testing
