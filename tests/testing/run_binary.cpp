/*
 * Process helpers shared by the platforms: they build on the RunProcess overload with options and
 * on ReadAvailable and PollEnd.
 */
#include "testing/run_binary.h"

#include <thread>

namespace kavlor::testing {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd) {
  return RunProcess(program, args, cwd, RunOptions{});
}

std::optional<int> BackgroundProcess::WaitForEnd(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    // Read while waiting, so that a full pipe never holds the process up.
    ReadAvailable();
    status_ = PollEnd();
    // Tested after the poll, so even a zero timeout polls once.
    if (status_ || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Output written between the last read and the end still sits in the pipe; this read collects
  // it.
  ReadAvailable();
  return status_;
}

const std::string& BackgroundProcess::Output() {
  ReadAvailable();
  return output_;
}

void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace kavlor::testing
