/*
 * Builds the small text cells of a table row; ChatCell uses CheckCell for a chat that took place.
 */
#include "bulletin/cells.h"

#include "text/number.h"

namespace kavlor {

Text CounterCell(std::int16_t value, std::int16_t width, Flag blank_zero) {
  if (width < 1) return {};
  if (value == 0 && blank_zero == kTrue) return Blanks(width);
  Text number = NumberText(value);
  int length = static_cast<int>(number.size());
  if (length < width) return Blanks(width - length) + number;
  // Keeps the last characters, so 1234 in width 3 gives 234, and -456 gives 456 without its sign.
  return Text(RightPart(number, width));
}

Text CheckCell(Flag flag, std::string_view check_mark) {
  if (flag != kFalse) return " " + Text(check_mark);
  return "  ";
}

Text ChatCell(const SessionRecord& session, ChatForm form, std::string_view check_mark) {
  Text lead = form == ChatForm::kWide ? " " : "";
  // Tested before the request, since a session can have both flags set.
  if (session.ChatStarted != kFalse) return lead + CheckCell(session.ChatStarted, check_mark);
  if (session.ChatRequested != kFalse) return lead + " R";
  return lead + "  ";
}

}  // namespace kavlor
