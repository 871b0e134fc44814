/*
 * Runs the program on a copy of each golden folder and compares what it leaves with the files
 * stored under that folder's expected/. The folder names are gathered when the suite is
 * instantiated, and each becomes one test case. A case works in its own temporary directory, so
 * the golden inputs stay unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// Each folder of tests/golden holds KAVLOR.INI, the files it names, and expected/ with the
// exact bytes of every file the run must leave behind.
std::vector<std::string> GoldenCases() {
  std::vector<std::string> names;
  std::filesystem::path root = SourceDir() / "tests" / "golden";
  if (!std::filesystem::exists(root)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so sorting keeps the cases in the same order
  // everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenTest, WritesExpectedFilesByteForByte) {
  std::filesystem::path source = SourceDir() / "tests" / "golden" / GetParam();
  TempDir dir;
  std::filesystem::path board = dir.path() / "board";
  std::filesystem::create_directories(board);
  for (const auto& entry : std::filesystem::directory_iterator(source)) {
    // Leaving expected/ out keeps the wanted results away from the run.
    if (entry.path().filename() != "expected") {
      std::filesystem::copy(entry.path(), board / entry.path().filename(),
                            std::filesystem::copy_options::recursive);
    }
  }
  ProcessResult result = RunProcess(KavlorBinary(), {"KAVLOR.INI"}, board);
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // The names come from expected/, so other files in the board are not compared.
  for (const auto& entry : std::filesystem::directory_iterator(source / "expected")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(ReadFileBytes(board / name), ReadFileBytes(entry.path())) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(GoldenCases()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           // gtest wants unique names without punctuation: "long-log" becomes
                           // "long_log", so folders must differ by more than punctuation.
                           std::string name = param_info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenTest);

}  // namespace
}  // namespace kavlor::testing
