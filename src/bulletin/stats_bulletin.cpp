#include "bulletin/stats_bulletin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bulletin/colour_code.h"
#include "text/shown_text.h"

namespace kavlor {

namespace {

// The panel's two sides below the totals: the charts on the left, the top callers on the right.
constexpr int kLeftWidth = 43;
constexpr int kRightWidth = kPanelWidth - kLeftWidth;
constexpr int kDayBarRows = 4;
constexpr int kHourBarRows = 3;
constexpr int kFigureWidth = 8;
constexpr int kNameWidth = 22;
// A line of the top callers: rank, name, count and a blank.
static_assert(3 + kNameWidth + 5 + 1 == kRightWidth);

// The heading of the totals, in the label bar: its columns stand above the rows' cells.
constexpr std::string_view kTotalsLabels =
    "  Period             Calls     New    Msgs Uploads   Dnlds   Doors  Change  ";
static_assert(kTotalsLabels.size() == kPanelWidth + 2);

// The hours 0, 6, 12, 18 and 23 under the bars of the hours.
constexpr std::string_view kHourLabels = "0     6     12    18  23";
static_assert(kHourLabels.size() == 24);

// A row of the panel: pieces of text, each in its colour, a code written only where the
// colour changes.
class PanelRow {
 public:
  void Add(const Text& code, std::string_view text) {
    if (text.empty()) return;
    if (code != code_) {
      bytes_ += code;
      code_ = code;
    }
    bytes_ += text;
    width_ += static_cast<int>(text.size());
  }
  // Blanks in code up to the visible column width.
  void PadTo(const Text& code, int width) {
    if (width_ < width) Add(code, Blanks(width - width_));
  }
  const Text& bytes() const { return bytes_; }
  int width() const { return width_; }

