#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "config/settings.h"
#include "text/text.h"

namespace kavlor {

// How the value text of a setting is read into its field.
enum class SettingKind {
  kText,            // used as written
  kPath,            // a file name, used as written
  kLogPath,         // the log's file name: it must name a file holding at least one byte
  kNumber,          // a 16-bit number, rounded, then held within the row's limits
  kYesNo,           // on when the upper-cased text holds the letter "Y"
  kColour,          // a colour name, used as written
  kFirstCharacter,  // cut to its first character
  kSkipList,        // one key per entry, read up to the first empty value, upper-cased
};

// When a setting's value must not be empty.
enum class Requirement {
  kOptional,               // an empty value is taken as it is
  kAlways,                 // an empty value ends the run
  kWhenNewUserBulletinOn,  // when CreateNewUserBulletin, read before it, says yes
};

// A bar colour of one of the two option sections.
struct BarColourField {
  BarColours Settings::*bars;
  Text BarColours::*colour;
};

// The field of Settings that holds a setting.
using SettingField = std::variant<Text Settings::*, std::int16_t Settings::*, bool Settings::*,
                                  SkipEntries Settings::*, BarColourField>;

// One setting: where it stands in the INI file, how its text is read and where it is held.
struct SettingRow {
  std::string_view section;
  std::string_view key;  // for the skip list, the start of each entry's key
  SettingKind kind;
  std::string_view fallback;  // the value text when the key is missing
  SettingField field;
  Requirement required = Requirement::kOptional;
  std::optional<std::int16_t> least = {};  // a smaller number counts as this
  std::optional<std::int16_t> most = {};   // a larger number counts as this
  // The numbers that do something: another one is used as it stands, with a warning that says
  // what it does (otherwise).
  std::optional<std::int16_t> meaningful_least = {};
  std::optional<std::int16_t> meaningful_most = {};
  std::string_view otherwise = {};
};

// The sixteen colour names in the PC palette's order, spelt as the README spells them; a
// colour setting's value is compared with them after upper-casing.
std::span<const std::string_view> ColourNames();

// Every setting, in the order the settings phase reads them.
std::span<const SettingRow> SettingTable();

// The keys that row is read from, in the order they are looked up: its key, or for the skip
// list the key followed by each entry's number ("Skip1" to "Skip25").
std::vector<Text> KeysOf(const SettingRow& row);

// The INI sections that the settings are read from.
std::vector<Text> SettingsSections();
// Every key that the settings look up, in any of their sections.
std::vector<Text> SettingsKeys();

}  // namespace kavlor
