/*
 * Gives each test a directory of its own and moves whole files in and out of it as raw bytes. The
 * constructor creates the directory and the destructor removes it, with File, Write and Read
 * resolving names against path_ in between. Failures to create or write throw, whereas reading a
 * file that cannot be opened gives an empty string and clean-up errors are ignored.
 */
#include "testing/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace kavlor::testing {

TempDir::TempDir() {
  std::random_device random;
  // create_directory returns false for a name already taken, which leads to another random name,
  // up to 100 times; other errors throw from the call itself.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "kavlor-test-%08x", static_cast<unsigned>(random()));
    std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    // Made by this call alone: an existing directory of that name is never taken.
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; make them writable so they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before the increment descends into the directory, so it can be entered by then. Links
    // are passed over because permissions would follow them to a target outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The iterator visits only what lies below path_, so path_ needs its own call.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return (path_ / name).string(); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string file = File(name);
  WriteFileBytes(file, bytes);
  return file;
}

std::string TempDir::Read(std::string_view name) const { return ReadFileBytes(path_ / name); }

std::string ReadFileBytes(const std::filesystem::path& path) {
  // Opened at the end, so that tellg gives the size for the buffer.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + path.string());
}

}  // namespace kavlor::testing
