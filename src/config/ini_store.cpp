#include "config/ini_store.h"

#include <algorithm>
#include <optional>

#include "config/ini_lines.h"
#include "console/progress.h"
#include "files/files.h"

namespace kavlor {

namespace {

// True when line begins with pattern, letters a to z compared without regard to case;
// pattern is already upper-cased.
bool BeginsWith(std::string_view line, const Text& pattern) {
  std::string_view head = LeftPart(line, static_cast<int>(pattern.size()));
  return head.size() == pattern.size() && UpperCase(head) == pattern;
}

bool IsHeaderLine(std::string_view line) { return LeftPart(line, 1) == "["; }

Text HeaderPattern(std::string_view section) { return UpperCase("[" + Text(section) + "]"); }

// Decides, line by line, which retained lines a lookup in a wanted section can reach: the
// first header of each wanted section, the first line under it to begin with each wanted
// key (every line when no keys are given), and one "[" line that ends the section.
class SectionFilter {
 public:
  SectionFilter(const std::vector<Text>& sections, const std::vector<Text>& keys,
                const std::vector<Text>& whole_sections) {
    for (const Text& section : sections) unseen_headers_.push_back(HeaderPattern(section));
    for (const Text& section : whole_sections) {
      unseen_headers_.push_back(HeaderPattern(section));
      whole_headers_.push_back(HeaderPattern(section));
    }
    for (const Text& key : keys) {
      keys_.push_back(UpperCase(key));
      longest_key_ = std::max(longest_key_, static_cast<int>(key.size()));
    }
    found_.assign(keys_.size(), false);
  }

  bool Keeps(std::string_view line, bool last_kept_is_header) {
    if (unseen_headers_.empty() && !in_wanted_) return false;
    if (!IsHeaderLine(line)) return in_wanted_ && (in_whole_ || AnswersAKey(line));
    auto first = std::remove_if(unseen_headers_.begin(), unseen_headers_.end(),
                                [&](const Text& header) { return BeginsWith(line, header); });
    bool wanted = first != unseen_headers_.end();
    unseen_headers_.erase(first, unseen_headers_.end());
    bool ends_wanted = in_wanted_;
    in_wanted_ = wanted;
    in_whole_ = wanted && std::any_of(whole_headers_.begin(), whole_headers_.end(),
                                      [&](const Text& header) { return BeginsWith(line, header); });
    if (wanted) found_.assign(keys_.size(), false);
    // Any "[" line ends the section before it; one such line is enough to mark the end.
    return wanted || (ends_wanted && !last_kept_is_header);
  }

 private:
  // True when line is the first of its section to begin with one of the keys.
  bool AnswersAKey(std::string_view line) {
    if (keys_.empty()) return true;
    // The keys are short, so upper-casing the start of the line once serves every key.
    Text head = UpperCase(LeftPart(line, longest_key_));
    bool answers = false;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      if (!found_[k] && head.size() >= keys_[k].size() &&
          head.compare(0, keys_[k].size(), keys_[k]) == 0) {
        found_[k] = true;
        answers = true;
      }
    }
    return answers;
  }

  int longest_key_ = 0;
  std::vector<Text> unseen_headers_;
  std::vector<Text> whole_headers_;
  std::vector<Text> keys_;
  std::vector<bool> found_;
  bool in_wanted_ = false;
  bool in_whole_ = false;  // the wanted section is one whose every line is kept
};

}  // namespace

void LoadIniLines(IniStore& store, ByteSource& source, IniLineWatcher* watcher) {
  store.IniLines.clear();
  store.IniLineCount = 0;
  store.Charset = CharsetOf(source);
  store.FirstNonUtf8Line = 0;
  store.FirstNonUtf8Text.clear();
  const bool utf8 = store.Charset == IniCharset::kUtf8;
  const bool mixed = store.Charset == IniCharset::kMixed;
  std::size_t number = 0;
  // No line cap: a file longer than the BBS's usual few dozen lines still finds the keys it
  // holds near its end.
  std::optional<SectionFilter> filter;
  if (!store.WantedSections.empty() || !store.WholeSections.empty()) {
    filter.emplace(store.WantedSections, store.WantedKeys, store.WholeSections);
  }
  // A UTF-8 character takes at most 4 bytes, so the longest text fits in 4 times its bytes.
  IniLineSplitter splitter(source, utf8 ? 4 * kMaxTextLength : kMaxTextLength);
  Text raw;
  Cp437Text converted;
  bool first = true;
  while (splitter.Next(raw)) {
    ++number;
    if (mixed && store.FirstNonUtf8Line == 0 && HoldsNonUtf8(raw)) {
      store.FirstNonUtf8Line = number;
      store.FirstNonUtf8Text = raw;
    }
    if (utf8) {
      std::string_view bytes = raw;
      if (first && bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(3);
      converted = Cp437FromUtf8(bytes);
    } else {
      converted.text.swap(raw);
    }
    first = false;
    std::string_view line = converted.text;
    if (line.empty() || line.front() == ';') continue;
    if (watcher != nullptr) watcher->OnLine(line, converted.missing);
    bool last_is_header = !store.IniLines.empty() && IsHeaderLine(store.IniLines.back());
    if (filter && !filter->Keeps(line, last_is_header)) continue;
    store.IniLines.emplace_back(line);
    ++store.IniLineCount;
  }
}

Text IniValue(const IniStore& store, std::string_view section, std::string_view key,
              std::string_view fallback) {
  const Text header = HeaderPattern(section);
  const Text key_pattern = UpperCase(key);
  const std::size_t count = std::min(store.IniLineCount, store.IniLines.size());

  std::size_t i = 0;
  while (i < count && !BeginsWith(store.IniLines[i], header)) ++i;
  if (i == count) return Text(fallback);

  for (std::size_t j = i + 1; j < count; ++j) {
    const Text& line = store.IniLines[j];
    if (IsHeaderLine(line)) return Text(fallback);
    if (BeginsWith(line, key_pattern)) {
      int p = Find(line, "=");
      return Text(MidPart(line, p + 1));
    }
  }
  return Text(fallback);
}

std::vector<Text> IniSectionLines(const IniStore& store, std::string_view section) {
  const Text header = HeaderPattern(section);
  const std::size_t count = std::min(store.IniLineCount, store.IniLines.size());
  std::size_t i = 0;
  while (i < count && !BeginsWith(store.IniLines[i], header)) ++i;
  std::vector<Text> lines;
  for (std::size_t j = i + 1; j < count && !IsHeaderLine(store.IniLines[j]); ++j) {
    lines.push_back(store.IniLines[j]);
  }
  return lines;
}

void LoadIniFile(IniStore& store, const PathResolver& paths, std::string_view path,
                 Spinner& spinner, IniLineWatcher* watcher) {
  spinner.Spin();
  InputFile file = InputFile::Open(paths, path);
  LoadIniLines(store, file, watcher);
}

Text IniLookup(const IniStore& store, std::string_view section, std::string_view key,
               std::string_view fallback, Spinner& spinner) {
  spinner.Spin();
  return IniValue(store, section, key, fallback);
}

}  // namespace kavlor
