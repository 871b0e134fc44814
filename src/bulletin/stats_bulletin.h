#pragma once

#include <cstdint>
#include <string_view>

#include "bulletin/caller_bulletin.h"
#include "config/settings.h"
#include "console/progress.h"
#include "log/board_stats.h"
#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// The rows inside the frame of the statistics bulletin: with the frame's seven lines the
// bulletin fills 24 lines, one screen that the BBS shows without a pause.
inline constexpr int kStatsRows = 17;

// The frame's colour codes from the [Stats_Options] colours, as the caller history takes its
// own from [PCH_Options].
CallerBulletinCodes StatsCodesFor(const Settings& settings);

// A count in at most width characters, right-justified: in thousands ("12K") or millions
// when its digits do not fit.
Text FigureCell(std::uint64_t value, int width);

// The change from before to now in per cent, as "+12%", "-5%" or "0%"; "new" when there was
// nothing before, and ">+999%" past 999 per cent.
Text ChangeText(std::uint64_t now, std::uint64_t before);

// The height of a bar of value in half blocks, when max fills half_blocks: a count above 0
// shows at least one half block.
int BarHalfBlocks(std::uint64_t value, std::uint64_t max, int half_blocks);

// Writes the whole statistics bulletin, one spin before each of its rows.
void WriteStatsBulletin(ByteSink& sink, const Settings& settings, const BoardFigures& figures,
                        Spinner& spinner);

}  // namespace kavlor
