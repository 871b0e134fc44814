// Runs one command and reports its wall time, CPU time and peak memory; with --pty the
// command's standard streams are a terminal and the bytes it writes there are counted.
//
// usage: measure [--report FILE] [--pty] [--pty-copy FILE] [--timeout SECONDS] -- COMMAND...
// The report is one line of key=value pairs, appended to FILE (standard error without it):
//   status=0 seconds=1.234567 user=1.10 system=0.12 maxrss_kib=2048 [pty_bytes=N]

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// What the command line asked for.
struct Options {
  std::string report;
  bool pty = false;
  std::string pty_copy;
  double timeout_seconds = 0;
  char** command = nullptr;
};

// Reads the command line up to "--"; gives nothing when it is not usable.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--") {
      if (i + 1 >= argc) return std::nullopt;
      options.command = argv + i + 1;
      return options;
    } else if (arg == "--report" && has_value) {
      options.report = argv[++i];
    } else if (arg == "--pty") {
      options.pty = true;
    } else if (arg == "--pty-copy" && has_value) {
      options.pty_copy = argv[++i];
    } else if (arg == "--timeout" && has_value) {
      options.timeout_seconds = std::strtod(argv[++i], nullptr);
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Replaces this process by the command; reports and ends the child when that fails.
[[noreturn]] void Exec(char** command) {
  execvp(command[0], command);
  std::fprintf(stderr, "measure: cannot run %s: %s\n", command[0], std::strerror(errno));
  _exit(127);
}

// Opens a new pseudo-terminal of 80 x 25; gives the master side and the slave's name.
std::optional<int> OpenTerminal(std::string& slave_name) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return std::nullopt;
  const char* name = ptsname(master);
  if (name == nullptr) return std::nullopt;
  slave_name = name;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &size);
  return master;
}

// In the child: makes the terminal the controlling terminal and every standard stream.
[[noreturn]] void ExecOnTerminal(const std::string& slave_name, char** command) {
  setsid();
  const int slave = open(slave_name.c_str(), O_RDWR);
  if (slave < 0) _exit(127);
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  if (slave > STDERR_FILENO) close(slave);
  Exec(command);
}

// Reads everything the child writes to the terminal until the child is gone; counts it,
// and keeps a copy when asked. Ends the child when it runs past the timeout.
std::uint64_t DrainTerminal(int master, pid_t child, std::FILE* copy, double timeout_seconds,
                            std::chrono::steady_clock::time_point start) {
  std::uint64_t bytes = 0;
  char buffer[1 << 16];
  for (;;) {
    pollfd fd{master, POLLIN, 0};
    const int ready = poll(&fd, 1, 200);
    if (ready > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        bytes += static_cast<std::uint64_t>(n);
        if (copy != nullptr) std::fwrite(buffer, 1, static_cast<std::size_t>(n), copy);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return bytes;  // EIO: every holder of the slave side has closed it
    }
    if (timeout_seconds > 0) {
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      if (elapsed.count() > timeout_seconds) {
        kill(child, SIGKILL);
        return bytes;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(
        "usage: measure [--report FILE] [--pty] [--pty-copy FILE] [--timeout SECONDS]"
        " -- COMMAND [ARG...]\n",
        stderr);
    return 2;
  }

  std::string slave_name;
  std::optional<int> master;
  if (options->pty) {
    master = OpenTerminal(slave_name);
    if (!master) {
      std::perror("measure: cannot open a pseudo-terminal");
      return 2;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("measure: fork");
    return 2;
  }
  if (child == 0) {
    if (master) ExecOnTerminal(slave_name, options->command);
    Exec(options->command);
  }

  std::optional<std::uint64_t> pty_bytes;
  if (master) {
    std::FILE* copy = nullptr;
    if (!options->pty_copy.empty()) copy = std::fopen(options->pty_copy.c_str(), "wb");
    pty_bytes = DrainTerminal(*master, child, copy, options->timeout_seconds, start);
    if (copy != nullptr) std::fclose(copy);
  }

  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("measure: wait4");
      return 2;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (master) close(*master);

  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  char line[256];
  int length = std::snprintf(
      line, sizeof line, "status=%d seconds=%.6f user=%.3f system=%.3f maxrss_kib=%ld", exit_status,
      elapsed.count(), seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
  if (pty_bytes) {
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                            " pty_bytes=%llu", static_cast<unsigned long long>(*pty_bytes));
  }
  std::FILE* report = options->report.empty() ? stderr : std::fopen(options->report.c_str(), "a");
  if (report == nullptr) {
    std::perror(options->report.c_str());
    return 2;
  }
  std::fprintf(report, "%s\n", line);
  if (report != stderr) std::fclose(report);
  return 0;
}