 private:
  Text bytes_;
  Text code_;
  int width_ = 0;
};

// The colours of the panel's parts.
struct PanelCodes {
  Text heading;  // labels of the totals, headings of the charts and lists
  Text figure;   // counts, names and the change
  Text bar;      // the bars of the charts
  Text axis;     // the days and hours under the bars
};

PanelCodes PanelCodesFor(const Settings& s) {
  return {ColourCode(s.StatsInteriorBG, s.Stats_Options.BarHighlight),
          ColourCode(s.StatsInteriorBG, s.StatsCallerFG),
          ColourCode(s.StatsInteriorBG, s.StatsNewUserFG),
          ColourCode(s.StatsInteriorBG, s.Stats_Options.BarShadow)};
}

// Text cut or padded with blanks to width.
Text Fixed(std::string_view text, int width) {
  Text out(LeftPart(text, width));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

Text RightAligned(std::string_view text, int width) {
  if (static_cast<int>(text.size()) >= width) return Text(text);
  return Blanks(width - static_cast<int>(text.size())) + Text(text);
}

// A name from the log made safe to show, whole, then cut to width.
Text ShownName(std::string_view name, int width) { return Fixed(ShownLogText(name), width); }

// The row of one period of the totals; the periods of 7 and 30 days carry their change
// against the period before them.
void TotalsRow(PanelRow& row, const PanelCodes& c, const BoardFigures& figures, std::size_t p) {
  const StatsPeriod& period = kStatsPeriods[p];
  const PeriodFigures f = FiguresOf(figures, period);
  row.Add(c.heading, " " + Fixed(period.label, 16));
  for (std::uint64_t value : {f.calls, f.new_users, f.messages, f.uploads, f.downloads, f.doors}) {
    row.Add(c.figure, FigureCell(value, kFigureWidth));
  }
  Text change;
  if (p + 1 < kStatsPeriods.size() && period.newest == 0 && period.oldest > 1) {
    change = ChangeText(f.calls, FiguresOf(figures, kStatsPeriods[p + 1]).calls);
  }
  row.Add(c.figure, RightAligned(change, kFigureWidth));
  row.PadTo(c.figure, kPanelWidth);
}

// The largest of values.
template <std::size_t N>
std::uint64_t Largest(const std::array<std::uint64_t, N>& values) {
  return *std::max_element(values.begin(), values.end());
}

// One row of bars, row 0 the top of rows; each bar is width characters and gap blanks apart.
template <std::size_t N>
void BarRow(PanelRow& row, const PanelCodes& c, const std::array<std::uint64_t, N>& values, int r,
            int rows, int width, int gap) {
  const std::uint64_t max = Largest(values);
  const int below = (rows - 1 - r) * 2;  // the half blocks under this row
  for (std::size_t i = 0; i < N; ++i) {
    const int height = BarHalfBlocks(values[i], max, rows * 2);
    std::string_view glyph = height >= below + 2   ? box::kFullBlock
                             : height == below + 1 ? box::kLowerHalf
                                                   : std::string_view(" ");
    row.Add(glyph == " " ? c.figure : c.bar, RepeatChar(width, glyph));
    if (gap > 0 && i + 1 < N) row.Add(c.figure, Blanks(gap));
  }
}

// The calls of the chart's days, oldest first.
std::array<std::uint64_t, kStatsChartDays> ChartDays(const BoardFigures& figures) {
  std::array<std::uint64_t, kStatsChartDays> calls{};
  for (int i = 0; i < kStatsChartDays; ++i) {
    calls[static_cast<std::size_t>(i)] =
        figures.days[static_cast<std::size_t>(kStatsChartDays - 1 - i)].calls;
  }
  return calls;
}

Text PeakText(std::uint64_t max) { return " (most " + Text(TrimBlanks(FigureCell(max, 7))) + ")"; }

// The left side of panel row r below the totals: the chart of the days, then the hours.
void ChartSide(PanelRow& row, const PanelCodes& c, const BoardFigures& figures, int r) {
  const std::array<std::uint64_t, kStatsChartDays> days = ChartDays(figures);
  const std::uint64_t day_max = Largest(days);
  const std::uint64_t hour_max = Largest(figures.calls_per_hour);
  const int day_heading = 0;
  const int day_labels = day_heading + kDayBarRows + 1;
  const int hour_heading = day_labels + 1;
  const int hour_labels = hour_heading + kHourBarRows + 1;
  if (r == day_heading) {
    row.Add(c.heading, " Calls per day, last 14 days");
    if (day_max != 0) row.Add(c.heading, PeakText(day_max));
  } else if (r < day_labels) {
    row.Add(c.figure, " ");
    if (day_max != 0) {
      BarRow(row, c, days, r - day_heading - 1, kDayBarRows, 2, 1);
    } else if (r == day_heading + 2) {
      row.Add(c.axis, "    No calls in these 14 days.");
    }
  } else if (r == day_labels) {
    if (day_max != 0) {
      for (int i = 0; i < kStatsChartDays; ++i) {
        CalendarDate date = DaysBefore(figures.today, kStatsChartDays - 1 - i);
        char text[8];
        std::snprintf(text, sizeof text, " %02d", date.day % 100);
        row.Add(c.axis, text);
      }
    }
  } else if (r == hour_heading) {
    row.Add(c.heading, " Calls by hour, last 30 days");
    if (hour_max != 0) row.Add(c.heading, PeakText(hour_max));
  } else if (r < hour_labels) {
    row.Add(c.figure, " ");
    if (hour_max != 0) {
      BarRow(row, c, figures.calls_per_hour, r - hour_heading - 1, kHourBarRows, 1, 0);
    } else if (r == hour_heading + 2) {
      row.Add(c.axis, "    No calls in these 30 days.");
    }
  } else if (r == hour_labels && hour_max != 0) {
    row.Add(c.axis, " " + Text(kHourLabels));
  }
  row.PadTo(c.figure, kLeftWidth);
}

// A line of the list of most calls: its rank, the name and the count.
void TopCallerLine(PanelRow& row, const PanelCodes& c, const BoardFigures& figures, std::size_t i) {
  if (i < figures.top_callers.size()) {
    const TopCaller& top = figures.top_callers[i];
    row.Add(c.heading, std::to_string(i + 1) + ". ");
    row.Add(c.figure, ShownName(top.name, kNameWidth) + FigureCell(top.count, 5));
  } else if (i == 0) {
    row.Add(c.figure, "No calls yet.");
  }
}

// A line of the list of the most of each count.
void TopLine(PanelRow& row, const PanelCodes& c, std::string_view label,
             const std::optional<TopCaller>& top) {
  row.Add(c.heading, Fixed(label, 6));
  if (top) {
    row.Add(c.figure, ShownName(top->name, 18) + " " + FigureCell(top->count, 5));
  } else {
    row.Add(c.figure, "-");
  }
}

// The right side of panel row r below the totals: who called most, and most of each count.
void TopSide(PanelRow& row, const PanelCodes& c, const BoardFigures& figures, int r) {
  constexpr int kCallers = static_cast<int>(kStatsTopCallers);
  if (r == 0) {
    row.Add(c.heading, "Most calls, last 30 days");
  } else if (r <= kCallers) {
    TopCallerLine(row, c, figures, static_cast<std::size_t>(r - 1));
  } else if (r == kCallers + 1) {
    row.Add(c.heading, "Most of each, last 30 days");
  } else if (r == kCallers + 2) {
    TopLine(row, c, "Up", figures.top_uploads);
  } else if (r == kCallers + 3) {
    TopLine(row, c, "Down", figures.top_downloads);
  } else if (r == kCallers + 4) {
    TopLine(row, c, "Msgs", figures.top_messages);
  } else if (r == kCallers + 5) {
    TopLine(row, c, "Doors", figures.top_doors);
  }
  row.PadTo(c.figure, kPanelWidth);
}

}  // namespace

CallerBulletinCodes StatsCodesFor(const Settings& settings) {
  Settings colours = settings;
  colours.TitleFG = settings.StatsTitleFG;
  colours.TitleBG = settings.StatsTitleBG;
  colours.PCH_Options = settings.Stats_Options;
  colours.LabelFG = settings.StatsLabelFG;
  colours.InteriorBG = settings.StatsInteriorBG;
  colours.CallerFG = settings.StatsCallerFG;
  colours.NewUserFG = settings.StatsNewUserFG;
  return CallerCodesFor(colours);
}

Text FigureCell(std::uint64_t value, int width) {
  Text digits = std::to_string(value);
  if (static_cast<int>(digits.size()) > width) digits = std::to_string(value / 1000) + "K";
  if (static_cast<int>(digits.size()) > width) digits = std::to_string(value / 1000000) + "M";
  return RightAligned(digits, width);
}

Text ChangeText(std::uint64_t now, std::uint64_t before) {
  if (before == 0) return now == 0 ? "0%" : "new";
  const double change = (static_cast<double>(now) - static_cast<double>(before)) * 100.0 /
                        static_cast<double>(before);
  const long long rounded = std::llround(change);
  if (rounded > 999) return ">+999%";
  if (rounded > 0) return "+" + std::to_string(rounded) + "%";
  return std::to_string(rounded) + "%";
}

int BarHalfBlocks(std::uint64_t value, std::uint64_t max, int half_blocks) {
  if (value == 0 || max == 0) return 0;
  // Rounded up, so that the smallest count still shows and only the largest fills the bar.
  const auto steps = static_cast<std::uint64_t>(half_blocks);
  const std::uint64_t height = value >= max ? steps : (value * steps + max - 1) / max;
  return static_cast<int>(std::min(height, steps));
}

void WriteStatsBulletin(ByteSink& sink, const Settings& settings, const BoardFigures& figures,
                        Spinner& spinner) {
  const CallerBulletinCodes f = StatsCodesFor(settings);
  const PanelCodes c = PanelCodesFor(settings);
  WritePanelHead(sink, f, settings.StatsFirstLine, settings.StatsTitleText, kTotalsLabels);
  for (int r = 0; r < kStatsRows; ++r) {
    spinner.Spin();
    PanelRow row;
    const int totals = static_cast<int>(kStatsPeriods.size());
    if (r < totals) {
      TotalsRow(row, c, figures, static_cast<std::size_t>(r));
    } else {
      ChartSide(row, c, figures, r - totals);
      TopSide(row, c, figures, r - totals);
    }
    WriteLine(sink, PanelLine(f, row.bytes()));
  }
  WritePanelEnd(sink, f, settings.StatsLastLine);
}

}  // namespace kavlor
