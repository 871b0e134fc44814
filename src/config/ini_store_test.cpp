/*
 * Feeds small INI texts to the loader and checks which lines stay in the store, then checks what
 * lookups answer from them. StoreOf yields a loaded store in one step, while tests that set
 * WantedSections or load twice call LoadIniLines on a MemorySource themselves, because the load
 * reads the wanted lists as it starts. The spinner tests count steps with a CountingSpinner, and
 * the LoadIniFile tests work in a temporary directory. Table-driven cases stream their name into
 * the expectation, so a failure tells which row broke.
 */
#include "config/ini_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/counting_spinner.h"
#include "doubles/ini_text.h"
#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {
namespace {

using testing::CountingSpinner;
using testing::IniText;
using testing::StoreOf;

using Lines = std::vector<std::string>;

// A line is dropped when it has no characters or its first one is ";", and nothing is trimmed
// before that test. So "   " and "  ; note" stay, while the empty line between the two ends of
// "\n\r" goes.
TEST(LoadIniLinesTest, KeepsEveryLineButEmptyLinesAndComments) {
  static const struct {
    const char* name;
    // A std::string rather than a C string, since the NUL case must carry its zero bytes: its
    // explicit length of 13 counts them and leaves out the closing LF. That literal is split
    // before the "1" because "\01" would be read as one octal escape.
    std::string bytes;
    Lines want;
  } cases[] = {
      {"empty file", "", {}},
      {"empty lines dropped", "\r\n[A]\r\n\r\n\r\nKey=1\r\n", {"[A]", "Key=1"}},
      {"comment in column 1 dropped", ";note\r\n[A]\r\n;Key=1\r\n", {"[A]"}},
      {"comment after a blank kept", "  ; note\r\n", {"  ; note"}},
      {"blanks-only line kept", "   \r\n", {"   "}},
      {"tabs and case kept", "\tKey = MiXed \t\r\n", {"\tKey = MiXed \t"}},
      {"last line without line end", "[A]\r\nKey=1", {"[A]", "Key=1"}},
      {"bare CR ends a line", "[A]\rKey=1\r", {"[A]", "Key=1"}},
      {"bare LF ends a line", "[A]\nKey=1\n", {"[A]", "Key=1"}},
      {"LF CR is two line ends", "[A]\n\rKey=1", {"[A]", "Key=1"}},
      {"line ends mixed", "[A]\r\nKey=1\nKey=2\rKey=3", {"[A]", "Key=1", "Key=2", "Key=3"}},
      {"NUL bytes dropped",
       std::string("[A]\r\nK\0ey=\0"
                   "1\0\n",
                   13),
       {"[A]", "Key=1"}},
      {"Ctrl-Z ends the file", "[A]\r\nKey=1\x1A\r\nKey2=2\r\n", {"[A]", "Key=1"}},
      {"Ctrl-Z after an LF ends it too", "[A]\nKey=1\n\x1AKey2=2\n", {"[A]", "Key=1"}},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.bytes);
    EXPECT_EQ(store.IniLines, c.want) << c.name;
    // Lookups stop at the smaller of IniLineCount and the size of IniLines, so a count that lags
    // behind the lines would hide the last ones.
    EXPECT_EQ(store.IniLineCount, c.want.size()) << c.name;
  }
}

// The character set is settled for the whole file before the first line is split. The bytes C3 A9
// become 82 in a valid UTF-8 file, but one stray 82 elsewhere makes the file kMixed and leaves C3
// A9 as two characters. The byte-order mark has to go because a header must start at the line's
// first character.
TEST(LoadIniLinesTest, UnicodeFilesBecomeCodePage437) {
  static const struct {
    const char* name;
    std::string bytes;
    Lines want;
    IniCharset charset;
  } cases[] = {
      {"UTF-8 texts converted",
       "[A]\nTitleText=Caf\xC3\xA9\nCheckMarkSymbol=\xE2\x88\x9A\n",
       {"[A]", "TitleText=Caf\x82", "CheckMarkSymbol=\xFB"},
       IniCharset::kUtf8},
      {"byte-order mark skipped, so the header is found",
       "\xEF\xBB\xBF[A]\r\nKey=1\r\n",
       {"[A]", "Key=1"},
       IniCharset::kUtf8},
      {"a character without a glyph is a ?",
       "[A]\nKey=\xE2\x98\x83\n",
       {"[A]", "Key=?"},
       IniCharset::kUtf8},
      {"code page 437 bytes kept",
       "[A]\r\nTitleText=Caf\x82\r\n",
       {"[A]", "TitleText=Caf\x82"},
       IniCharset::kCp437},
      {"UTF-8 with a stray byte read as code page 437",
       "[A]\nB=\xC3\xA9\x82\n",
       {"[A]", "B=\xC3\xA9\x82"},
       IniCharset::kMixed},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.bytes);
    EXPECT_EQ(store.IniLines, c.want) << c.name;
    EXPECT_EQ(store.Charset, c.charset) << c.name;
  }
}

