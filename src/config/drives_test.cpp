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
      {"blanks around the =", IniText({"[Drives]", "C = /home/sysop/dos"}), "", 'C',
       "/home/sysop/dos"},
      {"a colon after the letter", IniText({"[Drives]", "C:=/home/sysop/dos"}), "", 'C',
       "/home/sysop/dos"},
      {"the home directory", IniText({"[Drives]", "C=~/dos"}), "", 'C', "/home/sysop/dos"},
      {"a ~ inside the path stays", IniText({"[Drives]", "C=/srv/~/dos"}), "", 'C', "/srv/~/dos"},
      {"the first line of a letter wins", IniText({"[Drives]", "C=/first", "c:=/second"}), "", 'C',
       "/first"},
      {"a comment after the path is no path", IniText({"[Drives]", "C=/x ; comment"}), "C=/env",
       'C', "/env"},
      {"a mount line is not read", IniText({"[Drives]", "mount C /x"}), "", 'C', ""},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.ini);
    DriveRoots roots = ReadDrives(store, c.environment, "/home/sysop");
    EXPECT_EQ(roots[static_cast<std::size_t>(c.drive - 'A')], c.want) << c.name;
  }
}

TEST(DrivesTest, EntriesThatCannotBeUsedAreFindings) {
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
      {"a comment after the directory", IniText({"[Drives]", "C=/dos ;x"}), "",
       "C=/dos ;x in [Drives] is not read: a comment cannot follow the directory; put it on a "
       "line of its own that starts with \";\"."},
      {"the emulator's mount line", IniText({"[Drives]", "mount c ~/dos"}), "",
       "mount c ~/dos in [Drives] is the emulator's mount line; write it as C=~/dos."},
      {"a name longer than a letter", IniText({"[Drives]", "Cdrom=/mnt/cd"}), "",
       "Cdrom=/mnt/cd in [Drives] is not read: a line of [Drives] is a drive letter, \"=\" and a "
       "directory (C=/home/sysop/dos)."},
      {"a line without =", IniText({"[Drives]", "C /mnt/cd"}), "",
       "C /mnt/cd in [Drives] is not read: a line of [Drives] is a drive letter, \"=\" and a "
       "directory (C=/home/sysop/dos)."},
      // "." is a directory wherever the test runs, and short enough to be shown whole.
      {"a letter twice", IniText({"[Drives]", "C=.", "C=."}), "",
       "C=. in [Drives] is not read: drive C: stands in an earlier line."},
      {"a home directory that is not known", IniText({"[Drives]", "C=~/dos"}), "",
       "C=~/dos in [Drives] is not read: \"~\" stands for the home directory, and HOME is not "
       "set."},
  };
  for (const auto& c : cases) {
    IniStore store = StoreOf(c.ini);
    Findings findings;
    std::string_view home = c.ini.find("~/dos") != std::string::npos ? "" : "/home/sysop";
    ReadDrives(store, c.environment, home, &findings);
    ASSERT_EQ(findings.size(), c.want.empty() ? 0u : 1u) << c.name;
    if (!c.want.empty()) {
      EXPECT_EQ(findings[0].text, c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace kavlor
