/*
 * Holds the README's INI reference and the setting table to each other in both directions. The
 * README's tables are cut up line by line into one record per key, and a range of numbered keys is
 * widened to single names so that it matches the names KeysOf gives. One test starts from the
 * table and looks for each key's record, comparing default, requirement, kind and limits; the
 * other starts from the records and looks for a row that reads them. Both parse the README anew,
 * so neither depends on the other having run.
 */
#include "config/setting_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

// What the README's INI reference says about one key.
struct DocumentedKey {
  std::string section;
  std::string key;
  std::string default_cell;  // this key's part of the Default column
  std::string kind_cell;
  std::string notes_cell;
};

// The text without leading and trailing blanks.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The result points into the caller's characters, so it lives no longer than they do; text of
  // blanks alone comes back empty.
  return text;
}

// The parts of text between separators, each trimmed.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  // There is one part more than there are separators: text without a separator gives itself, and
  // empty text gives one empty part.
  std::vector<std::string> parts;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    parts.emplace_back(Trimmed(text.substr(0, at)));
    text.remove_prefix(at + separator.size());
  }
  parts.emplace_back(Trimmed(text));
  return parts;
}

// The names in backquotes in a Key cell; "`Skip1` ... `Skip25`" stands for every name between.
std::vector<std::string> KeysOfCell(const std::string& cell) {
  std::vector<std::string> keys;
  for (std::size_t open = cell.find('`'); open != std::string::npos;) {
    std::size_t close = cell.find('`', open + 1);
    keys.push_back(cell.substr(open + 1, close - open - 1));
    // The search goes on behind the closing backquote, which would otherwise be taken for the next
    // opening one.
    open = cell.find('`', close + 1);
  }
  // Only two names joined by exactly this mark are a range; two names with a comma between them
  // stay two keys.
  if (keys.size() == 2 && cell.find("` ... `") != std::string::npos) {
    // For "Skip1" and "Skip25" the stem is "Skip", and the numbers behind it, 1 and 25, give 25
    // keys. The last number is found by the first name's stem length, so both names must share
    // that stem.
    std::size_t digits = keys[0].find_first_of("0123456789");
    std::string stem = keys[0].substr(0, digits);
    int first = std::atoi(keys[0].c_str() + digits);
    int last = std::atoi(keys[1].c_str() + stem.size());
    keys.clear();
    for (int i = first; i <= last; ++i) keys.push_back(stem + std::to_string(i));
  }
  return keys;
}

// Every key of the key tables under "## INI reference", each under its "### `[Section]`".
std::vector<DocumentedKey> IniReference() {
  std::string readme = testing::ReadFileBytes(testing::SourceDir() / "README.md");
  std::size_t begin = readme.find("\n## INI reference\n");
  EXPECT_NE(begin, std::string::npos) << "README.md has no INI reference";
  // A "###" heading does not match, as its third character is no blank, so the section headings
  // stay inside. When no further "##" heading follows, the reference runs to the end of the
  // README.
  std::size_t end = readme.find("\n## ", begin + 1);
  std::string_view reference = std::string_view(readme).substr(begin, end - begin);

  std::vector<DocumentedKey> documented;
  std::string section;
  for (const std::string& line : Split(reference, "\n")) {
    if (line.starts_with("### `[") && line.ends_with("]`")) {
      // Six characters go from the front and two from the back: "### `[NU_Options]`" leaves
      // NU_Options.
      section = line.substr(6, line.size() - 8);
      continue;
    }
    // Skips a table's heading and ruler lines, whose first cell does not start with a backquote,
    // and tables that stand before the first section.
    if (section.empty() || !line.starts_with("| `")) continue;
    // Without its leading bar the line's first part is the Key cell; a closing bar only adds an
    // empty part at the end.
    std::vector<std::string> cells = Split(std::string_view(line).substr(1), "|");
    if (cells.size() < 4) {
      ADD_FAILURE() << "short table row: " << line;
      continue;
    }
    std::vector<std::string> keys = KeysOfCell(cells[0]);
    // Two keys with the cell "White, Gray" get one colour each, while "Skip1" to "Skip25" with the
    // single word "empty" get 25 copies of it.
    std::vector<std::string> defaults = Split(cells[1], ", ");
    // A range of keys shares one default; a list of keys has one default each.
    if (defaults.size() != keys.size()) defaults.assign(keys.size(), cells[1]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      documented.push_back({section, keys[i], defaults[i], cells[2], cells[3]});
    }
  }
  return documented;
}

