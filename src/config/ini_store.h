#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "config/ini_lines.h"
#include "files/path_resolver.h"
#include "text/text.h"

namespace kavlor {

class ByteSource;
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
  // Sections, wanted too, whose every line the load keeps, whatever key it begins with.
  std::vector<Text> WholeSections;
  // kUtf8 when the lines were turned from UTF-8 into code page 437, else as they stand.
  IniCharset Charset = IniCharset::kCp437;
  // In a file of kMixed bytes, the number (from 1, empty and comment lines counted) and the
  // text of the first line that holds a byte that is no UTF-8; 0 in any other file.
  std::size_t FirstNonUtf8Line = 0;
  Text FirstNonUtf8Text;
};

// Sees every line that the load reads, whether the store keeps it or not.
class IniLineWatcher {
 public:
  virtual ~IniLineWatcher() = default;
  // Called in file order with each line but empty and comment lines, in code page 437;
  // missing holds the characters of a UTF-8 line that became "?".
  virtual void OnLine(std::string_view line, std::span<const char32_t> missing) = 0;
};

// Replaces the store's lines by the retained lines of source: all but empty lines and lines
// that begin with ";" (and, with WantedSections, all but the lines of those sections). A
// source that is valid UTF-8 with a multi-byte sequence is read as UTF-8 (its byte-order mark
// skipped), any other as code page 437; watcher, when given, sees each line.
void LoadIniLines(IniStore& store, ByteSource& source, IniLineWatcher* watcher = nullptr);

// The value of key in section, or fallback when the section or the key is not there.
Text IniValue(const IniStore& store, std::string_view section, std::string_view key,
              std::string_view fallback);

// The lines under the first header of section, up to the next "[" line.
std::vector<Text> IniSectionLines(const IniStore& store, std::string_view section);

// Advances spinner once, then replaces the store's lines by the retained lines of the file at
// path (looked up through paths), as LoadIniLines does.
void LoadIniFile(IniStore& store, const PathResolver& paths, std::string_view path,
                 Spinner& spinner, IniLineWatcher* watcher = nullptr);

// Advances spinner once, then returns IniValue(store, section, key, fallback).
Text IniLookup(const IniStore& store, std::string_view section, std::string_view key,
               std::string_view fallback, Spinner& spinner);

}  // namespace kavlor
