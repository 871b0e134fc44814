#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "config/ini_store.h"
#include "text/byte_stream.h"

namespace kavlor::testing {

// The bytes of an INI file made of these lines, each ended by CR LF.
inline std::string IniText(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// A store loaded from bytes in memory, as the load would read them from a file.
inline IniStore StoreOf(std::string bytes) {
  MemorySource source(std::move(bytes));
  IniStore store;
  LoadIniLines(store, source);
  return store;
}

}  // namespace kavlor::testing