// The header, 600 fillers and the key make 602 lines, with the key on the last one, so a cap on
// the number of lines would turn the answer into "default".
TEST(LoadIniLinesTest, KeepsLinesPastFiveHundred) {
  std::string bytes = "[A]\r\n";
  for (int i = 0; i < 600; ++i) bytes += "Filler" + std::to_string(i) + "=x\r\n";
  bytes += "Key=last\r\n";
  IniStore store = StoreOf(bytes);
  EXPECT_EQ(store.IniLineCount, 602u);
  EXPECT_EQ(IniValue(store, "A", "Key", "default"), "last");
}

// Keeping only the wanted sections must never change what a lookup in them answers.
TEST(LoadIniLinesTest, WantedSectionsAnswerAsTheWholeFileDoes) {
  // The text gathers lines that could fool the filter: a key before any header, a longer section
  // name, a repeated header in other case, a section with no lines and a wanted header at the very
  // end.
  const std::string bytes = IniText({
      "Key=before any header",
      "[Other]",
      "Key=other",
      "[PCH_Options] ; colours",
      "Skip10=TEN",
      "Skip1=ONE",
      "Key",
      "[PCH_Options2]",
      "Key=not this one",
      "[Empty]",
      "[pch_options]",
      "Key=second section of the same name",
      "[NU_Options]",
      "  Key=leading blank",
      "Key=a=b",
      "[Junk]",
      "Key=junk",
      "[Last]",
  });
  // "Missing" has no header in the text, so its pattern stays unseen and the filter goes on
  // looking to the end of the file.
  const std::vector<Text> wanted = {"PCH_Options", "NU_Options", "Empty", "Last", "Missing"};
  IniStore whole = StoreOf(bytes);
  MemorySource source(bytes);
  IniStore filtered;
  filtered.WantedSections = wanted;
  LoadIniLines(filtered, source);
  // Shows that the filter did run, as equal answers alone would also come from a store that kept
  // everything. It retains 11 of the 18 lines, two of them, "[PCH_Options2]" and "[Junk]", just to
  // mark where a wanted section ends.
  EXPECT_LT(filtered.IniLineCount, whole.IniLineCount);
  for (const Text& section : wanted) {
    // Keys match as prefixes, so "Skip1" and "Skip" both stop at "Skip10=TEN" and the order of
    // retained lines matters. "  Key" reaches the indented line that "Key" passes over, and
    // "Nothing" must fall back in both stores.
    for (std::string_view key : {"Key", "Skip1", "Skip10", "Skip", "  Key", "Nothing"}) {
      EXPECT_EQ(IniValue(filtered, section, key, "default"),
                IniValue(whole, section, key, "default"))
          << section << " / " << key;
    }
  }
}

// The third retained line is "[Section0]", which closes the wanted section. After it no header is
// left to find, so the filter refuses the other 19,999 lines at once.
TEST(LoadIniLinesTest, UnwantedSectionsCostNoMemory) {
  std::string bytes = IniText({"[PCH_Bulletin]", "LogFile=LOG.TXT"});
  for (int i = 0; i < 10000; ++i) bytes += "[Section" + std::to_string(i) + "]\r\nKey=value\r\n";
  MemorySource source(bytes);
  IniStore store;
  store.WantedSections = {"PCH_Bulletin"};
  LoadIniLines(store, source);
  EXPECT_EQ(store.IniLineCount, 3u);
  EXPECT_EQ(IniValue(store, "PCH_Bulletin", "LogFile", ""), "LOG.TXT");
}

