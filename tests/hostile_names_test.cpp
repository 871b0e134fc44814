#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/bulletin_bytes.h"
#include "testing/board_logs.h"
#include "testing/json_schema.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {
namespace {

// A name that a caller typed at log-on, and how every view must show it.
struct HostileName {
  const char* name;
  std::string typed;  // as the log holds it
  std::string field;  // the 25-byte name field as the new-user bulletin shows it
  std::string utf8;   // the field without its trailing blanks, as the page and the JSON hold it
};

std::string Field(std::string text) {
  text.resize(25, ' ');
  return text;
}

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

const HostileName kNames[] = {
    {"escape sequences", "\x1B[2J\x1B[31mRED", Field("?[2J?[31mRED"), "?[2J?[31mRED"},
    {"tab", "TABBY\tCAT", Field("TABBY?CAT"), "TABBY?CAT"},
    {"bell", "RING\x07RING", Field("RING?RING"), "RING?RING"},
    {"backspace", "BACK\x08\x08SPACE", Field("BACK??SPACE"), "BACK??SPACE"},
    {"DEL", "RUB\x7FOUT", Field("RUB?OUT"), "RUB?OUT"},
    {"colour codes", "@X4FHACKER @X1E", Field("?X4FHACKER ?X1E"), "?X4FHACKER ?X1E"},
    {"colour codes in small letters", "@x4fhacker @x1e", Field("?x4fhacker ?x1e"),
     "?x4fhacker ?x1e"},
    // The caller table shows 22 bytes of the field: one code ends there, one is cut there.
    {"a code cut by the 25-byte field", kAlphabet.substr(0, 22) + "@X4F",
     kAlphabet.substr(0, 22) + "?X4", kAlphabet.substr(0, 22) + "?X4"},
    {"a code across the table's 22 bytes", kAlphabet.substr(0, 20) + "@X4FZ",
     kAlphabet.substr(0, 20) + "?X4FZ", kAlphabet.substr(0, 20) + "?X4FZ"},
    // The log reader drops NUL bytes, so the name has none left to show.
    {"NUL", std::string("NUL\0LED", 7), Field("NULLED"), "NULLED"},
    {"code page 437 letters and box characters stay", "J\x81RGEN \xC9\xCD\xBB\x9B\xB0",
     Field("J\x81RGEN \xC9\xCD\xBB\x9B\xB0"), "J\u00FCRGEN \u2554\u2550\u2557\u00A2\u2591"},
};
constexpr int kChangedNames = 9;

const std::string kIni =
    "[PCH_Bulletin]\r\nLogFile=ACTIVITY.LOG\r\nOutputFile=PCH.BBS\r\nHtmlFile=PCH.HTM\r\n"
    "JsonFile=CALLERS.JSN\r\n[NU_Bulletin]\r\nCreateNewUserBulletin=Yes\r\n"
    "NewUserBulletinFile=NEWUSER.BBS\r\n[NU_Options]\r\nNumNewUsers=15\r\n";

const std::string kWarning =
    "Warning: " + std::to_string(kChangedNames) +
    " callers' names in ACTIVITY.LOG hold control bytes or colour codes; they are shown with "
    "\"?\" (e.g. \"?[2J?[31mRED\").";

// The log: one new user's session for each name, the first of the table the newest.
std::string HostileLog() {
  std::string log;
  for (std::size_t i = std::size(kNames); i-- > 0;) {
    log += Session(kNames[i].typed, LogDate(0), "NEW USER\r\n");
  }
  return log;
}

// The bytes of a display file that act on a screen: all below 0x20 and 0x7F, but CR and LF.
std::size_t ControlBytes(const std::string& bytes) {
  std::size_t count = 0;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\r' && c != '\n') || b == 0x7F) ++count;
  }
  return count;
}

// The characters of a line that a screen shows: every colour code, in either letter case,
// shows nothing.
std::size_t VisibleLength(const std::string& line) {
  auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  std::size_t length = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '@' && i + 3 < line.size() && (line[i + 1] == 'X' || line[i + 1] == 'x') &&
        hex(line[i + 2]) && hex(line[i + 3])) {
      i += 3;
      continue;
    }
    ++length;
  }
  return length;
}

// The ANSI art without its SAUCE record and without the colour sequences Kavlor writes.
std::string ArtWithoutSequences(const std::string& art) {
  std::string body = art.substr(0, art.rfind('\x1A'));
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body.compare(i, 2, "\x1B[") == 0) {
      std::size_t end = body.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && body[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += body[i];
  }
  return out;
}

