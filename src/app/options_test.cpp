/*
 * Runs the display options --show, --ansi and --html over small files in a temporary directory.
 * RunOption hands the arguments to RunDisplayOption with a sink in memory, two flags in place of a
 * real terminal and a fixed date, then folds a normal return and a thrown RunEnded into one
 * OptionRun. The tests compare its fields, and read the directory as well when the option writes
 * to OUT.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

using testing::TempDir;

constexpr CalendarDate kToday{12, 24, 2026};

// Runs a display option into memory; the status and message of a run that ended early.
struct OptionRun {
  bool answered = false;
  std::string output;
  ExitStatus status = ExitStatus::kNormal;
  std::string message;
};

OptionRun RunOption(const std::vector<std::string>& args, bool colour = false,
                    bool terminal = false) {
  MemorySink sink;
  OptionRun run;
  try {
    run.answered = RunDisplayOption(args, {sink, colour, terminal}, kToday);
  } catch (const RunEnded& end) {
    run.status = end.status();
    run.message = end.where().empty() ? end.message() : end.message() + " while " + end.where();
  }
  // Read after the catch, so bytes written before a failure are kept and a test can demand that a
  // failed run wrote none.
  run.output = sink.bytes();
  return run;
}

TEST(DisplayOptionTest, OtherCommandLinesAreNotDisplayOptions) {
  // --shows begins with --show and must still give false, so an option's name has to match whole.
  // The empty list covers a command line without a first argument.
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"KAVLOR.INI"}, {"--help"}, {"--shows", "X"}}) {
    EXPECT_FALSE(RunOption(args).answered) << (args.empty() ? "" : args[0]);
  }
}

TEST(DisplayOptionTest, EachOptionWritesItsRendering) {
  TempDir dir;
  // @X1E sets background 1 (blue) and foreground E (yellow). --show is expected to give 93;44 for
  // it, while --ansi spells the bright colour as bold plus 33, hence 0;1;33;44.
  std::string file = dir.Write("PCH.BBS", "@X1EHi\r\n");
  static const struct {
    const char* name;
    std::vector<std::string> extra;
    bool colour;
    // Only this many leading bytes are compared; the rest of the output, such as the body of the
    // page, is not checked by the table.
    std::string begins;
  } cases[] = {
      {"--show redirected", {"--show"}, false, "Hi\n"},
      {"--show on a colour terminal", {"--show"}, true, "\x1b[93;44mHi\x1b[0m\n"},
      {"--ansi to standard output", {"--ansi"}, false, "\x1b[0;1;33;44mHi\r\n\x1b[0m\x1a"},
      {"--html titled by the file name", {"--html"}, false, "<!DOCTYPE html>"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.extra;
    args.push_back(file);
    OptionRun run = RunOption(args, c.colour);
    EXPECT_TRUE(run.answered) << c.name << ": " << run.message;
    EXPECT_EQ(run.output.substr(0, c.begins.size()), c.begins) << c.name;
  }
  // Without a third argument the title is the path as given; with one, that text takes its place.
  EXPECT_NE(RunOption({"--html", file}).output.find("<title>" + file + "</title>"),
            std::string::npos);
  EXPECT_NE(RunOption({"--html", file, "Last callers"}).output.find("<title>Last callers</title>"),
            std::string::npos);
}

TEST(DisplayOptionTest, AnsiWritesTheOutputFileWhole) {
  TempDir dir;
  std::string file = dir.Write("PCH.BBS", "@X1EHi");
  OptionRun run = RunOption({"--ansi", file, dir.File("PCH.ANS")});
  EXPECT_TRUE(run.answered) << run.message;
  EXPECT_EQ(run.output, "");
  std::string art = dir.Read("PCH.ANS");
  EXPECT_EQ(art.substr(0, art.find('\x1a')), "\x1b[0;1;33;44mHi\x1b[0m");
  // Ctrl-Z is one byte and a SAUCE record 128, hence 129 from the first Ctrl-Z to the end.
  EXPECT_EQ(art.size() - art.find('\x1a'), 129u) << "Ctrl-Z and the SAUCE record";
}

TEST(DisplayOptionTest, AnsiOntoATerminalPointsToShow) {
  TempDir dir;
  std::string file = dir.Write("PCH.BBS", "@X1EHi");
  // The refusal needs both the terminal flag and a missing OUT: with the same flag and OUT given,
  // the run below is answered.
  OptionRun onto_terminal = RunOption({"--ansi", file}, false, true);
  EXPECT_EQ(onto_terminal.status, ExitStatus::kErrorExit);
  EXPECT_NE(onto_terminal.message.find("kavlor --show " + file), std::string::npos)
      << onto_terminal.message;
  EXPECT_EQ(onto_terminal.output, "");
  OptionRun into_file = RunOption({"--ansi", file, dir.File("PCH.ANS")}, false, true);
  EXPECT_TRUE(into_file.answered) << into_file.message;
  EXPECT_FALSE(dir.Read("PCH.ANS").empty()) << "OUT is written from a terminal too";
}

TEST(DisplayOptionTest, MissingFilesAndOperandsEndTheRun) {
  TempDir dir;
  std::string missing = dir.File("NONE.BBS");
  std::string directory = dir.File("SUB");
  std::filesystem::create_directory(directory);
  static const struct {
    const char* name;
    std::vector<std::string> args;
    ExitStatus status;
    // Empty when the text is not compared, as for the directory, whose status and empty output are
    // still checked.
    std::string message;
  } cases[] = {
      {"a missing file",
       {"--show", missing},
       ExitStatus::kErrorExit,
       "Error: Display file " + missing + " does not exist."},
      {"a missing directory",
       {"--html", dir.File("NODIR/X.BBS")},
       ExitStatus::kErrorExit,
       "Error: Display file " + dir.File("NODIR/X.BBS") + " does not exist."},
      {"no file named", {"--show"}, ExitStatus::kErrorExit, "Usage: kavlor --show FILE"},
      {"too many operands",
       {"--ansi", "A", "B", "C"},
       ExitStatus::kErrorExit,
       "Usage: kavlor --ansi FILE [OUT]"},
      {"a directory cannot be read", {"--show", directory}, ExitStatus::kFailure, ""},
  };
  for (const auto& c : cases) {
    OptionRun run = RunOption(c.args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.message;
    if (!c.message.empty()) {
      EXPECT_EQ(run.message, c.message) << c.name;
    }
    EXPECT_EQ(run.output, "") << c.name;
  }
}

}  // namespace
}  // namespace kavlor
