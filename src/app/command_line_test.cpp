/*
 * Pins down how ParseCommandLine sorts arguments into action, quiet flag, tail and unknown option,
 * and how the unknown-option line reads. A table of cases goes through one loop, with a lambda as
 * the file probe, so the outcome does not depend on the disk.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavlor {
namespace {

using Action = CommandLine::Action;

// A new parsing rule needs only a new row here. The rows for "-board.ini" and "-x" differ in what
// the probe answers: the first name exists and is run, the second does not and is reported.
TEST(CommandLineTest, OptionsComeFirstAndTheRestNamesTheIniFile) {
  static const struct {
    const char* name;
    std::vector<std::string> args;
    Action action;
    bool quiet;
    const char* tail;
    const char* unknown;
  } cases[] = {
      {"no arguments", {}, Action::kRun, false, "", ""},
      {"an INI path", {"kav.ini"}, Action::kRun, false, "kav.ini", ""},
      {"words of one path joined by blanks",
       {"MY", "BOARD.INI"},
       Action::kRun,
       false,
       "MY BOARD.INI",
       ""},
      {"leading blanks kept for the run to drop",
       {"  kav.ini"},
       Action::kRun,
       false,
       "  kav.ini",
       ""},
      {"quiet", {"-q"}, Action::kRun, true, "", ""},
      {"quiet, long form, with a path", {"--quiet", "kav.ini"}, Action::kRun, true, "kav.ini", ""},
      {"check", {"--check"}, Action::kCheck, false, "", ""},
      {"check of a named INI file, quietly",
       {"-q", "--check", "kav.ini"},
       Action::kCheck,
       true,
       "kav.ini",
       ""},
      {"help", {"--help"}, Action::kHelp, false, "", ""},
      {"short help after quiet", {"-q", "-h"}, Action::kHelp, true, "", ""},
      {"help as Windows programs take it", {"/?"}, Action::kHelp, false, "", ""},
      {"version", {"--version"}, Action::kVersion, false, "", ""},
      {"display option", {"--show", "PCH.BBS"}, Action::kDisplay, false, "", ""},
      {"unknown option", {"-x"}, Action::kUnknownOption, false, "-x", "-x"},
      {"unknown long option",
       {"--verbose", "kav.ini"},
       Action::kUnknownOption,
       false,
       "--verbose kav.ini",
       "--verbose"},
      {"a file whose name starts with -", {"-board.ini"}, Action::kRun, false, "-board.ini", ""},
      {"-- ends the options", {"--", "-x"}, Action::kRun, false, "-x", ""},
      {"a lone - is a name", {"-"}, Action::kRun, false, "-", ""},
      {"an option after the path is part of it",
       {"kav.ini", "-q"},
       Action::kRun,
       false,
       "kav.ini -q",
       ""},
  };
  // Only "-board.ini" is there as a file.
  auto exists = [](std::string_view tail) { return tail == "-board.ini"; };
  // The rows share the same EXPECT lines, so c.name is what tells which one failed.
  for (const auto& c : cases) {
    CommandLine line = ParseCommandLine(c.args, exists);
    EXPECT_EQ(line.action, c.action) << c.name;
    EXPECT_EQ(line.quiet, c.quiet) << c.name;
    // For help, version and display options the parser returns before it joins a tail, so their
    // tail column is not compared.
    if (c.action == Action::kRun || c.action == Action::kCheck ||
        c.action == Action::kUnknownOption) {
      EXPECT_EQ(line.tail, c.tail) << c.name;
    }
    // Compared for each row, which also proves that unknown stays empty when nothing is wrong.
    EXPECT_EQ(line.unknown, c.unknown) << c.name;
  }
}

// Compares the complete text, so a change of wording in UnknownOptionLine must be made here as
// well.
TEST(CommandLineTest, UnknownOptionSaysWhereTheOptionsAreListed) {
  EXPECT_EQ(UnknownOptionLine("-x"),
            "kavlor: unknown option '-x' (kavlor --help lists the options)");
}

}  // namespace
}  // namespace kavlor
