/*
 * Turns session records into the tables of the web pages, one row for each record whose name is
 * not blank. Log texts go through Cell, which yields UTF-8 but leaves HTML characters as they are,
 * since the page writer escapes them. Headers and cells are matched by position alone, so a column
 * must be added at the same place in both.
 */
#include "bulletin/caller_table.h"

#include <string>

#include "console/console_cp437.h"
#include "text/shown_text.h"
#include "text/text.h"

namespace kavlor {

namespace {

// A field of the log as the bulletins show it, without its blanks, code page 437 turned into
// UTF-8.
std::string Cell(std::string_view field) {
  std::string shown = ShownLogText(field);
  std::string out;
  // Trimming comes before the conversion, while one char is still one character. The cast keeps
  // bytes above 7F positive where char is signed: 8A must arrive as 138, not -118.
  for (char c : TrimBlanks(shown)) out += Cp437Glyph(static_cast<unsigned char>(c));
  return out;
}

// What the flag columns of the bulletin mark, as words joined by commas.
std::string Marks(const SessionRecord& s) {
  // The order here is the order of the words in the cell: a caller with ReadBulletin and
  // SpeedSuffixE set gets "read the bulletins, error-correcting connection".
  const std::pair<Flag, const char*> marks[] = {
      {s.NewUser, "new user"},
      {s.ReadBulletin, "read the bulletins"},
      {s.ReadNewsletter, "read the newsletter"},
      {s.ChatRequested, "asked for a chat"},
      {s.ChatStarted, "chatted with the sysop"},
      {s.CarrierLost, "lost carrier"},
      {s.MailDoor, "used the mail door"},
      {s.KeyboardTimeout, "keyboard timed out"},
      {s.Callback, "called back"},
      {s.Questionnaire, "answered the questionnaire"},
      {s.CdRom, "used the CD-ROM"},
      {s.SpeedSuffixE, "error-correcting connection"},
  };
  std::string out;
  for (const auto& [flag, words] : marks) {
    // Any value other than kFalse counts as set, so a flag need not equal kTrue.
    if (flag == kFalse) continue;
    if (!out.empty()) out += ", ";
    out += words;
  }
  return out;
}

}  // namespace

HtmlTable CallerTable(const std::vector<SessionRecord>& list) {
  HtmlTable table;
  table.headers = {"Name",     "Date",      "On",      "Off",   "Speed", "Graphics",
                   "Messages", "Downloads", "Uploads", "Doors", "Node",  "Marks"};
  for (const SessionRecord& s : list) {
    if (TrimBlanks(s.Name.view()).empty()) continue;
    // Counters are written even when zero, as "0", so the cell is not left empty.
    table.rows.push_back({Cell(s.Name.view()), Cell(s.Date.view()), Cell(s.OnTime.view()),
                          Cell(s.OffTime.view()), Cell(s.Speed.view()), Cell(s.Graphics.view()),
                          std::to_string(s.MsgCount), std::to_string(s.DownloadCount),
                          std::to_string(s.UploadCount), std::to_string(s.DoorCount),
                          Cell(s.Node.view()), Marks(s)});
  }
  return table;
}

HtmlTable NewUserTable(const std::vector<SessionRecord>& list) {
  HtmlTable table;
  table.headers = {"Name", "Date", "Speed", "Graphics"};
  for (const SessionRecord& s : list) {
    // Same rule as in CallerTable: a record without a name gives no row.
    if (TrimBlanks(s.Name.view()).empty()) continue;
    table.rows.push_back(
        {Cell(s.Name.view()), Cell(s.Date.view()), Cell(s.Speed.view()), Cell(s.Graphics.view())});
  }
  return table;
}

}  // namespace kavlor
