#pragma once

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "text/failure.h"

namespace kavlor {

namespace fs = std::filesystem;

// The message of the failure that call raised, "" when it returned.
inline std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunEnded& ended) {
    return ended.message();
  }
  return {};
}

#ifndef _WIN32
// Runs call in a child process, as an ordinary user when the tests run as root, so that
// permission bits and resource limits apply; gives what call returned.
inline std::string InChild(const std::function<std::string()>& call, bool unprivileged = false) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string result;
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      result = "cannot drop privileges";
    } else {
      try {
        result = call();
      } catch (const RunEnded& ended) {
        result = ended.message();
      }
    }
    ssize_t ignored = write(fds[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[256];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
    result.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

#endif  // fork is a POSIX facility

// Names in the directory, sorted.
inline std::vector<std::string> Listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline unsigned Mode(const std::string& path) {
  return static_cast<unsigned>(fs::status(path).permissions()) & 07777;
}

// A temporary directory that an ordinary user may enter too.
struct OpenTempDir : testing::TempDir {
  OpenTempDir() { fs::permissions(path(), fs::perms(0755)); }
};

}  // namespace kavlor
