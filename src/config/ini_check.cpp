#include "config/ini_check.h"

#include <algorithm>
#include <cstdio>

#include "config/ini_lines.h"
#include "config/setting_table.h"

namespace kavlor {

namespace {

// Findings of the check beyond this many are only counted: a file of junk should not bury the
// rest of the run's output.
constexpr std::size_t kMostListed = 20;

// "U+2603": how a finding names a character.
Text CodePointName(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

// The names joined as "A", "A and B", "A, B and C".
Text Listed(const std::vector<Text>& names) {
  Text text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The text of line before its first "=" (the whole line without one), trailing blanks dropped.
std::string_view KeyOf(std::string_view line) {
  std::string_view key = line.substr(0, line.find('='));
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

}  // namespace

IniCheck::IniCheck() {
  for (const Text& name : SettingsSections()) {
    Section section;
    section.name = name;
    section.header = UpperCase("[" + name + "]");
    for (const SettingRow& row : SettingTable()) {
      if (row.section != name) continue;
      for (Text& key : KeysOf(row)) {
        if (std::find(section.keys.begin(), section.keys.end(), key) != section.keys.end())
          continue;
        section.patterns.push_back(UpperCase(key));
        longest_key_ = std::max(longest_key_, key.size());
        section.keys.push_back(std::move(key));
      }
    }
    sections_.push_back(std::move(section));
  }
}

void IniCheck::Add(Text text) {
  if (findings_.size() < kMostListed) {
    findings_.push_back({std::move(text)});
  } else {
    ++not_listed_;
  }
}

const IniCheck::Section* IniCheck::OwnerOf(const Text& key) const {
  for (const Section& section : sections_) {
    if (&section == current_) continue;
    if (std::find(section.patterns.begin(), section.patterns.end(), key) !=
        section.patterns.end()) {
      return &section;
    }
  }
  return nullptr;
}

void IniCheck::OnLine(std::string_view line, std::span<const char32_t> missing) {
  if (line.front() == '[') {
    // Any "[" line ends the section before it, as it ends a lookup.
    current_ = nullptr;
    Text head = UpperCase(line.substr(0, 40));
    for (Section& section : sections_) {
      if (!head.starts_with(section.header)) continue;
      if (section.seen) {
        Add("[" + section.name + "] stands twice; only the first is read, not the lines under " +
            "this one.");
      } else {
        section.seen = true;
        current_ = &section;
        answered_.assign(section.keys.size(), false);
      }
      break;
    }
    return;
  }
  if (current_ == nullptr) return;
  if (!missing.empty()) {
    std::vector<Text> names;
    for (char32_t code : missing) {
      if (names.size() == 3) {
        names.push_back("more");
        break;
      }
      names.push_back(CodePointName(code));
    }
    // The glyphs of control bytes are there in code page 437, but only as bytes that act.
    auto controls = std::count_if(missing.begin(), missing.end(), IsControlGlyph);
    Text why = controls == 0 ? "which code page 437 lacks"
               : static_cast<std::size_t>(controls) < missing.size()
                   ? "which code page 437 lacks or has only as control bytes"
               : missing.size() == 1 ? "whose code page 437 byte is a control byte"
                                     : "whose code page 437 bytes are control bytes";
    Add(ShownValue(KeyOf(line)) + " in [" + current_->name + "] holds " + Listed(names) + ", " +
        why + "; \"?\" is used.");
  }
  CheckKey(line);
}

void IniCheck::CheckKey(std::string_view line) {
  const Section& section = *current_;
  // The line and its section, as each finding begins; built only for a finding.
  auto shown = [&] { return ShownValue(line) + " in [" + section.name + "]"; };
  const Text key = UpperCase(KeyOf(line));
  const Text head = UpperCase(line.substr(0, longest_key_));
  std::vector<Text> answers;  // the keys whose lookup this line answers
  bool exact = false;
  for (std::size_t k = 0; k < section.patterns.size(); ++k) {
    const Text& pattern = section.patterns[k];
    if (pattern == key) exact = true;
    if (answered_[k] || !head.starts_with(pattern)) continue;
    answered_[k] = true;
    if (pattern != key) answers.push_back(section.keys[k]);
  }
  bool has_equals = line.find('=') != std::string_view::npos;
  if (!has_equals && (exact || !answers.empty())) {
    Text read_as = exact ? Text(KeyOf(line)) : answers.front();
    Add(shown() + " has no \"=\", so " + read_as + " reads the whole line.");
    return;
  }
  if (!answers.empty()) {
    const Text because = " (a key only has to begin a line)";
    if (exact) {
      Add(shown() + " also answers " + Listed(answers) + because + "; put " + answers.front() +
          "= first.");
    } else {
      Add(shown() + " is no setting, but " + Listed(answers) + " reads it" + because + ".");
    }
    return;
  }
  if (exact) return;
  std::string_view trimmed = TrimLeft(KeyOf(line));
  Text upper_trimmed = UpperCase(trimmed);
  if (trimmed.size() < KeyOf(line).size() &&
      std::find(section.patterns.begin(), section.patterns.end(), upper_trimmed) !=
          section.patterns.end()) {
    Add(shown() + " starts with a blank, so it is not read; a key starts in column 1.");
    return;
  }
  if (const Section* owner = OwnerOf(key)) {
    Add(shown() + " is not read there; it belongs in [" + owner->name + "].");
    return;
  }
  if (findings_.size() >= kMostListed) {
    ++not_listed_;  // the hint is the costly part, and an unlisted finding needs none
    return;
  }
  Text hint;
  for (const Section& other : sections_) {
    std::vector<std::string_view> names(other.keys.begin(), other.keys.end());
    std::optional<std::string_view> near = ClosestName(trimmed, names);
    if (!near) continue;
    // A key of this section comes first; one of another section names its section.
    if (&other == current_) {
      hint = " (" + Text(*near) + "?)";
      break;
    }
    if (hint.empty()) hint = " (" + Text(*near) + " in [" + other.name + "]?)";
  }
  Add(shown() + " is no setting" + hint + "; it is not read.");
}

std::optional<Finding> CharsetFinding(const IniStore& store, std::string_view ini_path) {
  if (store.Charset != IniCharset::kMixed) return std::nullopt;
  return Finding{Text(ini_path) + " mixes UTF-8 characters with bytes that are no UTF-8, so " +
                 "it is read as code page 437; save it all in one of the two."};
}

Findings IniCheck::TakeFindings() {
  Findings findings = std::move(findings_);
  if (not_listed_ > 0) {
    findings.push_back({std::to_string(not_listed_) + " more lines of the INI file have such " +
                        "findings; they are not listed."});
  }
  findings_.clear();
  not_listed_ = 0;
  return findings;
}

}  // namespace kavlor
