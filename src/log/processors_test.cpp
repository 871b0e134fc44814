/*
 * Checks the quota and cgroup parsers on literal texts, and UsableProcessors on the running
 * process. The first two tests put tables of cases through functions that depend on their
 * arguments alone, and print a case's name when it fails. The last test narrows the affinity, asks
 * for the count and puts the old affinity back, so it is built only where sched.h exists.
 */
#include "log/processors.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sched.h>
#endif

namespace kavlor {
namespace {

// The cases cover rounding down, the floor of one, a period other than 100000 (400000 / 50000 is
// 8), and texts with and without a line end.
TEST(ProcessorsTest, QuotaTextsGiveTheProcessorsTheyKeepBusy) {
  static const struct {
    const char* name;
    const char* cpu_max;
    std::optional<unsigned> want;
  } cases[] = {
      {"no quota", "max 100000\n", std::nullopt},
      {"one processor", "100000 100000\n", 1u},
      {"half a processor is still one", "50000 100000\n", 1u},
      {"one and a half is one", "150000 100000\n", 1u},
      {"two", "200000 100000", 2u},
      {"another period", "400000 50000\n", 8u},
      {"no period", "100000\n", std::nullopt},
      {"not a number", "lots 100000\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CpuMaxProcessors(c.cpu_max), c.want) << c.name;

  // A quota of -1 and a period of 0 both parse as numbers, so it is QuotaProcessors that refuses
  // them; the empty text already fails in NumberOf.
  static const struct {
    const char* name;
    const char* quota;
    const char* period;
    std::optional<unsigned> want;
  } v1_cases[] = {
      {"no quota", "-1\n", "100000\n", std::nullopt},
      {"one processor", "100000\n", "100000\n", 1u},
      {"three", "300000\n", "100000\n", 3u},
      {"a file that could not be read", "", "100000\n", std::nullopt},
      {"a zero period", "100000\n", "0\n", std::nullopt},
  };
  for (const auto& c : v1_cases) EXPECT_EQ(CfsQuotaProcessors(c.quota, c.period), c.want) << c.name;
}

TEST(ProcessorsTest, CgroupPathOfAController) {
  // "cpuset" stands before "cpu" here, so a match by prefix would give "/" in place of
  // "/board/kavlor".
  const char* hybrid =
      "12:cpuset:/\n4:cpu,cpuacct:/board/kavlor\n1:name=systemd:/user.slice\n0::/user.slice\n";
  static const struct {
    const char* name;
    const char* text;
    const char* controller;
    std::optional<std::string> want;
  } cases[] = {
      {"unified line", "0::/system.slice/bbs.service\n", "", "/system.slice/bbs.service"},
      {"unified root in a container", "0::/\n", "", "/"},
      {"cpu among two controllers", hybrid, "cpu", "/board/kavlor"},
      {"unified line of a hybrid machine", hybrid, "", "/user.slice"},
      {"no cpu controller", "0::/x\n", "cpu", std::nullopt},
      {"a named hierarchy is no controller", "1:name=cpu:/x\n", "cpu", std::nullopt},
      {"no unified line", "4:cpu:/x\n", "", std::nullopt},
      {"last line without its LF", "3:memory:/m\n2:cpu:/c", "cpu", "/c"},
      {"empty", "", "cpu", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CgroupPath(c.text, c.controller), c.want) << c.name;
}

#if !defined(_WIN32)
TEST(ProcessorsTest, AnAffinityOfOneProcessorGivesOne) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  // Processor 0 may be outside the allowed set, so the test takes the lowest one within it.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned usable = UsableProcessors();
  // The old set is restored before the kept result is checked, and the last line asks again under
  // it.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usable, 1u);
  EXPECT_GE(UsableProcessors(), 1u);
}
#endif

}  // namespace
}  // namespace kavlor
