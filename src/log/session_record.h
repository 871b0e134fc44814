#pragma once

#include <cstdint>

#include "text/text.h"

namespace kavlor {

// What the activity log tells about one caller session.
struct SessionRecord {
  FixedText<25> Name;
  FixedText<8> Date;  // MM/DD/YY as the log writes it
  FixedText<5> OnTime;
  FixedText<5> OffTime;
  FixedText<5> Speed;     // right-justified
  FixedText<3> Graphics;  // "ANS", "ASC", "RIP" or blanks
  std::int16_t MsgCount = 0;
  std::int16_t DownloadCount = 0;
  std::int16_t UploadCount = 0;
  std::int16_t DoorCount = 0;
  Flag ReadBulletin = kFalse;
  Flag ReadNewsletter = kFalse;
  Flag ChatRequested = kFalse;
  Flag ChatStarted = kFalse;
  Flag CarrierLost = kFalse;
  Flag NewUser = kFalse;
  Flag MailDoor = kFalse;
  Flag KeyboardTimeout = kFalse;
  FixedText<1> Node;
  Flag Callback = kFalse;
  Flag Questionnaire = kFalse;
  std::int16_t BadPasswordCount = 0;
  std::int16_t Reserved = 0;
  Flag SpeedSuffixE = kFalse;
  Flag CdRom = kFalse;

  friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};

// A record with every text field blank and every number and flag 0.
SessionRecord BlankSession();

// The session as the bulletins, pages and data files show it: each text field that the log
// filled with its control bytes and colour codes made "?" (ShownLogText), whole, so that a
// view that cuts a field shows a part of what the others show.
SessionRecord ShownSession(const SessionRecord& session);

}  // namespace kavlor
