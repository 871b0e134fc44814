#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "console/console_output.h"

namespace kavlor {

namespace {

// The PC colour of each ANSI colour number 0 to 7: ANSI counts red as 1, the PC blue.
constexpr WORD kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Writes UTF-8 text to a console as UTF-16, so that the glyphs show whatever its code page.
bool WriteText(HANDLE console, std::string_view text) {
  if (text.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD wrote = 0;
    if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done), &wrote,
                       nullptr) ||
        wrote == 0) {
      return false;
    }
    done += wrote;
  }
  return true;
}

// The colours the console showed before Kavlor wrote to it, for "ESC [ 0 m".
WORD DefaultAttributes(HANDLE console) {
  static WORD attributes = [console] {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return GetConsoleScreenBufferInfo(console, &info) ? info.wAttributes : WORD{7};
  }();
  return attributes;
}

// Carries out one of the few ANSI sequences that the terminal console sends ("0m", "fg;bgm",
// "?25l", "?25h", "nC") through the console API, on a console without ANSI support.
void Perform(HANDLE console, std::string_view parameters, char command) {
  int numbers[2] = {0, 0};
  int count = 0;
  for (char c : parameters) {
    if (c == ';' && count < 1) {
      ++count;
    } else if (c >= '0' && c <= '9') {
      numbers[count] = numbers[count] * 10 + (c - '0');
    }
  }
  if (command == 'm') {
    WORD attributes = DefaultAttributes(console);
    if (count == 1) {
      int fg = numbers[0];
      int bg = numbers[1];
      WORD bright = fg >= 90 ? FOREGROUND_INTENSITY : 0;
      attributes = static_cast<WORD>(kPcOfAnsi[(fg - (bright ? 90 : 30)) & 7] | bright |
                                     (kPcOfAnsi[(bg - 40) & 7] << 4));
    }
    SetConsoleTextAttribute(console, attributes);
  } else if (command == 'l' || command == 'h') {
    CONSOLE_CURSOR_INFO cursor{};
    if (GetConsoleCursorInfo(console, &cursor)) {
      cursor.bVisible = command == 'h';
      SetConsoleCursorInfo(console, &cursor);
    }
  } else if (command == 'C') {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(console, &info)) {
      info.dwCursorPosition.X = static_cast<SHORT>(info.dwCursorPosition.X + numbers[0]);
      SetConsoleCursorPosition(console, info.dwCursorPosition);
    }
  }
}

// Writes bytes holding ANSI sequences to a console that cannot take them itself.
bool WriteTranslated(HANDLE console, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t escape = bytes.find("\x1b[");
    if (!WriteText(console, bytes.substr(0, escape))) return false;
    if (escape == std::string_view::npos) return true;
    std::size_t end = escape + 2;
    while (end < bytes.size() && !((bytes[end] >= 'A' && bytes[end] <= 'Z') ||
                                   (bytes[end] >= 'a' && bytes[end] <= 'z'))) {
      ++end;
    }
    if (end == bytes.size()) return true;
    Perform(console, bytes.substr(escape + 2, end - escape - 2), bytes[end]);
    bytes.remove_prefix(end + 1);
  }
  return true;
}

// Writes bytes to a console: whole where it takes ANSI sequences itself, else translated.
bool WriteConsole(HANDLE console, DWORD mode, std::string_view bytes) {
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (SetConsoleMode(console, wanted)) mode = wanted;
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return WriteText(console, bytes);
  return WriteTranslated(console, bytes);
}

// Writes bytes to a file or a pipe as they are.
bool WriteBytes(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) ||
        wrote == 0) {
      return false;
    }
    bytes.remove_prefix(wrote);
  }
  return true;
}

}  // namespace

unsigned SystemOemCodePage() {
  DWORD code_page = 0;
  if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER,
                     reinterpret_cast<LPWSTR>(&code_page),
                     sizeof code_page / sizeof(wchar_t)) == 0 ||
      code_page == 0) {
    return GetOEMCP();
  }
  return code_page;
}

unsigned ReaderCodePage() {
  UINT code_page = GetConsoleOutputCP();
  return code_page != 0 ? code_page : SystemOemCodePage();
}

// As "type" shows them in a console and Notepad reads them: the console's code page is the
// system's OEM code page where there is no console.
std::string TextForReaders(std::string_view utf8) {
  UINT code_page = ReaderCodePage();
  std::string text;
  if (code_page == CP_UTF8) {
    text.assign(utf8);
  } else {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    int m = WideCharToMultiByte(code_page, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(m));
    WideCharToMultiByte(code_page, 0, wide.data(), n, text.data(), m, nullptr, nullptr);
  }
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

void ConsoleOutput::Flush() {
  if (!failed_ && !buffer_.empty()) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE) {
      failed_ = true;
    } else if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) {
      failed_ = !WriteConsole(handle, mode, buffer_);
    } else if (lines_for_readers_) {
      failed_ = !WriteBytes(handle, TextForReaders(buffer_));
    } else {
      failed_ = !WriteBytes(handle, buffer_);
    }
  }
  buffer_.clear();
}

}  // namespace kavlor
