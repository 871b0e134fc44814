/*
 * Holds the settings as one constant table, giving for each its section, key, kind, fallback text
 * and the Settings field it goes to. Two checks run over the table while compiling, so a row with
 * an unfit field or in the wrong place stops the build. The functions at the end hand out the
 * table as it stands or walk it to collect the section and key names without repeats, so a new row
 * reaches those lists with no further change.
 */
#include "config/setting_table.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "text/number.h"

namespace kavlor {

namespace {

// Rows name their section through these constants because SettingsSections compares names exactly.
// A second spelling in other case would be listed as another section, although lookups in the INI
// file ignore case.
constexpr std::string_view kPchBulletin = "PCH_Bulletin";
constexpr std::string_view kNuBulletin = "NU_Bulletin";
constexpr std::string_view kPchOptions = "PCH_Options";
constexpr std::string_view kNuOptions = "NU_Options";
constexpr std::string_view kStatsBulletin = "Stats_Bulletin";
constexpr std::string_view kStatsOptions = "Stats_Options";

// Upper limit for both NumCallers and NumNewUsers: a value of 250 counts as 100.
constexpr std::int16_t kMostListed = 100;
// Every list needs room for one session: a caller or new user is always put into entry 1.
constexpr std::int16_t kFewestListed = 1;
// DaysToKeep has this lower limit and no upper one, so 0 or -5 counts as 1 while 400 stays 400.
constexpr std::int16_t kFewestDaysKept = 1;

// The position in this list is the colour's palette number, so entries must not be moved. The
// second eight are the bright forms of the first eight: Blue is 1 and BrightBlue 9, Brown is 6 and
// Yellow 14. The colour fallbacks in kTable use these spellings.
constexpr std::string_view kColourNames[] = {
    "Black",     "Blue",          "Green",  "Cyan",        "Red",         "Magenta",
    "Brown",     "White",         "Gray",   "BrightBlue",  "BrightGreen", "BrightCyan",
    "BrightRed", "BrightMagenta", "Yellow", "BrightWhite",
};

using enum SettingKind;
using enum Requirement;

// The order is observable: one spinner step per lookup, and the first missing setting is the
// one reported.
constexpr SettingRow kTable[] = {
    {kPchBulletin, "LogFile", kLogPath, "", &Settings::LogFile, kAlways},
    {kPchBulletin, "OutputFile", kPath, "", &Settings::OutputFile, kAlways},
    {kPchBulletin, "TitleText", kText, "", &Settings::TitleText},
    {kPchBulletin, "FirstLine", kText, "", &Settings::FirstLine},
    {kPchBulletin, "LastLine", kText, "", &Settings::LastLine},
    {kPchBulletin, "Skip", kSkipList, "", &Settings::SkipList},
    {.section = kPchBulletin,
     .key = "Format",
     .kind = kNumber,
     .fallback = "1",
     .field = &Settings::Format,
     .meaningful_least = 1,
     .meaningful_most = 3,
     .otherwise = "the caller table is written with empty rows"},
    {kPchBulletin, "HtmlFile", kPath, "", &Settings::HtmlFile},
    {kPchBulletin, "JsonFile", kPath, "", &Settings::JsonFile},
    {kPchBulletin, "HtmlFragment", kYesNo, "No", &Settings::HtmlFragment},
    {kPchBulletin, "HtmlShowTable", kYesNo, "No", &Settings::HtmlShowTable},
    {kPchBulletin, "RunLog", kPath, "", &Settings::RunLog},

    {kNuBulletin, "CreateNewUserBulletin", kYesNo, "No", &Settings::CreateNewUserBulletin},
    {kNuBulletin, "NewUserBulletinFile", kPath, "", &Settings::NewUserBulletinFile,
     kWhenNewUserBulletinOn},
    {kNuBulletin, "WelcomeText", kText, "", &Settings::WelcomeText},
    {kNuBulletin, "EndText", kText, "", &Settings::EndText},
    {kNuBulletin, "HtmlFile", kPath, "", &Settings::NewUserHtmlFile},

    {kPchOptions, "NumCallers", kNumber, "15", &Settings::NumCallers, kOptional, kFewestListed,
     kMostListed},
    {kPchOptions, "CheckMarkSymbol", kFirstCharacter, "\xFB", &Settings::CheckMarkSymbol},
    {kPchOptions, "TrimLog", kYesNo, "No", &Settings::TrimLog},
    {kPchOptions, "DaysToKeep", kNumber, "7", &Settings::DaysToKeep, kOptional, kFewestDaysKept},
    {kPchOptions, "TrimArchive", kPath, "", &Settings::TrimArchive},
    {kPchOptions, "TitleFG", kColour, "BrightBlue", &Settings::TitleFG},
    {kPchOptions, "TitleBG", kColour, "Black", &Settings::TitleBG},
    {kPchOptions, "BarBG", kColour, "White",
     BarColourField{&Settings::PCH_Options, &BarColours::BarBG}},
    {kPchOptions, "BarHighlight", kColour, "BrightWhite",
     BarColourField{&Settings::PCH_Options, &BarColours::BarHighlight}},
    {kPchOptions, "BarShadow", kColour, "Gray",
     BarColourField{&Settings::PCH_Options, &BarColours::BarShadow}},
    {kPchOptions, "LabelFG", kColour, "Black", &Settings::LabelFG},
    {kPchOptions, "InteriorBG", kColour, "Black", &Settings::InteriorBG},
    {kPchOptions, "CallerFG", kColour, "BrightBlue", &Settings::CallerFG},
    {kPchOptions, "NewUserFG", kColour, "BrightRed", &Settings::NewUserFG},

    {kNuOptions, "NumNewUsers", kNumber, "10", &Settings::NumNewUsers, kOptional, kFewestListed,
     kMostListed},
    {kNuOptions, "BarBG", kColour, "White",
     BarColourField{&Settings::NU_Options, &BarColours::BarBG}},
    {kNuOptions, "BarHighlight", kColour, "BrightWhite",
     BarColourField{&Settings::NU_Options, &BarColours::BarHighlight}},
    {kNuOptions, "BarShadow", kColour, "Gray",
     BarColourField{&Settings::NU_Options, &BarColours::BarShadow}},
    {kNuOptions, "WelcomeTextFG", kColour, "Blue", &Settings::WelcomeTextFG},
    {kNuOptions, "EndTextFG", kColour, "Blue", &Settings::EndTextFG},
    {kNuOptions, "NewUserTextFG", kColour, "BrightRed", &Settings::NewUserTextFG},
    {kNuOptions, "NewUserTextBG", kColour, "Black", &Settings::NewUserTextBG},

    {kStatsBulletin, "StatsFile", kPath, "", &Settings::StatsFile},
    {kStatsBulletin, "TitleText", kText, "Board Statistics", &Settings::StatsTitleText},
    {kStatsBulletin, "FirstLine", kText, "", &Settings::StatsFirstLine},
    {kStatsBulletin, "LastLine", kText, "", &Settings::StatsLastLine},
    {kStatsBulletin, "HtmlFile", kPath, "", &Settings::StatsHtmlFile},

    {kStatsOptions, "TitleFG", kColour, "BrightBlue", &Settings::StatsTitleFG},
    {kStatsOptions, "TitleBG", kColour, "Black", &Settings::StatsTitleBG},
    {kStatsOptions, "BarBG", kColour, "White",
     BarColourField{&Settings::Stats_Options, &BarColours::BarBG}},
    {kStatsOptions, "BarHighlight", kColour, "BrightWhite",
     BarColourField{&Settings::Stats_Options, &BarColours::BarHighlight}},
    {kStatsOptions, "BarShadow", kColour, "Gray",
     BarColourField{&Settings::Stats_Options, &BarColours::BarShadow}},
    {kStatsOptions, "LabelFG", kColour, "Black", &Settings::StatsLabelFG},
    {kStatsOptions, "InteriorBG", kColour, "Black", &Settings::StatsInteriorBG},
    {kStatsOptions, "CallerFG", kColour, "BrightBlue", &Settings::StatsCallerFG},
    {kStatsOptions, "NewUserFG", kColour, "BrightRed", &Settings::StatsNewUserFG},
};

// True when the row's field has the type its kind is read into, and only numbers have limits.
constexpr bool FieldFitsKind(const SettingRow& row) {
  // A BarColourField counts as text because it leads through a BarColours member to a Text.
  bool text = std::holds_alternative<Text Settings::*>(row.field) ||
              std::holds_alternative<BarColourField>(row.field);
  // Either sort of limit makes a row limited: least and most change the number, while a meaningful
  // range, such as 1 to 3 for Format, leaves it as it is and brings a warning.
  bool limited = row.least.has_value() || row.most.has_value() ||
                 row.meaningful_least.has_value() || row.meaningful_most.has_value();
  switch (row.kind) {
    case kNumber:
      // The two limits are compared when both are given, since no number could satisfy a least
      // above its most. A row with one limit, such as DaysToKeep, passes.
      return std::holds_alternative<std::int16_t Settings::*>(row.field) &&
             (!row.least || !row.most || *row.least <= *row.most);
    case kYesNo:
      return std::holds_alternative<bool Settings::*>(row.field) && !limited;
    case kSkipList:
      return std::holds_alternative<SkipEntries Settings::*>(row.field) && !limited;
    // Covers kText, kPath, kLogPath, kColour and kFirstCharacter, which all end up in a Text. A
    // new kind with another field type needs its own case above.
    default:
      return text && !limited;
  }
}

// True when every row that depends on the new-user switch comes after the switch is read.
constexpr bool SwitchReadBeforeItsFile() {
  // Follows the rows in reading order. NewUserBulletinFile is required depending on
  // CreateNewUserBulletin, so with the two rows swapped its check would see the switch's value
  // from before the INI file was read.
  bool switch_read = false;
  for (const SettingRow& row : kTable) {
    // Gives null for a row whose field is not a bool, so the pointer is tested before it is
    // compared.
    const auto* flag = std::get_if<bool Settings::*>(&row.field);
    if (flag && *flag == &Settings::CreateNewUserBulletin) switch_read = true;
    if (row.required == kWhenNewUserBulletinOn && !switch_read) return false;
  }
  return true;
}

// Both functions are constexpr so that these checks cost nothing at run time.
static_assert(std::all_of(std::begin(kTable), std::end(kTable), FieldFitsKind));
static_assert(SwitchReadBeforeItsFile());

}  // namespace

// The span views a constant that lives as long as the program, so callers may keep it.
std::span<const std::string_view> ColourNames() { return kColourNames; }

std::span<const SettingRow> SettingTable() { return kTable; }

// The result has one key for an ordinary row and kSkipEntries keys for the skip list, whose bare
// "Skip" is not itself in the list.
std::vector<Text> KeysOf(const SettingRow& row) {
  if (row.kind != kSkipList) return {Text(row.key)};
  std::vector<Text> keys;
  // Counts from 1 to kSkipEntries inclusive, because the keys in the INI file are numbered from 1.
  for (std::size_t i = 1; i <= kSkipEntries; ++i) {
    // A blank left around the number would give "Skip 1", which a line beginning with "Skip1" does
    // not match.
    keys.push_back(Text(row.key) + Text(TrimBlanks(NumberText(static_cast<int>(i)))));
  }
  return keys;
}

// Sections come out in the order of their first row. The table uses six, so searching the list
// again for each row is cheap.
std::vector<Text> SettingsSections() {
  std::vector<Text> sections;
  for (const SettingRow& row : kTable) {
    if (std::find(sections.begin(), sections.end(), row.section) == sections.end()) {
      sections.emplace_back(row.section);
    }
  }
  return sections;
}

// The keys lose their section here: "BarBG" stands in three option sections and "HtmlFile" in
// three bulletin sections, yet each is listed once.
std::vector<Text> SettingsKeys() {
  std::vector<Text> keys;
  for (const SettingRow& row : kTable) {
    for (Text& key : KeysOf(row)) {
      // The key may be moved out because it belongs to the temporary list that KeysOf returned,
      // which is dropped after this loop.
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
  }
  return keys;
}

}  // namespace kavlor
