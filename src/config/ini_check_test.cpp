/*
 * Loads short INI texts and compares the wording of the findings they give. For the line checks,
 * FindingsOf sends the bytes through a source and the loader into a store while a check watches
 * the lines pass, and takes its findings at the end. The finding about mixed charsets comes
 * another way: CharsetFinding asks the loaded store and needs no check.
 */
#include "config/ini_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/ini_text.h"

namespace kavlor {
namespace {

using testing::IniText;
using testing::StoreOf;

// The texts of the findings that loading these lines with the check makes.
std::vector<std::string> FindingsOf(const std::string& bytes) {
  MemorySource source(bytes);
  IniStore store;
  IniCheck check;
  // The check learns of lines only while they load, so its findings are taken after this call. A
  // new store and check for each text keep the sections seen and keys answered in one case out of
  // the next.
  LoadIniLines(store, source, &check);
  std::vector<std::string> texts;
  for (const Finding& f : check.TakeFindings()) texts.push_back(f.text);
  return texts;
}

// The order of lines decides some cases. With Skip1 before Skip10, Skip1 is already answered when
// Skip10=Y comes, so nothing is said; with Skip10 first, that line begins with SKIP1 too and takes
// its lookup. The later Skip1=GUEST then adds no finding, being an exact key. After a repeated
// header no section is current, so Nonsense=1 under it gets no finding of its own.
TEST(IniCheckTest, NamesLinesThatNoLookupReadsAsMeant) {
  static const struct {
    const char* name;
    std::string ini;
    std::vector<std::string> want;
  } cases[] = {
      {"settings as meant",
       IniText({"[PCH_Bulletin]", "LogFile=A.LOG", "Skip1=X", "Skip10=Y", "OutputFile =B.BBS",
                "[PCH_Options]", "numcallers=15"}),
       {}},
      {"misspelt key",
       IniText({"[PCH_Options]", "NumCaller=15"}),
       {"NumCaller=15 in [PCH_Options] is no setting (NumCallers?); it is not read."}},
      {"letters swapped",
       IniText({"[PCH_Bulletin]", "TitelText=Welcome"}),
       {"TitelText=Welcome in [PCH_Bulletin] is no setting (TitleText?); it is not read."}},
      {"misspelt key of another section",
       IniText({"[PCH_Options]", "NumNewUser=5"}),
       {"NumNewUser=5 in [PCH_Options] is no setting (NumNewUsers in [NU_Options]?); it is not "
        "read."}},
      {"nothing like a key",
       IniText({"[NU_Options]", "Sound=Loud"}),
       {"Sound=Loud in [NU_Options] is no setting; it is not read."}},
      {"key of another section",
       IniText({"[PCH_Bulletin]", "NumCallers=15"}),
       {"NumCallers=15 in [PCH_Bulletin] is not read there; it belongs in [PCH_Options]."}},
      {"blank before the key",
       IniText({"[PCH_Options]", " NumCallers=15"}),
       {"\" NumCallers=15\" in [PCH_Options] starts with a blank, so it is not read; a key starts "
        "in column 1."}},
      {"longer key first",
       IniText({"[PCH_Bulletin]", "Skip10=SYSOP", "Skip1=GUEST"}),
       {"Skip10=SYSOP in [PCH_Bulletin] also answers Skip1 (a key only has to begin a line); put "
        "Skip1= first."}},
      {"longer name that is no key",
       IniText({"[PCH_Options]", "NumCallersMax=5"}),
       {"NumCallersMax=5 in [PCH_Options] is no setting, but NumCallers reads it (a key only has "
        "to begin a line)."}},
      {"no equals sign",
       IniText({"[PCH_Options]", "NumCallers 15"}),
       {"NumCallers 15 in [PCH_Options] has no \"=\", so NumCallers reads the whole line."}},
      {"section a second time",
       IniText({"[PCH_Options]", "NumCallers=15", "[pch_options]", "Nonsense=1"}),
       {"[PCH_Options] stands twice; only the first is read, not the lines under this one."}},
      {"a character that code page 437 lacks",
       "[PCH_Bulletin]\nTitleText=Snow \xE2\x98\x83 and \xF0\x9F\x98\x80\n",
       {"TitleText in [PCH_Bulletin] holds U+2603 and U+1F600, which code page 437 lacks; \"?\" "
        "is used."}},
      {"glyphs of control bytes",
       "[PCH_Bulletin]\nTitleText=\xE2\x86\x90\xE2\x80\xA2\n",
       {"TitleText in [PCH_Bulletin] holds U+2190 and U+2022, whose code page 437 bytes are "
        "control bytes; \"?\" is used."}},
      {"a glyph of a control byte beside a character code page 437 lacks",
       "[PCH_Options]\nCheckMarkSymbol=\xE2\x99\x80\xE2\x98\x83\n",
       {"CheckMarkSymbol in [PCH_Options] holds U+2640 and U+2603, which code page 437 lacks or "
        "has only as control bytes; \"?\" is used."}},
      {"other sections and lines before any header are not checked",
       IniText({"Stray=1", "[Other]", "NumCaller=15", "[PCH_Options]", "NumCallers=15"}),
       {}},
      {"comments are not checked", IniText({"[PCH_Options]", ";NumCaller=15"}), {}},
  };
  // Whole lists are compared, so a finding too many or one out of order fails a case just as a
  // wrong text does.
  for (const auto& c : cases) EXPECT_EQ(FindingsOf(c.ini), c.want) << c.name;
}

TEST(IniCheckTest, AFileOfJunkGivesAScreenfulAndACount) {
  std::string ini = IniText({"[PCH_Options]"});
  // The number gives each line a name of its own, and none of them is a key, so each line makes
  // one finding.
  for (int i = 0; i < 1000; ++i) ini += IniText({"Junk" + std::to_string(i) + "=1"});
  std::vector<std::string> findings = FindingsOf(ini);
  // The first 20 findings are listed and the other 1000 - 20 = 980 only counted; the line that
  // tells the count is the 21st.
  ASSERT_EQ(findings.size(), 21u);
  EXPECT_EQ(findings.back(),
            "980 more lines of the INI file have such findings; they are not listed.");
}

TEST(CharsetFindingTest, OnlyForAFileOfBothCharsets) {
  static const struct {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"UTF-8", "[PCH_Bulletin]\nTitleText=Caf\xC3\xA9\n", ""},
      {"code page 437", "[PCH_Options]\r\nCheckMarkSymbol=\xFB\r\n", ""},
      {"both", "[PCH_Options]\r\nCheckMarkSymbol=\xFB\r\n[PCH_Bulletin]\nTitleText=Caf\xC3\xA9\n",
       "KAVLOR.INI mixes UTF-8 characters with bytes that are no UTF-8, so it is read as code page "
       "437; save it all in one of the two."},
  };
  for (const auto& c : cases) {
    // The path is only put into the text, so no file of that name has to exist.
    std::optional<Finding> finding = CharsetFinding(StoreOf(c.bytes), "KAVLOR.INI");
    EXPECT_EQ(finding ? finding->text : "", c.want) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
