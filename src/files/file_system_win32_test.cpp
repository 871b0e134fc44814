/*
 * Runs the host file system against real files on Windows and checks the error codes, contents and
 * names that come back. Each test makes its own TempDir, works through HostFileSystem, and plays
 * the other program either with a Held handle or with a direct CreateFileA call. The share mode of
 * such a handle decides what Windows lets the calls under test do. Handles opened through the file
 * system are closed by hand.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "testing/temp_dir.h"

namespace kavlor {
namespace {

using testing::TempDir;

// The bytes that can be read from file at offset 0 on.
std::string ReadAll(FileSystem& fs, FileHandle file) {
  // At most 4096 bytes come back, far more than the few dozen these tests write.
  std::string bytes(4096, '\0');
  std::size_t got = 0;
  EXPECT_EQ(fs.ReadAt(file, 0, bytes.data(), bytes.size(), got), FsError::kNone);
  // Cuts the string to the bytes read; otherwise the zero bytes that fill it would make each
  // comparison fail.
  bytes.resize(got);
  return bytes;
}

// Another program's hold on a file: a handle with the given share mode.
class Held {
 public:
  Held(const std::string& path, DWORD share)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  // Locals go in reverse order, so the hold ends before a TempDir declared earlier is destroyed.
  ~Held() { CloseHandle(handle_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HANDLE handle_;
};

TEST(Win32FileSystemTest, SystemErrorsReadAsOnOtherSystems) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  std::string read_only = dir.Write("READONLY.TXT", "x");
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY);
  std::string held = dir.Write("HELD.TXT", "x");
  // Share mode 0 makes Windows refuse any further open of the file, even for reading, until this
  // handle is closed.
  Held exclusive(held, 0);
  // The last case names a file that both exists and is read-only, and expects the access error to
  // win over kExists.
  const struct {
    const char* name;
    std::string path;
    unsigned flags;
    FsError want;
  } cases[] = {
      {"missing file", dir.File("MISSING.TXT"), kOpenRead, FsError::kNotFound},
      {"missing directory", dir.File("NOWHERE/X.TXT"), kOpenRead, FsError::kNotFound},
      {"name past 255 characters", dir.File(std::string(300, 'N')), kOpenRead,
       FsError::kNameTooLong},
      {"read-only file opened for writing", read_only, kOpenWrite, FsError::kAccessDenied},
      {"file another program holds alone", held, kOpenRead, FsError::kBusy},
      {"existing file created exclusively", read_only, kOpenWrite | kOpenCreate | kOpenExclusive,
       FsError::kAccessDenied},
  };
  for (const auto& c : cases) {
    FileHandle file;
    EXPECT_EQ(fs.Open(c.path, c.flags, 0666, file), c.want) << c.name;
    // Reached with a valid handle only when an open succeeded against expectation; closing it
    // keeps the file from staying open into the later cases.
    if (file.valid()) fs.Close(file);
  }
  // Windows does not delete a file that has the read-only attribute, so it is taken off before the
  // directory goes.
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32FileSystemTest, ReadAtLeavesTheFilePositionAndAppendsLandAtTheEnd) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  std::string path = dir.Write("LOG.TXT", "one\r\ntwo\r\n");
  FileHandle file;
  ASSERT_EQ(fs.Open(path, kOpenRead | kOpenWrite | kOpenAppend, 0, file), FsError::kNone);
  // The buffer holds no terminating zero, so the strings below are built from its start and the
  // count in got.
  char buffer[4];
  std::size_t got = 0;
  // Offset 5 is just past "one\r\n", so three bytes from there are "two".
  ASSERT_EQ(fs.ReadAt(file, 5, buffer, 3, got), FsError::kNone);
  EXPECT_EQ(std::string(buffer, got), "two");
  // The position is still 0 if ReadAt left it alone; had it moved to 8, this would give "\r\n"
  // instead.
  ASSERT_EQ(fs.Read(file, buffer, 3, got), FsError::kNone);
  EXPECT_EQ(std::string(buffer, got), "one") << "a read at an offset moved the position";
  // Another program appends; this handle's next write still goes after its bytes.
  dir.Write("LOG.TXT", "one\r\ntwo\r\nthree\r\n");
  std::size_t wrote = 0;
  // The handle's position is 3 here and the file is now 5 + 5 + 7 = 17 bytes long. An append lands
  // at 17, while a write at the position would overwrite the first lines.
  ASSERT_EQ(fs.Write(file, "four\r\n", 6, wrote), FsError::kNone);
  EXPECT_EQ(ReadAll(fs, file), "one\r\ntwo\r\nthree\r\nfour\r\n");
  // No other program writes it; then one opens it for writing.
  bool held = true;
  // The flag starts out true, so the false below must come from the call. This handle is itself
  // open for writing and must not be counted.
  EXPECT_EQ(fs.HeldForWriting(file, held), FsError::kNone);
  EXPECT_FALSE(held);
  // Sharing for writing is needed because the log is already open for writing; without it this
  // open would fail with a sharing violation.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fs.HeldForWriting(file, held), FsError::kNone);
  EXPECT_TRUE(held) << "a program that holds the log open for writing";
  CloseHandle(writer);
  fs.Close(file);
}

TEST(Win32FileSystemTest, RenameOverAnOpenFileKeepsBothHandlesOnTheirFiles) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  std::string log = dir.Write("LOG.TXT", "old\r\n");
  std::string copy = dir.Write("COPY.TMP", "new\r\n");
  FileHandle old_file, new_file;
  ASSERT_EQ(fs.Open(log, kOpenRead, 0, old_file), FsError::kNone);
  ASSERT_EQ(fs.Open(copy, kOpenRead | kOpenWrite | kOpenAppend, 0, new_file), FsError::kNone);
  // Both files are open during the rename, one as the target and one as the source.
  ASSERT_EQ(fs.Rename(copy, log, true), FsError::kNone);
  EXPECT_EQ(ReadAll(fs, old_file), "old\r\n") << "the old file stays readable";
  std::size_t wrote = 0;
  ASSERT_EQ(fs.Write(new_file, "more\r\n", 6, wrote), FsError::kNone);
  EXPECT_EQ(dir.Read("LOG.TXT"), "new\r\nmore\r\n") << "the copy's handle writes the new log";
  fs.Close(old_file);
  fs.Close(new_file);
  std::vector<std::string> names;
  // Listed after both handles are closed, when nothing keeps the replaced file alive any more.
  ASSERT_EQ(fs.List(dir.path().string(), names), FsError::kNone);
  EXPECT_EQ(names, std::vector<std::string>{"LOG.TXT"}) << "no second name is left behind";
}

TEST(Win32FileSystemTest, RenameWithoutReplacingRefusesAnExistingFile) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  std::string from = dir.Write("A.TXT", "a");
  std::string to = dir.Write("B.TXT", "b");
  EXPECT_EQ(fs.Rename(from, to, false), FsError::kExists);
  EXPECT_EQ(dir.Read("B.TXT"), "b");
}

TEST(Win32FileSystemTest, RenameOverAFileHeldWithoutDeleteSharingIsBusy) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  std::string from = dir.Write("NEW.TMP", "new");
  std::string to = dir.Write("LOG.TXT", "old");
  // FILE_SHARE_DELETE is left out, so Windows refuses to replace the file while the hold lasts;
  // read sharing is there for the check of its contents.
  Held held(to, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(fs.Rename(from, to, true), FsError::kBusy);
  EXPECT_EQ(dir.Read("LOG.TXT"), "old");
}

TEST(Win32FileSystemTest, NamesAreUtf8AndBytesThatAreNoUtf8ReadAsCodePage437) {
  TempDir dir;
  FileSystem& fs = HostFileSystem();
  const struct {
    const char* name;
    // Byte 82 is é in code page 437, but alone it is a UTF-8 continuation byte and so no valid
    // UTF-8. Both cases therefore expect the listed name with C3 A9.
    std::string path_name, listed;
  } cases[] = {
      {"UTF-8", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"code page 437", "caf\x82.txt", "caf\xC3\xA9.txt"},
  };
  for (const auto& c : cases) {
    // Joined by hand: std::filesystem would read the bytes in the ANSI code page.
    std::string path = dir.path().string() + "\\" + c.path_name;
    FileHandle file;
    ASSERT_EQ(fs.Open(path, kOpenWrite | kOpenCreate, 0666, file), FsError::kNone) << c.name;
    fs.Close(file);
    std::vector<std::string> names;
    ASSERT_EQ(fs.List(dir.path().string(), names), FsError::kNone);
    EXPECT_NE(std::find(names.begin(), names.end(), c.listed), names.end())
        << c.name << ::testing::PrintToString(names);
    // Both cases lead to the same listed name, so a file left from the first would let the second
    // pass without creating its own.
    EXPECT_EQ(fs.Remove(path), FsError::kNone) << c.name;
  }
}

}  // namespace
}  // namespace kavlor
