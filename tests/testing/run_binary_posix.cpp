/*
 * Starts programs with fork and exec and gathers their output through a pipe. RunProcess and
 * BackgroundProcess both let ExecChild set up the forked child, which ends with status 127 if that
 * returns. RunProcess reads until the pipe closes and then reaps the child, while
 * BackgroundProcess reads without blocking and polls for the end. Once status_ is set the child
 * has been reaped, and its process id is not signalled again.
 */
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "testing/run_binary.h"

namespace kavlor::testing {

std::string KavlorBinary() {
  const char* binary = std::getenv("KAVLOR_BINARY");
  return binary != nullptr ? binary : KAVLOR_DEFAULT_BINARY;
}

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("KAVLOR_SOURCE_DIR");
  return dir != nullptr ? dir : KAVLOR_DEFAULT_SOURCE_DIR;
}

namespace {

// Makes each of the system calls fail with its errno from now on, in this process and the
// program it execs; false when the system does not let it.
bool FailSyscalls(const std::vector<std::pair<long, int>>& calls) {
  std::vector<sock_filter> filter;
  // Loads the call number, which each pair below compares: a match falls through to the errno
  // return, a mismatch skips that one instruction. Two calls make 1 + 2 * 2 + 1 = 6 instructions.
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (const auto& [number, error] : calls) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K,
                              SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without CAP_SYS_ADMIN the kernel accepts a filter only after no_new_privs is set, so this
  // order matters.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Sets up the forked child as options say and execs program; returns only on a failure.
void ExecChild(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const RunOptions& options, int output_fd) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(output_fd, STDOUT_FILENO) < 0 ||
      dup2(output_fd, STDERR_FILENO) < 0) {
    return;
  }
  // Descriptors the test program holds must not count against a descriptor limit.
  if (close_range(3, ~0U, 0) != 0) {
    // Used when close_range fails, as on a kernel that lacks it; closing numbers that are not open
    // does no harm.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
  if (chdir(cwd.c_str()) != 0) return;
  if (options.file_size_limit) {
    rlim_t bytes = static_cast<rlim_t>(*options.file_size_limit);
    rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  }
  if (options.user) {
    // The user id goes last: once root is given up, the groups can no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(options.user->gid) != 0 ||
        setuid(options.user->uid) != 0) {
      return;
    }
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Installed after the setup above, so that a listed call cannot fail there; setrlimit and execv
  // below already run under the filter.
  if (!options.failing_syscalls.empty() && !FailSyscalls(options.failing_syscalls)) return;
  // Set last: everything before the exec may still need a descriptor.
  if (options.open_files_limit) {
    rlim_t count = static_cast<rlim_t>(*options.open_files_limit);
    rlimit limit{count, count};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  }
  execv(program.c_str(), argv.data());
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const RunOptions& options) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ExecChild(program, args, cwd, options, pipe_fds[1]);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // While the parent held a write end, read would never see the end of the output.
  close(pipe_fds[1]);
  ProcessResult result;
  char buffer[4096];
  ssize_t got;
  bool interrupted = false;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
    // Searches everything gathered so far, so a text split over two reads is still found.
    if (options.interrupt_after && !interrupted &&
        result.output.find(*options.interrupt_after) != std::string::npos) {
      // Lets the run get into the phase that follows before the sysop presses Ctrl-C.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      kill(pid, options.interrupt_signal);
      interrupted = true;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by SIGKILL (9) gives 128 + 9 = 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::filesystem::path& cwd) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ExecChild(program, args, cwd, RunOptions{}, pipe_fds[1]);
    _exit(127);
  }
  close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
  // With the pipe empty, read now returns -1 instead of blocking, which ends the loop in
  // ReadAvailable.
  fcntl(output_fd_, F_SETFL, O_NONBLOCK);
}

BackgroundProcess::~BackgroundProcess() {
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(output_fd_);
}

void BackgroundProcess::Signal(int signal) {
  // Once waited for, the process id may already name another process.
  if (!status_) kill(pid_, signal);
}

std::optional<int> BackgroundProcess::PollEnd() {
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  // This is the raw wait status: an exit with 1 arrives as 256. waitpid gives it only once, so
  // WaitForEnd keeps it in status_.
  return status;
}

void BackgroundProcess::ReadAvailable() {
  char buffer[4096];
  ssize_t got;
  while ((got = read(output_fd_, buffer, sizeof buffer)) > 0) {
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<UserIds> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  return UserIds{65534, 65534};
}

}  // namespace kavlor::testing
