#include "bulletin/caller_bulletin.h"

#include <algorithm>

#include "bulletin/cells.h"
#include "bulletin/colour_code.h"
#include "text/version.h"

namespace kavlor {

namespace {

constexpr int kEdgeWidth = 78;
constexpr std::int16_t kCounterWidth = 3;

// A counter cell of the table: three wide, a zero left blank.
Text Counter(std::int16_t value) { return CounterCell(value, kCounterWidth, kTrue); }

// The cells that open every format: name, month and day, log-on time.
Text LeadingCells(const SessionRecord& entry) {
  return " " + Text(LeftPart(entry.Name.view(), 22)) + " " + Text(LeftPart(entry.Date.view(), 5)) +
         " " + Text(entry.OnTime.view());
}

// The speed and graphics cells, which every format has after its times.
Text SpeedAndGraphics(const SessionRecord& entry) {
  return " " + Text(entry.Speed.view()) + " " + Text(entry.Graphics.view());
}

// Messages, downloads, uploads and doors, in that order.
Text Counters(const SessionRecord& entry) {
  return Counter(entry.MsgCount) + Counter(entry.DownloadCount) + Counter(entry.UploadCount) +
         Counter(entry.DoorCount);
}

// Format 1: both times, and the five flag cells B N C O D.
Text FormatOneRow(const SessionRecord& entry, std::string_view check) {
  // The flag cells carry no names of their own, so their order must stay that of the label
  // letters: bulletin B, newsletter N, chat C, mail door O, carrier lost D.
  return LeadingCells(entry) + " " + Text(entry.OffTime.view()) + SpeedAndGraphics(entry) +
         Counters(entry) + CheckCell(entry.ReadBulletin, check) +
         CheckCell(entry.ReadNewsletter, check) + ChatCell(entry, ChatForm::kNarrow, check) +
         CheckCell(entry.MailDoor, check) + CheckCell(entry.CarrierLost, check) + " ";
}

// Format 2: no log-off time, seven flag cells and the node.
Text FormatTwoRow(const SessionRecord& entry, std::string_view check) {
  // Leaving out the log-off time frees six label columns, which the K and E flags (two each) and
  // the node (two) take up again, so the bar stays as wide as in format 1.
  return LeadingCells(entry) + SpeedAndGraphics(entry) + Counters(entry) +
         CheckCell(entry.ReadBulletin, check) + CheckCell(entry.ReadNewsletter, check) +
         ChatCell(entry, ChatForm::kNarrow, check) + CheckCell(entry.MailDoor, check) +
         CheckCell(entry.KeyboardTimeout, check) + CheckCell(entry.CarrierLost, check) +
         CheckCell(entry.SpeedSuffixE, check) + " " + Text(entry.Node.view()) + " ";
}

// Format 3: both times, then wide mail-door, chat and node cells.
Text FormatThreeRow(const SessionRecord& entry, std::string_view check) {
  return LeadingCells(entry) + " " + Text(entry.OffTime.view()) + SpeedAndGraphics(entry) +
         Counters(entry) + " " + CheckCell(entry.MailDoor, check) + " " +
         ChatCell(entry, ChatForm::kWide, check) + "  " + Text(entry.Node.view()) + " ";
}

// The column from which a text of length is centred on centre.
// Overlay has no column before the first, so a text too long to centre starts there.
int CentredStart(int centre, std::size_t length) {
  // The cast keeps the subtraction signed: a length of 100 around 39 gives 39 - 50 = -11, which
  // becomes 1, where unsigned arithmetic would wrap to a huge column.
  return std::max(1, centre - static_cast<int>(length / 2));
}

}  // namespace

CallerBulletinCodes CallerCodesFor(const Settings& settings) {
  const BarColours& bar = settings.PCH_Options;
  CallerBulletinCodes codes;
  codes.TitleCode = ColourCode(settings.TitleBG, settings.TitleFG);
  codes.EdgeHighlightCode = OnBlackCode(bar.BarHighlight);
  codes.EdgeShadowCode = OnBlackCode(bar.BarShadow);
  codes.BarHighlightCode = ColourCode(bar.BarBG, bar.BarHighlight);
  codes.BarShadowCode = ColourCode(bar.BarBG, bar.BarShadow);
  codes.LabelCode = ColourCode(bar.BarBG, settings.LabelFG);
  // The panel has shadow at its top and highlight at its bottom, the reverse of the outer edge, so
  // it looks sunk into a raised frame.
  codes.PanelTopCode = ColourCode(settings.InteriorBG, bar.BarShadow);
  codes.PanelBottomCode = ColourCode(settings.InteriorBG, bar.BarHighlight);
  // Needs the two bar codes set above. It ends in the shadow colour, so coloured text after it
  // must bring its own code.
  codes.SideFrame =
      codes.BarHighlightCode + Text(box::kLeftHalf) + codes.BarShadowCode + Text(box::kRightHalf);
  codes.CallerRowCode = ColourCode(settings.InteriorBG, settings.CallerFG);
  codes.NewUserRowCode = ColourCode(settings.InteriorBG, settings.NewUserFG);
  return codes;
}

const Text& RowCode(const CallerBulletinCodes& codes, const SessionRecord& entry) {
  // Any value other than kFalse counts as a new user, not just kTrue.
  return entry.NewUser != kFalse ? codes.NewUserRowCode : codes.CallerRowCode;
}

Text TitleLine(std::string_view title_text) {
  Text line = " " + RepeatChar(kEdgeWidth, box::kRule);
  // The length leaves out the two added blanks: a title of 20 characters starts at 39 - 10 = 29
  // with its blank, and its own text fills columns 30 to 49.
  Overlay(line, CentredStart(39, title_text.size()), " " + Text(title_text) + " ");
  return line;
}

Text FooterLine() {
  Text label = " Kavlor " + Text(VersionText) + " ";
  Text line = " " + RepeatChar(kEdgeWidth, box::kLightShade);
  // Here the length includes the label's own blanks, unlike in TitleLine.
  Overlay(line, CentredStart(41, label.size()), label);
  return line;
}

std::string_view ColumnLabels(std::int16_t format) {
  switch (format) {
    case 1:
      // Two blanks come before Name but only one before the name in a row, because the label bar
      // has a one-column border and the rows a two-column side frame; both then start in the
      // frame's fourth column.
      return "  Name                    Date   On   Off  Speed GFX MS DL UL DR B N C O D  ";
    case 2:
      return "  Name                    Date   On  Speed GFX MS DL UL DR B N C O K D E #  ";
    case 3:
      return "  Name                    Date   On   Off  Speed GFX MS DL UL DR QWK CH ND  ";
    default:
      return "";
  }
}

Text CallerRowText(const SessionRecord& entry, std::int16_t format, std::string_view check_mark) {
  // The fields are made safe whole and cut afterwards, as every other view shows them.
  const SessionRecord shown = ShownSession(entry);
  switch (format) {
    case 1:
      return FormatOneRow(shown, check_mark);
    case 2:
      return FormatTwoRow(shown, check_mark);
    case 3:
      return FormatThreeRow(shown, check_mark);
    default:
      return {};
  }
}

void WritePanelHead(ByteSink& sink, const CallerBulletinCodes& codes, std::string_view first_line,
                    std::string_view title_text, std::string_view labels) {
  const Text& edge = codes.EdgeHighlightCode;
  WriteText(sink, first_line);
  WriteLine(sink, codes.TitleCode + TitleLine(title_text));
  WriteLine(sink, edge + " " + RepeatChar(kEdgeWidth, box::kLowerHalf) + codes.EdgeShadowCode);
  WriteLine(sink, edge + " " + codes.BarHighlightCode + Text(box::kLeftHalf) + codes.LabelCode +
                      Text(labels) + codes.BarShadowCode + Text(box::kRightHalf) +
                      codes.EdgeShadowCode);
  WriteLine(sink, edge + " " + codes.SideFrame + codes.PanelTopCode +
                      RepeatChar(kPanelWidth, box::kUpperHalf) + codes.SideFrame +
                      codes.EdgeShadowCode);
}

Text PanelLine(const CallerBulletinCodes& codes, std::string_view inside) {
  return codes.EdgeHighlightCode + " " + codes.SideFrame + Text(inside) + codes.SideFrame +
         codes.EdgeShadowCode;
}

void WritePanelEnd(ByteSink& sink, const CallerBulletinCodes& codes, std::string_view last_line) {
  WriteLine(sink,
            PanelLine(codes, codes.PanelBottomCode + RepeatChar(kPanelWidth, box::kLowerHalf)));
  WriteLine(sink, codes.EdgeShadowCode + " " + RepeatChar(kEdgeWidth, box::kUpperHalf) +
                      codes.EdgeShadowCode);
  WriteText(sink, codes.EdgeShadowCode + FooterLine());
  WriteText(sink, Text(kEndCode) + Text(last_line));
}

void WriteCallerBulletin(ByteSink& sink, const Settings& settings,
                         const std::vector<SessionRecord>& callers, Spinner& spinner) {
  const CallerBulletinCodes c = CallerCodesFor(settings);
  const bool known_format = !ColumnLabels(settings.Format).empty();

  WritePanelHead(sink, c, settings.FirstLine, settings.TitleText, ColumnLabels(settings.Format));
  for (const SessionRecord& entry : callers) {
    spinner.Spin();
    // A format without columns still frames an (empty) row for every entry.
    Text inside = known_format ? RowCode(c, entry) +
                                     CallerRowText(entry, settings.Format, settings.CheckMarkSymbol)
                               : Text(" ");
    WriteLine(sink, PanelLine(c, inside));
  }
  WritePanelEnd(sink, c, settings.LastLine);
}

}  // namespace kavlor
