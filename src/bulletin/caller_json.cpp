#include "bulletin/caller_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "bulletin/stats_json.h"
#include "console/console_cp437.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace kavlor {

namespace {

using Json = nlohmann::ordered_json;

// Code page 437 bytes as UTF-8, so any byte of a log name stays valid JSON text.
std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += Cp437Glyph(static_cast<unsigned char>(c));
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Adds a text field of the log under key, as the bulletins show it, unless it is blank.
void AddText(Json& object, const char* key, std::string_view field) {
  std::string shown = ShownLogText(field);
  std::string_view text = TrimBlanks(shown);
  if (!text.empty()) object[key] = Utf8(text);
}

Json CallJson(const SessionRecord& s, int today_year) {
  Json call;
  AddText(call, "name", s.Name.view());
  if (std::optional<std::string> date = IsoDate(s.Date.view(), today_year)) call["date"] = *date;
  AddText(call, "on", s.OnTime.view());
  AddText(call, "off", s.OffTime.view());
  AddText(call, "node", s.Node.view());
  std::string shown_speed = ShownLogText(s.Speed.view());
  std::string_view speed = TrimBlanks(shown_speed);
  if (!speed.empty()) {
    bool digits = speed.size() <= 5;
    for (char c : speed) digits = digits && IsDigit(c);
    if (digits) {
      call["speed"] = std::stoi(std::string(speed));
    } else {
      call["speed"] = Utf8(speed);
    }
  }
  AddText(call, "graphics", s.Graphics.view());
  call["counters"] = {
      {"messages", s.MsgCount}, {"downloads", s.DownloadCount},        {"uploads", s.UploadCount},
      {"doors", s.DoorCount},   {"bad_passwords", s.BadPasswordCount},
  };
  auto on = [](Flag flag) { return flag != kFalse; };
  call["flags"] = {
      {"new_user", on(s.NewUser)},
      {"read_bulletin", on(s.ReadBulletin)},
      {"read_newsletter", on(s.ReadNewsletter)},
      {"chat_requested", on(s.ChatRequested)},
      {"chat_started", on(s.ChatStarted)},
      {"carrier_lost", on(s.CarrierLost)},
      {"mail_door", on(s.MailDoor)},
      {"keyboard_timeout", on(s.KeyboardTimeout)},
      {"callback", on(s.Callback)},
      {"questionnaire", on(s.Questionnaire)},
      {"cd_rom", on(s.CdRom)},
      {"speed_suffix_e", on(s.SpeedSuffixE)},
  };
  return call;
}

Json ListJson(const std::vector<SessionRecord>& list, int today_year) {
  Json calls = Json::array();
  for (const SessionRecord& entry : list) {
    if (TrimBlanks(entry.Name.view()).empty()) continue;
    calls.push_back(CallJson(entry, today_year));
  }
  return calls;
}

}  // namespace

int LogYear(int two_digit_year, int today_year) {
  int earliest = today_year - 49;
  return earliest + (((two_digit_year - earliest) % 100) + 100) % 100;
}

std::optional<std::string> IsoDate(std::string_view log_date, int today_year) {
  if (log_date.size() != 8 || log_date[2] != '/' || log_date[5] != '/') return std::nullopt;
  for (std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigit(log_date[at])) return std::nullopt;
  }
  int month = TwoDigits(log_date, 0);
  int day = TwoDigits(log_date, 3);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", LogYear(TwoDigits(log_date, 6), today_year),
                month, day);
  return std::string(text);
}

std::string CallerListsJson(const CallerLists& lists, std::string_view title_text,
                            const RunTime& time, const BoardFigures* stats) {
  char generated[96];
  std::snprintf(generated, sizeof generated, "%04d-%02d-%02dT%02d:%02d:%02d", time.date.year,
                time.date.month, time.date.day, time.hour, time.minute, time.second);
  Json document;
  document["title"] = Utf8(title_text);
  document["generated"] = generated;
  document["callers"] = ListJson(lists.CallerList, time.date.year);
  document["new_users"] = ListJson(lists.NewUserList, time.date.year);
  if (stats != nullptr) document["stats"] = StatsJson(*stats);
  return document.dump(2) + "\n";
}

}  // namespace kavlor
