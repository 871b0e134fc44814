#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavlor {

// Where bytes are read from: an open file, or bytes in memory for tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes at the current position; 0 means the end has been reached for now.
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
  // Reads up to n bytes at offset without moving the current position.
  virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) = 0;
};

// Where bytes are written to: an open file, or memory for tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes exactly these bytes, with no translation.
  virtual void Write(std::string_view bytes) = 0;
};

// A source over bytes held in memory.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t n) override;
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override;
  // Adds bytes at the end, as a writer appending to a file would.
  void Append(std::string_view bytes) { bytes_ += bytes; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// A sink that keeps every byte in memory.
class MemorySink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { bytes_ += bytes; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Writes the bytes of text with no line end.
void WriteText(ByteSink& sink, std::string_view text);
// Writes the bytes of text followed by CR LF.
void WriteLine(ByteSink& sink, std::string_view text);

}  // namespace kavlor
