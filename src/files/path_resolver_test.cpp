/*
 * Checks how a drive list becomes host directories and how a resolver then turns DOS-style paths
 * into host paths and message texts. The drives and pins travel in the PathResolver handed to each
 * call, so the same path must give different results under different resolvers. The lookups run on
 * a fake file system, which ScopedFileSystem puts in place before the first one.
 */
#include "files/path_resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_file_system.h"
#include "files/file_system.h"
#include "files/files.h"

namespace kavlor {
namespace {

using testing::FakeFileSystem;

// A path's drive letter finds its directory in either case, whichever case the list gave.
TEST(PathResolverTest, ALetterStandsForItsDirectoryInEitherCase) {
  // Both cases of a letter share one slot: 'd' and 'D' give index 3. 'e' has a slot without a
  // directory and ':' has index -1, yet both read as "".
  static const struct {
    char drive;
    const char* want;
  } cases[] = {
      {'c', "/lower"}, {'C', "/lower"}, {'d', "/upper"}, {'D', "/upper"}, {'e', ""}, {':', ""},
  };
  std::vector<std::string> bad;
  PathResolver paths{ParseDriveList("c=/lower;D=/upper", &bad), {}};
  EXPECT_TRUE(bad.empty());
  for (const auto& c : cases) EXPECT_EQ(DriveRoot(paths, c.drive), c.want) << c.drive;
}

// Two boards looked at in one process, and a third resolver made after them: each path goes
// through its own resolver's drives and pins, never through those of one used before.
TEST(PathResolverTest, EachResolverKeepsItsOwnDrivesAndPins) {
  FakeFileSystem fs;
  fs.AddDirectory("/ONE");
  fs.AddDirectory("/TWO");
  fs.AddFile("/ONE/LOG.TXT", "first board");
  fs.AddFile("/TWO/LOG.TXT", "second board");
  ScopedFileSystem scope(fs);
  PathResolver one{ParseDriveList("C=/ONE"), {}};
  // No file of this spelling is added, so "/ONE/kav.ini" can come only from the pin.
  one.pinned["KAV.INI"] = "/ONE/kav.ini";
  PathResolver two{ParseDriveList("c=/TWO"), {}};
  PathResolver later;
#ifdef _WIN32
  // Windows knows C: itself, so the letter stays in the host path and ShownPath adds nothing to
  // the path.
  const std::string unmapped_host = "C:/LOG.TXT";
  const std::string unmapped_shown = "C:\\LOG.TXT";
#else
  // Here the letter is dropped and the path starts at "/"; LOG.TXT is missing there and keeps its
  // spelling.
  const std::string unmapped_host = "/LOG.TXT";
  const std::string unmapped_shown = "C:\\LOG.TXT (/LOG.TXT; no [Drives] entry for C:)";
#endif
  const struct {
    const char* name;
    const PathResolver& paths;
    const char* path;
    std::string host;
    std::string shown;
  } cases[] = {
      {"first board's drive", one, "C:\\LOG.TXT", "/ONE/LOG.TXT", "C:\\LOG.TXT (/ONE/LOG.TXT)"},
      {"second board's drive", two, "C:\\LOG.TXT", "/TWO/LOG.TXT", "C:\\LOG.TXT (/TWO/LOG.TXT)"},
      {"first board's pinned spelling", one, "KAV.INI", "/ONE/kav.ini", "KAV.INI"},
      {"no pin on the second board", two, "KAV.INI", "KAV.INI", "KAV.INI"},
      {"no drive on a later resolver", later, "C:\\LOG.TXT", unmapped_host, unmapped_shown},
      {"no pin on a later resolver", later, "KAV.INI", "KAV.INI", "KAV.INI"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.paths, c.path, PathUse::kOpen, "opening"), c.host) << c.name;
    EXPECT_EQ(ResolveQuietly(c.paths, c.path), c.host) << c.name;
    EXPECT_EQ(ShownPath(c.paths, c.path), c.shown) << c.name;
  }
  // The buffer is longer than either text, and the cut to Read's count leaves just the bytes of
  // the file.
  auto bytes = [](InputFile file) {
    std::string read(64, '\0');
    read.resize(file.Read(read.data(), read.size()));
    return read;
  };
  EXPECT_EQ(bytes(InputFile::Open(one, "C:\\LOG.TXT")), "first board");
  EXPECT_EQ(bytes(InputFile::Open(two, "C:\\LOG.TXT")), "second board");
}

}  // namespace
}  // namespace kavlor
