// Loads arbitrary bytes as the INI file and reads every setting from them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/status_line.h"
#include "config/ini_store.h"
#include "config/settings.h"
#include "fuzz_check.h"
#include "text/byte_stream.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace {

using kavlor::fuzz::Expect;
using kavlor::Text;

struct QuietSpinner : kavlor::Spinner {
  void Spin() override {}
};

// True when value is what a line of the store gives a key: the whole line when it has no
// "=", else everything after its first "=".
bool IsValueOfSomeLine(const kavlor::IniStore& store, const Text& value) {
  for (const Text& line : store.IniLines) {
    std::size_t equals = line.find('=');
    if (equals == Text::npos ? line == value : line.compare(equals + 1, Text::npos, value) == 0) {
      return true;
    }
  }
  return false;
}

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

void CheckSettings(const kavlor::IniStore& store, const kavlor::Settings& s) {
  Expect(!s.LogFile.empty() && !s.OutputFile.empty(), "a required setting is empty");
  Expect(s.NumCallers >= 1 && s.NumCallers <= 100, "NumCallers is outside 1 to 100");
  Expect(s.NumNewUsers >= 1 && s.NumNewUsers <= 100, "NumNewUsers is outside 1 to 100");
  Expect(s.DaysToKeep >= 1, "DaysToKeep is below 1");
  Expect(s.CheckMarkSymbol.size() <= 1, "CheckMarkSymbol holds more than one character");
  Expect(!kavlor::IsYes(s.CreateNewUserBulletin) || !s.NewUserBulletinFile.empty(),
         "the new-user bulletin is on without its file");
  Expect(s.TrimEnabled == (kavlor::IsYes(s.TrimLog) ? kavlor::kTrue : kavlor::kFalse),
         "TrimEnabled disagrees with TrimLog");
  bool ended = false;
  for (const Text& entry : s.SkipList) {
    if (entry.empty()) ended = true;
    Expect(!ended || entry.empty(), "a skip entry follows the first empty one");
    Expect(!HasSmallLetter(entry), "a skip entry is not upper-cased");
  }
  for (const Text* value : {&s.LogFile, &s.OutputFile, &s.TitleText, &s.FirstLine, &s.LastLine,
                            &s.NewUserBulletinFile, &s.WelcomeText, &s.EndText}) {
    Expect(value->empty() || IsValueOfSomeLine(store, *value),
           "a text setting is no value of any INI line");
  }
}

}  // namespace

// The first byte's low bit says whether the log exists; the rest is the INI file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool log_exists = (data[0] & 1) != 0;
  kavlor::MemorySource source(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kavlor::LineReader reader(source);
  kavlor::IniStore store;
  kavlor::LoadIniLines(store, reader);
  CheckStore(store);

  QuietSpinner spinner;
  try {
    kavlor::Settings settings = kavlor::ReadSettings(
        store, "KAVLOR.INI", spinner, [&](std::string_view) { return log_exists; });
    Expect(log_exists, "the settings were read although the log does not exist");
    CheckSettings(store, settings);
  } catch (const kavlor::RunEnded& end) {
    bool missing = end.status() == kavlor::ExitStatus::kErrorExit;
    bool overflow = end.status() == kavlor::ExitStatus::kFailure &&
                    end.message() == kavlor::msg::kOverflow &&
                    end.where().starts_with("reading setting ");
    Expect(missing || overflow, "reading the settings ended in an unexpected way");
    Expect(!end.message().empty(), "a run ended without a message");
  }
  return 0;
}
