#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace kavlor {

class LineReader;
class Spinner;

// The INI file's retained lines, loaded once and then only read.
struct IniStore {
  std::vector<Text> IniLines;    // every retained line as read, in file order
  std::size_t IniLineCount = 0;  // entries of IniLines in use
  // The sections that lookups will ask for; when not empty, the load keeps only the lines
  // that a lookup in one of them can reach, so a huge INI file costs no memory.
  std::vector<Text> WantedSections;
  // The keys that lookups in those sections will ask for; when not empty, a line under a
  // wanted header is kept only when it is the first there to begin with one of them.
  std::vector<Text> WantedKeys;
};

// Replaces the store's lines by the retained lines of reader: all but empty lines and lines
// that begin with ";" (and, with WantedSections, all but the lines of those sections).
void LoadIniLines(IniStore& store, LineReader& reader);

// The value of key in section, or fallback when the section or the key is not there.
Text IniValue(const IniStore& store, std::string_view section, std::string_view key,
              std::string_view fallback);

// Advances spinner once, then replaces the store's lines by the retained lines of the file at
// path, as LoadIniLines does.
void LoadIniFile(IniStore& store, std::string_view path, Spinner& spinner);

// Advances spinner once, then returns IniValue(store, section, key, fallback).
Text IniLookup(const IniStore& store, std::string_view section, std::string_view key,
               std::string_view fallback, Spinner& spinner);

}  // namespace kavlor
