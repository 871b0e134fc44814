#include "config/settings.h"

#include <algorithm>
#include <variant>

#include "config/ini_store.h"
#include "config/setting_table.h"
#include "console/progress.h"
#include "files/files.h"
#include "text/failure.h"
#include "text/number.h"

namespace kavlor {

namespace {

// Ends the run with the error exit for a required setting that is empty or missing.
[[noreturn]] void MissingSetting(std::string_view key, std::string_view ini_path) {
  throw RunEnded::ErrorExit("Sorry, you must specify '" + Text(key) + "' in the " + Text(ini_path) +
                            " file ...");
}

// The text field that field names in s.
Text& TextField(Settings& s, const SettingField& field) {
  if (const auto* bar = std::get_if<BarColourField>(&field)) return s.*(bar->bars).*(bar->colour);
  return s.*std::get<Text Settings::*>(field);
}

// The value of a number setting; a value beyond 16 bits ends the run with "Overflow".
std::int16_t NumberSetting(const SettingRow& row, std::string_view value) {
  std::int16_t number;
  {
    ScopedWhere where("reading setting " + Text(row.key));
    number = RoundToInt16(NumberValue(value));
  }
  if (row.most) number = std::min(number, *row.most);
  if (row.least) number = std::max(number, *row.least);
  return number;
}

// Puts the value text of a single-key row into its field, converted as its kind says.
void Store(const SettingRow& row, const Text& value, Settings& s) {
  switch (row.kind) {
    case SettingKind::kNumber:
      s.*std::get<std::int16_t Settings::*>(row.field) = NumberSetting(row, value);
      break;
    case SettingKind::kYesNo:
      s.*std::get<bool Settings::*>(row.field) = IsYes(value);
      break;
    case SettingKind::kFirstCharacter:
      TextField(s, row.field) = Text(LeftPart(value, 1));
      break;
    case SettingKind::kSkipList:
      break;  // read key by key in ReadSkipList
    default:
      TextField(s, row.field) = value;
      break;
  }
}

// True when a setting must have a value, given the settings read before it.
bool RequiredNow(Requirement required, const Settings& so_far) {
  switch (required) {
    case Requirement::kAlways:
      return true;
    case Requirement::kWhenNewUserBulletinOn:
      return so_far.CreateNewUserBulletin;
    default:
      return false;
  }
}

// Reads the skip list's keys in order up to the first empty value, each entry upper-cased.
void ReadSkipList(const SettingRow& row, const IniStore& ini, Spinner& spinner, Settings& s) {
  SkipEntries& entries = s.*std::get<SkipEntries Settings::*>(row.field);
  std::size_t i = 0;
  for (const Text& key : KeysOf(row)) {
    Text value = IniLookup(ini, row.section, key, row.fallback, spinner);
    if (value.empty()) break;
    entries[i++] = UpperCase(value);
  }
}

}  // namespace

Settings::Settings() {
  for (const SettingRow& row : SettingTable()) Store(row, Text(row.fallback), *this);
}

bool IsYes(const Text& value) { return Find(UpperCase(value), "Y") > 0; }

Settings ReadSettings(const IniStore& ini, std::string_view ini_path, Spinner& spinner,
                      const FileProbe& log_exists) {
  Settings s;
  for (const SettingRow& row : SettingTable()) {
    if (row.kind == SettingKind::kSkipList) {
      ReadSkipList(row, ini, spinner, s);
      continue;
    }
    Text value = IniLookup(ini, row.section, row.key, row.fallback, spinner);
    if (value.empty() && RequiredNow(row.required, s)) MissingSetting(row.key, ini_path);
    if (row.kind == SettingKind::kLogPath && !log_exists(value)) {
      throw RunEnded::ErrorExit("Error: Log file " + value + " does not exist.", 2);
    }
    Store(row, value, s);
  }
  return s;
}

Settings ReadSettings(const IniStore& ini, std::string_view ini_path, Spinner& spinner) {
  return ReadSettings(ini, ini_path, spinner,
                      [](std::string_view path) {
                        RequireFileIfPresent(path, "Log file ");
                        return FileHasContent(path);
                      });
}

}  // namespace kavlor
