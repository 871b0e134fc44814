#include "text/findings.h"

#include <algorithm>
#include <numeric>

namespace kavlor {

namespace {

// Values longer than this are cut in a finding, so that it stays about one screen line.
constexpr std::size_t kLongestShown = 40;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int EditDistance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      int replaced = diagonal + (Upper(a[i - 1]) == Upper(b[j - 1]) ? 0 : 1);
      diagonal = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, replaced});
    }
  }
  return row[b.size()];
}

std::optional<std::string_view> ClosestName(std::string_view text,
                                            std::span<const std::string_view> names) {
  // Names are short: comparing a long text with them only costs time and finds nothing.
  if (text.size() > 2 * kLongestShown) return std::nullopt;
  std::optional<std::string_view> best;
  int best_distance = 0;
  for (std::string_view name : names) {
    int distance = EditDistance(text, name);
    if (!best || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  // Near enough: at most a third of the name's letters wrong, and never every one.
  if (!best || best_distance == 0 || best_distance * 3 > static_cast<int>(best->size()) + 2) {
    return std::nullopt;
  }
  return best;
}

Text ShownValue(std::string_view value) {
  Text shown(value.substr(0, kLongestShown));
  if (value.size() > kLongestShown) shown += "...";
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) shown = "\"" + shown + "\"";
  return shown;
}

}  // namespace kavlor
