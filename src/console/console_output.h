#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavlor {

// A buffered, best-effort byte sink on a file descriptor: after the first failed write
// everything later is dropped, so a closed pipe or a full disk never stops the run.
class ConsoleOutput {
 public:
  // How many bytes are held before they are written out.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // Writes to fd, which stays open and owned by the caller. Lines for readers are UTF-8 text
  // with "\n" line ends that a file or pipe on Windows gets in the console's code page with CR
  // LF, as the system's own tools write and show them; other bytes go out as they are.
  explicit ConsoleOutput(int fd, bool lines_for_readers = false);
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Buffers bytes, writing the buffer out whenever it fills.
  void Append(std::string_view bytes);
  // Writes out everything buffered.
  void Flush();
  // True once a write has failed and output is being dropped.
  bool failed() const { return failed_; }
  // True when the bytes are lines for readers (the constructor's lines_for_readers).
  bool lines_for_readers() const { return lines_for_readers_; }

 private:
  int fd_;
  bool lines_for_readers_;
  bool failed_ = false;
  std::string buffer_;
};

// The bytes that lines for readers become in a file or a pipe: on Windows in the console's
// code page with CR LF line ends, elsewhere the UTF-8 as it is.
std::string TextForReaders(std::string_view utf8);

#ifdef _WIN32
// The OEM code page of the system's locale, which a new console starts with; GetOEMCP gives
// the process's own, UTF-8 under a manifest that asks for it.
unsigned SystemOemCodePage();
// The code page that lines for readers are written in: the console's, else the system's OEM
// code page where there is no console.
unsigned ReaderCodePage();
#endif

}  // namespace kavlor
