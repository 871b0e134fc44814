#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/drives.h"
#include "config/setting_table.h"
#include "testing/doc_reading.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

std::string ManPage(std::string_view name) {
  return ReadFileBytes(SourceDir() / "man" / std::string(name));
}

// The options that "kavlor --help" lists.
std::set<std::string> HelpOptions() {
  TempDir dir;
  ProcessResult help = RunProcess(KavlorBinary(), {"--help"}, dir.path());
  EXPECT_EQ(help.exit_status, 0) << help.output;
  std::vector<std::string> options = OptionsIn(help.output);
  return {options.begin(), options.end()};
}

// The options of kavlor's own command lines in the README: its code spans that start with
// "kavlor " or are an option, and the lines of its shell blocks from "kavlor " on.
std::set<std::string> ReadmeOptions() {
  std::string readme = ReadFileBytes(SourceDir() / "README.md");
  std::set<std::string> options;
  auto add = [&](std::string_view text) {
    for (std::string& option : OptionsIn(text)) options.insert(std::move(option));
  };
  for (const std::string& span : CodeSpans(readme)) {
    if (span.starts_with("kavlor ") || span.starts_with("-")) add(span);
  }
  for (const std::vector<std::string>& block : FencedBlocks(readme, "sh")) {
    for (const std::string& line : block) {
      std::size_t command = line.find("kavlor ");
      if (command == std::string::npos) continue;
      add(std::string_view(line).substr(command, line.find(" #") - command));
    }
  }
  return options;
}

// The same, from the manual page kavlor(1).
std::set<std::string> ManualOptions() {
  std::vector<std::string> options = OptionsIn(ManPlainText(ManPage("kavlor.1")));
  return {options.begin(), options.end()};
}

TEST(ManualPagesTest, EveryOptionOfTheHelpIsDocumentedAndNoOther) {
  const std::set<std::string> help = HelpOptions();
  ASSERT_TRUE(help.contains("--quiet"));
  const struct {
    const char* document;
    std::set<std::string> options;
  } documents[] = {{"kavlor(1)", ManualOptions()}, {"README.md", ReadmeOptions()}};
  for (const auto& document : documents) {
    for (const std::string& option : help) {
      EXPECT_TRUE(document.options.contains(option))
          << document.document << " does not name " << option;
    }
    for (const std::string& option : document.options) {
      EXPECT_TRUE(help.contains(option))
          << document.document << " names " << option << ", which --help does not list";
    }
  }
}

// The keys that the entries (".TP" and the line after it) of a section of kavlor.ini(5) name:
// each word before a "="; "Skip1= ... Skip25=" stands for every key between.
std::vector<std::string> ManualKeys(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::string entry = ManPlainText(lines[i + 1]);
    std::vector<std::string> named;
    for (std::size_t eq = entry.find('='); eq != std::string::npos; eq = entry.find('=', eq + 1)) {
      std::size_t begin = eq;
      while (begin > 0 && std::isalnum(static_cast<unsigned char>(entry[begin - 1]))) --begin;
      if (begin < eq) named.push_back(entry.substr(begin, eq - begin));
    }
    if (named.size() == 2 && entry.find("...") != std::string::npos) {
      std::size_t digits = named[0].find_first_of("0123456789");
      std::string stem = named[0].substr(0, digits);
      int first = std::atoi(named[0].c_str() + digits);
      int last = std::atoi(named[1].c_str() + stem.size());
      named.clear();
      for (int n = first; n <= last; ++n) named.push_back(stem + std::to_string(n));
    }
    keys.insert(keys.end(), named.begin(), named.end());
  }
  return keys;
}

TEST(ManualPagesTest, EverySettingIsInTheIniPageUnderItsSectionAndNoOther) {
  const std::string page = ManPage("kavlor.ini.5");
  std::vector<std::string> documented_sections;
  for (const std::string& name : ManSectionNames(page)) {
    if (name.starts_with("[") && name.ends_with("]")) {
      documented_sections.push_back(name.substr(1, name.size() - 2));
    }
  }
  for (const Text& section : SettingsSections()) {
    EXPECT_NE(std::find(documented_sections.begin(), documented_sections.end(), section),
              documented_sections.end())
        << "kavlor.ini(5) has no section [" << section << "]";
  }
  for (const std::string& section : documented_sections) {
    std::vector<Text> sections = SettingsSections();
    bool known = section == kDrivesSection ||
                 std::find(sections.begin(), sections.end(), section) != sections.end();
    EXPECT_TRUE(known) << "kavlor.ini(5) documents [" << section << "], which is never read";
    std::vector<std::string> keys = ManualKeys(ManSection(page, "[" + section + "]"));
    std::set<std::string> read;
    for (const SettingRow& row : SettingTable()) {
      if (row.section != section) continue;
      for (const Text& key : KeysOf(row)) read.insert(key);
    }
    for (const std::string& key : read) {
      EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end())
          << "kavlor.ini(5) does not document " << key << " in [" << section << "]";
    }
    for (const std::string& key : keys) {
      EXPECT_TRUE(read.contains(key))
          << "kavlor.ini(5) documents " << key << " in [" << section << "], which is never read";
    }
  }
}

