// Loads arbitrary bytes as the INI file and reads every setting from them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "config/ini_check.h"
#include "config/ini_store.h"
#include "config/setting_table.h"
#include "config/settings.h"
#include "console/status_line.h"
#include "fuzz_check.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace {

using kavlor::Text;
using kavlor::fuzz::Expect;

// ReadSettings needs a spinner to turn; this one draws nothing, so a reading leaves no trace on a
// screen.
struct QuietSpinner : kavlor::Spinner {
  void Spin() override {}
};

// True when value is what a line of the store gives a key: the whole line when it has no
// "=", else everything after its first "=".
bool IsValueOfSomeLine(const kavlor::IniStore& store, const Text& value) {
  for (const Text& line : store.IniLines) {
    std::size_t equals = line.find('=');
    // For "Title=A=B" the first "=" is at 5, so the value compared is "A=B", later "=" signs
    // included. A line "Title=" matches only an empty value, and a line "Title" matches only
    // itself.
    if (equals == Text::npos ? line == value : line.compare(equals + 1, Text::npos, value) == 0) {
      return true;
    }
  }
  return false;
}

// Only the ASCII letters a to z count; an accented letter in a DOS code page passes as it is.
bool HasSmallLetter(const Text& text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

void CheckStore(const kavlor::IniStore& store) {
  Expect(store.IniLineCount == store.IniLines.size(), "the store miscounts its lines");
  for (const Text& line : store.IniLines) {
    Expect(!line.empty() && line.front() != ';', "the store kept an empty or comment line");
    Expect(line.size() <= kavlor::kMaxTextLength, "the store kept a line longer than a text");
  }
}

// The store must be the one that s was read from, since several checks look the values up in it
// again.
void CheckSettings(const kavlor::IniStore& store, const kavlor::Settings& s) {
  Expect(!s.LogFile.empty() && !s.OutputFile.empty(), "a required setting is empty");
  Expect(s.NumCallers >= 1 && s.NumCallers <= 100, "NumCallers is outside 1 to 100");
  Expect(s.NumNewUsers >= 1 && s.NumNewUsers <= 100, "NumNewUsers is outside 1 to 100");
  Expect(s.DaysToKeep >= 1, "DaysToKeep is below 1");
  Expect(s.CheckMarkSymbol.size() <= 1, "CheckMarkSymbol holds more than one character");
  Expect(!s.CreateNewUserBulletin || !s.NewUserBulletinFile.empty(),
         "the new-user bulletin is on without its file");
  Expect(s.CreateNewUserBulletin ==
             kavlor::IsYes(kavlor::IniValue(store, "NU_Bulletin", "CreateNewUserBulletin", "No")),
         "CreateNewUserBulletin disagrees with its INI value");
  Expect(s.TrimLog == kavlor::IsYes(kavlor::IniValue(store, "PCH_Options", "TrimLog", "No")),
         "TrimLog disagrees with its INI value");
  // The used entries stand in front: once an empty one is met, the rest must be empty too. A list
  // of "A", "", "B" fails at "B".
  bool ended = false;
  for (const Text& entry : s.SkipList) {
    if (entry.empty()) ended = true;
    Expect(!ended || entry.empty(), "a skip entry follows the first empty one");
    Expect(!HasSmallLetter(entry), "a skip entry is not upper-cased");
  }
  // An empty value passes without a search, as the INI file may lack the key. Any line may supply
  // a match, so this shows that the text was taken over unchanged, not that it came from the right
  // key.
  for (const Text* value : {&s.LogFile, &s.OutputFile, &s.TitleText, &s.FirstLine, &s.LastLine,
                            &s.NewUserBulletinFile, &s.WelcomeText, &s.EndText}) {
    Expect(value->empty() || IsValueOfSomeLine(store, *value),
           "a text setting is no value of any INI line");
  }
}

// Every field of the settings, for comparing two readings.
auto Fields(const kavlor::Settings& s) {
  // The tuple holds references, so both settings must outlive the comparison.
  return std::tie(
      s.LogFile, s.OutputFile, s.TitleText, s.FirstLine, s.LastLine, s.SkipList, s.Format,
      s.CreateNewUserBulletin, s.NewUserBulletinFile, s.WelcomeText, s.EndText, s.NumCallers,
      s.CheckMarkSymbol, s.TrimLog, s.DaysToKeep, s.TitleFG, s.TitleBG, s.PCH_Options.BarBG,
      s.PCH_Options.BarHighlight, s.PCH_Options.BarShadow, s.LabelFG, s.InteriorBG, s.CallerFG,
      s.NewUserFG, s.NumNewUsers, s.NU_Options.BarBG, s.NU_Options.BarHighlight,
      s.NU_Options.BarShadow, s.WelcomeTextFG, s.EndTextFG, s.NewUserTextFG, s.NewUserTextBG);
}

// How one reading of the settings ended: the settings, or the run's end.
struct Outcome {
  // After Read exactly one of settings and ended has a value, and callers rely on that when they
  // dereference the other.
  std::optional<kavlor::Settings> settings;
  kavlor::Findings findings;
  std::optional<kavlor::RunEnded> ended;
};

// Each finding is one line of text for the console.
void CheckFindings(const kavlor::Findings& findings) {
  for (const kavlor::Finding& f : findings) {
    Expect(!f.text.empty(), "a finding has no text");
    // Ctrl-Z counts with the line ends because DOS text files end at it.
    Expect(f.text.find_first_of("\r\n\x1A") == Text::npos, "a finding is more than one line");
  }
}

kavlor::IniStore Load(std::string_view bytes, std::vector<Text> wanted, std::vector<Text> keys) {
  // The braces matter: with parentheses this line would declare a function taking a string named
  // bytes.
  kavlor::MemorySource source{std::string(bytes)};
  kavlor::IniStore store;
  // The wanted names must be in place before the load, which uses them to choose the lines it
  // keeps. Two empty lists keep the lines of the whole file.
  store.WantedSections = std::move(wanted);
  store.WantedKeys = std::move(keys);
  kavlor::IniCheck check;
  kavlor::LoadIniLines(store, source, &check);
  CheckStore(store);
  CheckFindings(check.TakeFindings());
  return store;
}

Outcome Read(const kavlor::IniStore& store, bool log_exists) {
  QuietSpinner spinner;
  Outcome outcome;
  try {
    // The callback gives the same answer for every path, so the outcome depends on the input alone
    // and not on files on disk. Findings are passed by address, outside the return value, so those
    // noted before a throw remain in the outcome.
    outcome.settings = kavlor::ReadSettings(
        store, {}, "KAVLOR.INI", spinner, [&](std::string_view) { return log_exists; },
        &outcome.findings);
  } catch (const kavlor::RunEnded& end) {
    // Only RunEnded is an expected end; any other exception leaves this function and stops the
    // fuzzer.
    outcome.ended = end;
  }
  return outcome;
}

}  // namespace

