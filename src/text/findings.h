#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kavlor {

// Something the run noticed and went on past, worth a line to the sysop after the run.
struct Finding {
  Text text;  // the whole sentence, without the "Warning: " the run puts before it
};

// The findings of a run, in the order they were made.
using Findings = std::vector<Finding>;

// The number of single-character insertions, deletions and replacements that turn a into b,
// letters a to z compared without regard to case.
int EditDistance(std::string_view a, std::string_view b);

// The name of names nearest to text by EditDistance when it is near enough to be a likely
// misspelling, the first of equally near ones; none when every name is far off.
std::optional<std::string_view> ClosestName(std::string_view text,
                                            std::span<const std::string_view> names);

// A value as a finding quotes it: in double quotes when it has a blank at either end, cut with
// "..." when it is too long to read on one line.
Text ShownValue(std::string_view value);

}  // namespace kavlor
