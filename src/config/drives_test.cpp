/*
 * Runs ReadDrives over rows of INI text and environment list, and compares what comes out with
 * what each row wants. StoreOf turns a row's text into the store that is passed on. One test reads
 * back a single letter's root, to settle which of the two sources wins; the other collects
 * findings and holds them to their exact wording.
 */
#include "config/drives.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/ini_text.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using testing::IniText;
using testing::StoreOf;

TEST(DrivesTest, IniEntriesWinOverTheEnvironment) {
  static const struct {
    const char* name;
    std::string ini;
    std::string environment;
    char drive;
    std::string want;
  } cases[] = {
      {"none anywhere", "", "", 'C', ""},
      {"from the INI", IniText({"[Drives]", "C=/home/sysop/dos"}), "", 'C', "/home/sysop/dos"},
      {"from the environment", "", "C=/srv/dos;D=/mnt/cdrom", 'D', "/mnt/cdrom"},
      {"a lower-case letter in the environment", "", "c=/srv/dos", 'C', "/srv/dos"},
      {"a lower-case letter in the INI", IniText({"[Drives]", "d=/ini"}), "", 'D', "/ini"},
      {"the INI wins", IniText({"[Drives]", "c=/ini"}), "C=/env", 'C', "/ini"},
      {"an empty INI entry wins too", IniText({"[Drives]", "C="}), "C=/env", 'C', ""},
      {"other letters keep the environment's", IniText({"[Drives]", "C=/ini"}), "D=/env", 'D',
       "/env"},
      {"a key must be the letter alone", IniText({"[Drives]", "CD=/x"}), "", 'C', ""},
      {"other sections are not read", IniText({"[PCH_Options]", "C=/x"}), "", 'C', ""},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.ini);
    DriveRoots roots = ReadDrives(store, c.environment);
    // The roots stand in letter order from A, so D is read at 'D' - 'A' = 3. A row's letter must
    // be upper-case: 'd' would give 35.
    EXPECT_EQ(roots[static_cast<std::size_t>(c.drive - 'A')], c.want) << c.name;
  }
}

TEST(DrivesTest, EntriesThatCannotBeUsedAreFindings) {
  // Made before the table, because the first row writes its path into the INI text.
  testing::TempDir dir;
  static const struct {
    const char* name;
    std::string ini;
    std::string environment;
    std::string want;  // the one finding, or ""
  } cases[] = {
      {"a directory that is there", IniText({"[Drives]", "C=" + dir.path().string()}), "", ""},
      {"a directory that is not there", IniText({"[Drives]", "C=NO-SUCH-DIRECTORY"}), "",
       "drive C: stands for NO-SUCH-DIRECTORY, which is no directory; paths on C: are not "
       "found."},
      {"an environment entry without =", "", "C/home",
       "KAVLOR_DRIVES entry C/home is no drive "
       "letter, \"=\" and a directory (C=/home/sysop/dos); it is not used."},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.ini);
    Findings findings;
    ReadDrives(store, c.environment, &findings);
    // Stops the test when the count is off, since findings[0] is read next and must exist. An
    // empty want asks for no finding at all.
    ASSERT_EQ(findings.size(), c.want.empty() ? 0u : 1u) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(findings[0].text, c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor
