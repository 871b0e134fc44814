#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "log/caller_lists.h"
#include "log/session_record.h"

namespace kavlor::testing {

// Every field of a session, one per line, so that a failed comparison shows which one differs.
inline std::string Describe(const SessionRecord& s) {
  std::ostringstream out;
  out << "Name='" << s.Name.view() << "'\nDate='" << s.Date.view() << "'\nOnTime='"
      << s.OnTime.view() << "'\nOffTime='" << s.OffTime.view() << "'\nSpeed='" << s.Speed.view()
      << "'\nGraphics='" << s.Graphics.view() << "'\nNode='" << s.Node.view()
      << "'\nMsgCount=" << s.MsgCount << "\nDownloadCount=" << s.DownloadCount
      << "\nUploadCount=" << s.UploadCount << "\nDoorCount=" << s.DoorCount
      << "\nBadPasswordCount=" << s.BadPasswordCount << "\nReadBulletin=" << s.ReadBulletin
      << "\nReadNewsletter=" << s.ReadNewsletter << "\nChatRequested=" << s.ChatRequested
      << "\nChatStarted=" << s.ChatStarted << "\nCarrierLost=" << s.CarrierLost
      << "\nNewUser=" << s.NewUser << "\nMailDoor=" << s.MailDoor
      << "\nKeyboardTimeout=" << s.KeyboardTimeout << "\nCallback=" << s.Callback
      << "\nQuestionnaire=" << s.Questionnaire << "\nReserved=" << s.Reserved
      << "\nSpeedSuffixE=" << s.SpeedSuffixE << "\nCdRom=" << s.CdRom << "\n";
  return out.str();
}

// Expects got to hold want's sessions, list by list and entry by entry, each failure naming
// the case and the entry.
inline void ExpectSameLists(const CallerLists& got, const CallerLists& want,
                            const std::string& name) {
  ASSERT_EQ(got.CallerList.size(), want.CallerList.size()) << name;
  for (std::size_t i = 0; i < want.CallerList.size(); ++i) {
    EXPECT_EQ(Describe(got.CallerList[i]), Describe(want.CallerList[i]))
        << name << ", caller " << i;
  }
  ASSERT_EQ(got.NewUserList.size(), want.NewUserList.size()) << name;
  for (std::size_t i = 0; i < want.NewUserList.size(); ++i) {
    EXPECT_EQ(Describe(got.NewUserList[i]), Describe(want.NewUserList[i]))
        << name << ", new user " << i;
  }
}

}  // namespace kavlor::testing

namespace kavlor {

// Lets test failures print a session field by field (in the record's namespace, where gtest
// looks for it).
inline void PrintTo(const SessionRecord& s, std::ostream* out) { *out << testing::Describe(s); }

}  // namespace kavlor
