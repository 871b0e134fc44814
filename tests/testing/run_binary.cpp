/*
 * Locates the program under test and its source tree, runs a child process to completion while
 * collecting its output through a pipe, and copies directory trees for tests to work in.
 */
#include "testing/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kavlor::testing {

std::string KavlorBinary() {
  const char* binary = std::getenv("KAVLOR_BINARY");
  // Only an unset variable falls back to the default; one set to an empty string is returned as it
  // is.
  return binary != nullptr ? binary : KAVLOR_DEFAULT_BINARY;
}

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("KAVLOR_SOURCE_DIR");
  return dir != nullptr ? dir : KAVLOR_DEFAULT_SOURCE_DIR;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit keeps the forked copy from running the parent's exit
    // handlers.
    _exit(127);
  }
  // While the parent held this write end, the read loop below would never see end of file.
  close(pipe_fds[1]);
  ProcessResult result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  // Reaping comes after draining, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace kavlor::testing