// The first byte's low bit says whether the log exists; the rest is the INI file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The flag byte must exist before it is read. An input of one byte is still run, with an empty
  // INI file.
  if (size < 1) return 0;
  // In a seed typed as text, "1" (0x31) means the log exists and "0" (0x30) means it does not.
  const bool log_exists = (data[0] & 1) != 0;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  // A run keeps only the lines its settings can reach; every lookup must find the same.
  kavlor::IniStore whole = Load(bytes, {}, {});
  kavlor::IniStore kept = Load(bytes, kavlor::SettingsSections(), kavlor::SettingsKeys());
  Expect(kept.IniLines.size() <= whole.IniLines.size(), "keeping the wanted sections added lines");
  Outcome outcome = Read(kept, log_exists);
  Outcome from_whole = Read(whole, log_exists);

  if (outcome.settings) {
    Expect(log_exists, "the settings were read although the log does not exist");
    CheckSettings(kept, *outcome.settings);
    // The test for a value comes first, so a reading of the whole file that failed is reported
    // here and not dereferenced.
    Expect(from_whole.settings && Fields(*from_whole.settings) == Fields(*outcome.settings),
           "keeping only the wanted sections changed a setting");
    CheckFindings(outcome.findings);
    // Only the number of findings is compared, not their texts.
    Expect(from_whole.findings.size() == outcome.findings.size(),
           "keeping only the wanted sections changed the findings");
    return 0;
  }
  // Without settings the reading must have thrown, so ended holds a value here.
  const kavlor::RunEnded& end = *outcome.ended;
  bool missing = end.status() == kavlor::ExitStatus::kErrorExit;
  // An overflow counts as expected only while a setting is being read, which the where text shows;
  // the same message from elsewhere fails the check below.
  bool overflow = end.status() == kavlor::ExitStatus::kFailure &&
                  end.message() == kavlor::msg::kOverflow &&
                  end.where().starts_with("reading setting ");
  Expect(missing || overflow, "reading the settings ended in an unexpected way");
  Expect(!end.message().empty(), "a run ended without a message");
  // Both readings must also fail alike, at the same place, so a dropped line cannot change which
  // error the user sees first.
  Expect(from_whole.ended && from_whole.ended->status() == end.status() &&
             from_whole.ended->message() == end.message() &&
             from_whole.ended->where() == end.where(),
         "keeping only the wanted sections changed how the reading ended");
  return 0;
}
