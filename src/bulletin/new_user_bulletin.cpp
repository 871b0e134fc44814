/*
 * Decides whether the new-user bulletin is due and writes it to a byte sink as lines of text with
 * "@X" colour codes. WriteNewUserBulletin takes its codes once from NewUserCodesFor, then writes
 * the banner, the framed welcome text, the rows of the list and the framed end text, in that
 * order. NewUserRow passes each record through ShownSession before its fields reach the output.
 * NewUserBulletinDue writes nothing, so the caller asks it first and then calls the writer.
 */
#include "bulletin/new_user_bulletin.h"

#include <algorithm>
#include <initializer_list>

#include "bulletin/caller_bulletin.h"
#include "bulletin/colour_code.h"
#include "files/files.h"

namespace kavlor {

namespace {

// Shared by CentredLine and the half-block bars, so that the texts and the bars above and below
// them end in the same column.
constexpr int kBarWidth = 79;

// One block letter stroke: n fill characters between frame halves, then g blanks.
struct Bar {
  int n;
  int g;
};

// One line of the WELCOME banner: its bars in order, each framed, the first without "@X0F".
Text BannerLine(std::string_view colour_pair, std::string_view fill,
                std::initializer_list<Bar> bars) {
  // The indent and the first bar's left frame half both take their colour from this opening code,
  // hence no second "@X0F" for that bar.
  Text line = "@X0F    ";
  bool first = true;
  for (const Bar& bar : bars) {
    if (!first) line += "@X0F";
    first = false;
    // A bar takes n + 2 + g columns: {2, 6} gives two fills, two frame halves and six blanks, ten
    // in all.
    line += Text(box::kRightHalf) + "@X" + Text(colour_pair) + RepeatChar(bar.n, fill) + "@X08" +
            Text(box::kLeftHalf) + Blanks(bar.g);
  }
  return line;
}

// The graphics mode in words, or nothing for a session whose mode the log never gave.
std::string_view GraphicsText(const SessionRecord& entry) {
  // The match is exact, so "asc" in small letters gives no text.
  std::string_view graphics = entry.Graphics.view();
  if (graphics == "ASC") return "ASCII Graphics";
  if (graphics == "ANS") return "ANSI Graphics";
  if (graphics == "RIP") return "RIP Graphics";
  return "";
}

}  // namespace

// The welcome and end texts take BarBG as their background, while the bar codes are drawn on
// black: a Cyan BarBG with Yellow text gives "@X3E".
NewUserBulletinCodes NewUserCodesFor(const Settings& settings) {
  const BarColours& bar = settings.NU_Options;
  NewUserBulletinCodes codes;
  codes.NuHighlightCode = OnBlackCode(bar.BarHighlight);
  codes.NuShadowCode = OnBlackCode(bar.BarShadow);
  codes.WelcomeCode = ColourCode(bar.BarBG, settings.WelcomeTextFG);
  codes.EndTextCode = ColourCode(bar.BarBG, settings.EndTextFG);
  codes.NuRowCode = ColourCode(settings.NewUserTextBG, settings.NewUserTextFG);
  return codes;
}

const std::array<Text, 5>& WelcomeBanner() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::array<Text, 5> banner = {
      BannerLine("23", box::kFullBlock,
                 {{2, 6}, {2, 0}, {6, 0}, {2, 5}, {7, 0}, {7, 0}, {12, 0}, {6, 0}}),
      BannerLine(
          "32", box::kLightShade,
          {{2, 6}, {2, 0}, {2, 4}, {2, 5}, {2, 5}, {2, 1}, {2, 0}, {2, 1}, {2, 1}, {2, 0}, {2, 0}}),
      BannerLine("23", box::kMediumShade,
                 {{2, 1},
                  {2, 1},
                  {2, 0},
                  {5, 1},
                  {2, 5},
                  {2, 5},
                  {2, 1},
                  {2, 0},
                  {2, 1},
                  {2, 1},
                  {2, 0},
                  {5, 0}}),
      BannerLine(
          "23", box::kLightShade,
          {{2, 1}, {2, 1}, {2, 0}, {2, 4}, {2, 5}, {2, 5}, {2, 1}, {2, 0}, {2, 6}, {2, 0}, {2, 0}}),
      BannerLine("2F", " ", {{12, 0}, {6, 0}, {7, 0}, {7, 0}, {7, 0}, {2, 6}, {2, 0}, {6, 0}}),
  };
  return banner;
}

Text CentredLine(std::string_view text) {
  // Positions count from 1: eight characters start at 39 - 4 = 35, and 78 would start at 0 but are
  // moved to 1.
  Text line = Blanks(kBarWidth);
  // Overlay has no column before the first, so a text too long to centre starts there.
  int start = std::max(1, 39 - static_cast<int>(text.size() / 2));
  // Text that runs past the last column is cut, so the line keeps its width.
  Overlay(line, start, text);
  return line;
}

Text NewUserRow(const SessionRecord& raw, std::string_view row_code) {
  // Control bytes and colour codes from the log are replaced here; row_code comes from the
  // settings and is added as it is.
  const SessionRecord entry = ShownSession(raw);
  return Text(row_code) + "     " + Text(entry.Name.view()) + "   " + Text(entry.Date.view()) +
         "    " + Text(entry.Speed.view()) + " baud    " + Text(GraphicsText(entry));
}

bool NewUserBulletinDue(const PathResolver& paths, const Settings& settings,
                        const CallerLists& lists) {
  if (!settings.CreateNewUserBulletin) return false;
  bool has_content = FileHasContent(paths, settings.NewUserBulletinFile);
  // The empty check must come first, as entry 0 is read right after it.
  bool newest_is_new_user = !lists.CallerList.empty() && lists.CallerList[0].NewUser != kFalse;
  return !has_content || newest_is_new_user;
}

void WriteNewUserBulletin(ByteSink& sink, const Settings& settings,
                          const std::vector<SessionRecord>& new_users, Spinner& spinner) {
  const NewUserBulletinCodes c = NewUserCodesFor(settings);
  const Text bar_over = c.NuHighlightCode + RepeatChar(kBarWidth, box::kLowerHalf) + c.NuShadowCode;
  const Text bar_under = c.NuShadowCode + RepeatChar(kBarWidth, box::kUpperHalf) + c.NuShadowCode;

  // FirstLine gets no line end here, so its text runs straight into the first banner line.
  WriteText(sink, settings.FirstLine);
  for (const Text& line : WelcomeBanner()) WriteLine(sink, line);
  WriteLine(sink, bar_over);
  WriteLine(sink, c.WelcomeCode + CentredLine(settings.WelcomeText));
  WriteLine(sink, bar_under);
  for (const SessionRecord& entry : new_users) {
    // Spinning before the blank test is what gives the ending entry its own spin: three names in a
    // list of ten make four spins.
    spinner.Spin();
    // The list fills from the top, so the first nameless entry ends the new users.
    if (TrimBlanks(entry.Name.view()).empty()) break;
    WriteLine(sink, NewUserRow(entry, c.NuRowCode));
  }
  WriteLine(sink, bar_over);
  WriteLine(sink, c.EndTextCode + CentredLine(settings.EndText));
  WriteLine(sink, bar_under);
  WriteText(sink, c.NuShadowCode + FooterLine());
  WriteText(sink, Text(kEndCode) + settings.LastLine);
}

}  // namespace kavlor
