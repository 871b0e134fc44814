#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "console/progress.h"
#include "log/session_record.h"
#include "text/byte_stream.h"
#include "text/text.h"

namespace kavlor {

// Code page 437 bytes of the bulletin boxes.
namespace box {
inline constexpr std::string_view kLowerHalf = "\xDC";
inline constexpr std::string_view kUpperHalf = "\xDF";
inline constexpr std::string_view kLeftHalf = "\xDD";
inline constexpr std::string_view kRightHalf = "\xDE";
inline constexpr std::string_view kFullBlock = "\xDB";
inline constexpr std::string_view kLightShade = "\xB0";
inline constexpr std::string_view kMediumShade = "\xB1";
inline constexpr std::string_view kRule = "\xC4";
}  // namespace box

// The code that ends every bulletin, back to white on black.
inline constexpr std::string_view kEndCode = "@X07";

// The colour codes and side frame of the caller history table, taken from the settings.
struct CallerBulletinCodes {
  Text TitleCode;
  Text EdgeHighlightCode;
  Text EdgeShadowCode;
  Text BarHighlightCode;
  Text BarShadowCode;
  Text LabelCode;
  Text PanelTopCode;
  Text PanelBottomCode;
  Text SideFrame;
  Text CallerRowCode;   // the row colour of a caller who is not new
  Text NewUserRowCode;  // the row colour of a new user
};

// The codes of the caller history table for these settings.
CallerBulletinCodes CallerCodesFor(const Settings& settings);

// The row colour of an entry: new users stand out from the other callers.
const Text& RowCode(const CallerBulletinCodes& codes, const SessionRecord& entry);

// The 79-character rule under which the title stands, centred.
Text TitleLine(std::string_view title_text);

// The 79-character shaded closing line with the program's name and version.
Text FooterLine();

// The width of a panel row between its side frames.
inline constexpr int kPanelWidth = 74;

// Writes the head of a framed panel: the first line, the title, the top edge, the bar of the
// 76-character labels and the panel's top.
void WritePanelHead(ByteSink& sink, const CallerBulletinCodes& codes, std::string_view first_line,
                    std::string_view title_text, std::string_view labels);

// The line of one panel row: its kPanelWidth characters between the side frames and shadow.
Text PanelLine(const CallerBulletinCodes& codes, std::string_view inside);

// Writes the end of a framed panel: the panel's bottom, the shadow, the footer and the last
// line, after which the bulletin ends.
void WritePanelEnd(ByteSink& sink, const CallerBulletinCodes& codes, std::string_view last_line);

// The 76-character column headings of a table format, or "" for an unknown format.
std::string_view ColumnLabels(std::int16_t format);

// The 74 characters of an entry's table row in format 1, 2 or 3, its fields as ShownSession
// shows them; "" for any other format.
Text CallerRowText(const SessionRecord& entry, std::int16_t format, std::string_view check_mark);

// Writes the whole caller history bulletin, one row per entry and one spin before each row.
void WriteCallerBulletin(ByteSink& sink, const Settings& settings,
                         const std::vector<SessionRecord>& callers, Spinner& spinner);

}  // namespace kavlor
