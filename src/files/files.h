#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_system.h"
#include "files/path_resolver.h"
#include "text/byte_stream.h"

namespace kavlor {

// Checks a DOS-style path ("\" or "/" separators, letter case not significant) and maps it
// onto the host file system through paths (see Resolve); a failure names what the path was
// about to be used for. Fails with "Bad file name or number" or "Bad file name".
std::string HostPath(const PathResolver& paths, std::string_view path, PathUse use);

// A file open for reading; other programs may read and write it meanwhile.
class InputFile : public ByteSource {
 public:
  // Opens path for reading from its first byte (OpenForReading).
  static InputFile Open(const PathResolver& paths, std::string_view path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile() override;

  std::size_t Read(char* buffer, std::size_t n) override;
  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t n) override;
  // The file's current length in bytes.
  std::uint64_t Size() const;
  // The path on the host file system.
  const std::string& host_path() const { return host_path_; }
  // The open file, for the code that needs more of it than its bytes.
  FileHandle handle() const { return file_; }

 private:
  InputFile(FileHandle file, std::string host_path, std::string shown)
      : file_(file), host_path_(std::move(host_path)), shown_(std::move(shown)) {}
  FileHandle file_;
  std::string host_path_;
  std::string shown_;  // the path as the sysop wrote it, for failure reports
};

// A file created or emptied for writing, its bytes buffered until written out.
class OutputFile : public ByteSink {
 public:
  // Creates path, or empties it when it exists (OpenForWriting).
  static OutputFile Create(const PathResolver& paths, std::string_view path);
  // Takes over a file already open for writing at host_path; failures name it as `shown`.
  static OutputFile Adopt(FileHandle file, std::string host_path, std::string shown) {
    return OutputFile(file, std::move(host_path), std::move(shown));
  }
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  // Closes the file if Close was not called; what was written up to then stays.
  ~OutputFile() override;

  void Write(std::string_view bytes) override;
  // Writes out every buffered byte to the file.
  void Flush();
  // Writes out every buffered byte, has it reach the disk when `sync`, and closes the file.
  void Close(bool sync = false);
  const std::string& host_path() const { return host_path_; }
  // The open file, for the code that needs more of it than writing.
  FileHandle handle() const { return file_; }

 private:
  friend class ReplacementFile;
  OutputFile(FileHandle file, std::string host_path, std::string shown)
      : file_(file), host_path_(std::move(host_path)), shown_(std::move(shown)) {}
  // Closes the file without writing out what is still buffered.
  void Abandon() noexcept;
  FileHandle file_;
  std::string host_path_;
  std::string shown_;  // the path as the sysop wrote it, for failure reports
  std::string buffer_;
};

// A file written whole beside the old one and then put in its place, so that a reader sees
// the old bytes or the new ones and never a part. Permission bits of an existing file are
// kept, and a symbolic link is replaced through the link.
class ReplacementFile : public ByteSink {
 public:
  // Prepares to replace or create path (a bulletin).
  static ReplacementFile Begin(const PathResolver& paths, std::string_view path);
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  // Without Commit, removes the temporary file and leaves the old file whole.
  ~ReplacementFile() override;

  void Write(std::string_view bytes) override;
  // Writes out every byte, has it reach the disk and puts the new file in place; false when
  // another program holds the old file so that it cannot be replaced, even after waiting up to
  // LongestWait() for it to let go: the old file then stays as it was.
  [[nodiscard]] bool TryCommit();
  // TryCommit, ending the run when the old file stays.
  void Commit();

 private:
  ReplacementFile() = default;
  // Removes the temporary file, or closes the file written in place untouched.
  void Discard() noexcept;
  std::optional<OutputFile> out_;  // the temporary file
  FileHandle in_place_;            // the file itself, when it is written in place
  std::string pending_;            // the bytes for the file written in place
  std::string target_;             // host path of the file that is replaced
  std::string shown_;              // the path as the sysop wrote it, for failure reports
  std::string temporary_;          // empty when the file is written in place
  bool committed_ = false;
};

// The DOS-style paths below are looked up through paths.

// True when a regular file of at least one byte exists at path. Creates and deletes nothing.
bool FileHasContent(const PathResolver& paths, std::string_view path);
// True when a regular file of no bytes at all exists at a valid path; never fails.
bool IsEmptyFile(const PathResolver& paths, std::string_view path);
// What a kind of file is called in messages ("a named pipe").
std::string_view KindName(FileInfo::Kind kind);
// Ends the run with "`what`PATH is KIND, not a file" when something other than a regular file
// stands at path (links followed); a missing path passes.
void RequireFileIfPresent(const PathResolver& paths, std::string_view path, std::string_view what);
// True when a and b name one file: the same file where both exist, else, where neither does,
// the same name (letter case aside) in the same directory. Never fails.
bool SameFile(const PathResolver& paths, std::string_view a, std::string_view b);
// Removes the file at path.
void DeleteFile(const PathResolver& paths, std::string_view path);
// Gives the file `from` the name `to`.
void RenameFile(const PathResolver& paths, std::string_view from, std::string_view to);

}  // namespace kavlor
