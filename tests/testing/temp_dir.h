#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kavlor::testing {

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the directory, as a string.
  std::string File(std::string_view name) const;
  // Writes bytes to name inside the directory and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The bytes of name inside the directory ("" when it does not exist).
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file as bytes.
std::string ReadFileBytes(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kavlor::testing
