#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/path_resolver.h"
#include "text/findings.h"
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

// The number of skip-list entries, one INI key each.
inline constexpr std::size_t kSkipEntries = 25;
// The skip list's entries, first to last.
using SkipEntries = std::array<Text, kSkipEntries>;

// Every value that Kavlor takes from its INI file, after defaults, conversions and limits; the
// setting table in config/setting_table.h says where each comes from.
struct Settings {
  // Every setting at the value a missing key gives it.
  Settings();

  // PCH_Bulletin
  Text LogFile;
  Text OutputFile;
  Text TitleText;
  Text FirstLine;
  Text LastLine;
  SkipEntries SkipList;  // upper-cased; every entry after the first empty one is empty
  std::int16_t Format{};
  Text HtmlFile;         // the caller history as a web page, when not empty
  Text JsonFile;         // the caller lists as JSON data, when not empty
  bool HtmlFragment{};   // the web pages are only their element, for the sysop's own pages
  bool HtmlShowTable{};  // the web pages show their table below the art, not only to readers
  Text RunLog;           // the file that takes one line for every run, when not empty
  // NU_Bulletin
  bool CreateNewUserBulletin{};
  Text NewUserBulletinFile;
  Text WelcomeText;
  Text EndText;
  Text NewUserHtmlFile;  // NU_Bulletin's HtmlFile: the new-user bulletin as a web page
  // PCH_Options
  std::int16_t NumCallers{};
  Text CheckMarkSymbol;
  bool TrimLog{};
  std::int16_t DaysToKeep{};
  Text TrimArchive;  // the gzip file that takes what each trim drops, when not empty
  Text TitleFG;
  Text TitleBG;
  BarColours PCH_Options;
  Text LabelFG;
  Text InteriorBG;
  Text CallerFG;
  Text NewUserFG;
  // NU_Options
  std::int16_t NumNewUsers{};
  BarColours NU_Options;
  Text WelcomeTextFG;
  Text EndTextFG;
  Text NewUserTextFG;
  Text NewUserTextBG;
  // Stats_Bulletin
  Text StatsFile;  // the board statistics bulletin, when not empty
  Text StatsTitleText;
  Text StatsFirstLine;
  Text StatsLastLine;
  Text StatsHtmlFile;  // Stats_Bulletin's HtmlFile: the statistics as a web page
  // Stats_Options
  Text StatsTitleFG;
  Text StatsTitleBG;
  BarColours Stats_Options;
  Text StatsLabelFG;
  Text StatsInteriorBG;
  Text StatsCallerFG;
  Text StatsNewUserFG;
};

// True when a yes/no setting's upper-cased text holds the letter "Y".
bool IsYes(const Text& value);

// Tells whether a file exists with at least one byte.
using FileProbe = std::function<bool(std::string_view path)>;

// Reads every setting from the loaded store, one spinner step per lookup; a missing required
// setting, or a LogFile that log_exists rejects (shown as paths looks it up), ends the run with its
// error exit. Each value that is used other than as written (a colour that is no colour name, a
// number that is no number or was limited, a file name with a blank at an end) adds a finding to
// findings.
Settings ReadSettings(const IniStore& ini, const PathResolver& paths, std::string_view ini_path,
                      Spinner& spinner, const FileProbe& log_exists, Findings* findings = nullptr);
// ReadSettings with the log file probed on disk through paths.
Settings ReadSettings(const IniStore& ini, const PathResolver& paths, std::string_view ini_path,
                      Spinner& spinner, Findings* findings = nullptr);

}  // namespace kavlor