// The files of a run with every output and trimming on, as their names stand after it.
std::set<std::string> FilesOfAFullRun() {
  TempDir dir;
  dir.Write("KAVLOR.INI",
            "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\n"
            "HtmlFile=PCH.HTM\r\nJsonFile=CALLERS.JSN\r\n"
            "[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\nNewUserBulletinFile=NEWUSER.BBS\r\n"
            "HtmlFile=NEWUSER.HTM\r\n[PCH_Options]\r\nTrimLog=Yes\r\nDaysToKeep=32767\r\n");
  dir.Write("ACTIVITY.LOG",
            "****************************************\r\n"
            "PAT EXAMPLE logged on at 03/14/95 21:05 at 2400 baud on Node 1\r\n"
            "User selected ANSI graphics mode\r\n"
            "PAT EXAMPLE logged off at 21:47\r\n");
  ProcessResult run = RunProcess(KavlorBinary(), {}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The parts of a FILES entry that stand as written: in a name that holds small letters, a word
// of two or more capitals stands for a name of the board's or a run's ("LOG", "PID", "AT").
std::vector<std::string> LiteralParts(const std::string& file) {
  bool small = std::any_of(file.begin(), file.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!small) return {file};
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < file.size();) {
    std::size_t end = i;
    while (end < file.size() && file[end] >= 'A' && file[end] <= 'Z') ++end;
    if (end - i >= 2) {
      parts.emplace_back();
      i = end;
      continue;
    }
    parts.back() += file[i];
    ++i;
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return parts;
}

// True when name has the form of a FILES entry: its literal parts in order, each placeholder
// standing for at least one character.
bool HasForm(const std::string& name, const std::string& file) {
  std::string pattern;
  std::vector<std::string> parts = LiteralParts(file);
  for (std::size_t i = 0, at = 0; i < parts.size(); ++i) {
    std::size_t found = file.find(parts[i], at);
    if (found > at) pattern += ".+";
    for (char c : parts[i]) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) pattern += '\\';
      pattern += c;
    }
    at = found + parts[i].size();
    if (i + 1 == parts.size() && at < file.size()) pattern += ".+";
  }
  return std::regex_match(name, std::regex(pattern));
}

TEST(ManualPagesTest, EveryFileOfTheFilesSectionIsOneKavlorReadsOrWrites) {
  std::vector<std::string> lines = ManSection(ManPage("kavlor.1"), "FILES");
  std::set<std::string> written = FilesOfAFullRun();
  const std::string program = ReadFileBytes(KavlorBinary());
  TempDir empty;
  ProcessResult without_ini = RunProcess(KavlorBinary(), {}, empty.path());
  const std::string installed_doc = "/usr/share/doc/kavlor/";
  int entries = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP" || !lines[i + 1].starts_with(".I ")) continue;
    ++entries;
    std::string file = ManPlainText(lines[i + 1].substr(3));
    // Other installed files are looked for in the package itself (tools/package.sh).
    if (file.starts_with("/usr/") && !file.starts_with(installed_doc)) continue;
    if (file.starts_with(installed_doc)) {
      // The package installs the documentation folder from the source tree's files.
      std::string inside = file.substr(installed_doc.size());
      EXPECT_TRUE(inside == "README.md" || std::filesystem::exists(SourceDir() / inside))
          << file << " is not installed";
      continue;
    }
    bool read = without_ini.output.find("Error: Initialization file " + file + " does not exist") !=
                std::string::npos;
    bool after_run = std::any_of(written.begin(), written.end(),
                                 [&](const std::string& name) { return HasForm(name, file); });
    // A form of names that only lives while a run does (its temporary files) is one the
    // program still makes when the program holds its literal text.
    std::vector<std::string> parts = LiteralParts(file);
    std::string longest = *std::max_element(
        parts.begin(), parts.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    bool made =
        parts.size() > 1 && longest.size() >= 4 && program.find(longest) != std::string::npos;
#ifdef _WIN32
    // The page is Linux's: a form of names of the Linux trim need not be Windows' own.
    made = made || parts.size() > 1;
#endif
    EXPECT_TRUE(read || after_run || made)
        << "kavlor(1) names " << file << ", which Kavlor neither reads by default nor writes";
  }
  EXPECT_GT(entries, 0) << "kavlor(1) has no FILES entries";
}

}  // namespace
}  // namespace kavlor::testing
