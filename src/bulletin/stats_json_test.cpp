/*
 * Checks the statistics object inside the complete caller data. StatsOf passes the figures through
 * CallerListsJson, holds the document against the schema and hands back its parsed "stats" part.
 * Figures are filled by hand from simple formulas, so the expected sums can be worked out in the
 * test itself.
 */
#include "bulletin/stats_json.h"

#include <gtest/gtest.h>

#include <string>

#include "bulletin/caller_json.h"
#include "testing/json_schema.h"

namespace kavlor {
namespace {

using Json = nlohmann::json;

// A board whose today is the first of March of a leap year, so that the periods reach back
// over the leap day and into the year before.
BoardFigures LeapBoard() {
  BoardFigures figures;
  figures.today = {3, 1, 2024};
  for (std::size_t age = 0; age < figures.days.size(); ++age) {
    const auto n = static_cast<std::uint64_t>(age);
    // Each field follows its own formula of the age, so fields that are swapped or days that are
    // missed change the sums.
    figures.days[age] = {n + 1, n % 2, 2 * n, n % 3, n % 5, 1};
  }
  for (std::size_t hour = 0; hour < 24; ++hour) figures.calls_per_hour[hour] = hour * 10;
  // Byte 0x81 is u with diaeresis in code page 437. The tops for downloads and messages stay unset
  // and have to come out as null.
  figures.top_callers = {{"PAT EXAMPLE", 30}, {"J\x81RGEN", 12}};
  figures.top_uploads = TopCaller{"SAM\x1B[2J @X1F", 7};
  figures.top_doors = TopCaller{"PAT EXAMPLE", 3};
  return figures;
}

// The parsed type does not keep the order of keys, so the tests compare content and not order.
Json StatsOf(const BoardFigures& figures) {
  CallerLists lists;
  lists.CallerList = {BlankSession()};
  lists.NewUserList = {BlankSession()};
  std::string document = CallerListsJson(lists, "T", {{3, 1, 2024}, 1, 2, 3}, &figures);
  EXPECT_EQ(testing::CallerJsonSchemaFaults(document), "");
  return Json::parse(document)["stats"];
}

TEST(StatsJsonTest, CarriesEveryFigureOfTheStatistics) {
  const BoardFigures figures = LeapBoard();
  const Json stats = StatsOf(figures);
  EXPECT_EQ(stats["today"], "2024-03-01");

  // Each period by its days: sums of n + 1 calls, n % 2 new users and so on over its days.
  const struct {
    const char* key;
    const char* from;
    const char* to;
    int newest, oldest;
  } periods[] = {
      {"today", "2024-03-01", "2024-03-01", 0, 0},
      {"yesterday", "2024-02-29", "2024-02-29", 1, 1},
      {"last_7_days", "2024-02-24", "2024-03-01", 0, 6},
      {"previous_7_days", "2024-02-17", "2024-02-23", 7, 13},
      {"last_30_days", "2024-02-01", "2024-03-01", 0, 29},
      {"previous_30_days", "2024-01-02", "2024-01-31", 30, 59},
  };
  ASSERT_EQ(stats["periods"].size(), std::size(periods));
  for (const auto& p : periods) {
    const Json& period = stats["periods"][p.key];
    std::uint64_t calls = 0, new_users = 0, messages = 0, uploads = 0, downloads = 0, doors = 0;
    // Both ends count: last_7_days runs over n = 0 to 6, which gives 28 calls, 3 new users and 42
    // messages.
    for (std::uint64_t n = static_cast<std::uint64_t>(p.newest);
         n <= static_cast<std::uint64_t>(p.oldest); ++n) {
      calls += n + 1;
      new_users += n % 2;
      messages += 2 * n;
      uploads += n % 3;
      downloads += n % 5;
      doors += 1;
    }
    EXPECT_EQ(period["from"], p.from) << p.key;
    EXPECT_EQ(period["to"], p.to) << p.key;
    EXPECT_EQ(period["calls"], calls) << p.key;
    EXPECT_EQ(period["new_users"], new_users) << p.key;
    EXPECT_EQ(period["messages"], messages) << p.key;
    EXPECT_EQ(period["uploads"], uploads) << p.key;
    EXPECT_EQ(period["downloads"], downloads) << p.key;
    EXPECT_EQ(period["doors"], doors) << p.key;
    // Two dates and six counts; a key added to the periods fails here until the test knows it.
    EXPECT_EQ(period.size(), 8u) << p.key;
  }

  const Json& per_day = stats["calls_per_day"];
  ASSERT_EQ(per_day.size(), 14u);
  // Entry 0 has age 13 and so 14 calls; entry 12 is yesterday, the leap day.
  EXPECT_EQ(per_day[0], (Json{{"date", "2024-02-17"}, {"calls", 14}})) << "oldest first";
  EXPECT_EQ(per_day[12], (Json{{"date", "2024-02-29"}, {"calls", 2}}));
  EXPECT_EQ(per_day[13], (Json{{"date", "2024-03-01"}, {"calls", 1}})) << "today last";

  const Json& per_hour = stats["calls_per_hour"];
  ASSERT_EQ(per_hour.size(), 24u);
  for (std::size_t hour = 0; hour < 24; ++hour) EXPECT_EQ(per_hour[hour], hour * 10) << hour;

  EXPECT_EQ(stats["top_callers"], (Json::array({{{"name", "PAT EXAMPLE"}, {"calls", 30}},
                                                {{"name", "J\u00FCRGEN"}, {"calls", 12}}})));
  const Json& top = stats["top"];
  // The escape byte and the "@" each become "?", while the harmless rest of the sequence stays.
  EXPECT_EQ(top["uploads"], (Json{{"name", "SAM?[2J ?X1F"}, {"count", 7}}))
      << "names as the views show them";
  EXPECT_TRUE(top["downloads"].is_null());
  EXPECT_TRUE(top["messages"].is_null());
  EXPECT_EQ(top["doors"], (Json{{"name", "PAT EXAMPLE"}, {"count", 3}}));
  EXPECT_EQ(stats.size(), 6u) << stats.dump();
}

TEST(StatsJsonTest, EmptyBoardHasZerosAndNoTops) {
  BoardFigures figures;
  figures.today = {1, 1, 2000};
  const Json stats = StatsOf(figures);
  // 59 days before the first of January: 31 lead back to the first of December and 28 more to the
  // third of November. The chart starts 13 days back.
  EXPECT_EQ(stats["periods"]["previous_30_days"]["from"], "1999-11-03");
  EXPECT_EQ(stats["periods"]["last_30_days"]["calls"], 0);
  EXPECT_EQ(stats["calls_per_day"][0]["date"], "1999-12-19");
  // Null counts as empty too, so the type is checked first.
  EXPECT_TRUE(stats["top_callers"].is_array());
  EXPECT_TRUE(stats["top_callers"].empty());
  for (const char* key : {"uploads", "downloads", "messages", "doors"}) {
    EXPECT_TRUE(stats["top"][key].is_null()) << key;
  }
}

TEST(StatsJsonTest, CallerDataWithoutStatisticsHasNoStatsObject) {
  CallerLists lists;
  lists.CallerList = {BlankSession()};
  lists.NewUserList = {BlankSession()};
  // Without the figures argument the key itself has to be absent; a null value would still count
  // as contained.
  Json document = Json::parse(CallerListsJson(lists, "T", {{3, 1, 2024}, 1, 2, 3}));
  EXPECT_FALSE(document.contains("stats"));
}

}  // namespace
}  // namespace kavlor
