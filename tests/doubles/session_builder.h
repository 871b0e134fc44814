#pragma once

#include <cstdint>
#include <string_view>

#include "log/session_record.h"
#include "text/text.h"

namespace kavlor::testing {

// The fields of a session by name, for designated initialisers in this order; a field
// left out is blank, 0 or false.
struct SessionFields {
  std::string_view name = {};
  std::string_view date = {};
  std::string_view on = {};
  std::string_view off = {};
  std::string_view speed = {};
  std::string_view graphics = {};
  std::string_view node = {};
  std::int16_t messages = 0;
  std::int16_t downloads = 0;
  std::int16_t uploads = 0;
  std::int16_t doors = 0;
  std::int16_t bad_passwords = 0;
  bool read_bulletin = false;
  bool read_newsletter = false;
  bool chat_requested = false;
  bool chat_started = false;
  bool carrier_lost = false;
  bool new_user = false;
  bool mail_door = false;
  bool keyboard_timeout = false;
  bool callback = false;
  bool questionnaire = false;
  bool speed_suffix_e = false;
  bool cd_rom = false;
};

// The record of a session with these fields: texts cut or blank-padded to their widths, flags
// as kTrue or kFalse.
inline SessionRecord MakeSession(const SessionFields& f) {
  auto flag = [](bool set) { return set ? kTrue : kFalse; };
  SessionRecord s = BlankSession();
  SetFixed(s.Name, f.name);
  SetFixed(s.Date, f.date);
  SetFixed(s.OnTime, f.on);
  SetFixed(s.OffTime, f.off);
  SetFixed(s.Speed, f.speed);
  SetFixed(s.Graphics, f.graphics);
  SetFixed(s.Node, f.node);
  s.MsgCount = f.messages;
  s.DownloadCount = f.downloads;
  s.UploadCount = f.uploads;
  s.DoorCount = f.doors;
  s.BadPasswordCount = f.bad_passwords;
  s.ReadBulletin = flag(f.read_bulletin);
  s.ReadNewsletter = flag(f.read_newsletter);
  s.ChatRequested = flag(f.chat_requested);
  s.ChatStarted = flag(f.chat_started);
  s.CarrierLost = flag(f.carrier_lost);
  s.NewUser = flag(f.new_user);
  s.MailDoor = flag(f.mail_door);
  s.KeyboardTimeout = flag(f.keyboard_timeout);
  s.Callback = flag(f.callback);
  s.Questionnaire = flag(f.questionnaire);
  s.SpeedSuffixE = flag(f.speed_suffix_e);
  s.CdRom = flag(f.cd_rom);
  return s;
}

}  // namespace kavlor::testing
