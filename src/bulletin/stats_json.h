#pragma once

#include <nlohmann/json.hpp>

#include "log/board_stats.h"

namespace kavlor {

// The board statistics as the "stats" object of the caller data: today, the totals of each
// period with its first and last day, the calls of the last 14 days and of each hour, and the
// top callers; names are code page 437 turned into UTF-8.
nlohmann::ordered_json StatsJson(const BoardFigures& figures);

}  // namespace kavlor
