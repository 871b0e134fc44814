/*
 * Checks, on strings alone, the three steps between a DOS path and a host file: judging the path's
 * characters, taking it apart and joining it again, and choosing the directory entry that a name
 * stands for. Each test walks a table and prints the row's name when an expectation fails, so a
 * new case needs just a new row. No directory is read: the entries to choose from are listed in
 * the rows themselves.
 */
#include "files/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/failure.h"

namespace kavlor {
namespace {

// The rows around a colon show where one may stand: second, after a letter, or in the drive of a
// verbatim root. "C:" passes, while "CC:X", "1:X" and the second colon of "C:\A:B" fail. A "?" is
// likewise accepted as part of the verbatim root but judged as a wildcard after it.
TEST(PathFaultTest, ValidNamesAndTheirFaults) {
  static const struct {
    const char* name;
    std::string_view path;
    // The underscore is needed because delete is a C++ keyword.
    std::string_view open, delete_;  // the fault for opening (probe and rename alike), deleting
  } cases[] = {
      {"plain", "LOG.TXT", "", ""},
      {"drive and backslashes", "C:\\BBS\\LOG.TXT", "", ""},
      {"drive relative", "c:LOG.TXT", "", ""},
      {"drive alone", "C:", "", ""},
      {"blank inside", "A.INI B", "", ""},
      {"code page bytes", "\x82t\xe9.TXT", "", ""},
      {"DEL byte", "A\x7f", "", ""},
      {"dots", "..\\KAV.INI", "", ""},
      {"empty", "", msg::kBadFileNameOrNumber, msg::kBadFileNameOrNumber},
      {"control byte", "A\x01.TXT", msg::kBadFileName, msg::kBadFileName},
      {"byte 0x1F", "A\x1f", msg::kBadFileName, msg::kBadFileName},
      {"TAB", "A\tB", msg::kBadFileName, msg::kBadFileName},
      {"double quote", "A\"B", msg::kBadFileName, msg::kBadFileName},
      {"vertical bar", "A|B", msg::kBadFileName, msg::kBadFileName},
      {"plus", "A+B", msg::kBadFileName, msg::kBadFileName},
      {"comma", "A,B", msg::kBadFileName, msg::kBadFileName},
      {"semicolon", "A;B", msg::kBadFileName, msg::kBadFileName},
      {"less than", "A<B", msg::kBadFileName, msg::kBadFileName},
      {"equals", "A=B", msg::kBadFileName, msg::kBadFileName},
      {"greater than", "A>B", msg::kBadFileName, msg::kBadFileName},
      {"opening bracket", "A[B", msg::kBadFileName, msg::kBadFileName},
      {"closing bracket", "A]B", msg::kBadFileName, msg::kBadFileName},
      {"colon later on", "C:\\A:B", msg::kBadFileName, msg::kBadFileName},
      {"colon after two letters", "CC:X", msg::kBadFileName, msg::kBadFileName},
      {"colon after a digit", "1:X", msg::kBadFileName, msg::kBadFileName},
      {"colon first", ":X", msg::kBadFileName, msg::kBadFileName},
      {"star", "*.TXT", msg::kBadFileName, ""},
      {"question mark", "LOG?.TXT", msg::kBadFileName, ""},
      {"network share", "\\\\BBSSERVER\\BBS\\KAVLOR.INI", "", ""},
      {"verbatim drive", "\\\\?\\C:\\BBS\\KAVLOR.INI", "", ""},
      {"verbatim network share", "\\\\?\\UNC\\srv\\bbs\\X", "", ""},
      {"colon after a verbatim drive", "\\\\?\\C:\\A:B", msg::kBadFileName, msg::kBadFileName},
      {"question mark after a verbatim root", "\\\\?\\C:\\A?", msg::kBadFileName, ""},
      {"question mark in a share's place", "\\\\srv\\?\\X", msg::kBadFileName, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathFault(c.path, PathUse::kOpen), c.open) << c.name;
    EXPECT_EQ(PathFault(c.path, PathUse::kProbe), c.open) << c.name;
    EXPECT_EQ(PathFault(c.path, PathUse::kRename), c.open) << c.name;
    // Deleting has its own column because wildcards are valid there: "*.TXT" earns no fault for a
    // delete but a bad file name for the other three uses.
    EXPECT_EQ(PathFault(c.path, PathUse::kDelete), c.delete_) << c.name;
  }
}

// A root needs both a server and a share. So "\\srv\bbs" keeps its double slash and gains a
// closing one, while "\\srv\" falls back to an ordinary absolute path, "/srv/". The same rule
// makes "\\a\\b" come out as "/a/b", since an empty name follows the server.
TEST(DosPathTest, HostSpelling) {
  static const struct {
    const char* name;
    std::string_view path, want;
  } cases[] = {
      {"drive and root dropped to the root", "C:\\BBS\\X", "/BBS/X"},
      {"drive relative", "C:X.TXT", "X.TXT"},
      {"mixed separators", "a/b\\c", "a/b/c"},
      {"doubled separators", "\\\\a\\\\b", "/a/b"},
      {"trailing separator names a directory", "dir\\", "dir/"},
      {"drive alone", "C:", "."},
      {"root alone", "\\", "/"},
      {"parent", "..\\KAV.INI", "../KAV.INI"},
      {"current", ".\\x", "./x"},
      {"blanks kept", " A B ", " A B "},
      {"network share", "\\\\BBSSERVER\\BBS\\KAVLOR.INI", "//BBSSERVER/BBS/KAVLOR.INI"},
      {"network share with slashes", "//srv/bbs/x", "//srv/bbs/x"},
      {"network share alone", "\\\\srv\\bbs", "//srv/bbs/"},
      {"server without share is no root", "\\\\srv\\", "/srv/"},
      {"verbatim drive", "\\\\?\\C:\\BBS\\KAVLOR.INI", "//?/C:/BBS/KAVLOR.INI"},
      {"verbatim network share", "\\\\?\\UNC\\srv\\bbs\\X", "//?/UNC/srv/bbs/X"},
      {"verbatim volume", "\\\\?\\Volume{1}\\X", "//?/Volume{1}/X"},
  };
  // Splitting and joining are tested as a pair, so a failure here may lie in either function.
  for (const auto& c : cases) EXPECT_EQ(JoinHostPath(SplitDosPath(c.path)), c.want) << c.name;
}

// Upper-case letters sort before lower-case ones in bytes, so "LOG.txt" picks "Log.txt" although
// "log.txt" is listed first. "[" and "{" lie 32 apart, just as "A" and "a" do, so folding by
// flipping that bit without checking for a letter would wrongly match "A[" with "a{".
TEST(DosPathTest, DirectoryEntryChoice) {
  static const struct {
    const char* name;
    std::string_view wanted;
    // Deliberately not sorted in some rows, so that taking the first match as listed would fail.
    std::vector<std::string> entries;
    std::string want;
  } cases[] = {
      {"exact spelling preferred", "Log.txt", {"LOG.TXT", "log.txt", "Log.txt"}, "Log.txt"},
      {"first case-blind match in byte order",
       "LOG.txt",
       {"log.txt", "Log.txt", "lOG.TXT"},
       "Log.txt"},
      {"only match", "KAVLOR.INI", {"other", "kavlor.ini"}, "kavlor.ini"},
      {"no match", "A.TXT", {"B.TXT", "A.TX"}, ""},
      {"code page letters are not folded", "\x90.TXT", {"\x82.TXT"}, ""},
      {"letters only fold with letters", "A[", {"a{"}, ""},
      {"empty directory", "X", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PickDirectoryEntry(c.wanted, c.entries), c.want) << c.name;
}

}  // namespace
}  // namespace kavlor
