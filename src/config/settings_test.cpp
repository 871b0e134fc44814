/*
 * Checks how INI text turns into a Settings object, which values end the run, and which findings a
 * doubtful value earns. A test builds INI text, loads it into a store, runs ReadSettings with a
 * counting spinner and, except where the disk itself is under test, a fake log probe, then
 * compares fields, lookup counts, exit messages or finding texts. The tables list sections, keys
 * and wanted values apart from the setting table, so that a mistake in that table shows as a
 * mismatch. Tests that walk SettingTable() also fail when a setting is added without a case here.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "config/ini_store.h"
#include "config/setting_table.h"
#include "doubles/counting_spinner.h"
#include "doubles/ini_text.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

// The message for a missing log on drive C: without a [Drives] entry: where drive letters are
// no part of host paths, it names the path that was looked up instead.
#ifdef _WIN32
const char* const kDriveLogMissing = "Error: Log file C:\\LOG.TXT does not exist.";
#else
const char* const kDriveLogMissing =
    "Error: Log file C:\\LOG.TXT (/LOG.TXT; no [Drives] entry for C:) does not exist.";
#endif

using testing::CountingSpinner;
using testing::IniText;
using testing::StoreOf;

// ReadSettings uses this path for nothing but the text of the missing-setting message. No file
// needs to exist there, because the tests hand over a store that is already loaded.
constexpr const char* kIniPath = "C:\\BBS\\KAVLOR.INI";

// The two required settings, leaving the reader in the PCH_Bulletin section.
std::string RequiredAnd(std::initializer_list<std::string_view> more) {
  // The section header comes first and no other header follows the two required keys, so lines in
  // more belong to PCH_Bulletin until more brings a header of its own.
  return IniText({"[PCH_Bulletin]", "LogFile=C:\\LOG.TXT", "OutputFile=C:\\PCH.BBS"}) +
         IniText(more);
}

// Answers yes for any path, so that tests about other settings get past the log check without a
// file on disk.
bool AnyLogExists(std::string_view) { return true; }

// Leaves findings at its null default, so ReadSettings stores the values and skips ValueFinding.
// The fifth argument picks the overload that takes a probe, since a function does not convert to a
// Findings pointer.
Settings Read(const std::string& ini, CountingSpinner& spinner) {
  return ReadSettings(StoreOf(ini), {}, kIniPath, spinner, AnyLogExists);
}

// For tests that look at the values alone; the spinner and its count are dropped on return.
Settings Read(const std::string& ini) {
  CountingSpinner spinner;
  return Read(ini, spinner);
}

using Getter = std::string (*)(const Settings&);

// Turns a bool field into text, so that yes/no settings fit the same string tables as the others.
std::string YesNo(bool on) { return on ? "yes" : "no"; }

// The field each key lands in, written out apart from the setting table; the skip list
// stands here by its first key.
const struct {
  // Section and key together identify a setting. BarBG, for one, occurs in three sections and
  // lands in three different fields.
  const char* section;
  const char* key;
  // A lambda without captures converts to this plain function pointer; one that captures anything
  // would not fit the table.
  Getter get;
} kFields[] = {
    {"PCH_Bulletin", "LogFile", [](const Settings& s) { return s.LogFile; }},
    {"PCH_Bulletin", "OutputFile", [](const Settings& s) { return s.OutputFile; }},
    {"PCH_Bulletin", "TitleText", [](const Settings& s) { return s.TitleText; }},
    {"PCH_Bulletin", "FirstLine", [](const Settings& s) { return s.FirstLine; }},
    {"PCH_Bulletin", "LastLine", [](const Settings& s) { return s.LastLine; }},
    {"PCH_Bulletin", "Skip1", [](const Settings& s) { return s.SkipList[0]; }},
    {"PCH_Bulletin", "Format", [](const Settings& s) { return std::to_string(s.Format); }},
    {"PCH_Bulletin", "HtmlFile", [](const Settings& s) { return s.HtmlFile; }},
    {"PCH_Bulletin", "JsonFile", [](const Settings& s) { return s.JsonFile; }},
    {"PCH_Bulletin", "HtmlFragment", [](const Settings& s) { return YesNo(s.HtmlFragment); }},
    {"PCH_Bulletin", "HtmlShowTable", [](const Settings& s) { return YesNo(s.HtmlShowTable); }},
    {"PCH_Bulletin", "RunLog", [](const Settings& s) { return s.RunLog; }},
    {"NU_Bulletin", "CreateNewUserBulletin",
     [](const Settings& s) { return YesNo(s.CreateNewUserBulletin); }},
    {"NU_Bulletin", "NewUserBulletinFile", [](const Settings& s) { return s.NewUserBulletinFile; }},
    {"NU_Bulletin", "WelcomeText", [](const Settings& s) { return s.WelcomeText; }},
    {"NU_Bulletin", "EndText", [](const Settings& s) { return s.EndText; }},
    {"NU_Bulletin", "HtmlFile", [](const Settings& s) { return s.NewUserHtmlFile; }},
    {"PCH_Options", "NumCallers", [](const Settings& s) { return std::to_string(s.NumCallers); }},
    {"PCH_Options", "CheckMarkSymbol", [](const Settings& s) { return s.CheckMarkSymbol; }},
    {"PCH_Options", "TrimLog", [](const Settings& s) { return YesNo(s.TrimLog); }},
    {"PCH_Options", "DaysToKeep", [](const Settings& s) { return std::to_string(s.DaysToKeep); }},
    {"PCH_Options", "TrimArchive", [](const Settings& s) { return s.TrimArchive; }},
    {"PCH_Options", "TitleFG", [](const Settings& s) { return s.TitleFG; }},
    {"PCH_Options", "TitleBG", [](const Settings& s) { return s.TitleBG; }},
    {"PCH_Options", "BarBG", [](const Settings& s) { return s.PCH_Options.BarBG; }},
    {"PCH_Options", "BarHighlight", [](const Settings& s) { return s.PCH_Options.BarHighlight; }},
    {"PCH_Options", "BarShadow", [](const Settings& s) { return s.PCH_Options.BarShadow; }},
    {"PCH_Options", "LabelFG", [](const Settings& s) { return s.LabelFG; }},
    {"PCH_Options", "InteriorBG", [](const Settings& s) { return s.InteriorBG; }},
    {"PCH_Options", "CallerFG", [](const Settings& s) { return s.CallerFG; }},
    {"PCH_Options", "NewUserFG", [](const Settings& s) { return s.NewUserFG; }},
    {"NU_Options", "NumNewUsers", [](const Settings& s) { return std::to_string(s.NumNewUsers); }},
    {"NU_Options", "BarBG", [](const Settings& s) { return s.NU_Options.BarBG; }},
    {"NU_Options", "BarHighlight", [](const Settings& s) { return s.NU_Options.BarHighlight; }},
    {"NU_Options", "BarShadow", [](const Settings& s) { return s.NU_Options.BarShadow; }},
    {"NU_Options", "WelcomeTextFG", [](const Settings& s) { return s.WelcomeTextFG; }},
    {"NU_Options", "EndTextFG", [](const Settings& s) { return s.EndTextFG; }},
    {"NU_Options", "NewUserTextFG", [](const Settings& s) { return s.NewUserTextFG; }},
    {"NU_Options", "NewUserTextBG", [](const Settings& s) { return s.NewUserTextBG; }},
    {"Stats_Bulletin", "StatsFile", [](const Settings& s) { return s.StatsFile; }},
    {"Stats_Bulletin", "TitleText", [](const Settings& s) { return s.StatsTitleText; }},
    {"Stats_Bulletin", "FirstLine", [](const Settings& s) { return s.StatsFirstLine; }},
    {"Stats_Bulletin", "LastLine", [](const Settings& s) { return s.StatsLastLine; }},
    {"Stats_Bulletin", "HtmlFile", [](const Settings& s) { return s.StatsHtmlFile; }},
    {"Stats_Options", "TitleFG", [](const Settings& s) { return s.StatsTitleFG; }},
    {"Stats_Options", "TitleBG", [](const Settings& s) { return s.StatsTitleBG; }},
    {"Stats_Options", "BarBG", [](const Settings& s) { return s.Stats_Options.BarBG; }},
    {"Stats_Options", "BarHighlight",
     [](const Settings& s) { return s.Stats_Options.BarHighlight; }},
    {"Stats_Options", "BarShadow", [](const Settings& s) { return s.Stats_Options.BarShadow; }},
    {"Stats_Options", "LabelFG", [](const Settings& s) { return s.StatsLabelFG; }},
    {"Stats_Options", "InteriorBG", [](const Settings& s) { return s.StatsInteriorBG; }},
    {"Stats_Options", "CallerFG", [](const Settings& s) { return s.StatsCallerFG; }},
    {"Stats_Options", "NewUserFG", [](const Settings& s) { return s.StatsNewUserFG; }},
};

// The value of the field that key of section lands in, as text.
std::string FieldOf(const Settings& s, std::string_view section, std::string_view key) {
  // Both comparisons have a string_view on one side, so they compare characters and not the
  // addresses of the literals.
  for (const auto& f : kFields) {
    if (f.section == section && f.key == key) return f.get(s);
  }
  // ADD_FAILURE records the failure and lets the test go on. The empty text returned below may
  // happen to equal a wanted empty value, so this message is what reveals a key that kFields
  // lacks.
  ADD_FAILURE() << section << "." << key << " has no field";
  return {};
}

// Fails for each setting of the table that no case names by its section and first key.
template <typename Case, std::size_t N>
void ExpectEverySettingHasACase(const Case (&cases)[N]) {
  // The check runs from the table to the cases. It catches a row without a case; a case that names
  // a key unknown to the table is not looked for here.
  for (const SettingRow& row : SettingTable()) {
    // A skip-list row has many keys, and its first, Skip1, speaks for the whole row in the case
    // tables. The other kinds are looked up by a single key.
    Text key = KeysOf(row).front();
    bool found = false;
    for (const Case& c : cases) found = found || (c.section == row.section && c.key == key);
    // EXPECT_TRUE does not leave the loop, so one run names each setting that still needs a case.
    EXPECT_TRUE(found) << row.section << "." << key << " has no case";
  }
}

// The value each setting holds when its key is missing; LogFile and OutputFile are required.
const struct {
  const char* section;
  const char* key;
  // Written as FieldOf gives it: a number in decimal digits such as "15", a switch as "yes" or
  // "no", and other text byte for byte.
  const char* want;
} kDefaults[] = {
    {"PCH_Bulletin", "LogFile", ""},
    {"PCH_Bulletin", "OutputFile", ""},
    {"PCH_Bulletin", "TitleText", ""},
    {"PCH_Bulletin", "FirstLine", ""},
    {"PCH_Bulletin", "LastLine", ""},
    {"PCH_Bulletin", "Skip1", ""},
    {"PCH_Bulletin", "Format", "1"},
    {"PCH_Bulletin", "HtmlFile", ""},
    {"PCH_Bulletin", "JsonFile", ""},
    {"PCH_Bulletin", "HtmlFragment", "no"},
    {"PCH_Bulletin", "HtmlShowTable", "no"},
    {"PCH_Bulletin", "RunLog", ""},
    {"NU_Bulletin", "CreateNewUserBulletin", "no"},
    {"NU_Bulletin", "NewUserBulletinFile", ""},
    {"NU_Bulletin", "WelcomeText", ""},
    {"NU_Bulletin", "EndText", ""},
    {"NU_Bulletin", "HtmlFile", ""},
    {"PCH_Options", "NumCallers", "15"},
    {"PCH_Options", "CheckMarkSymbol", "\xFB"},
    {"PCH_Options", "TrimLog", "no"},
    {"PCH_Options", "DaysToKeep", "7"},
    {"PCH_Options", "TrimArchive", ""},
    {"PCH_Options", "TitleFG", "BrightBlue"},
    {"PCH_Options", "TitleBG", "Black"},
    {"PCH_Options", "BarBG", "White"},
    {"PCH_Options", "BarHighlight", "BrightWhite"},
    {"PCH_Options", "BarShadow", "Gray"},
    {"PCH_Options", "LabelFG", "Black"},
    {"PCH_Options", "InteriorBG", "Black"},
    {"PCH_Options", "CallerFG", "BrightBlue"},
    {"PCH_Options", "NewUserFG", "BrightRed"},
    {"NU_Options", "NumNewUsers", "10"},
    {"NU_Options", "BarBG", "White"},
    {"NU_Options", "BarHighlight", "BrightWhite"},
    {"NU_Options", "BarShadow", "Gray"},
    {"NU_Options", "WelcomeTextFG", "Blue"},
    {"NU_Options", "EndTextFG", "Blue"},
    {"NU_Options", "NewUserTextFG", "BrightRed"},
    {"NU_Options", "NewUserTextBG", "Black"},
    {"Stats_Bulletin", "StatsFile", ""},
    {"Stats_Bulletin", "TitleText", "Board Statistics"},
    {"Stats_Bulletin", "FirstLine", ""},
    {"Stats_Bulletin", "LastLine", ""},
    {"Stats_Bulletin", "HtmlFile", ""},
    {"Stats_Options", "TitleFG", "BrightBlue"},
    {"Stats_Options", "TitleBG", "Black"},
    {"Stats_Options", "BarBG", "White"},
    {"Stats_Options", "BarHighlight", "BrightWhite"},
    {"Stats_Options", "BarShadow", "Gray"},
    {"Stats_Options", "LabelFG", "Black"},
    {"Stats_Options", "InteriorBG", "Black"},
    {"Stats_Options", "CallerFG", "BrightBlue"},
    {"Stats_Options", "NewUserFG", "BrightRed"},
};

// The settings that code builds by hand start where an INI file without the keys leaves them.
TEST(SettingsTest, EverySettingStartsAtItsDefault) {
  // Runs first so that a new row in the setting table fails here until kDefaults gains an entry
  // for it, instead of going unchecked by the loop below.
  ExpectEverySettingHasACase(kDefaults);
  // The constructor passes each row's fallback through Store, the same conversion that a value
  // from the INI file gets. No required check or log probe takes part, so LogFile and OutputFile
  // may be empty here.
  Settings s;
  for (const auto& c : kDefaults) {
    EXPECT_EQ(FieldOf(s, c.section, c.key), c.want) << c.section << "." << c.key;
  }
}

// Checks the same defaults by the other route: here the fallbacks come back from IniLookup for
// keys the INI text lacks. Both routes must agree, or settings built by hand would differ from
// settings read from a bare file.
TEST(ReadSettingsTest, MinimalIniGivesEveryDefault) {
  Settings s = Read(RequiredAnd({}));
  EXPECT_EQ(s.LogFile, "C:\\LOG.TXT");
  EXPECT_EQ(s.OutputFile, "C:\\PCH.BBS");
  for (const auto& c : kDefaults) {
    // These two have to be written for the read to succeed, so their empty defaults cannot show;
    // their written values are checked above. The string_view makes this a comparison of
    // characters, not of pointers.
    if (c.key == std::string_view("LogFile") || c.key == std::string_view("OutputFile")) continue;
    EXPECT_EQ(FieldOf(s, c.section, c.key), c.want) << c.section << "." << c.key;
  }
}

// Each key of each section lands in its own field; the bar colours of the two option
// sections are told apart.
TEST(ReadSettingsTest, EveryKeyLandsInItsField) {
  // Cases of one section must stand together, because the loops below write a header when the
  // section changes. A section that came up twice would get two headers, and keys under the second
  // would not be found.
  static const struct {
    const char* section;
    const char* key;
    const char* value;
    // Differs from value where Store converts: "john doe" becomes "JOHN DOE", "+-" is cut to "+",
    // and "y" reads as yes. File names and titles keep their blanks, as " C:\LOG.TXT" shows.
    const char* want;
  } cases[] = {
      {"PCH_Bulletin", "LogFile", " C:\\LOG.TXT", " C:\\LOG.TXT"},
      {"PCH_Bulletin", "OutputFile", " C:\\PCH.BBS", " C:\\PCH.BBS"},
      {"PCH_Bulletin", "TitleText", " Last Callers  ", " Last Callers  "},
      {"PCH_Bulletin", "FirstLine", "first", "first"},
      {"PCH_Bulletin", "LastLine", "last", "last"},
      {"PCH_Bulletin", "Skip1", "john doe", "JOHN DOE"},
      {"PCH_Bulletin", "Format", "2", "2"},
      {"PCH_Bulletin", "HtmlFile", "C:\\WWW\\PCH.HTM", "C:\\WWW\\PCH.HTM"},
      {"PCH_Bulletin", "JsonFile", "CALLERS.JSN", "CALLERS.JSN"},
      {"PCH_Bulletin", "HtmlFragment", "Yes", "yes"},
      {"PCH_Bulletin", "HtmlShowTable", "y", "yes"},
      {"PCH_Bulletin", "RunLog", "C:\\BBS\\RUNS.LOG", "C:\\BBS\\RUNS.LOG"},
      {"NU_Bulletin", "CreateNewUserBulletin", "yes", "yes"},
      {"NU_Bulletin", "NewUserBulletinFile", "C:\\NU.BBS", "C:\\NU.BBS"},
      {"NU_Bulletin", "WelcomeText", "Hello", "Hello"},
      {"NU_Bulletin", "EndText", "a=b", "a=b"},
      {"NU_Bulletin", "HtmlFile", "NU.HTM", "NU.HTM"},
      {"PCH_Options", "NumCallers", "20", "20"},
      {"PCH_Options", "CheckMarkSymbol", "+-", "+"},
      {"PCH_Options", "TrimLog", "yes", "yes"},
      {"PCH_Options", "DaysToKeep", "30", "30"},
      {"PCH_Options", "TrimArchive", "ACT-%Y.LOG.GZ", "ACT-%Y.LOG.GZ"},
      {"PCH_Options", "TitleFG", "Red", "Red"},
      {"PCH_Options", "TitleBG", "Blue", "Blue"},
      {"PCH_Options", "BarBG", "Cyan", "Cyan"},
      {"PCH_Options", "BarHighlight", "Yellow", "Yellow"},
      {"PCH_Options", "BarShadow", "DarkGray", "DarkGray"},
      {"PCH_Options", "LabelFG", "Green", "Green"},
      {"PCH_Options", "InteriorBG", "Magenta", "Magenta"},
      {"PCH_Options", "CallerFG", "Brown", "Brown"},
      {"PCH_Options", "NewUserFG", "BrightCyan", "BrightCyan"},
      {"NU_Options", "NumNewUsers", "5", "5"},
      {"NU_Options", "BarBG", "Red", "Red"},
      {"NU_Options", "BarHighlight", "BrightYellow", "BrightYellow"},
      {"NU_Options", "BarShadow", "Black", "Black"},
      {"NU_Options", "WelcomeTextFG", "BrightGreen", "BrightGreen"},
      {"NU_Options", "EndTextFG", "BrightMagenta", "BrightMagenta"},
      {"NU_Options", "NewUserTextFG", "White", "White"},
      {"NU_Options", "NewUserTextBG", "Blue", "Blue"},
      {"Stats_Bulletin", "StatsFile", "STATS.BBS", "STATS.BBS"},
      {"Stats_Bulletin", "TitleText", "Our Board", "Our Board"},
      {"Stats_Bulletin", "FirstLine", "top", "top"},
      {"Stats_Bulletin", "LastLine", "bottom", "bottom"},
      {"Stats_Bulletin", "HtmlFile", "STATS.HTM", "STATS.HTM"},
      {"Stats_Options", "TitleFG", "Yellow", "Yellow"},
      {"Stats_Options", "TitleBG", "Brown", "Brown"},
      {"Stats_Options", "BarBG", "Green", "Green"},
      {"Stats_Options", "BarHighlight", "BrightGreen", "BrightGreen"},
      {"Stats_Options", "BarShadow", "Cyan", "Cyan"},
      {"Stats_Options", "LabelFG", "BrightWhite", "BrightWhite"},
      {"Stats_Options", "InteriorBG", "Blue", "Blue"},
      {"Stats_Options", "CallerFG", "Gray", "Gray"},
      {"Stats_Options", "NewUserFG", "Magenta", "Magenta"},
  };
  ExpectEverySettingHasACase(cases);
  std::string ini;
  // Starts empty, which equals no section name, so the first case writes its header.
  std::string_view section;
  for (const auto& c : cases) {
    if (c.section != section) {
      section = c.section;
      ini += IniText({"[" + std::string(section) + "]"});
    }
    ini += IniText({std::string(c.key) + "=" + c.value});
  }
  // Collects what ReadSettings hands to the probe, to show further down that the log file is the
  // one path it asks about, although the INI text names many other files.
  std::vector<std::string> probed;
  CountingSpinner spinner;
  Settings s = ReadSettings(StoreOf(ini), {}, kIniPath, spinner, [&](std::string_view path) {
    probed.emplace_back(path);
    return true;
  });
  for (const auto& c : cases) {
    EXPECT_EQ(FieldOf(s, c.section, c.key), c.want) << c.section << "." << c.key;
  }
  // One entry means one probe, and the leading blank shows that the value reaches the probe
  // untrimmed.
  EXPECT_EQ(probed, std::vector<std::string>{" C:\\LOG.TXT"});

  // The run loads only the lines its settings can reach; every key must still find its line,
  // past a crowd of lines no setting asks for.
  std::string crowded;
  // section still holds Stats_Options from the first loop. The first case is of PCH_Bulletin, so
  // it differs and the first header is written again; this relies on the first and last cases
  // being of different sections.
  for (const auto& c : cases) {
    // The noise key ends in the real key, as NoteLogFile does, so a lookup that matched just the
    // tail of a name would return "noise". For the first case of a section this line still falls
    // under the section before it.
    crowded += IniText({"Note" + std::string(c.key) + "=noise"});
    if (c.section != section) {
      section = c.section;
      crowded += IniText({"[" + std::string(section) + "]", "Unknown=1"});
    }
    // The key is written twice with different values. The wanted value is the first one, so the
    // test also holds the rule that the first line for a key wins, even when lines are filtered.
    crowded += IniText({std::string(c.key) + "=" + c.value, std::string(c.key) + "=later"});
  }
  MemorySource source(crowded);
  IniStore store;
  // The wanted sections and keys are set before LoadIniLines runs, so that the filter is in place
  // while the lines are being loaded.
  store.WantedSections = SettingsSections();
  store.WantedKeys = SettingsKeys();
  LoadIniLines(store, source);
  // Reads through the filtered store and must give the same fields as the unfiltered read above.
  // The spinner is used again, since its count plays no part in this test.
  Settings filtered = ReadSettings(store, {}, kIniPath, spinner, AnyLogExists);
  for (const auto& c : cases) {
    EXPECT_EQ(FieldOf(filtered, c.section, c.key), c.want) << "kept lines: " << c.key;
  }
}

using NumberGetter = std::int16_t (*)(const Settings&);
// These getters let a case name the number field it is about; being plain function pointers, they
// can sit in the static tables below.
constexpr NumberGetter kNumCallers = [](const Settings& s) { return s.NumCallers; };
constexpr NumberGetter kNumNewUsers = [](const Settings& s) { return s.NumNewUsers; };
constexpr NumberGetter kDaysToKeep = [](const Settings& s) { return s.DaysToKeep; };
constexpr NumberGetter kFormat = [](const Settings& s) { return s.Format; };

// Covers the three steps of NumberSetting: read the number, round it, then apply the row's limits.
// A half goes to the even neighbour, so 12.5 gives 12 but 13.5 gives 14. Empty or wordy text
// counts as 0, which the lower limit lifts to 1 for NumCallers. DaysToKeep has no upper limit
// below 32767, and Format has no limits at all, so -2 and 300 stay as written.
TEST(ReadSettingsTest, NumbersAreRoundedAndLimited) {
  static const struct {
    const char* section;  // "" stays in PCH_Bulletin: a second header of it would not be searched
    const char* line;
    NumberGetter get;
    int want;
  } cases[] = {
      {"[PCH_Options]", "NumCallers=250", kNumCallers, 100},
      {"[PCH_Options]", "NumCallers=100", kNumCallers, 100},
      {"[PCH_Options]", "NumCallers=101", kNumCallers, 100},
      {"[PCH_Options]", "NumCallers=0", kNumCallers, 1},
      {"[PCH_Options]", "NumCallers=-7", kNumCallers, 1},
      {"[PCH_Options]", "NumCallers=", kNumCallers, 1},
      {"[PCH_Options]", "NumCallers=abc", kNumCallers, 1},
      {"[PCH_Options]", "NumCallers=12.5", kNumCallers, 12},
      {"[PCH_Options]", "NumCallers=13.5", kNumCallers, 14},
      {"[PCH_Options]", "NumCallers=12.6", kNumCallers, 13},
      {"[PCH_Options]", "NumCallers= 12 callers", kNumCallers, 12},
      {"[NU_Options]", "NumNewUsers=250", kNumNewUsers, 100},
      {"[NU_Options]", "NumNewUsers=0", kNumNewUsers, 1},
      {"[NU_Options]", "NumNewUsers=", kNumNewUsers, 1},
      {"[NU_Options]", "NumNewUsers=3", kNumNewUsers, 3},
      {"[PCH_Options]", "DaysToKeep=0", kDaysToKeep, 1},
      {"[PCH_Options]", "DaysToKeep=-5", kDaysToKeep, 1},
      {"[PCH_Options]", "DaysToKeep=", kDaysToKeep, 1},
      {"[PCH_Options]", "DaysToKeep=400", kDaysToKeep, 400},
      {"[PCH_Options]", "DaysToKeep=32767", kDaysToKeep, 32767},
      {"", "Format=0", kFormat, 0},
      {"", "Format=-2", kFormat, -2},
      {"", "Format=", kFormat, 0},
      {"", "Format=300", kFormat, 300},
      {"", "Format=2.5", kFormat, 2},
      {"", "Format=&H3", kFormat, 3},
  };
  for (const auto& c : cases) {
    // The header, if the case has one, follows the two required keys, so it ends PCH_Bulletin and
    // the line under test falls into its own section.
    Settings s = Read(RequiredAnd({c.section, c.line}));
    EXPECT_EQ(c.get(s), c.want) << c.line;
  }
}

// Rounding to 16 bits comes before the row's limits, so NumCallers=40000 ends the run instead of
// being cut to 100. 32767.5 lies halfway, rounds to the even 32768 and is therefore too large as
// well. The sign of the value decides which bound the message names.
TEST(ReadSettingsTest, NumberBeyondSixteenBitsEndsTheRunWithOverflow) {
  static const struct {
    const char* section;  // as above
    const char* line;
    // The text that NumberSetting puts into its ScopedWhere: the key, then the bound that was
    // passed.
    const char* where;
  } cases[] = {
      {"[PCH_Options]", "NumCallers=40000", "reading setting NumCallers (the largest is 32767)"},
      {"[PCH_Options]", "DaysToKeep=40000", "reading setting DaysToKeep (the largest is 32767)"},
      {"[PCH_Options]", "DaysToKeep=32767.5", "reading setting DaysToKeep (the largest is 32767)"},
      {"", "Format=-32769", "reading setting Format (the smallest is -32768)"},
      {"[NU_Options]", "NumNewUsers=1E9", "reading setting NumNewUsers (the largest is 32767)"},
  };
  for (const auto& c : cases) {
    try {
      Read(RequiredAnd({c.section, c.line}));
      // Reached when Read returns normally, which means that a number too large or too small was
      // accepted.
      ADD_FAILURE() << c.line << ": no failure";
    } catch (const RunEnded& end) {
      // An overflow ends the run as a failure, unlike a missing setting or a missing log, which
      // end it with kErrorExit.
      EXPECT_EQ(end.status(), ExitStatus::kFailure) << c.line;
      EXPECT_EQ(end.message(), "Overflow") << c.line;
      EXPECT_EQ(end.where(), c.where) << c.line;
    }
    // The ScopedWhere in NumberSetting has to be undone while the exception unwinds. If its text
    // stayed behind, a later failure would be reported at the wrong place.
    EXPECT_EQ(CurrentWhere(), "") << c.line;
  }
}

// The letter may stand anywhere, so "Maybe" is yes, while "True", "1" and "-1" hold no Y and are
// no. Code that expects other spellings of yes to work would be mistaken.
TEST(IsYesTest, AnyYInAnyCaseIsYes) {
  static const struct {
    const char* value;
    bool want;
  } cases[] = {
      {"Yes", true},   {"y", true},  {"Maybe", true}, {" yES ", true}, {"No", false},
      {"True", false}, {"1", false}, {"", false},     {"-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsYes(c.value), c.want) << "'" << c.value << "'";
}

// Applies the rule of IsYes to two settings read from INI text, one of which,
// CreateNewUserBulletin, also decides whether another setting is required.
TEST(ReadSettingsTest, YesNoSettingsSwitchOnY) {
  static const struct {
    const char* value;
    bool want;
  } cases[] = {
      {"Yes", true},   {"y", true},  {"Maybe", true}, {"No", false},
      {"True", false}, {"1", false}, {"", false},     {" yes ", true},
  };
  for (const auto& c : cases) {
    std::string value = c.value;
    // NewUserBulletinFile is given because a yes for CreateNewUserBulletin makes it required;
    // without it the yes cases would end in an error exit before TrimLog could be checked.
    Settings s =
        Read(RequiredAnd({"[NU_Bulletin]", "CreateNewUserBulletin=" + value,
                          "NewUserBulletinFile=C:\\NU.BBS", "[PCH_Options]", "TrimLog=" + value}));
    EXPECT_EQ(s.TrimLog, c.want) << "'" << c.value << "'";
    EXPECT_EQ(s.CreateNewUserBulletin, c.want) << "'" << c.value << "'";
  }
}

// The first byte is taken as it stands, so " *" gives a blank and not the star. A key that is
// present but empty gives an empty symbol; the fallback byte comes in when the key is missing.
TEST(ReadSettingsTest, CheckMarkSymbolIsTheFirstCharacter) {
  static const struct {
    const char* name;
    const char* lines;
    const char* want;
  } cases[] = {
      {"two characters", "CheckMarkSymbol=*x", "*"},
      {"empty value", "CheckMarkSymbol=", ""},
      {"leading blank kept", "CheckMarkSymbol= *", " "},
      {"code page 437 byte",
       "CheckMarkSymbol=\x07"
       "ok",
       "\x07"},
      {"key missing", "Other=1", "\xFB"},
  };
  for (const auto& c : cases) {
    Settings s = Read(RequiredAnd({"[PCH_Options]", c.lines}));
    EXPECT_EQ(s.CheckMarkSymbol, c.want) << c.name;
  }
}

// Values are in lower case, n1 to n25, so that the wanted N1 to N25 also prove the upper-casing.
std::string AllSkipKeys() {
  std::string lines;
  for (int i = 1; i <= 25; ++i) {
    lines += IniText({"Skip" + std::to_string(i) + "=n" + std::to_string(i)});
  }
  return lines;
}

// The lookup counts show where reading stops. With no skip keys, Skip1 is looked up once and found
// empty: 52 + 1 = 53. With Skip3 missing, three keys are tried: 52 + 3 = 55. A full list ends with
// its keys and needs no empty lookup: 52 + 25 = 77. A new single-key setting raises these numbers
// by one.
TEST(ReadSettingsTest, SkipListStopsAtTheFirstEmptyValue) {
  std::vector<std::string> all;
  for (int i = 1; i <= 25; ++i) all.push_back("N" + std::to_string(i));
  const struct {
    const char* name;
    std::string lines;
    std::vector<std::string> want;
    int want_lookups;  // 52 others, plus each skip key read
  } cases[] = {
      {"no skip keys", "", {}, 53},
      {"Skip3 missing: Skip4 never looked up",
       IniText({"Skip1=john doe", "Skip2=Guest", "Skip4=SYSOP"}),
       {"JOHN DOE", "GUEST"},
       55},
      {"empty value stops", IniText({"Skip1=a", "Skip2=", "Skip3=c"}), {"A"}, 54},
      {"blanks kept, only upper-cased", IniText({"Skip1= sysop "}), {" SYSOP "}, 54},
      {"a blank is not empty", IniText({"Skip1= ", "Skip2=b"}), {" ", "B"}, 55},
      {"all 25", AllSkipKeys(), all, 77},
      {"Skip26 never read", AllSkipKeys() + IniText({"Skip26=x"}), all, 77},
  };
  for (const auto& c : cases) {
    CountingSpinner spinner;
    // The skip lines are appended right after the required keys with no header between, so they
    // belong to PCH_Bulletin.
    Settings s = Read(RequiredAnd({}) + c.lines, spinner);
    std::vector<std::string> want = c.want;
    // SkipList has a fixed length of 25 and its unused entries are empty texts, so the wanted list
    // is padded with empty strings to match.
    want.resize(25);
    EXPECT_EQ(std::vector<std::string>(s.SkipList.begin(), s.SkipList.end()), want) << c.name;
    // The list alone could not tell a key that was read and dropped from one that was not asked
    // for; the count can.
    EXPECT_EQ(spinner.spins, c.want_lookups) << c.name;
  }
}

TEST(ReadSettingsTest, RequiredSettingsEndTheRunInTheirOrder) {
  // The three messages are kept in named strings because the cases store c_str() pointers into
  // them, which must stay valid until the loop ends.
  const std::string sorry_log =
      "Sorry, you must specify 'LogFile' in the C:\\BBS\\KAVLOR.INI file ...";
  const std::string sorry_output =
      "Sorry, you must specify 'OutputFile' in the C:\\BBS\\KAVLOR.INI file ...";
  const std::string sorry_new_user =
      "Sorry, you must specify 'NewUserBulletinFile' in the C:\\BBS\\KAVLOR.INI file ...";
  // The cases fix the order of the checks: empty LogFile, log probe, empty OutputFile, then the
  // new-user file. The last is required when CreateNewUserBulletin was read as yes before it, so
  // the switch has to come earlier in the setting table than the file name.
  const struct {
    const char* name;
    std::string ini;
    bool log_exists;
    const char* want_exit;  // nullptr when the settings are complete
    // The line ends put before the message: 2 for a log that the probe rejects, 0 for a setting
    // that is missing.
    int want_leading;
    // Lookups up to and including the one that ends the run, so an empty LogFile gives 1 and an
    // empty OutputFile 2. For the new-user file it is 14 when the skip list stops at Skip1, and 15
    // when Skip1 has a value and Skip2 is tried too.
    int want_lookups;
    // Empty when LogFile itself is empty, because the required check comes before the probe.
    std::vector<std::string> want_probed;
  } cases[] = {
      {"LogFile missing",
       IniText({"[PCH_Bulletin]", "OutputFile=X"}),
       true,
       sorry_log.c_str(),
       0,
       1,
       {}},
      {"LogFile empty",
       IniText({"[PCH_Bulletin]", "LogFile=", "OutputFile=X"}),
       true,
       sorry_log.c_str(),
       0,
       1,
       {}},
      {"section missing",
       IniText({"[NU_Bulletin]", "LogFile=L"}),
       true,
       sorry_log.c_str(),
       0,
       1,
       {}},
      {"empty LogFile before missing log",
       IniText({"[PCH_Bulletin]", "LogFile="}),
       false,
       sorry_log.c_str(),
       0,
       1,
       {}},
      {"empty LogFile and OutputFile",
       IniText({"[PCH_Bulletin]", "LogFile=", "OutputFile="}),
       true,
       sorry_log.c_str(),
       0,
       1,
       {}},
      {"log missing",
       IniText({"[PCH_Bulletin]", "LogFile=C:\\LOG.TXT", "OutputFile=X"}),
       false,
       kDriveLogMissing,
       2,
       1,
       {"C:\\LOG.TXT"}},
      {"log missing, name as written",
       IniText({"[PCH_Bulletin]", "LogFile= c:\\log.txt "}),
       false,
       "Error: Log file \" c:\\log.txt \" does not exist.",
       2,
       1,
       {" c:\\log.txt "}},
      {"OutputFile missing",
       IniText({"[PCH_Bulletin]", "LogFile=L"}),
       true,
       sorry_output.c_str(),
       0,
       2,
       {"L"}},
      {"empty OutputFile reported before a missing new-user file",
       IniText({"[PCH_Bulletin]", "LogFile=L", "OutputFile=", "[NU_Bulletin]",
                "CreateNewUserBulletin=Yes"}),
       true,
       sorry_output.c_str(),
       0,
       2,
       {"L"}},
      {"new-user file missing",
       IniText({"[PCH_Bulletin]", "LogFile=L", "OutputFile=O", "Skip1=A", "[NU_Bulletin]",
                "CreateNewUserBulletin=Yes"}),
       true,
       sorry_new_user.c_str(),
       0,
       15,
       {"L"}},
      {"new-user file empty",
       IniText({"[PCH_Bulletin]", "LogFile=L", "OutputFile=O", "[NU_Bulletin]",
                "CreateNewUserBulletin=maybe", "NewUserBulletinFile="}),
       true,
       sorry_new_user.c_str(),
       0,
       14,
       {"L"}},
      {"new-user bulletin off needs no file",
       IniText({"[PCH_Bulletin]", "LogFile=L", "OutputFile=O", "[NU_Bulletin]",
                "CreateNewUserBulletin=No"}),
       true,
       nullptr,
       0,
       53,
       {"L"}},
  };
  for (const auto& c : cases) {
    CountingSpinner spinner;
    std::vector<std::string> probed;
    // Notes the path before answering, so that a rejected log is recorded as well.
    auto probe = [&](std::string_view path) {
      probed.emplace_back(path);
      return c.log_exists;
    };
    try {
      ReadSettings(StoreOf(c.ini), {}, kIniPath, spinner, probe);
      // Reached when the settings were complete; a case that wants an exit fails here.
      EXPECT_EQ(c.want_exit, nullptr) << c.name << ": no error exit";
    } catch (const RunEnded& end) {
      // ASSERT_NE leaves the test at once, because the message comparison below must not be given
      // a null pointer.
      ASSERT_NE(c.want_exit, nullptr) << c.name << ": " << end.message();
      EXPECT_EQ(end.status(), ExitStatus::kErrorExit) << c.name;
      EXPECT_EQ(end.message(), c.want_exit) << c.name;
      EXPECT_EQ(end.leading_line_ends(), c.want_leading) << c.name;
    }
    // Stands after the try block so that it holds for both outcomes, a finished read and an ended
    // run.
    EXPECT_EQ(spinner.spins, c.want_lookups) << c.name;
    EXPECT_EQ(probed, c.want_probed) << c.name;
  }
}

// Uses the overload without a probe, which builds its own from FileHasContent. An empty file is
// rejected just like a missing one, but gets a second line in the message, added after IsEmptyFile
// tells the two apart.
TEST(ReadSettingsTest, LogFileIsProbedOnDisk) {
  testing::TempDir dir;
  std::string full = dir.Write("LOG.TXT", "****\r\n");
  std::string empty = dir.Write("EMPTY.TXT", "");
  const struct {
    const char* name;
    std::string log;
    bool want_exit;
    std::string second_line;  // after the message's line, or ""
  } cases[] = {
      {"file with content", full, false, ""},
      {"empty file", empty, true,
       "\n" + empty +
           " is there, but empty: the BBS has written nothing to it since it was made or "
           "emptied."},
      {"no such file", dir.File("MISSING.TXT"), true, ""},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(IniText({"[PCH_Bulletin]", "LogFile=" + c.log, "OutputFile=O"}));
    CountingSpinner spinner;
    try {
      // The findings argument is left out too, so the call matches the overload that looks at the
      // disk.
      ReadSettings(store, {}, kIniPath, spinner);
      EXPECT_FALSE(c.want_exit) << c.name;
    } catch (const RunEnded& end) {
      EXPECT_TRUE(c.want_exit) << c.name;
      EXPECT_EQ(end.message(), "Error: Log file " + c.log + " does not exist." + c.second_line)
          << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor

namespace kavlor {
namespace {

// The texts of the findings that reading ini makes.
std::vector<std::string> FindingsOf(const std::string& ini) {
  // Passing &findings is what switches the findings on; the other arguments are those of Read, so
  // values are read in the same way.
  CountingSpinner spinner;
  Findings findings;
  ReadSettings(StoreOf(ini), {}, kIniPath, spinner, AnyLogExists, &findings);
  std::vector<std::string> texts;
  // Keeps the plain text of each finding, in the order ReadSettings added them, so that a test can
  // compare whole lists.
  for (const Finding& f : findings) texts.push_back(f.text);
  return texts;
}

// A finding is made when the value used differs from what was written. Rounding 12.5 to 12 does
// not count, nor does the case of a colour name. Format=4 is kept as 4 but lies outside its
// meaningful range, so the finding says what follows from it; Format=wide becomes 0, which is
// outside too, and gets one finding that tells both.
TEST(SettingFindingsTest, ValuesUsedOtherThanWrittenAreNamed) {
  static const struct {
    const char* name;
    std::string ini;
    std::vector<std::string> want;
  } cases[] = {
      {"every value as meant",
       RequiredAnd({"Format=2", "[PCH_Options]", "NumCallers=15", "TitleFG=yellow", "TrimLog=no",
                    "DaysToKeep=7"}),
       {}},
      {"misspelt colour",
       RequiredAnd({"[PCH_Options]", "TitleFG=Yelow"}),
       {"TitleFG=Yelow is no colour name (Yellow?); black is used."}},
      {"another spelling",
       RequiredAnd({"[NU_Options]", "BarShadow=Grey"}),
       {"BarShadow=Grey is no colour name (Gray?); black is used."}},
      {"no colour at all",
       RequiredAnd({"[PCH_Options]", "CallerFG=Purple"}),
       {"CallerFG=Purple is no colour name; black is used."}},
      {"blanks around a colour",
       RequiredAnd({"[PCH_Options]", "TitleFG= Yellow"}),
       {"TitleFG=\" Yellow\" has blanks around the colour name; black is used."}},
      {"empty colour",
       RequiredAnd({"[PCH_Options]", "TitleBG="}),
       {"TitleBG= is empty, no colour name; black is used."}},
      {"words for a number",
       RequiredAnd({"[PCH_Options]", "NumCallers=fifteen"}),
       {"NumCallers=fifteen is no number; 1 is used."}},
      {"empty number",
       RequiredAnd({"[PCH_Options]", "DaysToKeep="}),
       {"DaysToKeep= is empty; 1 is used."}},
      {"number above its limit",
       RequiredAnd({"[PCH_Options]", "NumCallers=500"}),
       {"NumCallers=500 is more than 100; 100 is used."}},
      {"number below its limit",
       RequiredAnd({"[NU_Options]", "NumNewUsers=-3"}),
       {"NumNewUsers=-3 is less than 1; 1 is used."}},
      {"number rounded, not limited", RequiredAnd({"[PCH_Options]", "NumCallers=12.5"}), {}},
      {"no such table layout",
       RequiredAnd({"Format=4"}),
       {"Format=4 is not from 1 to 3: the caller table is written with empty rows."}},
      {"no number for the layout",
       RequiredAnd({"Format=wide"}),
       {"Format=wide is no number, so 0 is used: the caller table is written with empty rows."}},
      {"file name with a blank first",
       IniText({"[PCH_Bulletin]", "LogFile=C:\\LOG.TXT", "OutputFile= C:\\PCH.BBS"}),
       {"OutputFile=\" C:\\PCH.BBS\" starts with a blank, which is part of the file name."}},
      {"file name with a blank last",
       IniText({"[PCH_Bulletin]", "LogFile=C:\\LOG.TXT ", "OutputFile=C:\\PCH.BBS"}),
       {"LogFile=\"C:\\LOG.TXT \" ends with a blank, which is part of the file name."}},
      {"yes/no without a Y",
       RequiredAnd({"[PCH_Options]", "TrimLog=True"}),
       {"TrimLog=True holds no Y, so it means No; write Yes or No."}},
      {"yes/no whose Y hides inside",
       RequiredAnd(
           {"[NU_Bulletin]", "CreateNewUserBulletin=No way", "NewUserBulletinFile=NEW.BBS"}),
       {"CreateNewUserBulletin=No way holds a Y, so it means Yes; write Yes or No."}},
      {"findings in table order",
       RequiredAnd({"[PCH_Options]", "TitleFG=Blu", "NumCallers=0"}),
       {"NumCallers=0 is less than 1; 1 is used.",
        "TitleFG=Blu is no colour name (Blue?); black is used."}},
  };
  // The whole list has to match, so a finding too many fails as well as one too few. Findings come
  // in the order of the setting table, not of the INI lines: NumCallers is reported before TitleFG
  // in the last case, although it is written after it.
  for (const auto& c : cases) EXPECT_EQ(FindingsOf(c.ini), c.want) << c.name;
}

// Every number setting of the table at each of its limits and one past it: the limit is used
// without a word at the limit, and used with a finding one past it.
TEST(SettingFindingsTest, EveryNumberAtItsLimitsAndOnePast) {
  struct Case {
    std::string name;
    // Points at a row of the setting table, which therefore has to stay in place until the second
    // loop is done.
    const SettingRow* row;
    int written;
    // What the field must hold: the limit itself when written lies past a hard limit, but the
    // written number when it lies past a meaningful one.
    int want;
    std::vector<std::string> findings;
  };
  std::vector<Case> cases;
  for (const SettingRow& row : SettingTable()) {
    if (row.kind != SettingKind::kNumber) continue;
    const std::string key(row.key);
    // Adds two cases for a hard limit, one at it and one past it. For NumCallers with its limit of
    // 100, writing 100 gives 100 and no finding; writing 101 gives 100 and "NumCallers=101 is more
    // than 100; 100 is used."
    auto limited = [&](std::string_view side, int limit, int past, std::string_view words) {
      const std::string n = std::to_string(past);
      const std::string l = std::to_string(limit);
      cases.push_back({key + " at its " + std::string(side), &row, limit, limit, {}});
      cases.push_back(
          {key + " one past its " + std::string(side),
           &row,
           past,
           limit,
           {key + "=" + n + " is " + std::string(words) + " " + l + "; " + l + " is used."}});
    };
    if (row.most) limited("most", *row.most, *row.most + 1, "more than");
    if (row.least) limited("least", *row.least, *row.least - 1, "less than");
    // Adds two cases for a meaningful limit, which is reported but not enforced. Format has the
    // range 1 to 3, so 3 passes quietly, while 4 stays 4 in the field and earns a finding that
    // ends with the row's otherwise text.
    auto meaningful = [&](std::string_view side, int limit, int past) {
      // A side without a limit is shown as the end of the 16-bit range, just as NumberFinding
      // words it.
      const std::string range = std::to_string(row.meaningful_least.value_or(-32768)) + " to " +
                                std::to_string(row.meaningful_most.value_or(32767));
      cases.push_back(
          {key + " at its " + std::string(side) + " meaningful", &row, limit, limit, {}});
      cases.push_back({key + " one past its " + std::string(side) + " meaningful",
                       &row,
                       past,
                       past,
                       {key + "=" + std::to_string(past) + " is not from " + range + ": " +
                        std::string(row.otherwise) + "."}});
    };
    if (row.meaningful_most) meaningful("most", *row.meaningful_most, *row.meaningful_most + 1);
    if (row.meaningful_least) meaningful("least", *row.meaningful_least, *row.meaningful_least - 1);
  }
  // Without this the test would pass with nothing checked if the table had no number row with a
  // limit.
  EXPECT_FALSE(cases.empty());
  for (const Case& c : cases) {
    // A second header of the first section would not be searched: its keys stay under it.
    std::string section =
        c.row->section == "PCH_Bulletin" ? "" : "[" + std::string(c.row->section) + "]";
    std::string ini =
        RequiredAnd({section, std::string(c.row->key) + "=" + std::to_string(c.written)});
    // The text is read twice, here without findings for the value and below with them for the
    // texts, so the value is checked on the path where findings is null.
    Settings s = Read(ini);
    // Reaches the field through the row's own member pointer, so this proves the conversion and
    // the limits. That the row points at the right field is shown by the tests that use kFields.
    EXPECT_EQ(s.*std::get<std::int16_t Settings::*>(c.row->field), c.want) << c.name;
    EXPECT_EQ(FindingsOf(ini), c.findings) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
