#pragma once

#include <cstdint>
#include <string_view>

#include "log/session_record.h"
#include "text/text.h"

namespace kavlor {

// A count right-justified in width characters, its leading characters cut when it is wider;
// width blanks for a zero count when blank_zero is -1. A width below 1 gives the empty text.
Text CounterCell(std::int16_t value, std::int16_t width, Flag blank_zero);

// A blank and the check mark for a set flag (any value but 0), else two blanks.
Text CheckCell(Flag flag, std::string_view check_mark);

// The two shapes of the chat cell: two characters wide, or three.
enum class ChatForm { kNarrow, kWide };

// The chat cell of a session: the check mark for a chat that took place, "R" for one that
// was only requested, blanks otherwise.
Text ChatCell(const SessionRecord& session, ChatForm form, std::string_view check_mark);

}  // namespace kavlor
