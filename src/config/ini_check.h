#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/ini_store.h"
#include "text/findings.h"
#include "text/text.h"

namespace kavlor {

// Looks at the lines of the settings' sections while the INI file loads, for what no lookup
// reads as its writer meant: a section header that names no section of Kavlor, a key that is
// no setting there, a line that answers the lookup of a shorter key, a line without "=", a
// character of a UTF-8 file that code page 437 lacks, and a section that stands a second time.
class IniCheck : public IniLineWatcher {
 public:
  // A check of the sections and keys of the setting table.
  IniCheck();

  // Checks one line of the file, in the section it stands in.
  void OnLine(std::string_view line, std::span<const char32_t> missing) override;

  // The findings in the order of their lines; past a screenful, one line tells how many more.
  Findings TakeFindings();

 private:
  // One section that the settings are read from, with the keys they look up there.
  struct Section {
    Text name;
    Text header;                 // "[NAME]", upper-cased
    std::vector<Text> keys;      // as the setting table spells them
    std::vector<Text> patterns;  // the same, upper-cased
    bool seen = false;
  };

  // Adds a finding, or only counts it once there are many.
  void Add(Text text);
  // Checks a "[" line that is no header of a settings section.
  void CheckHeader(std::string_view line);
  // Checks the key of a line of the current section.
  void CheckKey(std::string_view line);
  // The section other than the current one whose keys hold key (upper-cased), or none.
  const Section* OwnerOf(const Text& key) const;

  std::vector<Section> sections_;
  std::vector<Text> known_sections_;  // every section Kavlor reads, [Drives] too
  Section* current_ = nullptr;        // the section the lines now belong to, when they are read
  std::vector<bool> answered_;        // per key of current_: a line has answered its lookup
  std::size_t longest_key_ = 0;
  Findings findings_;
  std::size_t not_listed_ = 0;
};

// The finding of an INI file that mixes UTF-8 characters with other bytes, which is read as code
// page 437, so that its UTF-8 characters show as two or three; none for any other file.
std::optional<Finding> CharsetFinding(const IniStore& store, std::string_view ini_path);

}  // namespace kavlor
