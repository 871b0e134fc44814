#include "config/settings.h"

#include "console/progress.h"
#include "config/ini_store.h"
#include "text/failure.h"
#include "files/files.h"
#include "text/number.h"

namespace kavlor {

namespace {

constexpr std::string_view kPchBulletin = "PCH_Bulletin";
constexpr std::string_view kNuBulletin = "NU_Bulletin";
constexpr std::string_view kPchOptions = "PCH_Options";
constexpr std::string_view kNuOptions = "NU_Options";

constexpr int kSkipKeys = 25;
constexpr std::int16_t kMostListed = 100;
// Every list needs room for one session: a caller or new user is always put into entry 1.
constexpr std::int16_t kFewestListed = 1;
constexpr std::int16_t kFewestDaysKept = 1;

// The lookups of one settings phase, each one step of the spinner.
class SettingsReader {
 public:
  SettingsReader(const IniStore& ini, Spinner& spinner) : ini_(ini), spinner_(spinner) {}

  // The value text of key exactly as it follows the "=", or fallback.
  Text Read(std::string_view section, std::string_view key, std::string_view fallback) {
    return IniLookup(ini_, section, key, fallback, spinner_);
  }

  // The value of key as a 16-bit number; a value beyond 16 bits ends the run with "Overflow".
  std::int16_t Number(std::string_view section, std::string_view key, std::string_view fallback) {
    Text value = Read(section, key, fallback);
    ScopedWhere where("reading setting " + Text(key));
    return RoundToInt16(NumberValue(value));
  }

 private:
  const IniStore& ini_;
  Spinner& spinner_;
};

[[noreturn]] void MissingSetting(std::string_view key, std::string_view ini_path) {
  throw RunEnded::ErrorExit("Sorry, you must specify '" + Text(key) + "' in the " + Text(ini_path) +
                            " file ...");
}

std::int16_t AtMost(std::int16_t value, std::int16_t most) { return value > most ? most : value; }
std::int16_t AtLeast(std::int16_t value, std::int16_t least) {
  return value < least ? least : value;
}

// The key of skip-list entry i: "Skip" and the digits of i, "Skip1" to "Skip25".
Text SkipKey(int i) { return "Skip" + Text(TrimBlanks(NumberText(i))); }

void ReadBars(SettingsReader& in, std::string_view section, BarColours& bars) {
  bars.BarBG = in.Read(section, "BarBG", "White");
  bars.BarHighlight = in.Read(section, "BarHighlight", "BrightWhite");
  bars.BarShadow = in.Read(section, "BarShadow", "Gray");
}

}  // namespace

std::vector<Text> SettingsSections() {
  return {Text(kPchBulletin), Text(kNuBulletin), Text(kPchOptions), Text(kNuOptions)};
}

std::vector<Text> SettingsKeys() {
  std::vector<Text> keys = {
      "LogFile",       "OutputFile",      "TitleText",   "FirstLine",  "LastLine",
      "Format",        "CreateNewUserBulletin",         "NewUserBulletinFile",
      "WelcomeText",   "EndText",         "NumCallers",  "CheckMarkSymbol",
      "TrimLog",       "DaysToKeep",      "TitleFG",     "TitleBG",    "BarBG",
      "BarHighlight",  "BarShadow",       "LabelFG",     "InteriorBG", "CallerFG",
      "NewUserFG",     "NumNewUsers",     "WelcomeTextFG", "EndTextFG", "NewUserTextFG",
      "NewUserTextBG"};
  for (int i = 1; i <= kSkipKeys; ++i) keys.push_back(SkipKey(i));
  return keys;
}

bool IsYes(const Text& value) { return Find(UpperCase(value), "Y") > 0; }

Settings ReadSettings(const IniStore& ini, std::string_view ini_path, Spinner& spinner,
                      const FileProbe& log_exists) {
  SettingsReader in(ini, spinner);
  Settings s;

  s.LogFile = in.Read(kPchBulletin, "LogFile", "");
  if (s.LogFile.empty()) MissingSetting("LogFile", ini_path);
  if (!log_exists(s.LogFile)) {
    throw RunEnded::ErrorExit("Error: Log file " + s.LogFile + " does not exist.", 2);
  }
  s.OutputFile = in.Read(kPchBulletin, "OutputFile", "");
  if (s.OutputFile.empty()) MissingSetting("OutputFile", ini_path);
  s.TitleText = in.Read(kPchBulletin, "TitleText", "");
  s.FirstLine = in.Read(kPchBulletin, "FirstLine", "");
  s.LastLine = in.Read(kPchBulletin, "LastLine", "");
  for (int i = 1; i <= kSkipKeys; ++i) {
    Text value = in.Read(kPchBulletin, SkipKey(i), "");
    if (value.empty()) break;
    s.SkipList[static_cast<std::size_t>(i - 1)] = UpperCase(value);
  }
  s.Format = in.Number(kPchBulletin, "Format", "1");

  s.CreateNewUserBulletin = IsYes(in.Read(kNuBulletin, "CreateNewUserBulletin", "No"));
  s.NewUserBulletinFile = in.Read(kNuBulletin, "NewUserBulletinFile", "");
  if (s.CreateNewUserBulletin && s.NewUserBulletinFile.empty()) {
    MissingSetting("NewUserBulletinFile", ini_path);
  }
  s.WelcomeText = in.Read(kNuBulletin, "WelcomeText", "");
  s.EndText = in.Read(kNuBulletin, "EndText", "");

  s.NumCallers =
      AtLeast(AtMost(in.Number(kPchOptions, "NumCallers", "15"), kMostListed), kFewestListed);
  s.CheckMarkSymbol = Text(LeftPart(in.Read(kPchOptions, "CheckMarkSymbol", "\xFB"), 1));
  s.TrimLog = IsYes(in.Read(kPchOptions, "TrimLog", "No"));
  s.DaysToKeep = AtLeast(in.Number(kPchOptions, "DaysToKeep", "7"), kFewestDaysKept);
  s.TitleFG = in.Read(kPchOptions, "TitleFG", "BrightBlue");
  s.TitleBG = in.Read(kPchOptions, "TitleBG", "Black");
  ReadBars(in, kPchOptions, s.PCH_Options);
  s.LabelFG = in.Read(kPchOptions, "LabelFG", "Black");
  s.InteriorBG = in.Read(kPchOptions, "InteriorBG", "Black");
  s.CallerFG = in.Read(kPchOptions, "CallerFG", "BrightBlue");
  s.NewUserFG = in.Read(kPchOptions, "NewUserFG", "BrightRed");

  s.NumNewUsers =
      AtLeast(AtMost(in.Number(kNuOptions, "NumNewUsers", "10"), kMostListed), kFewestListed);
  ReadBars(in, kNuOptions, s.NU_Options);
  s.WelcomeTextFG = in.Read(kNuOptions, "WelcomeTextFG", "Blue");
  s.EndTextFG = in.Read(kNuOptions, "EndTextFG", "Blue");
  s.NewUserTextFG = in.Read(kNuOptions, "NewUserTextFG", "BrightRed");
  s.NewUserTextBG = in.Read(kNuOptions, "NewUserTextBG", "Black");

  return s;
}

Settings ReadSettings(const IniStore& ini, std::string_view ini_path, Spinner& spinner) {
  return ReadSettings(ini, ini_path, spinner,
                      [](std::string_view path) { return FileHasContent(path); });
}

}  // namespace kavlor
