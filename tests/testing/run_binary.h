#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

// A user and group to run a child process as.
struct UserIds {
  std::uint32_t uid;
  std::uint32_t gid;
};

// How a child process is set up beyond what RunProcess always does.
struct RunOptions {
  std::optional<std::uint64_t> file_size_limit;   // RLIMIT_FSIZE in bytes: writes past it fail
  std::optional<std::uint64_t> open_files_limit;  // RLIMIT_NOFILE: descriptors 0 to limit - 1
  std::optional<UserIds> user;                    // switched to, groups dropped, before the exec
  std::optional<std::string> interrupt_after;     // a signal shortly after the output holds this
  int interrupt_signal = 2;                       // the signal sent then: SIGINT, as Ctrl-C
  // System calls (by number) that fail with the given errno instead of running, as a failing
  // disk or file system makes them.
  std::vector<std::pair<long, int>> failing_syscalls = {};
};

// Runs program as RunProcess does, with the child set up by options. The child holds no
// descriptors besides standard input, output and error.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const RunOptions& options);

// A program started in the background, its standard output and error gathered as it runs. It
// is killed and waited for when the object goes, so a failed test never leaves it behind.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& cwd);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Sends signal to the process unless it has ended.
  void Signal(int signal);
  // Waits up to timeout for the process to end: its status as waitpid gives it, or none while
  // it still runs.
  std::optional<int> WaitForEnd(std::chrono::milliseconds timeout);
  // What the process has written so far.
  const std::string& Output();

 private:
  // Takes in what the process has written, without waiting for more.
  void ReadAvailable();
  // The process's status if it has ended, without waiting for it.
  std::optional<int> PollEnd();

  pid_t pid_ = -1;      // the process id; on Windows the process handle
  int output_fd_ = -1;  // the read end of the output pipe, a C runtime descriptor
  std::optional<int> status_;
  std::string output_;
};

// The user under which permission bits bind when the tests run as root ("nobody"), or none
// when they run as an ordinary user, whom the bits bind anyway.
std::optional<UserIds> UnprivilegedUser();

// Copies the directory tree from into to (to is created).
void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kavlor::testing
