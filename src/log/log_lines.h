#pragma once

#include <string_view>

#include "log/session_record.h"

namespace kavlor {

// Fills every field of session from its "logged on" line and clears what the session's
// later lines fill; a part that the line lacks stays blank.
void ReadLogOnLine(std::string_view line, SessionRecord& session);
// Fills only the session's Name from its "logged on" line, which is all that deciding
// whether the session is listed needs of it.
void ReadLogOnName(std::string_view line, SessionRecord& session);
// Fills the fields of the "logged on" line other than the Name: Date, OnTime, Speed,
// SpeedSuffixE and Node.
void ReadLogOnFields(std::string_view line, SessionRecord& session);
// Reads the Date and OnTime of a "logged on" line, as ReadLogOnFields does, into date and
// on_time.
void ReadLogOnDate(std::string_view line, FixedText<8>& date, FixedText<5>& on_time);
// Fills the session's OffTime from its "logged off" line; blank when the line has no time.
void ReadLogOffLine(std::string_view line, SessionRecord& session);

}  // namespace kavlor
