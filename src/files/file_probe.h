#pragma once

#include <string>
#include <string_view>

#include "files/path_resolver.h"

namespace kavlor {

// What would stop the file at path (looked up through paths, as below) from being opened for
// reading, as its failure message; "" when nothing would. Reads no byte and changes nothing.
std::string ReadFault(const PathResolver& paths, std::string_view path);

// What would stop the file at path from being written whole (created, or replaced where it
// exists), as its failure message; "" when nothing would. Creates and changes nothing.
std::string WriteFault(const PathResolver& paths, std::string_view path);

// What would stop a new file from being made in the directory of the file at path, as its
// failure message; "" when nothing would. Creates and changes nothing.
std::string NewFileFault(const PathResolver& paths, std::string_view path);

}  // namespace kavlor
