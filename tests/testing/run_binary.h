#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavlor::testing {

// What a finished run of a program left behind.
struct ProcessResult {
  int exit_status = -1;  // the exit status, or 128 + signal number when a signal ended it
  std::string output;    // standard output and standard error, interleaved
};

// The kavlor executable under test; KAVLOR_BINARY overrides the built one.
std::string KavlorBinary();
// The project's source directory; KAVLOR_SOURCE_DIR overrides it.
std::filesystem::path SourceDir();

// Runs program with args in directory cwd, standard input from /dev/null, and waits.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd);

// Copies the directory tree from into to (to is created).
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kavlor::testing
