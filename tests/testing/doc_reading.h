#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor::testing {

// The part of a Markdown text from the line heading (such as "## Nightly use") up to the next
// heading of the same level or higher outside fenced blocks; "" when there is no such line.
inline std::string MarkdownSection(const std::string& text, std::string_view heading) {
  std::size_t begin = text.find("\n" + std::string(heading) + "\n");
  if (begin == std::string::npos) return {};
  const std::size_t level = heading.find(' ');
  bool fenced = false;
  std::size_t at = text.find('\n', begin + 1) + 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(at, end - at);
    std::size_t lead = line.find_first_not_of(' ');
    if (lead != std::string_view::npos && line.substr(lead).starts_with("```")) fenced = !fenced;
    std::size_t hashes = line.find_first_not_of('#');
    if (!fenced && hashes > 0 && hashes <= level && hashes < line.size() && line[hashes] == ' ') {
      return text.substr(begin + 1, at - begin - 1);
    }
    at = end + 1;
  }
  return text.substr(begin + 1);
}

// The lines of the fenced code blocks of a Markdown text whose fence names language, each
// without the indentation of its fence.
inline std::vector<std::vector<std::string>> FencedBlocks(const std::string& text,
                                                          std::string_view language) {
  std::vector<std::vector<std::string>> blocks;
  std::vector<std::string>* block = nullptr;
  std::size_t indent = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::size_t lead = line.find_first_not_of(' ');
    std::string_view trimmed = lead == std::string::npos ? "" : std::string_view(line).substr(lead);
    if (trimmed.starts_with("```")) {
      if (block != nullptr) {
        block = nullptr;
      } else if (trimmed.substr(3) == language) {
        block = &blocks.emplace_back();
        indent = lead;
      } else {
        block = &blocks.emplace_back();  // another language: gathered, then dropped below
        indent = std::string::npos;
      }
      continue;
    }
    if (block != nullptr && indent != std::string::npos) {
      block->push_back(line.size() > indent ? line.substr(indent) : std::string());
    }
  }
  std::erase_if(blocks, [](const std::vector<std::string>& b) { return b.empty(); });
  return blocks;
}

// The code spans (`...`) of a Markdown text outside its fenced blocks, in order.
inline std::vector<std::string> CodeSpans(const std::string& text) {
  std::vector<std::string> spans;
  bool fenced = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    std::size_t lead = line.find_first_not_of(' ');
    if (lead != std::string_view::npos && line.substr(lead).starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    for (std::size_t open = line.find('`'); open != std::string_view::npos;) {
      std::size_t close = line.find('`', open + 1);
      if (close == std::string_view::npos) break;
      spans.emplace_back(line.substr(open + 1, close - open - 1));
      open = line.find('`', close + 1);
    }
  }
  return spans;
}

// The text of a manual page's source with its escapes for "-", "\" and fonts undone.
inline std::string ManPlainText(const std::string& source) {
  std::string plain;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '\\' || i + 1 == source.size()) {
      plain += source[i];
      continue;
    }
    char next = source[i + 1];
    if (next == '-') {
      plain += '-';
      ++i;
    } else if (next == 'e') {
      plain += '\\';
      ++i;
    } else if (next == 'f' && i + 2 < source.size()) {
      i += 2;
    } else if (next == '(' && i + 3 < source.size()) {
      plain += '?';
      i += 3;
    } else if (next == '&') {
      ++i;
    } else {
      plain += source[i];
    }
  }
  return plain;
}

// The lines of a manual page's source from ".SH name" up to the next ".SH".
inline std::vector<std::string> ManSection(const std::string& source, std::string_view name) {
  std::vector<std::string> lines;
  bool inside = false;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(at, end - at);
    at = end + 1;
    if (line.starts_with(".SH ")) {
      std::string title = line.substr(4);
      if (title.size() >= 2 && title.front() == '"' && title.back() == '"') {
        title = title.substr(1, title.size() - 2);
      }
      inside = title == name;
      continue;
    }
    if (inside) lines.push_back(line);
  }
  return lines;
}

// The headings of a manual page's sections, in order.
inline std::vector<std::string> ManSectionNames(const std::string& source) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = source.find("\n.SH ", at)) != std::string::npos) {
    std::size_t end = source.find('\n', at + 1);
    names.push_back(source.substr(at + 5, end - at - 5));
    at = end;
  }
  return names;
}

// The options that a text names: words that start with "-" or "--" and a small letter, and
// stand after a blank, a bracket, a quote or the start of the text.
inline std::vector<std::string> OptionsIn(std::string_view text) {
  std::vector<std::string> options;
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '/';
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i > 0 && is_word(text[i - 1]))) continue;
    std::size_t start = i;
    std::size_t letters = text.compare(i, 2, "--") == 0 ? i + 2 : i + 1;
    if (letters >= text.size() || text[letters] < 'a' || text[letters] > 'z') continue;
    std::size_t end = letters;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    if (end < text.size() && is_word(text[end])) continue;  // "-DCMAKE", "-x1"
    options.emplace_back(text.substr(start, end - start));
    i = end;
  }
  return options;
}

}  // namespace kavlor::testing