// The value text that a Default cell names; "(none)" stands for a required setting.
std::string DocumentedFallback(const std::string& cell) {
  if (cell == "empty" || cell == "(none)") return "";
  std::size_t byte = cell.find("(byte 0x");
  if (byte != std::string::npos) {
    // The two hex digits start eight characters on, right after "0x": "(byte 0xFB)" gives a text
    // of the single byte FB, whatever else the cell shows.
    return std::string(1, static_cast<char>(std::stoi(cell.substr(byte + 8, 2), nullptr, 16)));
  }
  return cell;
}

// The word that starts the Kind column for a kind.
std::string_view KindWord(SettingKind kind) {
  switch (kind) {
    case SettingKind::kNumber:
      return "Number";
    case SettingKind::kYesNo:
      return "Yes/no";
    case SettingKind::kColour:
      return "Colour";
    case SettingKind::kFirstCharacter:
      return "First character";
    // Plain texts, file names, the log's name and the skip list share this word, and so does a
    // kind added without a case of its own.
    default:
      return "Text";
  }
}

TEST(IniReferenceTest, EverySettingIsDocumentedWithItsSectionDefaultKindAndLimits) {
  const std::vector<DocumentedKey> documented = IniReference();
  for (const SettingRow& row : SettingTable()) {
    for (const Text& key : KeysOf(row)) {
      const std::string name = std::string(row.section) + "." + key;
      const DocumentedKey* doc = nullptr;
      for (const DocumentedKey& d : documented) {
        // The section must match too, since HtmlFile and the bar colours occur in two sections
        // each.
        if (d.section == row.section && d.key == key) doc = &d;
      }
      if (doc == nullptr) {
        ADD_FAILURE() << name << " is not in the INI reference";
        continue;
      }
      bool required = row.required != Requirement::kOptional;
      // Compared both ways: a required setting must say "(none)", and an optional one must not. A
      // setting required only under a condition counts as required here.
      EXPECT_EQ(doc->default_cell == "(none)", required) << name << ": " << doc->default_cell;
      EXPECT_EQ(DocumentedFallback(doc->default_cell), row.fallback) << name;
      EXPECT_TRUE(doc->kind_cell.starts_with(KindWord(row.kind))) << name << ": " << doc->kind_cell;
      const std::string& notes = doc->notes_cell;
      if (row.least && row.most) {
        // Limits of 1 and 100 are looked for as "1 to 100" anywhere in the notes, so the rest of
        // the wording is free.
        std::string range = std::to_string(*row.least) + " to " + std::to_string(*row.most);
        EXPECT_NE(notes.find(range), std::string::npos) << name << ": " << notes;
      } else if (row.least) {
        std::string floor = "At least " + std::to_string(*row.least);
        EXPECT_NE(notes.find(floor), std::string::npos) << name << ": " << notes;
      }
    }
  }
}

TEST(IniReferenceTest, EveryDocumentedKeyIsASetting) {
  const std::vector<DocumentedKey> documented = IniReference();
  // Without this, a README whose tables were not recognised would pass, as the loop below would
  // have nothing to check.
  EXPECT_FALSE(documented.empty());
  for (const DocumentedKey& doc : documented) {
    bool found = false;
    for (const SettingRow& row : SettingTable()) {
      for (const Text& key : KeysOf(row))
        found = found || (row.section == doc.section && key == doc.key);
    }
    EXPECT_TRUE(found) << doc.section << "." << doc.key << " is documented but never read";
  }
}

}  // namespace
}  // namespace kavlor
