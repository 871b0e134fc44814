#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Appends numbered lines to a file as a BBS node does: opens it, appends one line, closes it,
// and again. Arguments: the file, the number of lines, the pause between two lines in
// milliseconds, and "all" to share deletion too or "read-write" to share reading and writing
// only. Exit status 0 when every line was appended, 1 on a failure.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: append_lines FILE COUNT PAUSE-MS all|read-write\n");
    return 1;
  }
  int count = std::atoi(argv[2]);
  DWORD pause = static_cast<DWORD>(std::atoi(argv[3]));
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (std::strcmp(argv[4], "all") == 0) share |= FILE_SHARE_DELETE;
  for (int i = 1; i <= count; ++i) {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Kavlor may hold the name for a moment while it replaces the log; a node waits then.
    for (int attempt = 0; attempt < 1000 && file == INVALID_HANDLE_VALUE; ++attempt) {
      file = CreateFileA(argv[1], FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
      return 1;
    }
    char line[32];
    int n = std::snprintf(line, sizeof line, "APPENDED LINE %06d\r\n", i);
    DWORD wrote = 0;
    if (!WriteFile(file, line, static_cast<DWORD>(n), &wrote, nullptr) || wrote != DWORD(n)) {
      std::fprintf(stderr, "cannot append: error %lu\n", GetLastError());
      return 1;
    }
    CloseHandle(file);
    if (pause > 0) Sleep(pause);
  }
  return 0;
}
