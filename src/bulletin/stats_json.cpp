/*
 * Builds the statistics object from finished BoardFigures without changing them. StatsJson takes
 * each period's sums from FiguresOf and its dates by counting back from figures.today, while names
 * pass through ShownUtf8. The ordered JSON type keeps keys in the order they are assigned.
 */
#include "bulletin/stats_json.h"

#include <cstdio>
#include <string>

#include "console/console_cp437.h"
#include "text/shown_text.h"

namespace kavlor {

namespace {

using Json = nlohmann::ordered_json;

// Even three int values of full length need only 36 bytes with the end mark, so the text is not
// cut.
std::string IsoDay(const CalendarDate& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// A name of the log as the views show it, in UTF-8.
std::string ShownUtf8(std::string_view cp437) {
  // Unsafe characters are replaced while the name is still code page 437. The cast keeps bytes
  // from 0x80 up from becoming negative.
  std::string out;
  for (char c : ShownLogText(cp437)) out += Cp437Glyph(static_cast<unsigned char>(c));
  return out;
}

Json TopJson(const std::optional<TopCaller>& top) {
  // A missing top becomes null, so its key is still present.
  if (!top) return nullptr;
  return {{"name", ShownUtf8(top->name)}, {"count", top->count}};
}

}  // namespace

Json StatsJson(const BoardFigures& figures) {
  Json stats;
  stats["today"] = IsoDay(figures.today);
  Json periods = Json::object();
  for (const StatsPeriod& period : kStatsPeriods) {
    const PeriodFigures f = FiguresOf(figures, period);
    periods[std::string(period.key)] = {
        {"from", IsoDay(DaysBefore(figures.today, period.oldest))},
        {"to", IsoDay(DaysBefore(figures.today, period.newest))},
        {"calls", f.calls},
        {"new_users", f.new_users},
        {"messages", f.messages},
        {"uploads", f.uploads},
        {"downloads", f.downloads},
        {"doors", f.doors},
    };
  }
  stats["periods"] = periods;
  Json per_day = Json::array();
  // days is indexed by age, so counting down puts the oldest day first. The index is signed
  // because the loop ends at -1.
  for (int age = kStatsChartDays - 1; age >= 0; --age) {
    per_day.push_back({{"date", IsoDay(DaysBefore(figures.today, age))},
                       {"calls", figures.days[static_cast<std::size_t>(age)].calls}});
  }
  stats["calls_per_day"] = per_day;
  stats["calls_per_hour"] = figures.calls_per_hour;
  // Made an array at once, so that no callers give [] and not null.
  Json top_callers = Json::array();
  for (const TopCaller& top : figures.top_callers) {
    top_callers.push_back({{"name", ShownUtf8(top.name)}, {"calls", top.count}});
  }
  stats["top_callers"] = top_callers;
  stats["top"] = {
      {"uploads", TopJson(figures.top_uploads)},
      {"downloads", TopJson(figures.top_downloads)},
      {"messages", TopJson(figures.top_messages)},
      {"doors", TopJson(figures.top_doors)},
  };
  return stats;
}

}  // namespace kavlor