// The second text is shorter than the first, so lines or a count left over from the first load
// would show.
TEST(LoadIniLinesTest, SecondLoadReplacesTheTable) {
  IniStore store = StoreOf(IniText({"[A]", "Old=1", "Other=2"}));
  MemorySource source(IniText({"[B]"}));
  LoadIniLines(store, source);
  EXPECT_EQ(store.IniLines, Lines{"[B]"});
  EXPECT_EQ(store.IniLineCount, 1u);
}

// The fallback is a word that no case holds as a value, which tells a missing key from an empty
// one: "Format=" answers "", not "DEFAULT". In the last case 84 and 8E are the small and capital
// form of one letter in code page 437, yet they must not match.
TEST(IniValueTest, FindsTheFirstMatchingKeyOfTheFirstMatchingSection) {
  static const struct {
    const char* name;
    std::string ini;
    const char* section;
    const char* key;
    const char* want;  // the fallback is always "DEFAULT"
  } cases[] = {
      {"section and key case-blind", IniText({"[pch_bulletin]", "logfile=C:\\LOG.TXT"}),
       "PCH_Bulletin", "LogFile", "C:\\LOG.TXT"},
      {"caller's case does not matter either", IniText({"[PCH_Options]", "TitleFG=Red"}),
       "pch_OPTIONS", "titlefg", "Red"},
      {"blanks around = kept", IniText({"[PCH_Bulletin]", "LogFile = C:\\LOG.TXT"}), "PCH_Bulletin",
       "LogFile", " C:\\LOG.TXT"},
      {"trailing blanks and case kept", IniText({"[A]", "Key=MiXed \t"}), "A", "Key", "MiXed \t"},
      {"key after a blank not found", IniText({"[A]", " Key=1"}), "A", "Key", "DEFAULT"},
      {"key after a tab not found", IniText({"[A]", "\tKey=1"}), "A", "Key", "DEFAULT"},
      {"header after a blank not found", IniText({" [A]", "Key=1"}), "A", "Key", "DEFAULT"},
      {"header after a blank does not end a section", IniText({"[A]", " [B]", "Key=1"}), "A", "Key",
       "1"},
      {"key is a prefix: Skip10 before Skip1", IniText({"[S]", "Skip10=SYSOP", "Skip1=GUEST"}), "S",
       "Skip1", "SYSOP"},
      {"Skip1 before Skip10 finds its own line", IniText({"[S]", "Skip1=GUEST", "Skip10=SYSOP"}),
       "S", "Skip10", "SYSOP"},
      {"nothing needs to follow the key", IniText({"[A]", "KeyAndMore: 5"}), "A", "Key",
       "KeyAndMore: 5"},
      {"text after the header ignored", IniText({"[PCH_Options] ; colours", "TitleFG=Red"}),
       "PCH_Options", "TitleFG", "Red"},
      {"longer section name is another section", IniText({"[PCH_Options2]", "TitleFG=Red"}),
       "PCH_Options", "TitleFG", "DEFAULT"},
      {"longer section name ends the section",
       IniText({"[PCH_Options]", "[PCH_Options2]", "TitleFG=Red"}), "PCH_Options", "TitleFG",
       "DEFAULT"},
      {"header cut short is no header", IniText({"[PCH_Opt", "TitleFG=Red"}), "PCH_Options",
       "TitleFG", "DEFAULT"},
      {"empty value is not the default", IniText({"[PCH_Bulletin]", "Format="}), "PCH_Bulletin",
       "Format", ""},
      {"missing key line gives the default", IniText({"[PCH_Bulletin]", "Other=1"}), "PCH_Bulletin",
       "Format", "DEFAULT"},
      {"key without = gives the whole line", IniText({"[PCH_Bulletin]", "TitleText"}),
       "PCH_Bulletin", "TitleText", "TitleText"},
      {"value after the first =", IniText({"[NU_Bulletin]", "EndText=a=b"}), "NU_Bulletin",
       "EndText", "a=b"},
      {"key only in a later section", IniText({"[A]", "Other=1", "[B]", "Key=2"}), "A", "Key",
       "DEFAULT"},
      {"key only before the first header", IniText({"Key=0", "[A]", "Other=1"}), "A", "Key",
       "DEFAULT"},
      {"second section of the same name not searched", IniText({"[A]", "Other=1", "[A]", "Key=2"}),
       "A", "Key", "DEFAULT"},
      {"first of two same sections wins", IniText({"[A]", "Key=1", "[a]", "Key=2"}), "A", "Key",
       "1"},
      {"first of two key lines wins", IniText({"[A]", "Key=1", "KEY=2"}), "A", "Key", "1"},
      {"comment in column 1 matches nothing", IniText({"[A]", ";Key=1"}), "A", ";Key", "DEFAULT"},
      {"indented comment is a retained line", IniText({"[A]", "  ; note"}), "A", "  ;", "  ; note"},
      {"header on the last line", IniText({"[B]", "Key=1", "[A]"}), "A", "Key", "DEFAULT"},
      {"section absent", IniText({"[B]", "Key=1"}), "A", "Key", "DEFAULT"},
      {"empty file", "", "A", "Key", "DEFAULT"},
      {"only a to z change case",
       IniText({"[A]",
                "\x84"
                "=1"}),
       "A", "\x8E", "DEFAULT"},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.ini);
    EXPECT_EQ(IniValue(store, c.section, c.key, "DEFAULT"), c.want) << c.name;
  }
}

