#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "text/text.h"

namespace kavlor {

struct IniStore;
class Spinner;

// The bar colours that both option sections carry.
struct BarColours {
  Text BarBG;
  Text BarHighlight;
  Text BarShadow;
};

// Every value that Kavlor takes from its INI file, after defaults, conversions and limits.
struct Settings {
  // PCH_Bulletin
  Text LogFile;
  Text OutputFile;
  Text TitleText;
  Text FirstLine;
  Text LastLine;
  std::array<Text, 25> SkipList;  // upper-cased; every entry after the first empty one is empty
  std::int16_t Format = 1;
  // NU_Bulletin
  bool CreateNewUserBulletin = false;  // the yes/no reading of its text
  Text NewUserBulletinFile;
  Text WelcomeText;
  Text EndText;
  // PCH_Options
  std::int16_t NumCallers = 15;
  Text CheckMarkSymbol = "\xFB";
  bool TrimLog = false;  // the yes/no reading of its text
  std::int16_t DaysToKeep = 7;
  Text TitleFG = "BrightBlue";
  Text TitleBG = "Black";
  BarColours PCH_Options = {"White", "BrightWhite", "Gray"};
  Text LabelFG = "Black";
  Text InteriorBG = "Black";
  Text CallerFG = "BrightBlue";
  Text NewUserFG = "BrightRed";
  // NU_Options
  std::int16_t NumNewUsers = 10;
  BarColours NU_Options = {"White", "BrightWhite", "Gray"};
  Text WelcomeTextFG = "Blue";
  Text EndTextFG = "Blue";
  Text NewUserTextFG = "BrightRed";
  Text NewUserTextBG = "Black";
};

// The INI sections that the settings are read from.
std::vector<Text> SettingsSections();
// Every key that the settings look up, in any of their sections.
std::vector<Text> SettingsKeys();

// True when a yes/no setting's upper-cased text holds the letter "Y".
bool IsYes(const Text& value);

// Tells whether a file exists with at least one byte.
using FileProbe = std::function<bool(std::string_view path)>;

// Reads every setting from the loaded store, one spinner step per lookup; a missing required
// setting, or a LogFile that log_exists rejects, ends the run with its error exit.
Settings ReadSettings(const IniStore& ini, std::string_view ini_path, Spinner& spinner,
                      const FileProbe& log_exists);
// ReadSettings with the log file probed on disk.
Settings ReadSettings(const IniStore& ini, std::string_view ini_path, Spinner& spinner);

}  // namespace kavlor