// The glyphs of control bytes that a view shows when it takes a name's bytes as characters.
const char* const kControlGlyphs[] = {"\u2190", "\u25CB", "\u2022", "\u25D8", "\u2302"};

void ExpectNoControlGlyph(const std::string& view, const char* what) {
  for (const char* glyph : kControlGlyphs) {
    EXPECT_EQ(view.find(glyph), std::string::npos) << what << " shows the glyph " << glyph;
  }
}

TEST(HostileNamesTest, EveryViewShowsTheNamesWithQuestionMarks) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kIni);
  dir.Write("ACTIVITY.LOG", HostileLog());
  ProcessResult run = RunProcess(KavlorBinary(), {}, dir.path());
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_NE(run.output.find(kWarning + "\n"), std::string::npos) << run.output;

  std::string callers = dir.Read("PCH.BBS");
  std::string new_users = dir.Read("NEWUSER.BBS");
  ProcessResult ansi = RunProcess(KavlorBinary(), {"--ansi", "PCH.BBS", "PCH.ANS"}, dir.path());
  ASSERT_EQ(ansi.exit_status, 0) << ansi.output;
  std::string art = ArtWithoutSequences(dir.Read("PCH.ANS"));
  ProcessResult show = RunProcess(KavlorBinary(), {"--show", "PCH.BBS"}, dir.path());
  ASSERT_EQ(show.exit_status, 0) << show.output;
  std::string page = dir.Read("PCH.HTM");
  std::string json = dir.Read("CALLERS.JSN");

  EXPECT_EQ(ControlBytes(callers), 0u) << "PCH.BBS";
  EXPECT_EQ(ControlBytes(new_users), 0u) << "NEWUSER.BBS";
  EXPECT_EQ(ControlBytes(art), 0u) << "PCH.ANS";
  EXPECT_EQ(show.output.find('\x1B'), std::string::npos) << "--show";
  ExpectNoControlGlyph(show.output, "--show");
  ExpectNoControlGlyph(page, "PCH.HTM");
  ExpectNoControlGlyph(json, "CALLERS.JSN");
  EXPECT_EQ(CallerJsonSchemaFaults(json), "") << json;
  // No code of a name recolours its row or moves its right frame.
  for (const std::string& line : BulletinLines(callers)) {
    EXPECT_EQ(VisibleLength(line), 79u) << "PCH.BBS line: " << line;
  }

  for (const HostileName& c : kNames) {
    SCOPED_TRACE(c.name);
    const std::string row_name = " " + c.field.substr(0, 22) + " " + LogDate(0).substr(0, 5);
    const std::string table_utf8 = c.utf8.substr(0, std::min<std::size_t>(c.utf8.size(), 22));
    EXPECT_NE(callers.find(row_name), std::string::npos) << "PCH.BBS";
    EXPECT_NE(art.find(row_name), std::string::npos) << "PCH.ANS";
    std::string new_user_row = "     " + c.field + "   " + LogDate(0) + "     2400 baud    ";
    EXPECT_NE(new_users.find(new_user_row), std::string::npos) << "NEWUSER.BBS";
    std::size_t row = new_users.find(new_user_row);
    if (row != std::string::npos) {
      std::string line = new_users.substr(row, new_users.find("\r\n", row) - row);
      EXPECT_EQ(VisibleLength(line), 72u) << "NEWUSER.BBS row: " << line;
    }
    EXPECT_NE(show.output.find(table_utf8), std::string::npos) << "--show";
    // The code cut at 22 bytes is the one case where the page shows less than the JSON.
    EXPECT_NE(page.find(table_utf8), std::string::npos) << "PCH.HTM";
    EXPECT_NE(json.find("\"name\": \"" + c.utf8 + "\""), std::string::npos) << "CALLERS.JSN";
  }
}

TEST(HostileNamesTest, ACheckWarnsOfTheNames) {
  TempDir dir;
  dir.Write("KAVLOR.INI", kIni);
  dir.Write("ACTIVITY.LOG", HostileLog());
  ProcessResult check = RunProcess(KavlorBinary(), {"--check"}, dir.path());
  EXPECT_EQ(check.exit_status, 3) << check.output;
  EXPECT_NE(check.output.find(kWarning + "\n"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("The board is ready"), std::string::npos) << check.output;
}

}  // namespace
}  // namespace kavlor::testing
