#include "config/ini_store.h"

#include <algorithm>

#include "app/status_line.h"
#include "text/files.h"
#include "text/line_reader.h"

namespace kavlor {

namespace {

constexpr std::string_view kLoadSection = "Initialize";

// True when line begins with pattern, letters a to z compared without regard to case;
// pattern is already upper-cased.
bool BeginsWith(std::string_view line, const Text& pattern) {
  std::string_view head = LeftPart(line, static_cast<int>(pattern.size()));
  return head.size() == pattern.size() && UpperCase(head) == pattern;
}

}  // namespace

void LoadIniLines(IniStore& store, LineReader& reader) {
  store.IniLines.clear();
  store.IniLineCount = 0;
  // Every retained line is kept: a file longer than the BBS's usual few dozen lines still
  // finds the keys it holds near its end.
  while (!reader.AtEndOfFile()) {
    std::string_view line = reader.ReadLine();
    if (line.empty() || line.front() == ';') continue;
    store.IniLines.emplace_back(line);
    ++store.IniLineCount;
  }
}

Text IniValue(const IniStore& store, std::string_view section, std::string_view key,
              std::string_view fallback) {
  const Text header = UpperCase("[" + Text(section) + "]");
  const Text key_pattern = UpperCase(key);
  const std::size_t count = std::min(store.IniLineCount, store.IniLines.size());

  std::size_t i = 0;
  while (i < count && !BeginsWith(store.IniLines[i], header)) ++i;
  if (i == count) return Text(fallback);

  for (std::size_t j = i + 1; j < count; ++j) {
    const Text& line = store.IniLines[j];
    if (LeftPart(line, 1) == "[") return Text(fallback);
    if (BeginsWith(line, key_pattern)) {
      int p = Find(line, "=");
      return Text(MidPart(line, p + 1));
    }
  }
  return Text(fallback);
}

Text IniLookup(IniStore& store, std::string_view section, std::string_view key,
               std::string_view fallback, std::string_view path, Spinner& spinner) {
  spinner.Spin();
  if (section == kLoadSection) {
    InputFile file = InputFile::Open(path);
    LineReader reader(file);
    LoadIniLines(store, reader);
    return Text();
  }
  return IniValue(store, section, key, fallback);
}

}  // namespace kavlor