// A lookup that falls back costs one spinner step just like one that succeeds, because IniLookup
// spins before it searches.
TEST(IniLookupTest, SpinsOncePerLookupAndAnswersFromTheStore) {
  IniStore store = StoreOf(IniText({"[A]", "Key=1"}));
  CountingSpinner spinner;
  static const struct {
    const char* name;
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"found", "A", "Key", "1"},
      {"not found", "A", "Other", "fallback"},
      {"section missing", "B", "Key", "fallback"},
  };
  int spins = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(IniLookup(store, c.section, c.key, "fallback", spinner), c.want) << c.name;
    // The expected count goes up by one per case and is never reset, so a missing or doubled step
    // fails at the case that caused it.
    EXPECT_EQ(spinner.spins, ++spins) << c.name;
  }
}

// No section name is special to a lookup: "[Initialize]" is searched like any other.
TEST(IniLookupTest, InitializeIsAnOrdinarySection) {
  IniStore store = StoreOf(IniText({"[Initialize]", "Key=1"}));
  CountingSpinner spinner;
  EXPECT_EQ(IniLookup(store, "Initialize", "Key", "fallback", spinner), "1");
  EXPECT_EQ(IniLookup(store, "Initialize", "Other", "fallback", spinner), "fallback");
  // Lookups take the store as const, so both lines must still stand after a hit and a miss.
  EXPECT_EQ(store.IniLines, (Lines{"[Initialize]", "Key=1"}));
  EXPECT_EQ(spinner.spins, 2);
}

// The store starts with an "[Old]" section to prove that it is replaced. The file's first line is
// a comment, so two of its three lines remain.
TEST(LoadIniFileTest, ReplacesTheLinesAndSpinsOnce) {
  testing::TempDir dir;
  std::string path = dir.Write("KAVLOR.INI", IniText({"; Kavlor", "[PCH_Bulletin]", "LogFile=X"}));
  IniStore store = StoreOf(IniText({"[Old]", "Key=1"}));
  CountingSpinner spinner;
  LoadIniFile(store, {}, path, spinner);
  // Checked before the lookup below adds its own step, so the 1 belongs to the load alone.
  EXPECT_EQ(spinner.spins, 1);
  EXPECT_EQ(store.IniLines, (Lines{"[PCH_Bulletin]", "LogFile=X"}));
  EXPECT_EQ(IniLookup(store, "PCH_Bulletin", "LogFile", "", spinner), "X");
  EXPECT_EQ(spinner.spins, 2);
}

// LoadIniFile spins before it opens the file, so the step is counted even though the missing file
// then ends the load with RunEnded. Opening first would leave the count at 0.
TEST(LoadIniFileTest, SpinsBeforeTheLoadFails) {
  testing::TempDir dir;
  IniStore store;
  CountingSpinner spinner;
  EXPECT_THROW(LoadIniFile(store, {}, dir.File("MISSING.INI"), spinner), RunEnded);
  EXPECT_EQ(spinner.spins, 1);
}

}  // namespace
}  // namespace kavlor
