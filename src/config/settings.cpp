#include "config/settings.h"

#include <algorithm>
#include <optional>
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

// The value of a number setting; a value beyond 16 bits ends the run with "Overflow", the
// bound it passed named after the setting.
std::int16_t NumberSetting(const SettingRow& row, std::string_view value) {
  std::int16_t number;
  {
    const char* bound =
        NumberValue(value) < 0 ? " (the smallest is -32768)" : " (the largest is 32767)";
    ScopedWhere where("reading setting " + Text(row.key) + bound);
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

// The setting as a finding quotes it: "Key=value".
Text Quoted(const SettingRow& row, std::string_view value) {
  return Text(row.key) + "=" + ShownValue(value);
}

// What is wrong with a number setting's value, given the number it gave; none when nothing.
std::optional<Text> NumberFinding(const SettingRow& row, std::string_view value,
                                  std::int16_t used) {
  Text setting = Quoted(row, value);
  Text used_text = "; " + Text(TrimBlanks(NumberText(used))) + " is used.";
  bool meaningful = (!row.meaningful_least || used >= *row.meaningful_least) &&
                    (!row.meaningful_most || used <= *row.meaningful_most);
  if (!meaningful) {
    Text range = Text(TrimBlanks(NumberText(row.meaningful_least.value_or(-32768)))) + " to " +
                 Text(TrimBlanks(NumberText(row.meaningful_most.value_or(32767))));
    Text reason = HoldsNumber(value)
                      ? " is not from " + range
                      : " is no number, so " + Text(TrimBlanks(NumberText(used))) + " is used";
    return setting + reason + ": " + Text(row.otherwise) + ".";
  }
  if (value.empty()) return setting + " is empty" + used_text;
  if (!HoldsNumber(value)) return setting + " is no number" + used_text;
  std::int16_t number = RoundToInt16(NumberValue(value));
  if (row.most && number > *row.most) {
    return setting + " is more than " + Text(TrimBlanks(NumberText(*row.most))) + used_text;
  }
  if (row.least && number < *row.least) {
    return setting + " is less than " + Text(TrimBlanks(NumberText(*row.least))) + used_text;
  }
  return std::nullopt;
}

// What is wrong with a colour setting's value; none when it is one of the colour names.
std::optional<Text> ColourFinding(const SettingRow& row, std::string_view value) {
  std::span<const std::string_view> names = ColourNames();
  auto is_name = [&](std::string_view text) {
    Text upper = UpperCase(text);
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return UpperCase(name) == upper; });
  };
  if (is_name(value)) return std::nullopt;
  Text setting = Quoted(row, value);
  const Text used = "; black is used.";
  if (value.empty()) return setting + " is empty, no colour name" + used;
  std::string_view trimmed = TrimBlanks(value);
  if (is_name(trimmed)) return setting + " has blanks around the colour name" + used;
  std::optional<std::string_view> hint = ClosestName(trimmed, names);
  if (hint) return setting + " is no colour name (" + Text(*hint) + "?)" + used;
  return setting + " is no colour name" + used;
}

// What is wrong with a file name setting's value; none when it has no blank at either end.
std::optional<Text> PathFinding(const SettingRow& row, std::string_view value) {
  if (value.empty()) return std::nullopt;
  bool front = value.front() == ' ';
  bool back = value.back() == ' ';
  if (!front && !back) return std::nullopt;
  Text where = front && back ? " has blanks at both ends"
               : front       ? " starts with a blank"
                             : " ends with a blank";
  return Quoted(row, value) + where + ", which is part of the file name.";
}

// What is wrong with a yes/no setting's value; none when it is empty or its first letter, Y or
// N, says what the letter Y anywhere in it decides.
std::optional<Text> YesNoFinding(const SettingRow& row, std::string_view value) {
  Text upper = UpperCase(TrimBlanks(value));
  bool yes = IsYes(upper);
  if (upper.empty() || upper.starts_with(yes ? 'Y' : 'N')) return std::nullopt;
  Text sense = yes ? " holds a Y, so it means Yes" : " holds no Y, so it means No";
  return Quoted(row, value) + sense + "; write Yes or No.";
}

// What is wrong with the value of a single-key row, read into s; none when nothing.
std::optional<Text> ValueFinding(const SettingRow& row, std::string_view value, const Settings& s) {
  switch (row.kind) {
    case SettingKind::kNumber:
      return NumberFinding(row, value, s.*std::get<std::int16_t Settings::*>(row.field));
    case SettingKind::kColour:
      return ColourFinding(row, value);
    case SettingKind::kPath:
    case SettingKind::kLogPath:
      return PathFinding(row, value);
    case SettingKind::kYesNo:
      return YesNoFinding(row, value);
    default:
      return std::nullopt;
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

Settings ReadSettings(const IniStore& ini, const PathResolver& paths, std::string_view ini_path,
                      Spinner& spinner, const FileProbe& log_exists, Findings* findings) {
  Settings s;
  for (const SettingRow& row : SettingTable()) {
    if (row.kind == SettingKind::kSkipList) {
      ReadSkipList(row, ini, spinner, s);
      continue;
    }
    Text value = IniLookup(ini, row.section, row.key, row.fallback, spinner);
    if (value.empty() && RequiredNow(row.required, s)) MissingSetting(row.key, ini_path);
    if (row.kind == SettingKind::kLogPath && !log_exists(value)) {
      Text message = "Error: Log file " + ShownPath(paths, value) + " does not exist.";
      if (IsEmptyFile(paths, value)) {
        message += "\n" + Text(value) + " is there, but empty: the BBS has written nothing to it " +
                   "since it was made or emptied.";
      }
      throw RunEnded::ErrorExit(message, 2);
    }
    Store(row, value, s);
    if (findings == nullptr) continue;
    if (std::optional<Text> finding = ValueFinding(row, value, s)) {
      findings->push_back({std::move(*finding)});
    }
  }
  return s;
}

Settings ReadSettings(const IniStore& ini, const PathResolver& paths, std::string_view ini_path,
                      Spinner& spinner, Findings* findings) {
  return ReadSettings(
      ini, paths, ini_path, spinner,
      [&paths](std::string_view path) {
        RequireFileIfPresent(paths, path, "Log file ");
        return FileHasContent(paths, path);
      },
      findings);
}

}  // namespace kavlor
