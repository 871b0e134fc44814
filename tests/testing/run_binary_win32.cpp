#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/console_output.h"
#include "testing/run_binary.h"

namespace kavlor::testing {

namespace {

// A child's output as the tests read it: Kavlor writes redirected lines in the console's code
// page with CR LF, as a Windows reader takes them; the tests compare UTF-8 lines ended by LF.
void TakeReaderText(std::string& output, std::string_view bytes) {
  UINT code_page = ReaderCodePage();
  if (code_page == CP_UTF8 || bytes.empty()) {
    output.append(bytes);
  } else {
    int n =
        MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
    output += utf8;
  }
  // A CR LF may come in two reads; a CR alone stays.
  std::size_t at = 0;
  while ((at = output.find("\r\n", at)) != std::string::npos) output.erase(at, 1);
}

// The path of a variable of the environment, made whole: a path from the Linux side of Wine
// ("/work/...") names the same file from any drive's current directory then.
std::string WholePath(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return std::filesystem::absolute(value != nullptr ? value : fallback).string();
}

// One argument quoted as CommandLineToArgvW and the C runtime take it apart again.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The UTF-16 form of UTF-8 text.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// A started child: its process handle and the read end of its output pipe.
struct Child {
  HANDLE process;
  DWORD id;
  HANDLE output;
};

// Starts program in cwd, standard input from NUL and both outputs into one pipe, in a process
// group of its own so that a Ctrl-Break reaches only it.
Child StartChild(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("pipe failed");
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
  std::wstring command = Quoted(Wide(program));
  for (const std::string& arg : args) command += L" " + Quoted(Wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION started{};
  std::wstring directory = cwd.wstring();
  // Wine now and then fails to start a process while many start side by side; a program that
  // is not there fails the same way every time, so a few more tries tell the two apart.
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
    if (attempt > 0) Sleep(200 * attempt);
    ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        directory.c_str(), &startup, &started);
    if (!ok) error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
  }
  CloseHandle(write_end);
  CloseHandle(null_input);
  if (!ok) {
    CloseHandle(read_end);
    throw std::runtime_error("cannot start " + program + " (Windows error " +
                             std::to_string(error) + ")");
  }
  CloseHandle(started.hThread);
  return {started.hProcess, started.dwProcessId, read_end};
}

// The exit code of an ended process.
int ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

}  // namespace

std::string KavlorBinary() { return WholePath("KAVLOR_BINARY", KAVLOR_DEFAULT_BINARY); }

std::filesystem::path SourceDir() {
  return WholePath("KAVLOR_SOURCE_DIR", KAVLOR_DEFAULT_SOURCE_DIR);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const RunOptions& options) {
  if (options.file_size_limit || options.open_files_limit || options.user) {
    throw std::runtime_error("resource limits and other users are POSIX facilities");
  }
  Child child = StartChild(program, args, cwd);
  ProcessResult result;
  char buffer[4096];
  DWORD got = 0;
  bool interrupted = false;
  while (ReadFile(child.output, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    TakeReaderText(result.output, std::string_view(buffer, got));
    if (options.interrupt_after && !interrupted &&
        result.output.find(*options.interrupt_after) != std::string::npos) {
      // Lets the run get into the phase that follows before the sysop presses Ctrl-Break.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.id);
      interrupted = true;
    }
  }
  CloseHandle(child.output);
  WaitForSingleObject(child.process, INFINITE);
  result.exit_status = ExitCodeOf(child.process);
  CloseHandle(child.process);
  return result;
}

BackgroundProcess::BackgroundProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::filesystem::path& cwd) {
  Child child = StartChild(program, args, cwd);
  pid_ = reinterpret_cast<pid_t>(child.process);
  DWORD no_wait = PIPE_NOWAIT;
  SetNamedPipeHandleState(child.output, &no_wait, nullptr, nullptr);
  output_fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(child.output), _O_RDONLY | _O_BINARY);
}

BackgroundProcess::~BackgroundProcess() {
  HANDLE process = reinterpret_cast<HANDLE>(pid_);
  if (!status_) {
    TerminateProcess(process, 137);
    WaitForSingleObject(process, INFINITE);
  }
  CloseHandle(process);
  _close(output_fd_);
}

void BackgroundProcess::Signal(int) {
  if (!status_)
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(reinterpret_cast<HANDLE>(pid_)));
}

std::optional<int> BackgroundProcess::PollEnd() {
  HANDLE process = reinterpret_cast<HANDLE>(pid_);
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return std::nullopt;
  return ExitCodeOf(process);
}

void BackgroundProcess::ReadAvailable() {
  HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(output_fd_));
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    TakeReaderText(output_, std::string_view(buffer, got));
  }
}

// Permission bits bind every user alike here; there is no other user to switch to.
std::optional<UserIds> UnprivilegedUser() { return std::nullopt; }

}  // namespace kavlor::testing
