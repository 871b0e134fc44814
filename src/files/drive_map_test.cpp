#include "files/drive_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavlor {
namespace {

// A path's drive letter finds its directory in either case, whichever case the list gave.
TEST(DriveMapTest, ALetterStandsForItsDirectoryInEitherCase) {
  static const struct {
    char drive;
    const char* want;
  } cases[] = {
      {'c', "/lower"}, {'C', "/lower"}, {'d', "/upper"}, {'D', "/upper"}, {'e', ""}, {':', ""},
  };
  std::vector<std::string> bad;
  SetDriveRoots(ParseDriveList("c=/lower;D=/upper", &bad));
  EXPECT_TRUE(bad.empty());
  for (const auto& c : cases) EXPECT_EQ(DriveRoot(c.drive), c.want) << c.drive;
  SetDriveRoots({});
}

}  // namespace
}  // namespace kavlor
